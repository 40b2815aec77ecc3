// The process-wide event loop for server sockets. Its callbacks run on the thread "listen".
//
// Any thread may register, delete and set parameters. Another thread than the loop's waits for the running callback to
// return, so it must hold no lock that a callback takes; in return, a deleted record is never called again.
#pragma once

#include <cstdint>

#include "libpal/network/poller.h"
#include "libpal/network/socket.h"

struct sock_event;

struct sock_env_param {
  int new_idle_ms;              ///< A connection without any event so far is closed after this long; 0 for never.
  int used_idle_ms;             ///< The same, after its latest event.
  void (*periodic)(void* arg);  ///< After every round, and so at least once a second. May be null.
  void* periodic_arg;
};

/// These two belong to one thread, which is not the loop's. A failure to start ends the process.
int sock_env_init();
/// Frees every record. The sockets stay open. Called from the loop's own thread, it does nothing and answers -1.
int sock_env_exit();
int sock_env_set_param(const sock_env_param* param);

/// `events` are the poller's. A procedure that answers a negative value has closed its socket, and is deleted.
using sock_event_fn = int (*)(os_socket sock, uint32_t events, void* user);
using sock_ready_fn = void (*)(os_socket sock, const os_ipaddr* peer, void* arg);
using sock_worker_fn = int (*)(os_socket sock);

// A registration replaces any earlier one of its socket. One that is refused closes the socket and answers null.

sock_event* sock_add_event_proc(os_socket sock, uint32_t events, sock_event_fn proc, void* user);
/// Only for a record of sock_add_event_proc. The socket stays open.
int sock_del_event_proc(sock_event* event);

/// Calls `callback`, without a peer, whenever `sock` is readable.
sock_event* sock_add_user_event(os_socket sock, sock_ready_fn callback, void* arg);
/// Hands each connection of a listening socket over to `callback`.
sock_event* sock_add_listener(os_socket sock, sock_ready_fn callback, void* arg);
/// Hands each over to `worker`, on a new thread that is named after `name`. The text must outlive the loop.
sock_event* sock_add_worker_listener(os_socket sock, const char* name, sock_worker_fn worker);
