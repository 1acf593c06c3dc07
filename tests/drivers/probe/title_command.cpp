// `title TEXT LOOK OUT.png [H,V]`: a 720 x 576 title with alpha, its text in one field in the middle
// of the frame, painted with built-in look number LOOK, rendered by the titler's graphic renderer.
// H and V are the field's horizontal and vertical justification codes (both 1 when left out); a
// "\n" in TEXT starts a new row, and rows wrap at the field's width.

#include <cstdlib>
#include <string>
#include <vector>

#include "components/imaging/imaging_kit.h"
#include "probe/probe_command.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/dnode.h"
#include "titler/model/font.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look_table.h"
#include "titler/model/title_archive.h"
#include "titler/render/pixel.h"
#include "titler/render/render_commands.h"
#include "titler/render/renderer.h"
#include "titler/render/size_box.h"

namespace fw::probe {
namespace {

// Checks the arguments, sets up the titler's global state, builds a document with a single text
// field, renders it into a buffer and saves that as a PNG. The order matters: bad arguments are
// refused before the global set-up, and the screen box is set before the field and the render
// rectangle are measured from it. The rendered pixels are then turned into the layout that a
// 32-bit bitmap header describes, which is what the image writer is handed.
constexpr int kWidth = 720, kHeight = 576;
constexpr double kTextSize = 110;

void Title(std::span<const std::string> args) {
    using namespace fw::titler;
    const std::string& text = Arg(args, 0, "TEXT");
    const std::string& number = Arg(args, 1, "LOOK");
    const std::string& out = Arg(args, 2, "OUT.png");
    char* rest = nullptr;
    const long index = std::strtol(number.c_str(), &rest, 10);
    // An empty string has to be tested by itself, since strtol gives 0 for it and leaves nothing
    // over, which would pass as look 0. For "12a" `rest` stops at the "a"; a number too big for a
    // long comes back as its limit and fails the range test.
    if (number.empty() || *rest || index < 0 || index >= LOOK_TABLE::kCount)
        throw ProbeError("LOOK is not a built-in look number (0 to 319): " + number);
    long horizontal = kJustifyOff, vertical = kJustifyOff;
    if (args.size() > 3) {
        const std::string& codes = args[3];
        char* end = nullptr;
        horizontal = std::strtol(codes.c_str(), &end, 10);
        const bool comma = *end == ',';
        if (comma)
            vertical = std::strtol(end + 1, &end, 10);
        // For "3,7" the first parse stops at the comma and the second at the end of the string,
        // giving 3 and 7. A missing number parses as 0, so "3," and ",7" fail the lower limits.
        if (!comma || *end || horizontal < 1 || horizontal > 9 || vertical < 1 || vertical > 9)
            throw ProbeError("justification is not two codes H,V from 1 to 9: " + codes);
    }
    std::string rows;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The two characters, backslash and n, become one line break, and the extra step skips the
        // n. A backslash that ends the text has nothing after it and is kept.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n')
            rows += '\n', ++i;
        else
            rows += text[i];
    }

    k_register_builtins();
    InstallGeometryHandlers();
    InstallModelCommands();
    InstallRenderCommands();
    SetScreenBox(kHeight, 4.0 / 3.0);
    // The frame is 4:3 while 720 / 576 is only 1.25, so its pixels are not square: each stands for
    // about 1.067 times as much width as height.
    SetOutputFrame(SizeBox{kWidth, kHeight, 4.0 / 3.0});
    SetRenderIdleSlice(0);

    KPTR<LOOK> look = GetLookTable().CopyLook(int(index));
    if (!look)
        throw ProbeError("built-in look " + number + " cannot be made here");
    KGEN_DOC document;
    document.OnNewDocument();
    auto* field = new FIELD;
    KPTR<FONT> font = new FONT("Arial", kTextSize);
    font->look = look;
    field->SetFont(font.get());
    const ScreenBox& screen = GetScreenBox();
    // The box reaches from 110 above zero to 110 below it, twice the text size in height, and
    // takes nine tenths of the screen box on either side.
    field->SetFbox(KPTR<FBOX>(new FBOX(screen.left * 0.9, kTextSize, screen.right * 0.9, -kTextSize)).get());
    document.GetRoot()->Attach(field, kAttachLastChild);
    field->horizontal = std::uint8_t(horizontal), field->vertical = std::uint8_t(vertical);
    field->wordwrap = 1;
    field->FillFromText(rows);
    // Comes last, when the box, font, justification, wrapping and text are all set, so that the
    // layout takes account of them.
    field->Reformat();

    KPTR<FBUF> picture = RenderToBuffer(&document, DBOX{screen.left, screen.top, screen.right, screen.bottom},
                                        RECT{0, 0, kWidth, kHeight}, kClientOutput, kRenderForeground);
    // The loop below reads 576 rows of 720 pixels without further checks, so a buffer of another
    // size must not get there.
    if (!picture || picture->Width() != kWidth || picture->Height() != kHeight)
        throw ProbeError("the title did not render");

    // Rows bottom-up, straight (not premultiplied) colour.
    std::vector<BYTE> bits(std::size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        const std::uint32_t* row = picture->Row(kHeight - 1 - y);
        for (int x = 0; x < kWidth; ++x) {
            std::uint32_t pixel = row[x];
            // Works on a copy, so the rendered buffer keeps its premultiplied colour.
            Pixel::Unpremultiply(pixel);
            BYTE* p = &bits[(std::size_t(y) * kWidth + x) * 4];
            // Lowest byte first, whatever the machine's byte order: 0x80112233 is stored as 33 22
            // 11 80, which a 32-bit bitmap reads as blue, green, red and alpha.
            p[0] = BYTE(pixel), p[1] = BYTE(pixel >> 8), p[2] = BYTE(pixel >> 16), p[3] = BYTE(pixel >> 24);
        }
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    // A positive height declares the bottom row first, which is why the loop above takes picture
    // row 575 for y = 0; without that flip the title would be upside down.
    info.bmiHeader.biHeight = kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    const int saved = imaging::SaveBitmap(out, &info, bits.data(), imaging::kFormatPng, 2, true);
    if (saved < 0)
        throw ProbeError("cannot write " + out + " (" + std::to_string(saved) + ")");
}

const ProbeCommand kTitle{"title", "TEXT LOOK OUT.png [H,V]", &Title};

}  // namespace
}  // namespace fw::probe
