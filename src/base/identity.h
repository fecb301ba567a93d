#pragma once

namespace vorlin {

inline constexpr const char* kProductName = "Vorlin";
inline constexpr const char* kShortName = "vorlin";
inline constexpr const char* kVersion = "0.3.0";
inline constexpr const char* kAppId = "app.vorlin.desktop";

}  // namespace vorlin
