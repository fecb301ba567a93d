#include "ai/ai_service.h"

#include "ai/keys.h"

namespace vorlin::ai {
namespace {

class AiService final : public Service {
 public:
  explicit AiService(const ServiceContext& ctx)
      : store_(systemKeyring()),
        // Only the providers' own hosts, and only through the request made for secrets.
        commands_(*store_, Endpoints{}, [](const std::string& url, const net::Headers& h) {
          return net::fetchWithSecret(url, h);
        }) {
    auto text = [](const Json& a, const char* k) -> std::string_view {
      return a[k].get_ref<const std::string&>();
    };
    ctx.commands.setHandler("ai_key_save", [this, text](const Json& a) {
      return commands_.saveKey(text(a, "provider"), text(a, "key"));
    });
    ctx.commands.setHandler("ai_key_status", [this, text](const Json& a) {
      return commands_.keyStatus(text(a, "provider"));
    });
    ctx.commands.setHandler("ai_key_delete", [this, text](const Json& a) {
      return commands_.deleteKey(text(a, "provider"));
    });
    ctx.commands.setHandler(
        "ai_spend", [this, text](const Json& a) { return commands_.spend(text(a, "provider")); });
  }

 private:
  std::unique_ptr<KeyStore> store_;
  AiCommands commands_;
};

}  // namespace

std::unique_ptr<Service> startAi(const ServiceContext& ctx) {
  return std::make_unique<AiService>(ctx);
}

}  // namespace vorlin::ai
