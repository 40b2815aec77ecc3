#include "libconf/ini/reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "libconf/ini/line.h"
#include "libpal/basic/log.h"
#include "libpal/basic/owner.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/guarded_name.h"
#include "libpal/string/search.h"
#include "libpal/string/url.h"
#include "libpal/string/view.h"
#include "libpal/vfile/vfile.h"

void (*ini_reader_decrypt_hook)(char* text, size_t length) = nullptr;

namespace {

[[gnu::format(printf, 1, 2)]] int print_to_stderr(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  const int len = std::vfprintf(stderr, fmt, args);
  va_end(args);
  return len;
}

constinit ini_error_proc print_error = print_to_stderr;

constexpr std::string_view MASK = "***";
constexpr const char* KEY_VALUE_GAP = " \t:";

bool in_key(char c) { return ascii_is_letter(c) || ascii_is_digit(c) || c == '_'; }

/// A line without '=' that starts with the key of a secret, such as "pwd hunter2", holds the secret after the key.
std::string masked_line(std::string_view text) {
  const std::string_view line = sv_trim_left(text);
  const std::string_view key = line.substr(0, std::ranges::find_if_not(line, in_key) - line.begin());
  const size_t value = line.find_first_not_of(KEY_VALUE_GAP, key.size());
  if (!url_is_secret_key(key) || value == std::string_view::npos) return url_masked(text);
  return std::string{text.substr(0, text.size() - line.size() + value)}.append(MASK);
}

/// The identity of a file in the state in which it was read.
struct file_state {
  dev_t dev;
  ino_t ino;
  off_t size;
  int64_t changed_ns;

  bool operator==(const file_state&) const = default;
};

std::optional<file_state> state_of(VFILE* file) {
  struct stat status {};
  const int fd = zbfile_fileno(file);
  if (fd < 0 || fstat(fd, &status) != 0) return std::nullopt;
  return file_state{status.st_dev, status.st_ino, status.st_size,
                    static_cast<int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec};
}

/// A program that reads one file twice, as this one reads its own configuration, is told of its damage once.
bool is_news(VFILE* file, int line) {
  static std::mutex mutex;
  static std::optional<std::pair<file_state, int>> last;
  const std::optional<file_state> state = state_of(file);
  if (!state) return true;
  const std::lock_guard lock{mutex};
  return std::exchange(last, std::pair{*state, line}) != std::pair{*state, line};
}

/// Reads lines with their continuations joined.
class line_reader {
 public:
  line_reader(VFILE* file, const char* name) : file_(file), name_(name) {}

  /// The next line without trailing white space; nothing at the end and after a failure.
  std::optional<std::string> next() {
    std::optional<std::string> line;
    char* raw = nullptr;
    size_t capacity = 0;
    const scope_exit free_raw{[&raw] { os_free(raw); }};
    for (ssize_t length = 0; (length = zbfile_getline(&raw, &capacity, file_)) >= 0;) {
      ++number_;
      const std::string_view piece{raw, static_cast<size_t>(length)};
      if (sv_contains(piece, '\0')) return failure("NUL byte");
      // As much as a line of INI_LINE_SIZE bytes holds, with its newline and the NUL after it.
      if (sv_trim_right(piece, "\n").size() + (line ? line->size() : 0) + 2 > INI_LINE_SIZE) {
        return failure("input line too long");
      }
      line = std::string{sv_trim_right(line.value_or("") + std::string{piece})};
      if (!ini_line_continues(*line)) break;
      line->pop_back();
      PL_LOG_AS("ini_reader_load_all", LOG2_DBG, "null_line_3\n");
    }
    return line;
  }

  int number() const { return number_; }
  bool failed() const { return failed_ || zbfile_ferror(file_); }

 private:
  std::nullopt_t failure(const char* what) {
    if (is_news(file_, number_)) PL_LOG_AS("ini_reader_load_all", LOG2_ERR, "%s in (%d): %s\n", what, number_, name_);
    failed_ = true;
    return std::nullopt;
  }

  VFILE* file_;
  const char* name_;
  int number_ = 0;
  bool failed_ = false;
};

/// Adds a section or a value, which takes over the comment that has gathered in the tail.
int add_entry(dictionary& entries, std::string& section, const ini_line& line) {
  const std::string comment = std::exchange(entries.tail, {});
  if (line.kind == ini_line_kind::value) {
    return dictionary_set(entries, dictionary_key(section, line.name), std::string{line.value}.c_str(), comment);
  }
  section = line.name;
  return dictionary_set(entries, section, nullptr, comment);
}

std::optional<dictionary> load_enciphered(VFILE* file) {
  std::string bytes;
  char chunk[INI_LINE_SIZE];
  for (size_t got = 0; (got = zbfile_fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, got);
  if (zbfile_ferror(file) || bytes.size() < 2 || ini_reader_decrypt_hook == nullptr) return std::nullopt;
  ini_reader_decrypt_hook(bytes.data(), bytes.size());
  bytes.back() = '\0';
  return ini_reader_load_str(bytes.c_str());
}

/// A file that is read again and again, as the proxy file is for every connection, is told of once.
bool is_new_refusal(const std::string& why) {
  static std::mutex mutex;
  static std::string last;
  const std::lock_guard lock{mutex};
  return std::exchange(last, why) != why;
}

/// A file that another user could have written is passed over, with a line that says why.
vfile_ptr open_believed(const char* path) {
  std::string why;
  unique_fd fd{os_open_believed(path, &why)};
  vfile_ptr file{fd ? zbfile_fdopen(fd.get(), "r") : nullptr};
  if (file) {
    static_cast<void>(fd.release());
  } else if (why.empty()) {
    print_error("ini: cannot open %s\n", path);
  } else if (is_new_refusal(why)) {
    PL_LOG_AS("ini_reader_load", LOG2_WARN, "%s\n", why.c_str());
  }
  return file;
}

}  // namespace

std::optional<dictionary> ini_reader_load(const char* path) {
  const vfile_ptr file = open_believed(path);
  if (!file) return std::nullopt;
  return str_iends_with(path, ".dat") ? load_enciphered(file.get()) : ini_reader_load_all(file.get(), path);
}

std::optional<dictionary> ini_reader_load_str(const char* text) {
  const vfile_ptr file{text != nullptr ? zbfile_open_str(str_skip_utf8_bom(text)) : nullptr};
  if (file) return ini_reader_load_all(file.get());
  print_error("ini: cannot open %s\n", "[str]");
  return std::nullopt;
}

std::optional<dictionary> ini_reader_load_all(VFILE* file, const char* name) {
  zbfile_skip_bom(file);
  dictionary entries;
  std::string section;
  line_reader lines{file, name};
  while (const std::optional<std::string> text = lines.next()) {
    const ini_line line = ini_parse_line(*text);
    if (line.kind == ini_line_kind::blank || line.kind == ini_line_kind::comment) {
      entries.tail += *text + '\n';
    } else if (line.kind == ini_line_kind::malformed) {
      PL_LOG(LOG2_DBG, "syntax error in (%d):\n-> %s\n", lines.number(), masked_line(*text).c_str());
    } else if (add_entry(entries, section, line) != 0) {
      PL_LOG(LOG2_ERR, "memory allocation failure\n");
      break;
    }
  }
  if (lines.failed()) return std::nullopt;
  return entries;
}

void ini_reader_set_error_proc(ini_error_proc proc) { print_error = proc != nullptr ? proc : print_to_stderr; }

const char* ini_reader_get_str(const dictionary& entries, std::string_view key, const char* fallback) {
  const dictionary_slot* const slot = dictionary_find(entries, key);
  return slot != nullptr && slot->val ? slot->val.get() : fallback;
}

long ini_reader_get_int(const dictionary& entries, std::string_view key, long fallback) {
  const char* const value = ini_reader_get_str(entries, key, nullptr);
  return value != nullptr ? std::strtol(value, nullptr, 0) : fallback;
}

int ini_reader_get_bool(const dictionary& entries, std::string_view key, int fallback) {
  const char first = *ini_reader_get_str(entries, key, "");
  if (sv_contains("yYtT1", first)) return 1;
  return sv_contains("nNfF0", first) ? 0 : fallback;
}
