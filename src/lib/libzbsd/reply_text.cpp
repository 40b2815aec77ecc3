#include "libzbsd/reply_text.h"

#include <algorithm>
#include <climits>
#include <string>

#include "libpal/hash/crc.h"
#include "libpal/string/sep_val.h"
#include "libpal/string/view.h"

namespace {

constexpr char STATVFS_SCHEMA[] = "u64|u64|u64|u64|u64|u64|u64|u64|u64|u64|u64";
constexpr char LISTING_SCHEMA[] = "u32|u32|u32|u32|u64|u64|u64|u64|str|str";
constexpr char LISTING2_SCHEMA[] = "u32|u32|u32|u32|u64|u64|u64|u64|u32|u32|u32|u64|u64|u64|u64|u64|u64|str|str";

/// Cuts `text` at its tabs. Answers whether there was a field for every output.
bool scan(std::string& text, const char* schema, auto&... out) {
  return str_scanf_sep_val_inplace(text.data(), "\t", false, schema, &out...) == sizeof...(out);
}

/// Spellings of one path that differ only in their slashes hash alike.
uint64_t hash_components(std::string_view path, uint64_t hash) {
  while (!path.empty()) {
    const sv_halves cut = sv_cut(path, '/');
    if (!cut.before.empty() && cut.before != ".") {
      hash = hash_crc64(cut.before.data(), cut.before.size(), hash_crc64("/", 1, hash));
    }
    path = cut.after;
  }
  return hash;
}

}  // namespace

size_t zbsd_copy_text(std::string_view data, std::span<char> out) {
  if (out.empty()) return 0;
  const size_t len = zbsd_text_of(data).copy(out.data(), out.size() - 1);
  out[len] = '\0';
  return len;
}

std::optional<uint64_t> zbsd_parse_number(std::string_view data, int base) {
  return sv_to_int<uint64_t>(sv_trim(zbsd_text_of(data)), base);
}

bool zbsd_parse_statvfs(std::string_view data, os_statfs* out) {
  std::string text{zbsd_text_of(data)};
  os_statfs fs{};
  const bool complete = scan(text, STATVFS_SCHEMA, fs.bsize, fs.frsize, fs.blocks, fs.bfree, fs.bavail, fs.files,
                             fs.ffree, fs.favail, fs.fsid, fs.flag, fs.namemax);
  if (complete) *out = fs;
  return complete;
}

bool zbsd_parse_listing_line(std::string_view line, bool second_generation, os_dirent* out) {
  std::string text{line};
  os_file_stat s{};
  char* name = nullptr;
  char* target = nullptr;
  const bool complete = second_generation
                            ? scan(text, LISTING2_SCHEMA, s.type, s.mode, s.uid, s.gid, s.atime.sec, s.mtime.sec,
                                   s.ctime.sec, s.size, s.atime.nsec, s.mtime.nsec, s.ctime.nsec, s.nlink, s.dev,
                                   s.rdev, s.ino, s.blksize, s.blocks, name, target)
                            : scan(text, LISTING_SCHEMA, s.type, s.mode, s.uid, s.gid, s.atime.sec, s.mtime.sec,
                                   s.ctime.sec, s.size, name, target);
  const std::string_view name_text{name != nullptr ? name : ""};
  if (!complete || name_text.empty() || name_text.size() > NAME_MAX || sv_contains(name_text, '/')) return false;

  // A tab inside a name pushes its tail into the target's place, and the front alone would name another file.
  const bool more_fields = sv_contains(line.substr(target - text.data()), '\t');
  if (more_fields && *target != '\0' && (s.type & OS_FILE_TYPE_F_LINK) == 0) return false;

  out->stat = s;
  zbsd_copy_text(name_text, out->name);
  // A target that does not fit is not known, rather than another one.
  if (!sv_store(out->link_target, sizeof out->link_target, target)) out->link_target[0] = '\0';
  return true;
}

void zbsd_complete_old_stat(std::string_view dir, std::string_view name, os_file_stat* stat) {
  stat->nlink = 1;
  // Archivers take a file without blocks for one great hole, and store zeros in place of its bytes.
  stat->blocks = (static_cast<uint64_t>(stat->size) + S_BLKSIZE - 1) / S_BLKSIZE;
  stat->ino = std::max<uint64_t>(hash_components(name, hash_components(dir, 0)), 1);
}
