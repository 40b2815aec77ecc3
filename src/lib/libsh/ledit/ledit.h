// The terminal line editor. Its history, cut text and settings belong to the process; one thread uses them.
#pragma once

#include <cstddef>
#include <cstdio>

#include "libpal/basic/owner.h"

/// Reads a line: edited on a capable terminal, else plainly and without a prompt. Answers `line`, or null with errno
/// EAGAIN (the user dropped the line), EMSGSIZE (it did not fit, and was skipped whole) or another (the input has
/// ended). Ctrl-C ends the process with status 1.
char* ledit_readline(const char* prompt, char* line, size_t size);
/// Edits the text that `line` already holds.
char* ledit_readline2(const char* prompt, char* line, size_t size);
char* ledit_readline_internal(const char* prompt, char* line, size_t size, bool keep_text);

/// The interactive editor. Search mode, in which patterns and numbers are asked for, has no history or completion.
char* ledit_edit(char* line, size_t size, const char* prompt, bool keep_text, bool search_mode);

using ledit_stream = pl_owner<FILE, std::fclose>;

/// The plain reader, for any stream. It drops NUL bytes and the line end, and answers as ledit_readline. When the
/// stream has failed, errno says why.
char* ledit_read_plain(FILE* stream, char* line, size_t size);

/// Replaces the characters that end a word; null changes nothing.
void ledit_delimiter_set(const char* delimiters);
void ledit_prompt_color_set(int color);
