#include "libsh/environment.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<std::string> environment;

}  // namespace

void init_envv(const char* const* entries) {
  libsh_env_free();
  for (; entries != nullptr && *entries != nullptr; ++entries) environment.emplace_back(*entries);
}

void libsh_env_free() { libsh_env_resize(0); }

std::span<const std::string> libsh_env_entries() { return environment; }

size_t libsh_env_find(std::string_view name) {
  const std::string start = std::string{name} + '=';
  return std::ranges::find_if(environment, [&](const std::string& entry) { return entry.starts_with(start); }) -
         environment.begin();
}

const char* libsh_getenv(std::string_view name) {
  const size_t index = libsh_env_find(name);
  return index < environment.size() ? environment[index].c_str() + name.size() + 1 : nullptr;
}

void libsh_setenv(std::string_view name, std::string_view value) {
  std::string entry = (std::string{name} + '=').append(value);
  const size_t index = libsh_env_find(name);
  if (index == environment.size()) environment.emplace_back();
  environment[index] = std::move(entry);
}

void libsh_unsetenv(std::string_view name) {
  const size_t index = libsh_env_find(name);
  if (index < environment.size()) environment.erase(environment.begin() + static_cast<ptrdiff_t>(index));
}

void libsh_env_resize(size_t count) {
  environment.resize(std::min(count, environment.size()));
  environment.shrink_to_fit();
  environment.reserve(count);
}
