#include "libsh/complete.h"

#include <algorithm>

#include "libpal/string/str_array.h"
#include "libpal/string/view.h"
#include "libsh/commands/commands.h"
#include "libsh/ledit/screen.h"
#include "libsh/state.h"

namespace {

/// Colours change with the place in the list, to lead the eye from a word to its help.
void offer(ledit_completions* completions, size_t place, const char* word, const char* help) {
  constexpr size_t FIRST_GROUP = 8;
  if (help == nullptr) {
    ledit_completion_add_color(completions, word, LEDIT_COLOR_MAGENTA | LEDIT_COLOR_BRIGHT, nullptr,
                               LEDIT_COLOR_DEFAULT);
    return;
  }
  const int word_color = (place < FIRST_GROUP ? LEDIT_COLOR_YELLOW : LEDIT_COLOR_CYAN) | LEDIT_COLOR_BRIGHT;
  ledit_completion_add_color(completions, word, word_color, help,
                             place % 2 == 0 ? LEDIT_COLOR_CYAN : LEDIT_COLOR_WHITE);
}

/// The index of the word that is being typed, which may still be empty.
int current_word(const libsh_complete_arg& arg) { return arg.last_char == ' ' ? arg.word_count : arg.word_count - 1; }

void offer_for_current_word(const libsh_complete_arg& arg, const str_array_ptr& words) {
  if (words) libsh_complete_list(arg.completions, arg.words[current_word(arg)], words->items, nullptr);
}

}  // namespace

void libsh_complete(const char* line, ledit_completions* completions) {
  libsh_ensure_init();
  const std::string_view text = line;
  const std::vector<std::string_view> words = sv_tokens(text);
  libsh_complete_arg arg{.last_char = text.empty() ? '\0' : text.back(), .completions = completions};
  const size_t count = std::min(words.size(), arg.words.size());
  std::copy_n(words.begin(), count, arg.words.begin());
  arg.word_count = count > 0 ? static_cast<int>(count) : -1;

  const libsh_cmd* const command = libsh_cmd_find(arg.words[0].c_str());
  if (command == nullptr && count < 2) {
    libsh_complete_names(g_libsh.app_cmds, text, completions);
    libsh_complete_names(libsh_builtin_cmds, text, completions);
  } else if (command != nullptr && command->complete != nullptr) {
    command->complete(&arg);
  }
}

void libsh_complete_names(const libsh_cmd* table, std::string_view prefix, ledit_completions* completions) {
  for (const libsh_cmd& row : libsh_cmd_rows(table)) {
    if (sv_of(row.name).starts_with(prefix)) offer(completions, &row - table, row.name, row.description);
  }
}

void libsh_complete_list(ledit_completions* completions, std::string_view prefix, const char* const* words,
                         const char* const* helps) {
  // With two candidates the editor shows the only choice, where it would otherwise take it unseen.
  if (prefix.empty() && words[0] != nullptr && words[1] == nullptr)
    ledit_completion_add(completions, words[0], nullptr);
  for (size_t i = 0; words[i] != nullptr; ++i) {
    if (sv_of(words[i]).starts_with(prefix)) offer(completions, i, words[i], helps != nullptr ? helps[i] : nullptr);
  }
}

void cmd_show_complete(libsh_complete_arg* arg) {
  if (current_word(*arg) == 1) offer_for_current_word(*arg, str_array_ptr{rvar_mgr_names(g_libsh.views)});
}

void cmd_call_complete(libsh_complete_arg* arg) {
  if (current_word(*arg) == 1) offer_for_current_word(*arg, str_array_ptr{fvar_mgr_names(g_libsh.callables)});
}

void cmd_set_complete(libsh_complete_arg* arg) {
  if (current_word(*arg) == 1) {
    offer_for_current_word(*arg, str_array_ptr{dvar_mgr_names(g_libsh.variables)});
  } else if (current_word(*arg) == 2) {
    offer_for_current_word(*arg, str_array_ptr{dvar_mgr_get_range(g_libsh.variables, arg->words[1].c_str())});
  }
}
