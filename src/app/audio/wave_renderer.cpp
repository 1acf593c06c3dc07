/*
 * Carries one recording through a fixed order of calls: a Prepare method sets the mode, times,
 * source device and mixer input, Build creates the capture graph and opens the device, Record
 * starts source and capture, and Stop undoes it all. _prepared gates Build, and _ready gates
 * Record and Stop. The caller polls IsRunning, which ends a timed recording itself when its
 * duration has passed.
 */
#include "app/audio/wave_renderer.h"

#include "app/audio/audio_mixer.h"
#include "app/media/audio/cd_device.h"
#include "app/media/audio/mci_device.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"

namespace fw {

namespace {
constexpr DWORD kDriveStartWaitMs = 6000;
}

WaveRenderer::WaveRenderer() : _format(PcmWaveFormat(22050, 16, 2)) {}

// Stop still needs _device and the mode, so it runs before the device is released.
WaveRenderer::~WaveRenderer() {
    Stop();
    SetMciDevice(nullptr, false);
}

bool WaveRenderer::SetWaveFormat(const WAVEFORMATEX* format) {
    if (!format)
        return false;
    _format.wFormatTag = format->wFormatTag;
    _format.nChannels = format->nChannels;
    _format.nSamplesPerSec = format->nSamplesPerSec;
    _format.nAvgBytesPerSec = format->nAvgBytesPerSec;
    _format.nBlockAlign = format->nBlockAlign;
    _format.wBitsPerSample = format->wBitsPerSample;
    _format.cbSize = format->cbSize;
    return true;
}

// Releases the previous device, deleting it only if it was owned: the CD device is borrowed, while
// the MIDI device made in PrepareMidi belongs to this object.
void WaveRenderer::SetMciDevice(MciDevice* device, bool owned) {
    if (_device)
        _device->SetPlayingForRecording(false);
    if (_owns_device)
        delete _device;
    _device = device;
    _owns_device = owned;
}

AudioMixer* WaveRenderer::ModeMixer() const {
    switch (_mode) {
        case kCdTrack:
            return GetCdAudioMixer();
        case kVoiceover:
            return GetVoiceoverAudioMixer();
        default:
            return GetFirstAudioMixer();
    }
}

bool WaveRenderer::PrepareCd(int track, Timecode start, Timecode duration) {
    _prepared = true;
    _mode = kCdTrack;
    _track = track;
    _start = start;
    _duration = duration;
    SetMciDevice(GetCdDevice(), false);
    AudioMixer* mixer = GetCdAudioMixer();
    return mixer && mixer->SelectCdInput();
}

bool WaveRenderer::PrepareVoiceover() {
    _prepared = true;
    _mode = kVoiceover;
    SetMciDevice(nullptr, false);
    // A zero duration means open-ended: IsRunning then stays true until the caller stops the
    // recording.
    _duration = 0;
    AudioMixer* mixer = GetVoiceoverAudioMixer();
    return mixer && mixer->SelectVoiceoverInput();
}

bool WaveRenderer::PrepareMidi(const std::string& file, Timecode start, Timecode duration) {
    _prepared = true;
    _mode = kMidiFile;
    _start = start;
    _duration = duration;
    SetMciDevice(new MciDevice(file), true);
    AudioMixer* mixer = GetFirstAudioMixer();
    return mixer && mixer->PrepareMidiInput();
}

bool WaveRenderer::Build() {
    if (_file_name.empty() || !_prepared)
        return false;
    if (IsBuilt() || IsValid())
        Teardown();
    AudioMixer* mixer = ModeMixer();
    const std::string device = mixer ? mixer->GetName() : std::string();
    bool result = AudioCaptureGraph::Build(_file_name, _format, device, _mode == kVoiceover);
    // A voice-over has no device to play, so only the other modes need one that opens.
    if (result && _mode != kVoiceover)
        result = _device && _device->Open();
    _ready = result;
    return result;
}

bool WaveRenderer::Start() {
    DWORD s = DWORD(_start.ToMilliseconds());
    // The start time counts from the beginning of the track: a track at 120000 ms with a start of
    // 5000 ms seeks to 125000 ms.
    if (_mode == kCdTrack)
        s += GetCdDevice()->GetTrackPosition(_track);
    _duration_ms = _duration.ToMilliseconds();
    _device->SetTimeFormat(MCI_FORMAT_MILLISECONDS);
    const DWORD t0 = timeGetTime();
    _device->Seek(MCI_TO | MCI_WAIT, s, -1);
    _device->Pause();
    // The position is read after the waiting seek and the pause, as the baseline that shows when
    // playback really moves.
    const DWORD p0 = _device->GetPosition();
    const DWORD t1 = timeGetTime();
    if (!_device->Play())
        return false;
    _device->SetPlayingForRecording(true);
    const DWORD t2 = timeGetTime() - t1;
    // Play can return before the drive delivers sound, so this waits for the position to change.
    // After the time limit recording goes ahead anyway.
    while (_device->GetPosition() == p0 && timeGetTime() - t1 < kDriveStartWaitMs)
        Clock::SleepMs(1);
    TracePrintf("WaveRenderer::Start %d %d %d\n", int(timeGetTime() - t1), int(t2), int(t1 - t0));
    return true;
}

bool WaveRenderer::Record() {
    if (!_ready)
        return false;
    // The source must already be moving when capture starts, or the file would open with the
    // drive's spin-up.
    if (_mode != kVoiceover && !Start())
        return false;
    const bool result = StartCapture();
    _start_time = timeGetTime();
    return result;
}

bool WaveRenderer::IsRunning() {
    if (_duration.GetValue() == 0)
        return true;
    if (_start_time == 0)
        return false;
    // The subtraction is done in unsigned DWORD before widening, so it stays right when
    // timeGetTime wraps around.
    if (int64_t(timeGetTime() - _start_time) < _duration_ms)
        return true;
    Stop();
    return false;
}

bool WaveRenderer::GetElapsed(int32_t* frames) const {
    if (!frames)
        return false;
    const int64_t elapsed = _start_time ? int64_t(timeGetTime() - _start_time) : 0;
    // Scales by the planned duration: 300 frames lasting 10000 ms give 75 frames after 2500 ms.
    // Open-ended recordings use the frame rate instead.
    if (_duration.GetValue() != 0 && _duration_ms > 0)
        *frames = int32_t(int64_t(_duration.GetValue()) * elapsed / _duration_ms);
    else
        *frames = int32_t(int64_t(Timecode::GetFramesPerSecond()) * elapsed / 1000);
    return true;
}

bool WaveRenderer::Stop() {
    if (!_ready)
        return false;
    const bool result = StopCapture();
    if (_mode != kVoiceover && _device) {
        _device->Stop();
        _device->SetPlayingForRecording(false);
    }
    Teardown();
    _ready = false;
    if (AudioMixer* mixer = ModeMixer())
        mixer->RestoreLevels();
    return result;
}

}  // namespace fw
