#include "shelf/contract.h"

namespace vorlin::shelf {

Contract contract() {
  const auto notReady = BeforeReady::notReady("file shelf not ready");
  return {
      "shelf",
      {{"ShelfItem", R"({
  path: string;
  name: string;
  size: number;
  isDir: boolean;
  iconUrl: string | null;
})"}},
      {
          {"describe_files",
           {{"paths", ArgType::StringList}},
           RunsOn::Async,
           "ShelfItem[]",
           notReady},
          // What the drop target did with them: "copy", "move", "link" or "none".
          {"start_drag_out", {{"paths", ArgType::StringList}}, RunsOn::Async, "string", notReady},
          {"open_path", {{"path", ArgType::String}}, RunsOn::Main, "null", notReady},
      },
      {}};
}

}  // namespace vorlin::shelf
