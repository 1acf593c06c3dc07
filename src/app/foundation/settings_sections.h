#pragma once

// The registry sections of the stored movie formats. Only the files that define Settings's members
// include this.

namespace fw::settings_section {

constexpr char kMakeMovie[] = "Make movie";
constexpr char kMakeMpeg[] = "Make mpeg";
constexpr char kMakeDisc[] = "Make disc";
constexpr char kCapture[] = "Capture";
constexpr char kCaptureMpeg[] = "Capture mpeg";

}  // namespace fw::settings_section
