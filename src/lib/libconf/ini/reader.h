// Reads INI text. A malformed line is skipped; a line that is too long or holds a NUL byte, or a read error, fails the
// whole load.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "libconf/ini/dictionary.h"

struct VFILE;

/// A file that another user than root or the one who runs the program owns, or that every user may write, is passed
/// over with a warning that says why (os_open_believed), once for as long as the reason stays the same.
std::optional<dictionary> ini_reader_load(const char* path);
std::optional<dictionary> ini_reader_load_str(const char* text);
/// `name` stands for the file in the messages, which name the line too. Damage that has been told of is not told of
/// again until the file changes.
std::optional<dictionary> ini_reader_load_all(VFILE* file, const char* name = "[str]");

/// Deciphers a ".dat" file in place. Without this hook such a file does not load.
extern void (*ini_reader_decrypt_hook)(char* text, size_t length);

using ini_error_proc = int (*)(const char* fmt, ...);
/// Who is told that a file cannot be opened; null goes back to standard error.
void ini_reader_set_error_proc(ini_error_proc proc);

/// Typed reads by a dictionary_key. An integer may carry a base prefix; a boolean is known by its first character.
const char* ini_reader_get_str(const dictionary& entries, std::string_view key, const char* fallback);
long ini_reader_get_int(const dictionary& entries, std::string_view key, long fallback);
int ini_reader_get_bool(const dictionary& entries, std::string_view key, int fallback);
