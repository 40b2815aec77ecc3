#include "libsh/ledit/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "libpal/basic/owner.h"
#include "libpal/string/view.h"
#include "libsh/ledit/ledit.h"
#include "libsh/ledit/screen.h"

namespace {

constexpr size_t MAX_PATTERNS = 16;

struct {
  std::array<std::string, LEDIT_HISTORY_LINES> slots;
  uint32_t count = 0;
} ledit_history;

void append(std::string_view line) {
  ledit_history.slots[ledit_history.count++ % LEDIT_HISTORY_LINES] = line.substr(0, LEDIT_MAX_TEXT - 1);
}

struct pattern {
  std::string text;
  bool excluded;
};

std::vector<pattern> parse_patterns(std::string_view text) {
  std::vector<pattern> patterns;
  while (!text.empty() && patterns.size() < MAX_PATTERNS) {
    text = sv_trim_left(text, " ");
    const bool excluded = sv_consume(text, "-");
    const char* const closer = sv_consume(text, "\"") ? "\"" : " ";
    const std::string_view word = sv_take_until(text, closer);
    sv_consume(text, closer);
    if (!word.empty()) patterns.push_back({std::string{word}, excluded});
  }
  return patterns;
}

std::vector<uint32_t> matching_slots(const std::vector<pattern>& patterns) {
  std::vector<uint32_t> slots;
  for (uint32_t number = ledit_history_oldest(); number < ledit_history.count; ++number) {
    const uint32_t slot = number % LEDIT_HISTORY_LINES;
    const char* const line = ledit_history.slots[slot].c_str();
    const auto satisfied = [line](const pattern& p) {
      return (strcasestr(line, p.text.c_str()) == nullptr) == p.excluded;
    };
    if (std::ranges::all_of(patterns, satisfied)) slots.push_back(slot);
  }
  return slots;
}

}  // namespace

uint32_t ledit_history_count() { return ledit_history.count; }

uint32_t ledit_history_oldest() { return ledit_history.count - std::min(ledit_history.count, LEDIT_HISTORY_LINES); }

std::string_view ledit_history_line(uint32_t number) { return ledit_history.slots[number % LEDIT_HISTORY_LINES]; }

void ledit_history_remember(std::string_view line) {
  if (line.empty() || line == "history") return;
  if (ledit_history.count == 0 || line != ledit_history_line(ledit_history.count - 1)) append(line);
}

void ledit_history_clear() {
  ledit_history.slots.fill({});
  ledit_history.count = 0;
}

int ledit_history_load(const char* path) {
  const ledit_stream file{path != nullptr ? std::fopen(path, "re") : nullptr};
  if (!file) return -1;

  char line[LEDIT_MAX_TEXT];
  while (ledit_read_plain(file.get(), line, sizeof line) != nullptr || errno == EMSGSIZE) {
    if (line[0] != '\0') append(line);
  }
  return std::ferror(file.get()) != 0 ? -1 : 0;
}

int ledit_history_save(const char* path) {
  if (path == nullptr) return -1;
  unique_fd fd{open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR)};
  FILE* const file = fd ? fdopen(fd.get(), "w") : nullptr;
  if (file == nullptr) return -1;
  static_cast<void>(fd.release());

  ledit_history_show(file, false, nullptr, 0, false);
  const bool written = std::ferror(file) == 0;
  return std::fclose(file) == 0 && written ? 0 : -1;
}

int ledit_history_show(FILE* stream, bool numbered, const char* patterns, int select, bool paging) {
  const std::vector<uint32_t> slots = matching_slots(parse_patterns(sv_of(patterns)));
  const int matches = static_cast<int>(slots.size());
  if (select > 0) return select <= matches ? static_cast<int>(slots[select - 1]) + 1 : 0;

  if (paging) ledit_paging_restart();
  for (int i = 0; i < matches; ++i) {
    const char* const line = ledit_history.slots[slots[i]].c_str();
    const int printed = numbered ? std::fprintf(stream, "%4d  %s\n", i + 1, line) : std::fprintf(stream, "%s\n", line);
    if (printed <= 0 || (paging && ledit_paging_check(printed - 1))) break;
  }
  return matches;
}

void ledit_history_list() { ledit_history_show(stdout, true, nullptr, 0, isatty(STDIN_FILENO) != 0); }
