#include "base/events.h"

#include <algorithm>
#include <cstdio>

namespace vorlin {

void Events::emit(std::string_view name, const Json& payload) const {
  if (!declared_.empty() &&
      std::find(declared_.begin(), declared_.end(), name) == declared_.end()) {
    std::fprintf(stderr, "vorlin: the event '%.*s' is not in the contract\n",
                 static_cast<int>(name.size()), name.data());
    return;
  }
  if (!sink_) return;  // no page yet: events before the interface subscribes are lost anyway
  sink_(name, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace vorlin
