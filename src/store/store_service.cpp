/*
 * Binds the store's two commands to loadJson and saveJson on the data folder, and reports a
 * damaged file that was renamed as an event carrying its new path.
 */
#include "store/store_service.h"

#include "store/store.h"

namespace vorlin::store {
namespace {

class StoreService final : public Service {
 public:
  explicit StoreService(const ServiceContext& ctx) {
    // The folder is copied into the handler but events is held by reference, so it must outlive
    // the handler.
    ctx.commands.setHandler(
        "load_json", [folder = ctx.dataFolder, &events = ctx.events](const Json& a) {
          const auto& name = a["name"].get_ref<const std::string&>();
          return loadJson(name, folder, [&](const std::filesystem::path& p) {
            events.emit("store-kept-aside", Json{{"store", name}, {"path", p.string()}});
          });
        });
    ctx.commands.setHandler("save_json", [folder = ctx.dataFolder](const Json& a) {
      return saveJson(a["name"].get_ref<const std::string&>(), a["value"], folder);
    });
  }
};

}  // namespace

std::unique_ptr<Service> startStore(const ServiceContext& ctx) {
  return std::make_unique<StoreService>(ctx);
}

}  // namespace vorlin::store
