#pragma once

#include <unistd.h>

#include <memory>
#include <utility>

namespace vorlin {

// An owning pointer to a C library's object, released by the library's own function:
// Handle<pa_context, pa_context_unref>. Each library's aliases are in the header named after it.
template <auto Release>
struct ReleaseWith {
  template <typename T>
  void operator()(T* p) const {
    if (p) Release(p);
  }
};

template <typename T, auto Release>
using Handle = std::unique_ptr<T, ReleaseWith<Release>>;

}  // namespace vorlin

namespace vorlin {

// An owned file descriptor (-1: none), closed by its owner.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) reset(std::exchange(o.fd_, -1));
    return *this;
  }
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now and reports the error a deferred write may surface only here.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

// A wake-up another thread can give: an eventfd, readable from the first give() until drain().
// For a thread that sleeps in poll() or a main loop on its descriptor.
class Wakeup {
 public:
  Wakeup();
  int fd() const { return fd_.get(); }
  // Any thread.
  void give() const;
  // The sleeping thread, once it woke.
  void drain() const;

 private:
  UniqueFd fd_;
};

}  // namespace vorlin
