// The start of every test program.
#include <gtest/gtest.h>

#include "support/tmpfs.h"

int main(int argc, char** argv) {
  enter_private_mounts();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
