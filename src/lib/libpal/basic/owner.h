// Owners for what the plain interfaces hand out, so that an early return needs no clean-up.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

/// Runs a function at the end of its scope.
template <typename Action>
class [[nodiscard]] scope_exit {
 public:
  explicit scope_exit(Action action) : action_(std::move(action)) {}
  scope_exit(const scope_exit&) = delete;
  scope_exit& operator=(const scope_exit&) = delete;
  ~scope_exit() {
    if (armed_) action_();
  }

  void dismiss() { armed_ = false; }

 private:
  Action action_;
  bool armed_ = true;
};

/// Puts errno back at the end of its scope.
class errno_guard {
 public:
  errno_guard() = default;
  errno_guard(const errno_guard&) = delete;
  errno_guard& operator=(const errno_guard&) = delete;
  ~errno_guard() { errno = saved_; }

  int saved() const { return saved_; }

 private:
  int saved_ = errno;
};

/// Keeps errno, so that the clean-up after a failure does not hide its cause.
template <auto Release>
struct pl_releaser {
  template <typename T>
  void operator()(T* object) const {
    const errno_guard keep;
    static_cast<void>(Release(object));
  }
};

/// Owns a T that `Release` gives back: `using str_buf_ptr = pl_owner<str_buf, str_buf_free>;`
/// Where the result of `Release` matters, call it on `release()`.
template <typename T, auto Release>
using pl_owner = std::unique_ptr<T, pl_releaser<Release>>;

/// Owns a descriptor. Closing keeps errno.
class unique_fd {
 public:
  unique_fd() = default;
  explicit unique_fd(int fd) : fd_(fd) {}
  unique_fd(unique_fd&& other) noexcept : fd_(other.release()) {}
  unique_fd& operator=(unique_fd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~unique_fd() { reset(); }

  explicit operator bool() const { return fd_ >= 0; }
  int get() const { return fd_; }
  [[nodiscard]] int release() { return std::exchange(fd_, -1); }

  void reset(int fd = -1) {
    const errno_guard keep;
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};
