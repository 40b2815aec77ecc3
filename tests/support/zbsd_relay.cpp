/*
 * Relays between a client and a server, one loop for each connection, on the listener's threads.
 * Each request is recorded by note(), which may also hand out the pending cut; the loop keeps that
 * cut and applies it to the request or to the reply. The records and the pending cut are shared by
 * all connections under the mutex, while the rate and the frozen state are atomics that
 * pass_reply() reads.
 */
#include "support/zbsd_relay.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "support/loopback.h"

namespace {

/// A throttled reply goes in pieces, one in each period.
constexpr std::chrono::milliseconds PIECE_PERIOD{25};
constexpr std::chrono::milliseconds FROZEN_CHECK_PERIOD{20};

/// Passes a unit on, or cuts before it or in its middle. Answers whether the connection goes on.
bool pass(int to_fd, std::string_view bytes, bool cut_before, bool cut_inside) {
  if (cut_before) return false;
  // For an inner cut of 25 bytes, 12 are sent, and the answer is false even though the sending
  // worked.
  return wire::send_all(to_fd, bytes.substr(0, cut_inside ? bytes.size() / 2 : bytes.size())) && !cut_inside;
}

bool has_gone(int fd) {
  // The timeout of 0 makes this a look at the present state, without waiting and without taking
  // bytes from the socket.
  pollfd end{fd, POLLRDHUP, 0};
  return poll(&end, 1, 0) > 0 && (end.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace

bool zbsd_relay::label::matches(const label& wanted) const {
  return (wanted.kind == ANY || wanted.kind == kind) && (wanted.command == ANY || wanted.command == command);
}

zbsd_relay::zbsd_relay(uint16_t server_port, std::chrono::milliseconds delay)
    : server_port_(server_port), delay_(delay) {}

void zbsd_relay::cut_next(cut_point where, int kind, int64_t command) {
  const std::lock_guard hold{mutex_};
  cut_where_ = where;
  cut_at_ = {kind, command};
}

size_t zbsd_relay::cuts() {
  const std::lock_guard hold{mutex_};
  return cuts_;
}

size_t zbsd_relay::count(int kind, int64_t command) {
  const std::lock_guard hold{mutex_};
  return std::ranges::count_if(seen_, [&](const label& seen) { return seen.matches({kind, command}); });
}

void zbsd_relay::reset_counts() {
  const std::lock_guard hold{mutex_};
  seen_.clear();
}

std::optional<cut_point> zbsd_relay::note(const wire::request& request) {
  const std::lock_guard hold{mutex_};
  // The request is recorded before the cut is considered, so one that is cut counts too.
  seen_.push_back({request.kind(), request.command()});
  if (!cut_where_ || !seen_.back().matches(cut_at_)) return std::nullopt;
  ++cuts_;
  // Taking the cut out under the lock makes it fire once, even when two connections see a matching
  // request together.
  return std::exchange(cut_where_, std::nullopt);
}

void zbsd_relay::throttle(size_t bytes_per_second) { rate_ = bytes_per_second; }
void zbsd_relay::freeze() { frozen_ = true; }
void zbsd_relay::thaw() { frozen_ = false; }

bool zbsd_relay::pass_reply(int client_fd, std::string_view reply, bool cut_before, bool cut_inside) {
  while (frozen_) {
    if (has_gone(client_fd)) return false;
    std::this_thread::sleep_for(FROZEN_CHECK_PERIOD);
  }
  // The rate is read once, so a change takes effect with the next reply. A reply that is to be cut
  // is not throttled.
  const size_t rate = rate_;
  if (rate == 0 || cut_before || cut_inside) return pass(client_fd, reply, cut_before, cut_inside);

  // At 64000 bytes a second a piece has 64000 * 25 / 1000 = 1600 bytes. At 10 the division gives
  // 0, and the minimum of 1 keeps the loop moving.
  const size_t piece = std::max<size_t>(1, rate * PIECE_PERIOD.count() / 1000);
  for (size_t done = 0; done < reply.size(); done += piece) {
    if (done > 0) std::this_thread::sleep_for(PIECE_PERIOD);
    if (!wire::send_all(client_fd, reply.substr(done, piece))) return false;
  }
  return true;
}

void zbsd_relay::relay(int client_fd) {
  const unique_fd server = loopback_connect(server_port_);
  const int on = 1;
  if (!server || setsockopt(server.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) return;

  std::optional<cut_point> cut;
  pollfd ends[] = {{client_fd, POLLIN}, {server.get(), POLLIN}};
  for (bool open = true; open && poll(ends, 2, -1) > 0;) {
    if (ends[0].revents != 0) {
      const wire::request request{wire::receive(client_fd)};
      if (request.bytes.empty()) return;
      // The cut outlives this round, because after_request and inside_reply are only acted on when
      // the server's answer arrives.
      if (const std::optional<cut_point> wanted = note(request)) cut = wanted;
      std::this_thread::sleep_for(delay_);
      open = pass(server.get(), request.bytes, cut == cut_point::before_request, cut == cut_point::inside_request);
    } else {
      const std::string reply = wire::receive(server.get());
      open = !reply.empty() &&
             pass_reply(client_fd, reply, cut == cut_point::after_request, cut == cut_point::inside_reply);
    }
  }
}
