#pragma once

#include <cstdint>

// The byte layout of a compiled resource library. The resource compiler writes it at build time
// and the program reads it; both include this one description. All numbers are little-endian.
//
//   header    "FWRESLIB", u32 format version, u32 section count
//   sections  count x { u32 kind (four characters, first in the lowest byte), u32 offset, u32 size },
//             offsets counted from the start of the file
//   strings   section kind "STR ": u32 count, count x { u32 number, u32 offset, u32 length }
//             sorted by number, then the UTF-8 texts; offsets counted from the end of the entries
//   dialogs, menus, accelerator tables: sections "DLG ", "MENU", "ACCL", each a directory
//             u32 count, count x { u32 id, u32 offset, u32 size } sorted by id, then the records;
//             offsets counted from the end of the entries. A text is u32 length and UTF-8 bytes.
//     dialog  u32 style, u32 extended style, i32 x, y, cx, cy (dialog units), text caption,
//             u32 control count, controls x { text class, text caption, i32 id, u32 style,
//             u32 extended style, i32 x, y, cx, cy }
//     menu    u32 item count, items x { text, u32 id, u32 flags, u32 child count, children... }
//     table   u32 count, count x { u32 flags, u32 key, u32 command }
//   raw data  section kind "RCDT": the same directory, of byte blocks (skins) by id
//   bitmaps   section kind "BMP ": the same directory, of packed bitmaps (40-byte header, colour
//             table, bottom-up rows) by id
//   icons, cursors  sections "ICON", "CURS": the same directory, of pictures { i32 hot x, i32 hot y,
//             u32 width, u32 height, width x height u32 ARGB pixels, top row first }
//   names     section kind "NAME": u32 count, count x { u32 kind, text name, u32 id }: resources that
//             are asked for by name; a name is compared ignoring ASCII case
//
// A library holds at most one section of each kind.
namespace fw::resfmt {

inline constexpr char kMagic[8] = {'F', 'W', 'R', 'E', 'S', 'L', 'I', 'B'};
inline constexpr uint32_t kVersion = 1;
inline constexpr uint32_t kHeaderSize = 16;
inline constexpr uint32_t kSectionEntrySize = 12;
inline constexpr uint32_t kStringEntrySize = 12;

constexpr uint32_t Kind(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

inline constexpr uint32_t kStrings = Kind('S', 'T', 'R', ' ');
inline constexpr uint32_t kDialogs = Kind('D', 'L', 'G', ' ');
inline constexpr uint32_t kMenus = Kind('M', 'E', 'N', 'U');
inline constexpr uint32_t kAccelerators = Kind('A', 'C', 'C', 'L');
inline constexpr uint32_t kDirectoryEntrySize = 12;
inline constexpr uint32_t kRawData = Kind('R', 'C', 'D', 'T');
inline constexpr uint32_t kBitmaps = Kind('B', 'M', 'P', ' ');
inline constexpr uint32_t kIcons = Kind('I', 'C', 'O', 'N');
inline constexpr uint32_t kCursors = Kind('C', 'U', 'R', 'S');
inline constexpr uint32_t kNames = Kind('N', 'A', 'M', 'E');
inline constexpr uint32_t kPictureHeaderSize = 16;
inline constexpr uint32_t kMaxPictureSide = 256;

// The file name of a compiled library: its name and this extension, in the program's resource folder.
inline constexpr const char* kFileExtension = ".fwres";

}  // namespace fw::resfmt
