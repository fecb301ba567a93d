#include "store/contract.h"

namespace vorlin::store {

Contract contract() {
  const auto notReady = BeforeReady::notReady("settings store not ready");
  const ArgSpec name{"name", ArgType::String};  // "settings" or "shelf"
  return {"store",
          {},
          {
              // The stored value, or null for a missing or damaged file.
              {"load_json", {name}, RunsOn::Main, "unknown", notReady},
              {"save_json", {name, {"value", ArgType::Any}}, RunsOn::Main, "null", notReady},
          },
          {
              // A damaged file was renamed out of the way (to `path`) before its store started
              // again from nothing.
              {"store-kept-aside", "{ store: string; path: string }"},
          }};
}

}  // namespace vorlin::store
