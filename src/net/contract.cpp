/*
 * Declares the two web commands, each taking a URL: the calendar fetch answers a string
 * asynchronously, the link opening runs on the main thread.
 */
#include "net/contract.h"

namespace vorlin::net {

Contract contract() {
  const auto notReady = BeforeReady::notReady("web access not ready");
  return {"net",
          {},
          {
              // The feed's text.
              {"fetch_calendar", {{"url", ArgType::String}}, RunsOn::Async, "string", notReady},
              {"open_url", {{"url", ArgType::String}}, RunsOn::Main, "null", notReady},
          },
          {}};
}

}  // namespace vorlin::net
