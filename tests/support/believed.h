// Owners and modes of a file that root goes by, such as its configuration, and whether it is believed.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/files.h"

struct file_belief {
  uid_t owner;
  mode_t mode;
  const char* why;  ///< What is said of a file that is not believed; null for one that is.
};

inline constexpr file_belief FILE_BELIEFS[] = {
    {0, 0644, nullptr},
    {0, 0664, nullptr},
    {65534, 0644, "it is owned by uid 65534, neither root nor uid 0"},
    {0, 0646, "every user may write it"},
};

/// Writes the file, of that owner and mode.
inline void write_believed(const std::string& path, const std::string& text, const file_belief& row) {
  write_file(path, text);
  ASSERT_EQ(chown(path.c_str(), row.owner, 0), 0);
  ASSERT_EQ(chmod(path.c_str(), row.mode), 0);
}
