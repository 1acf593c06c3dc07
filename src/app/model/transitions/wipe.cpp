/*
 * Builds the 8-bit patterns that wipe transitions are drawn with, one byte per pixel. MakeAlphaDib
 * stores the size, aspect and random state in the object, then calls the virtual CreateAlphaDib,
 * where many kinds turn a pixel's position into a 16.16 fraction and pass it through ToByte.
 * Parameters() hands out named pointers to a kind's integer settings, and the base class archives,
 * compares and reads or writes XML through that one list. UpdateNameId derives the name id from
 * the settings, and SetNameId looks up the album picture id along with it. CreatePicon runs the
 * same generator when the skin supplies no picture.
 */
#include "app/model/transitions/wipe.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>

#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/foundation/app_services.h"
#include "common/bitmap/dib_scale.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "common/bitmap/dib.h"

namespace fw {

// As in MFC, the class name registered here is what an archive stores to find the class again on
// loading, so renaming a class cuts it off from files already saved.
IMPLEMENT_SERIAL(Wipe, Transition, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(Wipe, "Wipe")
IMPLEMENT_SERIAL(RectangleWipe, Wipe, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(RectangleWipe, "RectangleWipe")
IMPLEMENT_SERIAL(CircleWipe, Wipe, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(CircleWipe, "CircleWipe")
IMPLEMENT_SERIAL(DiamondWipe, Wipe, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(DiamondWipe, "DiamondWipe")
IMPLEMENT_SERIAL(ClockWipe, Wipe, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(ClockWipe, "ClockWipe")
IMPLEMENT_SERIAL(DiagonalWipe, Wipe, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(DiagonalWipe, "DiagonalWipe")
IMPLEMENT_SERIAL(MatrixWipe, Wipe, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(MatrixWipe, "MatrixWipe")
IMPLEMENT_SERIAL(BlindsWipe, Wipe, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(BlindsWipe, "BlindsWipe")
IMPLEMENT_SERIAL(SlatsWipe, Wipe, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(SlatsWipe, "SlatsWipe")
IMPLEMENT_SERIAL(HorizontalStreak, Wipe, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(HorizontalStreak, "HorizontalStreak")
IMPLEMENT_SERIAL(VerticalStreak, Wipe, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(VerticalStreak, "VerticalStreak")
IMPLEMENT_SERIAL(HorizontalSnake, Wipe, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(HorizontalSnake, "HorizontalSnake")
IMPLEMENT_SERIAL(VerticalSnake, Wipe, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(VerticalSnake, "VerticalSnake")
IMPLEMENT_SERIAL(CheckerboardWipe, Wipe, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(CheckerboardWipe, "CheckerboardWipe")
IMPLEMENT_SERIAL(SpiralWipe, Wipe, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(SpiralWipe, "SpiralWipe")

namespace {

// One in 16.16 fixed point. Half of a sweep is 0x8000, which ToByte turns into 128.
constexpr int kOne = 0x10000;
// The highest level, not the number of levels: 0 to 15 makes 16, which has to match the 16-entry
// palette ramps in CreatePicon.
constexpr int kPiconLevels = 15;
constexpr int kScaleFast = 0;
// The ink of a wipe's album picture: the interface's accent.
constexpr COLORREF kPiconInk = RGB(0x2f, 0xc6, 0xa8);

struct NamePicon {
    int name_id;
    int picon_id;
};
// Searched from front to back, so the order carries no meaning. A name id that a kind's
// UpdateNameId can choose needs a row here, or its picture id becomes 0.
constexpr NamePicon kWipePicons[] = {
    {6311, 0xFFFF10}, {6313, 0xFFFF11}, {6315, 0xFFFF0E}, {6317, 0xFFFF0F}, {6318, 0xFFFF17}, {6319, 0xFFFF16},
    {6320, 0xFFFF18}, {6321, 0xFFFF19}, {6322, 0xFFFF31}, {6323, 0xFFFF30}, {6324, 0xFFFF2F}, {6325, 0xFFFF2E},
    {6326, 0xFFFF2D}, {6327, 0xFFFF2C}, {6332, 0xFFFF39}, {6333, 0xFFFF37}, {6334, 0xFFFF38}, {6335, 0xFFFF36},
    {6337, 0xFFFF1A}, {6338, 0xFFFF1B}, {6339, 0xFFFF1C}, {6340, 0xFFFF1D}, {6341, 0xFFFF40}, {6343, 0xFFFF3E},
    {6344, 0xFFFF20}, {6345, 0xFFFF27}, {6346, 0xFFFF3C}, {6347, 0xFFFF3D}, {6348, 0xFFFF3A}, {6349, 0xFFFF3B},
    {6350, 0xFFFF23}, {6351, 0xFFFF24}, {6352, 0xFFFF2A}, {6353, 0xFFFF2B}, {6354, 0xFFFF21}, {6355, 0xFFFF22},
    {6356, 0xFFFF28}, {6357, 0xFFFF29}, {6358, 0xFFFF32}, {6359, 0xFFFF33}, {6360, 0xFFFF34}, {6361, 0xFFFF35},
    {6362, 0xFFFF1E}, {6363, 0xFFFF1F}, {6364, 0xFFFF25}, {6366, 0xFFFF26}, {6367, 0xFFFF3F},
};

// Returns 0 for a name id without a row, which the spiral ids (50523 to 50533) rely on: they have
// no picture id of their own.
int WipePiconOf(int name_id) {
    for (const auto& entry : kWipePicons) {
        if (entry.name_id == name_id) return entry.picon_id;
    }
    return 0;
}

struct RectangleKind {
    const char* name;
    int name_id;
};
// The position in this table is the kind index that RectangleWipe archives, so rows must not be
// reordered or removed. The first 18 rows (0 to 17) carry a name id; UpdateNameId has that bound
// written into it.
constexpr RectangleKind kRectangleKinds[RectangleWipe::kKindNames] = {
    {"Wipe Up", 6315},
    {"Wipe Down", 6311},
    {"Wipe Left", 6313},
    {"Wipe Right", 6317},
    {"Wipe Top Left Corner", 6318},
    {"Wipe Top Right Corner", 6319},
    {"Wipe Bottom Left Corner", 6321},
    {"Wipe Bottom Right Corner", 6320},
    {"Wipe Top Left Sides", 6333},
    {"Wipe Top Right Sides", 6335},
    {"Wipe Bottom Left Sides", 6332},
    {"Wipe Bottom Right Sides", 6334},
    {"Wipe Horizontal Out", 6323},
    {"Wipe Vertical Out", 6322},
    {"Wipe Center Out", 6324},
    {"Wipe Horizontal In", 6326},
    {"Wipe Vertical In", 6325},
    {"Wipe Center In", 6327},
    {"Alpha Wipe", 0},
    {"Beta Wipe", 0},
    {"Null Wipe", 0},
    {"Gamma Wipe", 0},
};

// Counts that divide the frame; a stored 0 or negative count would divide by zero.
int AtLeastOne(int count) {
    return std::max(1, count);
}

// The result takes the sign of the dividend, as % does, so it lies in 0 to m - 1 just for a
// dividend that is not negative.
int64_t Mod(int64_t a, int64_t m) {
    return a % m;
}

}  // namespace

// ---- Wipe --------------------------------------------------------------------------------------

Wipe::Wipe() {
    _kind = kAlphaWipe;
}

// A nonzero `picon_id` wins over the table; 0 asks for the table's entry for `name_id`, for
// example 0xFFFF10 for 6311.
Wipe::Wipe(int name_id, double range_start, double range_end, int picon_id)
    : Transition(kAlphaWipe, picon_id ? picon_id : WipePiconOf(name_id), name_id),
      _range_start(range_start),
      _range_end(range_end) {
    // A name id of 0 would make the transition base derive a plain transition's names.
    _name_id = name_id;
    _picon_id = picon_id ? picon_id : WipePiconOf(name_id);
}

// The distance and angle tables and the random state are left out, because MakeAlphaDib resets the
// state and the tables are built again on first use.
Wipe::Wipe(const Wipe& other)
    : Transition(other),
      _range_start(other._range_start),
      _range_end(other._range_end),
      _gamma(other._gamma),
      _pattern_width(other._pattern_width),
      _pattern_height(other._pattern_height),
      _pattern_aspect(other._pattern_aspect) {}

// A derived class that inherited this would be cloned as a plain Wipe and lose its own settings,
// so each kind needs its own override.
RefObject* Wipe::Clone() const {
    return new Wipe(*this);
}

int Wipe::GetPiconIdForName(int name_id) const {
    return WipePiconOf(name_id);
}

// Name id and picture id change together here. Setting `_name_id` alone would leave the album
// showing the previous picture.
void Wipe::SetNameId(int name_id) {
    _name_id = name_id;
    _picon_id = GetPiconIdForName(name_id);
}

// The record is the base's, then both range ends, gamma, and the parameters in the order of
// Parameters(), with neither a count nor names. Adding, removing or reordering an entry in a
// kind's Parameters() therefore changes its archive format. On loading, the pointers in the list
// write straight into this object's fields.
void Wipe::Serialize(CArchive& ar) {
    Transition::Serialize(ar);
    std::vector<Parameter> parameters = Parameters();
    if (ar.IsStoring()) {
        ar << _range_start << _range_end << LONG(_gamma);
        for (const Parameter& p : parameters) ar << LONG(*p.value);
    } else {
        LONG gamma = 0;
        ar >> _range_start >> _range_end >> gamma;
        // Read through a LONG because that is the width it was stored with, whatever the field's
        // own type.
        _gamma = gamma;
        for (const Parameter& p : parameters) {
            LONG value = 0;
            ar >> value;
            *p.value = value;
        }
    }
}

bool Wipe::IsEqual(const Asset* other) const {
    if (!Transition::IsEqual(other)) return false;
    const auto* wipe = dynamic_cast<const Wipe*>(other);
    if (!wipe || wipe->_range_start != _range_start || wipe->_range_end != _range_end || wipe->_gamma != _gamma)
        return false;
    // Parameters() is not const since it hands out writable pointers; the casts are sound because
    // both lists are just read here.
    const auto mine = const_cast<Wipe*>(this)->Parameters();
    const auto theirs = const_cast<Wipe*>(wipe)->Parameters();
    // The other wipe may be of another kind with a longer or shorter list, and the loop below
    // indexes both with one counter.
    if (mine.size() != theirs.size()) return false;
    for (size_t i = 0; i < mine.size(); ++i) {
        if (*mine[i].value != *theirs[i].value) return false;
    }
    return true;
}

bool Wipe::WriteToXml(XmlNode* element) {
    if (!Transition::WriteToXml(element)) return false;
    element->AppendChild("RangeStart", _range_start);
    element->AppendChild("RangeEnd", _range_end);
    element->AppendChild("Gamma", static_cast<int>(_gamma));
    for (const Parameter& p : Parameters()) element->AppendChild(p.element, static_cast<int>(*p.value));
    return true;
}

// Does not call Transition::ReadFromXml. It sets the kind itself and clears the name and picture
// ids, which UpdateNameId then derives from the settings just read. A missing child leaves the
// field at its present value, so reading into a used object keeps old settings.
bool Wipe::ReadFromXml(XmlNode* element) {
    if (!element) return false;
    _kind = kAlphaWipe;
    _name_id = 0;
    _picon_id = 0;
    double value = 0;
    if (element->GetChildDouble("RangeStart", value)) _range_start = value;
    if (element->GetChildDouble("RangeEnd", value)) _range_end = value;
    int number = 0;
    if (element->GetChildInt("Gamma", number)) _gamma = number;
    for (const Parameter& p : Parameters()) {
        if (element->GetChildInt(p.element, number)) *p.value = number;
    }
    // Has to follow the parameter loop, since the kinds choose their name id by slat count,
    // direction and the like.
    UpdateNameId();
    return true;
}

// Keeps the top eight bits of the fraction: 0x6000 gives 96, and one or more gives 255. A negative
// value is not clamped but wraps by whole turns, so -0x4000 gives 0xC0, or 192; the pinwheel
// spiral depends on that to repeat its ramp. With gamma set, 0 is raised to 1.
BYTE Wipe::ToByte(int64_t w) const {
    if (w >= kOne) return 255;
    const BYTE b = static_cast<BYTE>((w >> 8) & 0xFF);
    return (_gamma && b == 0) ? 1 : b;
}

// A linear congruential generator returning 15 bits, 0 to 32767. MakeAlphaDib starts it from 0, so
// the series is the same for every pattern: the first value is 2531011 >> 16 = 38.
int Wipe::NextRandom() {
    _random = _random * 214013u + 2531011u;
    return static_cast<int>((_random >> 16) & 0x7FFF);
}

// Fallback for a wipe without a generator: it traces, blanks the picture and returns 0, where the
// kinds below return 1. MakeAlphaDib does not look at the result, so the caller gets the blank
// pattern.
int Wipe::CreateAlphaDib(Dib* dib) {
    TracePrintf("Wipe::CreateAlphaDib: missing pattern!\n");
    if (dib && dib->IsValid()) std::memset(dib->Bits(), 0, dib->ImageSize());
    return 0;
}

// Ignores the requested depth, as patterns have 8 bits. Returns null for an empty size or a failed
// allocation. Size, aspect, random state and tables are members used as scratch space, so two
// calls on one object must not overlap.
RefPtr<Dib> Wipe::MakeAlphaDib(int width, int height, int, double aspect) {
    if (width <= 0 || height <= 0) return nullptr;
    RefPtr<Dib> dib(new Dib(width, height, 8));
    if (!dib->IsValid()) return nullptr;
    dib->SetPaletteRamp(256, RGB(0, 0, 0), RGB(255, 255, 255));
    // A generator that fails must not leave whatever the allocation held in use.
    std::memset(dib->Bits(), 0, dib->ImageSize());
    // Restarting the generator makes a matrix of a given size come out the same each time.
    // Otherwise the pattern would change whenever it was made again.
    _random = 0;
    // DistanceAt and AngleAt size their tables from these fields, so they must be set before
    // CreateAlphaDib runs. An aspect of 1.0 is stored as 65536.
    _pattern_width = width;
    _pattern_height = height;
    _pattern_aspect = static_cast<int32_t>(aspect * 65536.0);
    CreateAlphaDib(dib.Get());
    // The tables fit this size and aspect, and an empty vector is the sign to build them. Left in
    // place, they would be used for the next pattern even at another size.
    DropTables();
    return dib;
}

// Asks the base for 8 bits whatever the caller wanted, in line with what MakeAlphaDib produces.
RefPtr<Dib> Wipe::GetAlphaDib(int width, int height, int, double aspect) {
    return Transition::GetAlphaDib(width, height, 8, aspect);
}

// shrink_to_fit asks for the memory back as well, since clear() alone keeps the capacity and the
// tables are not needed between patterns.
void Wipe::DropTables() {
    _distance.clear();
    _distance.shrink_to_fit();
    _angle.clear();
    _angle.shrink_to_fit();
    _distance_columns = _distance_rows = _angle_size = 0;
}

// Distance of the offset (c, r) from the centre as a 16.16 fraction of a length just beyond the
// corner, so the result stays below one. Only one quadrant is stored, as the signs do not matter.
// At 640x480 and aspect 1 the table has 241 rows and 321 columns, and the corner (320, 240) gives
// 400 / 401.4, which comes out as 65306.
int Wipe::DistanceAt(int c, int r) {
    const int64_t aspect16 = _pattern_aspect;
    if (_distance.empty()) {
        _distance_rows = _pattern_height / 2 + 1;
        // Columns are counted after scaling the width by the aspect and rounding, so that the
        // circle is measured in corrected units; the lookup below scales `c` in the same way.
        _distance_columns = static_cast<int32_t>(((aspect16 * _pattern_width + 0x8000) >> 16) / 2 + 1);
        _distance.resize(static_cast<size_t>(_distance_rows) * _distance_columns);
        const float denominator = std::sqrt(static_cast<float>(_distance_rows * _distance_rows +
                                                               _distance_columns * _distance_columns));
        for (int i = 0; i < _distance_rows; ++i) {
            for (int j = 0; j < _distance_columns; ++j) {
                const double d = std::sqrt(static_cast<double>(i * i + j * j)) / denominator * 65536.0;
                // Stored halved and doubled again on return, so results are even numbers.
                _distance[static_cast<size_t>(i) * _distance_columns + j] =
                    static_cast<uint16_t>(static_cast<int64_t>(d) >> 1);
            }
        }
    }
    // The limits keep an offset at the edge, or one that the aspect rounds up, inside the table.
    const int i = std::min(std::abs(r), _distance_rows - 1);
    const int j = std::min(static_cast<int>((std::abs(c) * aspect16 + 0x8000) >> 16), _distance_columns - 1);
    return 2 * _distance[static_cast<size_t>(i) * _distance_columns + j];
}

// Angle of the offset (c, r) as a 16.16 fraction of a full turn, clockwise from straight up, with
// r counted upwards. Right is 0x4000, down 0x8000 and left 0xC000. It uses plain pixel offsets,
// without the aspect.
int Wipe::AngleAt(int c, int r) {
    if (_angle.empty()) {
        static const double kPi = std::atan2(0.0, -1.0);
        // The table is square because the lower right quadrant looks it up with the axes swapped,
        // so either index may run along the longer side.
        _angle_size = std::max(_pattern_width, _pattern_height) / 2 + 1;
        _angle.resize(static_cast<size_t>(_angle_size) * _angle_size);
        for (int i = 0; i < _angle_size; ++i) {
            for (int j = 0; j < _angle_size; ++j) {
                // Covers one quarter turn, measured from the i axis towards the j axis: i = j = 1
                // gives an eighth of a turn, 8192, stored as 4096.
                const double a = std::atan2(static_cast<double>(j), static_cast<double>(i)) / (2 * kPi) * 65536.0;
                _angle[static_cast<size_t>(i) * _angle_size + j] = static_cast<uint16_t>(static_cast<int64_t>(a) >> 1);
            }
        }
    }
    auto entry = [&](int i, int j) {
        i = std::min(i, _angle_size - 1);
        j = std::min(j, _angle_size - 1);
        return static_cast<int>(_angle[static_cast<size_t>(i) * _angle_size + j]);
    };
    // The quadrants are told apart by sign. Three of them add a quarter-turn start to the table's
    // angle; the upper left one is measured backwards from a full turn, so the angle keeps growing
    // clockwise across the borders.
    if (c == 0 && r == 0) return 0;
    if (c < 0 && r < 0) return 2 * entry(-r, -c) + 0x8000;
    if (c < 0) return kOne - 2 * entry(r, -c);
    if (r < 0) return 2 * entry(c, -r) + 0x4000;
    return 2 * entry(r, c);
}

// Maps each pattern value to a level: 0 up to the range start, `levels` from the range end on, and
// a straight line between. `levels` has to fit in a byte.
void Wipe::MakeLevelTable(BYTE table[256], int levels, bool reversed) const {
    int a = static_cast<int>(_range_start * 256);
    int d = static_cast<int>(_range_end * 256);
    // A range without width would freeze the wipe without its soft edge, and wipes that differ
    // only in the direction of their sweep would look alike; the edge keeps at least 16 values.
    if (d - a < 16) {
        const int middle = (a + d) / 2;
        a = middle - 8;
        d = middle + 8;
    }
    for (int i = 0; i < 256; ++i) {
        int level;
        if (i <= a)
            level = 0;
        else if (i >= d)
            level = levels;
        else
            level = levels * (i - a) / (d - a);
        table[i] = static_cast<BYTE>(reversed ? levels - level : level);
    }
}

// Prefers the skin's picture. Otherwise it draws the pattern itself as 16 shades from black to the
// ink, with the wipe's soft edge placed by its range.
bool Wipe::CreatePicon(Dib* target, Clip* clip) {
    if (CreateSkinPicon(target)) return true;
    if (!target || !target->IsValid()) return false;
    Settings* settings = GetSettings();
    const int standard = settings ? settings->GetVideoStandard() : 1;
    // Calls MakeAlphaDib and not GetAlphaDib, so the pattern cached for rendering is not replaced
    // by one of preview size.
    RefPtr<Dib> pattern = MakeAlphaDib(Settings::GetPreviewWidth(standard), Settings::GetPreviewHeight(standard), 8, 1.0);
    if (!pattern) return false;
    BYTE table[256];
    MakeLevelTable(table, kPiconLevels, clip && clip->IsReversed());
    Dib levels(pattern->Width(), pattern->Height(), 8);
    if (!levels.IsValid()) return false;
    levels.SetPaletteRamp(16, RGB(0, 0, 0), RGB(255, 255, 255));
    for (int y = 0; y < levels.Height(); ++y)
        std::memcpy(levels.RowAddress(y), pattern->RowAddress(y), static_cast<size_t>(levels.Width()));
    levels.MapIndices(table);
    levels.SetPaletteRamp(16, RGB(0, 0, 0), kPiconInk);
    // Palette indices are turned into colours before scaling. An 8-bit target is given a 24-bit
    // source.
    if (!levels.ConvertTo(target->BitCount() >= 24 ? target->BitCount() : 24)) return false;
    // Read before Create, which sets the target up again at the same size and depth.
    const int width = target->Width(), height = target->Height(), bits = target->BitCount();
    if (!target->Create(width, height, bits)) return false;
    DibScale(target, &levels, kScaleFast);
    return true;
}

// ---- Rectangle ---------------------------------------------------------------------------------

RectangleWipe::RectangleWipe(int kind_index, int name_id, double range_start, double range_end, int left, int top,
                             int right, int bottom, int invert)
    : Wipe(name_id, range_start, range_end),
      _left(left),
      _top(top),
      _right(right),
      _bottom(bottom),
      _invert(invert),
      _kind_index(kind_index) {}

// An exact, case-sensitive match against the table's names.
int RectangleWipe::FindKindIndex(const std::string& name) {
    for (int i = 0; i < kKindNames; ++i) {
        if (name == kRectangleKinds[i].name) return i;
    }
    return kUnknownKind;
}

std::string RectangleWipe::GetTypeName() const {
    return _kind_index >= 0 && _kind_index < kKindNames ? kRectangleKinds[_kind_index].name : "Null Wipe";
}

// The last four kinds (18 to 21) and an unknown kind have no name id, so they keep whatever was
// set before.
void RectangleWipe::UpdateNameId() {
    if (_kind_index >= 0 && _kind_index <= 17) SetNameId(kRectangleKinds[_kind_index].name_id);
}

void RectangleWipe::Serialize(CArchive& ar) {
    Wipe::Serialize(ar);
    if (ar.IsStoring()) {
        ar << LONG(_left) << LONG(_top) << LONG(_right) << LONG(_bottom) << LONG(_invert) << LONG(_kind_index);
    } else {
        LONG l = 0, t = 0, r = 0, b = 0, invert = 0, kind = 0;
        ar >> l >> t >> r >> b >> invert >> kind;
        _left = l;
        _top = t;
        _right = r;
        _bottom = b;
        _invert = invert;
        // An index from a file names one of the table's kinds, or none.
        if (kind < 0 || kind >= kKindNames) {
            TracePrintf("RectangleWipe::Serialize - kind index %d out of range\n", static_cast<int>(kind));
            kind = kUnknownKind;
        }
        _kind_index = kind;
    }
}

bool RectangleWipe::IsEqual(const Asset* other) const {
    if (!Wipe::IsEqual(other)) return false;
    const auto* wipe = dynamic_cast<const RectangleWipe*>(other);
    return wipe && wipe->_left == _left && wipe->_top == _top && wipe->_right == _right && wipe->_bottom == _bottom &&
           wipe->_invert == _invert && wipe->_kind_index == _kind_index;
}

bool RectangleWipe::WriteToXml(XmlNode* element) {
    if (!Wipe::WriteToXml(element)) return false;
    RefPtr<XmlElement> rect;
    if (element->AppendChildElement("Rectangle", &rect) && rect) {
        rect->SetAttribute("Left", static_cast<int>(_left));
        rect->SetAttribute("Top", static_cast<int>(_top));
        rect->SetAttribute("Right", static_cast<int>(_right));
        rect->SetAttribute("Bottom", static_cast<int>(_bottom));
    }
    element->AppendChild("Invert", std::string(_invert ? "true" : "false"));
    return true;
}

// Fails for a type that is not in the table, by which time the base settings have already been
// overwritten. A missing edge or Invert child keeps its present value.
bool RectangleWipe::ReadFromXml(XmlNode* element) {
    if (!Wipe::ReadFromXml(element)) return false;
    std::string type;
    element->GetChildText("Type", type);
    const int index = FindKindIndex(type);
    if (index == kUnknownKind) return false;
    _kind_index = index;
    RefPtr<XmlElement> rect;
    if (element->FindChildElement("Rectangle", rect) && rect) {
        int v = 0;
        if (rect->GetAttribute("Left", v)) _left = v;
        if (rect->GetAttribute("Top", v)) _top = v;
        if (rect->GetAttribute("Right", v)) _right = v;
        if (rect->GetAttribute("Bottom", v)) _bottom = v;
    }
    std::string invert;
    if (element->GetChildText("Invert", invert)) _invert = (invert == "true" || invert == "1") ? 1 : 0;
    // The call made inside Wipe::ReadFromXml still saw the old kind index, so the name id is
    // derived again from the new one.
    UpdateNameId();
    return true;
}

// Grows a rectangle in steps from the stored one, given in thousandths of the frame, to the whole
// frame, and paints the ring added by each step with one value. From the centre of a 640 wide
// frame without gamma, step 51 spans columns 256 to 384 and paints 204. Step 0 adds no ring, so
// pixels inside the starting rectangle keep the 0 that MakeAlphaDib filled in.
int RectangleWipe::CreateAlphaDib(Dib* dib) {
    const int W = dib->Width(), H = dib->Height();
    const RECT start{_left * W / 1000, _top * H / 1000, _right * W / 1000, _bottom * H / 1000};
    // With gamma the value 0 is not to be painted: 254 steps make the falling values end at 1.
    const int n = _gamma ? 254 : 255;
    // The rising values skip every second step under gamma. 254 is even, so the last step still
    // reaches n and the ring covers the frame's edge.
    const int step = (_invert && _gamma) ? 2 : 1;
    auto rect_at = [&](int s) {
        return RECT{start.left + (0 - start.left) * s / n, start.top + (0 - start.top) * s / n,
                    start.right + (W - start.right) * s / n, start.bottom + (H - start.bottom) * s / n};
    };
    RECT previous = start;
    for (int s = 0; s <= n; s += step) {
        const RECT outer = rect_at(s);
        const BYTE value = static_cast<BYTE>(_invert ? s : 255 - s);
        const int top = std::max(0, static_cast<int>(outer.top)), bottom = std::min(H, static_cast<int>(outer.bottom));
        const int left = std::max(0, static_cast<int>(outer.left)), right = std::min(W, static_cast<int>(outer.right));
        for (int y = top; y < bottom; ++y) {
            BYTE* row = dib->RowAddress(y);
            const bool inside_rows = y >= previous.top && y < previous.bottom;
            for (int x = left; x < right; ++x) {
                if (inside_rows && x >= previous.left && x < previous.right) {
                    // Jumps over the part painted by earlier steps. The loop's ++x then lands on
                    // previous.right, the first column beyond it.
                    x = std::max(x, static_cast<int>(previous.right)) - 1;
                    continue;
                }
                row[x] = value;
            }
        }
        previous = outer;
    }
    return 1;
}

// ---- Circle, diamond, clock, diagonal ----------------------------------------------------------

CircleWipe::CircleWipe(int name_id, double range_start, double range_end)
    : Wipe(name_id, range_start, range_end, 0xFFFF3E) {}
std::string CircleWipe::GetTypeName() const { return "Circle Wipe"; }
void CircleWipe::UpdateNameId() { SetNameId(6343); }
std::vector<Wipe::Parameter> CircleWipe::Parameters() { return {}; }
// The centre gets 255 and the values fall outwards to the corners. Rows count downwards, so H / 2
// - y turns them into an upward offset.
int CircleWipe::CreateAlphaDib(Dib* dib) {
    const int W = dib->Width(), H = dib->Height();
    for (int y = 0; y < H; ++y) {
        BYTE* row = dib->RowAddress(y);
        for (int x = 0; x < W; ++x) row[x] = ToByte(kOne - DistanceAt(x - W / 2, H / 2 - y));
    }
    return 1;
}

DiamondWipe::DiamondWipe(int name_id, double range_start, double range_end)
    : Wipe(name_id, range_start, range_end, 0xFFFF40) {}
std::string DiamondWipe::GetTypeName() const { return "Diamond Wipe"; }
void DiamondWipe::UpdateNameId() { SetNameId(6341); }
std::vector<Wipe::Parameter> DiamondWipe::Parameters() { return {}; }
// Adds the horizontal and vertical distances from the centre, the vertical one first scaled to
// units of the width. The diamond through the midpoints of the frame's edges has c + e = W / 2 and
// gets 128; the top left corner has c + e = W for even sides and gets 0.
int DiamondWipe::CreateAlphaDib(Dib* dib) {
    const int64_t W = dib->Width(), H = dib->Height();
    for (int y = 0; y < H; ++y) {
        BYTE* row = dib->RowAddress(y);
        const int64_t e = W * std::abs(y - static_cast<int>(H / 2)) / H;
        for (int x = 0; x < W; ++x) {
            const int64_t c = std::abs(x - static_cast<int>(W / 2));
            row[x] = ToByte(kOne - (c + e) * kOne / W);
        }
    }
    return 1;
}

ClockWipe::ClockWipe(int name_id, double range_start, double range_end)
    : Wipe(name_id, range_start, range_end, 0xFFFF3F) {}
std::string ClockWipe::GetTypeName() const { return "Clock Wipe"; }
void ClockWipe::UpdateNameId() { SetNameId(6367); }
std::vector<Wipe::Parameter> ClockWipe::Parameters() { return {}; }
// The values fall clockwise from 255 straight up: about 192 to the right, 128 straight down, 64 to
// the left.
int ClockWipe::CreateAlphaDib(Dib* dib) {
    const int W = dib->Width(), H = dib->Height();
    for (int y = 0; y < H; ++y) {
        BYTE* row = dib->RowAddress(y);
        for (int x = 0; x < W; ++x) row[x] = ToByte(kOne - AngleAt(x - W / 2, H / 2 - y));
    }
    return 1;
}

DiagonalWipe::DiagonalWipe(int name_id, double range_start, double range_end, int direction)
    : Wipe(name_id, range_start, range_end), _direction(direction) {}
std::string DiagonalWipe::GetTypeName() const { return "Diagonal Wipe"; }
std::vector<Wipe::Parameter> DiagonalWipe::Parameters() { return {{"Direction", &_direction}}; }
void DiagonalWipe::UpdateNameId() {
    static constexpr int kIds[4] = {6338, 6337, 6340, 6339};
    // A direction outside 0 to 3 leaves the ids alone, although the drawing below uses its two low
    // bits and ignores the rest.
    if (_direction >= 0 && _direction < 4) SetNameId(kIds[_direction]);
}
// Bit 0 of the direction mirrors the sweep sideways and bit 1 upside down. Direction 0 starts with
// 255 at the top left corner. Rows are scaled to the width, so the sum of both parts runs up to 2
// * W.
int DiagonalWipe::CreateAlphaDib(Dib* dib) {
    const int64_t W = dib->Width(), H = dib->Height();
    for (int y = 0; y < H; ++y) {
        BYTE* row = dib->RowAddress(y);
        const int64_t s = y * W / H;
        const int64_t v = (_direction & 2) ? W - s : s;
        for (int x = 0; x < W; ++x) {
            const int64_t u = (_direction & 1) ? W - x : x;
            row[x] = ToByte(kOne - ((u + v) << 16) / (2 * W));
        }
    }
    return 1;
}

// ---- Matrix ------------------------------------------------------------------------------------

MatrixWipe::MatrixWipe(int name_id, double range_start, double range_end, int horizontal, int vertical)
    : Wipe(name_id, range_start, range_end), _horizontal(horizontal), _vertical(vertical) {}
std::string MatrixWipe::GetTypeName() const { return "Matrix Wipe"; }
std::vector<Wipe::Parameter> MatrixWipe::Parameters() {
    return {{"Horizontal", &_horizontal}, {"Vertical", &_vertical}};
}
// A horizontal count of 1 is tested first, so it wins when both counts are 1. After the two bar
// cases the horizontal count alone decides: 20 gives 6360.
void MatrixWipe::UpdateNameId() {
    if (_horizontal == 1)
        SetNameId(6344);
    else if (_vertical == 1)
        SetNameId(6345);
    else if (_horizontal <= 9)
        SetNameId(6358);
    else if (_horizontal <= 19)
        SetNameId(6359);
    else if (_horizontal <= 99)
        SetNameId(6360);
    else
        SetNameId(6361);
}
int MatrixWipe::CreateAlphaDib(Dib* dib) {
    const int W = dib->Width(), H = dib->Height();
    // Two counts have a special meaning: 1000 is one cell per pixel and 500 one cell per two
    // pixels, so on a side of 640 they become 640 and 320. The final limit is for a side of 1,
    // where half of it would be 0 and leave no cells.
    auto clamp = [](int count, int side) {
        if (count < 1) count = 1;
        if (count == 1000) count = side;
        if (count == 500) count = side / 2;
        if (count > side) count = side;
        return std::max(1, count);
    };
    const int n = clamp(_horizontal, W), m = clamp(_vertical, H);
    std::vector<BYTE> cells(static_cast<size_t>(n) * m);
    // Cells hold 0 to 254 and bypass ToByte, so gamma has no effect on them.
    for (BYTE& cell : cells) cell = static_cast<BYTE>(NextRandom() % 255);
    for (int y = 0; y < H; ++y) {
        BYTE* row = dib->RowAddress(y);
        const int64_t cy = static_cast<int64_t>(y) * m / H;
        for (int x = 0; x < W; ++x) row[x] = cells[static_cast<size_t>(static_cast<int64_t>(x) * n / W + n * cy)];
    }
    return 1;
}

// ---- Blinds and slats --------------------------------------------------------------------------

BlindsWipe::BlindsWipe(int name_id, double range_start, double range_end, int slats, int direction)
    : Wipe(name_id, range_start, range_end), _slats(slats), _direction(direction) {}
std::string BlindsWipe::GetTypeName() const { return "Blinds Wipe"; }
std::vector<Wipe::Parameter> BlindsWipe::Parameters() { return {{"Slats", &_slats}, {"Direction", &_direction}}; }
void BlindsWipe::UpdateNameId() { SetNameId(_slats > 9 ? 6347 : 6346); }
// Each blind is a ramp that starts over at its top edge. With 10 blinds on 480 rows, row 24 is
// halfway and gets 128, and row 48 begins the next at 0. A row has one value throughout, so it is
// filled in one go.
int BlindsWipe::CreateAlphaDib(Dib* dib) {
    const int64_t W = dib->Width(), H = dib->Height(), n = AtLeastOne(_slats);
    for (int y = 0; y < H; ++y) {
        int64_t w = Mod(y * n * kOne / H, kOne);
        if (_direction != 0) w = kOne - w;
        std::memset(dib->RowAddress(y), ToByte(w), static_cast<size_t>(W));
    }
    return 1;
}

SlatsWipe::SlatsWipe(int name_id, double range_start, double range_end, int slats, int direction)
    : Wipe(name_id, range_start, range_end), _slats(slats), _direction(direction) {}
std::string SlatsWipe::GetTypeName() const { return "Slats Wipe"; }
std::vector<Wipe::Parameter> SlatsWipe::Parameters() { return {{"Slats", &_slats}, {"Direction", &_direction}}; }
void SlatsWipe::UpdateNameId() { SetNameId(_slats > 9 ? 6349 : 6348); }
// The same ramp as the blinds, but across the width, and with the direction the other way round:
// here 0 gives falling values, there it gives rising ones.
int SlatsWipe::CreateAlphaDib(Dib* dib) {
    const int64_t W = dib->Width(), H = dib->Height(), n = AtLeastOne(_slats);
    for (int y = 0; y < H; ++y) {
        BYTE* row = dib->RowAddress(y);
        for (int x = 0; x < W; ++x) {
            int64_t w = Mod(x * kOne * n / W, kOne);
            if (_direction == 0) w = kOne - w;
            row[x] = ToByte(w);
        }
    }
    return 1;
}

// ---- Streaks and snakes ------------------------------------------------------------------------

BandWipe::BandWipe(int name_id, double range_start, double range_end, int bands, int flags)
    : Wipe(name_id, range_start, range_end), _bands(bands), _flags(flags) {}

std::vector<Wipe::Parameter> BandWipe::Parameters() {
    return {{"Bands", &_bands}, {"Direction", &_flags}};
}

// Fills band after band as one long path: the position along a band plus the length of the bands
// before it, divided by the total length. With 4 horizontal bands on 640x480, the pixel (320, 120)
// is in band 1 and gives (320 + 640) / 2560 = 0.375, so 96. Bit 0 of the flags mirrors x and bit 1
// mirrors y.
int BandWipe::FillBands(Dib* dib, bool vertical, bool snake) {
    const int64_t W = dib->Width(), H = dib->Height(), n = AtLeastOne(_bands);
    for (int y = 0; y < H; ++y) {
        BYTE* row = dib->RowAddress(y);
        for (int x = 0; x < W; ++x) {
            int64_t w;
            if (!vertical) {
                const int64_t p = (_flags & 2) ? H - y : y;
                const int64_t k = p * n / H;
                int64_t q = (_flags & 1) ? W - x : x;
                // A snake runs back along odd bands, so each band begins on the side where the one
                // before it ended.
                if (snake && (k & 1)) q = W - q;
                // With y mirrored, row 0 has p = H and so k = n, one band past the last. The
                // fraction is then one or more, and ToByte holds it at 255.
                w = ((q + W * k) << 16) / (W * n);
            } else {
                const int64_t q = (_flags & 1) ? W - x : x;
                const int64_t k = q * n / W;
                int64_t p = (_flags & 2) ? H - y : y;
                if (snake && (k & 1)) p = H - p;
                w = ((p + H * k) << 16) / (H * n);
            }
            row[x] = ToByte(w);
        }
    }
    return 1;
}

// The four band kinds differ in direction, snaking and names alone, so this writes out their
// members. `limit` is the highest band count that still gets the `few` name id.
#define FW_BAND_WIPE_BODY(cls, type_name, vertical, snake, limit, few, many)                                 \
    cls::cls(int name_id, double range_start, double range_end, int bands, int flags)                        \
        : BandWipe(name_id, range_start, range_end, bands, flags) {}                                         \
    std::string cls::GetTypeName() const { return type_name; }                                               \
    void cls::UpdateNameId() { SetNameId(_bands > (limit) ? (many) : (few)); }                               \
    int cls::CreateAlphaDib(Dib* dib) { return FillBands(dib, vertical, snake); }

// Streaks change to the second name id from 5 bands, snakes from 4.
FW_BAND_WIPE_BODY(HorizontalStreak, "Horizontal Streak Wipe", false, false, 4, 6350, 6351)
FW_BAND_WIPE_BODY(VerticalStreak, "Vertical Streak Wipe", true, false, 4, 6352, 6353)
FW_BAND_WIPE_BODY(HorizontalSnake, "Horizontal Snake Wipe", false, true, 3, 6354, 6355)
FW_BAND_WIPE_BODY(VerticalSnake, "Vertical Snake Wipe", true, true, 3, 6356, 6357)
#undef FW_BAND_WIPE_BODY

// ---- Checkerboard ------------------------------------------------------------------------------

CheckerboardWipe::CheckerboardWipe(int name_id, double range_start, double range_end, int horizontal, int vertical,
                                   int flags)
    : Wipe(name_id, range_start, range_end), _horizontal(horizontal), _vertical(vertical), _flags(flags) {}
std::string CheckerboardWipe::GetTypeName() const { return "Checkerboard Wipe"; }
std::vector<Wipe::Parameter> CheckerboardWipe::Parameters() {
    return {{"Horizontal", &_horizontal}, {"Vertical", &_vertical}, {"Direction", &_flags}};
}
// Bit 1 of the flags, the axis of the sweep, picks the pair of ids, and the horizontal count picks
// within it. The vertical count has no say.
void CheckerboardWipe::UpdateNameId() {
    if (_horizontal > 9)
        SetNameId(_flags < 2 ? 6366 : 6363);
    else
        SetNameId(_flags < 2 ? 6364 : 6362);
}
// One period of the ramp spans two cells, and every second row or column of cells is shifted by
// half a period, which makes the board. With 8 cells on 640 columns, x = 80 is at 0x8000 in an
// even row and back at 0 in an odd one. The counts are factors here and not divisors, so 0 needs
// no AtLeastOne.
int CheckerboardWipe::CreateAlphaDib(Dib* dib) {
    const int64_t W = dib->Width(), H = dib->Height(), n = _horizontal, m = _vertical;
    for (int y = 0; y < H; ++y) {
        BYTE* row = dib->RowAddress(y);
        for (int x = 0; x < W; ++x) {
            int64_t u, k;
            if (_flags & 2) {
                u = Mod(x * kOne * n / (2 * W), kOne);
                // Just the parity of k matters, since two halves make a whole period; the
                // remainder by 256 keeps it.
                k = Mod(y * m / H, 256);
            } else {
                u = Mod(y * kOne * m / (2 * H), kOne);
                k = Mod(x * n / W, 256);
            }
            int64_t w = Mod(u + k * 0x8000, kOne);
            // Bit 0 reverses the sweep within the cells.
            if (_flags & 1) w = kOne - w;
            row[x] = ToByte(w);
        }
    }
    return 1;
}

// ---- Spiral ------------------------------------------------------------------------------------

SpiralWipe::SpiralWipe(int name_id, double range_start, double range_end, int pinwheel, int spins, int spokes)
    : Wipe(name_id, range_start, range_end), _pinwheel(pinwheel), _spins(spins), _spokes(spokes) {
    // The spiral ids have no row in the picture table, so the picture id stays 0 here and after
    // SetNameId.
    _picon_id = 0;
}
std::string SpiralWipe::GetTypeName() const { return "Spiral Wipe"; }
std::vector<Wipe::Parameter> SpiralWipe::Parameters() {
    return {{"Pinwheel", &_pinwheel}, {"Spins", &_spins}, {"Spokes", &_spokes}};
}
// Without the pinwheel the name depends on the spokes alone. With it, more than 4 spokes decide,
// and otherwise the spins: 3 spokes and 12 spins give 50529.
void SpiralWipe::UpdateNameId() {
    int id;
    if (!_pinwheel) {
        id = _spokes <= 1 ? 50523 : _spokes <= 4 ? 50524 : _spokes <= 9 ? 50525 : _spokes <= 19 ? 50526 : 50527;
    } else if (_spokes > 4) {
        id = _spokes <= 9 ? 50531 : _spokes <= 19 ? 50532 : 50533;
    } else {
        id = _spins <= 9 ? 50528 : _spins <= 19 ? 50529 : 50530;
    }
    SetNameId(id);
}
int SpiralWipe::CreateAlphaDib(Dib* dib) {
    // Raises the stored setting itself, so the object is archived with 1 from then on. It also
    // keeps the divisor s + 1 below from being 0.
    if (_spins < 1) _spins = 1;
    const int W = dib->Width(), H = dib->Height();
    const int64_t s = _spins, k = _spokes;
    for (int y = 0; y < H; ++y) {
        BYTE* row = dib->RowAddress(y);
        for (int x = 0; x < W; ++x) {
            const int c = x - W / 2, r = H / 2 - y;
            const int64_t D = DistanceAt(c, r);
            // Multiplying the angle by the number of spokes repeats the ramp that many times
            // around the centre.
            const int64_t A = Mod(AngleAt(c, r) * k, kOne);
            int64_t e;
            // The pinwheel lets e run past one, and ToByte wraps it: with 3 spins, D = 0x8000 and
            // A = 0, e is 0x18000 and the byte 128. The other form finds the whole turn of the arm
            // a pixel lies on, adds the angle as the place within that turn, and divides by the s
            // + 1 turns, so the values follow the arm outwards. With 1 spin, D = 0x8000 and A =
            // 0x4000, e is 0xA000 and the byte 96. Adding kOne keeps the masked sum positive.
            if (_pinwheel)
                e = A + s * D;
            else
                e = (((s * D - A + kOne) & ~int64_t{0xFFFF}) + A) / (s + 1);
            row[x] = ToByte(kOne - e);
        }
    }
    return 1;
}

}  // namespace fw
