#pragma once

// The program's model of one sound input and output: the recording input, its level and meter, and
// the main volume. One implementation stands for each sound-card mixer; the hardware capture board
// has its own. The application keeps them in one list, from which four rules pick the mixer for
// voice-over, CD recording, video capture and playback. UI thread only.

#include <string>
#include <vector>

#include "app/foundation/ref_object.h"
#include "platform/object/ref_ptr.h"

namespace fw {

class AudioMixer : public RefObject {
    DECLARE_SERIAL(AudioMixer)
    FW_DECLARE_MEMCLASS()

public:
    AudioMixer() = default;
    explicit AudioMixer(std::string name, std::string alias = {}) : _name(std::move(name)), _alias(std::move(alias)) {}

    void Serialize(CArchive& ar) override;
    RefObject* Clone() const override;

    virtual std::string GetName() const { return _name; }
    // The alias when there is one, else the name.
    virtual std::string GetDisplayName() const { return _alias.empty() ? _name : _alias; }
    virtual bool SelectCaptureInput() { return false; }
    virtual bool SelectVoiceoverInput() { return false; }
    virtual bool SelectCdInput() { return false; }
    // Selects the synthesizer's line and its record level.
    virtual bool PrepareMidiInput() { return false; }
    // Called when the program enters its editing mode.
    virtual bool PreparePlayback() { return false; }
    // Mutes the main output remembering its level (the player's mute), or gives it back.
    virtual bool MuteOutput(bool mute) { (void)mute; return false; }
    // Silences the playback of the voice-over input while recording, or gives it back.
    virtual bool MuteVoiceoverMonitor(bool mute) { (void)mute; return false; }
    // Undoes a remembered mute.
    virtual bool RestoreLevels() { return true; }
    // Levels 0-100 of the current input; right is -1 for a mono meter. Without `measure` the meter
    // only falls.
    virtual bool GetInputLevels(int* left, int* right, bool measure) { (void)left; (void)right; (void)measure; return false; }
    virtual bool GetInputLevel(int* level) { (void)level; return false; }
    // Percent.
    virtual bool GetInputVolume(DWORD* left, DWORD* right) { (void)left; (void)right; return false; }
    virtual bool SetInputVolume(DWORD left, DWORD right) { (void)left; (void)right; return false; }
    virtual int GetInputChannelCount() { return 0; }
    virtual bool GetOutputLevel(int* level) { (void)level; return false; }
    virtual bool SetOutputVolume(DWORD percent) { (void)percent; return false; }
    virtual bool GetOutputVolume(DWORD* percent) { (void)percent; return false; }
    virtual int GetInputCount() const { return 0; }
    virtual std::string GetInputName(int index) const { (void)index; return {}; }
    virtual std::string GetDefaultInput() const { return {}; }
    virtual std::string GetCurrentInput() const { return {}; }
    virtual bool SelectInput(const std::string& name, LONG value, bool exclusive) {
        (void)name; (void)value; (void)exclusive;
        return false;
    }
    virtual bool MonitorInput(const std::string& name, bool on) { (void)name; (void)on; return false; }

    void SetAlias(std::string alias) { _alias = std::move(alias); }

protected:
    std::string _name;
    std::string _alias;
};

class AudioMixerList {
public:
    // Drops every entry, then adds one mixer for each sound-card mixer device in device order and the
    // capture board's mixer last (when the program has one).
    void Refresh();
    int CountStandard() const;
    int GetCount() const { return int(_mixers.size()); }
    AudioMixer* GetAt(int index) const;
    AudioMixer* GetFirst() const { return GetAt(0); }
    // By name or display name, exactly.
    AudioMixer* Find(const std::string& name) const;
    AudioMixer* FindByDisplayName(const std::string& name) const;
    void Add(AudioMixer* mixer);
    void RemoveAll() { _mixers.clear(); }

private:
    std::vector<RefPtr<AudioMixer>> _mixers;
};

// The application's list, filled on first use.
AudioMixerList* GetAudioMixers();
// Each null only when the list is empty (no sound card and no capture board).
AudioMixer* GetVoiceoverAudioMixer();
AudioMixer* GetCdAudioMixer();
AudioMixer* GetCaptureAudioMixer();
AudioMixer* GetPlaybackAudioMixer();
AudioMixer* GetFirstAudioMixer();
bool SetCaptureInputMonitoring(bool on);

}  // namespace fw
