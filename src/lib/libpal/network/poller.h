// Watches many sockets from one thread. It has no lock: other threads may call only os_poller_spak and os_poller_kill.
#pragma once

#include <cstdint>

#include "libpal/basic/owner.h"
#include "libpal/network/socket.h"

inline constexpr uint32_t OS_POLLER_READ = 0x1;
inline constexpr uint32_t OS_POLLER_WRITE = 0x2;
inline constexpr uint32_t OS_POLLER_EDGE = 0x10;     ///< Report changes only. The select back-end cannot.
inline constexpr uint32_t OS_POLLER_ONESHOT = 0x20;  ///< Remove the object before its callback runs.
inline constexpr uint32_t OS_POLLER_ERROR = 0x200;   ///< Only reported: the socket had a pending error.

inline constexpr uint8_t OS_POLLER_OBJECT_SOCKET = 1;
inline constexpr uint8_t OS_POLLER_OBJECT_PROC = 3;  ///< Always refused.

inline constexpr uint16_t OS_POLLER_TYPE_SELECT = 5;

struct os_poller;

struct os_poller_object {
  uint8_t type;
  os_socket handle;
};

/// May insert, modify and remove any object, also one whose event is still to come in this pass.
using os_poller_func = void (*)(os_poller* poller, const os_poller_object* object, uint32_t events, void* user);

/// What the record of every back-end starts with.
struct os_poller {
  void* priv;
  uint16_t type;
  uint16_t support;
  void (*exit)(os_poller* poller);
  void (*kill)(os_poller* poller);
  void (*spak)(os_poller* poller);
  int (*wait)(os_poller* poller, os_poller_func func, int timeout_ms);
  bool (*insert)(os_poller* poller, const os_poller_object* object, uint32_t events, void* user);
  bool (*remove)(os_poller* poller, const os_poller_object* object);
  bool (*modify)(os_poller* poller, const os_poller_object* object, uint32_t events, void* user);
  void (*attach)(os_poller* poller);
};

[[nodiscard]] os_poller* os_poller_init(void* priv);
void os_poller_exit(os_poller* poller);
using os_poller_ptr = pl_owner<os_poller, os_poller_exit>;

void* os_poller_priv(const os_poller* poller);
uint16_t os_poller_type(const os_poller* poller);
bool os_poller_support(const os_poller* poller, uint32_t events);
void os_poller_attach(os_poller* poller);

/// A socket that is there already gets the new events and word. A descriptor of 1024 or more is refused.
[[nodiscard]] bool os_poller_insert(os_poller* poller, const os_poller_object* object, uint32_t events, void* user);
[[nodiscard]] bool os_poller_modify(os_poller* poller, const os_poller_object* object, uint32_t events, void* user);
bool os_poller_remove(os_poller* poller, const os_poller_object* object);

/// Calls `func` for each ready socket and answers how many; 0 after the time-out or a wake-up; -1 after a kill or a
/// failure. A negative time-out has no limit, and one of 0 does not even look at the sockets.
int os_poller_wait(os_poller* poller, os_poller_func func, int timeout_ms);
/// Wakes the current or the next wait.
void os_poller_spak(os_poller* poller);
/// Makes the current or the next wait answer -1.
void os_poller_kill(os_poller* poller);
