/*
 * Collects the checksums that a zip's central directory records and compares them with sums built
 * up while members are read. load() comes first: it finds the end record, goes from there to the
 * directory, directly or through the zip64 records, and leaves the sums sorted. check() then
 * carries a running CRC-32 for each inode number from read to read. With no sums loaded it passes
 * everything.
 */
#include "libvfs/drivers/physfs/zip_sums.h"

#include <algorithm>
#include <optional>
#include <string>

#include "libpal/basic/byte_order.h"
#include "libpal/hash/crc.h"

namespace {

/// The head of a record: how it begins, and its size without the texts that follow.
struct record_kind {
  std::string_view mark;
  size_t size;
};

constexpr record_kind MEMBER{"PK\3\4", 30};
constexpr record_kind ENTRY{"PK\1\2", 46};
constexpr record_kind END{"PK\5\6", 22};
constexpr record_kind END64_LOCATOR{"PK\6\7", 20};
constexpr record_kind END64{"PK\6\6", 56};

// Places of fields in their records.
constexpr size_t ENTRY_SUM = 16;
constexpr size_t ENTRY_TEXT_SIZES[] = {28, 30, 32};
constexpr size_t END_DIRECTORY = 16;
constexpr size_t LOCATOR_END64 = 8;
constexpr size_t END64_DIRECTORY = 48;

std::optional<std::string> read_record(const zip_reader& read, uint64_t offset, const record_kind& kind) {
  std::string record(kind.size, '\0');
  if (!read(offset, record) || !record.starts_with(kind.mark)) return std::nullopt;
  return record;
}

std::optional<uint64_t> find_directory(uint64_t archive_size, const zip_reader& read) {
  // A comment may follow the last record.
  std::string tail(std::min<uint64_t>(archive_size, END.size + UINT16_MAX), '\0');
  const uint64_t tail_at = archive_size - tail.size();
  if (tail.size() < END.size || !read(tail_at, tail)) return std::nullopt;
  // Searches backwards from the last place where a whole 22-byte record fits, so the fields read
  // below lie inside the tail. In a 100-byte archive that is offset 78.
  const size_t end = tail.rfind(END.mark, tail.size() - END.size);
  if (end == std::string::npos) return std::nullopt;

  const std::optional<std::string> locator = read_record(read, tail_at + end - END64_LOCATOR.size, END64_LOCATOR);
  if (!locator) return load_le<uint32_t>(&tail[end + END_DIRECTORY]);
  const std::optional<std::string> end64 = read_record(read, load_le<uint64_t>(&(*locator)[LOCATOR_END64]), END64);
  if (!end64) return std::nullopt;
  return load_le<uint64_t>(&(*end64)[END64_DIRECTORY]);
}

}  // namespace

void zip_sums::load(uint64_t archive_size, const zip_reader& read) {
  // The end alone does not tell: it may be that of a zip which is stored last in an archive of another kind.
  if (!read_record(read, 0, MEMBER)) return;
  std::optional<uint64_t> offset = find_directory(archive_size, read);
  if (!offset) return;

  while (const std::optional<std::string> entry = read_record(read, *offset, ENTRY)) {
    sound_.push_back(load_le<uint32_t>(&(*entry)[ENTRY_SUM]));
    *offset += ENTRY.size;
    // Three texts of varying length follow the fixed part; with sizes 5, 0 and 0 the next entry
    // starts 46 + 5 = 51 bytes on.
    for (const size_t field : ENTRY_TEXT_SIZES) *offset += load_le<uint16_t>(&(*entry)[field]);
  }
  std::ranges::sort(sound_);
}

bool zip_sums::check(const os_file_stat& member, std::string_view bytes, int64_t offset) {
  if (sound_.empty()) return true;
  partial_sum& sum = progress_[member.ino];
  // Only bytes past the summed length count: with 100 summed, 50 bytes from offset 80 lose their
  // first 20 and bring the length to 130. A read beyond a gap, or one wholly summed already,
  // changes nothing.
  if (offset <= sum.length && sum.length - offset < std::ssize(bytes)) {
    bytes.remove_prefix(sum.length - offset);
    sum = {.length = sum.length + std::ssize(bytes), .value = hash_crc32(bytes.data(), bytes.size(), sum.value)};
  }
  return sum.length < member.size || std::ranges::binary_search(sound_, sum.value);
}
