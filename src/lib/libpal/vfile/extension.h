// The two ways to extend buffered streams: a driver for files inside archives, and a cipher.
// Install them, and mount volumes, while no other thread opens a stream.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "libpal/os/file_flags.h"

struct VFILE;
struct verr_info;

/// What a stream stands on. `close`, `flush` and `umount` answer 0 or -1, and `seek` the new position.
struct zbfile_drv {
  void* (*mount)(const char* path, verr_info* err);  ///< Only in a volume driver, as is `umount`.
  int (*umount)(void* volume);
  void* (*open)(void* user, const char* path, os_file_flags flags);
  int (*close)(void* handle);
  int64_t (*seek)(void* handle, int64_t offset, int whence);
  ssize_t (*read)(void* handle, void* data, size_t size);
  ssize_t (*write)(void* handle, const void* data, size_t size);
  int (*flush)(void* handle);
  void* user;  ///< The first argument of `open`. A volume driver is given the volume instead.
};

/// From now on a path like "a.zip/b" or "a.7z/b" is opened inside its archive. The table is copied.
int zbfile_vfs_set_drv(const zbfile_drv* drv);
/// Mounts a volume and writes its index into `index_text` (PL_MAX_PATH bytes). A path like "0:name" is opened in it.
int zbfile_vfs_mount(const char* path, char* index_text);
/// The other volumes keep their indexes.
int zbfile_vfs_umount(const char* index_text);
int zbfile_vfs_umount_all();

inline constexpr int ZBFILE_DECRYPT = 0;
inline constexpr int ZBFILE_ENCRYPT = 1;

using zbfile_crypt_open = void* (*)(const char* alg, const char* key);
using zbfile_crypt_close = void (*)(void* context);
/// Transforms, in place, the bytes that lie at `offset` of the file.
using zbfile_crypt_do = void (*)(void* context, int direction, void* data, size_t size, int64_t offset);

/// From now on a stream whose URL has a "key" in its query is enciphered.
int zbfile_set_crypt_func(zbfile_crypt_open open, zbfile_crypt_close close, zbfile_crypt_do transform);
/// Answers -1 when no cipher is installed, or when it refuses the key.
int zbfile_set_crypt(VFILE* f, const char* alg, const char* key);
