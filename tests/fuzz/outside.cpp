#include "fuzz/outside.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "libpal/basic/log.h"
#include "libpal/basic/owner.h"
#include "libpal/string/view.h"
#include "libpal/tframe/pl_init.h"

std::string (*g_render_part)(std::string_view part) = nullptr;

namespace {

constexpr std::string_view PART_END = "--\n";

struct peer {
  unique_fd far_end;  ///< Stays open and silent, so that the near end polls as an idle connection.
  std::string unread;
  bool hung_up = false;
};

std::string_view g_input;
std::map<int, peer> g_peers;
size_t g_received = 0;
bool g_in_target = false;

std::string_view take_part() {
  const sv_halves cut = sv_cut(g_input, PART_END);
  g_input = cut.after;
  return cut.before;
}

int open_next_part() {
  const std::string bytes = next_part();
  const int fd = memfd_create("part", MFD_CLOEXEC);
  REQUIRE(pwrite(fd, bytes.data(), bytes.size(), 0) == std::ssize(bytes));
  return fd;
}

/// Faults stay the business of the sanitizers and the fuzzer, which would else never see the input that caused one.
void init_without_signal_handlers() {
  struct sigaction before[NSIG] {};
  for (int signo = 1; signo < NSIG; ++signo) sigaction(signo, nullptr, &before[signo]);
  pl_init();
  for (int signo = 1; signo < NSIG; ++signo) sigaction(signo, &before[signo], nullptr);
}

}  // namespace

std::string next_part() {
  const std::string_view part = take_part();
  return g_render_part != nullptr ? g_render_part(part) : std::string{part};
}

size_t bytes_received() { return g_received; }

void property_failed(const char* property, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: does not hold: %s\n", file, line, property);
  std::abort();
}

extern "C" {

int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  clearenv();
  init_without_signal_handlers();
  REQUIRE(std::freopen("/dev/null", "w", stdout) != nullptr);
  // Log lines quote hostile texts too, so all are formatted, though none is shown.
  REQUIRE(log2_set_level_name(nullptr, "verb") == 0 && log2_ioctl(nullptr, LOG2_IOCTL_CONSOLE_ON, 0) == 0);
  return 0;
}

int LLVMFuzzerTestOneInput(const char* data, size_t size) {
  g_input = {data, size};
  g_received = 0;
  g_in_target = true;
  fuzz(std::string{take_part()});
  g_in_target = false;
  g_peers.clear();
  return 0;
}

int __wrap_connect(int fd, const sockaddr* /*address*/, socklen_t /*size*/) {
  int ends[2];
  REQUIRE(socketpair(AF_UNIX, SOCK_STREAM, 0, ends) == 0);
  const unique_fd near_end{ends[0]};
  g_peers[fd] = {.far_end = unique_fd{ends[1]}};
  return dup2(near_end.get(), fd) == fd ? 0 : -1;
}

int __wrap_getpeername(int /*fd*/, sockaddr* address, socklen_t* size) {
  const sockaddr_in loopback{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  std::memcpy(address, &loopback, *size = sizeof loopback);
  return 0;
}

ssize_t __wrap_recv(int fd, char* buffer, size_t size, int flags) {
  peer& from = g_peers.at(fd);
  if (from.unread.empty() && !from.hung_up) from.unread = next_part();
  from.hung_up = from.unread.empty();

  const size_t count = from.unread.copy(buffer, size);
  if ((flags & MSG_PEEK) == 0) {
    from.unread.erase(0, count);
    g_received += count;
  }
  return static_cast<ssize_t>(count);
}

/// The copy has the sanitizer check every byte.
ssize_t __wrap_send(int /*fd*/, const char* bytes, size_t size, int /*flags*/) {
  return std::ssize(std::string{bytes, size});
}

int __wrap_open64(const char* /*path*/, int /*flags*/, ...) { return open_next_part(); }

FILE* __wrap_fopen64(const char* /*path*/, const char* mode) { return fdopen(open_next_part(), mode); }

int __wrap_nanosleep(const timespec* /*span*/, timespec* /*left*/) { return 0; }

int __real_system(const char* command);

/// libFuzzer itself needs the real one, to merge or to run jobs.
int __wrap_system(const char* command) { return g_in_target ? -1 : __real_system(command); }

pid_t __wrap_fork() {
  errno = EAGAIN;
  return -1;
}

}  // extern "C"
