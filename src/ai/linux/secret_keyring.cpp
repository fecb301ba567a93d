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

using HashTablePtr = Handle<GHashTable, g_hash_table_unref>;

void freeItems(GList* items) { g_list_free_full(items, g_object_unref); }
using ItemList = Handle<GList, freeItems>;

// The calls that may ask the user (save, remove, unlock) take no cancellable: cancelled, libsecret
// dismisses the prompt, and GNOME Keyring 42 aborts on a dismissed unlock ("perform_next_unlock:
// assertion failed: (!self->current)", seen with Debian 12's 42.1). Their owner lets them run out
// instead. Looks (the searches) are cancelled at quit.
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

  // Only the items that are unlocked give their secret: a look never asks the user to unlock.
  Result<std::optional<std::string>> read(std::string_view provider) override {
    auto items = search(provider, SECRET_SEARCH_LOAD_SECRETS);
    if (!items) return Error{items.error()};
    bool locked = false;
    for (GList* i = items->get(); i != nullptr; i = i->next) {
      auto* item = SECRET_ITEM(i->data);
      if (secret_item_get_locked(item)) {
        locked = true;
        continue;
      }
      SecretValue* value = secret_item_get_secret(item);
      if (value == nullptr) continue;
      std::optional<std::string> key;
      if (const gchar* text = secret_value_get_text(value)) key = text;
      secret_value_unref(value);  // wipes it once the last reference goes
      return key;
    }
    if (locked) return Error{kKeyringLocked};
    return std::optional<std::string>();
  }

  Result<KeyState> state(std::string_view provider) override {
    auto items = search(provider, SECRET_SEARCH_NONE);
    if (!items) return Error{items.error()};
    KeyState state = KeyState::None;
    for (GList* i = items->get(); i != nullptr; i = i->next) {
      if (!secret_item_get_locked(SECRET_ITEM(i->data))) return KeyState::Stored;
      state = KeyState::Locked;
    }
    return state;
  }

  Status remove(std::string_view provider) override {
    // A locked item cannot be deleted: the user, who asked for the removal, is asked to unlock.
    if (auto st = state(provider); st && *st == KeyState::Locked) {
      if (auto unlocked = unlock(provider); !unlocked) return unlocked;
    }
    const std::string p(provider);
    GErrorSlot err;
    if (secret_password_clear_sync(adminKeySchema(), nullptr, err.out(), "provider", p.c_str(),
                                   nullptr)) {
      return {};
    }
    if (err.get()) return Error{keyringError("could not remove the key", err)};
    return Error{"no key is stored in the system keyring"};
  }

  Status unlock(std::string_view provider) override {
    auto items = search(provider, SECRET_SEARCH_NONE);
    if (!items) return Error{items.error()};
    if (items->get() == nullptr) return Error{"no key is stored in the system keyring"};
    GErrorSlot err;
    GList* unlocked = nullptr;
    gint count = secret_service_unlock_sync(nullptr, items->get(), nullptr, &unlocked, err.out());
    ItemList done(unlocked);
    if (err.get()) return Error{keyringError("was not unlocked", err)};
    if (count <= 0) return Error{"the system keyring stays locked"};
    return {};
  }

  void cancel() override { g_cancellable_cancel(cancel_.get()); }

 private:
  // Every item of the provider's key, locked ones too, each with its secret only when asked for
  // and unlocked.
  Result<ItemList> search(std::string_view provider, SecretSearchFlags flags) {
    // libsecret keeps one connection to the service; each thread's call takes a reference to it.
    GErrorSlot serviceErr;
    GObjectPtr<SecretService> service(
        secret_service_get_sync(SECRET_SERVICE_NONE, cancel_.get(), serviceErr.out()));
    if (!service) return Error{keyringError("could not be reached", serviceErr)};
    const std::string p(provider);
    HashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("provider"),
                        const_cast<char*>(p.c_str()));
    GErrorSlot err;
    GList* items = secret_service_search_sync(
        service.get(), adminKeySchema(), attributes.get(),
        static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_ALL), cancel_.get(), err.out());
    if (err.get()) return Error{keyringError("could not be read", err)};
    return ItemList(items);
  }

  GObjectPtr<GCancellable> cancel_{g_cancellable_new()};
};

}  // namespace

std::unique_ptr<KeyStore> systemKeyring() { return std::make_unique<SecretKeyring>(); }

}  // namespace vorlin::ai
