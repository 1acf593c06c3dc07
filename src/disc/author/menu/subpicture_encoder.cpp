/*
 * Turns a menu's four-level highlight bitmap and its buttons into a DVD subpicture unit and the
 * matching highlight information, and writes both with a palette into one file.
 * WriteSubpictureFile drives the rest: EncodeSubpictureUnit run-length codes the pixels,
 * MakeHighlightInformation packs the buttons and MakeMenuPalette supplies the colours.
 * kPaletteBase ties the three together, because the colour nibbles in the unit and in the
 * highlight tables are indices into that palette. The disc structures are big-endian, while the
 * file's own header words are little-endian. The encoders fill their output argument only on
 * success.
 */
#include "disc/author/menu/subpicture_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/bitmap/dib.h"
#include "disc/author/menu/work_file.h"

namespace fw::discmenu {
namespace {

// Display control commands of a subpicture unit.
constexpr uint8_t kForcedStartDisplay = 0x00;
constexpr uint8_t kSetColour = 0x03;
constexpr uint8_t kSetContrast = 0x04;
constexpr uint8_t kSetDisplayArea = 0x05;
constexpr uint8_t kSetPixelAddresses = 0x06;
constexpr uint8_t kEndOfCommands = 0xFF;

// Three 32-bit words, the last two being the first and last byte offset of the highlight
// information, then the palette.
constexpr size_t kFileHeaderBytes = 12 + kPaletteBytes;
constexpr size_t kUnitEntryBytes = 12;
// The general part and the colour tables come before the buttons, so button i starts at byte 22 +
// 24 + 18 * i.
constexpr int kHighlightGeneralBytes = 22;
constexpr int kColourTableBytes = 24;
constexpr int kButtonEntryBytes = 18;
constexpr int kMaxCoordinate = 1023;  // ten bits of a button rectangle

// The first palette entry of each state's four colours.
constexpr int kPaletteBase[kHighlightStates] = {0, 8, 4};  // normal, activated, selected

// Bits above the low 16 are dropped. PutBe32 relies on that for its lower half, and a size or
// offset passed here has to fit 16 bits.
void PutBe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
void PutBe32(uint8_t* p, uint32_t v) {
    PutBe16(p, v >> 16);
    PutBe16(p + 2, v);
}
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Nibbles into bytes, the first nibble high.
class NibbleWriter {
public:
    explicit NibbleWriter(std::vector<uint8_t>* out) : _out(out) {}

    void Put(uint32_t value, int nibbles) {
        for (int i = nibbles - 1; i >= 0; --i) {
            PutOne((value >> (4 * i)) & 0xF);
        }
    }
    void AlignToByte() {
        if (_half) {
            PutOne(0);
        }
    }

private:
    void PutOne(uint32_t nibble) {
        if (_half) {
            _out->back() = static_cast<uint8_t>(_out->back() | nibble);
        } else {
            _out->push_back(static_cast<uint8_t>(nibble << 4));
        }
        _half = !_half;
    }

    std::vector<uint8_t>* _out;
    // True while the last byte of the vector has only its high nibble filled. The next nibble is
    // ORed into that byte, so nothing else may append to the vector until AlignToByte has run.
    bool _half = false;
};

// One run of `length` pixels of level `level`; a run that reaches the end of the line uses the
// line-end code.
void PutRun(NibbleWriter& out, int length, int level, bool to_line_end) {
    // A count of zero stands for the rest of the line, so one four-nibble code covers any length:
    // a blank 720-pixel line takes two bytes.
    if (to_line_end) {
        out.Put(level, 4);  // fourteen zero bits and the level
        return;
    }
    // A counted code holds at most 255 pixels, so longer runs are split: 300 pixels of level 2
    // become 255 (0x03FE) and 45 (0x0B6).
    while (length > 0) {
        const int n = std::min(length, 255);
        // A reader tells the code's length from its leading zeros: counts 1 to 3 take one nibble,
        // 4 to 15 two, 16 to 63 three, 64 to 255 four. The limits must stay exact; a 3 written in
        // two nibbles, such as 0x0E, would read as the start of a longer code.
        if (n < 4) {
            out.Put(n << 2 | level, 1);
        } else if (n < 16) {
            out.Put(n << 2 | level, 2);
        } else if (n < 64) {
            out.Put(n << 2 | level, 3);
        } else {
            out.Put(n << 2 | level, 4);
        }
        length -= n;
    }
}

void EncodeLine(NibbleWriter& out, const uint8_t* row, int width) {
    int x = 0;
    while (x < width) {
        // Only the low two bits of a pixel count, here and in the comparison below, so a value of
        // 5 is drawn as level 1.
        const int level = row[x] & 3;
        int end = x + 1;
        while (end < width && (row[end] & 3) == level) {
            ++end;
        }
        PutRun(out, end - x, level, end == width);
        x = end;
    }
    // Every line begins on a byte boundary. This also makes the vector's size a true byte offset
    // when the caller records where a field starts.
    out.AlignToByte();
}

bool CheckFrame(const SubpictureMenu& menu, std::string* error) {
    if (menu.width != 720 || (menu.height != 576 && menu.height != 480)) {
        *error = "A menu highlight must be 720 x 576 or 720 x 480 pixels, not " + std::to_string(menu.width) +
                 " x " + std::to_string(menu.height) + ".";
        return false;
    }
    // EncodeSubpictureUnit takes row pointers straight into the bitmap without further bounds
    // checks, so the pixel count has to match the frame exactly.
    if (menu.bitmap.size() != static_cast<size_t>(menu.width) * menu.height) {
        *error = "The menu highlight bitmap holds " + std::to_string(menu.bitmap.size()) +
                 " pixels instead of " + std::to_string(menu.width * menu.height) + ".";
        return false;
    }
    return true;
}

// The four colour nibbles or contrast nibbles of a state, emphasis 2 first, as the disc orders them.
uint32_t PackNibbles(const int values[4]) {
    return static_cast<uint32_t>(values[3] << 12 | values[2] << 8 | values[1] << 4 | values[0]);
}

uint32_t StateColours(int state) {
    // The four entries are consecutive and the highest index lands in the top nibble: a base of 4
    // packs to 0x7654.
    const int base = kPaletteBase[state];
    const int indices[4] = {base, base + 1, base + 2, base + 3};
    return PackNibbles(indices);
}

uint32_t StateContrasts(const SubpictureMenu& menu, int state) {
    int contrasts[4];
    for (int i = 0; i < 4; ++i) {
        contrasts[i] = AlphaToContrast(menu.states[state].alpha[i]);
    }
    return PackNibbles(contrasts);
}

}  // namespace

// Takes red in the low byte and returns 0x00YYCrCb in video range, with Cr above Cb. Black gives
// 0x108080, white 0xEB8080 and pure red (0x0000FF) 0x51F05A.
uint32_t RgbToPaletteEntry(uint32_t bbggrr) {
    const double r = bbggrr & 0xFF;
    const double g = (bbggrr >> 8) & 0xFF;
    const double b = (bbggrr >> 16) & 0xFF;
    auto level = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    const uint32_t y = level(16 + (65.738 * r + 129.057 * g + 25.064 * b) / 256);
    const uint32_t cb = level(128 + (-37.945 * r - 74.494 * g + 112.439 * b) / 256);
    const uint32_t cr = level(128 + (112.439 * r - 94.154 * g - 18.285 * b) / 256);
    return y << 16 | cr << 8 | cb;
}

// Scales 0..255 to the 0..15 of a contrast nibble, rounding to nearest: 255 gives 15, 128 gives 8,
// and anything up to 8 gives 0, fully transparent.
int AlphaToContrast(uint8_t alpha) {
    return (alpha * 15 + 127) / 255;
}

std::array<uint8_t, kPaletteBytes> MakeMenuPalette(const SubpictureMenu& menu) {
    std::array<uint8_t, kPaletteBytes> palette{};
    // The three states use entries 0 to 11; 12 to 15 keep this black, which is 0x108080 and not
    // zero.
    for (int i = 0; i < 16; ++i) {
        PutBe32(palette.data() + 4 * i, RgbToPaletteEntry(0));
    }
    for (int state = 0; state < kHighlightStates; ++state) {
        for (int i = 0; i < 4; ++i) {
            PutBe32(palette.data() + 4 * (kPaletteBase[state] + i),
                    RgbToPaletteEntry(menu.states[state].colour[i]));
        }
    }
    return palette;
}

bool LoadHighlightBitmap(const std::string& path, SubpictureMenu* menu, std::string* error) {
    Dib dib;
    if (!dib.LoadFromFile(path)) {
        *error = "Cannot read the menu highlight bitmap " + path + ".";
        return false;
    }
    if (dib.BitCount() != 8 || dib.Compression() != 0) {
        *error = "The menu highlight bitmap " + path + " has " + std::to_string(dib.BitCount()) +
                 " bits per pixel; it must be an uncompressed 8-bit bitmap.";
        return false;
    }
    const int width = dib.Width();
    const int height = dib.Height();
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    // Copying row by row leaves out any padding at the end of the bitmap's rows, since the menu's
    // bitmap is packed. The frame size is not tested here but by CheckFrame when the menu is
    // encoded.
    for (int y = 0; y < height; ++y) {
        std::memcpy(pixels.data() + static_cast<size_t>(y) * width, dib.RowAddress(y), width);
    }
    menu->width = width;
    menu->height = height;
    menu->bitmap = std::move(pixels);
    return true;
}

bool EncodeSubpictureUnit(const SubpictureMenu& menu, std::vector<uint8_t>* unit, std::string* error) {
    if (!CheckFrame(menu, error)) {
        return false;
    }
    // The first four bytes are reserved for the unit's size and the offset of its control
    // sequence, known only at the end. All offsets in the unit count from here.
    std::vector<uint8_t> out(4, 0);
    NibbleWriter pixels(&out);
    uint32_t field_start[2] = {};
    // The picture is interlaced: rows 0, 2, 4... are coded first, then rows 1, 3, 5..., and the
    // control sequence points at each field separately.
    for (int field = 0; field < 2; ++field) {
        field_start[field] = static_cast<uint32_t>(out.size());
        for (int y = field; y < menu.height; y += 2) {
            EncodeLine(pixels, menu.bitmap.data() + static_cast<size_t>(y) * menu.width, menu.width);
            // Testing after each line stops a detailed picture early, before the whole frame has
            // been coded.
            if (out.size() > kMaxSubpictureUnitBytes) {
                *error = "The menu highlight is too detailed for a subpicture unit (more than " +
                         std::to_string(kMaxSubpictureUnitBytes) + " bytes).";
                return false;
            }
        }
    }
    const uint32_t control = static_cast<uint32_t>(out.size());
    // One control sequence, at once and for good: its link to the next points at itself.
    // clang-format off
    uint8_t sequence[] = {
        0, 0,  // delay
        0, 0,  // next sequence
        kForcedStartDisplay,
        kSetColour, 0, 0,
        kSetContrast, 0, 0,
        kSetDisplayArea, 0, 0, 0, 0, 0, 0,
        kSetPixelAddresses, 0, 0, 0, 0,
        kEndOfCommands,
    };
    // clang-format on
    PutBe16(sequence + 2, control);
    // The fixed indices from here on are the operand positions in the array above; adding or
    // moving a command shifts them all. The unit itself carries the normal state, while the other
    // two travel in the highlight information.
    PutBe16(sequence + 6, StateColours(kHighlightNormal));
    PutBe16(sequence + 9, StateContrasts(menu, kHighlightNormal));
    const uint32_t x_end = static_cast<uint32_t>(menu.width - 1);
    const uint32_t y_end = static_cast<uint32_t>(menu.height - 1);
    // Start and end are 12 bits each, packed into three bytes, and the ends are inclusive. With a
    // start of 0, x up to 719 (0x2CF) becomes 00 02 CF and y up to 575 (0x23F) becomes 00 02 3F.
    sequence[12] = 0;
    sequence[13] = static_cast<uint8_t>(x_end >> 8);
    sequence[14] = static_cast<uint8_t>(x_end);
    sequence[15] = 0;
    sequence[16] = static_cast<uint8_t>(y_end >> 8);
    sequence[17] = static_cast<uint8_t>(y_end);
    PutBe16(sequence + 19, field_start[0]);
    PutBe16(sequence + 21, field_start[1]);
    out.insert(out.end(), std::begin(sequence), std::end(sequence));
    // The unit's length must be even. The filler repeats the end command and is counted in the
    // size written below.
    if (out.size() % 2 != 0) {
        out.push_back(kEndOfCommands);
    }
    // The control sequence and the filler can push a unit over the limit although its pixel data
    // passed the test in the loop.
    if (out.size() > kMaxSubpictureUnitBytes) {
        *error = "The menu highlight is too detailed for a subpicture unit (more than " +
                 std::to_string(kMaxSubpictureUnitBytes) + " bytes).";
        return false;
    }
    PutBe16(out.data(), static_cast<uint32_t>(out.size()));
    PutBe16(out.data() + 2, control);
    *unit = std::move(out);
    return true;
}

bool MakeHighlightInformation(const SubpictureMenu& menu,
                              std::array<uint8_t, kHighlightInformationBytes>* hli, std::string* error) {
    if (!CheckFrame(menu, error)) {
        return false;
    }
    const int count = static_cast<int>(menu.buttons.size());
    // This bound also keeps the button entries written below inside the fixed-size array, which
    // needs room for 46 + 18 * kMaxMenuButtons bytes.
    if (count > kMaxMenuButtons) {
        *error = "A menu page holds at most " + std::to_string(kMaxMenuButtons) + " buttons, not " +
                 std::to_string(count) + ".";
        return false;
    }
    std::array<uint8_t, kHighlightInformationBytes> out{};
    PutBe16(out.data(), count > 0 ? 1 : 0);
    const int display_type = menu.wide ? 1 : 0;
    // One button group, with its display type in the next nibble: 0x1100 for a wide menu, 0x1000
    // otherwise.
    PutBe16(out.data() + 14, 1u << 12 | static_cast<uint32_t>(display_type) << 8);
    out[17] = static_cast<uint8_t>(count);
    out[18] = static_cast<uint8_t>(count);
    // All three colour tables get the same contents: selected colours and contrasts in the first
    // four bytes, activated ones in the last four.
    for (int table = 0; table < 3; ++table) {
        uint8_t* entry = out.data() + kHighlightGeneralBytes + 8 * table;
        PutBe32(entry, StateColours(kHighlightSelected) << 16 | StateContrasts(menu, kHighlightSelected));
        PutBe32(entry + 4,
                StateColours(kHighlightActivated) << 16 | StateContrasts(menu, kHighlightActivated));
    }
    for (int i = 0; i < count; ++i) {
        const MenuButton& b = menu.buttons[i];
        const std::string name = "Menu button " + std::to_string(i + 1);
        if (b.left < 0 || b.top < 0 || b.right < b.left || b.bottom < b.top || b.right >= menu.width ||
            b.bottom >= menu.height || b.right > kMaxCoordinate || b.bottom > kMaxCoordinate) {
            *error = name + " lies outside the " + std::to_string(menu.width) + " x " +
                     std::to_string(menu.height) + " frame (" + std::to_string(b.left) + ", " +
                     std::to_string(b.top) + ", " + std::to_string(b.right) + ", " +
                     std::to_string(b.bottom) + ").";
            return false;
        }
        const int neighbours[4] = {b.up, b.down, b.to_left, b.to_right};
        for (const int n : neighbours) {
            // Button numbers start at 1; 0 is accepted and means no neighbour on that side.
            if (n < 0 || n > count) {
                *error = name + " leads to button " + std::to_string(n) + ", which the page does not have.";
                return false;
            }
        }
        uint8_t* e = out.data() + kHighlightGeneralBytes + kColourTableBytes + kButtonEntryBytes * i;
        const uint32_t x0 = static_cast<uint32_t>(b.left), x1 = static_cast<uint32_t>(b.right);
        const uint32_t y0 = static_cast<uint32_t>(b.top), y1 = static_cast<uint32_t>(b.bottom);
        // The top two bits pick colour table 1, followed by two ten-bit coordinates. Left 100
        // (0x064) and right 619 (0x26B) give 46 42 6B. The vertical pair below is packed the same
        // way, with the auto-action flag in place of the table number.
        e[0] = static_cast<uint8_t>(1u << 6 | x0 >> 4);
        e[1] = static_cast<uint8_t>((x0 & 0xF) << 4 | x1 >> 8);
        e[2] = static_cast<uint8_t>(x1);
        e[3] = static_cast<uint8_t>((b.auto_action ? 1u : 0u) << 6 | y0 >> 4);
        e[4] = static_cast<uint8_t>((y0 & 0xF) << 4 | y1 >> 8);
        e[5] = static_cast<uint8_t>(y1);
        for (int k = 0; k < 4; ++k) {
            // A side without a neighbour leads back to the button itself, so pressing that arrow
            // keeps the selection where it is.
            e[6 + k] = static_cast<uint8_t>(neighbours[k] == 0 ? i + 1 : neighbours[k]);
        }
        std::memcpy(e + 10, b.command.data(), 8);
    }
    *hli = out;
    return true;
}

bool WriteSubpictureFile(const SubpictureMenu& menu, const std::string& path, std::string* error) {
    std::vector<uint8_t> unit;
    std::array<uint8_t, kHighlightInformationBytes> hli{};
    if (!EncodeSubpictureUnit(menu, &unit, error) || !MakeHighlightInformation(menu, &hli, error)) {
        return false;
    }
    // Without buttons the highlight information is still built but not stored, and its two offsets
    // in the header stay zero.
    const bool has_highlight = !menu.buttons.empty();
    std::vector<uint8_t> file(kFileHeaderBytes + kUnitEntryBytes);
    PutLe32(file.data(), 1);
    const auto palette = MakeMenuPalette(menu);
    std::memcpy(file.data() + 12, palette.data(), palette.size());
    const uint32_t unit_start = static_cast<uint32_t>(file.size());
    file.insert(file.end(), unit.begin(), unit.end());
    // Taken only after the unit has been inserted, because growing the vector may move its
    // storage. The insertion further down may move it again, so this pointer must not be used past
    // that point.
    uint8_t* entry = file.data() + kFileHeaderBytes;
    PutLe32(entry, unit_start);
    // The end offset is that of the last byte, not one past it: 1000 bytes starting at s end at s
    // + 999. The highlight offsets in the header follow the same rule.
    PutLe32(entry + 4, unit_start + static_cast<uint32_t>(unit.size()) - 1);
    PutLe32(entry + 8, 0);
    if (has_highlight) {
        const uint32_t start = static_cast<uint32_t>(file.size());
        file.insert(file.end(), hli.begin(), hli.end());
        PutLe32(file.data() + 4, start);
        PutLe32(file.data() + 8, static_cast<uint32_t>(file.size()) - 1);
    }
    return WriteWholeFile(path, file, error);
}

}  // namespace fw::discmenu
