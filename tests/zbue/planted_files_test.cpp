// What another local user could have put beside the program as root runs it: a link at a log's name, a client
// configuration in the working directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/expect.h"
#include "support/files.h"
#include "support/mount.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

/// Runs a shell command as the user nobody.
void as_nobody(const std::string& command) {
  const run_result result = run_shell("setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '" + command + "'");
  ASSERT_EQ(result.status, 0) << command << ": " << result.output;
}

/// A scratch directory that every user may pass through, with a file of root's and a directory of this mode in it.
class shared_place {
 public:
  explicit shared_place(mode_t mode) {
    fs::permissions(base_.path(), fs::perms{0755});
    write_file(root_file, "root's\n");
    EXPECT_EQ(mkdir(dir.c_str(), mode), 0);
    EXPECT_EQ(chmod(dir.c_str(), mode), 0);
  }

 private:
  const temp_dir base_;

 public:
  const std::string root_file = base_ / "root-file";
  const std::string dir = base_ / "shared";
  const std::string conf = base_ / "zbue.ini";
};

}  // namespace

TEST(PlantedFiles, ALogLinkOfAnotherUserIsNotFollowedWhenTheProgramStartsNorWhenItTrims) {
  for (const mode_t mode : {01777, 0777}) {
    const shared_place place{mode};
    const std::string log = place.dir + "/zbue.log";
    write_file(place.conf, "[log]\nlevel=dbg\nfile_size=4k\nfile_dir=" + place.dir + "\nfile=zbue.log\n");
    as_nobody("ln -s " + place.root_file + ' ' + log);

    const run_result started = run_program({ZBUE_PROGRAM, "-q", "-c", place.conf, "-e", "help"});
    EXPECT_EQ(started.status, 0) << started.output;
    EXPECT_EQ(read_file(place.root_file), "root's\n") << mode;
    EXPECT_TRUE(contains(started.output, "log file " + log + ": [" + log +
                                             "] is a link of uid 65534 in a directory of uid 0: not followed\n"));

    if (mode == 0777) {
      // Once the log is open, another user may take its name away and put a link there.
      fs::remove(log);
      const temp_dir source;
      live_mount mount{source.path(), "debug=1", {"-c", place.conf}};
      as_nobody("rm " + log + " && ln -s " + place.root_file + ' ' + log);
      for (int n = 0; n < 200; ++n) EXPECT_FALSE(fs::exists(mount / "a-name-that-is-logged"));
      EXPECT_EQ(mount.unmount(), 0);
      EXPECT_EQ(read_file(place.root_file), "root's\n");
      EXPECT_EQ(fs::read_symlink(log), place.root_file);
      EXPECT_TRUE(contains(mount.process().output(), "is a link of uid 65534 in a directory of uid 0: not followed\n"));
    }

    // A link of root's is followed, as before: the mode "w" empties what it points at.
    fs::remove(log);
    fs::create_symlink(place.root_file, log);
    EXPECT_EQ(run_program({ZBUE_PROGRAM, "-q", "-c", place.conf, "-e", "help"}).status, 0);
    EXPECT_NE(read_file(place.root_file), "root's\n");
  }
}

TEST(PlantedFiles, AClientConfigurationThatAnotherUserCouldHaveWrittenIsNotBelieved) {
  const temp_dir source;
  const struct {
    const char* made;
    const char* said;
    int status;
  } cases[] = {
      {"nobody", "is not read: it is owned by uid 65534, neither root nor uid 0\n", 1},
      {"root 0666", "is not read: every user may write it\n", 1},
      {"root 0644", "error=need mount dir\n", 255},
  };
  for (const auto& [made, said, status] : cases) {
    const shared_place place{0777};
    const std::string file = place.dir + "/zb_client.ini";
    const std::string text = "[session/s]\nprot=loc\n";
    if (std::string{made} == "nobody") {
      as_nobody("printf \"" + std::string{"[session/s]\\nprot=loc\\n"} + "\" > " + file);
    } else {
      write_file(file, text);
      ASSERT_EQ(chmod(file.c_str(), std::string{made} == "root 0666" ? 0666 : 0644), 0);
    }
    // The mount directory is named before the target, which then replaces the URL: nothing is mounted.
    const run_result result = run_shell("cd " + place.dir + " && env -u ZB_ENV_CONF_DIR " + ZBUE_PROGRAM +
                                        " -q -m /mnt/never -u ///s" + source.path());
    EXPECT_EQ(result.status, status) << made << ": " << result.output;
    EXPECT_TRUE(contains(result.output, said)) << made;
  }
}

TEST(PlantedFiles, AProgramConfigurationThatAnotherUserCouldHaveWrittenIsPassedOverOrRefused) {
  const shared_place place{0777};
  // A copy of the program, so that a configuration can lie beside it.
  const std::string program = place.dir + "/zbue";
  fs::copy_file(ZBUE_PROGRAM, program);
  write_file(place.dir + "/zbue.ini", "[debug]\npanic_dump_dir=/beside/the/program\n");
  ASSERT_EQ(chmod((place.dir + "/zbue.ini").c_str(), 0666), 0);
  const temp_dir working;
  write_file(working / "zbue.ini", "[debug]\npanic_dump_dir=/in/the/working/dir\n");

  const run_result passed_over = run_shell("cd " + working.path() + " && " + program + " -q -p");
  EXPECT_EQ(passed_over.status, 0) << passed_over.output;
  EXPECT_TRUE(contains(passed_over.output, "[" + place.dir + "/zbue.ini] is not read: every user may write it\n"));
  EXPECT_TRUE(contains(passed_over.output, "panic_dump_dir=/in/the/working/dir\n"));

  as_nobody("printf \"[debug]\\npanic_dump_dir=/nobodys\\n\" > " + place.dir + "/nobodys.ini");
  const run_result refused = run_program({ZBUE_PROGRAM, "-q", "-p", "-c", place.dir + "/nobodys.ini"});
  EXPECT_EQ(refused.status, 255) << refused.output;
  EXPECT_TRUE(contains(refused.output, "is not read: it is owned by uid 65534, neither root nor uid 0\n"));
  EXPECT_FALSE(contains(refused.output, "panic_dump_dir="));
}
