// The streams of a pipeline that runs inside the process.
#pragma once

#include "libnet/conn.h"
#include "libnet/local.h"
#include "libpal/string/mem_stream.h"
#include "libsh/libsh.h"

/// While it lives, the platform's standard streams are in memory, a console session replies into the captured output,
/// and no session marks the end of a reply. At most one lives at a time.
class captured_streams {
 public:
  explicit captured_streams(libsh_ctx* session);
  captured_streams(const captured_streams&) = delete;
  captured_streams& operator=(const captured_streams&) = delete;
  ~captured_streams();

  /// False when memory ran out, and nothing is captured.
  explicit operator bool() const { return input_ && output_ && errors_ && replies_; }

  /// The output so far becomes the input, and the errors are dropped.
  void next_stage();

  /// The caller frees each text with os_free; an empty one is null.
  void take(char** out, char** err);

 private:
  void collect();

  libsh_ctx* session_;
  net_conn* own_conn_ = session_->conn;
  int (*own_end_reply_)(net_conn*) = session_->end_reply_proc;

  mem_reader_ptr input_{mem_reader_new("", 0)};
  mem_writer_ptr output_{mem_writer_new()};
  mem_writer_ptr errors_{mem_writer_new()};
  pl_owner<net_mem, net_mem_free> replies_{net_mem_new()};
  net_conn reply_conn_{.type = NET_MEM_TYPE, .handle = {.mem = replies_.get()}};
};
