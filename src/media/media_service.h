#pragma once

#include <memory>

#include "base/service.h"
#include "media/media_players.h"

namespace vorlin::media {

// "media_current", "media_command" and the "media" event, from the MPRIS players of the
// session bus.
std::unique_ptr<Service> startMedia(const ServiceContext& ctx);
// The same with other players (the unit tests' fake).
std::unique_ptr<Service> startMedia(const ServiceContext& ctx, const MediaPlayersFactory& players);

}  // namespace vorlin::media
