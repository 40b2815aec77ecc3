// The kinds of volume against which the driver suite and the mount suite run. A new kind is one row in targets.cpp.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

/// What a kind of volume can do. Each includes those before it.
enum class volume_ability {
  read,    ///< Status, listings, and reads at any offset.
  upload,  ///< Also mkdir, and writing in sequence to a new, emptied or appended file.
  posix,   ///< All that a local directory does.
};

struct served_volume {
  std::string url;                         ///< May end in a query.
  std::shared_ptr<void> server = nullptr;  ///< Whatever must live while the URL is in use.
};

struct volume_target {
  const char* name;
  volume_ability ability;
  /// Offers the directory `backing`, ready to be mounted. A read-only kind may take a snapshot, so a test fills the
  /// directory first. `scratch` is for archives, keys and the like.
  served_volume (*serve)(const std::string& backing, const temp_dir& scratch);
  /// A link at the end of a path is followed where the call follows links. A volume that serves the kernel directly
  /// needs not: the kernel has followed it already.
  bool follows_final_links;
  /// A change of mode, or of owner, reaches the file; where it cannot, the call fails.
  bool keeps_modes;
  bool keeps_owners;
};

std::vector<volume_target> targets_that_can(volume_ability ability);

/// A test of every target: it gets an empty directory, fills it, and has it served.
class target_test : public testing::TestWithParam<volume_target> {
 protected:
  /// Answers the URL.
  const std::string& serve();

  temp_dir backing;

 private:
  temp_dir scratch_;
  served_volume served_;
};

#define INSTANTIATE_FOR_TARGETS(suite, ability)                                     \
  INSTANTIATE_TEST_SUITE_P(On, suite, testing::ValuesIn(targets_that_can(ability)), \
                           [](const testing::TestParamInfo<volume_target>& row) { return row.param.name; })

/// Names that are special to some shell, URL or path routine, and to no volume.
inline const std::vector<std::string> ODD_NAMES = {
    "two words", "a?b=c", "50%25", "#hash", "it's \"quoted\"", "a;b=c", "-dash", "*", "user@host", "gr\u00fc\u00dfe",
};
