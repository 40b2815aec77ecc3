// Writes INI text.
#pragma once

#include <optional>
#include <string>

#include "libconf/ini/dictionary.h"

/// Nothing when an entry would not read back the same.
std::optional<std::string> ini_writer_text(const dictionary& entries);

/// Replaces the file, or the file that a link names, as a whole or not at all, and keeps its mode and owner.
/// Answers 0, or logs and answers -1.
int ini_writer_save(const dictionary& entries, const char* path);
