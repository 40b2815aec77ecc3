#include "support/mount.h"

#include <dirent.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cstring>

#include "support/expect.h"

namespace {

std::vector<std::string> mount_command(const std::string& url, const std::string& dir, const std::string& query,
                                       const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {ZBUE_PROGRAM, "-q", "-u", url, "-m", dir};
  if (!query.empty()) argv.insert(argv.end(), {"-r", query});
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

}  // namespace

bool is_mounted(const std::string& dir) { return contains(read_file("/proc/self/mounts"), ' ' + dir + ' '); }

mount_point::~mount_point() {
  while (umount2(path().c_str(), MNT_DETACH) == 0) continue;
}

live_mount::live_mount(const std::string& url, const std::string& query, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& env)
    : process_(mount_command(url, path(), query, arguments), env) {
  wait_until_mounted();
}

live_mount::live_mount(const std::function<int(const std::string& dir)>& serve)
    : process_([&] { return serve(path()); }) {
  wait_until_mounted();
}

live_mount::~live_mount() {
  if (ended_) return;
  EXPECT_EQ(unmount(), 0) << process_.output();
}

void live_mount::wait_until_mounted() {
  EXPECT_TRUE(wait_until([this] { return is_mounted(path()) || !process_.running(); }));
  EXPECT_TRUE(is_mounted(path())) << process_.output();
}

void live_mount::wait_for_releases() const {
  // Requests are answered in order.
  struct statvfs ignored {};
  statvfs(path().c_str(), &ignored);
}

int live_mount::unmount() {
  wait_for_releases();
  umount2(path().c_str(), MNT_DETACH);
  return wait();
}

int live_mount::wait() {
  ended_ = true;
  return process_.wait();
}

std::set<std::string> list_names(const std::string& dir) {
  std::set<std::string> names;
  const pl_owner<DIR, closedir> stream{opendir(dir.c_str())};
  while (const dirent* entry = stream ? (errno = 0, readdir(stream.get())) : nullptr) {
    EXPECT_TRUE(names.insert(entry->d_name).second) << entry->d_name << " is listed twice";
  }
  if (errno != 0) ADD_FAILURE() << "listing " << dir << ": " << std::strerror(errno);
  names.erase(".");
  names.erase("..");
  return names;
}

testing::AssertionResult shell_succeeds(const std::string& command) {
  const run_result result = run_shell(command);
  if (result.status == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << command << "\nended with status " << result.status << ":\n" << result.output;
}
