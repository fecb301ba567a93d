#pragma once

namespace vorlin {

inline constexpr const char* kProductName = "Vorlin";
inline constexpr const char* kShortName = "vorlin";
inline constexpr const char* kAppId = "app.vorlin.desktop";
// The installed desktop entry is app.vorlin.desktop, so the desktop knows the app by this id
// (the desktop portals look the entry up by it).
inline constexpr const char* kDesktopId = "app.vorlin";

// The version is the project's, from CMakeLists.txt.
inline constexpr const char* kVersion = VORLIN_VERSION;
inline constexpr unsigned kVersionMajor = VORLIN_VERSION_MAJOR;
inline constexpr unsigned kVersionMinor = VORLIN_VERSION_MINOR;
inline constexpr unsigned kVersionPatch = VORLIN_VERSION_PATCH;

}  // namespace vorlin
