/*
 * Sets up the variable-speed filter for fast or slow motion and tells it which stretches of time
 * to treat. CreateSpeed makes the filter and switches its mode; LoadClips then walks the clips of
 * the stored track and roll and asks the role's SegmentFor what to pass on. The roles differ in
 * mode, default name and segment contents. Interfaces are fetched for each call and not kept, so
 * there is none to let go on Reset.
 */
#include "app/graph/wrappers/speed_wrappers.h"

#include <stdexcept>

#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/effect_list.h"
#include "common/interfaces/vari_speed.h"

namespace fw {

namespace {

// Slow motion blends neighbouring frames unless the speed effect asks for repeated frames.
bool SpeedEffectRepeatsFrames(Clip& clip) {
    // Blending is the fallback: no effect list, no speed effect or a value that raises
    // invalid_argument gives false, and only a stored 0 gives true.
    EffectList* effects = clip.GetEffectList();
    if (!effects)
        return false;
    EffectUse* use = effects->FindByGuid(kSpeedEffectId);
    if (!use)
        return false;
    try {
        return EffectParam::VariantToInt(*use->GetParamAt(1)->GetVariant()) == 0;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

}  // namespace

bool ESpeedFilter::CreateSpeed(EGraphBuilder& graph, int track, int roll, const char* name,
                               const char* default_name, bool slow) {
    _track = track;
    _roll = roll;
    const bool created =
        CoCreateInstance(graph, CLSID_VariSpeedFilter, name && *name ? name : default_name, 0);
    ComPtr<IVariSpeed> speed;
    if (created && QueryInterface(IVariSpeed::kIid, &speed, "IVariSpeed")) {
        if (slow)
            speed->SetSlowMotion();
        else
            speed->SetFastMotion();
    }
    return created;
}

int ESpeedFilter::LoadClips(ClipList* clips) {
    ComPtr<IVariSpeedSegments> segments;
    if (!clips || RawQueryInterface(IVariSpeedSegments::kIid, &segments) != S_OK || !segments)
        return 1;
    // Cleared first, since each load replaces the earlier stretches instead of adding to them; a
    // null clip list has returned above and leaves them as they were.
    segments->ClearSegments();
    ClipIterator clip_iterator(*clips, _track);
    for (Clip* clip = clip_iterator.First(); clip; clip = clip_iterator.Next()) {
        if (clip->IsTransition())
            continue;
        if (_roll >= 0 && (clip->IsAlternateRoll() ? 1 : 0) != _roll)
            continue;
        // Faster and slower clips both pass, so speeds of 2.0 and 0.5 each give a segment in
        // either role.
        if (clip->GetSpeed() == 1.0f)
            continue;
        const Segment segment = SegmentFor(*clip);
        segments->AddSegment(segment.start, segment.stop, segment.speed, segment.flags);
    }
    return 1;
}

HRESULT ESpeedFilter::SetFrameDuration(int64_t duration) {
    ComPtr<IVariSpeed> speed;
    if (RawQueryInterface(IVariSpeed::kIid, &speed) != S_OK || !speed)
        return E_NOINTERFACE;
    return speed->SetFrameDuration(duration);
}

HRESULT ESpeedFilter::SetFinal() {
    ComPtr<IVariSpeed> speed;
    if (RawQueryInterface(IVariSpeed::kIid, &speed) != S_OK || !speed)
        return E_NOINTERFACE;
    return speed->EnableTimeScaling();
}

bool EFastMoFilter::Create(EGraphBuilder& graph, int track, int roll, const char* name) {
    return CreateSpeed(graph, track, roll, name, "FastMo", false);
}

ESpeedFilter::Segment EFastMoFilter::SegmentFor(Clip& clip) const {
    // Fast motion passes only the bounds of the stretch; speed and flags stay 0, whatever the
    // clip's speed.
    return {clip.GetStartRefTime(), clip.GetEndRefTime(2), 0, 0};
}

bool ESloMoFilter::Create(EGraphBuilder& graph, int track, int roll, const char* name) {
    return CreateSpeed(graph, track, roll, name, "SloMo", true);
}

ESpeedFilter::Segment ESloMoFilter::SegmentFor(Clip& clip) const {
    // Whole percent, with the fraction cut off: 0.5 gives 50, 0.255 gives 25, and a speed below
    // 0.01 gives 0.
    const auto percent = static_cast<uint16_t>(static_cast<uint32_t>(clip.GetSpeed() * 100.0f));
    return {clip.GetStartRefTime(), clip.GetEndRefTime(2), percent,
            SpeedEffectRepeatsFrames(clip) ? 0u : kSpeedBlend};
}

}  // namespace fw
