#pragma once

#include <atomic>
#include <cstdint>

namespace vorlin {

// What the window code and the full-screen watcher share: word-sized values, no lock.
struct IslandState {
  std::atomic<uint32_t> width{0};  // last requested size, logical pixels
  std::atomic<uint32_t> height{0};
  std::atomic<bool> hiddenByUser{false};       // tray
  std::atomic<bool> hiddenByInterface{false};  // "set_island_visible"
};

}  // namespace vorlin
