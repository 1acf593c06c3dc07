#pragma once

// The subpicture side of a still DVD menu: the page's 8-bit highlight bitmap, drawn in three colour
// states, becomes one run-length coded subpicture unit with its display control sequence, the
// button highlight information of the navigation packs, and the 16-colour palette of the menu's
// program chain. All of it goes into the subpicture input file that the multiplexer reads:
//
//   0   u32 LE  number of units (1)
//   4   u32 LE  first byte of the highlight data (0: none)
//   8   u32 LE  last byte of the highlight data (inclusive; 0: none)
//   12  64      palette: 16 entries of 0, Y, Cr, Cb (the program chain's colour table as stored)
//   76  12      the unit's entry: first byte, last byte (inclusive), presentation time 0
//   88  ...     the unit, then the highlight data
//
// The highlight data is the highlight information of a navigation pack's PCI in the disc's own
// layout (694 bytes from the PCI's byte 0x60): general information, the button colour table and 36
// button entries, big-endian. Its three times (highlight start and end, button select end) are left
// zero for the highlight merge, which knows the VOB's times.
//
// Palette use: entries 0-3 colour the normal state (and so the unit itself), 4-7 the selected state,
// 8-11 the activated state; every button uses colour table 1.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fw::discmenu {

// The highlight states of a menu button, as the disc producer numbers them: the bitmap's palette
// groups 0, 1 and 2 go to states 2, 1 and 0.
enum DVD_HL_STATE : int {
    kHighlightNormal = 0,
    kHighlightActivated = 1,
    kHighlightSelected = 2,
};
inline constexpr int kHighlightStates = 3;

// The four colours of one state, for pixel levels 0-3: 0xBBGGRR each, and alphas 0 (clear) to 255
// (opaque). The disc keeps 16 contrast steps, so an alpha is rounded to the nearest of them.
struct HighlightColours {
    std::array<uint32_t, 4> colour{};
    std::array<uint8_t, 4> alpha{};
};

inline constexpr int kMaxMenuButtons = 36;

// One button: its highlight rectangle in frame pixels (right and bottom inclusive), the 1-based
// numbers of the buttons that the arrow keys move to (0: stay, written as the button's own), and the
// navigation command that activating it runs (8 bytes, as the command compiler writes them).
struct MenuButton {
    int left = 0, top = 0, right = 0, bottom = 0;
    int up = 0, down = 0, to_left = 0, to_right = 0;
    std::array<uint8_t, 8> command{};
    bool auto_action = false;  // activated as soon as it is selected
};

// One menu page's subpicture: the frame-sized bitmap, one byte per pixel, top row first. A pixel's
// low two bits are its level (0 background, 1 pattern, 2 and 3 the emphasis levels); the bits above
// them are not used.
struct SubpictureMenu {
    int width = 720;
    int height = 576;   // 576 for PAL, 480 for NTSC
    bool wide = false;  // a 16:9 menu: the buttons are of the wide display type
    std::vector<uint8_t> bitmap;
    std::array<HighlightColours, kHighlightStates> states{};  // by DVD_HL_STATE
    std::vector<MenuButton> buttons;
};

// The largest subpicture unit a disc player takes.
inline constexpr uint32_t kMaxSubpictureUnitBytes = 53220;
inline constexpr size_t kHighlightInformationBytes = 694;
inline constexpr size_t kPaletteBytes = 64;

// Reads an 8-bit BMP highlight bitmap into `menu`'s width, height and bitmap. False with `error`
// set for a missing or unreadable file or one of another depth; `menu` is then unchanged.
bool LoadHighlightBitmap(const std::string& path, SubpictureMenu* menu, std::string* error);

// The 16-entry palette (0, Y, Cr, Cb per entry; studio range, BT.601), entries 12-15 black.
std::array<uint8_t, kPaletteBytes> MakeMenuPalette(const SubpictureMenu& menu);

// 0xBBGGRR to the disc's 0, Y, Cr, Cb, as one big-endian word.
uint32_t RgbToPaletteEntry(uint32_t bbggrr);

// An alpha 0-255 as one of the disc's 16 contrast steps.
int AlphaToContrast(uint8_t alpha);

// The subpicture unit of the page: the whole frame, both fields run-length coded, shown from the
// start of the menu without a stop (a forced start, so that it shows with subpictures switched off).
// False with `error` set when the menu is not one the disc can carry (a size or button out of range)
// or the unit would exceed kMaxSubpictureUnitBytes.
bool EncodeSubpictureUnit(const SubpictureMenu& menu, std::vector<uint8_t>* unit, std::string* error);

// The highlight information of the page (see the top of this file). False with `error` set for
// more than kMaxMenuButtons buttons, a rectangle outside the frame or a neighbour that is no button.
bool MakeHighlightInformation(const SubpictureMenu& menu,
                              std::array<uint8_t, kHighlightInformationBytes>* hli, std::string* error);

// Writes the subpicture input file of the page at `path`. False with `error` set when the menu is
// refused (as above) or the file cannot be written; a failed write leaves no file behind.
bool WriteSubpictureFile(const SubpictureMenu& menu, const std::string& path, std::string* error);

}  // namespace fw::discmenu
