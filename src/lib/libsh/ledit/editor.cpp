// The interactive editor: what each key does.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "libpal/string/bounded.h"
#include "libpal/string/view.h"
#include "libsh/ledit/completion.h"
#include "libsh/ledit/help.h"
#include "libsh/ledit/history.h"
#include "libsh/ledit/keys.h"
#include "libsh/ledit/ledit.h"
#include "libsh/ledit/line_buffer.h"
#include "libsh/ledit/line_view.h"
#include "libsh/ledit/screen.h"

namespace {

enum class outcome { accepted, dropped, input_ended };

bool is_printable(int byte) { return byte >= ' ' && byte <= '~'; }

/// Alt with a letter does the same in either letter case.
int fold_alt_letter(int key) { return key >= ledit_alt('A') && key <= ledit_alt('Z') ? key + ('a' - 'A') : key; }

void debug_keyboard() {
  ledit_print("Enter keyboard debug mode, <Ctrl-C> to exit debug\n");
  for (int byte = 0; (byte = ledit_getch()) != ledit_ctrl('C') && byte != LEDIT_EOF;) {
    std::printf("%3d 0x%02x (%c)\n", byte, byte, is_printable(byte) ? byte : ' ');
  }
}

void clear_history_if_confirmed() {
  ledit_print("!!! Confirm to clear history [y]: ");
  const bool confirmed = ledit_getch() == 'y';
  ledit_new_line();
  if (!confirmed) return;
  ledit_history_clear();
  ledit_print("History are cleared!");
  ledit_new_line();
}

/// Asks for patterns, lists the lines that match and asks for the number of one.
std::optional<std::string_view> pick_from_history(const char* initial_patterns) {
  char patterns[LEDIT_MAX_TEXT];
  str_safecopy2(patterns, sizeof patterns, initial_patterns);
  if (ledit_edit(patterns, sizeof patterns, "Input Patterns <F1> help: ", true, true) == nullptr) return {};
  line_buffer::keep_for_paste(patterns);
  const int matches = ledit_history_show(stdout, true, patterns, 0, true);
  if (matches == 0) return {};

  char answer[8] = {matches == 1 ? '1' : '\0'};
  if (ledit_edit(answer, sizeof answer, "Input history id: ", true, true) == nullptr || answer[0] == '\0') return {};
  const int id = sv_to_int<int>(sv_trim(answer)).value_or(0);
  if (id <= 0 || id > matches) {
    std::printf("Invalid history id: %s\n", answer);
    return {};
  }
  return ledit_history_line(ledit_history_show(stdout, true, patterns, id, false) - 1);
}

class editor {
 public:
  editor(std::string_view prompt, std::string_view text, size_t max_length, bool search_mode)
      : line_(max_length), view_(prompt), search_mode_(search_mode) {
    line_.assign(text);
  }

  outcome run();
  const std::string& text() const { return line_.text(); }

 private:
  std::optional<outcome> ending(int key) const;

  // Each knows one group of keys, and answers whether the key is among them.
  bool move(int key);
  bool edit(int key);
  bool cut(int key);
  bool control(int key);
  /// History and completion.
  void assist(int key);

  void row_up();
  void row_down();
  void browse_to(uint32_t number);
  void browse_back();
  void browse_forward();
  void search(const char* initial_patterns);
  void complete(bool list_only);

  line_buffer line_;
  line_view view_;
  bool search_mode_;

  uint32_t browsed_ = ledit_history_count();  ///< The number of the history line shown; the count for the saved input.
  std::string saved_input_;
  std::optional<std::string> fetched_;  ///< What browsing last put into the line, to tell whether it was edited since.
};

outcome editor::run() {
  for (;;) {
    view_.ledit_refresh(line_.text(), line_.cursor());
    const int byte = ledit_getch();
    const int key = fold_alt_letter(ledit_key_map(byte == LEDIT_KEY_ESC ? ledit_read_key(0) : byte));
    if (ledit_take_resize()) {
      view_.erase();
      view_.ledit_refresh(line_.text(), line_.cursor());
    }

    if (is_printable(byte)) {
      line_.insert(std::string(1, static_cast<char>(byte)));
    } else if (const std::optional<outcome> end = ending(key)) {
      view_.leave();
      return *end;
    } else if (!move(key) && !edit(key) && !cut(key) && !control(key) && !search_mode_) {
      assist(key);
    }
  }
}

std::optional<outcome> editor::ending(int key) const {
  if (key == '\r' || key == '\n') return outcome::accepted;
  if (key == ledit_ctrl('G')) return outcome::dropped;
  if (key == LEDIT_EOF || (key == ledit_ctrl('D') && line_.text().empty())) return outcome::input_ended;
  return {};
}

// One row for each binding reads better than the formatter's one row for each label.
// clang-format off

bool editor::move(int key) {
  switch (key) {
    case ledit_ctrl('B'): case LEDIT_KEY_LEFT:  line_.move_to(line_.previous_char()); break;
    case ledit_ctrl('F'): case LEDIT_KEY_RIGHT: line_.move_to(line_.next_char()); break;
    case ledit_ctrl('A'): case LEDIT_KEY_HOME:  line_.move_to(0); break;
    case ledit_ctrl('E'): case LEDIT_KEY_END:   line_.move_to(line_.end()); break;
    case ledit_alt('b'): case LEDIT_KEY_CTRL_LEFT: case LEDIT_KEY_ALT_LEFT:
      line_.move_to(line_.previous_word()); break;
    case ledit_alt('f'): case LEDIT_KEY_CTRL_RIGHT: case LEDIT_KEY_ALT_RIGHT:
      line_.move_to(line_.word_end()); break;
    case LEDIT_KEY_CTRL_UP: case LEDIT_KEY_ALT_UP:     row_up(); break;
    case LEDIT_KEY_CTRL_DOWN: case LEDIT_KEY_ALT_DOWN: row_down(); break;
    case LEDIT_KEY_UP:
      if (line_.at_end() || view_.row_of(line_.cursor()) == 0) return false;
      row_up(); break;
    case LEDIT_KEY_DOWN:
      if (view_.row_of(line_.cursor()) == view_.row_of(line_.end())) return false;
      row_down(); break;
    default: return false;
  }
  return true;
}

bool editor::edit(int key) {
  switch (key) {
    case LEDIT_KEY_BACKSPACE:                    line_.erase_to(line_.previous_char()); break;
    case ledit_ctrl('D'): case LEDIT_KEY_DELETE: line_.erase_to(line_.next_char()); break;
    case ledit_alt('u'):  line_.upcase_word(); break;
    case ledit_alt('l'):  line_.downcase_word(); break;
    case ledit_alt('c'):  line_.capitalize_word(); break;
    case ledit_alt('\\'): line_.erase_blanks(); break;
    case ledit_ctrl('T'): line_.transpose(); break;
    case ledit_alt('r'):  line_.assign({}); break;
    default: return false;
  }
  return true;
}

bool editor::cut(int key) {
  switch (key) {
    case ledit_ctrl('K'): case LEDIT_KEY_CTRL_END: case LEDIT_KEY_ALT_END:      line_.cut_to(line_.end()); break;
    case ledit_ctrl('U'): case LEDIT_KEY_CTRL_HOME: case LEDIT_KEY_ALT_HOME:    line_.cut_to(0); break;
    case ledit_alt('d'): case LEDIT_KEY_CTRL_DELETE: case LEDIT_KEY_ALT_DELETE: line_.cut_to(line_.word_end()); break;
    case ledit_ctrl('_'): case LEDIT_KEY_ALT_BACKSPACE: line_.cut_to(line_.previous_word()); break;
    case ledit_ctrl('W'):                               line_.cut_to(line_.previous_blank()); break;
    case ledit_ctrl('X'):                               line_.move_to(0); line_.cut_to(line_.end()); break;
    case ledit_ctrl('Y'): case ledit_ctrl('V'): case LEDIT_KEY_INSERT: line_.paste(); break;
    default: return false;
  }
  return true;
}

void editor::assist(int key) {
  switch (key) {
    case ledit_ctrl('P'): case LEDIT_KEY_UP:       browse_back(); break;
    case ledit_ctrl('N'): case LEDIT_KEY_DOWN:     browse_forward(); break;
    case ledit_alt('<'): case LEDIT_KEY_PAGE_UP:   browse_to(ledit_history_oldest()); break;
    case ledit_alt('>'): case LEDIT_KEY_PAGE_DOWN: browse_to(ledit_history_count()); break;
    case ledit_ctrl('R'): case ledit_ctrl('S'):    search(""); break;
    case LEDIT_KEY_F4:                             search(line_.text().c_str()); break;
    case '\t':                                     complete(false); break;
    case ledit_alt('='): case ledit_alt('?'):      complete(true); break;
    case LEDIT_KEY_F2:
      if (ledit_history_count() == 0) break;
      view_.leave(); ledit_history_list(); break;
    case LEDIT_KEY_F3:
      view_.leave(); clear_history_if_confirmed();
      browsed_ = std::min(browsed_, ledit_history_count()); break;
    default: break;
  }
}

bool editor::control(int key) {
  switch (key) {
    case LEDIT_KEY_F1:    view_.leave(); (search_mode_ ? ledit_show_pattern_help : ledit_show_key_help)(); break;
    case ledit_ctrl('^'): view_.leave(); debug_keyboard(); break;
    case ledit_ctrl('L'): view_.erase(); ledit_screen_clear(); break;
    case ledit_ctrl('Z'): view_.leave(); ledit_suspend(); break;
    case ledit_ctrl('C'): view_.leave(); std::exit(EXIT_FAILURE);
    default: return false;
  }
  return true;
}

// clang-format on

void editor::row_up() {
  if (view_.row_of(line_.cursor()) > 0) line_.move_to(line_.cursor() - std::min(line_.cursor(), view_.columns()));
}

void editor::row_down() {
  if (view_.row_of(line_.cursor()) == view_.row_of(line_.end())) return;
  const size_t below = line_.cursor() + view_.columns();
  line_.move_to(below <= line_.end() ? below : line_.end() - 1);
}

void editor::browse_to(uint32_t number) {
  if (fetched_ != line_.text()) saved_input_ = line_.text();
  browsed_ = number;
  line_.assign(number < ledit_history_count() ? ledit_history_line(number) : saved_input_);
  fetched_ = line_.text();
}

void editor::browse_back() {
  if (browsed_ > ledit_history_oldest()) browse_to(browsed_ - 1);
}

void editor::browse_forward() {
  if (browsed_ < ledit_history_count()) browse_to(browsed_ + 1);
}

void editor::search(const char* initial_patterns) {
  view_.leave();
  saved_input_ = line_.text();
  line_.assign(pick_from_history(initial_patterns).value_or(saved_input_));
  fetched_ = line_.text();
}

void editor::complete(bool list_only) {
  if (!line_.at_end()) return;
  const ledit_completions completions = ledit_completions_for(line_.text().c_str());
  if (!list_only) {
    ledit_completions_apply(completions, line_);
    if (completions.candidates.size() == 1) return;
  }
  if (completions.candidates.empty() && completions.hint.empty()) return;

  view_.ledit_refresh(line_.text(), line_.cursor());
  view_.leave();
  ledit_completions_list(completions);
}

}  // namespace

char* ledit_edit(char* line, size_t size, const char* prompt, bool keep_text, bool search_mode) {
  const ledit_raw_mode raw;
  editor session{sv_of(prompt), {line, keep_text ? strnlen(line, size) : 0}, size - 1, search_mode};
  const outcome end = session.run();
  if (end != outcome::accepted) {
    line[0] = '\0';
    errno = end == outcome::dropped ? EAGAIN : 0;
    return nullptr;
  }

  std::string_view text = session.text();
  if (text.ends_with(' ')) text.remove_suffix(1);
  sv_store_cut(line, size, text);
  if (!search_mode) ledit_history_remember(text);
  return line;
}
