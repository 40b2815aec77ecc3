// What the server tells about itself, its volume and a file.
#include <sys/stat.h>

#include "libpal/os/file_stat.h"
#include "libpal/string/bounded.h"
#include "zbsd-standin/exchange.h"

void serve_info(exchange& x) {
  const standin_options& options = x.options();
  const std::string info =
      str_format("ver=[%s]\nplat=[%s]\narch=[any]\nbit=[%zu]\norder=[%s]\nis_root=[1]\nreadonly=[%d]\nlog_file=[]\n",
                 options.version, options.windows ? "windows" : "linux", 8 * sizeof(void*),
                 std::endian::native == std::endian::big ? "big" : "little", options.read_only);
  x.succeed({info.c_str()});
}

void serve_lsblk(exchange& x) { x.succeed({""}); }

void serve_statfs(exchange& x) {
  os_statfs fs;
  if (os_statvfs(x.in.text(), &fs) != 0) return x.fail_with_errno();
  x.succeed({0, fs.namemax, fs.bavail * fs.frsize, fs.bfree * fs.frsize, fs.blocks * fs.frsize, "standin", ""});
}

void serve_stat(exchange& x) {
  struct stat found {};
  int result = 0;
  if (x.kind() == ZBSD_REQ_FSTAT || x.kind() == ZBSD_REQ_FSTAT2) {
    const open_file* const file = x.file(x.in.number());
    if (file == nullptr) return;
    result = fstat(file->fd.get(), &found);
  } else {
    result = (x.kind() == ZBSD_REQ_LSTAT ? lstat : stat)(x.in.text(), &found);
  }
  if (result != 0) return x.fail_with_errno();

  os_file_stat s{};
  os_file_stat_from_posix(&found, &s);
  if (!x.options().has(ZBSD_SINCE_STAT2)) x.answer_as(ZBSD_REQ_STAT);
  x.succeed({s.type, s.mode, s.uid, s.gid, s.size, s.atime.sec, s.mtime.sec, s.ctime.sec, s.atime.nsec, s.mtime.nsec,
             s.ctime.nsec, s.nlink, s.dev, s.rdev, s.ino, s.blksize, s.blocks});
}
