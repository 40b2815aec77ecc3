// The binary network log: packets over UDP. Its socket is opened by the thread "bsvnet", since that may wait for a
// name server.
//
// Each routine takes the log's lock itself, unless it says otherwise.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

/// The socket and the packet that waits for it. The state and the thread share it, so either may end first.
class log_bsvnet_link;

struct log_bsvnet_state {
  std::string url;  ///< Empty while the output is off.
  std::shared_ptr<log_bsvnet_link> link;
};

/// `url` is like "udp://host:port", where the port is 514 when left out. The scheme "udps" turns the packet cipher on
/// for the rest of the process. Answers 0, or -1.
int log_bsv_udp_open(log_bsvnet_state* state, const char* url);
/// Waits, for a short while at most, until a packet that is held has been sent.
void log_bsv_udp_close(log_bsvnet_state* state);
/// The same: the output starts off.
void log_bsv_udp_init(log_bsvnet_state* state);
std::string log_bsv_udp_get_url(const log_bsvnet_state* state);

/// The binary log's sender, with the state as `user`. The caller holds the log's lock. While the socket is being
/// opened, the first packet is held and later ones are dropped.
void log_bsv_udp_send(int flags, const void* packet, size_t len, void* user);
