/*
 * Runs a function in a forked child on a pseudo-terminal and keeps a picture of its screen. Output
 * goes from the master through receive() to put(), which edits the rows or collects an escape
 * sequence for control(). Nothing reads in the background: the picture moves on only when type()
 * or screen() calls receive(). The waiting assertions poll screen(), so they also keep the child's
 * output drained.
 */
#include "support/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "support/expect.h"

terminal::terminal(int rows, int columns, const std::function<int()>& body)
    : master_(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)), height_(rows), width_(columns) {
  EXPECT_EQ(unlockpt(master_.get()), 0);
  // The parent keeps this descriptor open as well, so is_raw() can still read the settings after
  // the child has ended.
  slave_.reset(open(ptsname(master_.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
  resize(columns);
  child_.emplace([&] {
    master_.reset();
    setsid();
    ioctl(slave_.get(), TIOCSCTTY, 0);
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(slave_.get(), fd);
    setenv("TERM", "xterm", 1);
    return body();
  });
}

void terminal::type(std::string_view keys) {
  EXPECT_TRUE(wait_until([this] { return receive(), is_raw(); })) << screen();
  EXPECT_TRUE(wait_until([&] {
    receive();
    // When the line takes no more, write() returns -1, which counts as 0 bytes here, and the next
    // round offers the rest again.
    keys.remove_prefix(std::max<ssize_t>(write(master_.get(), keys.data(), keys.size()), 0));
    return keys.empty();
  }));
}

void terminal::resize(int columns) {
  width_ = columns;
  const winsize size{.ws_row = static_cast<uint16_t>(height_), .ws_col = static_cast<uint16_t>(width_)};
  EXPECT_EQ(ioctl(master_.get(), TIOCSWINSZ, &size), 0);
}

bool terminal::is_raw() const {
  termios settings{};
  EXPECT_EQ(tcgetattr(slave_.get(), &settings), 0);
  return (settings.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

std::string terminal::screen() {
  receive();
  std::string text;
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
    std::string row = rows_[i];
    row.resize(std::max<size_t>(row.size(), width_), ' ');
    if (i == row_) row.insert(column_, "_");
    text += row.erase(row.find_last_not_of(' ') + 1) + '\n';
  }
  return text.erase(text.find_last_not_of('\n') + 1);
}

testing::AssertionResult terminal::shows(std::string_view text) {
  static_cast<void>(wait_until([&] { return screen().find(text) != std::string::npos; }));
  return contains(screen(), text);
}

testing::AssertionResult terminal::ends_with(std::string_view text) {
  if (wait_until([&] { return screen().ends_with(text); })) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "the screen\n" << screen() << "\ndoes not end with\n" << text;
}

void terminal::receive() {
  char bytes[4096];
  for (ssize_t got = 0; (got = read(master_.get(), bytes, sizeof bytes)) > 0;) {
    for (const char byte : std::string_view{bytes, static_cast<size_t>(got)}) put(byte);
  }
}

void terminal::put(char byte) {
  if (byte == '\033' || !escape_.empty()) {
    escape_ += byte;
    // A letter ends the sequence. In "\033[12C" the number starts at index 2, so this calls
    // control('C', 12); without digits the count is 0.
    if (std::isalpha(static_cast<unsigned char>(byte)) != 0) control(byte, std::atoi(&std::exchange(escape_, {})[2]));
  } else if (byte == '\r') {
    column_ = 0;
  } else if (byte == '\n') {
    control('B', 1);
  } else if (byte == '\b') {
    control('D', 1);
  } else if (byte != '\0') {
    if (column_ >= width_) {
      column_ = 0;
      control('B', 1);
    }
    std::string& row = rows_[row_];
    row.resize(std::max<size_t>(row.size(), column_ + 1), ' ');
    row[column_++] = byte;
  }
}

void terminal::control(char command, int count) {
  if (command == 'm') return;
  // After a full row of 16 the column is 16. A backspace then starts from 15 and ends at 14, as
  // the wrap is still pending.
  column_ = std::min(column_, width_ - 1);
  if (command == 'A') row_ = std::max(row_ - count, 0);
  if (command == 'B') row_ += count;
  if (command == 'C') column_ = std::min(column_ + count, width_ - 1);
  if (command == 'D') column_ = std::max(column_ - count, 0);
  // Rows are added at the bottom and do not scroll off, so row_ counts from the first row of
  // output.
  if (command == 'J' || row_ >= static_cast<int>(rows_.size())) rows_.resize(row_ + 1);
  if (command == 'J') rows_[row_].resize(column_, ' ');
}
