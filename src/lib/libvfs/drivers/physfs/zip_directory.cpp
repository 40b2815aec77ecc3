#include "libvfs/drivers/physfs/zip_directory.h"

#include <algorithm>
#include <utility>

#include "libpal/basic/byte_order.h"
#include "libpal/hash/crc.h"
#include "libpal/string/view.h"

namespace {

/// The head of a record: how it begins, and its size without the texts that follow.
struct record_kind {
  std::string_view mark;
  size_t size;
};

constexpr record_kind ENTRY{"PK\1\2", 46};
constexpr record_kind END{"PK\5\6", 22};
constexpr record_kind END64_LOCATOR{"PK\6\7", 20};
constexpr record_kind END64{"PK\6\6", 56};

// Places of fields in their records.
constexpr size_t ENTRY_MADE_BY = 4;
constexpr size_t ENTRY_METHOD = 10;
constexpr size_t ENTRY_SUM = 16;
constexpr size_t ENTRY_SIZE = 24;
constexpr size_t ENTRY_NAME_SIZE = 28;
constexpr size_t ENTRY_EXTRA_SIZE = 30;
constexpr size_t ENTRY_COMMENT_SIZE = 32;
constexpr size_t ENTRY_ATTRIBUTES = 38;
constexpr size_t END_DIRECTORY_SIZE = 12;
constexpr size_t END_DIRECTORY = 16;
constexpr size_t LOCATOR_END64 = 8;
constexpr size_t END64_DIRECTORY_SIZE = 40;
constexpr size_t END64_DIRECTORY = 48;

constexpr uint16_t METHOD_STORED = 0;
/// The system that made an entry, in the high byte of its field, and the kind of file that a Unix entry records in
/// the high half of its attributes, in that system's numbers.
constexpr uint8_t MADE_ON_UNIX = 3;
constexpr uint32_t UNIX_KIND_MASK = 0170000;
constexpr uint32_t UNIX_LINK = 0120000;
constexpr uint16_t EXTRA_ZIP64 = 1;
constexpr size_t EXTRA_HEAD_SIZE = 4;
/// Where the size of a field's data stands in its head, after the field's id.
constexpr size_t EXTRA_SIZE_AT = 2;

/// Reads the central directory a window at a time, so that its records cost no call each.
class directory_reader {
 public:
  directory_reader(uint64_t archive_size, const zip_reader& read, uint64_t offset)
      : archive_size_(archive_size), read_(read), at_(offset) {}

  /// The next bytes, valid until the next call; none when the archive ends before them.
  std::optional<std::string_view> take(size_t size) {
    if (window_.size() - used_ < size) {
      at_ += std::exchange(used_, 0);
      window_.clear();
      if (at_ > archive_size_ || archive_size_ - at_ < size) return std::nullopt;
      window_.resize(std::min<uint64_t>(std::max(size, WINDOW_SIZE), archive_size_ - at_));
      if (!read_(at_, window_)) {
        window_.clear();
        return std::nullopt;
      }
    }
    used_ += size;
    return std::string_view{window_}.substr(used_ - size, size);
  }

 private:
  static constexpr size_t WINDOW_SIZE = 1 << 16;

  uint64_t archive_size_;
  const zip_reader& read_;
  uint64_t at_;  ///< Where the window starts.
  std::string window_;
  size_t used_ = 0;
};

std::optional<std::string> read_record(const zip_reader& read, uint64_t offset, const record_kind& kind) {
  std::string record(kind.size, '\0');
  if (!read(offset, record) || !record.starts_with(kind.mark)) return std::nullopt;
  return record;
}

struct directory_place {
  uint64_t offset;
  uint64_t size;
};

/// Where the directory begins: where it must, to end just before `end`, as when other bytes stand before the zip, or
/// else where the end record says.
std::optional<uint64_t> find_entries(const zip_reader& read, directory_place said, uint64_t end) {
  if (said.size > end) return std::nullopt;
  const uint64_t implied = end - said.size;
  if (said.size == 0) return implied;
  for (const uint64_t offset : {implied, said.offset}) {
    if (read_record(read, offset, ENTRY)) return offset;
  }
  return std::nullopt;
}

/// The zip64 end record stands just before its locator, unless it has data of its own.
std::optional<uint64_t> find_entries64(const zip_reader& read, const std::string& locator, uint64_t locator_at) {
  const uint64_t implied = locator_at - std::min<uint64_t>(locator_at, END64.size);
  for (const uint64_t offset : {implied, load_le<uint64_t>(&locator[LOCATOR_END64])}) {
    if (const std::optional<std::string> end64 = read_record(read, offset, END64)) {
      return find_entries(read,
                          {.offset = load_le<uint64_t>(&(*end64)[END64_DIRECTORY]),
                           .size = load_le<uint64_t>(&(*end64)[END64_DIRECTORY_SIZE])},
                          offset);
    }
  }
  return std::nullopt;
}

struct end_record {
  uint64_t at;
  directory_place said;
};

std::optional<end_record> find_end(uint64_t archive_size, const zip_reader& read) {
  // A comment may follow the last record.
  std::string tail(std::min<uint64_t>(archive_size, END.size + UINT16_MAX), '\0');
  const uint64_t tail_at = archive_size - tail.size();
  if (tail.size() < END.size || !read(tail_at, tail)) return std::nullopt;
  const size_t end = tail.rfind(END.mark, tail.size() - END.size);
  if (end == std::string::npos) return std::nullopt;
  return end_record{.at = tail_at + end,
                    .said = {.offset = load_le<uint32_t>(&tail[end + END_DIRECTORY]),
                             .size = load_le<uint32_t>(&tail[end + END_DIRECTORY_SIZE])}};
}

std::optional<uint64_t> find_directory(const end_record& end, const zip_reader& read) {
  const uint64_t locator_at = end.at - std::min<uint64_t>(end.at, END64_LOCATOR.size);
  const std::optional<std::string> locator = read_record(read, locator_at, END64_LOCATOR);
  return locator ? find_entries64(read, *locator, locator_at) : find_entries(read, end.said, end.at);
}

/// Whether PhysicsFS shows the name as it stands: no NUL, no '/' in front, no part that it refuses or takes for a step.
bool is_plain(std::string_view name) {
  if (name.ends_with('/')) name.remove_suffix(1);
  if (name.empty() || name.find_first_of(std::string_view{"\0\\:", 3}) != std::string_view::npos) return false;
  for (size_t start = 0; start <= name.size();) {
    const size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

/// The name by which PhysicsFS shows a member whose name has a NUL inside or a '/' in front, or none.
std::optional<std::string> shown_name(std::string_view name) {
  const bool cut = name.find('\0') != std::string_view::npos;
  if (!cut && !name.starts_with('/')) return std::nullopt;
  name = name.substr(0, name.find('\0'));
  while (name.starts_with('/')) name.remove_prefix(1);
  while (name.ends_with('/')) name.remove_suffix(1);
  return std::string{name};
}

/// The size in the zip64 field, where it comes first when its 32-bit field points there; none without one.
std::optional<uint64_t> zip64_size(std::string_view extra) {
  while (extra.size() >= EXTRA_HEAD_SIZE) {
    const uint16_t id = load_le<uint16_t>(extra.data());
    const size_t size =
        std::min<size_t>(load_le<uint16_t>(extra.data() + EXTRA_SIZE_AT), extra.size() - EXTRA_HEAD_SIZE);
    if (id == EXTRA_ZIP64 && size >= sizeof(uint64_t)) return load_le<uint64_t>(extra.data() + EXTRA_HEAD_SIZE);
    extra.remove_prefix(EXTRA_HEAD_SIZE + size);
  }
  return std::nullopt;
}

}  // namespace

void zip_directory::load(uint64_t archive_size, const zip_reader& read) {
  const std::optional<end_record> end = find_end(archive_size, read);
  ends_as_zip_ = end.has_value();
  const std::optional<uint64_t> offset = end ? find_directory(*end, read) : std::nullopt;
  found_ = offset.has_value();
  if (!offset) return;

  directory_reader records{archive_size, read, *offset};
  for (;;) {
    const std::optional<std::string_view> fixed = records.take(ENTRY.size);
    if (!fixed || !fixed->starts_with(ENTRY.mark)) break;
    const char* const entry = fixed->data();
    sound_.push_back(load_le<uint32_t>(entry + ENTRY_SUM));
    const uint32_t size = load_le<uint32_t>(entry + ENTRY_SIZE);
    const bool stored = load_le<uint16_t>(entry + ENTRY_METHOD) == METHOD_STORED;
    const uint16_t name_size = load_le<uint16_t>(entry + ENTRY_NAME_SIZE);
    const uint16_t extra_size = load_le<uint16_t>(entry + ENTRY_EXTRA_SIZE);

    const std::optional<std::string_view> texts =
        records.take(size_t{name_size} + extra_size + load_le<uint16_t>(entry + ENTRY_COMMENT_SIZE));
    if (!texts) break;
    const std::string_view name = texts->substr(0, name_size);
    // A link shows as a link, not as what the entry records.
    const bool link = load_le<uint16_t>(entry + ENTRY_MADE_BY) >> 8 == MADE_ON_UNIX &&
                      (load_le<uint32_t>(entry + ENTRY_ATTRIBUTES) >> 16 & UNIX_KIND_MASK) == UNIX_LINK;
    if (!plain_member_ && !link && is_plain(name)) {
      plain_member_ = {.name = std::string{sv_trim_right(name, "/")}, .is_dir = name.ends_with('/'), .size = size};
    }
    if (std::optional<std::string> shown = shown_name(name)) shown_otherwise_.insert(*std::move(shown));
    if (size != ZIP64_MARK) continue;
    large_.try_emplace(std::string{name}, zip_large_member{
                                              .size = zip64_size(texts->substr(name_size, extra_size)).value_or(size),
                                              .stored = stored,
                                          });
  }
  std::ranges::sort(sound_);
}

std::optional<zip_large_member> zip_directory::large_member(std::string_view name) const {
  const auto found = large_.find(name);
  return found != large_.end() ? std::optional{found->second} : std::nullopt;
}

bool zip_directory::check(const os_file_stat& member, std::string_view bytes, int64_t offset) {
  if (sound_.empty()) return true;
  partial_sum& sum = progress_[member.ino];
  if (offset <= sum.length && sum.length - offset < std::ssize(bytes)) {
    bytes.remove_prefix(sum.length - offset);
    sum = {.length = sum.length + std::ssize(bytes), .value = hash_crc32(bytes.data(), bytes.size(), sum.value)};
  }
  return sum.length < member.size || std::ranges::binary_search(sound_, sum.value);
}

int64_t zip_directory::summed(const os_file_stat& member) const {
  if (sound_.empty()) return member.size;
  const auto found = progress_.find(member.ino);
  return found != progress_.end() ? found->second.length : 0;
}
