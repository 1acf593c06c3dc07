#include "titler/model/look.h"

#include <algorithm>
#include <cmath>

#include "titler/klang/kcommand.h"
#include "titler/klang/perform.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/title_archive.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/preference.h"
#include "titler/model/ramp.h"
#include "titler/model/style_doc.h"
#include "titler/model/texture.h"
#include "titler/klang/frame.h"

namespace fw::titler {
namespace {

// Upper limit on the detail count accepted from an archive; a larger count raises a store error
// before any detail is read.
constexpr std::uint32_t kMaxDetails = 1000000;

// The new object has no owner yet; the KPTR shader field of the detail being constructed takes it.
KCOLOR* NewColor(std::uint32_t packed) { return new KCOLOR(packed); }

}  // namespace

KOBJ_IMPLEMENT_REGISTRATION(DETAIL, "detl")
IMPLEMENT_DYNAMIC(DETAIL, KOBJ)

DETAIL::DETAIL(KREGISTRATION* registration_record, SHADER* shader_object, double priority_value, double blur_value,
               std::uint8_t import_mode, std::uint8_t export_value, std::uint8_t hide_value)
    : KOBJ(registration_record),
      shader(shader_object),
      priority(priority_value),
      blur(blur_value),
      import(import_mode),
      export_mode(export_value),
      hide(hide_value) {}

// The shader goes through KOBJ::Dup instead of being shared, unlike EditInPlace. `joined` is not
// copied: it starts at 0 until the Analyse of the look that receives the copy sets it.
DETAIL::DETAIL(const DETAIL& other)
    : KOBJ(other.GetRegistration()),
      shader(static_cast<SHADER*>(KOBJ::Dup(other.shader.get()))),
      priority(other.priority),
      blur(other.blur),
      import(other.import),
      export_mode(other.export_mode),
      hide(other.hide) {}

// The archive order is schema, shader, two doubles, then four single bytes. Each kind writes its
// own schema, calls this, and then adds its own fields, so changing the order here shifts
// everything the kinds read afterwards.
void DETAIL::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    SerializeShaderPtr(shader, ar);
    if (ar.IsStoring()) {
        ar << priority << blur << static_cast<BYTE>(import) << static_cast<BYTE>(export_mode)
           << static_cast<BYTE>(hide) << static_cast<BYTE>(joined);
        return;
    }
    BYTE import_byte = 0, export_byte = 0, hide_byte = 0, joined_byte = 0;
    ar >> priority >> blur >> import_byte >> export_byte >> hide_byte >> joined_byte;
    // Import and export are checked before being stored. An export of 3 passes and behaves like
    // kExportPrevious, because the chain code tests only for kExportThis and kExportMerged.
    if (import_byte > 3 || export_byte > 3)
        ThrowStoreError();
    import = import_byte, export_mode = export_byte, hide = hide_byte, joined = joined_byte;
}

// The answer is the shader's alone; a detail without one is not shareable.
int DETAIL::IsShareable(CDocument* document) { return shader ? shader->IsShareable(document) : 0; }

// The exact class is compared before SameOwnFields is reached, because the overrides cast without
// checking. `hide`, `joined` and the shader are left out of the comparison; IsEqual adds the first
// and the last.
int DETAIL::Matches(KOBJ* other) {
    auto* detail = dynamic_cast<DETAIL*>(other);
    return detail && detail->GetRuntimeClass() == GetRuntimeClass() && detail->priority == priority &&
           detail->blur == blur && detail->export_mode == export_mode && detail->import == import &&
           SameOwnFields(*detail);
}

// Answers 0 and changes nothing when the other object is null or of another class, which also
// makes the unchecked cast in CopyOwnFields valid. The shader pointer is shared with the source,
// not duplicated.
int DETAIL::EditInPlace(KOBJ* other) {
    auto* o = dynamic_cast<DETAIL*>(other);
    if (!o || o->GetRuntimeClass() != GetRuntimeClass())
        return 0;
    // Editing a detail with itself succeeds without assigning a new serial.
    if (o == this)
        return 1;
    shader = o->shader;
    priority = o->priority, blur = o->blur, import = o->import, export_mode = o->export_mode, hide = o->hide;
    joined = o->joined;
    CopyOwnFields(*o);
    AssignSerial(this);
    return 1;
}

// Matches has already established that the other object is a detail of the same class, so the
// static_cast below needs no test of its own.
int DETAIL::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    if (!Matches(other))
        return 0;
    auto* detail = static_cast<DETAIL*>(other);
    if (detail->hide != hide)
        return 0;
    // Two details without shaders are equal; one with and one without are not. Past this point
    // both pointers are set.
    if (!shader || !detail->shader)
        return !shader && !detail->shader;
    return shader->IsEqual(detail->shader.get());
}

KOBJ_IMPLEMENT_REGISTRATION(FACE, "face")
IMPLEMENT_SERIAL(FACE, DETAIL, 1)
FACE::FACE() : DETAIL(&FACE::registration, NewColor(0xFFFFFFFF), 10, 0, kImportPrevious, kExportThis, 0) {}
// The import mode cannot be chosen here: a face takes its box from the node and never reads
// `import`.
FACE::FACE(SHADER* shader_object, double priority_value, double blur_value, std::uint8_t export_value,
           std::uint8_t hide_value)
    : DETAIL(&FACE::registration, shader_object, priority_value, blur_value, kImportPrevious, export_value,
             hide_value) {}
// A face has no fields of its own, but its schema still precedes the base data and has to be read
// back in the same place.
void FACE::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    DETAIL::Serialize(ar);
}
KOBJ* FACE::Duplicate() { return new FACE(*this); }

KOBJ_IMPLEMENT_REGISTRATION(UNDERLINE, "ulin")
IMPLEMENT_SERIAL(UNDERLINE, DETAIL, 1)
SHADER* NewUnderlineShader() {
    // A missing style, look, first detail or shader, or a duplicate that is not a SHADER, all end
    // at the white fallback, so the result is never null.
    STYLE_DOC* style = GetStyleDoc(false);
    const LOOK* look = style ? style->LookSlot() : nullptr;
    const DETAIL* first = look && look->GetDetailCount() > 0 ? look->GetDetail(0) : nullptr;
    // The shader is duplicated so that the new underline does not share an object with the style's
    // look.
    if (first && first->shader)
        if (auto* copy = dynamic_cast<SHADER*>(first->shader->Duplicate()))
            return copy;
    return NewColor(0xFFFFFFFF);
}

// Merged export means later details start from the letters and the underline together: a shadow
// with the default import is cast by both.
UNDERLINE::UNDERLINE()
    : DETAIL(&UNDERLINE::registration, NewUnderlineShader(), 10, 0, kImportPrevious, kExportMerged, 0) {}
void UNDERLINE::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    DETAIL::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(shape) << static_cast<BYTE>(spaces) << height << width << offset;
        return;
    }
    BYTE shape_byte = 0, spaces_byte = 0;
    ar >> shape_byte >> spaces_byte >> height >> width >> offset;
    shape = shape_byte, spaces = spaces_byte;
}
KOBJ* UNDERLINE::Duplicate() { return new UNDERLINE(*this); }
// The cast is unchecked and relies on Matches having compared the classes first.
bool UNDERLINE::SameOwnFields(const DETAIL& other) const {
    const auto& o = static_cast<const UNDERLINE&>(other);
    return o.shape == shape && o.spaces == spaces && o.height == height && o.width == width && o.offset == offset;
}
// The same precondition holds here: EditInPlace calls this only after checking the class.
void UNDERLINE::CopyOwnFields(const DETAIL& other) {
    const auto& o = static_cast<const UNDERLINE&>(other);
    shape = o.shape, spaces = o.spaces, height = o.height, width = o.width, offset = o.offset;
}

KOBJ_IMPLEMENT_REGISTRATION(FRAME, "frm ")
IMPLEMENT_SERIAL(FRAME, DETAIL, 1)
FRAME::FRAME() : DETAIL(&FRAME::registration, NewColor(0xFF0000FF), 40, 0, kImportPrevious, kExportThis, 0) {}
FRAME::FRAME(SHADER* shader_object, double priority_value, double blur_value, std::uint8_t export_value,
             std::uint8_t hide_value)
    : DETAIL(&FRAME::registration, shader_object, priority_value, blur_value, kImportPrevious, export_value,
             hide_value) {}
void FRAME::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    DETAIL::Serialize(ar);
    if (ar.IsStoring()) {
        // The vertical offset is stored before the horizontal one, the reverse of the argument
        // order in FRAME::MakeAction. The read below follows this order, so both sides have to
        // change together.
        ar << static_cast<BYTE>(shape) << static_cast<BYTE>(spaces) << static_cast<BYTE>(descender) << height
           << width << vtoffset << hzoffset;
        return;
    }
    BYTE shape_byte = 0, spaces_byte = 0, descender_byte = 0;
    ar >> shape_byte >> spaces_byte >> descender_byte >> height >> width >> vtoffset >> hzoffset;
    shape = shape_byte, spaces = spaces_byte, descender = descender_byte;
}
KOBJ* FRAME::Duplicate() { return new FRAME(*this); }
bool FRAME::SameOwnFields(const DETAIL& other) const {
    const auto& o = static_cast<const FRAME&>(other);
    return o.shape == shape && o.spaces == spaces && o.descender == descender && o.height == height &&
           o.width == width && o.hzoffset == hzoffset && o.vtoffset == vtoffset;
}
// Every field added to FRAME belongs here and in SameOwnFields, Serialize and MakeAction;
// otherwise an edit, comparison, archive or command call drops it.
void FRAME::CopyOwnFields(const DETAIL& other) {
    const auto& o = static_cast<const FRAME&>(other);
    shape = o.shape, spaces = o.spaces, descender = o.descender, height = o.height, width = o.width;
    hzoffset = o.hzoffset, vtoffset = o.vtoffset;
}

KOBJ_IMPLEMENT_REGISTRATION(EDGE, "edg ")
IMPLEMENT_SERIAL(EDGE, DETAIL, 1)
EDGE::EDGE() : DETAIL(&EDGE::registration, NewColor(0xFF000000), 20, 0, kImportPrevious, kExportThis, 0) {}
void EDGE::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    DETAIL::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(shape) << static_cast<BYTE>(type) << size;
        return;
    }
    BYTE shape_byte = 0, type_byte = 0;
    ar >> shape_byte >> type_byte >> size;
    shape = shape_byte, type = type_byte;
}
KOBJ* EDGE::Duplicate() { return new EDGE(*this); }
bool EDGE::SameOwnFields(const DETAIL& other) const {
    const auto& o = static_cast<const EDGE&>(other);
    return o.shape == shape && o.type == type && o.size == size;
}
void EDGE::CopyOwnFields(const DETAIL& other) {
    const auto& o = static_cast<const EDGE&>(other);
    shape = o.shape, type = o.type, size = o.size;
}
// The import box is fetched before the type is tested, and fetching it can fill the face box as a
// side effect when the chosen box is empty.
void EDGE::ComputeExtent(LookExtent& extent) {
    DBOX box = extent.GetImportBox(import);
    if (type != 3 && !box.IsEmpty()) {
        // Size is in hundredths of the unit: the default 4 moves each side out by 0.04. Top grows
        // upwards and bottom downwards because y increases towards the top. An empty box stays
        // empty, so nothing is drawn around nothing.
        const double grow = size * 0.01;
        box.Set(box.left - grow, box.top + grow, box.right + grow, box.bottom - grow);
    }
    // An inner edge stays inside the shape, so it adds no extent and leaves the current box as it
    // finds it.
    extent.current = type == 3 ? extent.current : box;
}

KOBJ_IMPLEMENT_REGISTRATION(SHADOW, "shad")
IMPLEMENT_SERIAL(SHADOW, DETAIL, 1)
SHADOW::SHADOW() : DETAIL(&SHADOW::registration, NewColor(0xFF000000), 30, 0, kImportPrevious, kExportMerged, 0) {}
void SHADOW::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    DETAIL::Serialize(ar);
    if (ar.IsStoring()) {
        ar << static_cast<BYTE>(type) << direction << distance;
        return;
    }
    BYTE type_byte = 0;
    ar >> type_byte >> direction >> distance;
    type = type_byte;
}
KOBJ* SHADOW::Duplicate() { return new SHADOW(*this); }
bool SHADOW::SameOwnFields(const DETAIL& other) const {
    const auto& o = static_cast<const SHADOW&>(other);
    return o.type == type && o.direction == direction && o.distance == distance;
}
void SHADOW::CopyOwnFields(const DETAIL& other) {
    const auto& o = static_cast<const SHADOW&>(other);
    type = o.type, direction = o.direction, distance = o.distance;
}
// Direction is measured clockwise from straight up, hence the 90 minus. The defaults, 135 and 10,
// give an angle of -45 degrees and an offset of about (0.071, -0.071), to the right and down.
DPOINT SHADOW::Offset() const {
    const double d = distance * 0.01, angle = (90 - direction) * 0.017453292519943295;
    return DPOINT{d * std::cos(angle), d * std::sin(angle)};
}

DBOX SHADOW::Cast(const DBOX& box, DPOINT offset) const {
    DBOX cast = box;
    cast.Offset(offset.x, offset.y);
    if (type == 2)
        cast.Union(box);
    return cast;
}

// With all_directions set, the result covers the shadow at whatever angle it may be turned to, and
// no_offsets is not consulted. Otherwise no_offsets casts the shadow in place.
void SHADOW::ComputeExtent(LookExtent& extent) {
    const DBOX import_box = extent.GetImportBox(import);
    if (extent.all_directions) {
        const double d = distance * 0.01;
        DBOX all;
        // Four shifts along the axes are enough: an offset of length d at any angle moves a side
        // by at most d, and together these move each side out by exactly d.
        for (const auto& [dx, dy] : {std::pair{d, 0.0}, {0.0, d}, {-d, 0.0}, {0.0, -d}})
            all.Union(Cast(import_box, DPOINT{dx, dy}));
        extent.current = all;
        return;
    }
    extent.current = Cast(import_box, extent.no_offsets ? DPOINT{0, 0} : Offset());
}

void FACE::ComputeExtent(LookExtent& extent) {
    DBOX box;
    // The node has to be set beforehand. Writing face_box and previous_box here, whatever the
    // export mode, restarts the chain from the letters and lets GetImportBox use a temporary face
    // as its fallback.
    extent.node->GetUnitBox(&box);
    extent.current = box;
    extent.face_box = box;
    extent.previous_box = box;
}

namespace {

// Square ends: five points; round ends: nine, with caps of `cap` beyond both ends.
void AddBand(DetailPolygon& polygon, std::int32_t length, std::int32_t upper, std::int32_t lower, bool round,
             std::int32_t cap) {
    using P = DetailPolygon::Point;
    // The last point repeats the first, which closes the outline explicitly.
    if (!round) {
        polygon.points = {P{0, upper, 6}, P{length, upper, 2}, P{length, lower, 2}, P{0, lower, 2}, P{0, upper, 3}};
        return;
    }
    // Each cap is three curve points: two control points `cap` units beyond the end, then the
    // point where the curve lands. The final one returns to the start and closes the contour.
    polygon.points = {P{0, upper, 6},        P{length, upper, 2},    P{length + cap, upper, 4},
                      P{length + cap, lower, 4}, P{length, lower, 4}, P{0, lower, 2},
                      P{-cap, lower, 4},     P{-cap, upper, 4},      P{0, upper, 5}};
}

}  // namespace

// Control points count like any others, so a round band's box reaches the full cap distance.
// Without points the default box is returned.
DBOX DetailPolygon::Bounds() const {
    DBOX box;
    bool first = true;
    for (const Point& p : points) {
        const double x = (p.x - offset_x) / 2048.0, y = (p.y - offset_y) / 2048.0;
        // The first point seeds the box; starting from zeros would pull the origin into every
        // result.
        if (first) {
            box = {x, y, x, y};
            first = false;
            continue;
        }
        box.left = std::min(box.left, x), box.right = std::max(box.right, x);
        box.top = std::max(box.top, y), box.bottom = std::min(box.bottom, y);
    }
    return box;
}

// Coordinates are whole 1/2048 units, truncated from doubles. The band starts at x 0 and is
// centred under the letters later, through offset_x.
DetailPolygon UNDERLINE::BuildPolygon(const DNODE& node) const {
    DetailPolygon polygon;
    const double advance = node.GetAdvance();
    // The band is longer than the advance by width plus 4 hundredths: an advance of 0.5 and width
    // 0 give 0.54 * 2048, truncated to 1105. A strongly negative width stops at length 0 instead
    // of turning the band round.
    const auto length = std::max<std::int32_t>(0, std::int32_t((advance + (width + 4) * 0.01) * 2048));
    // Height is a percentage of the typeface's own underline thickness, while the offset below is
    // in hundredths of the unit, added to the typeface's underline position.
    const auto thickness = std::int32_t(height * 0.01 * node.GetUnderlineThickness() * 2048);
    const auto centre = std::int32_t((offset * 0.01 + node.GetUnderlinePosition()) * 2048);
    const double aspect = GetScreenBox().aspect;
    // Dividing by the screen aspect adjusts the cap's horizontal reach; an aspect of 0 gives flat
    // ends instead of a division by zero.
    const auto cap = std::int32_t(aspect != 0 ? thickness / aspect * 0.8 : 0);
    AddBand(polygon, length, centre + thickness / 2, centre - thickness / 2, shape == 2, cap);
    // Half the surplus length goes to each side. For length 1105 and advance 1024 this is 40, so
    // after the subtraction in Bounds the band begins 40 units left of the origin.
    polygon.offset_x = std::int32_t((length - advance * 2048) * 0.5);
    return polygon;
}

// The box is also kept in underline_box, so a later edge or shadow can import it even after other
// details have replaced the current box.
void UNDERLINE::ComputeExtent(LookExtent& extent) {
    extent.current = BuildPolygon(*extent.node).Bounds();
    extent.underline_box = extent.current;
}

// Unlike the underline, the frame's height is in hundredths of the unit and is independent of the
// typeface; the band is centred on the letters' vertical span.
DetailPolygon FRAME::BuildPolygon(const DNODE& node) const {
    DetailPolygon polygon;
    const double low = descender ? node.GetDescent() : 0.0, high = node.GetCapHeight();
    const double band = height * 0.01;
    // Half of what the band has beyond the span, negative when the band is shorter. With low -0.2,
    // high 0.7 and height 140 it is 0.25, so the band runs from -0.45 to 0.95.
    const double h = (band - (high - low)) * 0.5;
    const auto lower = std::int32_t((low - h) * 2048), upper = std::int32_t((high + h) * 2048);
    const double advance = node.GetAdvance();
    const auto length = std::max<std::int32_t>(0, std::int32_t((advance + (width + 4) * 0.01) * 2048));
    const double aspect = GetScreenBox().aspect;
    // 1638.4 is 0.8 * 2048, the same cap proportion as the underline's, applied to a band still in
    // unit space.
    const auto cap = std::int32_t(aspect != 0 ? band / aspect * 1638.4 : 0);
    AddBand(polygon, length, upper, lower, shape == 2, cap);
    const auto advance_units = std::int32_t(advance * 2048);
    // Offsets are subtracted from the points, so a positive hzoffset has to lower offset_x: 10
    // takes off 204 units and moves the frame right by about a tenth of the unit.
    polygon.offset_x = (length - advance_units) / 2 - std::int32_t(hzoffset * 20.48);
    polygon.offset_y = -std::int32_t(vtoffset * 20.48);
    return polygon;
}

void FRAME::ComputeExtent(LookExtent& extent) {
    extent.current = BuildPolygon(*extent.node).Bounds();
    extent.frame_box = extent.current;
}

namespace {

// Arguments are matched by position, so each caller's list has to follow the parameter order of
// its command. An unknown command gives a null action.
ACTION* DetailAction(const char* command_name, std::initializer_list<KVAL> arguments) {
    KCOMMAND* command = FindCommand(command_name);
    if (!command)
        return nullptr;
    const std::vector<KVAL> values(arguments);
    return k_action_from_c_args(0, command, values);
}

// Widens the byte-sized fields so that KVAL is built from a 32-bit integer.
KVAL Int(int value) { return KVAL(static_cast<std::int32_t>(value)); }

}  // namespace

// Import is not among the arguments for a face, underline or frame, since their boxes come from
// the node; `joined` is left out because Analyse derives it.
ACTION* FACE::MakeAction() {
    return DetailAction("face", {KVAL(shader.get()), KVAL(blur), Int(hide), KVAL(priority), Int(export_mode)});
}

ACTION* UNDERLINE::MakeAction() {
    return DetailAction("underline", {KVAL(shader.get()), KVAL(blur), Int(shape), KVAL(height), KVAL(width),
                                      KVAL(offset), Int(spaces), Int(hide), KVAL(priority), Int(export_mode)});
}

ACTION* FRAME::MakeAction() {
    return DetailAction("frame", {KVAL(shader.get()), KVAL(blur), Int(shape), Int(descender), KVAL(height), KVAL(width),
                                  KVAL(hzoffset), KVAL(vtoffset), Int(spaces), Int(hide), KVAL(priority),
                                  Int(export_mode)});
}

// Edge and shadow calls carry the import mode as well, because both build their shape from an
// imported one.
ACTION* EDGE::MakeAction() {
    return DetailAction("edge", {KVAL(shader.get()), KVAL(blur), Int(shape), Int(type), KVAL(size), Int(hide),
                                 KVAL(priority), Int(import), Int(export_mode)});
}

ACTION* SHADOW::MakeAction() {
    return DetailAction("shadow", {KVAL(shader.get()), KVAL(blur), Int(type), KVAL(direction), KVAL(distance),
                                   Int(hide), KVAL(priority), Int(import), Int(export_mode)});
}

// An empty look has no call and answers null, as does a missing command.
ACTION* LOOK::MakeAction() {
    KCOMMAND* command = FindCommand("look");
    if (!command || _details.empty())
        return nullptr;
    // The details are the call's list: their count, then each detail.
    std::vector<KVAL> arguments;
    arguments.emplace_back(static_cast<std::int32_t>(_details.size()));
    for (auto& detail : _details)
        arguments.emplace_back(static_cast<KOBJ*>(detail.get()));
    return k_action_from_c_args(0, command, arguments);
}

KOBJ_IMPLEMENT_REGISTRATION(LOOK, "look")
IMPLEMENT_SERIAL(LOOK, KOBJ, 1)

LOOK::LOOK() : KOBJ(&LOOK::registration) {}

// Loading replaces the current details. Flags and colour are not stored; they are rebuilt at the
// end.
void LOOK::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(_details.size());
        for (auto& detail : _details)
            SerializeObjectPtr(detail, ar);
        return;
    }
    DWORD count = 0;
    ar >> count;
    if (count > kMaxDetails)
        ThrowStoreError();
    _details.clear();
    // Reserves at most 64 places up front, so a large count costs memory only as details actually
    // arrive.
    _details.reserve(std::min<DWORD>(count, 64));
    for (DWORD i = 0; i < count; ++i) {
        KPTR<DETAIL> detail;
        SerializeObjectPtr(detail, ar);
        // Null entries are dropped, which lets the rest of the class dereference its details
        // without testing them. The loaded look may therefore hold fewer than the stored count.
        if (detail)
            _details.push_back(detail);
    }
    Analyse();
}

// Details are duplicated one by one, so editing the copy leaves this look alone. Analyse is needed
// because the detail copies start with `joined` at 0.
KOBJ* LOOK::Duplicate() {
    auto* copy = new LOOK;
    for (auto& detail : _details)
        copy->_details.emplace_back(static_cast<DETAIL*>(KOBJ::Dup(detail.get())));
    copy->Analyse();
    return copy;
}

// Order counts: the same details in another order are not equal. Flags and colour are derived, so
// they are not compared.
int LOOK::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    auto* look = dynamic_cast<LOOK*>(other);
    if (!look || look->_details.size() != _details.size())
        return 0;
    for (std::size_t i = 0; i < _details.size(); ++i)
        if (!_details[i]->IsEqual(look->_details[i].get()))
            return 0;
    return 1;
}

// The edited look is the one adjusted, before its details are taken over. With an unchanged count,
// priorities stay exactly as the edit set them, even if they are equal or falling.
void LOOK::BeforeEdit(KOBJ* other) {
    if (auto* edited = dynamic_cast<LOOK*>(other); edited && edited->GetDetailCount() != GetDetailCount()) {
        NormaliseLookPriorities(*edited);
        edited->Analyse();
    }
}

// The details themselves are shared with the other look afterwards, since only references are
// copied. Editing a look with itself still runs Analyse, which picks up changes made directly to
// its details.
int LOOK::EditInPlace(KOBJ* other) {
    auto* o = dynamic_cast<LOOK*>(other);
    if (!o)
        return 0;
    if (o != this)
        _details = o->_details;
    Analyse();
    return 1;
}

int LOOK::Matches(KOBJ* other) {
    auto* look = dynamic_cast<LOOK*>(other);
    if (!look || look->_details.size() != _details.size())
        return 0;
    for (std::size_t i = 0; i < _details.size(); ++i)
        if (!_details[i]->Matches(look->_details[i].get()))
            return 0;
    return 1;
}

DETAIL* LOOK::GetDetail(int index) const {
    return index >= 0 && index < GetDetailCount() ? _details[std::size_t(index)].get() : nullptr;
}

// Puts in the given object itself and leaves priorities alone, whereas InsertAt puts in a copy and
// normalises. Position 9 in a look of three details becomes 3, the end.
void LOOK::InsertDetail(DETAIL* detail, int position) {
    if (!detail)
        return;
    position = std::clamp(position, 0, GetDetailCount());
    _details.insert(_details.begin() + position, KPTR<DETAIL>(detail));
    Analyse();
}

// A null detail or an index out of range changes nothing; the priority of the new detail is taken
// as it is.
void LOOK::ReplaceDetail(int index, DETAIL* detail) {
    if (!detail || index < 0 || index >= GetDetailCount())
        return;
    _details[std::size_t(index)] = detail;
    Analyse();
}

// An index out of range is ignored, including the -1 that DetailIndex gives for a detail not in
// this look.
void LOOK::RemoveDetail(int index) {
    if (index < 0 || index >= GetDetailCount())
        return;
    _details.erase(_details.begin() + index);
    Analyse();
}

DETAIL* LOOK::FindDetail(std::uint32_t tag) const {
    for (const auto& detail : _details)
        if (detail->Tag() == tag)
            return detail.get();
    return nullptr;
}

// Compares addresses, not contents: an equal copy is not found.
int LOOK::DetailIndex(const DETAIL* detail) const {
    for (std::size_t i = 0; i < _details.size(); ++i)
        if (_details[i].get() == detail)
            return static_cast<int>(i);
    return -1;
}

int LOOK::CountKind(std::uint32_t tag) const {
    return int(std::count_if(_details.begin(), _details.end(), [&](const KPTR<DETAIL>& d) { return d->Tag() == tag; }));
}

// The gaps of ten leave room for priorities in between. An unknown kind gets 0, which
// InsertIndexForKind places before the first detail with a non-negative priority.
double DefaultDetailPriority(std::uint32_t kind) {
    switch (kind) {
    case KTag("face"): return 10;
    case KTag("ulin"): return 20;
    case KTag("edg "): return 30;
    case KTag("shad"): return 40;
    case KTag("frm "): return 50;
    default: return 0;
    }
}

// One forward pass that raises values and never lowers or reorders them: 10, 10, 5, 40 becomes 10,
// 11, 12, 40. The first detail is raised only if it is below -1.
void NormaliseLookPriorities(LOOK& look) {
    double floor = -1;
    for (int i = 0; i < look.GetDetailCount(); ++i) {
        DETAIL* detail = look.GetDetail(i);
        if (detail->priority < floor)
            detail->priority = floor;
        floor = detail->priority + 1;
    }
}

// With priorities 10, 20 and 40, a new edge (30) gets index 2. On a tie the new detail goes before
// the existing one.
int LOOK::InsertIndexForKind(std::uint32_t tag) const {
    const double priority = DefaultDetailPriority(tag);
    for (int i = 0; i < GetDetailCount(); ++i)
        if (_details[std::size_t(i)]->priority >= priority)
            return i;
    return GetDetailCount();
}

// The returned pointer is the copy held by this look; later changes have to go to it, as the
// argument is not part of the list.
DETAIL* LOOK::InsertAt(DETAIL* detail, int index) {
    if (!detail)
        return nullptr;
    auto* copy = static_cast<DETAIL*>(KOBJ::Dup(detail));
    index = std::clamp(index, 0, GetDetailCount());
    _details.insert(_details.begin() + index, KPTR<DETAIL>(copy));
    NormaliseLookPriorities(*this);
    Analyse();
    return copy;
}

// The switch maps tags to command names, which differ for some kinds, and answers null for an
// unknown tag.
DETAIL* LOOK::InsertDefault(std::uint32_t tag) {
    const char* command = nullptr;
    switch (tag) {
    case KTag("face"): command = "face"; break;
    case KTag("ulin"): command = "underline"; break;
    case KTag("frm "): command = "frame"; break;
    case KTag("edg "): command = "edge"; break;
    case KTag("shad"): command = "shadow"; break;
    default: return nullptr;
    }
    std::string error;
    KVAL made = k_execute_safe(command, error);
    // A failed command or a result that is not a detail ends in null; the error text is not passed
    // on. InsertAt copies the object while `made` still exists.
    auto* detail = dynamic_cast<DETAIL*>(k_object_or_null(&made));
    return detail ? InsertAt(detail, InsertIndexForKind(tag)) : nullptr;
}

void LOOK::ReplaceKind(DETAIL* detail) {
    if (!detail)
        return;
    const std::uint32_t tag = detail->Tag();
    int place = -1;
    // Walking backwards keeps the indices still to be visited valid after an erase, and leaves
    // `place` at the lowest match. In face, edge, edge, shadow, replacing the edges erases 2, then
    // 1, and inserts at 1.
    for (int i = GetDetailCount() - 1; i >= 0; --i)
        if (_details[std::size_t(i)]->Tag() == tag) {
            _details.erase(_details.begin() + i);
            place = i;
        }
    DETAIL* added = InsertAt(detail, place >= 0 ? place : InsertIndexForKind(tag));
    if (tag == KTag("face") && added)
        if (DETAIL* underline = FindDetail(KTag("ulin"))) {
            // The underline shares the face's shader object here, not a copy. InsertAt has already
            // analysed the look, but the underline's new shader can change its flags and colour,
            // so it runs again.
            underline->shader = added->shader;
            Analyse();
        }
}

DETAIL* LOOK::SetKindShader(std::uint32_t tag, SHADER* given) {
    DETAIL* detail = FindDetail(tag);
    if (!given) {
        if (detail)
            RemoveDetail(DetailIndex(detail));
        return nullptr;
    }
    // Tracks whether anything really changed, so that setting an equal shader on a visible detail
    // neither replaces the object nor triggers Analyse and its new serial.
    bool changed = false;
    if (!detail) {
        detail = InsertDefault(tag);
        if (!detail)
            return nullptr;
        changed = true;
    }
    if (!detail->shader || !detail->shader->IsEqual(given)) {
        // A copy is stored, so later changes to the caller's shader do not reach the look.
        detail->shader = static_cast<SHADER*>(KOBJ::Dup(given));
        changed = true;
    }
    if (detail->hide) {
        detail->hide = 0;
        changed = true;
    }
    if (changed)
        Analyse();
    return detail;
}

// The class is looked up by name at run time; an unknown name finds nothing. Derived shader
// classes match too, and hidden details are searched like visible ones.
SHADER* LOOK::FindShader(const char* class_name) const {
    const CRuntimeClass* wanted = CRuntimeClass::FromName(class_name);
    for (const auto& detail : _details)
        if (detail->shader && wanted && detail->shader->IsKindOf(wanted))
            return detail->shader.get();
    return nullptr;
}

SHADER* LOOK::FindVideoShader() const { return FindShader("VIDEO_SHDR"); }
SHADER* LOOK::FindClipShader() const { return FindShader("CLIP_SHDR"); }

void LOOK::BlackenShaders(const char* class_name) {
    const CRuntimeClass* wanted = CRuntimeClass::FromName(class_name);
    std::string error;
    KVAL made = k_execute_safe("@black", error);
    KPTR<SHADER> black(dynamic_cast<SHADER*>(k_object_or_null(&made)));
    // If the command fails or yields something other than a shader, plain opaque black is used, so
    // a matching detail is never left without a shader.
    if (!black)
        black = new KCOLOR(0xFF000000u);
    bool changed = false;
    for (auto& detail : _details)
        if (detail->shader && wanted && detail->shader->IsKindOf(wanted)) {
            // All replaced details share this one black shader object.
            detail->shader = black;
            changed = true;
        }
    if (changed)
        Analyse();
}

// The counters are added to, not reset, so one pair can total several looks. Each replaced detail
// gets a colour object of its own, unlike in BlackenShaders.
void LOOK::ScreenMediaShaders(int* clips, int* videos) {
    bool changed = false;
    for (auto& detail : _details) {
        SHADER* shader = detail->shader.get();
        if (dynamic_cast<CLIP_SHDR*>(shader)) {
            detail->shader = new KCOLOR(0xFFFFFFFFu);
            if (clips)
                ++*clips;
            changed = true;
        } else if (dynamic_cast<VIDEO_SHDR*>(shader)) {
            detail->shader = new KCOLOR(0xFF000000u);
            if (videos)
                ++*videos;
            changed = true;
        }
    }
    if (changed)
        Analyse();
}

void LOOK::BlackenVideoShaders() { BlackenShaders("VIDEO_SHDR"); }
void LOOK::BlackenClipShaders() { BlackenShaders("CLIP_SHDR"); }

namespace {

// `top` over `under`, byte by byte (blue, green, red, alpha from the lowest).
std::uint32_t CompositeOver(std::uint32_t top, std::uint32_t under) {
    // An opaque top or a fully transparent underside needs no blending, and a fully transparent
    // top leaves the underside unchanged.
    const std::uint32_t alpha = top >> 24;
    if (alpha == 255 || (under >> 24) == 0)
        return top;
    if (alpha == 0)
        return under;
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const std::uint32_t a = (top >> shift) & 0xFF, b = (under >> shift) & 0xFF;
        // The top's bytes are added unscaled, as for a colour already multiplied by its alpha.
        // 0x80000000 over white gives 127 in each colour byte and 128 + 127 in alpha: 0xFF7F7F7F.
        // The cap at 255 keeps a sum from carrying into the next byte.
        result |= std::min<std::uint32_t>(255, a + ((b * (255 - alpha) + 128) >> 8)) << shift;
    }
    return result;
}

// Looks are analysed while titles load, so this never makes a preference (which would rescale
// a half-read title).
std::uint32_t WindowColour() {
    PREFERENCE* preference = PREFERENCE::Current();
    return preference ? preference->GetWindowColor() : 0xFF404040u;
}

}  // namespace

// Works in two passes because an edge or shadow may import from an underline or frame further down
// the list: the flags have to be complete before the joined marks are set.
void LOOK::Analyse() {
    _flags = 0;
    _colour = 0;
    for (auto& detail : _details) {
        if (auto* underline = dynamic_cast<UNDERLINE*>(detail.get()))
            _flags |= kLookHasUnderline | (underline->spaces ? kLookUnderlineSpaces : 0);
        else if (auto* frame = dynamic_cast<FRAME*>(detail.get()))
            _flags |= kLookHasFrame | (frame->spaces ? kLookFrameSpaces : 0);
        SHADER* shader = detail->shader.get();
        // A zero alpha in _colour means no colour has been settled yet, so the first visible
        // detail that yields one wins. Hidden details still contribute their flags.
        const bool take = (_colour >> 24) == 0 && detail->hide == 0 && shader;
        if (auto* colour = dynamic_cast<KCOLOR*>(shader)) {
            // A fully transparent colour is passed over, leaving the choice to a later detail.
            if (take && (colour->Packed() >> 24) != 0)
                _colour = CompositeOver(colour->Packed(), WindowColour());
        } else if (dynamic_cast<TEXTURE*>(shader)) {
            _flags |= kLookHasTexture;
            if (take)
                _colour = 0xFFFFFFFFu;
        } else if (auto* ramp = dynamic_cast<RAMP*>(shader)) {
            _flags |= kLookHasRamp;
            if (take) {
                const auto corners = ramp->CornerColours();
                std::uint32_t average = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    std::uint32_t sum = 0;
                    for (std::uint32_t corner : corners)
                        sum += (corner >> shift) & 0xFF;
                    // Each byte is averaged separately over the four corners and rounded down:
                    // 255, 255, 0, 0 gives 510 / 4 = 127.
                    average |= (sum / 4) << shift;
                }
                _colour = CompositeOver(average, WindowColour());
            }
        } else if (take && (dynamic_cast<KEYHOLE*>(shader) || dynamic_cast<CLIP_SHDR*>(shader) ||
                            dynamic_cast<VIDEO_SHDR*>(shader))) {
            // These shaders have no single colour of their own, so the window colour stands for
            // them.
            _colour = WindowColour();
        }
    }
    if ((_colour >> 24) == 0)
        _colour = 0xFFFFFFFFu;
    // The mark handed down the chain: whether the shape so far runs on across letters.
    std::uint8_t handed = 0;
    for (const auto& detail : _details) {
        DETAIL* d = detail.get();
        std::uint8_t own = 0;
        if (dynamic_cast<UNDERLINE*>(d) || dynamic_cast<FRAME*>(d)) {
            own = 1;
        } else if (dynamic_cast<EDGE*>(d) || dynamic_cast<SHADOW*>(d)) {
            // Only edges and shadows inherit a mark. One that imports the face keeps 0, since
            // letters stand apart; after a merged underline, one that imports the previous shape
            // gets 1.
            if (d->import == kImportPrevious)
                own = handed;
            else if (d->import == kImportUnderline)
                own = (_flags & kLookHasUnderline) ? 1 : 0;
            else if (d->import == kImportFrame)
                own = (_flags & kLookHasFrame) ? 1 : 0;
        }
        d->joined = own;
        // kExportThis replaces the handed mark and kExportMerged adds to it. With any other mode
        // the detail is bypassed and the next one sees the earlier mark.
        if (d->export_mode == kExportThis)
            handed = own;
        else if (d->export_mode == kExportMerged)
            handed = std::uint8_t(handed | own);
    }
    // Runs on every call, even when the flags and colour come out the same, which is why callers
    // avoid needless Analyse calls.
    AssignSerial(this);
}

void SerializeLookPtr(KPTR<LOOK>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }

// Any mode other than face, underline or frame selects the previous box.
DBOX LookExtent::GetImportBox(int import_mode) {
    const DBOX* chosen = &previous_box;
    if (import_mode == kImportFace)
        chosen = &face_box;
    else if (import_mode == kImportUnderline)
        chosen = &underline_box;
    else if (import_mode == kImportFrame)
        chosen = &frame_box;
    if (!chosen->IsEmpty())
        return *chosen;
    // When the chosen box is empty, for instance an underline import in a look without one, the
    // letters are used instead. The temporary face writes `current` and previous_box as well as
    // face_box, so this call can alter the chain's state.
    KPTR<FACE> face(new FACE);
    face->ComputeExtent(*this);
    return face_box;
}

// With no up_to the result is the union of all visible details; with one, the walk stops after it
// and the result is a single detail's box.
DBOX LookExtent::Compute(DNODE* target, bool typeface_extents, DETAIL* up_to, bool every_direction,
                         bool without_offsets) {
    node = target;
    use_typeface_extents = typeface_extents;
    all_directions = every_direction;
    no_offsets = without_offsets;
    // Clearing every box lets one object be used for several calculations without leftovers from
    // an earlier node.
    result = current = face_box = previous_box = underline_box = frame_box = DBOX{};
    LOOK* look = node ? node->GetLook(true) : nullptr;
    if (!look)
        return result;
    int end = look->GetDetailCount();
    if (up_to) {
        end = -1;
        for (int i = 0; i < look->GetDetailCount(); ++i) {
            DETAIL* d = look->GetDetail(i);
            // The detail is recognised by class, priority and shader, not by address, so a copy of
            // it can be given. The first match counts; with no match the result stays empty.
            if (d->GetRuntimeClass() == up_to->GetRuntimeClass() && d->priority == up_to->priority &&
                ((d->shader && up_to->shader && d->shader->IsEqual(up_to->shader.get())) ||
                 (!d->shader && !up_to->shader))) {
                end = i + 1;
                break;
            }
        }
        if (end < 0)
            return result;
    }
    for (int i = 0; i < end; ++i) {
        DETAIL* d = look->GetDetail(i);
        d->ComputeExtent(*this);
        // Exporting comes before the blur is added, so the next detail starts from the sharp shape
        // and blur does not build up along the chain.
        if (d->export_mode == kExportThis)
            previous_box = current;
        else if (d->export_mode == kExportMerged)
            previous_box.Union(current);
        if (!current.IsEmpty()) {
            // Blur is in hundredths with a margin of a fifth: a blur of 5 widens each side by
            // 0.06.
            const double grow = d->blur * 0.01 * 1.2;
            current.Set(current.left - grow, current.top + grow, current.right + grow, current.bottom - grow);
        }
        // A hidden detail adds nothing to the result, but its box has already been exported, so
        // details built on it keep their place.
        if (!d->IsHidden()) {
            if (up_to)
                result = current;
            else
                result.Union(current);
        }
    }
    return result;
}

}  // namespace fw::titler
