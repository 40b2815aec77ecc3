// The newest lines that were typed, and the search through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

inline constexpr uint32_t LEDIT_HISTORY_LINES = 256;
/// The size of a history line, a pattern text and the cut text, with its NUL.
inline constexpr size_t LEDIT_MAX_TEXT = 4096;

/// Lines are numbered from 0 in the order in which they came; those from `oldest` to before `count` are kept.
uint32_t ledit_history_count();
uint32_t ledit_history_oldest();
/// Takes a line's number or its slot.
std::string_view ledit_history_line(uint32_t number);

/// Adds a typed line, unless it is empty, the word "history" or the same as the newest.
void ledit_history_remember(std::string_view line);
void ledit_history_clear();

/// Each answers 0 or -1. A new file is readable only by its owner, because lines can hold passwords.
int ledit_history_load(const char* path);
int ledit_history_save(const char* path);

/// Prints the lines that match `patterns` (null for all), oldest first, and answers how many match. With `select` above
/// 0 it prints nothing, and answers the slot plus 1 of the match with that number, or 0 when there is none.
///
/// Patterns are words or "quoted words" that a line must hold, in any letter case; after a '-', that it must not.
int ledit_history_show(FILE* stream, bool numbered, const char* patterns, int select, bool paging);
void ledit_history_list();
