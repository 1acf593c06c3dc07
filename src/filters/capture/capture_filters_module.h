#pragma once

// The pass-through filters of the capture graphs, as one loadable module: the video frame grabber,
// the audio level grabber, the info changer, the time-stamp fixer and the audio sink (class ids in
// common/interfaces/capture_filters.h).

#include "platform/graph/graph.h"
#include "platform/object/module.h"

namespace fw::capturefilters {

HRESULT CreateVideoGrabFrame(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateAudioGrab(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateInfoChanger(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateTimeStampFixer(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateAudioSink(IUnknown* outer, REFIID iid, void** object);

// "TlvnCaptureFilters.ax".
const ModuleRecord& CaptureFiltersModule();

// The DivX AVI writer, in a module of its own reached through its "DllGetClassObject".
HRESULT CreateDivxAviWriter(IUnknown* outer, REFIID iid, void** object);
// The DV splitter: interleaved DV in; DV video and its sound as PCM out.
HRESULT CreateDvSplitter(IUnknown* outer, REFIID iid, void** object);
// The DV sink ("VX Sink"): DV video on input 0 and PCM on input 1 into a type-2 AVI.
HRESULT CreateDvSink(IUnknown* outer, REFIID iid, void** object);
// "DivXaviwriter.ax".
const ModuleRecord& DivxAviWriterModule();

// Whether a frame is DV of a kind that the capture graphs take no further (50 or 100 Mbit/s, as its
// own header says); when it is, the filter's graph is told so once, with the kind's capture refusal,
// and `told` is set.
bool RefuseVideoKind(CBaseFilter& filter, const BYTE* frame, LONG length, bool& told);

}  // namespace fw::capturefilters
