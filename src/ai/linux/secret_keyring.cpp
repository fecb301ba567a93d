#include <libsecret/secret.h>

#include "ai/keys.h"
#include "base/glib_handles.h"

namespace vorlin::ai {
namespace {

const SecretSchema* adminKeySchema() {
  static const SecretSchema schema = {
      "app.vorlin.desktop.AdminKey",
      SECRET_SCHEMA_NONE,
      {{"provider", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

std::string keyringError(const char* what, const GErrorSlot& err) {
  return std::string("the system keyring ") + what + " (" +
         (err.get() ? err.message() : "no answer") + ")";
}

class SecretKeyring final : public KeyStore {
 public:
  Status save(std::string_view provider, const std::string& key) override {
    const std::string p(provider);
    const std::string label = "Vorlin/" + p + "-admin-key";
    GErrorSlot err;
    if (!secret_password_store_sync(adminKeySchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                    key.c_str(), nullptr, err.out(), "provider", p.c_str(),
                                    nullptr)) {
      return Error{keyringError("could not store the key", err)};
    }
    return {};
  }

  Result<std::optional<std::string>> read(std::string_view provider) override {
    const std::string p(provider);
    GErrorSlot err;
    gchar* secret = secret_password_lookup_sync(adminKeySchema(), nullptr, err.out(), "provider",
                                                p.c_str(), nullptr);
    if (err.get()) return Error{keyringError("could not be read", err)};
    if (secret == nullptr) return std::optional<std::string>();
    std::optional<std::string> key;
    if (g_utf8_validate(secret, -1, nullptr)) key = secret;
    secret_password_free(secret);  // wipes it
    return key;
  }

  Status remove(std::string_view provider) override {
    const std::string p(provider);
    GErrorSlot err;
    if (secret_password_clear_sync(adminKeySchema(), nullptr, err.out(), "provider", p.c_str(),
                                   nullptr)) {
      return {};
    }
    if (err.get()) return Error{keyringError("could not remove the key", err)};
    return Error{"no key is stored in the system keyring"};
  }
};

}  // namespace

std::unique_ptr<KeyStore> systemKeyring() { return std::make_unique<SecretKeyring>(); }

}  // namespace vorlin::ai
