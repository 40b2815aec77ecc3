#include "libsh/ledit/line_buffer.h"

#include <algorithm>

#include "libpal/string/bounded.h"
#include "libpal/string/view.h"
#include "libsh/ledit/history.h"
#include "libsh/ledit/ledit.h"

namespace {

char word_delimiters[64] = R"( !"#$%&'()*+,-./:;<=>?@[\]^_`{|}~)";
std::string cut_text;

bool is_word_char(char c) { return !sv_contains(word_delimiters, c); }

/// Where the last run of characters that are not in `separators` starts. Both searches give 0 when they fail, because
/// npos + 1 wraps.
size_t last_word_start(std::string_view text, std::string_view separators) {
  return text.substr(0, text.find_last_not_of(separators) + 1).find_last_of(separators) + 1;
}

}  // namespace

void ledit_delimiter_set(const char* delimiters) {
  if (delimiters != nullptr) str_safecopy2(word_delimiters, sizeof word_delimiters, delimiters);
}

size_t line_buffer::previous_word() const { return last_word_start({text_.data(), cursor_}, word_delimiters); }

size_t line_buffer::previous_blank() const { return last_word_start({text_.data(), cursor_}, " "); }

size_t line_buffer::word_start() const { return std::min(text_.find_first_not_of(word_delimiters, cursor_), end()); }

size_t line_buffer::word_end() const { return std::min(text_.find_first_of(word_delimiters, word_start()), end()); }

void line_buffer::move_to(size_t place) { cursor_ = std::min(place, end()); }

void line_buffer::assign(std::string_view text) {
  text_ = text.substr(0, max_length_);
  cursor_ = end();
}

void line_buffer::replace_before(size_t count, std::string_view text) {
  if (text_.size() - count + text.size() > max_length_) return;
  cursor_ -= count;
  text_.replace(cursor_, count, text);
  cursor_ += text.size();
}

void line_buffer::erase_to(size_t place) {
  const size_t last = std::max(cursor_, place);
  cursor_ = std::min(cursor_, place);
  text_.erase(cursor_, last - cursor_);
}

void line_buffer::cut_to(size_t place) {
  const size_t first = std::min(cursor_, place);
  keep_for_paste(std::string_view{text_}.substr(first, std::max(cursor_, place) - first));
  erase_to(place);
}

void line_buffer::paste() { insert(cut_text); }

void line_buffer::keep_for_paste(std::string_view text) {
  if (!text.empty()) cut_text = text.substr(0, LEDIT_MAX_TEXT - 1);
}

void line_buffer::convert_word(char (*convert)(char), size_t most) {
  const size_t first = word_start();
  cursor_ = word_end();
  for (size_t i = first; i < cursor_ && i - first < most; ++i) text_[i] = convert(text_[i]);
}

void line_buffer::upcase_word() { convert_word(ascii_upper, end()); }

void line_buffer::downcase_word() { convert_word(ascii_lower, end()); }

void line_buffer::capitalize_word() { convert_word(ascii_upper, 1); }

void line_buffer::erase_blanks() {
  erase_to(std::min(text_.find_first_not_of(' ', cursor_), end()));
  erase_to(std::string_view{text_.data(), cursor_}.find_last_not_of(' ') + 1);
}

void line_buffer::transpose() {
  // The pair ends with the character under the cursor when that belongs to a word, and before it otherwise.
  const size_t pair_end = !at_end() && is_word_char(text_[cursor_]) ? cursor_ + 1 : cursor_;
  if (pair_end < 2 || !is_word_char(text_[pair_end - 1]) || !is_word_char(text_[pair_end - 2])) return;
  std::swap(text_[pair_end - 1], text_[pair_end - 2]);
  cursor_ = pair_end;
}
