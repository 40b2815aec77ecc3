// POSIX-style calls over a table of file objects, with the standard streams at 0, 1 and 2.
//
// The table has a lock and the objects have none: two threads must not use one index at once. An index that holds no
// object gives -1, and leaves errno alone.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "libpal/os/file.h"

struct os_file_stat;

/// Open from pl_std_init to pl_std_exit. Closing one leaves its descriptor open.
extern os_file* g_os_stdin;
extern os_file* g_os_stdout;
extern os_file* g_os_stderr;

int pl_std_init();
/// Closes every object in the table.
int pl_std_exit();
bool os_file_is_std_default(int index, const os_file* file);

/// Takes the lowest free index. The buffered standard streams follow the objects at 0, 1 and 2; when such an index is
/// freed, its stream goes back to the standard object.
int pl_open(const char* path, pl_oflags flags, mode_t mode);
int pl_close(int index);
/// Moves the object: afterwards `from` is free. Both indexes must hold one.
int pl_dup2(int from, int to);

ssize_t pl_read(int index, void* data, size_t size);
ssize_t pl_write(int index, const void* data, size_t size);
ssize_t pl_pread(int index, void* data, size_t size, int64_t offset);
ssize_t pl_pwrite(int index, const void* data, size_t size, int64_t offset);
int64_t pl_lseek(int index, int64_t offset, int whence);

int pl_access(const char* path, int mask);
int pl_mkdir(const char* path, mode_t mode);
int pl_unlink(const char* path);
int pl_remove(const char* path);
int pl_rmdir(const char* path);
int pl_rename(const char* from, const char* to);
int pl_link(const char* existing, const char* new_path);
int pl_symlink(const char* target, const char* link_path);

/// Not provided: both log so and answer -1.
int pl_stat(const char* path, os_file_stat* out);
int pl_lstat(const char* path, os_file_stat* out);
