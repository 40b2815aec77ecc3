// Readies a directory to be mounted on.
#pragma once

#include <string>

struct verr_info;

/// Unmounts what is left on `dir`, and creates it when it is missing. Answers its absolute path without links; an empty
/// text, with the reason in `err`, when `url` cannot be mounted there.
std::string mount_dir_prepare(const char* dir, const char* url, verr_info* err);
