// The log file: text lines, or binary records in a capture file when its name ends in ".pcap". Both have a size cap.
//
// A routine that answers an int answers 0, or -1. Each takes the log's lock itself, unless it says otherwise.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "libbsvf/bsvf.h"
#include "liblog/capped_text.h"
#include "libpal/vfile/vfile.h"

inline constexpr int LOG_FILE_DEFAULT_SIZE = 0x200000;
inline constexpr int LOG_FILE_MIN_SIZE = 1024;

struct log_file_settings {
  std::string dir;
  std::string key;
  bool append = false;
  int max_size = LOG_FILE_DEFAULT_SIZE;
};

struct log_file_state {
  log_file_settings settings;
  std::string pattern;  ///< A glob for the names that the file had in earlier runs.
  std::string path;     ///< Empty without a log file.
  bsvf_pcap_ptr dumper;
  vfile_ptr file;  ///< Null also while a text file cannot be reopened.
  capped_text_notes notes;
};

/// Closes the file that was open. `name` may refer to environment variables; a relative one lies in the log directory.
int log_file_open(log_file_state* state, const char* name);
void log_file_close(log_file_state* state);
/// Both close the file and go back to the default settings.
void log_file_init(log_file_state* state);
void log_file_exit(log_file_state* state);

/// The caller holds the log's lock. A capture file takes no text.
int log_file_write(log_file_state* state, int level, const char* tag, std::string_view text);

/// Makes the directory. A relative one lies beside the executable.
int log_file_set_dir(log_file_state* state, const char* dir);
int log_file_set_size(log_file_state* state, int bytes);
/// "w" empties the file when it is opened, "a" does not.
int log_file_set_mode(log_file_state* state, const char* mode);
/// Fails, with a warning, unless a text file is open and the buffered file layer has a cipher.
int log_file_set_key(log_file_state* state, const char* key);
/// Removes the files of earlier runs from the log directory now, but for the `count` whose names sort last.
int log_file_set_max_num(log_file_state* state, int count);

std::string log_file_get_name(const log_file_state* state);
int log_file_get_max_size(const log_file_state* state);
/// The descriptor of the text file, or -1.
int log_file_get_handle(const log_file_state* state);
