#include "filters/capture/capture_filters_module.h"

#include "common/interfaces/capture_filters.h"
#include "platform/graph/graph.h"

namespace fw::capturefilters {
namespace {

const ClassEntry kClasses[] = {
    {CLSID_VideoGrabFrame, "VideoGrabFrame", CreateVideoGrabFrame},
    {CLSID_AudioGrab, "AudioGrab", CreateAudioGrab},
    {CLSID_InfoChanger, "InfoChanger", CreateInfoChanger},
    {CLSID_TimeStampFixer, "Time fixer2", CreateTimeStampFixer},
    {CLSID_AudioSink, "Audio Sink", CreateAudioSink},
    {CLSID_DvSink, "VX Sink", CreateDvSink},
    {CLSID_DVSplitter, "DV Splitter", CreateDvSplitter},
};
const ModuleRecord kModule{"TlvnCaptureFilters.ax", kClasses, {}};

// The DV splitter stands in for the system's: intelligent connection takes it between a DV stream
// interleaved with its sound (a type-1 AVI file, a camcorder) and what wants its pictures or sound.
struct Registration {
    Registration() {
        graph::FilterRecord record;
        record.clsid = CLSID_DVSplitter;
        record.name = u"DV Splitter";
        record.merit = MERIT_NORMAL;
        record.pins.push_back({false, false, false, false, {{MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd}}});
        record.pins.push_back({true, false, false, false, {{MEDIATYPE_Video, MEDIASUBTYPE_dvsd}}});
        record.pins.push_back({true, false, false, false, {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}});
        graph::RegisterFilterRecord(record);
    }
};
const Registration kRegistration;

}  // namespace

const ModuleRecord& CaptureFiltersModule() {
    return kModule;
}

}  // namespace fw::capturefilters
