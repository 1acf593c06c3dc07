/*
 * Holds a constant table that ties class identifiers to creation functions for the program's own
 * filters, and gives it out as one module record. An entry creates its filter either through
 * CreateAggregatable or through the local template, which calls the class's static CreateInstance
 * and reads the result code it leaves behind.
 */
#include "app/filters/filter_classes.h"

#include "app/filters/audio/audio_reblocker.h"
#include "app/filters/audio/audio_resampler.h"
#include "app/filters/mixer/audio_mixer.h"
#include "app/filters/mixer/fifo.h"
#include "app/filters/mixer/keyer.h"
#include "app/filters/mixer/sequencer.h"
#include "app/filters/mixer/video_mixer.h"
#include "app/filters/video/dib_source.h"
#include "app/filters/video/scaler_filter.h"
#include "app/filters/video/seeker_filter.h"

namespace fw {

namespace {

// Filters whose creator reports its own failures.
template <class T>
HRESULT CreateThroughInstance(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // Under COM's aggregation rule the outer object must ask for IUnknown here, since it needs the
    // inner object's own non-delegating unknown to control its lifetime.
    if (outer && iid != IUnknown::kIid)
        return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    CUnknown* made = T::CreateInstance(outer, &hr);
    if (!made)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // This temporary reference keeps the object alive during the query. The release below then
    // deletes it if construction or the query failed, and otherwise leaves just the caller's
    // reference.
    made->NonDelegatingAddRef();
    if (SUCCEEDED(hr))
        hr = made->NonDelegatingQueryInterface(iid, object);
    made->NonDelegatingRelease();
    return hr;
}

constexpr ClassEntry kOwnFilters[] = {
    {CLSID_SequencerFilter, "Kestova Sequencer", &CreateAggregatable<SequencerFilter>},
    {CLSID_VideoMixerFilter, "Kestova Video Mixer", &CreateAggregatable<VideoMixerFilter>},
    {CLSID_MultiplexorFilter, "Kestova Multiplexor", &CreateAggregatable<MultiplexorFilter>},
    {CLSID_AudioMixerFilter, "Kestova Audio Mixer", &CreateAggregatable<AudioMixerFilter>},
    {CLSID_PCMAudioMixerFilter, "Kestova PCM Audio Mixer", &CreateAggregatable<PCMAudioMixerFilter>},
    {CLSID_FifoFilter, "Kestova Fifo", &CreateAggregatable<FifoFilter>},
    {CLSID_AudioResampler, "Audio Resampler", &CreateThroughInstance<AudioResampler>},
    {CLSID_AudioReblocker, "Audio Reblocker", &CreateThroughInstance<AudioReblockerFilter>},
    {CLSID_DibSource, "Kestova Dib Source", &CreateThroughInstance<DibSource>},
    {CLSID_KestovaScaler, "Kestova Scaler", &CreateThroughInstance<ScalerFilter>},
    {CLSID_SeekerFilter, "Seeker", &CreateThroughInstance<SeekerFilter>},
};

constexpr ModuleRecord kOwnFilterClasses{"framewell-filters", kOwnFilters, {}};

}  // namespace

const ModuleRecord& OwnFilterClasses() {
    return kOwnFilterClasses;
}

}  // namespace fw
