// Scratch directories and whole files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// A new directory that is removed with all that it holds.
class temp_dir {
 public:
  temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  ~temp_dir();

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + '/' + std::string{name}; }

 private:
  std::string path_;
};

/// Both fail the test when the file cannot be opened, read or written.
std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view bytes);
/// A file of another process's, which may end meanwhile: empty once it has.
std::string read_file_of_process(const std::string& path);

/// Bytes that do not compress, the same for the same seed on every host.
std::string random_bytes(size_t size, uint32_t seed = 1);

/// The bytes of a text like "01 ff 7a"; white space is ignored.
std::string from_hex(std::string_view digits);
/// Lower-case digits without separators.
std::string to_hex(std::string_view bytes);
/// Spaced digits as to_hex would show their bytes.
inline std::string unspaced_hex(std::string_view digits) { return to_hex(from_hex(digits)); }

/// How many descriptors a process holds; 0 means this one.
size_t open_descriptor_count(int pid = 0);
/// The resident memory that is a process's own, without the pages of its program and libraries.
size_t private_memory_kib(int pid);

/// A number from the environment, by which a test is lengthened or varied.
unsigned long test_setting(const char* name, unsigned long fallback);
