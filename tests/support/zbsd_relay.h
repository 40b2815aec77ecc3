// Stands between a client and a zbsd server, counts the requests, cuts the connection when it is told to, and holds the
// server's replies back or lets them through slowly.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "support/threaded_listener.h"
#include "support/zbsd_wire.h"

enum class cut_point {
  before_request,  ///< The server hears nothing.
  inside_request,  ///< It gets half of the frame.
  after_request,   ///< It carries the request out, and the client hears nothing.
  inside_reply,    ///< The client gets half of the reply.
};

inline constexpr cut_point CUT_POINTS[] = {cut_point::before_request, cut_point::inside_request,
                                           cut_point::after_request, cut_point::inside_reply};

/// Under TLS it sees records in place of requests, all of the kind -1.
class zbsd_relay {
 public:
  /// As a kind or a command: whichever.
  static constexpr int ANY = 0;

  /// Every request is held back for `delay`.
  explicit zbsd_relay(uint16_t server_port, std::chrono::milliseconds delay = {});

  uint16_t port() const { return listener_.port(); }

  /// Cuts once, at the next request of this kind and command.
  void cut_next(cut_point where, int kind = ANY, int64_t command = ANY);
  size_t cuts();

  /// The requests since the last reset.
  size_t count(int kind = ANY, int64_t command = ANY);
  void reset_counts();

  /// From now on, on every connection, the replies pass at this rate and without a pause; 0 lifts the limit.
  void throttle(size_t bytes_per_second);
  /// Holds every reply back, on every connection, until thaw().
  void freeze();
  void thaw();

 private:
  struct label {
    int kind;
    int64_t command;

    bool matches(const label& wanted) const;
  };

  void relay(int client_fd);
  std::optional<cut_point> note(const wire::request& request);
  /// Answers false once the client has gone.
  bool pass_reply(int client_fd, std::string_view reply, bool cut_before, bool cut_inside);

  const uint16_t server_port_;
  const std::chrono::milliseconds delay_;
  std::mutex mutex_;
  std::vector<label> seen_;
  std::optional<cut_point> cut_where_;
  label cut_at_{};
  size_t cuts_ = 0;
  std::atomic<size_t> rate_ = 0;
  std::atomic<bool> frozen_ = false;
  threaded_listener listener_{[this](int client_fd) { relay(client_fd); }};
};
