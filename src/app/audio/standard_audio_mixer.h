#pragma once

// One sound-card mixer device as the program's AudioMixer. It knows its sources by name: the names
// of the playback and recording sources are read once at construction; every operation opens the
// device anew, finds its line or list item by name and drops the device again. Sources of a known
// kind (CD, line, microphone, synthesizer, wave) are found by the words cards use in line names.

#include <string>
#include <vector>

#include "app/audio/audio_mixer.h"

namespace fw {

class StandardAudioMixer : public AudioMixer {
    DECLARE_SERIAL(StandardAudioMixer)
    FW_DECLARE_MEMCLASS()

public:
    enum Kind { kCd = 0, kLine = 1, kMicrophone = 2, kMidi = 3, kWave = 4, kUnknownKind = 5 };

    // Index -1 stands for no device: every device operation fails.
    StandardAudioMixer() = default;
    StandardAudioMixer(const std::string& product_name, int device_index);

    bool SelectCaptureInput() override;
    bool SelectVoiceoverInput() override;
    bool SelectCdInput() override;
    bool PrepareMidiInput() override;
    bool PreparePlayback() override { return true; }
    bool MuteOutput(bool mute) override;
    bool MuteVoiceoverMonitor(bool mute) override;
    bool RestoreLevels() override;
    bool GetInputLevels(int* left, int* right, bool measure) override;
    bool GetInputLevel(int* level) override;
    bool GetInputVolume(DWORD* left, DWORD* right) override;
    bool SetInputVolume(DWORD left, DWORD right) override;
    int GetInputChannelCount() override;
    bool GetOutputLevel(int* level) override;
    bool SetOutputVolume(DWORD percent) override;
    bool GetOutputVolume(DWORD* percent) override;
    int GetInputCount() const override { return int(_recording_sources.size()); }
    std::string GetInputName(int index) const override;
    std::string GetDefaultInput() const override { return _default_recording_source; }
    std::string GetCurrentInput() const override { return _current_recording_source; }
    bool SelectInput(const std::string& name, LONG value, bool exclusive) override;
    bool MonitorInput(const std::string&, bool) override { return false; }
    virtual int GetDeviceIndex() const { return _device_index; }

    const std::vector<std::string>& GetPlaybackSources() const { return _playback_sources; }
    const std::vector<std::string>& GetRecordingSources() const { return _recording_sources; }
    bool HasCoupledLevels() const { return _coupled_levels; }

    int IndexOfRecordingSource(const std::string& word) const;
    int IndexOfPlaybackSource(const std::string& word) const;
    std::string GetRecordingSourceName(int kind) const;
    // The input a voice is recorded from: the microphone, else the line input, else the first input
    // of no known kind that records from outside (not a mix); empty when the card has none of these.
    std::string VoiceInput() const;
    std::string GetPlaybackSourceName(int kind) const;
    static int GetSourceKind(const std::string& name);
    bool SetPlaybackSourceVolume(const std::string& name, DWORD percent, bool two_channels);
    bool GetPlaybackSourceVolume(const std::string& name, DWORD* percent);
    bool GetRecordingSourceVolume(const std::string& name, DWORD* percent);
    bool GetRecordingSourceStereoVolume(const std::string& name, DWORD* left, DWORD* right);
    bool SetRecordingSourceVolume(const std::string& name, DWORD percent);
    bool SetRecordingSourceStereoVolume(const std::string& name, DWORD left, DWORD right);
    bool GetRecordingSourceLevel(const std::string& name, double* fraction);
    bool GetRecordingSourceLevels(const std::string& name, double* left, double* right);
    bool SetMonitor(LONG value);
    bool SelectInputByKind(int kind, LONG value, bool exclusive);
    bool SetRecordingSourceVolumeByKind(int kind, DWORD percent);
    bool GetRecordingSourceVolumeByKind(int kind, DWORD* percent);
    bool SetPlaybackSourceVolumeByKind(int kind, DWORD percent, bool two_channels);
    bool GetPlaybackSourceVolumeByKind(int kind, DWORD* percent);
    void ShowDeviceLines();

private:
    void ListPlaybackSources();
    void ListRecordingSources();
    void ProbeCoupledLevels();
    // The kind's word and the alternative tried when the word finds nothing.
    std::pair<std::string, std::string> Words(int kind, bool recording) const;
    static std::string SourceFrom(const std::vector<std::string>& list, const std::string& word);
    static int Smooth(double raw, double* state);

    std::vector<std::string> _playback_sources;
    std::vector<std::string> _recording_sources;
    std::string _default_recording_source;
    bool _coupled_levels = false;
    double _smoothed_level = 0;
    double _smoothed_left = 0;
    double _smoothed_right = 0;
    std::string _current_recording_source;
    int _device_index = -1;
    DWORD _saved_output_volume = 0;
    DWORD _saved_monitor_volume = 0;
};

}  // namespace fw
