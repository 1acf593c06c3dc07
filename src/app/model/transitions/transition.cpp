/*
 * Mixes two pictures into a destination by the transition's kind and a progress from 0 to 1, and
 * looks after that kind's names, ids and stored forms. RenderFrame splits a frame into fields and
 * calls Mix, which turns the inputs round for an open-end clip and picks Dissolve, FadeBlack,
 * AlphaWipe, Geometric or a derived class's RenderCustom. The built-in renderers work through
 * helpers that touch just the rows the selector names, and take a missing input as black. The
 * destination may itself be one of the inputs, so the order of their copies matters. The alpha
 * pattern is cached in the object under a lock.
 */
#include "app/model/transitions/transition.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/foundation/name_tables.h"
#include "app/model/clip.h"
#include "app/foundation/astring.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(Transition, Asset, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(Transition, "Transition")

namespace {

// Links a kind to the string id of its name. A kind without a row gets id 0, and GetDisplayName
// then falls back to the general kind text.
struct KindNameId {
    int kind;
    int name_id;
};
constexpr KindNameId kNameIds[] = {
    {1, 6301}, {2, 6300}, {4, 6305}, {5, 6307}, {6, 6309}, {7, 6303}, {8, 6306},
    {9, 6308}, {10, 6304}, {11, 6302}, {12, 6331}, {13, 6329}, {14, 6328}, {15, 6330},
};

// Keyed by name id, not by kind, so a picon is found in two steps: kind 4 gives name id 6305,
// which gives 0xFFFF09.
struct NamePicon {
    int name_id;
    int picon_id;
};
constexpr NamePicon kPiconIds[] = {
    {6300, 0xFFFF01}, {6301, 0xFFFF00}, {6302, 0xFFFF0C}, {6303, 0xFFFF08}, {6304, 0xFFFF0D},
    {6305, 0xFFFF09}, {6306, 0xFFFF0B}, {6307, 0xFFFF06}, {6308, 0xFFFF0A}, {6309, 0xFFFF07},
    {6328, 0xFFFF05}, {6329, 0xFFFF02}, {6330, 0xFFFF04}, {6331, 0xFFFF03},
};

// Pairs of kinds that replace each other at an open end. A kind stands in one pair at most, so
// mirroring twice gives the first kind back; kinds not listed mirror to themselves.
constexpr int kMirrored[][2] = {{4, 6}, {5, 7}, {8, 11}, {9, 10}, {12, 14}, {13, 15}, {16, 18}, {17, 19}};

// Turns 0..1 into 0..255, cutting off the fraction: 0.5 gives 127. The input has to lie in that
// range, as nothing is clamped here.
int LevelOf(double x) {
    return static_cast<int>(255.0 * x);
}

// The index is counted by the caller, mostly from the top of an area rather than of the picture,
// so an area has to start on an even row for both counts to agree.
bool RowSelected(int selector, int index) {
    return selector == Transition::kAllRows || (selector == Transition::kEvenRows) == ((index & 1) == 0);
}

int BytesPerPixel(const Dib* dib) {
    return dib->BitCount() / 8;
}

// Shrinks `r` in place, also when the answer is false, so `r` is of no use after a failure.
bool Intersect(RECT& r, const RECT& with) {
    r.left = std::max(r.left, with.left);
    r.top = std::max(r.top, with.top);
    r.right = std::min(r.right, with.right);
    r.bottom = std::min(r.bottom, with.bottom);
    return r.left < r.right && r.top < r.bottom;
}

// Clearing the lowest bit rounds toward the smaller even number for negative values too: 241
// becomes 240 and -3 becomes -4.
int EvenDown(int v) {
    return v & ~1;
}

// Moves the rows and points of a field-wise composition to even rows, so that every area starts
// on the field it draws.
RECT EvenRect(RECT r, int selector) {
    if (selector != Transition::kAllRows) {
        r.top = EvenDown(r.top);
        r.bottom = EvenDown(r.bottom);
    }
    return r;
}

POINT EvenPoint(POINT p, int selector) {
    // With both the area's top and the source point even, a vertical shift is even as well, so a
    // row is filled from a row of its own field.
    if (selector != Transition::kAllRows) p.y = EvenDown(p.y);
    return p;
}

}  // namespace

// ---- Construction ------------------------------------------------------------------------------

Transition::Transition() : Asset(std::string(), 0, 0) {}

Transition::Transition(int kind, int name_id) : Transition(kind, 0, name_id) {}

// Name id 0 means "look it up", and then the picon id passed in is replaced too. A caller with its
// own picon has to give a name id as well.
Transition::Transition(int kind, int picon_id, int name_id) : Asset(std::string(), 0, 0) {
    _kind = kind;
    _picon_id = picon_id;
    _name_id = name_id;
    if (name_id == 0) {
        _name_id = NameIdOfKind(kind);
        _picon_id = PiconIdOfNameId(_name_id);
    }
}

Transition::Transition(const Transition& other)
    : Asset(other), _picon_id(other._picon_id), _kind(other._kind), _name_id(other._name_id) {
    // Another thread may be in GetAlphaDib on the source, so its aspect is read under its lock.
    // The pattern itself is not copied; the new object builds its own when first asked.
    std::lock_guard guard(other._alpha_lock);
    _alpha_aspect = other._alpha_aspect;
}

Transition::~Transition() = default;

RefObject* Transition::Clone() const {
    return new Transition(*this);
}

// Stores the three values as given, without consulting the tables, so the caller answers for their
// agreement.
void Transition::SetKindAndNames(int kind, int name_id, int picon_id) {
    _kind = kind;
    _name_id = name_id;
    _picon_id = picon_id;
}

// ---- Tables ------------------------------------------------------------------------------------

// The kind names are the movie's transition type names.
static_assert(Transition::kKindCount == kTransitionTypeCount);

const char* Transition::KindName(int kind) {
    return TransitionTypeName(kind);
}

// ReadFromXml takes a negative result as an unknown name.
int Transition::FindKind(const std::string& name) {
    return TransitionTypeFromName(name);
}

int Transition::NameIdOfKind(int kind) {
    for (const auto& entry : kNameIds) {
        if (entry.kind == kind) return entry.name_id;
    }
    return 0;
}

int Transition::PiconIdOfNameId(int name_id) {
    for (const auto& entry : kPiconIds) {
        if (entry.name_id == name_id) return entry.picon_id;
    }
    return 0;
}

int Transition::GetPiconIdForName(int name_id) const {
    return PiconIdOfNameId(name_id);
}

std::string Transition::GetTypeName() const {
    return KindName(_kind);
}

int Transition::GetMirroredKind() const {
    for (const auto& pair : kMirrored) {
        if (pair[0] == _kind) return pair[1];
        if (pair[1] == _kind) return pair[0];
    }
    return _kind;
}

bool Transition::CanReverse(const Clip*) const {
    return false;
}

Timecode Transition::GetMaxDurationStatic() {
    // One hour, counted in frames: at 30 frames per second the limit is 108000.
    return Timecode(3600 * Timecode::GetFramesPerSecond());
}

// ---- Texts -------------------------------------------------------------------------------------

std::string Transition::GetKindText(const Clip* clip) const {
    UINT id = ids::kTransitionKind;
    if (clip) {
        if (clip->GetTrack() == asset_track::kVideo1)
            id = ids::kTransitionKindVideo;
        else if (clip->GetTrack() == asset_track::kAudio1)
            id = ids::kTransitionKindAudio;
        else
            id = ids::kTransitionKindOther;
    }
    return AString::LoadResourceString(id);
}

std::string Transition::GetDisplayName(const Clip* clip) const {
    AString name;
    if (_name_id > 0) name.LoadString(static_cast<UINT>(_name_id));
    // An id of 0 and a string that could not be loaded both end here.
    if (name.empty()) return GetKindText(clip);
    return name;
}

std::string Transition::GetListLine(const Clip* clip) const {
    if (!clip) return GetDisplayName(nullptr);
    // Lines for clips outside the main video track are indented by four spaces. The two tabs after
    // the description leave one column empty.
    std::string line = clip->GetTrack() != asset_track::kVideo1 ? "    " : "";
    line += clip->GetDescription();
    line += "\t\t";
    line += Timecode(clip->GetDuration(false)).Format();
    line += "\t";
    line += Timecode(clip->GetStart(false)).Format();
    return line;
}

bool Transition::IsEqual(const Asset* other) const {
    if (!Asset::IsEqual(other)) return false;
    const auto* transition = dynamic_cast<const Transition*>(other);
    // The picon id is not compared, since loading from an archive resets it to 0 and a reloaded
    // transition would otherwise differ.
    return transition && transition->_kind == _kind && transition->_name_id == _name_id;
}

// ---- Stored forms ------------------------------------------------------------------------------

void Transition::Serialize(CArchive& ar) {
    Asset::Serialize(ar);
    if (ar.IsStoring()) {
        // The picon id is not stored. On loading it becomes 0, so a stale value cannot outlive the
        // change of kind.
        ar << LONG(_kind) << LONG(_name_id);
    } else {
        LONG kind = 0, name_id = 0;
        ar >> kind >> name_id;
        _kind = kind;
        _name_id = name_id;
        _picon_id = 0;
    }
}

bool Transition::WriteToXml(XmlNode* element) {
    if (!element) return false;
    RefPtr<XmlElement> type;
    const std::string type_name = GetTypeName();
    if (!element->AppendChild("Type", type_name, &type)) return false;
    const std::string base = GetBaseName();
    // Base is written only when a derived class reports a base name other than its type name.
    if (type && type_name != base) type->SetAttribute("Base", base);
    return true;
}

bool Transition::ReadFromXml(XmlNode* element) {
    // The ids are cleared before the checks, so after a failure they are 0 while the kind keeps
    // its former value.
    _name_id = 0;
    _picon_id = 0;
    if (!element) return false;
    std::string name;
    if (!element->GetChildText("Type", name) || name.empty()) return false;
    const int kind = FindKind(name);
    if (kind < 0) return false;
    _kind = kind;
    _name_id = NameIdOfKind(kind);
    _picon_id = PiconIdOfNameId(_name_id);
    return true;
}

// ---- Pattern cache -----------------------------------------------------------------------------

RefPtr<Dib> Transition::MakeAlphaDib(int, int, int, double) {
    // Patterns come from derived classes. With this default AlphaWipe finds no pattern and leaves
    // the destination as it was.
    return nullptr;
}

RefPtr<Dib> Transition::GetAlphaDib(int width, int height, int bits, double aspect) {
    // The lock is held while the pattern is built, so two threads do not build it at once. The
    // returned reference keeps a picture alive even if another call replaces the cached one
    // meanwhile.
    std::lock_guard guard(_alpha_lock);
    // A null result is not remembered as such: the next call tries to build again.
    if (!_alpha_dib || _alpha_dib->Width() != width || _alpha_dib->Height() != height || aspect != _alpha_aspect) {
        _alpha_dib = MakeAlphaDib(width, height, bits, aspect);
        _alpha_aspect = aspect;
    }
    return _alpha_dib;
}

// ---- Pictures ----------------------------------------------------------------------------------

void Transition::DibClear(Dib* dib, int selector, const RECT* rect) {
    if (!dib || !dib->IsValid()) return;
    RECT area = rect ? *rect : dib->GetRect();
    // Rows are counted from the top before clipping. For an area starting at -1, picture row 0 has
    // index 1 and belongs to the odd rows.
    const RECT top = area;
    if (!Intersect(area, dib->GetRect())) return;
    const int bpp = std::max(1, BytesPerPixel(dib));
    for (int y = area.top; y < area.bottom; ++y) {
        if (!RowSelected(selector, y - top.top)) continue;
        std::memset(dib->PixelAddress(area.left, y), 0, static_cast<size_t>(bpp) * (area.right - area.left));
    }
}

void Transition::DibFade(Dib* dib, int selector, double level) {
    if (!dib || !dib->IsValid()) return;
    const int k = LevelOf(level);
    const size_t stride = dib->Stride();
    for (int y = 0; y < dib->Height(); ++y) {
        if (!RowSelected(selector, y)) continue;
        BYTE* row = dib->RowAddress(y);
        // Works on bytes, whatever channel they hold, and runs over the row padding as well. At
        // level 0.5 a byte of 200 becomes (200 * 127) >> 8 = 99.
        for (size_t i = 0; i < stride; ++i) row[i] = static_cast<BYTE>((row[i] * k) >> 8);
    }
}

void Transition::DibCopy(const Dib* src, Dib* dst, int selector, const RECT* dst_rect, const POINT* src_point) {
    if (!src || !dst || !src->IsValid() || !dst->IsValid()) return;
    // Rows are copied as raw bytes without conversion, so both pictures need the same depth.
    if (src->BitCount() != dst->BitCount()) {
        TracePrintf("Transition::DibCopy: invalid bitmap format\n");
        return;
    }
    RECT area = dst_rect ? *dst_rect : dst->GetRect();
    POINT from = src_point ? *src_point : POINT{0, 0};
    // Shrink both areas together so that each stays inside its picture.
    const int dx = from.x - area.left, dy = from.y - area.top;
    // dx and dy lead from a destination pixel to its source pixel. For an area 100..200 wide and
    // source point 0, dx is -100; a source 60 wide cuts the source range to 0..60 and so the area
    // to 100..160.
    RECT in_source{area.left + dx, area.top + dy, area.right + dx, area.bottom + dy};
    if (!Intersect(in_source, src->GetRect())) return;
    area = RECT{in_source.left - dx, in_source.top - dy, in_source.right - dx, in_source.bottom - dy};
    if (!Intersect(area, dst->GetRect())) return;
    const int top = area.top;
    const size_t bytes = static_cast<size_t>(BytesPerPixel(dst)) * (area.right - area.left);
    auto copy_row = [&](int y) {
        if (!RowSelected(selector, y - top)) return;
        // Source and destination may be the same row shifted sideways; memmove copes with that
        // overlap, memcpy would not.
        std::memmove(dst->PixelAddress(area.left, y), src->PixelAddress(area.left + dx, y + dy), bytes);
    };
    // Within one picture, a copy downward reads rows that a top-down pass would already have written.
    if (src == dst && dy < 0) {
        for (int y = area.bottom - 1; y >= area.top; --y) copy_row(y);
    } else {
        for (int y = area.top; y < area.bottom; ++y) copy_row(y);
    }
}

void Transition::DibDissolve(const Dib* src, Dib* dst, int selector, double progress, const RECT* rect) {
    if (!src || !dst || !src->IsValid() || !dst->IsValid()) return;
    // Below this the blend would change nothing, and near the top end a plain copy gives the
    // source exactly, which the shift by 8 bits could not.
    if (progress < 1.0 / 256.0) return;
    if (progress >= 255.0 / 256.0) {
        DibCopy(src, dst, selector, rect);
        return;
    }
    const int bits = dst->BitCount();
    // Both pictures are read at the same coordinates and blended byte by byte, hence equal sizes
    // and whole-byte channels.
    if (src->BitCount() != bits || (bits != 8 && bits != 24 && bits != 32) || src->Width() != dst->Width() ||
        src->Height() != dst->Height()) {
        TracePrintf("DibDissolve unimplemented format\n");
        return;
    }
    RECT area = rect ? *rect : dst->GetRect();
    const int top = area.top;
    if (!Intersect(area, dst->GetRect())) return;
    const int k = LevelOf(progress);
    const size_t bytes = static_cast<size_t>(bits / 8) * (area.right - area.left);
    for (int y = area.top; y < area.bottom; ++y) {
        if (!RowSelected(selector, y - top)) continue;
        BYTE* d = dst->PixelAddress(area.left, y);
        const BYTE* s = src->PixelAddress(area.left, y);
        // Moves the destination toward the source by k/256 of the difference: from 100 toward 200
        // with k = 127 adds 12700 >> 8 = 49 and gives 149.
        for (size_t i = 0; i < bytes; ++i) d[i] = static_cast<BYTE>(d[i] + (((s[i] - d[i]) * k) >> 8));
    }
}

void Transition::DibClearOutside(Dib* dib, int selector, const RECT& outer, const RECT& inner) {
    // Bands above, left of, right of and below `inner`, which has to lie within `outer`. They do
    // not overlap. DibClear counts rows from each band's own top, so in field-wise work the inner
    // top and bottom must be even; Geometric sees to that.
    const RECT bands[] = {
        {outer.left, outer.top, outer.right, inner.top},
        {outer.left, inner.top, inner.left, inner.bottom},
        {inner.right, inner.top, outer.right, inner.bottom},
        {outer.left, inner.bottom, outer.right, outer.bottom},
    };
    for (const RECT& band : bands) {
        if (band.left < band.right && band.top < band.bottom) DibClear(dib, selector, &band);
    }
}

void Transition::DibCopyOutside(const Dib* src, Dib* dst, int selector, const RECT& outer, const RECT& inner) {
    const RECT bands[] = {
        {outer.left, outer.top, outer.right, inner.top},
        {outer.left, inner.top, inner.left, inner.bottom},
        {inner.right, inner.top, outer.right, inner.bottom},
        {outer.left, inner.bottom, outer.right, outer.bottom},
    };
    for (const RECT& band : bands) {
        if (band.left < band.right && band.top < band.bottom) {
            // The source point equals the band's corner, so the picture stays in place and just
            // the inner area is left out.
            const POINT at{band.left, band.top};
            DibCopy(src, dst, selector, &band, &at);
        }
    }
}

// ---- Rendering ---------------------------------------------------------------------------------

void Transition::RenderFrame(Clip* clip, Dib* dest, const Dib* from, const Dib* to, int field_order,
                             double progress_first, double progress_second, int hint_a, int hint_b) {
    switch (field_order) {
        case 0:
            // A frame without fields is drawn once, at the mean of both times: 0.50 and 0.54 give
            // 0.52.
            Mix(clip, dest, from, to, kAllRows, (progress_first + progress_second) / 2, hint_a, hint_b);
            break;
        case 1:
            // The field shown first gets the earlier progress. The two passes write separate rows,
            // so neither spoils the other's; a field order other than 0, 1 or 2 draws nothing.
            Mix(clip, dest, from, to, kEvenRows, progress_first, hint_a, hint_b);
            Mix(clip, dest, from, to, kOddRows, progress_second, hint_a, hint_b);
            break;
        case 2:
            Mix(clip, dest, from, to, kOddRows, progress_first, hint_a, hint_b);
            Mix(clip, dest, from, to, kEvenRows, progress_second, hint_a, hint_b);
            break;
        default: break;
    }
}

void Transition::Mix(Clip* clip, Dib* dest, const Dib* from, const Dib* to, int selector, double progress,
                     int hint_a, int hint_b) {
    if (!dest || !dest->IsValid()) return;
    int k = GetKind();
    // Handled before the open-end exchange, so a fade through black keeps its inputs and progress
    // there.
    if (k == kFadeBlack) {
        FadeBlack(dest, from, to, selector, progress);
        return;
    }
    // At an open end the mirrored kind runs backward with the inputs exchanged: progress 0.25 from
    // A to B becomes 0.75 from B to A.
    if (clip && clip->IsOpenEnd()) {
        k = GetMirroredKind();
        progress = 1.0 - progress;
        std::swap(from, to);
    }
    switch (k) {
        case kNone: break;
        case kDissolve: Dissolve(dest, from, to, selector, progress); break;
        case kAlphaWipe: AlphaWipe(clip, dest, from, to, selector, progress); break;
        case kEngine: RenderCustom(dest, from, to, selector, progress, clip, hint_a, hint_b); break;
        default:
            // Relies on the geometric kinds having consecutive values. A kind added inside this
            // range also needs a case in Geometric, which ignores unknown ones silently.
            if (k >= kSlideLeft && k <= kWipeDown)
                Geometric(k, dest, from, to, selector, progress);
            else
                TracePrintf("Transition::Mix:: unknown effect\n");
            break;
    }
}

// Does nothing here, so the destination keeps its content unless a derived class draws.
void Transition::RenderCustom(Dib*, const Dib*, const Dib*, int, double, Clip*, int, int) {}

void Transition::Dissolve(Dib* dest, const Dib* from, const Dib* to, int selector, double x) {
    if (from && to) {
        // When the destination already holds `from`, `to` is blended over it. Otherwise `to` is
        // laid down first and `from` blended over with the rest, 0.75 at x = 0.25. Neither input
        // is overwritten before it has been read.
        if (dest == from) {
            DibDissolve(to, dest, selector, x);
        } else {
            if (dest != to) DibCopy(to, dest, selector);
            DibDissolve(from, dest, selector, 1.0 - x);
        }
    } else if (to) {
        if (dest != to) DibCopy(to, dest, selector);
        // With one input missing, the other fades from or to black by the same progress.
        DibFade(dest, selector, x);
    } else if (from) {
        if (dest != from) DibCopy(from, dest, selector);
        DibFade(dest, selector, 1.0 - x);
    } else {
        DibClear(dest, selector);
    }
}

void Transition::FadeBlack(Dib* dest, const Dib* from, const Dib* to, int selector, double p) {
    // Holds the middle fully black for a short stretch instead of a single instant. At exactly 0.5
    // the first half's formula gives level 0.
    if (p >= 0.48 && p <= 0.52) p = 0.5;
    if ((p <= 0.5 && !from) || (p >= 0.5 && !to)) {
        DibClear(dest, selector);
        return;
    }
    if (p <= 0.5) {
        if (dest != from) DibCopy(from, dest, selector);
        // Each half runs through the full range: p = 0.3 leaves the old picture at 0.4, and p =
        // 0.75 brings the new one to 0.5.
        DibFade(dest, selector, 1.0 - 2.0 * p);
    } else {
        if (dest != to) DibCopy(to, dest, selector);
        DibFade(dest, selector, 2.0 * (p - 0.5));
    }
}

void Transition::AlphaWipe(Clip* clip, Dib* dest, const Dib* from, const Dib* to, int selector, double progress) {
    BYTE weight[256];
    const int k = LevelOf(progress);
    const int m = 255 - k;
    // The edge is softened by 5 pattern levels on either side. At k = 0 the softness is dropped,
    // since otherwise the brightest pattern values would already show the new picture.
    const int s = (k == 0 || k == 255) ? 0 : 5;
    const int low = std::max(0, m - s);
    const int high = std::min(255, m + s);
    // Reversal and open end each turn the pattern round, so together they cancel. Turning means
    // that pattern value 10 gets the weight of 245.
    const bool mirrored = clip && clip->IsReversed() != clip->IsOpenEnd();
    for (int i = 0; i < 256; ++i) {
        int w;
        if (i <= low)
            w = 0;
        else if (i >= high)
            w = 255;
        else
            w = 255 * (i - low) / (high - low);
        weight[mirrored ? 255 - i : i] = static_cast<BYTE>(w);
    }
    double aspect;
    {
        std::lock_guard guard(_alpha_lock);
        aspect = _alpha_aspect;
    }
    const int width = dest->Width(), height = dest->Height();
    // Passing back the aspect last used keeps the cached pattern as long as the size fits. The
    // lock above is already released, as GetAlphaDib takes it itself.
    RefPtr<Dib> pattern = GetAlphaDib(width, height, 0, aspect);
    if (!pattern || !pattern->IsValid() || pattern->Width() != width || pattern->Height() != height ||
        pattern->BitCount() != 8) {
        TracePrintf("Transition::AlphaWipe invalid alpha dib\n");
        return;
    }
    const int bits = dest->BitCount();
    // A missing input passes and is read as black below. One that is present must match in size
    // and depth, because its rows are read with the destination's indices.
    auto fits = [&](const Dib* input) {
        return !input || (input->IsValid() && input->Width() == width && input->Height() == height &&
                          input->BitCount() == bits);
    };
    if (!fits(from) || !fits(to)) {
        TracePrintf("Transition::AlphaWipe invalid alpha dib\n");
        return;
    }
    const int bpp = bits / 8;
    for (int y = 0; y < height; ++y) {
        if (!RowSelected(selector, y)) continue;
        if (bits != 8 && bits != 24 && bits != 32) {
            TracePrintf("Transition:AlphaWipe: invalid bitcount");
            continue;
        }
        const BYTE* p = pattern->RowAddress(y);
        const BYTE* f = from ? from->RowAddress(y) : nullptr;
        const BYTE* t = to ? to->RowAddress(y) : nullptr;
        // The destination may be the same picture as an input: a byte depends only on the input
        // bytes at its own position, and these are read before it is written.
        BYTE* d = dest->RowAddress(y);
        for (int x = 0; x < width; ++x) {
            const int w = weight[p[x]];
            for (int c = 0; c < bpp; ++c) {
                const int i = x * bpp + c;
                const int fv = f ? f[i] : 0;
                const int tv = t ? t[i] : 0;
                // The two end weights copy directly, as the shift by 8 falls short of the full
                // value: a difference of 100 at weight 255 would add just 99.
                if (w == 0)
                    d[i] = static_cast<BYTE>(fv);
                else if (w == 255)
                    d[i] = static_cast<BYTE>(tv);
                else
                    d[i] = static_cast<BYTE>(fv + (((tv - fv) * w) >> 8));
            }
        }
    }
}

void Transition::Geometric(int kind, Dib* dest, const Dib* from, const Dib* to, int selector, double x) {
    const int W = dest->Width(), H = dest->Height();
    // Xp is computed on its own, not as W - X, so the two may miss W by one through truncation. A
    // kind therefore uses one of them for both pictures' shared edge, which leaves no gap. For W =
    // 640 and x = 0.25, X is 160 and Xp is 480.
    const int X = static_cast<int>(W * x), Xp = static_cast<int>(W * (1.0 - x));
    const int Y = static_cast<int>(H * x), Yp = static_cast<int>(H * (1.0 - x));
    const RECT whole{0, 0, W, H};

    // An empty area is skipped here, as at the start or end of a movement; a missing picture
    // becomes black in its area.
    auto copy_or_clear = [&](const Dib* input, const RECT& area, POINT at) {
        if (area.left >= area.right || area.top >= area.bottom) return;
        if (input)
            DibCopy(input, dest, selector, &area, &at);
        else
            DibClear(dest, selector, &area);
    };
    auto shifted = [&](RECT from_rect, POINT from_point, RECT to_rect, POINT to_point) {
        from_rect = EvenRect(from_rect, selector);
        to_rect = EvenRect(to_rect, selector);
        from_point = EvenPoint(from_point, selector);
        to_point = EvenPoint(to_point, selector);
        // The picture that already lies in the destination is moved first. Drawing the other one
        // first would overwrite pixels still to be moved.
        if (dest == to) {
            copy_or_clear(to, to_rect, to_point);
            copy_or_clear(from, from_rect, from_point);
        } else {
            copy_or_clear(from, from_rect, from_point);
            copy_or_clear(to, to_rect, to_point);
        }
    };
    // The old picture stands still while the new one grows over it from a corner. Here too a
    // destination that holds `to` has to be moved before the surroundings are drawn.
    auto around = [&](RECT to_rect, POINT to_point) {
        const RECT outer = EvenRect(whole, selector);
        to_rect = EvenRect(to_rect, selector);
        to_point = EvenPoint(to_point, selector);
        auto from_part = [&] {
            if (from)
                DibCopyOutside(from, dest, selector, outer, to_rect);
            else
                DibClearOutside(dest, selector, outer, to_rect);
        };
        if (dest == to) {
            copy_or_clear(to, to_rect, to_point);
            from_part();
        } else {
            from_part();
            copy_or_clear(to, to_rect, to_point);
        }
    };

    switch (kind) {
        // In a slide the old picture stays and the new one moves over it. With W = 640 and x =
        // 0.25, columns 480..639 show the new picture's columns 0..159.
        case kSlideLeft: shifted({0, 0, Xp, H}, {0, 0}, {Xp, 0, W, H}, {0, 0}); break;
        case kSlideUp: shifted({0, 0, W, Yp}, {0, 0}, {0, Yp, W, H}, {0, 0}); break;
        case kSlideRight: shifted({X, 0, W, H}, {X, 0}, {0, 0, X, H}, {W - X, 0}); break;
        case kSlideDown: shifted({0, Y, W, H}, {0, Y}, {0, 0, W, Y}, {0, H - Y}); break;
        // In a push both move: at the same values the old picture's columns 160..639 appear at
        // 0..479.
        case kPushLeft: shifted({0, 0, Xp, H}, {W - Xp, 0}, {Xp, 0, W, H}, {0, 0}); break;
        case kPushUp: shifted({0, 0, W, Yp}, {0, H - Yp}, {0, Yp, W, H}, {0, 0}); break;
        case kPushRight: shifted({X, 0, W, H}, {0, 0}, {0, 0, X, H}, {W - X, 0}); break;
        case kPushDown: shifted({0, Y, W, H}, {0, 0}, {0, 0, W, Y}, {0, H - Y}); break;
        // In a wipe both stand still and only the edge moves, so source points equal the areas'
        // corners.
        case kWipeLeft: shifted({0, 0, Xp, H}, {0, 0}, {Xp, 0, W, H}, {Xp, 0}); break;
        case kWipeUp: shifted({0, 0, W, Yp}, {0, 0}, {0, Yp, W, H}, {0, Yp}); break;
        case kWipeRight: shifted({X, 0, W, H}, {X, 0}, {0, 0, X, H}, {0, 0}); break;
        case kWipeDown: shifted({0, Y, W, H}, {0, Y}, {0, 0, W, Y}, {0, 0}); break;
        // The corner kinds move on both axes. At 640 by 480 and x = 0.25 the new picture's top
        // left 160 by 120 pixels appear at (480, 360).
        case kSlideUpLeft: around({W - X, H - Y, W, H}, {0, 0}); break;
        case kSlideUpRight: around({0, H - Y, X, H}, {W - X, 0}); break;
        case kSlideDownLeft: around({W - X, 0, W, Y}, {0, H - Y}); break;
        case kSlideDownRight: around({0, 0, X, Y}, {W - X, H - Y}); break;
        default: break;
    }
}

// ---- Album picture -----------------------------------------------------------------------------

bool Transition::CreateRenderedPicon(Dib* target, Clip* clip) {
    if (!target || !target->IsValid()) return false;
    // Drawn at 24 or 32 bits, the depths MakeSamplePicture accepts, whatever the target has.
    const int bits = target->BitCount() == 32 ? 32 : 24;
    RefPtr<Dib> a = MakeSamplePicture(0, target->Width(), target->Height(), bits);
    RefPtr<Dib> b = MakeSamplePicture(1, target->Width(), target->Height(), bits);
    RefPtr<Dib> out(new Dib(target->Width(), target->Height(), bits));
    if (!a || !b || !out->IsValid()) return false;
    // Fade through black is black at its middle: show it a little before, while it darkens.
    const double progress = IsFadeBlack() ? 0.3 : 0.5;
    // The hints of 2 ask for full quality; QfxTransition answers them with factor 1.
    Mix(clip, out.Get(), a.Get(), b.Get(), kAllRows, progress, 2, 2);
    // DibCopy refuses unlike depths, so other targets go through the picture's own Copy.
    if (target->BitCount() == bits)
        DibCopy(out.Get(), target, kAllRows);
    else
        target->Copy(out.Get());
    return true;
}

bool Transition::CreatePicon(Dib* target, Clip* clip) {
    // A ready-made picture from the skin is preferred; mixing the two samples is the fallback.
    if (CreateSkinPicon(target)) return true;
    return CreateRenderedPicon(target, clip);
}

RefPtr<Dib> Transition::MakeSamplePicture(int which, int width, int height, int bits) {
    if (width <= 0 || height <= 0 || (bits != 24 && bits != 32)) return nullptr;
    RefPtr<Dib> dib(new Dib(width, height, bits));
    if (!dib->IsValid()) return nullptr;
    struct Look {
        int sky_top[3], sky_bottom[3], land[3], sun[3];
        double sun_x, sun_y, ridge;
    };
    // Colours as blue, green, red bytes.
    static constexpr Look kLooks[2] = {
        {{0xd8, 0x8c, 0x4a}, {0xe8, 0xc0, 0x9c}, {0x3c, 0x6b, 0x2f}, {0xf4, 0xf4, 0xf4}, 0.25, 0.30, 0.62},
        {{0x5e, 0x9c, 0xe6}, {0x8c, 0xc8, 0xf2}, {0x3a, 0x3a, 0x5c}, {0xdc, 0xee, 0xf8}, 0.70, 0.35, 0.55},
    };
    const Look& look = kLooks[which & 1];
    const int bpp = bits / 8;
    const double sun_r = 0.12 * std::min(width, height);
    for (int y = 0; y < height; ++y) {
        BYTE* row = dib->RowAddress(y);
        const double fy = static_cast<double>(y) / height;
        for (int x = 0; x < width; ++x) {
            const double fx = static_cast<double>(x) / width;
            // A ridge of two slopes, the peak off centre.
            const double peak = which ? 0.35 : 0.6;
            // Rises to the peak from both sides. For the first look the ridge lies at 0.62 - 0.25
            // = 0.37 of the height at its peak, and at 0.62 at the left edge, the point farthest
            // from it. Dividing by the longer side keeps the slope term within 0..1.
            const double ridge = look.ridge - 0.25 * (1.0 - std::abs(fx - peak) / std::max(peak, 1.0 - peak));
            int c[3];
            const double dx = x - look.sun_x * width, dy = y - look.sun_y * height;
            // Land is tested before the sun, so the ridge hides whatever part of the sun lies
            // behind it.
            if (fy > ridge) {
                for (int i = 0; i < 3; ++i) c[i] = look.land[i];
            } else if (dx * dx + dy * dy < sun_r * sun_r) {
                for (int i = 0; i < 3; ++i) c[i] = look.sun[i];
            } else {
                for (int i = 0; i < 3; ++i)
                    c[i] = static_cast<int>(look.sky_top[i] + (look.sky_bottom[i] - look.sky_top[i]) * fy);
            }
            BYTE* p = row + x * bpp;
            p[0] = static_cast<BYTE>(c[0]);
            p[1] = static_cast<BYTE>(c[1]);
            p[2] = static_cast<BYTE>(c[2]);
            // The fourth byte is set to 255 throughout, so its value does not depend on what the
            // new picture held.
            if (bpp == 4) p[3] = 255;
        }
    }
    return dib;
}

// Gives null for a null asset as well as for one that is no transition.
Transition* TransitionOfAsset(Asset* asset) {
    return dynamic_cast<Transition*>(asset);
}

const Transition* TransitionOfAsset(const Asset* asset) {
    return dynamic_cast<const Transition*>(asset);
}

}  // namespace fw

namespace fw {

bool IsFadeThroughBlack(const Asset& asset) {
    const Transition* transition = TransitionOfAsset(&asset);
    return transition && transition->IsFadeBlack();
}

int GetTransitionKind(const Asset& asset) {
    const Transition* transition = TransitionOfAsset(&asset);
    // Kind 0 is also the answer for an asset that is no transition.
    return transition ? transition->GetKind() : 0;
}

RefPtr<Asset> NewDissolveTransition() {
    // Name id 0 lets the constructor fill in the dissolve's name and picon from the tables.
    return new Transition(Transition::kDissolve, 0);
}

}  // namespace fw
