/*
 * Turns older clip settings into effect uses on one shared EffectList. The Map methods leave out
 * values that mean no change, find the target effect's use or append one, and write its
 * parameters. Colour and video values pass through SetScaledValue, which widens them to the
 * plug-in's range, while speed and strobe values are stored as they are. The Map methods return
 * the same list, so several calls can add to one result.
 */
#include "app/model/effect_mapper.h"

#include "app/model/assets/video_asset.h"
#include "app/model/color_effect.h"
#include "app/model/effect_list.h"
#include "app/model/effect_registry.h"
#include "platform/archive/archive.h"

namespace fw {

IMPLEMENT_SERIAL(EffectMapper, RefObject, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(EffectMapper, "EffectMapper")

namespace {

constexpr GUID kColourTarget = MakeGuid("{55CA4D96-5202-4788-BC35-677674C89031}");
constexpr GUID kVideoTargets[4] = {
    MakeGuid("{44CB2252-2F35-4489-B769-CA7DA0F3699F}"),
    MakeGuid("{AAFC2C33-5D94-42A0-A87C-8720AAA3D682}"),
    MakeGuid("{9975CE3E-A107-4E5D-AC54-69988B6CFC91}"),
    MakeGuid("{6D772AC0-8E1F-496C-A8AD-75621AA4F22D}"),
};
constexpr GUID kSpeedTarget = MakeGuid("{5D6F8575-7939-410C-9258-9373F58590F4}");
constexpr GUID kStrobeTarget = MakeGuid("{B6D75F07-8A21-4E7C-953A-8FF03F29E8C2}");
constexpr int kAppend = 999;

COleVariant Double(double value) {
    COleVariant made;
    made.vt = VT_R8;
    made.dblVal = value;
    return made;
}

double AsDouble(const VARIANT& value) {
    switch (value.vt) {
    case VT_I4:
        return value.lVal;
    case VT_R4:
        return value.fltVal;
    case VT_R8:
        return value.dblVal;
    default:
        return 0.0;
    }
}

}  // namespace

// A list made here is held only by this mapper's reference, so a caller that wants it for longer
// must take its own.
EffectMapper::EffectMapper(EffectList* list) : _list(list != nullptr ? list : new EffectList) {}

EffectMapper::EffectMapper(const EffectMapper& other) : RefObject(other), _list(other._list) {}

void EffectMapper::Serialize(CArchive&) {}

// Looks for an existing use before adding, since the list takes at most one use of a type; mapping
// a setting twice therefore rewrites the parameters of one use. The returned pointer carries no
// reference of its own.
EffectUse* EffectMapper::FindOrAddByGuid(const GUID& id, bool add) {
    EffectType* type = FindEffectType(id);
    if (type == nullptr)
        return nullptr;
    if (EffectUse* use = _list->Find(type))
        return use;
    return add ? _list->Add(type, kAppend).Get() : nullptr;
}

EffectUse* EffectMapper::FindOrAddByName(const std::string& name, bool add) {
    EffectType* type = FindEffectTypeByName(name);
    if (type == nullptr)
        return nullptr;
    if (EffectUse* use = _list->Find(type))
        return use;
    return add ? _list->Add(type, kAppend).Get() : nullptr;
}

int EffectMapper::SetScaledValue(EffectUse* use, int index, const VARIANT& value, double source_minimum,
                                 double source_maximum, bool scale) {
    if (use == nullptr || use->GetType() == nullptr)
        return 0;
    EffectKeyFrame* frame = use->GetFirstKeyFrame();
    if (frame == nullptr || index < 0 || index >= frame->GetCount())
        return 0;
    EffectParam* param = use->GetParamAt(index);
    COleVariant stored(value);
    // Equal source ends skip the scaling, which keeps the divisions below from meeting a zero
    // span. The value is then stored unscaled, as it also is when the plug-in gives no information
    // on the parameter.
    if (scale && source_maximum != source_minimum) {
        if (auto info = GetEffectParameterInfo(*use->GetType(), index)) {
            const double span = AsDouble(info->maximum) - AsDouble(info->minimum);
            const double source = source_maximum - source_minimum;
            // Only the widths count: with a range of 0 to 200 and a source of 0 to 1, a double
            // 0.25 becomes 200 / 1 * 0.25 = 50. An integer uses a truncated factor: a width of 100
            // over a source of 30 gives 3, so 7 becomes 21.
            switch (stored.vt) {
            case VT_I4:
                // The factor is an integer quotient; a source span below 1 has none and the value
                // stays as it is rather than dividing by zero.
                if (int64_t(source) != 0)
                    stored.lVal = LONG(stored.lVal * (int64_t(span) / int64_t(source)));
                break;
            case VT_R4:
                stored.fltVal = float(span) / float(source) * stored.fltVal;
                break;
            case VT_R8:
                stored.dblVal = span / source * stored.dblVal;
                break;
            default:
                break;
            }
        }
    }
    param->SetValue(stored);
    return 1;
}

EffectList* EffectMapper::MapColorEffect(const ColorEffect& setting) {
    // A float holds 0.5 exactly, so these comparisons need no tolerance. One value off the middle
    // is enough to write all four, the neutral ones included.
    if (setting._hue == 0.5f && setting._saturation == 0.5f && setting._lightness == 0.5f && setting._contrast == 0.5f)
        return _list.Get();
    EffectUse* use = FindOrAddByGuid(kColourTarget, true);
    if (use == nullptr)
        return _list.Get();
    SetScaledValue(use, 2, Double(setting._hue), 0.0, 1.0, true);
    SetScaledValue(use, 3, Double(setting._saturation), 0.0, 1.0, true);
    SetScaledValue(use, 0, Double(setting._lightness), 0.0, 1.0, true);
    SetScaledValue(use, 1, Double(setting._contrast), 0.0, 1.0, true);
    return _list.Get();
}

EffectList* EffectMapper::MapVideoEffect(const VideoEffect& setting) {
    for (int i = 0; i < 4; ++i) {
        const float value = setting._values[i];
        // Zero adds no effect. An unregistered target likewise skips only its own value, and the
        // loop goes on.
        if (value == 0.0f)
            continue;
        EffectUse* use = FindOrAddByGuid(kVideoTargets[i], true);
        if (use == nullptr)
            continue;
        SetScaledValue(use, 0, Double(value), 0.0, 1.0, true);
        // The first value drives both directions of its effect.
        if (i == 0)
            SetScaledValue(use, 1, Double(value), 0.0, 1.0, true);
    }
    return _list.Get();
}

EffectList* EffectMapper::MapSpeed(float speed, int32_t option) {
    if (speed == 1.0f && option != 0)
        return _list.Get();
    EffectUse* use = FindOrAddByGuid(kSpeedTarget, true);
    if (use == nullptr)
        return _list.Get();
    // With speed 1 and option 0 the use is still needed for parameter 1; parameter 0 then keeps
    // the value it already had.
    if (speed != 1.0f) {
        COleVariant value;
        value.vt = VT_R4;
        value.fltVal = speed;
        use->GetParamAt(0)->SetValue(value);
    }
    if (option == 0) {
        COleVariant value;
        value.vt = VT_I4;
        value.lVal = 0;
        use->GetParamAt(1)->SetValue(value);
    }
    return _list.Get();
}

EffectList* EffectMapper::MapStrobe(int32_t strobe) {
    if (strobe == 0)
        return _list.Get();
    if (EffectUse* use = FindOrAddByGuid(kStrobeTarget, true)) {
        COleVariant value;
        value.vt = VT_I4;
        value.lVal = strobe;
        use->GetParamAt(0)->SetValue(value);
    }
    return _list.Get();
}

}  // namespace fw
