#include "ai/keys.h"

#include <chrono>

namespace vorlin::ai {

CommandResult AiCommands::saveKey(std::string_view provider, std::string_view pasted) {
  auto key = adminKey(provider, pasted);
  if (!key) return CommandResult::error("that is not an admin key for this provider");
  auto saved = store_.save(provider, *key);
  return saved ? CommandResult::value() : CommandResult::error(saved.error());
}

CommandResult AiCommands::keyStatus(std::string_view provider) {
  if (!knownProvider(provider)) return CommandResult::value(false);
  auto state = store_.state(provider);
  if (!state || *state == KeyState::None) return CommandResult::value(false);
  return *state == KeyState::Locked ? CommandResult::value("locked") : CommandResult::value(true);
}

CommandResult AiCommands::unlockKey(std::string_view provider) {
  if (!knownProvider(provider)) return CommandResult::error("unknown provider");
  auto unlocked = store_.unlock(provider);
  return unlocked ? CommandResult::value() : CommandResult::error(unlocked.error());
}

CommandResult AiCommands::deleteKey(std::string_view provider) {
  if (!knownProvider(provider)) return CommandResult::error("unknown provider");
  auto removed = store_.remove(provider);
  return removed ? CommandResult::value() : CommandResult::error(removed.error());
}

CommandResult AiCommands::spend(std::string_view provider) {
  if (!knownProvider(provider)) return CommandResult::error("unknown provider");
  auto key = store_.read(provider);
  if (!key) return CommandResult::error(key.error());
  const auto& stored = key.value();
  if (!stored) return CommandResult::error("no key saved");
  auto report = spendReport(provider, *stored, at_, fetch_, std::chrono::system_clock::now());
  return report ? CommandResult::value(std::move(report).value())
                : CommandResult::error(report.error());
}

}  // namespace vorlin::ai
