#include "store/store.h"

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

Result<std::filesystem::path> keepAside(const std::filesystem::path& file) {
  std::error_code ec;
  auto named = [&](int n) {
    auto p = file;
    p += n == 0 ? ".broken" : ".broken." + std::to_string(n);
    return p;
  };
  // The latest few: .broken is the newest, .broken.2 the oldest kept.
  for (int n = kKeptAside - 1; n > 0; --n) {
    if (std::filesystem::exists(named(n - 1), ec))
      std::filesystem::rename(named(n - 1), named(n), ec);
  }
  std::filesystem::rename(file, named(0), ec);
  if (ec) return Error{systemErrorText(ec.value())};
  return named(0);
}

CommandResult loadJson(std::string_view name, const std::filesystem::path& folder,
                       const std::function<void(const std::filesystem::path&)>& keptAside) {
  auto path = storePath(name, folder);
  if (!path) return CommandResult::error(path.error());
  std::error_code ec;
  if (!std::filesystem::exists(*path, ec)) return CommandResult::value(nullptr);
  // A file far over what a save may write was not written by us: treat it as damaged.
  auto text = readWholeFile(*path, 16 * kStoreLimit);
  // The parser refuses invalid UTF-8 and trailing garbage, which both count as damage.
  Json value = text && !tooDeep(*text) ? Json::parse(*text, nullptr, /*allow_exceptions=*/false)
                                       : Json(Json::value_t::discarded);
  if (!value.is_discarded()) return CommandResult::value(std::move(value));
  // The next save would replace what the user may have written by hand: it is kept aside first.
  if (auto kept = keepAside(*path); kept && keptAside) keptAside(*kept);
  return CommandResult::value(nullptr);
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
