// Private: paths of a local volume, resolved beneath the descriptor of its root.
//
// A path is never checked as a text and used later: whatever can write in the source could swap a directory for a link
// in between. Every directory on the way is opened by descriptor, and no link on the way is followed; a link there
// fails with ELOOP, and a ".." with EXDEV. What is left is one name, which the caller hands to an *at call.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>

#include "libpal/basic/owner.h"

/// How the directories on the way are opened. Chosen once, at mount.
enum class resolve_way : uint8_t {
  openat2,  ///< One call, which the kernel keeps beneath the root (Linux 5.6 and later).
  walk,     ///< One openat for each directory, where the kernel has no openat2.
};

/// openat2 when the kernel has it, else the walk.
resolve_way resolve_way_for(int root);

/// Opens the directory `path`, relative to `root`, with O_PATH. Answers the descriptor, or -1 with errno.
[[nodiscard]] int resolve_walk(int root, std::string_view path);
[[nodiscard]] int resolve_openat2(int root, std::string_view path);

/// The directory of this process's descriptors, in which each has a name: its number.
inline constexpr std::string_view DESCRIPTORS_DIR = "/proc/self/fd";

/// What stands at a name, pinned with O_PATH: it stays the same whatever becomes of the name, and nothing is opened for
/// reading or writing, so a FIFO or a device is pinned as safely as a file. Calls that take no descriptor reach it by
/// its name in /proc.
struct pinned_entry {
  /// With `follow`, what a link at the name points to.
  pinned_entry(int dir, const char* name, bool follow);

  bool usable() const { return static_cast<bool>(fd); }
  /// S_IFREG, S_IFLNK and the like; 0, with errno, when it cannot be told.
  mode_t kind() const;
  /// Its name in DESCRIPTORS_DIR.
  const char* number() const { return path + DESCRIPTORS_DIR.size() + 1; }

  /// Room for the directory, a '/' and any descriptor's number.
  static constexpr size_t PATH_SIZE = DESCRIPTORS_DIR.size() + 16;

  unique_fd fd;
  char path[PATH_SIZE];  ///< Its name in /proc, DESCRIPTORS_DIR followed by the number.
};

/// Opens the directory `name` of `dir` with `flags`, which hold O_DIRECTORY. With O_NOFOLLOW, a link there fails with
/// ELOOP, which the open reports only as being no directory. Answers the descriptor, or -1 with errno.
[[nodiscard]] int open_dir_at(int dir, const char* name, int flags);

/// An entry of the volume: the directory that holds it, and its name there.
struct beneath_entry {
  /// `path` is the volume's, with or without its leading '/', and must outlive the entry. The root itself is ".".
  beneath_entry(int root, resolve_way way, const char* path);

  bool usable() const { return dir >= 0; }

  int dir;           ///< The root's descriptor, or `opened`; -1, with the reason in errno, when there is none.
  const char* name;  ///< Points into the path.
  unique_fd opened;
};
