/*
 * Keeps a solid colour in the units of its space and derives from them the packed value that the
 * renderer reads. SetValues and FromPacked fill the space, components and opacity, then call Pack,
 * which gets the opaque rgb from ToPacked and adds the alpha. MakeAction turns a colour or box
 * back into a language command, and Serialize stores it. The shaped setting and the global colour
 * are shared by the whole program.
 */
#include "titler/model/geometry/kcolor.h"

#include <algorithm>
#include <cmath>

#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/perform.h"
#include "titler/model/geometry/hsv_color.h"
#include "titler/model/geometry/video_color.h"
#include "titler/model/title_archive.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(KCOLOR, "colr")
IMPLEMENT_SERIAL(KCOLOR, SHADER, 1)
KOBJ_IMPLEMENT_REGISTRATION(KBOX, "box ")
IMPLEMENT_SERIAL(KBOX, KOBJ, 1)

namespace {

// Pack alone reads this, so switching it leaves existing colours with their packed value until
// SetValues or FromPacked runs on them again.
bool g_shaped = true;
KPTR<KCOLOR> g_global_color;

// Frame flags under which a colour is written back for another program: all rgb, and clipped.
constexpr std::uint32_t kFrameRgbOnly = 0x08;

// Stored components that are a whole byte over 255 must come back as that byte: a sliver
// below guards against 0.35 x 255 landing at 89.99999.
std::uint32_t ByteOf(double unit) {
    // Truncates rather than rounds: 0.5 gives 127.5 and so 127. The clamp comes before the cast
    // because a double outside the target's range has no defined conversion.
    const double scaled = unit * 255 + 1e-7;
    return std::uint32_t(std::clamp(std::trunc(scaled), 0.0, 255.0));
}

int Trunc(double v) { return int(std::clamp(std::trunc(v), -1e9, 1e9)); }

}  // namespace

bool ColorsShaped() { return g_shaped; }
void SetColorsShaped(bool on) { g_shaped = on; }

std::uint8_t AlphaOfOpacity(double opacity) {
    // Works in hundredths, where 50 is half a step: opacity 50 gives (12750 + 50) x 0.01 = 128.
    return std::uint8_t(std::clamp(std::floor((opacity * 255 + 50) * 0.01), 0.0, 255.0));
}

KCOLOR::KCOLOR() : SHADER(&KCOLOR::registration, 0) {}

KCOLOR::KCOLOR(int space, double a, double b, double c, double opacity) : SHADER(&KCOLOR::registration, 0) {
    SetValues(space, a, b, c, opacity);
}

KCOLOR::KCOLOR(std::uint32_t packed) : SHADER(&KCOLOR::registration, 0) { FromPacked(packed); }

// Takes the packed value as it stands instead of packing again, so the copy matches the other even
// if the shaped setting has changed since.
KCOLOR::KCOLOR(KCOLOR* other)
    : SHADER(other),
      _packed(other->_packed),
      _c1(other->_c1),
      _c2(other->_c2),
      _c3(other->_c3),
      _opacity(other->_opacity),
      _space(other->_space) {}

void KCOLOR::SetValues(int space, double a, double b, double c, double opacity) {
    _space = std::uint8_t(space);
    _opacity = opacity;
    // The multipliers bring percent and degrees to 0..1, so hue 120 is stored as a third. An
    // unknown space leaves the components as they were, and ToPacked then answers opaque black.
    switch (space) {
    case kSpaceRgb: _c1 = a * 0.01, _c2 = b * 0.01, _c3 = c * 0.01; break;
    case kSpaceHsv:
    case kSpaceHsl: _c1 = a * (1.0 / 360.0), _c2 = b * 0.01, _c3 = c * 0.01; break;
    case kSpaceYuv:
    case kSpaceNtsc: _c1 = a, _c2 = b, _c3 = c; break;
    default: break;
    }
    Pack();
    AssignSerial(this);
}

void KCOLOR::Pack() {
    const std::uint32_t alpha = AlphaOfOpacity(_opacity);
    std::uint32_t packed = (ToPacked() & 0x00FFFFFFu) | alpha << 24;
    if (alpha != 255 && g_shaped) {
        if (alpha == 0) {
            packed = 0;
        } else {
            // At opacity 50 alpha is 128, and a byte of 255 becomes 255 x 128 >> 8 = 127. The
            // shift divides by 256, so no byte exceeds alpha. With shaping off, the rgb bytes stay
            // at full strength beside the alpha.
            auto scale = [&](int shift) { return ((((packed >> shift) & 0xFF) * alpha) >> 8) << shift; };
            packed = alpha << 24 | scale(16) | scale(8) | scale(0);
        }
    }
    _packed = packed;
}

void KCOLOR::FromPacked(std::uint32_t packed) {
    const std::uint32_t alpha = packed >> 24;
    std::uint32_t bytes[3] = {(packed >> 16) & 0xFF, (packed >> 8) & 0xFF, packed & 0xFF};
    // Undoes the premultiplication with rounding: byte 64 under alpha 128 gives (16320 + 64) / 128
    // = 128. Alpha 0 would divide by zero and 255 changes nothing; the limit catches bytes larger
    // than their alpha.
    if (alpha > 0 && alpha < 255)
        for (std::uint32_t& byte : bytes)
            byte = std::min<std::uint32_t>(255, (byte * 255 + alpha / 2) / alpha);
    _space = kSpaceRgb;
    // This percentage leads Pack back to the same alpha: 128 becomes 50.196, which AlphaOfOpacity
    // turns into 128.5 and floors to 128.
    _opacity = alpha * 100.0 / 255.0;
    _c1 = bytes[0] * (100.0 / 255.0) * 0.01;
    _c2 = bytes[1] * (100.0 / 255.0) * 0.01;
    _c3 = bytes[2] * (100.0 / 255.0) * 0.01;
    Pack();
    AssignSerial(this);
}

std::uint32_t KCOLOR::ToPacked() const {
    // The hsv and hsl conversions take 1024 steps to the full range, so hue 120 enters as 341. The
    // yuv and ntsc components are stored unlimited and clamped here.
    switch (_space) {
    case kSpaceRgb:
        return 0xFF000000u | ByteOf(_c1) << 16 | ByteOf(_c2) << 8 | ByteOf(_c3);
    case kSpaceHsv: {
        HsvColor hsv;
        hsv.Set(std::max(0, Trunc(_c1 * 1024)), std::max(0, Trunc(_c2 * 1024)), std::max(0, Trunc(_c3 * 1024)), 255);
        return hsv.ToRgb();
    }
    case kSpaceHsl: {
        const int h = std::clamp(Trunc(_c1 * 1024), 0, 1024), s = std::clamp(Trunc(_c2 * 1024), 0, 1024),
                  l = std::clamp(Trunc(_c3 * 1024), 0, 1024);
        return D1ToRgb(VideoHsvToPixel(h, s, l, 255)) | 0xFF000000u;
    }
    case kSpaceYuv:
        return D1ToRgb(PackedVideoColor(std::clamp(Trunc(_c1), 16, 235), std::clamp(Trunc(_c2), -112, 112),
                                        std::clamp(Trunc(_c3), -112, 112), 255)) |
               0xFF000000u;
    case kSpaceNtsc:
        return NtscToRgb(PackedVideoColor(std::clamp(Trunc(_c1), 63, 223), std::clamp(Trunc(_c2), -80, 80),
                                          std::clamp(Trunc(_c3), -80, 80), 255)) |
               0xFF000000u;
    default:
        return 0xFF000000u;
    }
}

double KCOLOR::Component(int component, int space) const {
    if (space == 0)
        space = _space;
    // A component that the colour's own rgb, hsv or yuv space holds comes straight from the stored
    // double; the rest are derived from this rgb. Red set to 50 percent answers 50, where its byte
    // 127 would give 49.8.
    const std::uint32_t rgb = ToPacked();
    const PackedVideoColor yuv = RgbToD1(rgb);
    HsvColor hsv;
    if (space == kSpaceHsl)
        hsv = PixelToVideoHsv(yuv);
    else if (_space == kSpaceHsv)
        hsv.Set(Trunc(_c1 * 1024), Trunc(_c2 * 1024), Trunc(_c3 * 1024), Trunc(_opacity * 2.55));
    else
        hsv.FromRgb(rgb);
    const bool is_hsv = _space == kSpaceHsv, is_rgb = _space == kSpaceRgb, is_yuv = _space == kSpaceYuv;
    auto byte = [&](int shift) { return double((rgb >> shift) & 0xFF) * 100 / 255; };
    switch (component) {
    case kComponentY: return is_yuv ? _c1 : yuv.Luma();
    case kComponentU: return is_yuv ? _c2 : yuv.BlueDifference();
    case kComponentV: return is_yuv ? _c3 : yuv.RedDifference();
    case kComponentRed: return is_rgb ? _c1 * 100 : byte(16);
    case kComponentGreen: return is_rgb ? _c2 * 100 : byte(8);
    case kComponentBlue: return is_rgb ? _c3 * 100 : byte(0);
    case kComponentHue: return is_hsv ? _c1 * 360 : hsv.hue * 360.0 / 1024;
    case kComponentSaturation: return is_hsv ? _c2 * 100 : hsv.saturation * 100.0 / 1024;
    // The opacity, in percent like the other components.
    case kComponentAlpha: return _opacity;
    default: return is_hsv ? _c3 * 100 : hsv.value * 100.0 / 1024;
    }
}

ACTION* KCOLOR::MakeAction() {
    const KFRAME* frame = k_current_frame();
    const std::uint32_t flags = frame ? frame->flags : 0;
    double o = _opacity;
    // Loading reads the packed value and the opacity separately, so a zero opacity is checked
    // against the alpha byte.
    if (_opacity == 0)
        o = AlphaByte() * 100.0 / 255;
    const std::int32_t clip = (flags & (kFrameRgbOnly | kFrameNoRecord)) ? 1 : 0;
    // Rounds to hundredths of a percent, so a stored third is written as 33.33.
    auto percent = [](double c) { return int(c * 10000 + 0.5) * 0.01; };
    std::vector<KVAL> arguments;
    const char* command = "rgb";
    if ((flags & kFrameRgbOnly) && _space != kSpaceRgb) {
        const std::uint32_t rgb = ToPacked();
        for (int shift : {16, 8, 0})
            arguments.emplace_back(double((rgb >> shift) & 0xFF) * 100 / 255);
    } else if (_space == kSpaceRgb) {
        arguments = {KVAL(percent(_c1)), KVAL(percent(_c2)), KVAL(percent(_c3))};
    } else if (_space == kSpaceYuv) {
        command = "yuv";
        arguments = {KVAL(_c1), KVAL(_c2), KVAL(_c3)};
    } else {
        // ntsc goes through hsv with its space, so that it comes back as the same colour.
        command = "hsv";
        if (_space == kSpaceNtsc)
            arguments = {KVAL(_c1), KVAL(_c2), KVAL(_c3)};
        else
            arguments = {KVAL(_c1 * 360), KVAL(_c2 * 100), KVAL(_c3 * 100)};
    }
    // The order is components, opacity, then the space for the hsv command alone, because hsl and
    // ntsc share it, and clip last.
    arguments.emplace_back(o);
    if (std::string(command) == "hsv")
        arguments.emplace_back(std::int32_t(_space));
    arguments.emplace_back(clip);
    KCOMMAND* maker = FindCommand(command);
    if (!maker)
        return nullptr;
    return k_action_from_c_args(0, maker, arguments);
}

void KCOLOR::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    if (ar.IsStoring()) {
        // The order and widths are the archive layout, which the loading branch must mirror. The
        // packed value is stored as well and is not rebuilt on load.
        ar << DWORD(_packed) << _c1 << _c2 << _c3 << _opacity << BYTE(_space);
        return;
    }
    DWORD packed = 0;
    BYTE space = 0;
    ar >> packed >> _c1 >> _c2 >> _c3 >> _opacity >> space;
    _packed = packed;
    _space = space;
}

KOBJ* KCOLOR::Duplicate() { return new KCOLOR(this); }

int KCOLOR::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    auto* color = dynamic_cast<KCOLOR*>(other);
    // The packed value is left out because it also depends on the shaped setting. Components are
    // compared exactly and within one space, so the same red in rgb and in hsv is unequal.
    return color && color->_c1 == _c1 && color->_c2 == _c2 && color->_c3 == _c3 && color->_opacity == _opacity &&
           color->_space == _space;
}

int KCOLOR::EditInPlace(KOBJ* other) {
    auto* color = dynamic_cast<KCOLOR*>(other);
    // A refusal by the base class leaves the fields below untouched.
    if (!color || !SHADER::EditInPlace(other))
        return 0;
    _packed = color->_packed;
    _c1 = color->_c1, _c2 = color->_c2, _c3 = color->_c3;
    _opacity = color->_opacity;
    _space = color->_space;
    AssignSerial(this);
    return 1;
}

void SerializeColorPtr(KPTR<KCOLOR>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }

void KBOX::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    if (ar.IsStoring()) {
        // The archive order is left, top, right, bottom, while the box command in MakeAction takes
        // top, bottom, left, right.
        ar << LONG(left) << LONG(top) << LONG(right) << LONG(bottom);
        return;
    }
    LONG l, t, r, b;
    ar >> l >> t >> r >> b;
    left = l, top = t, right = r, bottom = b;
}

ACTION* KBOX::MakeAction() {
    KCOMMAND* maker = FindCommand("box");
    if (!maker)
        return nullptr;
    const KVAL arguments[] = {KVAL(top), KVAL(bottom), KVAL(left), KVAL(right)};
    return k_action_from_c_args(0, maker, arguments);
}

int KBOX::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    auto* box = dynamic_cast<KBOX*>(other);
    return box && box->left == left && box->top == top && box->right == right && box->bottom == bottom;
}

int SetGlobalColor(KOBJ* object) {
    auto* color = dynamic_cast<KCOLOR*>(object);
    if (!color)
        return 0;
    // The copy keeps later edits of `object` out of the global colour. When `object` is not a
    // colour, the earlier global colour stays.
    g_global_color = static_cast<KCOLOR*>(color->Duplicate());
    return 1;
}

// Null until SetGlobalColor has first succeeded; g_global_color keeps ownership.
KCOLOR* GlobalColor() { return g_global_color.get(); }

}  // namespace fw::titler
