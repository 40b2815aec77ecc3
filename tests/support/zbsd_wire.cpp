/*
 * Builds and reads zbsd frames and takes whole frames or TLS records from a socket. A frame is an
 * 8-byte head followed by attributes, each padded to a multiple of 4; attribute() writes that
 * layout and fields_of() walks it, so a change to one needs the other. Numbers are big-endian
 * throughout. receive() yields the bytes that a request wraps, and its accessors parse them anew
 * on each call.
 */
#include "support/zbsd_wire.h"

#include <sys/socket.h>

namespace wire {
namespace {

enum type : uint8_t { TABLE = 2, RAW = 3, STRING = 4, INT64 = 5, INT32 = 6 };
constexpr uint8_t NAMED = 0x80;

std::string big_endian(uint64_t value, size_t size) {
  std::string bytes;
  while (size-- > 0) bytes += static_cast<char>(value >> 8 * size);
  return bytes;
}

uint64_t number_of(std::string_view bytes) {
  uint64_t value = 0;
  for (const unsigned char byte : bytes) value = value << 8 | byte;
  return value;
}

// Sizes go up to a multiple of 4: 10 becomes 12, and 12 stays.
size_t round_up(size_t size) { return (size + 3) / 4 * 4; }

std::string padded(std::string bytes) {
  bytes.resize(round_up(bytes.size()));
  return bytes;
}

// The stored length counts the 4 bytes of type and length but not the padding at the end. A string
// "b" named "a" has 4 + 4 + 2 = 10 bytes, stores 10 and takes up 12.
std::string attribute(type kind, std::string_view name, std::string_view payload) {
  const std::string rest = padded(big_endian(name.size(), 2) + std::string{name} + '\0') + std::string{payload};
  return padded(static_cast<char>(NAMED | kind) + big_endian(4 + rest.size(), 3) + rest);
}

struct field {
  int kind;
  std::string name;
  std::string payload;
};

std::vector<field> fields_of(const std::string& frame) {
  std::vector<field> fields;
  for (size_t at = 8; frame.starts_with("ZB") && at < frame.size();) {
    const std::string whole = frame.substr(at, number_of(frame.substr(at + 1, 3)));
    const size_t name_len = number_of(whole.substr(4, 2));
    // The payload follows 4 bytes of head, 2 of name length, the name and its NUL, rounded up: at
    // 8 for a name of one byte, at 12 for "errno". The mask with 0xff undoes the sign extension of
    // a char above 0x7f.
    fields.push_back({whole[0] & ~NAMED & 0xff, whole.substr(6, name_len), whole.substr(round_up(7 + name_len))});
    at += round_up(whole.size());
  }
  return fields;
}

std::string shown(const field& item) {
  // The cast brings negative numbers back: eight bytes of 0xff are shown as -1.
  if (item.kind == INT64) return ":64=" + std::to_string(static_cast<int64_t>(number_of(item.payload)));
  if (item.kind == INT32) return ":32=" + std::to_string(static_cast<int32_t>(number_of(item.payload)));
  std::string text = item.kind == STRING ? ":str=" : ":raw=";
  for (const char c : item.payload) text += c != '\0' ? std::string{c} : "\\0";
  return text;
}

// `size` is the total wanted, not an addition: bytes that are already there are kept and count.
// False means that the stream ended or failed before that.
bool receive_up_to(int socket_fd, std::string& bytes, size_t size) {
  for (size_t got = bytes.size(); bytes.resize(size), got < size;) {
    const ssize_t count = recv(socket_fd, &bytes[got], size - got, 0);
    if (count <= 0) return false;
    got += count;
  }
  return true;
}

}  // namespace

std::string raw(std::string_view name, std::string_view bytes) { return attribute(RAW, name, bytes); }
std::string str(std::string_view name, std::string_view text) {
  return attribute(STRING, name, std::string{text} + '\0');
}
std::string i64(std::string_view name, int64_t value) { return attribute(INT64, name, big_endian(value, 8)); }
std::string i32(std::string_view name, int32_t value) { return attribute(INT32, name, big_endian(value, 4)); }

std::string frame(std::string_view attributes, uint8_t version) {
  return std::string{'Z', 'B', static_cast<char>(version), 0, TABLE} + big_endian(4 + attributes.size(), 3) +
         std::string{attributes};
}

std::string ok(std::string_view fields) { return frame(i32("errno", 0) + str("errno_str", "") + std::string{fields}); }

std::string failure(int32_t code, std::string_view text, uint8_t version) {
  return frame(i32("errno", code) + str("errno_str", text), version);
}

std::string data(std::string_view bytes) { return ok(raw("data", bytes)); }

request::request(std::string whole) : bytes(std::move(whole)) {}

int request::kind() const { return bytes.starts_with("ZB") ? static_cast<uint8_t>(bytes[3]) : -1; }

int64_t request::command() const {
  for (const field& item : fields_of(bytes)) {
    if (item.name == "cmd") return static_cast<int64_t>(number_of(item.payload));
  }
  return -1;
}

std::string request::text() const {
  std::string text = std::to_string(kind());
  for (const field& item : fields_of(bytes)) text += ' ' + item.name + shown(item);
  return text;
}

std::string receive(int socket_fd) {
  constexpr size_t TLS_HEAD = 5;
  constexpr size_t FRAME_HEAD = 8;
  std::string bytes;
  // Five bytes are read first, because that is the whole head of a TLS record; asking for eight
  // could block on a short record.
  if (!receive_up_to(socket_fd, bytes, TLS_HEAD)) return {};
  const bool is_frame = bytes.starts_with("ZB");
  if (is_frame && !receive_up_to(socket_fd, bytes, FRAME_HEAD)) return {};
  // A frame's length counts from its fifth byte, hence the 4. With one attribute of 16 bytes it
  // stores 20, and the frame has 4 + 20 = 24 bytes. A TLS record's length leaves out its head.
  const size_t size = is_frame ? 4 + round_up(number_of(bytes.substr(5, 3))) : TLS_HEAD + number_of(bytes.substr(3, 2));
  return receive_up_to(socket_fd, bytes, size) ? bytes : std::string{};
}

bool send_all(int socket_fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed connection into an error here; otherwise SIGPIPE could end the
    // test process.
    const ssize_t count = send(socket_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count < 0) return false;
    bytes.remove_prefix(count);
  }
  return true;
}

}  // namespace wire
