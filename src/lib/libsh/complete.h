// Completion of command lines: command names first, and then whatever the command's own hook offers.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "libsh/ledit/completion.h"
#include "libsh/libsh.h"

/// What a command's completion hook receives.
struct libsh_complete_arg {
  std::array<std::string, 4> words;  ///< The first words of the line; empty where it has fewer.
  int word_count;                    ///< At most 4, and -1 for a line without a word.
  char last_char;                    ///< A blank means that the last word is complete.
  ledit_completions* completions;
};

/// The callback for the line editor.
void libsh_complete(const char* line, ledit_completions* completions);

void libsh_complete_names(const libsh_cmd* table, std::string_view prefix, ledit_completions* completions);
/// A null ends `words`. `helps` is null, or has a text for each word.
void libsh_complete_list(ledit_completions* completions, std::string_view prefix, const char* const* words,
                         const char* const* helps);

void cmd_show_complete(libsh_complete_arg* arg);
void cmd_call_complete(libsh_complete_arg* arg);
void cmd_set_complete(libsh_complete_arg* arg);
