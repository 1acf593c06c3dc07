#pragma once

// A small graph that records a sound input into a WAV file, or runs without recording to monitor the
// input's level: a capture source (a capture device chosen by its friendly name, or the sound card's
// "Wave Source") connected with an explicit PCM type to the "Wave Sink", which writes the file.

#include <string>

#include "common/graph/egraph.h"
#include "components/wavesource/wave_source.h"
#include "platform/graph/formats.h"

namespace fw {

class AudioCaptureGraph : public EGraphBuilder {
public:
    AudioCaptureGraph() = default;
    ~AudioCaptureGraph() override;

    // Builds the graph; false on failure (the graph may then be partly built).
    bool Build(const std::string& path, const WAVEFORMATEX& format, const std::string& device_name,
               bool use_wave_source);
    // Records to the file; false when not built or when the graph does not run.
    bool StartCapture();
    // Runs the source without recording (on), or stops; false without the wave source's control.
    bool Preview(bool on);
    // Stops the graph; false when it was not running.
    bool StopCapture();
    bool GetMixLevel(double* level);
    bool SetMixLevel(double level);
    // The source's level 0-100.
    bool GetInputLevel(LONG* level);
    void Teardown();

    bool IsBuilt() const { return _built; }
    bool IsRunning() const { return _running; }
    const std::string& GetDeviceName() const { return _device_name; }

private:
    EFilter _source;
    EFilter _sink;
    ComPtr<IMediaControl> _media_control;
    ComPtr<IAMAudioInputMixer> _input_mixer;
    ComPtr<wavesource::IWaveSourceControl> _control;
    bool _built = false;
    bool _running = false;
    std::string _path;
    std::string _device_name;
};

}  // namespace fw
