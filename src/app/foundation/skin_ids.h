#pragma once

#include <cstdint>

// The skins that the media and output panels load, and the reference colours by which they find
// their elements in them. The skins themselves are described with the window layer's resources;
// these are the names the code uses for them.
namespace fw::skins {

// The video output panel: its two summary labels and two summary values, in this order.
inline constexpr uint32_t kVideoOutputPanel = 6043;
inline constexpr uint32_t kVideoOutputSummaryLabel1 = 0x464646;
inline constexpr uint32_t kVideoOutputSummaryLabel2 = 0x505050;
inline constexpr uint32_t kVideoOutputSummaryValue1 = 0x5A5A5A;
inline constexpr uint32_t kVideoOutputSummaryValue2 = 0x646464;

// The Windows Media and RealMedia output panel: two mode radio buttons, two player buttons, two labels.
inline constexpr uint32_t kWebOutputPanel = 6049;
inline constexpr uint32_t kWebOutputModeButton1 = 0xFF5A00;
inline constexpr uint32_t kWebOutputModeButton2 = 0xFF6400;
inline constexpr uint32_t kWebOutputPlayerButton1 = 0xFF4600;
inline constexpr uint32_t kWebOutputPlayerButton2 = 0xFF6E00;
inline constexpr uint32_t kWebOutputLabel1 = 0x5A5A5A;
inline constexpr uint32_t kWebOutputLabel2 = 0x646464;

// The delete-captured-files dialog, through the shared dialog skin: the look of its OK and delete
// buttons.
inline constexpr uint32_t kDeleteCapturedDialog = 6052;
inline constexpr uint32_t kDialogButton = 0xFF1400;

// The album pictures of a sound file, loaded as bitmaps by name.
inline constexpr char kAlbumSnapshotWave[] = "ALBUM_SNAPSHOT_WAVE";
inline constexpr char kAlbumSnapshotWaveSelected[] = "ALBUM_SNAPSHOT_WAVE_SELECTED";

}  // namespace fw::skins
