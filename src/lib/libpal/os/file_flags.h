// The dialects in which a file is asked to be opened, and the conversions between them.
#pragma once

#include <sys/types.h>

#include <cstdint>

/// Of a file that the library creates without being told a mode.
inline constexpr mode_t OS_NEW_FILE_MODE = 0644;

/// The library's own flags. Of the three access bits, the first that is set decides.
using os_file_flags = uint32_t;
inline constexpr os_file_flags OS_FILE_READ = 0x1;
inline constexpr os_file_flags OS_FILE_WRITE = 0x2;
inline constexpr os_file_flags OS_FILE_READ_WRITE = 0x4;
inline constexpr os_file_flags OS_FILE_ACCESS_MASK = 0x7;
inline constexpr os_file_flags OS_FILE_CREATE = 0x8;
inline constexpr os_file_flags OS_FILE_APPEND = 0x10;
inline constexpr os_file_flags OS_FILE_TRUNCATE = 0x20;
inline constexpr os_file_flags OS_FILE_DIRECT = 0x40;
inline constexpr os_file_flags OS_FILE_FROM_OFLAGS = 0x80;  ///< Set by pl_oflag2pf; no back-end reads it.
inline constexpr os_file_flags OS_FILE_SYNC = 0x800;
inline constexpr os_file_flags OS_FILE_SHADOW_COPY = 0x10000;  ///< Only a remote server acts on it.
inline constexpr os_file_flags OS_FILE_STREAM_PATH = 0x80000;  ///< The path is a list: see os_stream_path.

/// POSIX open flags with the same values on every host, so that they can travel on the wire.
using pl_oflags = uint32_t;
inline constexpr pl_oflags PL_O_RDONLY = 0x0;
inline constexpr pl_oflags PL_O_WRONLY = 0x1;
inline constexpr pl_oflags PL_O_RDWR = 0x2;
inline constexpr pl_oflags PL_O_ACCMODE = 0x3;
inline constexpr pl_oflags PL_O_CREAT = 0x4;
inline constexpr pl_oflags PL_O_APPEND = 0x8;
inline constexpr pl_oflags PL_O_TRUNC = 0x10;
inline constexpr pl_oflags PL_O_DIRECT = 0x20;
inline constexpr pl_oflags PL_O_EXCL = 0x40;
inline constexpr pl_oflags PL_O_NOFOLLOW = 0x80;
inline constexpr pl_oflags PL_O_NONBLOCK = 0x100;
inline constexpr pl_oflags PL_O_SYNC = 0x200;
inline constexpr pl_oflags PL_O_DIRECTORY = 0x800;
inline constexpr pl_oflags PL_O_CLOEXEC = 0x1000;
inline constexpr pl_oflags PL_O_LARGEFILE = 0x80000;

/// The access mask of a wide open.
inline constexpr uint32_t OS_ACCESS_READ = 0x80000000;
inline constexpr uint32_t OS_ACCESS_WRITE = 0x40000000;
inline constexpr uint32_t OS_ACCESS_EXECUTE = 0x20000000;

/// The creation disposition of a wide open.
inline constexpr uint32_t OS_CREATE_NEW = 1;
inline constexpr uint32_t OS_CREATE_ALWAYS = 2;
inline constexpr uint32_t OS_OPEN_EXISTING = 3;
inline constexpr uint32_t OS_OPEN_ALWAYS = 4;
inline constexpr uint32_t OS_TRUNCATE_EXISTING = 5;

/// Each conversion drops what the other dialect cannot say.
pl_oflags os_oflag_2_pl(int host_flags);
int pl_oflag_2_os(pl_oflags flags);
os_file_flags pl_oflag2pf(pl_oflags flags);
os_file_flags os_cflag2pf(uint32_t access, uint32_t disposition);
/// Those with which a local file is opened for `flags`: what they ask, and large, non-blocking and close-on-exec.
pl_oflags os_pflag_2_local(os_file_flags flags);

/// Reads words like "rw,direct", separated by ',', '.' or '-'. An unknown word is logged and skipped.
os_file_flags os_sflag2pf(const char* words);
