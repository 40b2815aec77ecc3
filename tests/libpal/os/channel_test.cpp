#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>

#include <optional>
#include <thread>
#include <tuple>

#include "libpal/os/command.h"
#include "libpal/os/name_pipe.h"
#include "libpal/os/posix/fd_wait.h"
#include "libpal/os/serial.h"
#include "support/expect.h"
#include "support/files.h"
#include "support/scoped.h"
#include "support/terminal_pair.h"

namespace {

/// A channel name of its own, whose FIFOs are removed.
struct NamePipe : testing::Test {
  ~NamePipe() override {
    for (const char* end : {"_0", "_1"}) unlink((path + end).c_str());
  }

  std::string name = "zbue-test-" + std::to_string(getpid());
  std::string path = "/tmp/" + name;
};

}  // namespace

TEST_F(NamePipe, CarriesBothDirectionsAndLeavesItsFifos) {
  const scoped_umask open_to_all{0};
  os_name_pipe_srv_ptr srv{os_name_pipe_srv_open(name.c_str())};
  std::thread client{[&] {
    const os_name_pipe_cli_ptr cli{os_name_pipe_cli_open(name.c_str())};
    char text[8] = {};
    EXPECT_EQ(os_name_pipe_cli_write(cli.get(), "ask", 3), 3);
    EXPECT_EQ(os_name_pipe_cli_read(cli.get(), text, sizeof text), 6);
    EXPECT_STREQ(text, "answer");
  }};
  char text[8] = {};
  EXPECT_TRUE(os_name_pipe_srv_connected(srv.get()));
  EXPECT_EQ(os_name_pipe_srv_read(srv.get(), text, sizeof text), 3);
  EXPECT_EQ(os_name_pipe_srv_write(srv.get(), "answer", 6), 6);
  EXPECT_EQ(os_name_pipe_srv_read(srv.get(), text, sizeof text), 0);
  client.join();

  srv.reset();
  struct stat status {};
  ASSERT_EQ(stat((path + "_1").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode, S_IFIFO | 0666U);
}

TEST_F(NamePipe, RefusesWhatWasPlantedUnderItsName) {
  const temp_dir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  const unique_fd both_ends{open((dir / "fifo").c_str(), O_RDWR)};

  for (const char* end : {"_0", "_1"}) {
    for (const bool link : {true, false}) {
      const os_name_pipe_srv_ptr srv{os_name_pipe_srv_open(name.c_str())};
      const unique_fd peers[] = {unique_fd{open((path + "_0").c_str(), O_RDWR)},
                                 unique_fd{open((path + "_1").c_str(), O_RDWR)}};
      const std::string planted = path + end;
      unlink(planted.c_str());
      link ? static_cast<void>(symlink((dir / "fifo").c_str(), planted.c_str())) : write_file(planted, "precious");

      EXPECT_FALSE(os_name_pipe_srv_connected(srv.get())) << end << link;
      EXPECT_EQ(os_name_pipe_cli_open(name.c_str()), nullptr) << end << link;
      unlink(planted.c_str());
    }
  }
}

TEST_F(NamePipe, ClosingAnUnconnectedServerLeavesStandardInputOpen) {
  dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
  EXPECT_EQ(os_name_pipe_srv_close(os_name_pipe_srv_open(name.c_str())), 0);
  EXPECT_GE(fcntl(STDIN_FILENO, F_GETFD), 0);
}

TEST(Serial, OpensARawLineThatCarriesEveryByte) {
  const terminal_pair line;
  const unique_fd port{os_serial_open(line.path().c_str(), 9600, {.parity = OS_SERIAL_PARITY_ODD, .stop_bits = 2})};
  ASSERT_TRUE(port);
  termios settings{};
  ASSERT_EQ(tcgetattr(port.get(), &settings), 0);
  EXPECT_EQ(cfgetospeed(&settings), speed_t{B9600});
  EXPECT_EQ(settings.c_cflag & (CSTOPB | PARODD), tcflag_t{CSTOPB | PARODD});

  // More than the line holds, and from a descriptor that does not block, so that the write has to resume.
  const std::string sent = random_bytes(200000);
  fcntl(line.master(), F_SETFL, O_NONBLOCK);
  for (const auto& [from, to] : {std::pair{line.master(), port.get()}, {port.get(), line.master()}}) {
    const std::jthread writer{[&sent, fd = from] { EXPECT_EQ(os_serial_write(fd, sent.data(), sent.size()), 200000); }};
    std::string got(sent.size(), '\0');
    EXPECT_EQ(os_serial_read(to, got.data(), got.size(), TEST_DEADLINE_MS), 200000);
    EXPECT_TRUE(got == sent);
  }
}

TEST(Serial, TheTimeOutCoversTheWholeReadOnAnyDescriptor) {
  const terminal_pair line;
  const unique_fd port{os_serial_open(line.path().c_str(), 38400)};
  const scoped_soft_limit many{RLIMIT_NOFILE, 2048};
  const unique_fd high{fcntl(port.get(), F_DUPFD, 2000)};

  char text[10];
  EXPECT_EQ(os_serial_read(high.get(), text, sizeof text, 10), 0);
  ASSERT_EQ(write(line.master(), "abcd", 4), 4);
  ASSERT_EQ(os_fd_wait(high.get(), POLLIN, os_deadline{TEST_DEADLINE_MS}), 1);
  EXPECT_EQ(os_serial_read(high.get(), text, sizeof text, 100), 4);
  EXPECT_EQ(os_serial_read(-1, text, sizeof text, TEST_DEADLINE_MS), -1);
}

TEST(Serial, ALineThatFailsOrHangsUpIsNotTakenForAQuietOne) {
  char byte = 0;
  {
    const terminal_pair line;
    os_serial_close(os_serial_open(line.path().c_str(), 9600));
    EXPECT_FAILS(os_serial_read(line.master(), &byte, 1, TEST_DEADLINE_MS), -1, EIO);
  }
  std::optional<terminal_pair> line{std::in_place};
  const unique_fd port{os_serial_open(line->path().c_str(), 9600)};
  ASSERT_TRUE(port);
  line.reset();
  for (int again = 0; again < 2; ++again) EXPECT_FAILS(os_serial_read(port.get(), &byte, 1, TEST_DEADLINE_MS), -1, EIO);
}

TEST(Serial, RefusesWhatItCannotSetUpAndLeaksNothing) {
  const terminal_pair line;
  const size_t before = open_descriptor_count();
  EXPECT_EQ(os_serial_open(line.path().c_str(), 115200), -1);
  EXPECT_EQ(os_serial_open(line.path().c_str(), 300, {.data_bits = 4}), -1);
  EXPECT_EQ(os_serial_open("/dev/null", 300), -1);
  EXPECT_EQ(os_serial_open("/dev/null/missing", 300), -1);
  EXPECT_EQ(open_descriptor_count(), before);
}

TEST(Command, CapturesIntoBuffersWholeOrNotAtAll) {
  char out[10];
  char err[OS_SYSTEM_ERROR_SIZE];
  size_t size = sizeof out;
  EXPECT_EQ(os_system_buf("sh -c \"printf abc; echo oops >&2; exit 3\"", out, &size, err), 3);
  EXPECT_EQ(std::string(out, size - 1) + "|" + err, "abc|oops");

  size = sizeof out;
  EXPECT_EQ(os_system_buf("printf 0123456789", out, &size, err), 0);
  EXPECT_EQ(size, 1U);

  size = 0;
  out[0] = 'x';
  EXPECT_FAILS(os_system_buf("printf abc", out, &size, err), -1, EINVAL);
  EXPECT_EQ(std::tuple(size, out[0]), std::tuple(0U, 'x'));
}

TEST(Command, ACommandThatDoesNotFitIsAFailure) {
  EXPECT_EQ(os_system_fmt("exit %d", 7), 7);
  EXPECT_EQ(os_system_fmt("true %8192s", ""), -1);
}
