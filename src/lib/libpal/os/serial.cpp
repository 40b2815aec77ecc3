#include "libpal/os/serial.h"

#include <fcntl.h>
#include <termios.h>

#include <algorithm>

#include "libpal/basic/log.h"
#include "libpal/basic/owner.h"
#include "libpal/os/posix/fd_wait.h"

namespace {

constexpr int WRITE_RETRY_MS = 1000;

struct line_speed {
  int baud_rate;
  speed_t code;
};

constexpr line_speed SPEEDS[] = {{38400, B38400}, {19200, B19200}, {9600, B9600}, {4800, B4800},
                                 {2400, B2400},   {1200, B1200},   {300, B300}};

constexpr int MIN_DATA_BITS = 5;
constexpr tcflag_t DATA_BIT_FLAGS[] = {CS5, CS6, CS7, CS8};

bool set_speed(termios& settings, int baud_rate) {
  const line_speed* const speed = std::ranges::find(SPEEDS, baud_rate, &line_speed::baud_rate);
  if (speed != std::end(SPEEDS)) return cfsetspeed(&settings, speed->code) == 0;
  PL_LOG(LOG2_ERR, "BaudRate=%d invaild\n", baud_rate);
  return false;
}

bool set_raw_frame(termios& settings, const os_serial_frame& frame) {
  const auto size_index = static_cast<size_t>(frame.data_bits - MIN_DATA_BITS);
  if (size_index >= std::size(DATA_BIT_FLAGS) || (frame.stop_bits != 1 && frame.stop_bits != 2)) {
    PL_LOG(LOG2_ERR, "data bits=%d stop bits=%d invalid\n", frame.data_bits, frame.stop_bits);
    return false;
  }
  cfmakeraw(&settings);
  settings.c_iflag &= ~(IXOFF | IXANY | INPCK);
  settings.c_cflag &= ~(CSIZE | CSTOPB | PARODD | CRTSCTS);
  settings.c_cflag |= CLOCAL | CREAD | DATA_BIT_FLAGS[size_index];
  if (frame.stop_bits == 2) settings.c_cflag |= CSTOPB;
  if (frame.parity == OS_SERIAL_PARITY_ODD) settings.c_cflag |= PARODD;
  if (frame.parity != OS_SERIAL_PARITY_NONE) {
    settings.c_cflag |= PARENB;
    settings.c_iflag |= INPCK;
  }
  return true;
}

}  // namespace

int os_serial_open(const char* path, int baud_rate, const os_serial_frame& frame) {
  // A blocking open would wait for a carrier that a three-wire line never gives.
  unique_fd port{open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
  if (!port) {
    PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "open %s error: ", path);
    return -1;
  }
  if (fcntl(port.get(), F_SETFL, 0) != 0) {
    PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "fcntl %s error: ", path);
    return -1;
  }
  termios settings{};
  if (tcgetattr(port.get(), &settings) != 0) {
    PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "tcgetattr error: ");
    return -1;
  }
  if (!set_speed(settings, baud_rate) || !set_raw_frame(settings, frame)) {
    errno = EINVAL;
    return -1;
  }
  if (tcsetattr(port.get(), TCSANOW, &settings) != 0) {
    PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "tcsetattr error: ");
    return -1;
  }
  return port.release();
}

int os_serial_close(int fd) { return close(fd); }

ssize_t os_serial_read(int fd, void* data, size_t size, int timeout_ms) {
  const os_deadline deadline{timeout_ms};
  size_t done = 0;
  while (done < size) {
    const int ready = os_fd_wait(fd, POLLIN, deadline);
    if (ready == 0) break;
    if (ready < 0) PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "select error: ");
    const ssize_t count = ready > 0 ? TEMP_FAILURE_RETRY(read(fd, static_cast<char*>(data) + done, size - done)) : -1;
    // A line that has been hung up reads as ended at once, and would pass for a quiet one.
    if (count == 0) errno = EIO;
    if (count <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += count;
  }
  return static_cast<ssize_t>(done);
}

ssize_t os_serial_write(int fd, const void* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t count = TEMP_FAILURE_RETRY(write(fd, static_cast<const char*>(data) + done, size - done));
    if (count >= 0) {
      done += count;
    } else if (errno != EAGAIN || os_fd_wait(fd, POLLOUT, os_deadline{WRITE_RETRY_MS}) < 0) {
      return -1;
    }
  }
  return size;
}
