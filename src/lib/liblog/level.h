// Levels and line parts by name, and the level of a line that reports an operation.
#pragma once

#include <cstdint>

#include "libpal/basic/log.h"

/// A name is "crit", "err", ...; a word is what the log file shows: "CRIT", "ERROR", ...
/// An unknown text is reported on standard error and gives -1.
int log_level_2_int(const char* name);
int log_word_2_int(const char* word);
const char* log_int_2_level(int level);
/// One of "debug", "info", "warning" and "error".
const char* log_int_2_sysword(int level);

/// The LOG2_PART_ flags of a text like "time|tid|func". An unknown word is reported and skipped.
int log_flags_2_int(const char* words);

/// LOG2_ERR for a failure, LOG2_WARN for a slow operation, else `normal_level`, or `quiet_level` without timing.
/// With timing, `*ms` holds the start as os_mono_ms gave it, and receives the time elapsed.
int log_level_by_time(bool timing, bool failed, uint64_t* ms, int normal_level, int quiet_level);
/// LOG2_ERR for a failure.
int log_level_pick(bool flag, bool failed, int level_if_set, int level_if_clear);
