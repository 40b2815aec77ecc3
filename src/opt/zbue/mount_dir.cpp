#include "zbue/mount_dir.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <string_view>
#include <vector>

#include "libpal/basic/verr.h"
#include "libpal/os/mount_table.h"
#include "libpal/os/path_ops.h"
#include "libpal/os/process.h"
#include "libpal/os/thread.h"
#include "libpal/os/time.h"
#include "libpal/string/path.h"
#include "libpal/string/url.h"
#include "libpal/string/view.h"
#include "zbue/fuse/mount_point.h"

namespace {

/// As many as the kernel follows in one lookup.
constexpr int MAX_LINKS = 40;
/// A mount whose program died answers a look at once; one that has not answered by then has a program that lives.
constexpr int LOOK_TIMEOUT_MS = 1000;
/// How often a waiting look is asked whether it has ended.
constexpr int LOOK_POLL_MS = 1;

/// Answers false, with the reason in `err`.
bool failed(verr_info* err, int eno = errno) {
  errno = eno;
  VERR_SET_ERRNO(err);
  return false;
}

/// The type of the file system mounted last on `dir` in this process's view; empty when none is. Read from the table,
/// since a look at the mount itself would wait for a server or a program that may not answer.
std::string mounted_type(const std::string& dir) {
  char escaped[OS_MOUNT_PATH_ESCAPED_SIZE];
  std::string type;
  if (!os_mount_path_escape(dir.c_str(), escaped, sizeof escaped)) return type;
  const auto keep_type = [](const os_mount_entry& entry, void* user) {
    if (entry.at_path) *static_cast<std::string*>(user) = entry.type;
  };
  os_mount_table_scan(escaped, keep_type, &type);
  return type;
}

/// A mount point is no link, and a look at it would ask the mount, which need not answer.
bool is_mount_point(const std::string& path) { return !mounted_type(path).empty(); }

/// Whether `child` ends within `timeout_ms`, with its wait status in `status`.
bool ends_within(pid_t child, int timeout_ms, int* status) {
  for (const os_deadline deadline{timeout_ms};;) {
    const pid_t reaped = waitpid(child, status, WNOHANG);
    if (reaped != 0) return reaped == child;
    if (deadline.expired()) return false;
    os_sleep_ms(LOOK_POLL_MS);
  }
}

/// Whether a look at `dir` answers ENOTCONN, as a FUSE mount whose program died does. A child looks, since the program
/// of a live mount may never answer, and then the mount counts as live.
bool answers_not_connected(const std::string& dir) {
  const pid_t child = os_fork_to_exec();
  if (child < 0) return false;
  if (child == 0) {
    struct stat ignored {};
    _exit(lstat(dir.c_str(), &ignored) != 0 && errno == ENOTCONN ? EXIT_SUCCESS : EXIT_FAILURE);
  }
  int status = 0;
  if (ends_within(child, LOOK_TIMEOUT_MS, &status)) return WIFEXITED(status) && WEXITSTATUS(status) == EXIT_SUCCESS;
  // A look that the program has read already ends only with its answer; then the child stays until this process ends.
  kill(child, SIGKILL);
  static_cast<void>(ends_within(child, LOOK_TIMEOUT_MS, &status));
  return false;
}

/// A path walked from the root one name at a time, as the kernel walks it. Root follows a link only when root or the
/// owner of the directory that holds it owns it, as the kernel has it in a shared directory: anyone else could point it
/// at /etc or at another mount. What cannot be looked at is no link; making the directory reports it.
class path_walk {
 public:
  /// `typed` is absolute; `dir` is what the user typed, for the messages.
  path_walk(std::string_view typed, const char* dir) : dir_(dir) { push(typed); }

  /// The path without links, "." or "..", what is missing of it included; empty, with the reason in `err`, when it
  /// cannot be had.
  std::string resolve(verr_info* err) {
    while (!pending_.empty()) {
      const std::string name = std::move(pending_.back());
      pending_.pop_back();
      if (name == "..") done_.resize(done_.empty() ? 0 : done_.rfind('/'));
      if (name == "." || name == "..") continue;

      std::string next = done_ + '/' + name;
      struct stat entry {};
      if (!is_mount_point(next) && lstat(next.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
        if (!follow(next, entry, err)) return {};
      } else {
        done_ = std::move(next);
      }
    }
    if (done_.size() < PL_MAX_PATH) return done_.empty() ? "/" : done_;
    failed(err, ENAMETOOLONG);
    return {};
  }

 private:
  /// Puts the names of `path` on the pending ones, last first, so that the next one to walk is at the back.
  void push(std::string_view path) {
    const std::vector<std::string_view> names = sv_tokens(path, "/");
    pending_.insert(pending_.end(), names.rbegin(), names.rend());
  }

  bool follow(const std::string& path, const struct stat& link, verr_info* err) {
    struct stat holder {};
    if (lstat(done_.empty() ? "/" : done_.c_str(), &holder) != 0) return failed(err);
    if (link.st_uid != 0 && link.st_uid != holder.st_uid) {
      VERR_SET(err, VERR_NO_PERMISSION, "mount dir [%s] passes [%s], a link of uid %u in a directory of uid %u", dir_,
               path.c_str(), static_cast<unsigned>(link.st_uid), static_cast<unsigned>(holder.st_uid));
      return false;
    }

    char target[PL_MAX_PATH];
    const ssize_t length = os_readlink(path.c_str(), target, sizeof target);
    if (length < 0) return failed(err);
    if (length + 1 >= std::ssize(target)) return failed(err, ENAMETOOLONG);
    if (++links_ > MAX_LINKS) return failed(err, ELOOP);

    if (target[0] == '/') done_.clear();
    push(target);
    return true;
  }

  const char* dir_;
  std::string done_;  ///< Empty for the root.
  std::vector<std::string> pending_;
  int links_ = 0;
};

/// `dir` as an absolute path without links; empty, with the reason in `err`, when it cannot be had or trusted.
std::string resolve(const char* dir, verr_info* err) {
  std::string typed{dir};
  if (!typed.starts_with('/')) {
    char cwd[PL_MAX_PATH];
    if (os_getcwd(cwd, sizeof cwd) == nullptr) {
      failed(err);
      return {};
    }
    typed.insert(0, std::string{cwd} + '/');
  }
  return path_walk{typed, dir}.resolve(err);
}

/// A mount whose program was killed fails every look at it, and goes even while a process still stands in it. No other
/// mount is taken away: someone uses it. Answers the type of what is still mounted on `dir`.
std::string clear_dead_mounts(const std::string& dir) {
  std::string type;
  while (myfuse_is_fuse_type(type = mounted_type(dir)) && answers_not_connected(dir)) {
    if (umount2(dir.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW) != 0) break;
  }
  return type;
}

/// Whether `inner`, or what exists of it, is `outer` or lies below it. Files are compared, not names, which a link or a
/// bind mount would defeat.
bool lies_in(const char* inner, const char* outer) {
  char existing[PL_MAX_PATH];
  char real[PL_MAX_PATH];
  std::string path = os_realpath(os_path_existing_parent(inner, existing), real);
  for (; !path.empty(); path.resize(path.rfind('/'))) {
    if (os_is_same_file(path.c_str(), outer)) return true;
  }
  return os_is_same_file("/", outer);
}

/// The one thread that answers the kernel would wait for itself if it reached its source through its own mount.
bool is_apart_from_source(const char* dir, const char* url, verr_info* err) {
  char source[PL_MAX_PATH];
  if (url_get_type(url) != URL_TYPE_FILE || url_get_path(url, source) < 0) return true;
  if (!lies_in(dir, source) && !lies_in(source, dir)) return true;

  VERR_SET(err, VERR_BAD_ARGUMENT, "mount dir [%s] and [%s] lie one inside the other", dir, source);
  return false;
}

/// Why the step `name` of `dir`, beneath `parent`, is no directory to pass. A link or nothing came there after the path
/// was resolved; anything else was there all along.
void refuse_step(int parent, const std::string& name, const std::string& dir, size_t end, verr_info* err) {
  struct stat status {};
  if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(status.st_mode)) {
    failed(err, EACCES);
    return;
  }
  VERR_SET(err, VERR_BUSY, "mount dir [%s] changed while it was made, at [%s]", dir.c_str(),
           dir.substr(0, end).c_str());
}

/// Makes what is missing of a resolved path, one directory at a time, and holds the last. Each step must then be a
/// directory and no link, as it was when the path was resolved, or could be made; none is looked up by name again.
unique_fd make_and_hold(const std::string& dir, verr_info* err) {
  constexpr int PIN = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  constexpr mode_t MODE = 0755;
  unique_fd at{open("/", PIN)};
  if (!at) {
    failed(err);
    return {};
  }
  for (size_t start = 1; start < dir.size();) {
    const size_t end = std::min(dir.find('/', start), dir.size());
    const std::string name = dir.substr(start, end - start);
    start = end + 1;
    if (mkdirat(at.get(), name.c_str(), MODE) != 0 && errno != EEXIST) {
      failed(err);
      return {};
    }
    unique_fd next{openat(at.get(), name.c_str(), PIN)};
    if (!next) {
      refuse_step(at.get(), name, dir, end, err);
      return {};
    }
    at = std::move(next);
  }
  return at;
}

}  // namespace

std::string mount_dir::held_name() const { return "/proc/self/fd/" + std::to_string(held.get()); }

mount_dir mount_dir_prepare(const char* dir, const char* url, verr_info* err) {
  char typed[PL_MAX_PATH];
  mount_dir ready{.path = resolve(path_normalize_buf(dir, typed, sizeof typed), err), .held = {}};
  if (ready.path.empty()) return {};

  // Judged from the table alone: a look at what is mounted there could wait for ever, and may be the source too.
  if (const std::string mounted = clear_dead_mounts(ready.path); !mounted.empty()) {
    VERR_SET(err, VERR_BUSY, "mount dir [%s] is already mounted (%s)", ready.path.c_str(), mounted.c_str());
    return {};
  }
  if (!is_apart_from_source(ready.path.c_str(), url, err)) return {};
  ready.held = make_and_hold(ready.path, err);
  if (!ready.held) return {};
  return ready;
}
