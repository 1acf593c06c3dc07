#pragma once

#include <string>

#include "app/foundation/ref_object.h"
#include "platform/object/guid.h"
#include "platform/object/ref_ptr.h"
#include "platform/object/variant.h"

namespace fw {

class ColorEffect;
class EffectList;
class EffectUse;
class VideoEffect;

// Turns the picture settings that older projects kept on a clip (a colour setting, a four-value
// video setting, a speed with its option and a strobe value) into effect uses of the clip's effect
// list. Targets whose effect is not registered are skipped. Lives while the clip reader converts
// one clip; it stores nothing.
class EffectMapper : public RefObject {
    DECLARE_SERIAL(EffectMapper)
    FW_DECLARE_MEMCLASS()

public:
    // Fills `list`, or a list of its own when none is given.
    explicit EffectMapper(EffectList* list = nullptr);
    EffectMapper(const EffectMapper& other);

    void Serialize(CArchive& ar) override;

    virtual EffectList* MapVideoEffect(const VideoEffect& setting);
    virtual EffectList* MapColorEffect(const ColorEffect& setting);
    virtual EffectList* MapSpeed(float speed, int32_t option);
    virtual EffectList* MapStrobe(int32_t strobe);

    // The list's use of the registered type, added at the end when missing and `add` is set;
    // null when the type is not registered.
    EffectUse* FindOrAddByGuid(const GUID& id, bool add);
    EffectUse* FindOrAddByName(const std::string& name, bool add);
    // Stores `value` as parameter `index` of `use`, rescaled from the source range to the width
    // of the plug-in's range when `scale` is set (no offset is added). 1, or 0 without a use, its
    // type or the parameter.
    int SetScaledValue(EffectUse* use, int index, const VARIANT& value, double source_minimum,
                       double source_maximum, bool scale);

    EffectList* GetList() const { return _list.Get(); }

private:
    RefPtr<EffectList> _list;
};

}  // namespace fw
