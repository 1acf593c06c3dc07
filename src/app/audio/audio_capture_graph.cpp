/*
 * Records audio by joining a source filter, either a capture device found by its friendly name or
 * the wave source component, directly to a wave writer that holds the output path. Build makes and
 * connects the filters and leaves the graph paused. StartCapture and Preview then run it,
 * differing in the capture flag they set on the source, and StopCapture stops it. A Build that
 * fails leaves _built false, so the run, stop and level calls return false until a later Build
 * succeeds.
 */
#include "app/audio/audio_capture_graph.h"

#include "common/graph/device_lookup.h"
#include "components/wavesource/wave_source.h"
#include "components/wavewriter/wave_writer.h"
#include "platform/graph/media_type.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"

namespace fw {

namespace {
constexpr DWORD kStopWaitMs = 1000;
}

AudioCaptureGraph::~AudioCaptureGraph() {
    Teardown();
}

bool AudioCaptureGraph::Build(const std::string& path, const WAVEFORMATEX& format, const std::string& device_name,
                              bool use_wave_source) {
    // A Build that failed part way leaves a valid graph with _built false, so both are tested
    // before starting over.
    if (_built || IsValid())
        Teardown();
    _built = false;
    if (!CoCreateInstance())
        return false;
    _path = path;
    _device_name = device_name;

    if (!use_wave_source) {
        wavesource::RegisterInputDevices();
        DeviceLookup devices(CLSID_AudioInputDeviceCategory);
        bool found = false;
        // The name must match exactly, and the first of several equal names wins. The break leaves
        // the lookup on that device, which BindFilter then binds.
        for (int i = 0; devices.MoveTo(i); ++i)
            if (devices.GetFriendlyName() == device_name) {
                found = true;
                break;
            }
        if (!found)
            return false;
        ComPtr<IBaseFilter> filter;
        if (!devices.BindFilter(filter.GetAddressOf())) {
            TracePrintf("Can't bind '%s'\n", device_name.c_str());
            return false;
        }
        if (!_source.Attach(filter.Get(), *this, device_name.c_str()))
            return false;
    } else {
        if (!_source.CoCreateInstance(*this, wavesource::CLSID_WaveSource, wavesource::kFilterName, 0))
            return false;
        // Here the source supplies the device name, which replaces the caller's. Capture stays off
        // until StartCapture.
        ComPtr<wavesource::IWaveSourceControl> control;
        if (SUCCEEDED(_source.RawQueryInterface(wavesource::IWaveSourceControl::kIid,
                                                reinterpret_cast<void**>(control.GetAddressOf())))) {
            char name[32] = {};
            control->GetDeviceName(name);
            _device_name = name;
            control->SetCapture(0);
        }
    }
    // The result is not checked: without this interface _control stays null, StartCapture skips
    // the flag, and Preview and GetInputLevel return false.
    _source.RawQueryInterface(wavesource::IWaveSourceControl::kIid, reinterpret_cast<void**>(_control.GetAddressOf()));

    if (!_sink.CoCreateInstance(*this, wavewriter::CLSID_WaveWriter, "Wave Sink", 0))
        return false;
    ComPtr<IFileSinkFilter> file_sink;
    if (!_sink.QueryInterface(IFileSinkFilter::kIid, reinterpret_cast<void**>(file_sink.GetAddressOf()), "FileSink"))
        return false;
    const std::u16string wide = Utf8ToUtf16(path);
    if (CheckHResult(file_sink->SetFileName(reinterpret_cast<LPCOLESTR>(wide.c_str()), nullptr), "SetFileName"))
        return false;

    // Block size and byte rate are derived, not copied: 2 channels of 16 bits give 2 * 16 / 8 = 4
    // bytes, and at 44100 Hz 176400 bytes a second.
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = format.wFormatTag;
    pcm.nChannels = format.nChannels;
    pcm.nSamplesPerSec = format.nSamplesPerSec;
    pcm.wBitsPerSample = format.wBitsPerSample;
    pcm.nBlockAlign = WORD(pcm.nChannels * pcm.wBitsPerSample / 8);
    pcm.nAvgBytesPerSec = pcm.nSamplesPerSec * pcm.nBlockAlign;
    CMediaType type;
    type.SetType(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    type.SetFormat(reinterpret_cast<const BYTE*>(&pcm), sizeof(pcm));
    type.SetSampleSize(pcm.nBlockAlign);
    // A direct connection inserts no converter, so both pins must accept exactly this format.
    if (!ConnectDirect(_source.GetPin(PINDIR_OUTPUT, 0), _sink.GetPin(PINDIR_INPUT, 0), &type, 0))
        return false;

    if (FAILED(QueryInterface(IMediaControl::kIid, reinterpret_cast<void**>(_media_control.GetAddressOf()),
                              "MediaControl")))
        return false;
    if (!_source.QueryInterface(IAMAudioInputMixer::kIid, reinterpret_cast<void**>(_input_mixer.GetAddressOf()),
                                "AudioInputMixer"))
        return false;
    // A source whose input does not open cannot pause: the graph is not ready to record.
    if (CheckHResult(_media_control->Pause(), "Pause"))
        return false;
    _built = true;
    return true;
}

// Also turns a running preview into a recording: the graph keeps running and only the flag
// changes.
bool AudioCaptureGraph::StartCapture() {
    if (!_built)
        return false;
    if (_control)
        _control->SetCapture(1);
    if (!_running) {
        _running = true;
        if (CheckHResult(Run(), "Run Capture")) {
            // A graph that does not run records nothing: say so rather than report a take.
            TracePrintf("AudioCaptureGraph: Can't start audio capture\n");
            _running = false;
            return false;
        }
    }
    return true;
}

bool AudioCaptureGraph::Preview(bool on) {
    if (!on)
        return StopCapture();
    if (!_built)
        return false;
    // Returns before the flag is touched, so asking for a preview during a recording does not end
    // it.
    if (_running)
        return true;
    if (!_control)
        return false;
    _control->SetCapture(0);
    _running = true;
    if (CheckHResult(Run(), "Run Capture")) {
        TracePrintf("AudioCaptureGraph: Can't Preview audio\n");
        _running = false;
        return false;
    }
    return true;
}

// False when nothing was running, which includes a graph that Build has only paused.
bool AudioCaptureGraph::StopCapture() {
    if (!_built || !_running)
        return false;
    _running = false;
    CheckHResult(_media_control->Stop(), "Stop Capture");
    OAFilterState state = State_Running;
    // Waits up to kStopWaitMs for the state change to finish; neither the state nor a failure
    // alters the result.
    CheckHResult(_media_control->GetState(LONG(kStopWaitMs), &state), "_media_control->GetState");
    return true;
}

bool AudioCaptureGraph::GetMixLevel(double* level) {
    return _built && _input_mixer && !CheckHResult(_input_mixer->get_MixLevel(level), "Get Mix Level");
}

bool AudioCaptureGraph::SetMixLevel(double level) {
    return _built && _input_mixer && !CheckHResult(_input_mixer->put_MixLevel(level), "Set Mix Level");
}

bool AudioCaptureGraph::GetInputLevel(LONG* level) {
    return _built && _control && SUCCEEDED(_control->GetLevel(level));
}

void AudioCaptureGraph::Teardown() {
    if (_built) {
        // Must precede clearing _built, since StopCapture does nothing without it.
        StopCapture();
        _built = false;
    }
    _running = false;
    // Filters can be removed only while the graph exists, so this comes before the releases and
    // Clear.
    if (IsValid()) {
        if (_source.Get())
            RemoveFilter(_source);
        if (_sink.Get())
            RemoveFilter(_sink);
    }
    _source.Release();
    _sink.Release();
    _media_control.Reset();
    _input_mixer.Reset();
    _control.Reset();
    Clear();
}

}  // namespace fw
