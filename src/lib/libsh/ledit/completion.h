// Completion in the line editor: the candidates that a callback offers, and what the editor does with them.
#pragma once

#include <string>
#include <vector>

class line_buffer;

struct ledit_candidate {
  std::string word;
  std::string help;
  int word_color;
  int help_color;
};

struct ledit_completions {
  std::vector<ledit_candidate> candidates;
  std::string hint;  ///< Shown above the candidates.
  int hint_color = 0;
};

/// Receives the line and an empty record.
using ledit_completion_proc = void (*)(const char* line, ledit_completions* completions);

/// Null switches completion off.
void ledit_completion_register(ledit_completion_proc callback);

/// Keeps up to 1024 candidates, 63 characters of a word, 255 of a help text (which may be null) and 127 of a hint.
void ledit_completion_add_color(ledit_completions* completions, const char* word, int word_color, const char* help,
                                int help_color);
void ledit_completion_add(ledit_completions* completions, const char* word, const char* help);
void ledit_hints_set_color(ledit_completions* completions, const char* hint, int color);
void ledit_hints_set(ledit_completions* completions, const char* hint);

/// What the registered callback offers for a line.
ledit_completions ledit_completions_for(const char* line);

/// Completes the end of the line as far as the candidates agree.
void ledit_completions_apply(const ledit_completions& completions, line_buffer& line);

/// Prints the hint and the candidates, paged.
void ledit_completions_list(const ledit_completions& completions);
