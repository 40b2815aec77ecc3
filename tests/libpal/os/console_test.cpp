/*
 * Drives the console calls from outside: colour output is compared through a capture, and key
 * waiting runs against a pseudo-terminal placed on standard input.
 */
#include "libpal/os/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>

#include <thread>

#include "support/expect.h"
#include "support/process.h"

TEST(Console, WrapsATextInItsColourAndTheReset) {
  const struct {
    int color;
    const char* output;
  } cases[] = {{0, "a%1"}, {8, "\x1b[01;31ma%1\x1b[0m"}, {3, "\x1b[32ma%1\x1b[0m"}, {4, "\x1b[37ma%1\x1b[0m"}};
  for (const auto& [color, output] : cases) {
    const output_capture console;
    os_console_printf_color(stderr, color, "%s%%%d", "a", 1);
    EXPECT_EQ(console.text(), output) << color;
  }
}

TEST(Console, WaitsForAKeyWithoutEchoAndLeavesItUnread) {
  const unique_fd keyboard{posix_openpt(O_RDWR | O_NOCTTY)};
  ASSERT_TRUE(keyboard && unlockpt(keyboard.get()) == 0);
  const unique_fd terminal{open(ptsname(keyboard.get()), O_RDWR | O_NOCTTY)};
  ASSERT_EQ(dup2(terminal.get(), STDIN_FILENO), STDIN_FILENO);
  const auto line_modes = [] {
    termios settings{};
    tcgetattr(STDIN_FILENO, &settings);
    return settings.c_lflag & (ICANON | ECHO);
  };

  // The key is typed only once both mode bits are clear; sent earlier, it would be echoed and held
  // back until a newline.
  const std::jthread typist{[&] {
    EXPECT_TRUE(wait_until([&] { return line_modes() == 0; }));
    EXPECT_EQ(write(keyboard.get(), "k", 1), 1);
  }};
  EXPECT_EQ(os_console_wait_key(), 0);
  EXPECT_EQ(line_modes(), tcflag_t{ICANON | ECHO});

  // The newline completes a line that still begins with the unread "k", so the result is "k\n".
  ASSERT_EQ(write(keyboard.get(), "\n", 1), 1);
  char line[8];
  EXPECT_STREQ(os_console_gets(line, sizeof line), "k\n");
}
