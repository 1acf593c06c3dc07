#pragma once

// The sound card's input as a capture source: one output pin of PCM in the type it is connected
// with, read from the default sound input while the graph runs. In capture mode the sound goes
// downstream; in monitor mode it is only measured. Either way the control interface reports the
// input's level, and IAMAudioInputMixer scales the samples (mix level 0 to 1). Made as a device of
// the audio input category, it records that card, starts in capture mode, and has an input pin for
// each of the card's recording inputs, named for it, whose IAMAudioInputMixer chooses that input on
// the card and sets its recording level.

#include "platform/graph/graph.h"
#include "platform/object/module.h"

namespace fw::wavesource {

inline constexpr CLSID CLSID_WaveSource = MakeGuid("{BC9AACD8-718A-4823-9D09-6C7B5B46E632}");
inline constexpr const char* kFilterName = "Wave Source";

struct IWaveSourceControl : IUnknown {
    static constexpr IID kIid = MakeGuid("{ACBACB41-05A4-44BE-AB23-5D3E4605BD3C}");
    // The peak of the last 100 ms, 0 to 100 (of full scale).
    virtual HRESULT GetLevel(LONG* level) = 0;
    // The input device's name, cut to fit 32 characters with the terminating zero.
    virtual HRESULT GetDeviceName(char name[32]) = 0;
    // 1 capture to the sink, 0 monitor only.
    virtual HRESULT SetCapture(LONG capture) = 0;
};

HRESULT CreateWaveSource(IUnknown* outer, REFIID iid, void** object);

// Lists every mixer device's input in the audio input category, each made as a wave source that
// records that device; devices already listed stay as they are.
void RegisterInputDevices();

// "WaveSource.ax".
const ModuleRecord& WaveSourceModule();

}  // namespace fw::wavesource
