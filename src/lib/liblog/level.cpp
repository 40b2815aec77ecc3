/*
 * Maps log levels to and from text through constant tables, turns a list of part words into flag
 * bits, and picks the level at which an operation is reported. Lookups by text share find_level,
 * which complains on standard error, while lookups by number go straight to a table. Nothing is
 * kept between calls.
 */
#include "liblog/level.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <string_view>

#include "liblog/log2.h"
#include "liblog/trace.h"
#include "libpal/os/time.h"
#include "libpal/string/view.h"
#include "libpal/utils/id_table.h"

namespace {

constexpr uint64_t SLOW_OPERATION_MS = 3000;

constexpr pl_id_entry LEVEL_NAMES[] = {
    {LOG2_VERB, "verb"}, {LOG2_DBG, "dbg"}, {LOG2_INFO, "info"}, {LOG2_NOTI, "noti"},
    {LOG2_WARN, "warn"}, {LOG2_ERR, "err"}, {LOG2_CRIT, "crit"},
};

constexpr pl_id_entry FILE_WORDS[] = {
    {LOG2_VERB, "VERB"}, {LOG2_DBG, "DEBUG"}, {LOG2_INFO, "INFO"}, {LOG2_NOTI, "NOTI"},
    {LOG2_WARN, "WARN"}, {LOG2_ERR, "ERROR"}, {LOG2_CRIT, "CRIT"},
};

// Looked up by number only: several levels share a word, so a word could not be turned back into
// one level.
constexpr pl_id_entry SYSTEM_WORDS[] = {
    {LOG2_VERB, "debug"},   {LOG2_DBG, "debug"}, {LOG2_INFO, "info"},  {LOG2_NOTI, "warning"},
    {LOG2_WARN, "warning"}, {LOG2_ERR, "error"}, {LOG2_CRIT, "error"},
};

struct part_word {
  std::string_view word;
  int sets;
  int clears;
};

// Words apply from left to right, so their order counts: from 0x20, "time|time_ms" gives 0x22 and
// then 0x60, while "time_ms|time" ends at 0x62 with both time bits set.
constexpr part_word PART_WORDS[] = {
    {.word = "no_colour", .clears = LOG2_PART_COLOUR},
    {.word = "time", .sets = LOG2_PART_TIME},
    {.word = "time_ms", .sets = LOG2_PART_TIME_MS, .clears = LOG2_PART_TIME},
    {.word = "func", .sets = LOG2_PART_FUNC},
    {.word = "tid", .sets = LOG2_PART_TID},
    {.word = "tid_name", .sets = LOG2_PART_TID_NAME},
    {.word = "file", .sets = LOG2_PART_FILE | LOG2_PART_FILE_BASE},
};

// A null text gives -1 without a message; `kind` serves only the message.
int find_level(const char* text, std::span<const pl_id_entry> table, const char* kind) {
  if (text == nullptr) return -1;
  const int level = pl_id_table_find_str(text, table.data(), table.size());
  if (level < 0) std::fprintf(stderr, "error: invalid %s [%s]\n", kind, text);
  return level;
}

}  // namespace

int log_level_2_int(const char* name) { return find_level(name, LEVEL_NAMES, "level"); }

int log_word_2_int(const char* word) { return find_level(word, FILE_WORDS, "prefix"); }

const char* log_int_2_level(int level) { return pl_id_table_name(level, LEVEL_NAMES); }

const char* log_int_2_word(int level) { return pl_id_table_name(level, FILE_WORDS); }

const char* log_int_2_sysword(int level) { return pl_id_table_name(level, SYSTEM_WORDS); }

int log_flags_2_int(const char* words) {
  int flags = LOG2_PART_COLOUR;
  for (const std::string_view word : sv_tokens(sv_of(words), "|")) {
    const part_word* const part = std::ranges::find(PART_WORDS, word, &part_word::word);
    if (part != std::end(PART_WORDS)) {
      flags = (flags | part->sets) & ~part->clears;
    } else {
      // The word is a view into the whole text, with no terminator of its own, so its length is
      // passed.
      std::fprintf(stderr, "Invalid tags: [%.*s]\n", static_cast<int>(word.size()), word.data());
    }
  }
  log2_debug_printf("log_flags_2_int=%s 0x%x\n", sv_of(words).data(), flags);
  return flags;
}

// A start of 10000 read at 13000 leaves 3000 in `*ms`, which reaches the limit and gives
// LOG2_WARN; 2999 would give `normal_level`. Without timing, `ms` is not touched.
int log_level_by_time(bool timing, bool failed, uint64_t* ms, int normal_level, int quiet_level) {
  if (timing) *ms = os_mono_ms() - *ms;
  const bool slow = timing && *ms >= SLOW_OPERATION_MS;
  return log_level_pick(timing, failed, slow ? LOG2_WARN : normal_level, quiet_level);
}

int log_level_pick(bool flag, bool failed, int level_if_set, int level_if_clear) {
  if (failed) return LOG2_ERR;
  return flag ? level_if_set : level_if_clear;
}
