#include "base/events.h"

namespace vorlin {

void Events::emit(std::string_view name, const Json& payload) const {
  if (!sink_) return;  // no page yet: events before the interface subscribes are lost anyway
  sink_(name, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace vorlin
