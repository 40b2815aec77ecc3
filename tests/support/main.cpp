// The start of every test program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "libpal/tframe/app_info.h"
#include "libpal/tframe/pl_init.h"
#include "support/scoped.h"
#include "support/tmpfs.h"

namespace {

/// Fails a test that leaves the environment, the working directory, the library's state, a signal's action, the limits
/// of open or core files, the umask or the adoption of orphans changed, where later tests of the same process rely on
/// them; and puts them back, so that the fault is not blamed on the next one. A process that runs one test alone is
/// only told.
class leak_check : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    environment_ = environment_now();
    working_dir_ = working_dir();
    library_up_ = g_app.pl_ready;
    settings_ = process_settings_now();
  }

  void OnTestEnd(const testing::TestInfo&) override {
    for (const std::string& change : restore_environment(environment_)) report("the environment changed: " + change);
    if (const std::string now = working_dir(); now != working_dir_) {
      report("the working directory at " + now);
      std::error_code ignored;
      std::filesystem::current_path(working_dir_, ignored);
    }
    if (g_app.pl_ready != library_up_) {
      report(std::string{"the platform library "} + (library_up_ ? "down" : "up"));
      library_up_ ? pl_init() : pl_exit();
    }
    for (const std::string& change : restore_process_settings(settings_)) report(change);
  }

  static void report(const std::string& leak) {
    if (testing::UnitTest::GetInstance()->test_to_run_count() > 1) {
      ADD_FAILURE() << "the test left " << leak;
    } else {
      std::printf("Note: the test left %s\n", leak.c_str());
    }
  }

  static std::string working_dir() {
    std::error_code error;
    const std::string dir = std::filesystem::current_path(error);
    return error ? "(" + error.message() + ")" : dir;
  }

  environment_map environment_;
  std::string working_dir_;
  bool library_up_ = false;
  process_settings settings_;
};

}  // namespace

int main(int argc, char** argv) {
  enter_private_mounts();
  testing::InitGoogleTest(&argc, argv);
  // The ends of a test reach the listeners in reverse order, so the leak is reported before the test's result.
  testing::UnitTest::GetInstance()->listeners().Append(new leak_check);
  return RUN_ALL_TESTS();
}
