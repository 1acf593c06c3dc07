#pragma once

// Records the sound card's input into a wave file through the audio capture graph, in one of three
// modes: a CD track played by the drive, a voice-over from the microphone, or a MIDI file played by
// the sequencer. For the CD and MIDI modes it plays the source while recording. It prepares the
// mode's mixer input and level before, and gives the mixer's output volume back after. Runs on its
// caller's thread.

#include <memory>
#include <string>

#include "app/audio/audio_capture_graph.h"
#include "app/foundation/timecode.h"

namespace fw {

class AudioMixer;
class MciDevice;

class WaveRenderer : public AudioCaptureGraph {
public:
    enum Mode { kCdTrack = 0, kVoiceover = 1, kMidiFile = 2 };

    WaveRenderer();
    ~WaveRenderer() override;

    void SetFileName(const std::string& path) { _file_name = path; }
    const std::string& GetFileName() const { return _file_name; }
    bool SetWaveFormat(const WAVEFORMATEX* format);
    const WAVEFORMATEX& GetWaveFormat() const { return _format; }
    bool PrepareCd(int track, Timecode start, Timecode duration);
    bool PrepareVoiceover();
    bool PrepareMidi(const std::string& file, Timecode start, Timecode duration);
    bool Build();
    bool Record();
    bool IsRunning();
    // Time-code frames recorded so far.
    bool GetElapsed(int32_t* frames) const;
    bool Stop();
    bool GetSourceValue(LONG* value) { return GetInputLevel(value); }
    void SetMciDevice(MciDevice* device, bool owned);
    MciDevice* GetMciDevice() const { return _device; }
    bool IsReady() const { return _ready; }
    int GetMode() const { return _mode; }

private:
    AudioMixer* ModeMixer() const;
    bool Start();

    int _mode = kCdTrack;
    WAVEFORMATEX _format{};
    std::string _file_name;
    bool _ready = false;
    int _track = 0;
    Timecode _start;
    Timecode _duration;
    int32_t _duration_ms = 0;
    DWORD _start_time = 0;
    MciDevice* _device = nullptr;
    bool _owns_device = false;
    bool _prepared = false;
};

}  // namespace fw
