// A fixture with the descriptor table and the buffered streams up, and a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include "libpal/os/fd_table.h"
#include "libpal/vfile/vfile.h"
#include "support/files.h"

/// Fails a test that leaves a descriptor open.
class with_std_streams : public testing::Test {
 protected:
  with_std_streams() {
    pl_std_init();
    zbfile_init();
  }
  ~with_std_streams() override {
    zbfile_exit();
    pl_std_exit();
    EXPECT_EQ(open_descriptor_count(), descriptors_);
  }

  const temp_dir dir;

 private:
  const size_t descriptors_ = open_descriptor_count();
};
