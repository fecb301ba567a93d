/*
 * Declares the windows_colors command, which answers null until its service is ready, and the
 * event that repeats its record.
 */
#include "colors/contract.h"

namespace vorlin::colors {

Contract contract() {
  return {
      "colors",
      {{"WindowsColors", "{ dark: boolean; accent: string; accentBase: string }"}},
      {{"windows_colors", {}, RunsOn::Main, "WindowsColors | null", BeforeReady::value(nullptr)}},
      {{"windows-colors", "WindowsColors | null", "windows_colors"}}};
}

}  // namespace vorlin::colors
