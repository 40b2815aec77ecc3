#include "libpal/mpcap/mpcap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "libpal/basic/byte_order.h"
#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/file_replace.h"
#include "libpal/os/guarded_name.h"

namespace {

constexpr uint32_t MAGIC = 0xa1b2c3d4;
constexpr uint16_t VERSION_MAJOR = 2;
constexpr uint16_t VERSION_MINOR = 4;
constexpr uint32_t MICROSECONDS_PER_SECOND = 1'000'000;

struct global_header {
  uint32_t magic;
  uint16_t version_major;
  uint16_t version_minor;
  int32_t thiszone;
  uint32_t sigfigs;
  uint32_t snaplen;
  uint32_t network;

  bool operator==(const global_header&) const = default;
};

constexpr int64_t GLOBAL_HEADER_SIZE = 24;
constexpr int64_t PACKET_HEADER_SIZE = 16;
static_assert(sizeof(global_header) == GLOBAL_HEADER_SIZE && sizeof(mpcap_packet_header) == PACKET_HEADER_SIZE);

using stream_ptr = pl_owner<FILE, std::fclose>;

}  // namespace

struct mpcap_handle {
  std::endian order;
  global_header header;  ///< Already in that order.
};

struct mpcap_dumper {
  mpcap_handle format;
  std::string path;
  stream_ptr stream;     ///< Null once the file could not be reopened.
  int64_t flushed_size;  ///< Up to here the file has only whole packets.
};

namespace {

constexpr const char* MODE_CREATE = "wb+";
constexpr const char* MODE_APPEND = "ab+";
constexpr mode_t FILE_MODE = 0666;

bool write_bytes(FILE* stream, const void* bytes, size_t size) {
  return size == 0 || std::fwrite(bytes, size, 1, stream) == 1;
}

bool read_at(FILE* stream, int64_t offset, void* bytes, size_t size) {
  return fseeko(stream, offset, SEEK_SET) == 0 && (size == 0 || std::fread(bytes, size, 1, stream) == 1);
}

/// Answers the size, or -1.
int64_t seek_to_end(FILE* stream) { return fseeko(stream, 0, SEEK_END) == 0 ? ftello(stream) : -1; }

/// A reader cannot get past a packet that was written in part, and so would miss every later one.
void cut_back(mpcap_dumper& dumper, int64_t size) {
  const errno_guard keep;
  FILE* const stream = dumper.stream.get();
  std::clearerr(stream);
  if (seek_to_end(stream) > size && ftruncate(fileno(stream), size) == 0) dumper.flushed_size = seek_to_end(stream);
}

/// The same conversion serves both ways.
mpcap_packet_header in_file_order(const mpcap_handle& format, mpcap_packet_header header) {
  for (uint32_t* field : {&header.ts_sec, &header.ts_usec, &header.incl_len, &header.orig_len}) {
    *field = in_byte_order(format.order, *field);
  }
  return header;
}

mpcap_packet_header read_header(const mpcap_handle& format, const uint8_t* bytes) {
  mpcap_packet_header header{};
  std::memcpy(&header, bytes, sizeof header);
  return in_file_order(format, header);
}

/// The size of a packet with its header; 0 for a length that no packet can have.
int64_t stated_size(const mpcap_handle& format, const uint8_t* bytes) {
  const mpcap_packet_header header = read_header(format, bytes);
  const uint32_t longest = std::min(header.orig_len, in_byte_order(format.order, format.header.snaplen));
  return header.incl_len <= longest ? PACKET_HEADER_SIZE + header.incl_len : 0;
}

/// The size of the packet with which `bytes` start; 0 when it is damaged or cut short.
size_t whole_size(const mpcap_handle& format, std::span<const uint8_t> bytes) {
  const int64_t size = bytes.size() >= PACKET_HEADER_SIZE ? stated_size(format, bytes.data()) : 0;
  return std::cmp_less_equal(size, bytes.size()) ? size : 0;
}

/// Stricter than whole_size, since a run of zeros or a few small numbers inside a packet would pass that.
bool looks_like_packet(const mpcap_handle& format, std::span<const uint8_t> bytes) {
  if (whole_size(format, bytes) <= PACKET_HEADER_SIZE) return false;
  const mpcap_packet_header header = read_header(format, bytes.data());
  return header.ts_usec < MICROSECONDS_PER_SECOND && header.incl_len == header.orig_len;
}

/// Packets carry no mark, so after damage the next one is known by its own header and by that of its successor.
std::span<const uint8_t> find_packet(const mpcap_handle& format, std::span<const uint8_t> bytes) {
  for (; !bytes.empty(); bytes = bytes.subspan(1)) {
    if (!looks_like_packet(format, bytes)) continue;
    const std::span<const uint8_t> next = bytes.subspan(whole_size(format, bytes));
    if (next.empty() || looks_like_packet(format, next)) break;
  }
  return bytes;
}

struct packet_walk {
  int64_t offset;
  bool cut_short;  ///< The file ends inside the packet at `offset`.
};

/// Follows the packets to the first that starts at or after `until`, or to an earlier one that is damaged or cut short.
/// Nothing when the file is unreadable.
std::optional<packet_walk> walk_packets(const mpcap_dumper& dumper, int64_t until, int64_t size) {
  int64_t offset = GLOBAL_HEADER_SIZE;
  while (offset < until) {
    if (size - offset < PACKET_HEADER_SIZE) return packet_walk{offset, true};
    uint8_t header[PACKET_HEADER_SIZE];
    if (!read_at(dumper.stream.get(), offset, header, sizeof header)) return std::nullopt;
    const int64_t stated = stated_size(dumper.format, header);
    if (stated == 0 || stated > size - offset) return packet_walk{offset, stated != 0};
    offset += stated;
  }
  return packet_walk{offset, false};
}

/// The header of the same kind of file in the other byte order.
global_header swapped(const global_header& header) {
  return {byte_swap(header.magic),    byte_swap(header.version_major), byte_swap(header.version_minor),
          byte_swap(header.thiszone), byte_swap(header.sigfigs),       byte_swap(header.snaplen),
          byte_swap(header.network)};
}

/// Whether the file begins with the global header of this kind of file. One of the other byte order, as a host of that
/// order made it before, goes on in its own order: packets of ours behind its header could not be read.
bool adopt_header(mpcap_dumper& dumper) {
  global_header header{};
  if (!read_at(dumper.stream.get(), 0, &header, sizeof header)) return false;
  if (header == swapped(dumper.format.header)) {
    dumper.format = {dumper.format.order == std::endian::big ? std::endian::little : std::endian::big, header};
  }
  return header == dumper.format.header;
}

/// What a loss of power leaves behind.
void drop_unfinished_packet(mpcap_dumper& dumper, int64_t size) {
  const std::optional<packet_walk> walk = walk_packets(dumper, size, size);
  if (walk && walk->cut_short) cut_back(dumper, walk->offset);
  seek_to_end(dumper.stream.get());
}

/// A free name beside the file, of at most `tries` that are tried.
std::optional<std::string> free_name_beside(const os_guarded_name& file) {
  constexpr int TRIES = 100;
  for (int n = 0; n < TRIES; ++n) {
    std::string name = file.name + ".aside" + (n == 0 ? "" : '.' + std::to_string(n));
    struct stat ignored {};
    if (fstatat(file.dir.get(), name.c_str(), &ignored, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return name;
  }
  return std::nullopt;
}

/// Packets behind what is no global header of ours could not be read, so the file that the stream holds open is kept
/// under another name, and the path is free for a new one.
bool set_aside(const mpcap_dumper& dumper) {
  const std::optional<os_guarded_name> file = os_guard_name(dumper.path.c_str());
  struct stat named {};
  struct stat opened {};
  if (!file || fstatat(file->dir.get(), file->name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      fstat(fileno(dumper.stream.get()), &opened) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino) {
    return false;
  }
  const std::optional<std::string> aside = free_name_beside(*file);
  if (!aside || renameat(file->dir.get(), file->name.c_str(), file->dir.get(), aside->c_str()) != 0) return false;
  PL_LOG_AS("pcap_dump_open_append", LOG2_WARN, "%s holds no capture of these records: kept as %s\n",
            file->path.c_str(), aside->c_str());
  return true;
}

bool open_stream(mpcap_dumper& dumper, bool append) {
  dumper.stream.reset();
  unique_fd fd{os_guarded_open(dumper.path.c_str(), O_RDWR | O_CREAT | (append ? O_APPEND : O_TRUNC), FILE_MODE)};
  if (fd) dumper.stream.reset(fdopen(fd.get(), append ? MODE_APPEND : MODE_CREATE));
  FILE* const stream = dumper.stream.get();
  if (stream == nullptr) return false;
  static_cast<void>(fd.release());
  dumper.flushed_size = seek_to_end(stream);
  if (dumper.flushed_size <= 0) {
    return write_bytes(stream, &dumper.format.header, GLOBAL_HEADER_SIZE) && pcap_dump_flush(&dumper) == 0;
  }
  if (!adopt_header(dumper)) return set_aside(dumper) && open_stream(dumper, false);
  drop_unfinished_packet(dumper, dumper.flushed_size);
  return true;
}

mpcap_dumper* open_dumper(const mpcap_handle* handle, const char* path, bool append) {
  os_object<mpcap_dumper> dumper = os_make<mpcap_dumper>(mpcap_dumper{.format = *handle, .path = path});
  return dumper && open_stream(*dumper, append) ? dumper.release() : nullptr;
}

/// Whether the path still names the file that the stream writes.
bool is_at_its_path(const mpcap_dumper& dumper) {
  struct stat named {};
  struct stat written {};
  return stat(dumper.path.c_str(), &named) == 0 && fstat(fileno(dumper.stream.get()), &written) == 0 &&
         named.st_dev == written.st_dev && named.st_ino == written.st_ino;
}

/// Puts a file of these bytes, a global header and whole packets, in the place of the old one, which stays whole until
/// the new one is there. When that fails, packets go on into the old file, unless its path names it no more.
bool rewrite(mpcap_dumper& dumper, std::span<const uint8_t> file) {
  const std::string_view bytes{reinterpret_cast<const char*>(file.data()), file.size()};
  if (os_file_replace(dumper.path.c_str(), bytes) == 0 && open_stream(dumper, true)) return true;
  PL_LOG_AS("pcap_dump_set_fsize", LOG2_ERR | LOG2_F_ERRNO, "fopen error: ");
  if (dumper.stream && !is_at_its_path(dumper)) dumper.stream.reset();
  return false;
}

/// Keeps the packets that start at or after `from`, as far as they can be told from damage.
bool trim(mpcap_dumper& dumper, int64_t from, int64_t size) {
  const std::optional<packet_walk> walk = walk_packets(dumper, from, size);
  if (!walk) return false;
  const int64_t start = std::clamp(walk->offset, from, size);
  const size_t tail_size = size - start;
  // The new file is built behind a fresh global header.
  const os_ptr<uint8_t[]> file = os_alloc_array<uint8_t>(GLOBAL_HEADER_SIZE + tail_size + 1);
  if (!file) return false;
  std::memcpy(file.get(), &dumper.format.header, GLOBAL_HEADER_SIZE);
  uint8_t* const bytes = &file[GLOBAL_HEADER_SIZE];
  if (!read_at(dumper.stream.get(), start, bytes, tail_size)) return false;

  const auto report_damage = [size](int64_t offset) {
    PL_LOG_AS("pcap_dump_set_fsize", LOG2_ERR, "file error offset=%" PRId64 " fsize=%" PRId64 "\n", offset, size);
  };
  std::span<const uint8_t> rest{bytes, tail_size};
  if (walk->offset < from) {
    report_damage(walk->offset);
    rest = find_packet(dumper.format, rest);
  }
  size_t kept = 0;
  while (!rest.empty()) {
    if (const size_t packet = whole_size(dumper.format, rest)) {
      std::memmove(&bytes[kept], rest.data(), packet);
      kept += packet;
      rest = rest.subspan(packet);
    } else {
      report_damage(size - static_cast<int64_t>(rest.size()));
      rest = find_packet(dumper.format, rest.subspan(1));
    }
  }
  return rewrite(dumper, {file.get(), static_cast<size_t>(GLOBAL_HEADER_SIZE) + kept});
}

}  // namespace

mpcap_handle* pcap_open_dead(uint32_t link_type, uint32_t snaplen, bool big_endian) {
  const std::endian order = big_endian ? std::endian::big : std::endian::little;
  const global_header header{
      .magic = in_byte_order(order, MAGIC),
      .version_major = in_byte_order(order, VERSION_MAJOR),
      .version_minor = in_byte_order(order, VERSION_MINOR),
      .snaplen = in_byte_order(order, snaplen),
      .network = in_byte_order(order, link_type),
  };
  return os_new<mpcap_handle>(mpcap_handle{order, header});
}

void pcap_close(mpcap_handle* handle) { os_delete(handle); }

mpcap_dumper* pcap_dump_open(const mpcap_handle* handle, const char* path) { return open_dumper(handle, path, false); }

mpcap_dumper* pcap_dump_open_append(const mpcap_handle* handle, const char* path) {
  return open_dumper(handle, path, true);
}

void pcap_dump_close(mpcap_dumper* dumper) { os_delete(dumper); }

int pcap_dump(mpcap_dumper* dumper, const mpcap_packet_header* header, const void* bytes) {
  FILE* const stream = dumper->stream.get();
  if (stream == nullptr) return -1;
  const mpcap_packet_header stored = in_file_order(dumper->format, *header);
  if (write_bytes(stream, &stored, sizeof stored) && write_bytes(stream, bytes, header->incl_len)) return 0;
  cut_back(*dumper, dumper->flushed_size);
  return -1;
}

int pcap_dump_flush(mpcap_dumper* dumper) {
  FILE* const stream = dumper->stream.get();
  if (stream == nullptr) return -1;
  if (std::fflush(stream) != 0 || std::ferror(stream) != 0) {
    cut_back(*dumper, dumper->flushed_size);
    return -1;
  }
  dumper->flushed_size = ftello(stream);
  return 0;
}

int pcap_dump_set_fsize(mpcap_dumper* dumper, int64_t limit) {
  if (!dumper->stream) return -1;
  const int64_t size = pcap_dump_flush(dumper) == 0 ? seek_to_end(dumper->stream.get()) : -1;
  if (size < 0) {
    PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "ftell error: ");
    return -1;
  }
  if (size < limit) return 0;

  // Half the limit is not enough for a file that grew under a larger one.
  const int64_t from = std::max(limit / 2, size + GLOBAL_HEADER_SIZE - limit + 1);
  if (trim(*dumper, std::min(from, size), size)) return 0;
  if (dumper->stream) seek_to_end(dumper->stream.get());
  return -1;
}
