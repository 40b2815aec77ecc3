// The thread that watches a mounted volume, and unmounts the directory when the volume is lost.
#pragma once

#include <cstdint>

struct verr_info;
struct vfs_handle;

/// A volume that has been idle for longer is probed.
inline constexpr uint64_t HEARTBEAT_IDLE_LIMIT_MS = 119999;

/// Answers whether a thread was started; a local file or directory gets none.
bool heartbeat_start(const char* url, vfs_handle* vol);
/// Ends the thread, if one runs. When it returns, the volume is no longer in use. Answers 0.
int heartbeat_exit();

/// One round of the watch, at the time that `clock_ms` tells. A lost volume leaves the reason in `why`, which may be
/// null.
bool heartbeat_volume_is_lost(vfs_handle* vol, uint64_t (*clock_ms)(), verr_info* why = nullptr);
/// Whether the thread has found the volume lost, and so unmounted it, before any stop was asked; `why` (which may be
/// null) then says so. Cleared when a thread starts.
bool heartbeat_found_loss(verr_info* why);
