/*
 * Holds the names and version numbers that identify the application.
 */
#pragma once

namespace vorlin {

inline constexpr const char* kProductName = "Vorlin";
inline constexpr const char* kShortName = "vorlin";
// Changing this moves dataFolder(), so data saved under the old id is no longer found.
inline constexpr const char* kAppId = "app.vorlin.desktop";

// The version is the project's, from CMakeLists.txt.
inline constexpr const char* kVersion = VORLIN_VERSION;
inline constexpr unsigned kVersionMajor = VORLIN_VERSION_MAJOR;
inline constexpr unsigned kVersionMinor = VORLIN_VERSION_MINOR;
inline constexpr unsigned kVersionPatch = VORLIN_VERSION_PATCH;

}  // namespace vorlin
