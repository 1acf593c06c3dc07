#include "titler/model/look.h"

#include <algorithm>
#include <cmath>

#include "titler/klang/kcommand.h"
#include "titler/klang/perform.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/title_archive.h"
#include "titler/model/geometry/tform.h"

namespace fw::titler {
namespace {

constexpr std::uint32_t kMaxDetails = 1000000;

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

DETAIL::DETAIL(const DETAIL& other)
    : KOBJ(other.GetRegistration()),
      shader(static_cast<SHADER*>(KOBJ::Dup(other.shader.get()))),
      priority(other.priority),
      blur(other.blur),
      import(other.import),
      export_mode(other.export_mode),
      hide(other.hide) {}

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
    if (import_byte > 3 || export_byte > 3)
        ThrowStoreError();
    import = import_byte, export_mode = export_byte, hide = hide_byte, joined = joined_byte;
}

int DETAIL::IsShareable(CDocument* document) { return shader ? shader->IsShareable(document) : 0; }

int DETAIL::Matches(KOBJ* other) {
    auto* detail = dynamic_cast<DETAIL*>(other);
    return detail && detail->GetRuntimeClass() == GetRuntimeClass() && detail->priority == priority &&
           detail->blur == blur && detail->export_mode == export_mode && detail->import == import &&
           SameOwnFields(*detail);
}

int DETAIL::IsEqual(KOBJ* other) {
    if (other == this)
        return 1;
    if (!Matches(other))
        return 0;
    auto* detail = static_cast<DETAIL*>(other);
    if (detail->hide != hide)
        return 0;
    if (!shader || !detail->shader)
        return !shader && !detail->shader;
    return shader->IsEqual(detail->shader.get());
}

KOBJ_IMPLEMENT_REGISTRATION(FACE, "face")
IMPLEMENT_SERIAL(FACE, DETAIL, 1)
FACE::FACE() : DETAIL(&FACE::registration, NewColor(0xFFFFFFFF), 10, 0, kImportPrevious, kExportThis, 0) {}
FACE::FACE(SHADER* shader_object, double priority_value, double blur_value, std::uint8_t export_value,
           std::uint8_t hide_value)
    : DETAIL(&FACE::registration, shader_object, priority_value, blur_value, kImportPrevious, export_value,
             hide_value) {}
void FACE::Serialize(CArchive& ar) {
    SerializeSchema(ar, this, 1);
    DETAIL::Serialize(ar);
}
KOBJ* FACE::Duplicate() { return new FACE(*this); }

KOBJ_IMPLEMENT_REGISTRATION(UNDERLINE, "ulin")
IMPLEMENT_SERIAL(UNDERLINE, DETAIL, 1)
UNDERLINE::UNDERLINE()
    : DETAIL(&UNDERLINE::registration, NewColor(0xFFFFFFFF), 10, 0, kImportPrevious, kExportMerged, 0) {}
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
bool UNDERLINE::SameOwnFields(const DETAIL& other) const {
    const auto& o = static_cast<const UNDERLINE&>(other);
    return o.shape == shape && o.spaces == spaces && o.height == height && o.width == width && o.offset == offset;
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
void EDGE::ComputeExtent(LookExtent& extent) {
    DBOX box = extent.GetImportBox(import);
    if (type != 3 && !box.IsEmpty()) {
        const double grow = size * 0.01;
        box.Set(box.left - grow, box.top + grow, box.right + grow, box.bottom - grow);
    }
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
void SHADOW::ComputeExtent(LookExtent& extent) {
    const DBOX import_box = extent.GetImportBox(import);
    const double d = distance * 0.01;
    auto shifted = [&](double dx, double dy) {
        DBOX box = import_box;
        box.Offset(dx, dy);
        if (type == 2)
            box.Union(import_box);
        return box;
    };
    if (extent.all_directions) {
        DBOX all;
        for (const auto& [dx, dy] : {std::pair{d, 0.0}, {0.0, d}, {-d, 0.0}, {0.0, -d}})
            all.Union(shifted(dx, dy));
        extent.current = all;
        return;
    }
    const double angle = (90 - direction) * 0.017453292519943295;
    const double length = extent.no_offsets ? 0.0 : d;
    extent.current = shifted(length * std::cos(angle), length * std::sin(angle));
}

void FACE::ComputeExtent(LookExtent& extent) {
    DBOX box;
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
    if (!round) {
        polygon.points = {P{0, upper, 6}, P{length, upper, 2}, P{length, lower, 2}, P{0, lower, 2}, P{0, upper, 3}};
        return;
    }
    polygon.points = {P{0, upper, 6},        P{length, upper, 2},    P{length + cap, upper, 4},
                      P{length + cap, lower, 4}, P{length, lower, 4}, P{0, lower, 2},
                      P{-cap, lower, 4},     P{-cap, upper, 4},      P{0, upper, 5}};
}

}  // namespace

DBOX DetailPolygon::Bounds() const {
    DBOX box;
    bool first = true;
    for (const Point& p : points) {
        const double x = (p.x - offset_x) / 2048.0, y = (p.y - offset_y) / 2048.0;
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

DetailPolygon UNDERLINE::BuildPolygon(const DNODE& node) const {
    DetailPolygon polygon;
    const double advance = node.GetAdvance();
    const auto length = std::max<std::int32_t>(0, std::int32_t((advance + (width + 4) * 0.01) * 2048));
    const auto thickness = std::int32_t(height * 0.01 * node.GetUnderlineThickness() * 2048);
    const auto centre = std::int32_t((offset * 0.01 + node.GetUnderlinePosition()) * 2048);
    const double aspect = GetScreenBox().aspect;
    const auto cap = std::int32_t(aspect != 0 ? thickness / aspect * 0.8 : 0);
    AddBand(polygon, length, centre + thickness / 2, centre - thickness / 2, shape == 2, cap);
    polygon.offset_x = std::int32_t((length - advance * 2048) * 0.5);
    return polygon;
}

void UNDERLINE::ComputeExtent(LookExtent& extent) {
    extent.current = BuildPolygon(*extent.node).Bounds();
    extent.underline_box = extent.current;
}

DetailPolygon FRAME::BuildPolygon(const DNODE& node) const {
    DetailPolygon polygon;
    const double low = descender ? node.GetDescent() : 0.0, high = node.GetCapHeight();
    const double band = height * 0.01;
    const double h = (band - (high - low)) * 0.5;
    const auto lower = std::int32_t((low - h) * 2048), upper = std::int32_t((high + h) * 2048);
    const double advance = node.GetAdvance();
    const auto length = std::max<std::int32_t>(0, std::int32_t((advance + (width + 4) * 0.01) * 2048));
    const double aspect = GetScreenBox().aspect;
    const auto cap = std::int32_t(aspect != 0 ? band / aspect * 1638.4 : 0);
    AddBand(polygon, length, upper, lower, shape == 2, cap);
    const auto advance_units = std::int32_t(advance * 2048);
    polygon.offset_x = (length - advance_units) / 2 - std::int32_t(hzoffset * 20.48);
    polygon.offset_y = -std::int32_t(vtoffset * 20.48);
    return polygon;
}

void FRAME::ComputeExtent(LookExtent& extent) {
    extent.current = BuildPolygon(*extent.node).Bounds();
    extent.frame_box = extent.current;
}

namespace {

ACTION* DetailAction(const char* command_name, std::initializer_list<KVAL> arguments) {
    KCOMMAND* command = FindCommand(command_name);
    if (!command)
        return nullptr;
    const std::vector<KVAL> values(arguments);
    return k_action_from_c_args(0, command, values);
}

KVAL Int(int value) { return KVAL(static_cast<std::int32_t>(value)); }

}  // namespace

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

ACTION* EDGE::MakeAction() {
    return DetailAction("edge", {KVAL(shader.get()), KVAL(blur), Int(shape), Int(type), KVAL(size), Int(hide),
                                 KVAL(priority), Int(import), Int(export_mode)});
}

ACTION* SHADOW::MakeAction() {
    return DetailAction("shadow", {KVAL(shader.get()), KVAL(blur), Int(type), KVAL(direction), KVAL(distance),
                                   Int(hide), KVAL(priority), Int(import), Int(export_mode)});
}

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
    _details.reserve(std::min<DWORD>(count, 64));
    for (DWORD i = 0; i < count; ++i) {
        KPTR<DETAIL> detail;
        SerializeObjectPtr(detail, ar);
        if (detail)
            _details.push_back(detail);
    }
    Analyse();
}

KOBJ* LOOK::Duplicate() {
    auto* copy = new LOOK;
    for (auto& detail : _details)
        copy->_details.emplace_back(static_cast<DETAIL*>(KOBJ::Dup(detail.get())));
    copy->Analyse();
    return copy;
}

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

void LOOK::InsertDetail(DETAIL* detail, int position) {
    if (!detail)
        return;
    position = std::clamp(position, 0, GetDetailCount());
    _details.insert(_details.begin() + position, KPTR<DETAIL>(detail));
    Analyse();
}

void LOOK::ReplaceDetail(int index, DETAIL* detail) {
    if (!detail || index < 0 || index >= GetDetailCount())
        return;
    _details[std::size_t(index)] = detail;
    Analyse();
}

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

int LOOK::DetailIndex(const DETAIL* detail) const {
    for (std::size_t i = 0; i < _details.size(); ++i)
        if (_details[i].get() == detail)
            return static_cast<int>(i);
    return -1;
}

void LOOK::Analyse() {
    _flags = 0;
    for (const auto& detail : _details) {
        if (auto* underline = dynamic_cast<UNDERLINE*>(detail.get()))
            _flags |= kLookHasUnderline | (underline->spaces ? kLookUnderlineSpaces : 0);
        else if (auto* frame = dynamic_cast<FRAME*>(detail.get()))
            _flags |= kLookHasFrame | (frame->spaces ? kLookFrameSpaces : 0);
    }
    // The mark handed down the chain: whether the shape so far runs on across letters.
    std::uint8_t handed = 0;
    for (const auto& detail : _details) {
        DETAIL* d = detail.get();
        std::uint8_t own = 0;
        if (dynamic_cast<UNDERLINE*>(d) || dynamic_cast<FRAME*>(d)) {
            own = 1;
        } else if (dynamic_cast<EDGE*>(d) || dynamic_cast<SHADOW*>(d)) {
            if (d->import == kImportPrevious)
                own = handed;
            else if (d->import == kImportUnderline)
                own = (_flags & kLookHasUnderline) ? 1 : 0;
            else if (d->import == kImportFrame)
                own = (_flags & kLookHasFrame) ? 1 : 0;
        }
        d->joined = own;
        if (d->export_mode == kExportThis)
            handed = own;
        else if (d->export_mode == kExportMerged)
            handed = std::uint8_t(handed | own);
    }
    AssignSerial(this);
}

void SerializeLookPtr(KPTR<LOOK>& slot, CArchive& ar) { SerializeObjectPtr(slot, ar); }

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
    KPTR<FACE> face(new FACE);
    face->ComputeExtent(*this);
    return face_box;
}

DBOX LookExtent::Compute(DNODE* target, bool typeface_extents, DETAIL* up_to, bool every_direction,
                         bool without_offsets) {
    node = target;
    use_typeface_extents = typeface_extents;
    all_directions = every_direction;
    no_offsets = without_offsets;
    result = current = face_box = previous_box = underline_box = frame_box = DBOX{};
    LOOK* look = node ? node->GetLook(true) : nullptr;
    if (!look)
        return result;
    int end = look->GetDetailCount();
    if (up_to) {
        end = -1;
        for (int i = 0; i < look->GetDetailCount(); ++i) {
            DETAIL* d = look->GetDetail(i);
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
        if (d->export_mode == kExportThis)
            previous_box = current;
        else if (d->export_mode == kExportMerged)
            previous_box.Union(current);
        if (!current.IsEmpty()) {
            const double grow = d->blur * 0.01 * 1.2;
            current.Set(current.left - grow, current.top + grow, current.right + grow, current.bottom - grow);
        }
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
