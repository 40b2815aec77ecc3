// Extended attributes of a local path, which reaches the system byte for byte. A final link is not followed.
#pragma once

#include <sys/types.h>

#include <cstddef>

/// How os_lsetxattr treats an attribute that is there, or is not.
inline constexpr int OS_XATTR_SET = 0;
inline constexpr int OS_XATTR_CREATE = 1;
inline constexpr int OS_XATTR_REPLACE = 2;

/// Anything but these three is logged and taken as OS_XATTR_SET.
int pl_setxattr_flag_2_os(int flags);
int os_setxattr_flag_2_pl(int host_flags);

/// One system call each, with its errno. Both readers answer the length, and a `size` of 0 asks for it alone; a buffer
/// that is too small gives ERANGE, and a missing attribute ENODATA.
ssize_t os_lgetxattr(const char* path, const char* name, void* value, size_t size);
ssize_t os_llistxattr(const char* path, char* names, size_t size);
int os_lsetxattr(const char* path, const char* name, const void* value, size_t size, int flags);
int os_lremovexattr(const char* path, const char* name);

/// A line of name, "X" and length, separated by tabs, for each attribute. Null when there is none to list.
[[nodiscard]] char* os_get_file_xattr_info(const char* path);
/// Prints names and values to standard output.
int os_llistxattr2(const char* path);
