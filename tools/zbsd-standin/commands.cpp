// The commands that bring nothing back.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "libpal/os/path_ops.h"
#include "libpal/os/whole_file.h"
#include "libpal/os/xattr.h"
#include "zbsd-standin/exchange.h"
#include "zbsd-standin/fields.h"

namespace {

using fields = const command_fields&;

// Field 0 is the path, fields 1 to 3 hold the seconds and 4 to 6 the nanoseconds in the same
// order: mtime is made of fields 2 and 5.
os_file_times times_of(fields f) {
  const auto time = [&](size_t index) {
    return os_timespec{static_cast<int64_t>(f.number(index)), static_cast<uint32_t>(f.number(index + 3))};
  };
  return {.atime = time(1), .mtime = time(2), .ctime = time(3)};
}

// The setter is a template argument, not a parameter, so that each instance fits the plain
// function pointer in the table below.
template <auto Set>
int set_times(fields f) {
  const os_file_times times = times_of(f);
  return Set(f.text(0), &times);
}

/// The C library's lchmod needs /proc, which lies outside the root.
int chmod_unless_link(fields f) {
  struct stat status {};
  // lstat looks at the link itself, where stat would look at its target. On failure its errno is
  // left for the reply.
  if (lstat(f.text(0), &status) != 0) return -1;
  if (!S_ISLNK(status.st_mode)) return os_chmod(f.text(0), f.number(1));
  errno = EOPNOTSUPP;
  return -1;
}

// The length comes as text. If it is no number it becomes -1, not 0, which would empty the file.
int truncate_path(fields f) { return os_truncate(f.text(0), sv_to_int<int64_t>(f.text(1)).value_or(-1)); }

/// Each answers as a system call does.
constexpr struct change {
  zbsd_ioctl cmd;
  // Returns 0, or -1 with errno set. The argument order differs by command: LINK and SYMLINK pass
  // field 1 before field 0, while RENAME passes them as they come.
  int (*run)(fields);
} changes[] = {
    {ZBSD_IOCTL_TOUCH, [](fields f) { return os_file_touch_verbatim(f.whole()); }},
    {ZBSD_IOCTL_MKDIR_DEFAULT, [](fields f) { return os_mkdir_default(f.whole()); }},
    {ZBSD_IOCTL_RMDIR, [](fields f) { return os_rmdir(f.whole()); }},
    {ZBSD_IOCTL_REMOVE, [](fields f) { return os_remove(f.whole()); }},
    {ZBSD_IOCTL_RENAME, [](fields f) { return os_rename(f.text(0), f.text(1), f.number(2) != 0); }},
    {ZBSD_IOCTL_PATH_VALUE, [](fields f) { return os_path_nop(f.text(0)); }},
    {ZBSD_IOCTL_MKDIR, [](fields f) { return os_mkdir_new(f.text(0), f.number(1)); }},
    {ZBSD_IOCTL_MKNOD, [](fields f) { return os_mknod(f.text(0), f.number(1), f.number(2)); }},
    {ZBSD_IOCTL_MKFIFO, [](fields f) { return os_mkfifo(f.text(0), f.number(1)); }},
    {ZBSD_IOCTL_LINK, [](fields f) { return os_link(f.text(1), f.text(0)); }},
    {ZBSD_IOCTL_SYMLINK, [](fields f) { return os_symlink(f.text(1), f.text(0)); }},
    {ZBSD_IOCTL_CHMOD, [](fields f) { return os_chmod(f.text(0), f.number(1)); }},
    {ZBSD_IOCTL_LCHMOD, chmod_unless_link},
    {ZBSD_IOCTL_CHOWN, [](fields f) { return os_chown(f.text(0), f.number(1), f.number(2)); }},
    {ZBSD_IOCTL_LCHOWN, [](fields f) { return os_lchown(f.text(0), f.number(1), f.number(2)); }},
    {ZBSD_IOCTL_UTIMENS, set_times<os_utimens>},
    {ZBSD_IOCTL_LUTIMENS, set_times<os_lutimens>},
    {ZBSD_IOCTL_TRUNCATE, truncate_path},
    {ZBSD_IOCTL_RMDIR2, [](fields f) { return os_rmdir(f.text(0)); }},
    {ZBSD_IOCTL_REMOVE2, [](fields f) { return os_remove(f.text(0)); }},
};

// The name has to be in the connection's codec before zcomp_ctx_init, which is given nothing but
// that context.
void choose_codec(exchange& x, const char* name) {
  zcomp_ctx& codec = x.ctx().codec;
  zbsd_copy_text(name, codec.name);
  zcomp_ctx_init(&codec) == 0 ? x.succeed() : x.fail(VERR_UNSUPPORTED, "unsupported codec");
}

// Nothing is answered here when the file is not found or writing is not allowed: that is left to
// the two calls that tell so.
void change_file(exchange& x, uint64_t fd, int64_t cmd, fields f) {
  open_file* const file = x.file(fd);
  if (file == nullptr || !x.may_write()) return;
  // The descriptor came ahead of the data, so the fields start at 0 with the mode or the owner,
  // where the commands by path have the path.
  if (cmd == ZBSD_IOCTL_FCHMOD) return x.finish(fchmod(file->fd.get(), f.number(0)));
  if (cmd == ZBSD_IOCTL_FCHOWN) return x.finish(fchown(file->fd.get(), f.number(0), f.number(1)));
  // Only notes the wish, and 0 takes it back. Nothing is removed here.
  file->remove_on_close = f.number(0) != 0;
  x.succeed();
}

}  // namespace

// The numbers must be read in the order in which they were sent: fd, command, length, then the
// data.
void serve_command(exchange& x) {
  const uint64_t fd = x.in.number();
  const int64_t cmd = x.in.number();
  const int64_t len = x.in.number();
  const std::string_view data = x.in.bytes();
  // The length is sent beside the data and has to agree with it: 5 announced for 4 bytes is
  // refused before a field is looked at.
  if (len != std::ssize(data)) return x.fail(VERR_BAD_ARGUMENT);

  const command_fields f{data};
  // These need the exchange itself or change no file, so they stand outside the table. Those that
  // do change one ask may_write in change_file.
  switch (cmd) {
    case ZBSD_IOCTL_SET_CODEC: return choose_codec(x, f.whole());
    case ZBSD_IOCTL_ACCESS: return x.finish(os_access(f.text(0), static_cast<int>(f.number(1))));
    case ZBSD_IOCTL_PING:
    case ZBSD_IOCTL_READ_TIMEOUT:
    case ZBSD_IOCTL_WRITE_TIMEOUT: return x.succeed();
    case ZBSD_IOCTL_FCHMOD:
    case ZBSD_IOCTL_FCHOWN:
    case ZBSD_IOCTL_REMOVE_ON_CLOSE: return change_file(x, fd, cmd, f);
    default: break;
  }

  // An unknown command is refused as unsupported before the right to write is looked at.
  const change* const found = std::ranges::find(changes, cmd, &change::cmd);
  if (found == std::end(changes)) return x.fail_as_unsupported();
  if (x.may_write()) x.finish(found->run(f));
}

// The sender's order is path, name, flags, length and packed value, and the reads must keep to it.
void serve_setxattr(exchange& x) {
  const char* const path = x.in.text();
  const char* const name = x.in.text();
  const int flags = static_cast<int>(x.in.number());
  const int64_t len = x.in.number();
  // len is the size after unpacking, not that of the bytes received. Without the right to write,
  // the value is neither read nor unpacked.
  const char* const value = x.may_write() ? x.unpack(x.in.bytes(), len) : nullptr;
  if (value == nullptr) return;
  // Sets the attribute on a link itself, not on its target, and answers success with the unpacked
  // length.
  os_lsetxattr(path, name, value, len, flags) == 0 ? x.succeed({len}) : x.fail_with_errno();
}
