/*
 * Gives tests scratch directories, whole-file reading and writing, repeatable bytes and a few
 * figures from /proc. Most failures are reported to GoogleTest on the spot instead of being
 * returned, so a caller may go on with an empty or partial result.
 */
#include "support/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <random>

#include "libpal/basic/byte_order.h"
#include "libpal/basic/owner.h"

// mkdtemp replaces the X's inside path_ itself.
temp_dir::temp_dir() : path_(std::filesystem::temp_directory_path() / "zbue-XXXXXX") {
  if (mkdtemp(path_.data()) == nullptr) ADD_FAILURE() << path_ << ": " << std::strerror(errno);
}

temp_dir::~temp_dir() {
  std::error_code error;
  // The error code keeps this from throwing out of a destructor.
  std::filesystem::remove_all(path_, error);
  EXPECT_FALSE(error) << path_ << ": " << error.message();
}

std::string read_file(const std::string& path) {
  const unique_fd file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  std::string bytes;
  char chunk[65536];
  // Starts at -1 so that a file which did not open is reported below like a failed read.
  ssize_t got = -1;
  while (file && (got = read(file.get(), chunk, sizeof chunk)) > 0) bytes.append(chunk, got);
  if (got < 0) ADD_FAILURE() << "reading " << path << ": " << std::strerror(errno);
  return bytes;
}

std::string read_file_of_process(const std::string& path) {
  // A process that has ended has no entry, or its entry answers ESRCH.
  const unique_fd file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (!file) return {};
  std::string bytes;
  char chunk[4096];
  ssize_t got = 0;
  while ((got = read(file.get(), chunk, sizeof chunk)) > 0) bytes.append(chunk, got);
  // The process may also end between open and read. ESRCH then counts as an ended process, and
  // what was read before it is dropped.
  if (got < 0 && errno != ESRCH) ADD_FAILURE() << "reading " << path << ": " << std::strerror(errno);
  return got < 0 ? std::string{} : bytes;
}

void write_file(const std::string& path, std::string_view bytes) {
  unique_fd file{open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
  ASSERT_TRUE(file) << "creating " << path << ": " << std::strerror(errno);
  while (!bytes.empty()) {
    const ssize_t put = write(file.get(), bytes.data(), bytes.size());
    ASSERT_GT(put, 0) << "writing " << path << ": " << std::strerror(errno);
    bytes.remove_prefix(put);
  }
  // Some file systems report a failed store only at close, so its answer is checked too.
  ASSERT_EQ(close(file.release()), 0) << "closing " << path << ": " << std::strerror(errno);
}

std::string random_bytes(size_t size, uint32_t seed) {
  std::mt19937_64 random{seed};
  // Eight spare bytes let the last number be stored whole. For 13 bytes the loop writes at 0 and
  // 8, up to byte 15, and the resize cuts the rest. The fixed byte order gives the same bytes on
  // every host.
  std::string bytes(size + sizeof(uint64_t), '\0');
  for (size_t at = 0; at < size; at += sizeof(uint64_t)) store_le<uint64_t>(&bytes[at], random());
  bytes.resize(size);
  return bytes;
}

std::string from_hex(std::string_view digits) {
  std::string packed{digits};
  std::erase_if(packed, [](unsigned char c) { return std::isspace(c) != 0; });
  EXPECT_EQ(packed.size() % 2, 0U) << digits;
  std::string bytes;
  for (size_t at = 0; at < packed.size(); at += 2)
    bytes += static_cast<char>(std::stoi(packed.substr(at, 2), nullptr, 16));
  return bytes;
}

std::string to_hex(std::string_view bytes) {
  constexpr std::string_view alphabet = "0123456789abcdef";
  std::string digits;
  for (const unsigned char byte : bytes) digits += {alphabet[byte >> 4], alphabet[byte & 0xf]};
  return digits;
}

size_t open_descriptor_count(int pid) {
  const std::string folder = "/proc/" + (pid != 0 ? std::to_string(pid) : "self") + "/fd";
  // For this process the count includes the descriptor that the iterator itself has open on the
  // folder.
  return std::distance(std::filesystem::directory_iterator{folder}, {});
}

size_t private_memory_kib(int pid) {
  constexpr std::string_view KEY = "RssAnon:";
  const std::string status = read_file("/proc/" + std::to_string(pid) + "/status");
  // stoul skips the blanks before the number and stops at the unit. If the key is absent, substr
  // throws.
  return std::stoul(status.substr(status.find(KEY)).substr(KEY.size()));
}

unsigned long test_setting(const char* name, unsigned long fallback) {
  const char* const text = std::getenv(name);
  // A text that is no number gives 0, not the fallback.
  return text != nullptr ? std::strtoul(text, nullptr, 10) : fallback;
}
