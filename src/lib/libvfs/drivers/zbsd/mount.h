// A remote volume and its one connection, which is replaced after a loss as long as nothing is open on it.
//
// The volume's lock, which the core holds around every slot, guards all of this: requests of the FUSE thread and of
// the heartbeat never interleave, and neither sees the other's error.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "libvfs/driver.h"
#include "libzbsd/connection.h"

inline constexpr char ZBSD_TAG_VOLUME = 'V';
inline constexpr char ZBSD_TAG_FILE = 'F';

/// What the ioctl slot can tell its context by.
struct zbsd_mnt_context {
  char tag;
};

struct zbsd_mnt : zbsd_mnt_context {
  std::string url;
  std::string root_dir;
  zbsd_cli_ptr cli;          ///< Null after a reconnect has failed.
  const net_cancel* cancel;  ///< The mount's, which may be null.
  verr_info* errp;
  bool readonly;
  bool windows;
  bool vss;  ///< `root_dir` lies in a shadow copy that was made for this volume.
  uint32_t fcount;
  uint32_t dcount;
  uint64_t active_ms;
  bool need_reopen;  ///< The connection is lost for good, and the volume must be mounted again.
  verr_info loss;    ///< What every call reports from then on.
};

struct zbsd_mnt_file : zbsd_mnt_context {
  zbsd_mnt* mnt;
  zbsd_file* handle;
};

struct zbsd_mnt_dir {
  zbsd_mnt* mnt;
  zbsd_dir* handle;
};

void* vfs_zbsd_mount(const char* url, const net_cancel* cancel, verr_info* errp, vfs_handle* vol);
int vfs_zbsd_umount(void* mount);
int vfs_zbsd_ioctl(void* context, vfs_cmd cmd, const vfs_record& record);

/// Joins a path to the root. False, with the error record filled, when the server would take it for another path.
[[nodiscard]] bool zbsd_server_path(const zbsd_mnt& mnt, const char* path, char (&out)[PL_MAX_PATH]);

/// Before a call: whether there is a connection to make it on, after replacing a lost one if need be.
[[nodiscard]] bool zbsd_mnt_ready(zbsd_mnt& mnt);
/// After a call: judges the connection, and notes the activity.
void zbsd_mnt_settle(zbsd_mnt& mnt);
/// Answers 0 when the connection was lost with nothing open and has now been replaced; else -1.
int zbsd_check_and_connect(zbsd_mnt& mnt);

/// What a slot answers when it fails.
template <typename Result>
constexpr Result zbsd_failure() {
  if constexpr (std::is_pointer_v<Result>) {
    return nullptr;
  } else {
    return -1;
  }
}

/// The frame of a slot around a call of the client.
template <typename Call>
auto zbsd_mnt_call(zbsd_mnt& mnt, const Call& call) {
  using result = decltype(call());
  if (!zbsd_mnt_ready(mnt)) return zbsd_failure<result>();
  const result answer = call();
  zbsd_mnt_settle(mnt);
  return answer;
}
