// The mic guard mode, loaded by the executable only for "--mic-guard", so that the other short
// mode never maps the sound-server library.
#include "mic/guard.h"

extern "C" __attribute__((visibility("default"))) int vorlin_guard_main(unsigned pid,
                                                                        const char* marker) {
  return vorlin::mic::runGuard(pid, marker);
}
