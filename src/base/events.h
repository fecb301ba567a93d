#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace vorlin {

// Back-end → interface events. emit() may be called from any thread; the payload is turned
// into text right there, so later changes to the caller's data cannot leak into it. The sink
// (the host's bridge) carries the text to the page on the main thread.
class Events {
 public:
  using Sink = std::function<void(std::string_view name, std::string payload)>;

  // `declared`: the events of the contract; empty for any name (tests of one service).
  explicit Events(Sink sink, std::vector<std::string> declared = {})
      : sink_(std::move(sink)), declared_(std::move(declared)) {}

  // An event outside the contract is a programming error: it is said on standard error and not
  // sent, as the interface would not know it.
  void emit(std::string_view name, const Json& payload = nullptr) const;

 private:
  const Sink sink_;
  const std::vector<std::string> declared_;
};

}  // namespace vorlin
