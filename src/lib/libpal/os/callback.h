// A procedure together with its user data.
#pragma once

struct os_callback {
  int (*proc)(void* a, void* b, void* user, void* c);
  void* user;
};

inline int os_callback_call(const os_callback* callback, void* a, void* b, void* c) {
  return callback->proc(a, b, callback->user, c);
}

/// For a slot that has nothing to do.
inline void os_nop() {}
