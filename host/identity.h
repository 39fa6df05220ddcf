// Fixed identity of the program, shared by start-up, settings and updater.
#pragma once

namespace tessel::host {

inline constexpr const char* kProductName = "Tessel";
inline constexpr const char* kAppIdentifier = "com.tessel.app";
inline constexpr const char* kHostVersion = "0.2.1";
inline constexpr const char* kAutostartArgument = "--autostart";
inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kDockWindowLabel = "dock";
// Local storage and IndexedDB are keyed by origin: never change it.
inline constexpr const char* kAppOrigin = "tessel://localhost";

}  // namespace tessel::host
