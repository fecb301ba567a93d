#include "net/web_service.h"

#include <gio/gio.h>

#include "base/glib_handles.h"
#include "base/log.h"
#include "net/fetch.h"

namespace vorlin::net {
namespace {

class WebService final : public Service {
 public:
  explicit WebService(const ServiceContext& ctx) {
    ctx.commands.setHandler("fetch_calendar", [](const Json& a) {
      auto r = fetchCalendar(a["url"].get<std::string>());
      return r ? CommandResult::value(*r) : CommandResult::error(r.error());
    });
    ctx.commands.setHandler("open_url", [](const Json& a) {
      const auto& url = a["url"].get_ref<const std::string&>();
      if (Status ok = checkOpenUrl(url); !ok) return CommandResult::error(ok.error());
      // The desktop's default handler for https, through GIO: no shell sees the link.
      GErrorSlot err;
      if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, err.out())) {
        // The message may quote the link, which can hold a meeting's password.
        logWarning("could not open a link (" + std::string(g_quark_to_string(err.get()->domain)) +
                   " " + std::to_string(err.get()->code) + ")");
        return CommandResult::error("could not open");
      }
      return CommandResult::value();
    });
  }

  // A calendar download may take two minutes; quitting does not wait for it.
  void quitting() override { cancelTransfers(); }
};

}  // namespace

std::unique_ptr<Service> startWeb(const ServiceContext& ctx) {
  return std::make_unique<WebService>(ctx);
}

}  // namespace vorlin::net
