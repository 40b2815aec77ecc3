// The running executable, commands in PATH, and environment variables.
#include "libpal/env/executable.h"

#include <filesystem>

#include "libpal/basic/limits.h"
#include "libpal/env/environment.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/process.h"
#include "support/scoped.h"

namespace fs = std::filesystem;

TEST(Executable, IsFoundThroughProcAndThroughItsCommandLine) {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  char path[PL_MAX_PATH];
  ASSERT_EQ(os_exe_get_path(path, sizeof path), 0);
  EXPECT_EQ(path, self);
  ASSERT_EQ(os_exe_get_name(path, sizeof path), 0);
  EXPECT_TRUE(path[0] == '/' && fs::equivalent(path, self)) << path;
  EXPECT_FAILS(os_exe_get_path(path, 4), -1, ENAMETOOLONG);

  ASSERT_EQ(os_exe_get_dir(path, sizeof path), 0);
  EXPECT_EQ(path, self.parent_path().string());
  const scoped_cwd back{"."};
  EXPECT_EQ(os_chdir_exe(), 0);
  EXPECT_EQ(fs::current_path(), self.parent_path());
}

TEST(Which, TakesTheFirstProgramInPathAndMakesItReal) {
  const temp_dir dir;
  const std::string layout = "mkdir -p a b/tool c; touch a/tool real; chmod +x real; ln -s ../real c/tool";
  ASSERT_EQ(run_shell("cd " + dir.path() + " && " + layout).status, 0);
  const scoped_env path{"PATH", dir / "a::" + dir / "b:" + dir / "c"};
  const std::string real = fs::canonical(dir / "real");

  const std::tuple<decltype(&os_which), std::string, int, std::string> cases[] = {
      {os_which, "tool", 0, real},
      {os_which, dir / "c/tool", 0, real},
      {os_which, "missing", -1, "missing"},
      {os_which2, "tool", 0, real},
      {os_which2, "tool -x  y", 0, real + " -x  y"},
      {os_which2, "missing -x", -1, "missing -x"},
      {os_which2, "/any/tool -x", 0, "/any/tool -x"},
  };
  for (const auto& [which, text, result, expected] : cases) {
    char out[PL_MAX_PATH];
    EXPECT_EQ(which(text.c_str(), out), result) << text;
    EXPECT_EQ(out, expected);
  }
}

TEST(Environment, HoldsTypedValuesAndRefusesOneThatWouldBeCut) {
  const scoped_env unset{"ZB_TEST", nullptr};
  EXPECT_EQ(os_getenv_int("ZB_TEST"), 0);
  EXPECT_EQ(os_getenv_size("ZB_TEST"), 0U);
  EXPECT_EQ(os_setenv_fmt("ZB_TEST", "%uk", 12), 0);
  EXPECT_EQ(os_getenv_size("ZB_TEST"), 12288U);
  EXPECT_EQ(os_setenv_fmt("ZB_TEST", "%d", -7), 0);
  EXPECT_FAILS(os_setenv_fmt("ZB_TEST", "%256d", 1), -1, ERANGE);
  EXPECT_EQ(os_getenv_int("ZB_TEST"), -7);
}
