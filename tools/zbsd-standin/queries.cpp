// The commands that bring data back, and those by which a client resumes a context. No text is sent with a NUL.
#include <string>
#include <utility>

#include "libpal/os/path_ops.h"
#include "libpal/os/xattr.h"
#include "libpal/string/bounded.h"
#include "zbsd-standin/exchange.h"
#include "zbsd-standin/fields.h"

namespace {

using context_registry::state;

constexpr size_t MAX_XATTR_SIZE = 0x10000;

/// An exchange with the size that the client has room for.
struct query {
  exchange& x;
  size_t room;

  void answer(std::string_view data = {}) const { x.succeed({data.substr(0, room)}); }
  /// For a system call that has stored `len` bytes in `data`, or has failed.
  void answer(const char* data, ssize_t len) const {
    len >= 0 ? answer({data, static_cast<size_t>(len)}) : x.fail_with_errno();
  }
  void refuse_context() const { x.fail(VERR_NO_SUCH_ITEM, "no such context is waiting"); }
};

void answer_statvfs(const query& q, const char* path) {
  os_statfs fs;
  if (os_statvfs(path, &fs) != 0) return q.x.fail_with_errno();
  std::string text;
  for (const uint64_t field : {fs.bsize, fs.frsize, fs.blocks, fs.bfree, fs.bavail, fs.files, fs.ffree, fs.favail,
                               fs.fsid, fs.flag, fs.namemax}) {
    text += (text.empty() ? "" : "\t") + std::to_string(field);
  }
  q.answer(text);
}

void answer_chdir(const query& q, const command_fields& f) {
  char cwd[PL_MAX_PATH];
  zbsd_copy_text(f.text(0), cwd);
  os_chdir_mt(cwd, sizeof cwd, f.text(1)) == 0 ? q.answer(cwd) : q.x.fail_with_errno();
}

void answer_request_count(const query& q, uint64_t id) {
  if (id == 0) return q.answer(std::to_string(q.x.ctx().request_count));
  const context_registry::report report = context_registry::find(id);
  report.now == state::waiting ? q.answer(std::to_string(report.request_count)) : q.refuse_context();
}

void answer_run_status(const query& q, uint64_t id) {
  const state now = context_registry::find(id).now;
  now != state::unknown ? q.answer(now == state::running ? "1" : "0") : q.refuse_context();
}

/// The context brings its last reply along, which goes out next unless another is made.
void attach(const query& q, uint64_t id, bool replay) {
  session& peer = q.x.peer;
  context_ptr resumed = context_registry::resume(id, peer.socket_fd);
  if (!resumed) return q.refuse_context();
  peer.ctx->resumable = false;
  context_registry::release(std::exchange(peer.ctx, std::move(resumed)));
  if (!replay) q.answer();
}

void serve_recovery(const query& q, int64_t cmd, uint64_t id) {
  if (!q.x.options().has(ZBSD_SINCE_RESUME)) return q.x.fail_as_unsupported();
  switch (cmd) {
    case ZBSD_IOCTL2_SET_RESUMABLE: q.x.ctx().resumable = true; return q.answer();
    case ZBSD_IOCTL2_GET_CTX_ID: return q.answer(std::to_string(q.x.ctx().id));
    case ZBSD_IOCTL2_GET_LAST_CMD_IDX: return answer_request_count(q, id);
    case ZBSD_IOCTL2_ATTACH_CTX: return attach(q, id, false);
    case ZBSD_IOCTL2_ATTACH_CTX_REPLY: return attach(q, id, true);
    case ZBSD_IOCTL2_CTX_RUN_STATUS: return answer_run_status(q, id);
    case ZBSD_IOCTL2_CTX_REQ_STOP:
      return context_registry::stop(id) != state::unknown ? q.answer() : q.refuse_context();
    default: return q.x.fail_as_unsupported();
  }
}

}  // namespace

void serve_query(exchange& x) {
  const uint64_t fd = x.in.number();
  const int64_t cmd = x.in.number();
  const command_fields f{x.in.bytes()};
  const query q{x, static_cast<uint32_t>(x.in.number())};
  if (cmd >= ZBSD_IOCTL2_CTX_FIRST && cmd <= ZBSD_IOCTL2_CTX_LAST) return serve_recovery(q, cmd, f.number(0));

  char* const data = x.buffer(MAX_XATTR_SIZE);
  switch (cmd) {
    case ZBSD_IOCTL2_STATVFS: return answer_statvfs(q, f.whole());
    case ZBSD_IOCTL2_READLINK: return q.answer(data, os_readlink(f.whole(), data, PL_MAX_PATH));
    case ZBSD_IOCTL2_LISTXATTR: return q.answer(data, os_llistxattr(f.whole(), data, MAX_XATTR_SIZE));
    case ZBSD_IOCTL2_GETXATTR: return q.answer(data, os_lgetxattr(f.text(0), f.text(1), data, MAX_XATTR_SIZE));
    case ZBSD_IOCTL2_REMOVEXATTR:
      if (x.may_write()) q.answer(data, os_lremovexattr(f.text(0), f.text(1)));
      return;
    case ZBSD_IOCTL2_CHDIR: return answer_chdir(q, f);
    case ZBSD_IOCTL2_REALPATH:
      return realpath_mt(f.text(0), f.text(1), data, PL_MAX_PATH) != nullptr ? q.answer(data) : x.fail_with_errno();
    case ZBSD_IOCTL2_UMASK: return q.answer(str_format("%x", os_umask(f.number(0, 16))));
    case ZBSD_IOCTL2_SEEKDIR: return serve_seekdir(x, fd, f.number(0));
    default: return x.fail_as_unsupported();
  }
}
