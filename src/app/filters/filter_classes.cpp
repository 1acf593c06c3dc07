#include "app/filters/filter_classes.h"

#include "app/filters/mixer/audio_mixer.h"
#include "app/filters/mixer/keyer.h"
#include "app/filters/mixer/sequencer.h"

namespace fw {

namespace {

constexpr ClassEntry kOwnFilters[] = {
    {CLSID_SequencerFilter, "Kestova Sequencer", &CreateAggregatable<SequencerFilter>},
    {CLSID_MultiplexorFilter, "Kestova Multiplexor", &CreateAggregatable<MultiplexorFilter>},
    {CLSID_AudioMixerFilter, "Kestova Audio Mixer", &CreateAggregatable<AudioMixerFilter>},
    {CLSID_PCMAudioMixerFilter, "Kestova PCM Audio Mixer", &CreateAggregatable<PCMAudioMixerFilter>},
};

constexpr ModuleRecord kOwnFilterClasses{"framewell-filters", kOwnFilters, {}};

}  // namespace

const ModuleRecord& OwnFilterClasses() {
    return kOwnFilterClasses;
}

}  // namespace fw
