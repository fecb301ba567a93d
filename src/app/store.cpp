#include "app/store.h"

#include "base/files.h"

namespace vorlin {

Result<std::filesystem::path> storePath(std::string_view name,
                                        const std::filesystem::path& folder) {
  if (name != "settings" && name != "shelf") return Error{"unknown store"};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Error{systemErrorText(ec.value())};
  return folder / (std::string(name) + ".json");
}

std::string prettyJson(const Json& value) {
  // The sorted flavour keeps object members in a std::map: they come out in byte order at every
  // level, whatever order the interface sent them in.
  auto sorted = nlohmann::json::parse(value.dump(-1, ' ', false, Json::error_handler_t::replace));
  return sorted.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

CommandResult loadJson(std::string_view name, const std::filesystem::path& folder) {
  auto path = storePath(name, folder);
  if (!path) return CommandResult::error(path.error());
  // A file far over what a save may write was not written by us: treat it as damaged.
  auto text = readWholeFile(*path, 16 * kStoreLimit);
  if (!text || tooDeep(*text)) return CommandResult::value(nullptr);
  // The parser refuses invalid UTF-8 and trailing garbage, which both count as damage.
  auto value = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  return CommandResult::value(value.is_discarded() ? Json(nullptr) : value);
}

CommandResult saveJson(std::string_view name, const Json& value,
                       const std::filesystem::path& folder) {
  auto path = storePath(name, folder);
  if (!path) return CommandResult::error(path.error());
  // The compact text is never longer than the stored one: a value far too large is refused
  // before the costly sorted, indented form is made.
  if (value.dump(-1, ' ', false, Json::error_handler_t::replace).size() > kStoreLimit) {
    return CommandResult::error("too large");
  }
  std::string text = prettyJson(value);
  if (text.size() > kStoreLimit) return CommandResult::error("too large");
  if (auto written = writeFileAtomically(*path, text, Durability::Durable); !written) {
    return CommandResult::error(written.error());
  }
  return CommandResult::value(nullptr);
}

}  // namespace vorlin
