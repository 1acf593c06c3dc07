#include "titler/model/geometry/kcolor.h"

#include <algorithm>
#include <cmath>

#include "titler/model/title_archive.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(KCOLOR, "colr")
IMPLEMENT_SERIAL(KCOLOR, SHADER, 1)

KCOLOR::KCOLOR() : SHADER(&KCOLOR::registration, 0) {}

KCOLOR::KCOLOR(int space, double c1, double c2, double c3, double opacity) : SHADER(&KCOLOR::registration, 0) {
    SetValues(space, c1, c2, c3, opacity);
}

KCOLOR::KCOLOR(std::uint32_t packed) : SHADER(&KCOLOR::registration, 0) { FromPacked(packed); }

KCOLOR::KCOLOR(KCOLOR* other)
    : SHADER(other),
      _packed(other->_packed),
      _c1(other->_c1),
      _c2(other->_c2),
      _c3(other->_c3),
      _opacity(other->_opacity),
      _space(other->_space) {}

void KCOLOR::SetValues(int space, double c1, double c2, double c3, double opacity) {
    _space = static_cast<std::uint8_t>(space);
    _c1 = c1, _c2 = c2, _c3 = c3;
    _opacity = std::clamp(opacity, 0.0, 100.0);
    Pack();
    AssignSerial(this);
}

void KCOLOR::Pack() {
    const auto alpha = static_cast<std::uint32_t>(std::floor((_opacity * 255 + 50) * 0.01));
    // Only rgb values are packed here; the other spaces convert through rgb first.
    auto channel = [&](double value) {
        const double premultiplied = std::clamp(value, 0.0, 1.0) * 255.0 * _opacity / 100.0;
        return static_cast<std::uint32_t>(premultiplied) & 0xFF;
    };
    _packed = (alpha << 24) | (channel(_c1) << 16) | (channel(_c2) << 8) | channel(_c3);
}

void KCOLOR::FromPacked(std::uint32_t packed) {
    const std::uint32_t alpha = packed >> 24;
    auto unpremultiply = [&](int shift) {
        const std::uint32_t byte = (packed >> shift) & 0xFF;
        return alpha ? std::min(1.0, byte / double(alpha)) : 0.0;
    };
    _space = kSpaceRgb;
    _c1 = unpremultiply(16), _c2 = unpremultiply(8), _c3 = unpremultiply(0);
    _opacity = alpha * 100.0 / 255.0;
    _packed = packed;
    AssignSerial(this);
}

std::uint32_t KCOLOR::ToPacked() const {
    if (_space != kSpaceRgb) {
        const std::uint32_t alpha = _packed >> 24;
        auto channel = [&](int shift) {
            const std::uint32_t byte = (_packed >> shift) & 0xFF;
            return alpha ? std::min<std::uint32_t>(255, byte * 255 / alpha) : 0u;
        };
        return 0xFF000000u | (channel(16) << 16) | (channel(8) << 8) | channel(0);
    }
    auto channel = [](double value) { return static_cast<std::uint32_t>(std::clamp(value, 0.0, 1.0) * 255.0); };
    return 0xFF000000u | (channel(_c1) << 16) | (channel(_c2) << 8) | channel(_c3);
}

void KCOLOR::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(_packed) << _c1 << _c2 << _c3 << _opacity << static_cast<BYTE>(_space);
        return;
    }
    DWORD packed = 0;
    BYTE space = 0;
    ar >> packed >> _c1 >> _c2 >> _c3 >> _opacity >> space;
    _packed = packed;
    _space = space;
    if (_space < kSpaceRgb || _space > kSpaceNtsc)
        ThrowStoreError();
}

KOBJ* KCOLOR::Duplicate() { return new KCOLOR(this); }

int KCOLOR::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    auto* color = dynamic_cast<KCOLOR*>(other);
    return color && color->_c1 == _c1 && color->_c2 == _c2 && color->_c3 == _c3 && color->_opacity == _opacity &&
           color->_space == _space;
}

int KCOLOR::EditInPlace(KOBJ* other) {
    auto* color = dynamic_cast<KCOLOR*>(other);
    if (!color || !SHADER::EditInPlace(other))
        return 0;
    _packed = color->_packed;
    _c1 = color->_c1, _c2 = color->_c2, _c3 = color->_c3;
    _opacity = color->_opacity;
    _space = color->_space;
    return 1;
}

void SerializeColorPtr(KPTR<KCOLOR>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }

}  // namespace fw::titler
