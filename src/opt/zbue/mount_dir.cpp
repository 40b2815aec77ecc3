#include "zbue/mount_dir.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "libpal/basic/verr.h"
#include "libpal/os/path_ops.h"
#include "libpal/os/text_file.h"
#include "libpal/string/path.h"
#include "libpal/string/url.h"
#include "libpal/string/view.h"

namespace {

/// As many as the kernel follows in one lookup.
constexpr int MAX_LINKS = 40;
/// In a line of /proc/self/mountinfo, counted from 0.
constexpr size_t MOUNT_POINT_FIELD = 4;
constexpr size_t OCTAL_ESCAPE_DIGITS = 3;

std::string failed_with_errno(verr_info* err) {
  VERR_SET_ERRNO(err);
  return {};
}

/// Puts the components of `path` on `pending`, last first, so that the next one to walk is at the back.
void push_components(std::vector<std::string>& pending, std::string_view path) {
  const std::vector<std::string_view> names = sv_tokens(path, "/");
  pending.insert(pending.end(), names.rbegin(), names.rend());
}

/// `dir` as an absolute path without links, "." or "..", what is missing of it included. Root follows a link only when
/// root or the owner of the directory that holds it owns it, as the kernel has it in a shared directory: anyone else
/// could point it at /etc or at another mount. What cannot be looked at is no link; making the directory reports it.
std::string resolve(const char* dir, verr_info* err) {
  std::string typed{dir};
  if (!typed.starts_with('/')) {
    char cwd[PL_MAX_PATH];
    if (os_getcwd(cwd, sizeof cwd) == nullptr) return failed_with_errno(err);
    typed.insert(0, std::string{cwd} + '/');
  }
  std::vector<std::string> pending;
  push_components(pending, typed);

  std::string done;  // Empty for the root.
  for (int links = 0; !pending.empty();) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      done.resize(done.empty() ? 0 : done.rfind('/'));
      continue;
    }

    std::string next = done + '/' + name;
    struct stat link {};
    if (lstat(next.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
      done = std::move(next);
      continue;
    }

    struct stat holder {};
    if (lstat(done.empty() ? "/" : done.c_str(), &holder) != 0) return failed_with_errno(err);
    if (link.st_uid != 0 && link.st_uid != holder.st_uid) {
      VERR_SET(err, VERR_NO_PERMISSION, "mount dir [%s] passes [%s], a link of uid %u in a directory of uid %u", dir,
               next.c_str(), static_cast<unsigned>(link.st_uid), static_cast<unsigned>(holder.st_uid));
      return {};
    }
    char target[PL_MAX_PATH];
    const ssize_t length = os_readlink(next.c_str(), target, sizeof target);
    if (length < 0) return failed_with_errno(err);
    if (++links > MAX_LINKS || length + 1 >= std::ssize(target)) {
      errno = links > MAX_LINKS ? ELOOP : ENAMETOOLONG;
      return failed_with_errno(err);
    }
    if (target[0] == '/') done.clear();
    push_components(pending, target);
  }

  if (done.size() >= PL_MAX_PATH) {
    errno = ENAMETOOLONG;
    return failed_with_errno(err);
  }
  return done.empty() ? "/" : done;
}

/// Undoes the octal escapes in which the kernel's mount table writes blanks and backslashes.
std::string unescaped(std::string_view field) {
  const auto is_octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    const std::string_view digits = field.substr(i + 1, OCTAL_ESCAPE_DIGITS);
    if (field[i] != '\\' || digits.size() < OCTAL_ESCAPE_DIGITS || !std::ranges::all_of(digits, is_octal)) {
      text += field[i];
      continue;
    }
    text += static_cast<char>((digits[0] - '0') << 6 | (digits[1] - '0') << 3 | (digits[2] - '0'));
    i += OCTAL_ESCAPE_DIGITS;
  }
  return text;
}

/// The type of the file system mounted last on `dir` in this process's view; empty when none is. Read from the table,
/// since a look at the mount itself would wait for a server or a program that may not answer.
std::string mounted_type(const std::string& dir) {
  const std::string table = text_of_file("/proc/self/mountinfo");
  std::string type;
  for (const std::string_view line : sv_tokens(table, "\n")) {
    // "36 35 98:0 /root /mnt/dir rw master:1 - ext3 /dev/root rw": how many fields come before " - " varies.
    const sv_halves halves = sv_cut(line, " - ");
    const std::vector<std::string_view> fields = sv_tokens(halves.before, " ");
    const std::vector<std::string_view> facts = sv_tokens(halves.after, " ");
    if (fields.size() > MOUNT_POINT_FIELD && !facts.empty() && unescaped(fields[MOUNT_POINT_FIELD]) == dir) {
      type = facts.front();
    }
  }
  return type;
}

bool is_fuse(std::string_view type) { return type == "fuse" || type == "fuseblk" || type.starts_with("fuse."); }

/// A mount whose program was killed fails every look at it, and goes even while a process still stands in it. No other
/// mount is taken away: someone uses it. Answers the type of what is still mounted on `dir`.
std::string clear_dead_mounts(const std::string& dir) {
  std::string type;
  struct stat ignored {};
  while (is_fuse(type = mounted_type(dir)) && lstat(dir.c_str(), &ignored) != 0 && errno == ENOTCONN &&
         umount2(dir.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW) == 0) {
    continue;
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

/// Makes what is missing of a resolved path, one directory at a time. Each step must then be a directory and no link,
/// as it was when the path was resolved, or could be made.
bool make_resolved(const std::string& dir, verr_info* err) {
  for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string step = dir.substr(0, end);
    if (os_mkdir_default(step.c_str()) != 0) {
      VERR_SET_ERRNO(err);
      return false;
    }
    if (struct stat status{}; lstat(step.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
      VERR_SET(err, VERR_BUSY, "mount dir [%s] changed while it was made, at [%s]", dir.c_str(), step.c_str());
      return false;
    }
    if (end == std::string::npos) return true;
  }
}

}  // namespace

std::string mount_dir_prepare(const char* dir, const char* url, verr_info* err) {
  char typed[PL_MAX_PATH];
  const std::string path = resolve(path_normalize_buf(dir, typed, sizeof typed), err);
  if (path.empty()) return {};

  const std::string mounted = clear_dead_mounts(path);
  // What is mounted there may be the source itself.
  if (!is_apart_from_source(path.c_str(), url, err)) return {};
  if (!mounted.empty()) {
    VERR_SET(err, VERR_BUSY, "mount dir [%s] is already mounted (%s)", path.c_str(), mounted.c_str());
    return {};
  }
  return make_resolved(path, err) ? path : "";
}
