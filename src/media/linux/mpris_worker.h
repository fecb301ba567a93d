#pragma once

#include <glib.h>

#include <functional>
#include <memory>
#include <string>

#include "base/json.h"
#include "media/media_core.h"
#include "media/media_players.h"

namespace vorlin::media {

struct MprisHooks {
  std::function<void(const Json&)> emit;  // "media" with the new record
};

// The media worker: one thread that follows the MPRIS players on the session bus through its own
// connection and main context, and passes commands on to the current one.
class MprisWorker final : public MediaPlayers {
 public:
  // `address`: the bus to watch; empty for the user's session bus.
  MprisWorker(std::string address, MprisHooks hooks);
  ~MprisWorker() override;  // stops and joins its thread
  MprisWorker(const MprisWorker&) = delete;
  MprisWorker& operator=(const MprisWorker&) = delete;

  // Queues a command for the current player; its outcome arrives as a "media" event.
  void command(MediaCommand cmd) override;
  // The last record sent (null before the first). Any thread.
  Json current() const override;

  class Loop;

 private:
  std::unique_ptr<Loop> loop_;
};

// What a player publishes, from its root and player interfaces' properties (two a{sv}; anything
// else reads as nothing).
PlayerProps readPlayerProperties(GVariant* root, GVariant* player);

// The artwork file behind a file:// address, as a data URL: a regular file of at most the
// artwork limit. A file that is gone (a browser's temporary copy) gives none.
std::optional<std::string> readArtworkFile(const std::string& uri);

}  // namespace vorlin::media
