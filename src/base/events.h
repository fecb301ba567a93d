#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vorlin {

// Back-end → interface events. emit() may be called from any thread; the payload is turned
// into text right there, so later changes to the caller's data cannot leak into it. The sink
// (the host's bridge) carries the text to the page on the main thread.
class Events {
 public:
  using Sink = std::function<void(std::string_view name, std::string payload)>;

  explicit Events(Sink sink) : sink_(std::move(sink)) {}

  void emit(std::string_view name, const Json& payload = nullptr) const;

 private:
  const Sink sink_;
};

}  // namespace vorlin
