// zbsd frames as plain strings. This shares no code with the client and the stand-in, so it cannot share their
// mistakes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

/// The kinds that tests tell apart.
enum : int {
  EXIT_KIND = 2,
  IOCTL2_KIND = 8,
  OPEN_KIND = 10,
  READ_KIND = 12,
  WRITE_KIND = 13,
  IOCTL_KIND = 20,
  OPEN2_KIND = 25,
  PREAD_KIND = 29,
  PWRITE_KIND = 30
};

std::string raw(std::string_view name, std::string_view bytes);
std::string str(std::string_view name, std::string_view text);
std::string i64(std::string_view name, int64_t value);
std::string i32(std::string_view name, int32_t value);

std::string frame(std::string_view attributes, uint8_t version = 1);
/// Whole replies.
std::string ok(std::string_view fields = {});
std::string failure(int32_t code, std::string_view text, uint8_t version = 1);
/// A successful reply whose one field is "data".
std::string data(std::string_view bytes);

struct request {
  explicit request(std::string whole);

  int kind() const;
  /// -1 when it has no "cmd".
  int64_t command() const;
  /// As in `20 fd:64=7 cmd:32=10015 len:32=3 data:raw=/a\0`, where a NUL is shown as two characters.
  std::string text() const;

  std::string bytes;
};

/// The next frame or TLS record from a blocking socket; empty at the end of the stream.
std::string receive(int socket_fd);
bool send_all(int socket_fd, std::string_view bytes);

}  // namespace wire
