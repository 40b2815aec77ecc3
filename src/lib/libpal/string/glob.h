// Patterns with '*', '?', classes like [!a-c], and a backslash before an ordinary character. '/' is not special.
#pragma once

/// `debug` logs why a match failed.
bool pl_glob_match(const char* pattern, const char* text, bool nocase = false, bool debug = false);

/// Whether any pattern of a list like "*.txt|*.log" matches. Here the text comes first.
bool pl_glob_match_list(const char* text, const char* list);
bool pl_glob_match_list_nocase(const char* text, const char* list);
bool pl_glob_match_list_dbg(const char* text, const char* list);
bool pl_glob_match_list_nocase_dbg(const char* text, const char* list);
bool pl_glob_match_list_imp(const char* text, const char* list, bool nocase, bool debug);
