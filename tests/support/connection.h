// Connections of libnet, in the terms of a test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "libnet/conn.h"
#include "support/files.h"

/// Closes itself.
struct test_conn : net_conn {
  test_conn() : net_conn{} {}
  ~test_conn() { net_close(this); }

  testing::AssertionResult open(const std::string& url, const sock_cli_opt* opt = nullptr) {
    return net_open3(this, url.c_str(), opt, &error) == 0 ? testing::AssertionSuccess()
                                                          : testing::AssertionFailure() << failure();
  }
  /// Why it did not open, as in "-2 url syntax error".
  std::string failure() const { return std::to_string(error.code) + " " + verr_info_msg(&error); }

  /// "<error>" for a read that fails.
  std::string read(size_t size) {
    std::string bytes(size, '\0');
    const ssize_t count = net_read(this, bytes.data(), size);
    return count >= 0 ? bytes.substr(0, count) : "<error>";
  }
  ssize_t write(std::string_view bytes) { return net_write(this, bytes.data(), bytes.size()); }

  /// Sends pieces of many sizes to a peer that echoes.
  testing::AssertionResult carries_data_intact() {
    for (const size_t size : {1, 7, 16383, 16385, 100000, 100001, 100002}) {
      const std::string bytes = random_bytes(size, size);
      if (write(bytes) != std::ssize(bytes) || read(size) != bytes) return testing::AssertionFailure() << "at " << size;
    }
    return testing::AssertionSuccess();
  }

  verr_info error{};
};
