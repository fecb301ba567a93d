#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ai/spend.h"
#include "base/command.h"
#include "base/result.h"

namespace vorlin::ai {

// Whether a provider's key is stored, as far as can be told without unlocking anything.
enum class KeyState : std::uint8_t { None, Stored, Locked };

// What reading a key stored in a locked keyring answers.
inline constexpr const char* kKeyringLocked = "the system keyring is locked";

// Where the admin keys are kept: one secret per provider, nowhere else. Only save, remove and
// unlock may ask the user (to unlock the keyring); a look never does.
class KeyStore {
 public:
  virtual ~KeyStore() = default;
  virtual Status save(std::string_view provider, const std::string& key) = 0;
  // The key, nothing when none is stored, or why it could not be read (kKeyringLocked).
  virtual Result<std::optional<std::string>> read(std::string_view provider) = 0;
  virtual Result<KeyState> state(std::string_view provider) = 0;
  // Fails also when no key is stored.
  virtual Status remove(std::string_view provider) = 0;
  // Asks the user to unlock the keyring that holds the key.
  virtual Status unlock(std::string_view provider) = 0;
  // Any thread: ends the looks under way and refuses later ones (quit). A question to the user
  // under way is left to the user: dismissing it from here would end a GNOME Keyring.
  virtual void cancel() = 0;
};

// The Secret Service of the session (GNOME Keyring, KWallet…) through libsecret.
std::unique_ptr<KeyStore> systemKeyring();

// The commands of the admin keys and the spend reports, on a key store and a way to reach the
// providers. Each may block (the keyring may ask the user to unlock it; reports go over the
// network): they run away from the interface thread.
class AiCommands {
 public:
  AiCommands(KeyStore& store, Endpoints at, SecretFetch fetch)
      : store_(store), at_(std::move(at)), fetch_(std::move(fetch)) {}

  CommandResult saveKey(std::string_view provider, std::string_view key);
  // true, false, or "locked": stored in a keyring that is locked (read without unlocking it).
  CommandResult keyStatus(std::string_view provider);
  CommandResult deleteKey(std::string_view provider);
  CommandResult unlockKey(std::string_view provider);
  CommandResult spend(std::string_view provider);

 private:
  KeyStore& store_;
  const Endpoints at_;
  const SecretFetch fetch_;
};

}  // namespace vorlin::ai
