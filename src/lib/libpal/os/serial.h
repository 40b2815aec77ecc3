// Serial ports. A port is a plain descriptor.
#pragma once

#include <sys/types.h>

enum os_serial_parity { OS_SERIAL_PARITY_NONE, OS_SERIAL_PARITY_ODD, OS_SERIAL_PARITY_EVEN };

struct os_serial_frame {
  int data_bits = 8;  ///< 5 to 8
  os_serial_parity parity = OS_SERIAL_PARITY_NONE;
  int stop_bits = 1;  ///< 1 or 2
};

/// Opens a port in raw mode without flow control, at 300, 1200, 2400, 4800, 9600, 19200 or 38400 baud. Answers the
/// descriptor, or -1.
[[nodiscard]] int os_serial_open(const char* path, int baud_rate, const os_serial_frame& frame = {});
int os_serial_close(int fd);

/// Reads until `size` bytes have come, the line fails or `timeout_ms` has passed, and answers how many came. Answers -1
/// when the line fails or has been hung up (EIO) before the first of them.
ssize_t os_serial_read(int fd, void* data, size_t size, int timeout_ms);
/// Answers `size`, or -1.
ssize_t os_serial_write(int fd, const void* data, size_t size);
