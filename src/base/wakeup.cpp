#include <sys/eventfd.h>

#include <cstdint>

#include "base/handle.h"

namespace vorlin {

Wakeup::Wakeup() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void Wakeup::give() const {
  uint64_t one = 1;
  // Only fails when the counter is full, which wakes the sleeper as well.
  (void)!::write(fd_.get(), &one, sizeof one);
}

void Wakeup::drain() const {
  uint64_t n;
  while (::read(fd_.get(), &n, sizeof n) > 0) {
  }
}

}  // namespace vorlin
