// Private: what keeps the buffers of open files from showing. The caller holds the volume's lock.
//
// A write first flushes the other handles of its file, so at most one of them has bytes pending, and the volume gets
// all bytes in the order written.
#pragma once

#include "libvfs/handle.h"

/// Whether the handle holds bytes that the volume has not been given yet.
bool vfs_file_is_dirty(const vfs_file& file);

/// False only when the volume tells the two apart, whatever their paths.
bool vfs_may_be_one_file(vfs_file& a, vfs_file& b);

/// Flushes every handle of the file, or every handle but this one. They answer false when that fails.
[[nodiscard]] bool vfs_settle_file(vfs_file& file);
[[nodiscard]] bool vfs_settle_other_handles(vfs_file& file);

/// Comes before an operation on a path, which may be null. Flushes every file: a name does not tell which one it leads
/// to, and asking would cost as much. Answers false only when the file at `path` cannot be flushed.
[[nodiscard]] bool vfs_settle_path(vfs_volume& vol, const char* path);

/// Drops the read-ahead windows on the file, or on every file.
void vfs_drop_windows(vfs_file& file);
void vfs_drop_all_windows(vfs_volume& vol);

/// Gives the handles at or below `from` their new paths.
void vfs_follow_rename(vfs_volume& vol, const char* from, const char* to);
