/*
 * Runs the demo script as a child process, checks that files pass both ways between its mount and
 * the served directory, then interrupts it and expects a clean exit with nothing left behind.
 */
#include <csignal>
#include <filesystem>

#include "support/mount.h"

TEST(Demo, MountsTheSampleReadWriteAndCleansUpOnCtrlC) {
  const temp_dir scratch;
  // As a script would start it in the background: with SIGINT ignored.
  child_process demo{{"sh", "-c", "trap '' INT && exec \"$0\"", ZBUE_SOURCE_DIR "/scripts/demo"},
                     {"ZBUE_BIN_DIR=" ZBUE_BIN_DIR, "TMPDIR=" + scratch.path()}};
  ASSERT_TRUE(demo.wait_for_output("Press Ctrl-C")) << demo.output();

  // TMPDIR points at the scratch directory, so the first entry there is the demo's own.
  const std::string dir = scratch / *list_names(scratch.path()).begin();
  EXPECT_EQ(read_file(dir + "/mount/hello.txt"), read_file(dir + "/served/hello.txt"));
  write_file(dir + "/mount/new", "bytes");
  EXPECT_EQ(read_file(dir + "/served/new"), "bytes");

  demo.signal(SIGINT);
  EXPECT_EQ(demo.wait(), 0) << demo.output();
  EXPECT_FALSE(is_mounted(dir + "/mount"));
  EXPECT_FALSE(std::filesystem::exists(dir));
}
