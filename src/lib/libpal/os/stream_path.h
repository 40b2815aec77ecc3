// The name of a stream of a file: a list of path, kind and name, each ended by a NUL, and then one NUL more.
#pragma once

#include <cstddef>

/// The one kind that this platform has: an extended attribute.
inline constexpr char OS_STREAM_KIND_XATTR[] = "X";

/// Points into the list. A part that is missing is an empty text.
struct os_stream_path {
  const char* path;
  const char* kind;
  const char* name;
  size_t size;  ///< Of the parts and their NULs.
};

os_stream_path os_stream_path_split(const char* list);
/// Whether the stream is one that this platform has. Sets errno when it is not.
bool os_stream_path_check(const os_stream_path& stream);

/// Creating gives the attribute an empty value. They answer 0, or -1 with errno, also for any other kind.
int os_stream_create(const char* list);
int os_stream_remove(const char* list);
