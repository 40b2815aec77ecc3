/*
 * Takes command lines apart and puts them together. The splitter walks a string_view that
 * take_program and take_argument shorten from the front, each answering one unquoted word. The
 * other routines work on the first space, and those that build a new line finish it in a string
 * before they store it.
 */
#include "libpal/string/cmdline.h"

#include <algorithm>
#include <cstring>

#include "libpal/string/edit.h"
#include "libpal/string/store.h"
#include "libpal/string/view.h"

namespace {

constexpr std::string_view BLANKS = " \t";

bool starts_with_quote(std::string_view text) { return !text.empty() && str_is_quote(text.front()); }

// Blanks end a word only outside quotes; the end of the line ends it even when a quote is still
// open.
bool at_word_end(std::string_view rest, bool in_quotes) {
  return rest.empty() || (!in_quotes && sv_contains(BLANKS, rest.front()));
}

/// In the name of the program a backslash is an ordinary character.
std::string take_program(std::string_view& rest) {
  std::string word;
  for (bool in_quotes = false; !at_word_end(rest, in_quotes); rest.remove_prefix(1)) {
    // Either kind of quote flips the state, so a single quote can close what a double one opened.
    if (starts_with_quote(rest)) {
      in_quotes = !in_quotes;
    } else {
      word += rest.front();
    }
  }
  return word;
}

std::string take_argument(std::string_view& rest) {
  std::string word;
  for (bool in_quotes = false;; rest.remove_prefix(1)) {
    const size_t backslashes = rest.size() - sv_trim_left(rest, "\\").size();
    rest.remove_prefix(backslashes);
    // Backslashes are halved only in front of a quote. Three and a quote give one backslash and a
    // literal quote; two and a quote give one backslash, and the quote opens or closes.
    word.append(starts_with_quote(rest) ? backslashes / 2 : backslashes, '\\');
    if (at_word_end(rest, in_quotes)) return word;

    if (!starts_with_quote(rest) || backslashes % 2 == 1) {
      // A plain character, or a quote made literal by an odd backslash.
      word += rest.front();
    } else if (in_quotes && starts_with_quote(rest.substr(1))) {
      // A doubled quote inside quotes stands for one: the first is skipped here, the second is
      // added and then dropped by the loop.
      rest.remove_prefix(1);
      word += rest.front();
    } else {
      in_quotes = !in_quotes;
    }
  }
}

}  // namespace

char* str_chop_first_word(char* line) {
  const bool is_quoted = *line == '"';
  char* end = is_quoted ? std::strchr(line + 1, '"') : std::strchr(line, ' ');
  if (end != nullptr && is_quoted) ++end;
  // An unclosed quote, or a word that ends the line, leaves the line unchanged.
  if (end == nullptr || *end == '\0') return nullptr;
  *end = '\0';
  return end;
}

char* str_get_first_word(const char* line, char* out, size_t size) {
  const sv_halves cut = sv_cut(line, ' ');
  return cut.found ? sv_store_cut(out, size, cut.before) : str_stored(out, size, line);
}

char* str_replace_first_word(char* out, size_t size, const char* word, const char* line) {
  // The tail starts at the space itself, so the separator is kept.
  return str_stored(out, size, std::string{word}.append(sv_of(std::strchr(line, ' '))));
}

char* str_join_args(int argc, const char* const* argv, char* out, size_t size) {
  std::string line;
  for (int i = 0; i < argc; ++i) {
    const char* const quote = sv_contains(argv[i], ' ') ? "\"" : "";
    line.append(quote).append(argv[i]).append(quote).append(" ");
  }
  return str_stored(out, size, line);
}

void str_split_cmdline(const char* line, char** argv, char* chars, size_t* count, size_t* chars_needed) {
  *count = *chars_needed = 0;
  // Both passes run through here, so the measured sizes match what is written. For `a "b c"` the
  // words take 2 + 4 = 6 bytes, and `*count` ends at 3 with the closing null.
  const auto add = [=](const std::string& word) {
    if (argv != nullptr && chars != nullptr) argv[*count] = chars + *chars_needed;
    if (chars != nullptr) std::copy_n(word.c_str(), word.size() + 1, chars + *chars_needed);
    *count += 1;
    *chars_needed += word.size() + 1;
  };

  std::string_view rest = line;
  // The program is added even when its name is empty, as for a line that starts with a blank.
  add(take_program(rest));
  // Trimming first guarantees that take_argument starts on a character it consumes, so the loop
  // ends.
  for (rest = sv_trim_left(rest, BLANKS); !rest.empty(); rest = sv_trim_left(rest, BLANKS)) add(take_argument(rest));
  if (argv != nullptr) argv[*count] = nullptr;
  *count += 1;
}
