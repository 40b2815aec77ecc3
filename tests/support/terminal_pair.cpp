/*
 * Opens the master of a pseudo-terminal and unlocks its slave, so that path() names a device that
 * can be opened.
 */
#include "support/terminal_pair.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>

terminal_pair::terminal_pair() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
  EXPECT_TRUE(master_ && grantpt(master()) == 0 && unlockpt(master()) == 0);
}

std::string terminal_pair::path() const { return ptsname(master()); }
