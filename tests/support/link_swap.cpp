#include "support/link_swap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

entry_swap::entry_swap(std::string a, std::string b) : a_(std::move(a)), b_(std::move(b)) {
  thread_ = std::thread{[this] {
    while (!stop_ && exchange()) ++swaps_;
  }};
}

entry_swap::~entry_swap() {
  stop_ = true;
  thread_.join();
  if (swaps_ % 2 != 0 && !exchange()) ADD_FAILURE() << a_ << ": " << std::strerror(errno);
}

bool entry_swap::exchange() const {
  return renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0;
}

link_swap::made_link::made_link(const std::string& dir, const std::string& target) : path(dir + ".link") {
  if (symlink(target.c_str(), path.c_str()) != 0) ADD_FAILURE() << path << ": " << std::strerror(errno);
}

link_swap::made_link::~made_link() { unlink(path.c_str()); }

link_swap::link_swap(const std::string& dir, const std::string& target) : link_(dir, target), swap_(dir, link_.path) {}

namespace {

std::string describe_entry(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return std::strerror(errno);
  char line[512];
  std::snprintf(line, sizeof line, "%o %u:%u %lld %lld.%09ld", status.st_mode, status.st_uid, status.st_gid,
                static_cast<long long>(status.st_size), static_cast<long long>(status.st_mtim.tv_sec),
                status.st_mtim.tv_nsec);
  return S_ISLNK(status.st_mode) ? line + (" -> " + std::filesystem::read_symlink(path).string()) : line;
}

}  // namespace

std::string describe_entries(const std::string& dir) {
  // The directory's own times show an entry that was made and removed again.
  std::set<std::string> lines{". " + describe_entry(dir)};
  for (const auto& entry : std::filesystem::recursive_directory_iterator{dir}) {
    const std::string path = entry.path();
    lines.insert(path.substr(dir.size()) + ' ' + describe_entry(path));
  }
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}
