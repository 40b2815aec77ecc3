// The shell's private environment: texts NAME=value in the order in which they came. Child processes never see it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

/// Replaces the environment by a copy of a null-ended array.
void init_envv(const char* const* entries);
void libsh_env_free();

/// Valid until the environment changes, as is the answer of libsh_getenv.
std::span<const std::string> libsh_env_entries();

/// The index of a name's entry, or the number of entries when it has none.
size_t libsh_env_find(std::string_view name);
/// Null when the name is not set.
const char* libsh_getenv(std::string_view name);
void libsh_setenv(std::string_view name, std::string_view value);
void libsh_unsetenv(std::string_view name);

/// Keeps at most the first `count` entries, and makes room for as many.
void libsh_env_resize(size_t count);
