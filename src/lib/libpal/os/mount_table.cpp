#include "libpal/os/mount_table.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "libpal/basic/owner.h"

namespace {

/// The fields that a scan looks at, by their place in a line.
enum mount_field : int { FIELD_ID, FIELD_PARENT, FIELD_DEV, FIELD_ROOT, FIELD_MOUNT_POINT };

/// Takes the table a byte at a time, so that no line is too long for it.
class mount_line_parser {
 public:
  explicit mount_line_parser(const char* escaped_path) : path_(escaped_path) {}

  /// Answers true at the end of a line, which `entry` then holds.
  bool take(char byte) {
    if (byte == '\n') {
      entry_.at_path = path_matches_ && path_[matched_] == '\0' && field_ > FIELD_MOUNT_POINT;
      entry_.dev = makedev(major_, minor_);
      return true;
    }
    if (byte == ' ') {
      // The optional fields end with one that is a lone '-'; the type follows it.
      if (after_separator_ == 0 && field_ > FIELD_MOUNT_POINT && field_length_ == 1 && last_ == '-') {
        after_separator_ = 1;
      } else if (after_separator_ > 0) {
        ++after_separator_;
      }
      ++field_;
      field_length_ = 0;
      return false;
    }
    ++field_length_;
    last_ = byte;
    if (after_separator_ == 1) {
      add_type_byte(byte);
      return false;
    }
    switch (field_) {
      case FIELD_ID: add_digit(entry_.id, byte); break;
      case FIELD_PARENT: add_digit(entry_.parent, byte); break;
      case FIELD_DEV:
        if (byte == ':') {
          in_minor_ = true;
        } else {
          add_digit(in_minor_ ? minor_ : major_, byte);
        }
        break;
      case FIELD_MOUNT_POINT:
        path_matches_ = path_matches_ && path_[matched_] == byte;
        if (path_matches_) ++matched_;
        break;
      default: break;
    }
    return false;
  }

  const os_mount_entry& entry() const { return entry_; }

  void next_line() { *this = mount_line_parser{path_}; }

 private:
  template <typename Number>
  static void add_digit(Number& number, char byte) {
    if (byte >= '0' && byte <= '9') number = number * 10 + static_cast<Number>(byte - '0');
  }

  void add_type_byte(char byte) {
    if (type_length_ + 1 < sizeof entry_.type) entry_.type[type_length_++] = byte;
  }

  const char* path_;
  os_mount_entry entry_{};
  size_t field_length_ = 0;
  char last_ = '\0';
  /// 0 before the separator, 1 in the type's field, more after it.
  int after_separator_ = 0;
  size_t type_length_ = 0;
  int field_ = FIELD_ID;
  unsigned major_ = 0;
  unsigned minor_ = 0;
  bool in_minor_ = false;
  size_t matched_ = 0;
  bool path_matches_ = true;
};

}  // namespace

bool os_mount_table_scan(const char* escaped_path, os_mount_visit visit, void* user) {
  const unique_fd table{open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)};
  if (!table) return false;

  mount_line_parser parser{escaped_path};
  char chunk[512];
  for (;;) {
    const ssize_t got = read(table.get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    for (const char byte : std::string_view{chunk, static_cast<size_t>(got)}) {
      if (!parser.take(byte)) continue;
      visit(parser.entry(), user);
      parser.next_line();
    }
  }
}

bool os_mount_path_escape(const char* path, char* out, size_t size) {
  // The kernel writes these four as a backslash and three octal digits.
  constexpr std::string_view ESCAPED = " \t\n\\";
  size_t used = 0;
  for (const char byte : std::string_view{path}) {
    const bool escape = ESCAPED.find(byte) != std::string_view::npos;
    if (used + (escape ? 4 : 1) >= size) return false;
    if (!escape) {
      out[used++] = byte;
      continue;
    }
    const unsigned code = static_cast<unsigned char>(byte);
    out[used++] = '\\';
    for (const unsigned shift : {6U, 3U, 0U}) out[used++] = static_cast<char>('0' + ((code >> shift) & 7U));
  }
  out[used] = '\0';
  return true;
}
