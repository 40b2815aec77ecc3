#include "libsh/ledit/completion.h"

#include <strings.h>

#include <algorithm>
#include <span>
#include <string_view>

#include "libpal/string/view.h"
#include "libsh/ledit/line_buffer.h"
#include "libsh/ledit/screen.h"

namespace {

constexpr size_t MAX_CANDIDATES = 1024;
constexpr size_t MAX_WORD = 63;
constexpr size_t MAX_HELP = 255;
constexpr size_t MAX_HINT = 127;
constexpr size_t COLUMN_GAP = 4;

ledit_completion_proc completion_callback = nullptr;

using candidate_list = std::span<const ledit_candidate>;

std::string head_of(const char* text, size_t most) { return std::string{sv_of(text).substr(0, most)}; }

size_t common_length(candidate_list candidates) {
  const std::string& first = candidates.front().word;
  size_t length = first.size();
  for (const ledit_candidate& candidate : candidates) {
    while (strncasecmp(first.c_str(), candidate.word.c_str(), length) != 0) --length;
  }
  return length;
}

/// How much of the start of `word` the line already ends with.
size_t typed_length(const std::string& line, const std::string& word) {
  size_t length = std::min(line.size(), word.size());
  while (strncasecmp(&line[line.size() - length], word.c_str(), length) != 0) --length;
  return length;
}

void print_word(const ledit_candidate& candidate, size_t width) {
  ledit_print_colored(candidate.word, candidate.word_color);
  ledit_print(std::string(width - candidate.word.size(), ' '));
}

void list_in_columns(candidate_list candidates, size_t longest) {
  const size_t screen_width = ledit_screen_columns();
  const size_t per_row = (screen_width - std::min(screen_width, longest + 1)) / (longest + COLUMN_GAP) + 1;
  for (size_t i = 1; i <= candidates.size(); ++i) {
    const bool row_full = i % per_row == 0;
    print_word(candidates[i - 1], row_full ? longest : longest + COLUMN_GAP);
    if (row_full || i == candidates.size()) ledit_print("\n");
    if (row_full && ledit_paging_check(per_row * (longest + COLUMN_GAP) - COLUMN_GAP)) return;
  }
}

void list_with_help(candidate_list candidates, size_t longest) {
  for (const ledit_candidate& candidate : candidates) {
    print_word(candidate, longest + COLUMN_GAP);
    ledit_print_colored(candidate.help, candidate.help_color);
    ledit_print("\n");
    if (ledit_paging_check(longest + COLUMN_GAP + candidate.help.size())) return;
  }
}

}  // namespace

void ledit_completion_register(ledit_completion_proc callback) { completion_callback = callback; }

void ledit_completion_add_color(ledit_completions* completions, const char* word, int word_color, const char* help,
                                int help_color) {
  if (completions == nullptr || word == nullptr || completions->candidates.size() >= MAX_CANDIDATES) return;
  completions->candidates.push_back({
      .word = head_of(word, MAX_WORD),
      .help = head_of(help, MAX_HELP),
      .word_color = word_color,
      .help_color = help_color,
  });
}

void ledit_completion_add(ledit_completions* completions, const char* word, const char* help) {
  ledit_completion_add_color(completions, word, LEDIT_COLOR_DEFAULT, help, LEDIT_COLOR_DEFAULT);
}

void ledit_hints_set_color(ledit_completions* completions, const char* hint, int color) {
  if (completions == nullptr) return;
  completions->hint = head_of(hint, MAX_HINT);
  completions->hint_color = color;
}

void ledit_hints_set(ledit_completions* completions, const char* hint) {
  ledit_hints_set_color(completions, hint, LEDIT_COLOR_DEFAULT);
}

ledit_completions ledit_completions_for(const char* line) {
  ledit_completions completions;
  if (completion_callback != nullptr) completion_callback(line, &completions);
  return completions;
}

void ledit_completions_apply(const ledit_completions& completions, line_buffer& line) {
  if (completions.candidates.empty()) return;
  const std::string& first = completions.candidates.front().word;
  std::string agreed = first.substr(0, common_length(completions.candidates));
  if (completions.candidates.size() == 1) agreed += ' ';

  // Candidates that agree on less than was typed must not take typed text away.
  const size_t typed = typed_length(line.text(), first);
  if (typed <= agreed.size()) line.replace_before(typed, agreed);
}

void ledit_completions_list(const ledit_completions& completions) {
  ledit_paging_restart();
  if (!completions.hint.empty()) {
    ledit_print("Please input: ");
    ledit_print_colored(completions.hint, completions.hint_color);
    ledit_print("\n");
  }

  size_t longest = 0;
  bool has_help = false;
  for (const ledit_candidate& candidate : completions.candidates) {
    longest = std::max(longest, candidate.word.size());
    has_help = has_help || !candidate.help.empty();
  }
  (has_help ? list_with_help : list_in_columns)(completions.candidates, longest);
}
