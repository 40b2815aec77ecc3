// What the server keeps for one client. A resumable context outlives its connection, so that a new one can take it
// over.
#pragma once

#include <dirent.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "libpack/attr_buf.h"
#include "libpack/zcomp.h"
#include "libpal/basic/owner.h"

struct open_file {
  unique_fd fd;
  std::string path;
  bool remove_on_close = false;
};

struct open_dir {
  pl_owner<DIR, closedir> stream;
  std::string pattern;
  std::string pending_line;  ///< Read from the stream, but too long for the last reply.
};

/// Only the thread of the connection that holds it may use it; `context_registry` hands it from one to the next.
struct context {
  context() = default;
  context(const context&) = delete;
  context& operator=(const context&) = delete;
  ~context();

  uint64_t id = 0;
  bool resumable = false;
  uint64_t request_count = 0;  ///< The requests that have been carried out.
  attr_buf reply{};            ///< To the last of them.
  uint8_t reply_kind = 0;

  zcomp_ctx codec{};
  uint64_t last_descriptor = 0;
  std::map<uint64_t, open_file> files;
  std::map<uint64_t, open_dir> dirs;
};

using context_ptr = std::unique_ptr<context>;

/// Knows which connection each context runs on, and keeps the resumable ones that have lost theirs for ten minutes.
/// Any thread may call.
namespace context_registry {

/// A new context that runs on the socket.
context_ptr start(int socket_fd);
/// The connection is ending; its socket must still be open.
void release(context_ptr ended);

enum class state { unknown, running, waiting };
struct report {
  state now;
  uint64_t request_count;  ///< Of a waiting context.
};

report find(uint64_t id);
/// Ends the context's connection, once the request that it is working on is done.
state stop(uint64_t id);
/// A waiting context, which from now on runs on the socket; null when there is none.
context_ptr resume(uint64_t id, int socket_fd);

}  // namespace context_registry
