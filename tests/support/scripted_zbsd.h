// A zbsd server that says what a test tells it to, and keeps what it was asked.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "support/threaded_listener.h"
#include "support/zbsd_wire.h"

/// Where it has been told nothing, it succeeds: any login is accepted, every descriptor is 7, every count 0, and the
/// data of a command "0". It packs nothing, so its URL asks for the codec "none".
class scripted_zbsd {
 public:
  /// At the end of a reply, or in place of one: close the connection.
  static inline const std::string HANG_UP = "<hang up>";
  /// In place of a reply: the usual one.
  static inline const std::string USUAL = "<usual>";

  explicit scripted_zbsd(std::string info = "ver=[1.8.2]\n");

  uint16_t port() const { return listener_.port(); }
  /// With the user "u" and the password "pw". Further items may be appended after "&".
  std::string url(const std::string& path = "/") const;

  /// The bytes with which to answer the next requests, one for each.
  void will_answer(const std::vector<std::string>& replies);
  /// What has come since the last call of either.
  std::vector<wire::request> take_requests();
  std::vector<std::string> take_texts();

 private:
  void serve(int socket_fd);
  std::string reply_to(const wire::request& request);

  const std::string info_;
  std::mutex mutex_;
  std::deque<std::string> replies_;
  std::vector<wire::request> requests_;
  threaded_listener listener_{[this](int socket_fd) { serve(socket_fd); }};
};
