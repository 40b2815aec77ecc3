// The options that mount nothing, and the options that FUSE is given.
#include "libpal/basic/limits.h"
#include "support/expect.h"
#include "support/mount.h"
#include "zbue/mount.h"

namespace {

// Each row is run by a shell, so it may contain redirections and further commands. The status must
// be equal, while the output need only contain the text.
TEST(CommandLine, PrintsWhatIsAskedForAndEndsWithItsStatus) {
  const temp_dir dir;
  write_file(dir / "with_dumps.ini", "[debug]\npanic_dump_dir=/var/dumps\n");
  // With the slash before it, this is longer than PL_MAX_URL. The row that cuts 45 characters off
  // leaves room for -r but not for the -d after it, so it depends on how much space the other
  // options take.
  const std::string too_long(PL_MAX_URL, 'x');

  // In the second -h row stderr is sent to the pipe before stdout is thrown away, so only what
  // goes to stderr is compared. In the last row the status is that of cat.
  const struct {
    std::string arguments;
    int status;
    const char* output;
  } cases[] = {
      {"-v", 0, "1.7.6.2\n"},
      {"-h", 0, " v1.7.6.2 (2025-7-22) - zbp/zbps fuse\n"},
      {"-h 2>&1 >/dev/null", 0, "Usage: zbue [opt] [arguments] ...\n\t-u [url] Specify 'url' to mount\n"},
      {"-i x", 1, "\t-h display this help\n"},
      {"-Z", 1, "Usage: "},
      {"-p", 0, "panic_dump_dir=\n"},
      {"-p -c " + dir / "with_dumps.ini", 0, "panic_dump_dir=/var/dumps\n"},
      {"-s list", 0, "support the following key settings\nhttp_server_port\ndebug_server_port\n"},
      {"-u ///unknown/dir", 1, "url_conf_2_real [///unknown/dir] error: "},
      {"-m /mnt/lost -u " + dir.path(), 255, "error=need mount dir\n"},
      {"-u /none -m /" + too_long, 1, "no room for option -m"},
      {"-u /none -m /mnt/never -r options=" + too_long, 1, "no room for option -r"},
      {"-u /none -m /mnt/never -r x=" + too_long.substr(45) + " -d", 1, "no room for option -d"},
      {"-d", 255, "error=need mount dir\n"},
      {"-q -l dbg -o " + dir / "log" + " -d 2>/dev/null; cat " + dir / "log", 0, "zbp/zbps fuse"},
  };
  for (const auto& row : cases) {
    const run_result result = run_shell(ZBUE_PROGRAM + (' ' + row.arguments));
    EXPECT_EQ(result.status, row.status) << row.arguments;
    EXPECT_TRUE(contains(result.output, row.output)) << row.arguments;
  }
  // Here the whole output is compared, so -q must leave nothing but the setting.
  EXPECT_EQ(run_program({ZBUE_PROGRAM, "-q", "-p"}).output, "panic_dump_dir=\n");
}

// The shell opens the program as descriptor 3 before setpriv changes the user.
TEST(CommandLine, OnlyRootMayMount) {
  // Through a descriptor, since that user may not be able to reach the build directory.
  const run_result result =
      run_shell(std::string{"setpriv --reuid 4321 /dev/fd/3 -u /tmp -m /mnt/never 3<"} + ZBUE_PROGRAM);
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(contains(result.output, "root privileges are required to run the program"));
}

// Only the whole word "rw" counts as asking, so "rwx" still gets "ro" added. When the volume
// allows writing, "rw" is taken out; when it does not, "ro" is put last, behind the "rw" that
// stays: "ro,rw" becomes "rw,ro".
TEST(MountOptions, AreReadOnlyUnlessTheUserAsksAndTheVolumeAllows) {
  const struct {
    const char* wanted;
    bool volume_read_only;
    const char* options;
  } cases[] = {
      {"", false, "ro"},        {"noexec,rwx", false, "noexec,rwx,ro"},
      {"rw", false, ""},        {"rw,allow_other", false, "allow_other"},
      {"ro,rw", false, "ro"},   {"rw,allow_other", true, "rw,allow_other,ro"},
      {"ro,rw", true, "rw,ro"},
  };
  for (const auto& row : cases) EXPECT_EQ(myfuse_mount_options(row.wanted, row.volume_read_only), row.options);
}

}  // namespace
