// Open directories, and their entries as lines of text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

#include "libpal/os/file_stat.h"
#include "libpal/string/glob.h"
#include "zbsd-standin/exchange.h"

namespace {

/// Null at the end, with errno 0, and after a failure.
const dirent* next_match(open_dir& dir) {
  for (;;) {
    errno = 0;
    const dirent* const entry = readdir(dir.stream.get());
    if (entry == nullptr || dir.pattern.empty() || pl_glob_match_list(entry->d_name, dir.pattern.c_str())) return entry;
  }
}

void append_numbers(std::string& line, zbsd_values numbers) {
  for (const zbsd_value& value : numbers) {
    char digits[20];
    line.append(digits, std::to_chars(digits, std::end(digits), value.number).ptr).push_back('\t');
  }
}

/// An entry that has vanished since it was read is listed without a status.
void format_line(int dir_fd, const char* name, bool second_generation, std::string& line) {
  struct stat found {};
  fstatat(dir_fd, name, &found, AT_SYMLINK_NOFOLLOW);
  os_file_stat s{};
  os_file_stat_from_posix(&found, &s);

  append_numbers(line, {s.type, s.mode, s.uid, s.gid, s.atime.sec, s.mtime.sec, s.ctime.sec, s.size});
  if (second_generation) {
    append_numbers(line,
                   {s.atime.nsec, s.mtime.nsec, s.ctime.nsec, s.nlink, s.dev, s.rdev, s.ino, s.blksize, s.blocks});
  }
  line.append(name).push_back('\t');
  if (S_ISLNK(found.st_mode)) {
    char target[PL_MAX_PATH];
    line.append(target, std::max<ssize_t>(readlinkat(dir_fd, name, target, sizeof target), 0));
  }
  line.push_back('\n');
}

/// Makes the next line the pending one. An empty line ends the listing.
bool read_line(open_dir& dir, bool second_generation) {
  if (const dirent* const entry = next_match(dir)) {
    format_line(dirfd(dir.stream.get()), entry->d_name, second_generation, dir.pending_line);
    return true;
  }
  if (errno == 0) dir.pending_line.push_back('\n');
  return errno == 0;
}

}  // namespace

void serve_opendir(exchange& x) {
  open_dir dir;
  dir.stream.reset(opendir(x.in.text()));
  if (!dir.stream) return x.fail_with_errno();
  dir.pattern = x.in.text();

  const uint64_t descriptor = ++x.ctx().last_descriptor;
  x.ctx().dirs[descriptor] = std::move(dir);
  x.succeed({descriptor});
}

void serve_readdir(exchange& x) {
  open_dir* const dir = x.dir(x.in.number());
  if (dir == nullptr) return;
  const int64_t room = x.in.number();
  char* const text = x.buffer(room);
  if (text == nullptr) return;

  std::string& line = dir->pending_line;
  size_t len = 0;
  for (bool ended = false; !ended;) {
    if (line.empty() && !read_line(*dir, x.kind() == ZBSD_REQ_READDIR2)) return x.fail_with_errno();
    if (len + line.size() > static_cast<size_t>(room)) break;
    len += line.copy(text + len, line.size());
    ended = line == "\n";
    line.clear();
  }
  len != 0 ? x.succeed({len, zbsd_plain{{text, len}}}) : x.fail(VERR_BUFFER_TOO_SMALL);
}

void serve_seekdir(exchange& x, uint64_t fd, uint64_t position) {
  open_dir* const dir = x.dir(fd);
  if (dir == nullptr) return;
  rewinddir(dir->stream.get());
  dir->pending_line.clear();
  while (position > 0 && next_match(*dir) != nullptr) --position;
  x.succeed({std::string_view{}});
}

void serve_closedir(exchange& x) {
  const uint64_t descriptor = x.in.number();
  if (x.dir(descriptor) == nullptr) return;
  x.ctx().dirs.erase(descriptor);
  x.succeed();
}
