#pragma once

#include <functional>
#include <memory>

#include "base/json.h"
#include "media/media_core.h"

namespace vorlin::media {

// The media service's seam: the players of the desktop as the service sees them. The Linux side
// is the MPRIS worker; the unit tests give a fake.
class MediaPlayers {
 public:
  virtual ~MediaPlayers() = default;
  // The last record sent (null before the first and while nothing plays). Any thread.
  virtual Json current() const = 0;
  // For the current player; its outcome arrives as a new record.
  virtual void command(MediaCommand cmd) = 0;
};

// Makes the players, which call `emit` with each new record from their own thread.
using MediaPlayersFactory =
    std::function<std::unique_ptr<MediaPlayers>(std::function<void(const Json&)> emit)>;

}  // namespace vorlin::media
