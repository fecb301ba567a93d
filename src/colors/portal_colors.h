#pragma once

#include <functional>

#include "app/json.h"

namespace vorlin::colors {

// The desktop's look from the XDG desktop portal's Settings interface (org.freedesktop.appearance),
// with the GTK theme deciding where the portal has no preference. Main thread only.
class PortalColors {
 public:
  // Subscribes to SettingChanged; every notification in the appearance namespace calls
  // `onChange` with fresh colours. Without a session bus or portal nothing is ever called.
  explicit PortalColors(std::function<void(const Json&)> onChange);
  PortalColors(const PortalColors&) = delete;
  PortalColors& operator=(const PortalColors&) = delete;

  // "windows_colors": the colours now, or null when the portal cannot be reached.
  Json read() const;

 private:
  struct Impl;
  Impl* impl_;  // lives for the whole run, like the subscription
};

}  // namespace vorlin::colors
