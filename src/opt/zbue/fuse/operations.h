// What the kernel's requests do: each is one call on the mounted volume, and one log line.
#pragma once

#include <cstdint>

struct fuse_operations;
struct vfs_handle;

/// The bits of myfuse_debug.
inline constexpr uint32_t MYFUSE_DEBUG_TIMING = 0x1;
inline constexpr uint32_t MYFUSE_DEBUG_DETAIL = 0x2;

/// The volume of the running mount, or null. Both belong to the thread that mounts.
extern vfs_handle* myfuse_vol;
extern uint32_t myfuse_debug;

extern const fuse_operations myfuse_ops;
