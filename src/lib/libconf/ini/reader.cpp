#include "libconf/ini/reader.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "libconf/ini/line.h"
#include "libpal/basic/log.h"
#include "libpal/os/whole_file.h"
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

/// Reads lines with their continuations joined.
class line_reader {
 public:
  explicit line_reader(VFILE* file) : file_(file) {}

  /// The next line without trailing white space; nothing at the end and after a failure.
  std::optional<std::string> next() {
    std::optional<std::string> line;
    char piece[INI_LINE_SIZE];
    while (zbfile_fgets(piece, static_cast<int>(sizeof piece - (line ? line->size() : 0)), file_) != nullptr) {
      ++number_;
      if (!str_ends_with(piece, "\n") && !zbfile_feof(file_)) return too_long();
      line = std::string{sv_trim_right(line.value_or("") + piece)};
      if (!ini_line_continues(*line)) break;
      line->pop_back();
      PL_LOG_AS("ini_reader_load_all", LOG2_DBG, "null_line_3\n");
    }
    return line;
  }

  int number() const { return number_; }
  bool failed() const { return too_long_ || zbfile_ferror(file_); }

 private:
  std::nullopt_t too_long() {
    PL_LOG_AS("ini_reader_load_all", LOG2_ERR, "input line too long in (%d): \n", number_);
    too_long_ = true;
    return std::nullopt;
  }

  VFILE* file_;
  int number_ = 0;
  bool too_long_ = false;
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

std::optional<dictionary> load_enciphered(const char* path) {
  size_t size = 0;
  const os_text bytes{os_cat_bin(path, &size)};
  if (!bytes || size < 2 || ini_reader_decrypt_hook == nullptr) return std::nullopt;
  ini_reader_decrypt_hook(bytes.get(), size);
  bytes[size - 1] = '\0';
  return ini_reader_load_str(bytes.get());
}

std::optional<dictionary> load_opened(const vfile_ptr& file, const char* name) {
  if (file) return ini_reader_load_all(file.get());
  print_error("ini: cannot open %s\n", name);
  return std::nullopt;
}

}  // namespace

std::optional<dictionary> ini_reader_load(const char* path) {
  if (str_iends_with(path, ".dat")) return load_enciphered(path);
  return load_opened(vfile_ptr{zbfile_fopen(path, "r")}, path);
}

std::optional<dictionary> ini_reader_load_str(const char* text) {
  return load_opened(vfile_ptr{text != nullptr ? zbfile_open_str(str_skip_utf8_bom(text)) : nullptr}, "[str]");
}

std::optional<dictionary> ini_reader_load_all(VFILE* file) {
  zbfile_skip_bom(file);
  dictionary entries;
  std::string section;
  line_reader lines{file};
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
