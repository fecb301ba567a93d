#include "ai/contract.h"

namespace vorlin::ai {

Contract contract() {
  const auto keys = BeforeReady::notReady("key store not ready");
  const ArgSpec provider{"provider", ArgType::String};
  return {"ai",
          {{"KeyStatus", R"(boolean | "locked")",
            "Stored, not stored, or stored in a keyring that is locked (looked at without "
            "unlocking)."},
           {"SpendRecord", "{ amountUsd: number; since: string; note: string }"}},
          {
              // The coding tool's limits file as it was written, or null.
              {"ai_claude_limits",
               {},
               RunsOn::Main,
               "Record<string, unknown> | null",
               BeforeReady::value(nullptr)},
              {"ai_statusline_command",
               {},
               RunsOn::Main,
               "string",
               BeforeReady::notReady("status-line command not ready")},
              {"ai_key_save", {provider, {"key", ArgType::String}}, RunsOn::Async, "null", keys},
              {"ai_key_status", {provider}, RunsOn::Async, "KeyStatus", keys},
              {"ai_key_delete", {provider}, RunsOn::Async, "null", keys},
              // Asks the user to unlock the keyring that holds the key.
              {"ai_key_unlock", {provider}, RunsOn::Async, "null", keys},
              {"ai_spend",
               {provider},
               RunsOn::Async,
               "SpendRecord",
               BeforeReady::notReady("spend reports not ready")},
          },
          {}};
}

}  // namespace vorlin::ai
