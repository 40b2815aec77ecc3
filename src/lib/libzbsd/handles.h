// The three handles of the remote client. One thread at a time uses a connection and the handles that it owns.
//
// Unless its comment says otherwise, a call leaves its outcome in the error record that was given at connect, and
// answers 0, a count or a handle; or -1 or null on failure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libnet/conn.h"
#include "libpack/attr_buf.h"
#include "libpack/zcomp.h"
#include "libpal/basic/limits.h"
#include "libpal/basic/verr.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/file_stat.h"
#include "libpwd/secrets.h"
#include "libzbsd/frame.h"
#include "libzbsd/protocol.h"

enum zbsd_handle_type : int32_t { ZBSD_HANDLE_CLI = 0, ZBSD_HANDLE_FILE = 1, ZBSD_HANDLE_DIR = 2 };

/// What each of the three starts with. A call on the connection accepts any of them.
struct zbsd_handle {
  zbsd_handle_type type;
};

struct zbsd_cli;

/// Something that is open on the server.
struct zbsd_open_handle : zbsd_handle {
  zbsd_cli* cli = nullptr;
  std::string path;
  uint64_t fd = 0;
};

struct zbsd_file : zbsd_open_handle {
  uint32_t mode = 0;
  int64_t offset = 0;
  /// A Windows server is told each time-out before the first transfer in its direction.
  bool read_timeout_pending = false;
  bool write_timeout_pending = false;
};

struct zbsd_dir : zbsd_open_handle {
  os_ptr<char[]> listing;   ///< One block, allocated by the first read.
  std::string_view unread;  ///< The rest of `listing`; when it is empty, the next read asks the server.
  bool damaged = false;     ///< A line had to be left out, so the end of the listing is a failure.
  uint64_t position = 0;
  os_dirent entry{};
};

inline constexpr size_t ZBSD_VERSION_SIZE = 32;

/// What the info text has told.
struct zbsd_server_facts {
  char version[ZBSD_VERSION_SIZE];
  char log_path[PL_MAX_PATH];
  bool has_stat2;  ///< The second generation of the stat, fstat, futime and listing kinds.
  bool has_pread;
  bool has_log_path;
  bool windows;
};

/// What it takes to have a lost request answered exactly once.
struct zbsd_resume_state {
  bool enabled;
  bool recovering;
  bool stopped;  ///< A recovery has failed or was given up, and so does every later request.
  zbsd_req_kind last_kind;
  uint64_t request_count;
  uint64_t context_id;
};

struct zbsd_cli : zbsd_handle {
  zbsd_cli() : zbsd_handle{ZBSD_HANDLE_CLI} {}
  ~zbsd_cli();

  verr_info* errp = nullptr;  ///< The caller's.

  std::string url;  ///< With the port, and without the credentials and the path.
  std::string user;
  std::string password;
  char login_key[LIBPWD_KEY_SIZE]{};
  int write_timeout_ms = 0;

  net_conn conn{};
  /// Once it asks for an end, a lost request is left lost unless it carries a file's bytes. Not owned.
  const net_cancel* retry_cancel = nullptr;
  /// Cuts the wait for a reply where `retry_cancel` would give the request up, once the wait has lasted the read
  /// time-out: set in `conn` once connected.
  net_cancel wait_cancel{};
  uint64_t request_sent_ms = 0;  ///< When the last request, or its repetition, went out.
  bool stream_open = false;
  int stream_errno = 0;  ///< Why the stream was closed.
  attr_buf request{};
  zbsd_frame_buf reply;
  zcomp_ctx codec{};
  size_t block_size = 0;  ///< The most data in one read, write or listing request.

  uint8_t protocol_version = 0;  ///< Of the first reply.
  int32_t os_type = 0;
  zbsd_server_facts server{};
  int32_t server_errno = 0;            ///< Of the last reply.
  char server_text[VERR_TEXT_SIZE]{};  ///< Of the last reply that reported a failure.

  zbsd_resume_state resume{};
  std::vector<os_object<zbsd_file>> files;
  std::vector<os_object<zbsd_dir>> dirs;
};

/// The connection of any handle, and through `fd` its descriptor on the server, which is 0 for a connection.
/// Logs and answers null for anything else.
zbsd_cli* cli_get_ctx(zbsd_handle* handle, uint64_t* fd = nullptr);
