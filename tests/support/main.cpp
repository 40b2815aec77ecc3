// The start of every test program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "libpal/tframe/app_info.h"
#include "libpal/tframe/pl_init.h"
#include "support/scoped.h"
#include "support/tmpfs.h"

namespace {

/// Fails a test that leaves the environment, the working directory or the library's state changed, since the next test,
/// in whatever order, relies on them; and puts them back, so that the fault is not blamed on the next one.
class leak_check : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    environment_ = environment_now();
    working_dir_ = working_dir();
    library_up_ = g_app.pl_ready;
  }

  void OnTestEnd(const testing::TestInfo&) override {
    for (const std::string& change : restore_environment(environment_)) {
      ADD_FAILURE() << "the test left the environment changed: " << change;
    }
    if (const std::string now = working_dir(); now != working_dir_) {
      ADD_FAILURE() << "the test left the working directory at " << now;
      std::error_code ignored;
      std::filesystem::current_path(working_dir_, ignored);
    }
    if (g_app.pl_ready != library_up_) {
      ADD_FAILURE() << "the test left the platform library " << (library_up_ ? "down" : "up");
      library_up_ ? pl_init() : pl_exit();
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
};

}  // namespace

int main(int argc, char** argv) {
  enter_private_mounts();
  testing::InitGoogleTest(&argc, argv);
  // The ends of a test reach the listeners in reverse order, so the leak is reported before the test's result.
  testing::UnitTest::GetInstance()->listeners().Append(new leak_check);
  return RUN_ALL_TESTS();
}
