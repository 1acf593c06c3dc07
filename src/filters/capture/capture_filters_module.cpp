#include "filters/capture/capture_filters_module.h"

#include "common/interfaces/capture_filters.h"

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

}  // namespace

const ModuleRecord& CaptureFiltersModule() {
    return kModule;
}

}  // namespace fw::capturefilters
