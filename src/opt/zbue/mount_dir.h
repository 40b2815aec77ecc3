// Readies a directory to be mounted on.
#pragma once

#include <string>

struct verr_info;

/// Resolves `dir` once, clears a mount of a killed program from it, and creates it when it is missing. Answers its
/// absolute path without links, which is the one to mount on; an empty text, with the reason in `err`, when something
/// else is mounted there, the path passes a link that root should not follow, or `url` cannot be mounted there.
std::string mount_dir_prepare(const char* dir, const char* url, verr_info* err);
