// One request and the making of its reply.
#pragma once

#include <string_view>

#include "libpal/basic/verr_codes.h"
#include "libpal/memory/alloc.h"
#include "libpwd/secrets.h"
#include "libzbsd/message.h"
#include "zbsd-standin/context.h"
#include "zbsd-standin/options.h"

/// One connection.
struct session {
  const standin_options& options;
  int socket_fd;
  context_ptr ctx;
  bool logged_in = false;
  char expected_key[LIBPWD_KEY_SIZE] = "";
  os_ptr<char[]> scratch;  ///< MAX_DATA_SIZE bytes, touched only as far as they are used.
};

/// The most plain data in one request or reply.
inline constexpr size_t MAX_DATA_SIZE = 0x800000;

/// A handler takes the request's attributes from `in`, in their order, and ends in exactly one of the answers.
class exchange {
 public:
  exchange(session& owner, const zbsd_kind& kind) : peer(owner), kind_(kind.kind), layout_(kind.reply) {}

  zbsd_req_kind kind() const { return kind_; }
  context& ctx() const { return *peer.ctx; }
  const standin_options& options() const { return peer.options; }

  void succeed(zbsd_values fields = {});
  /// A failure may carry fields too.
  void fail(verrno code, const char* text = nullptr, zbsd_values fields = {});
  void fail_with_errno();
  void fail_as_unsupported() { fail(VERR_UNSUPPORTED, "unsupported"); }
  /// For the result of a system call: success without fields, or errno.
  void finish(long result);
  /// Answers as for another kind.
  void answer_as(zbsd_req_kind other) { layout_ = zbsd_kind_find(other)->reply; }

  // Each of these has answered with a failure when it gives null or false.

  open_file* file(uint64_t fd);
  open_dir* dir(uint64_t fd);
  bool may_write();
  /// Room for `len` bytes of plain data.
  char* buffer(int64_t len);
  /// The plain form of `packed`, which must come to `len` bytes.
  const char* unpack(std::string_view packed, int64_t len);

  session& peer;
  zbsd_fields in;

 private:
  void answer(verrno code, const char* text, zbsd_values fields);

  zbsd_req_kind kind_;
  zbsd_layout layout_;
};

// The handlers, by subject.

void serve_password_login(exchange& x);
void serve_certificate(exchange& x);
void serve_key_login(exchange& x);

void serve_info(exchange& x);
void serve_lsblk(exchange& x);
void serve_statfs(exchange& x);
void serve_stat(exchange& x);
void serve_setxattr(exchange& x);

void serve_open(exchange& x);
void serve_close(exchange& x);
void serve_read(exchange& x);
void serve_write(exchange& x);
void serve_fsync(exchange& x);
void serve_seek(exchange& x);
void serve_ftruncate(exchange& x);
void serve_extents(exchange& x);
void serve_futime(exchange& x);
void serve_flock(exchange& x);

void serve_opendir(exchange& x);
void serve_readdir(exchange& x);
void serve_closedir(exchange& x);
void serve_seekdir(exchange& x, uint64_t fd, uint64_t position);

void serve_command(exchange& x);
void serve_query(exchange& x);
