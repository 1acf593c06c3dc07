/*
 * Fills one shared list with a mixer for each Windows mixer device plus the capture board's, and
 * picks from it the mixer for each job. The voice-over, CD and capture picks look for the device
 * stored in the settings; when they have to choose another, they store its name and then set up
 * its input, so that the next call finds it and leaves the hardware alone. The playback pick only
 * reads. The list hands out bare pointers, which Refresh and RemoveAll may leave dangling.
 */
#include "app/audio/audio_mixer.h"

#include <memory>

#include "app/foundation/settings.h"
#include "app/audio/standard_audio_mixer.h"
#include "app/foundation/capture_services.h"
#include "app/foundation/app_services.h"
#include "app/media/audio/mixer_lines.h"

namespace fw {

IMPLEMENT_SERIAL(AudioMixer, RefObject, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(AudioMixer, "AudioMixer")

// The archive form holds nothing of the mixer's own: the class record says what it is.
void AudioMixer::Serialize(CArchive&) {}

RefObject* AudioMixer::Clone() const {
    return new AudioMixer(_name, _alias);
}

// ---- The list -----------------------------------------------------------------------------------

void AudioMixerList::Refresh() {
    _mixers.clear();
    const UINT count = mixerGetNumDevs();
    for (UINT i = 0; i < count; ++i) {
        const std::string name = MixerDevice(i).GetName();
        // The loop index is kept as the device number, with which the mixer opens its device anew
        // for each operation, so the entries go stale if devices come or go before the next
        // Refresh.
        Add(new StandardAudioMixer(name, int(i)));
    }
    if (AudioMixer* board = CreateBoardAudioMixer())
        Add(board);
}

int AudioMixerList::CountStandard() const {
    int count = 0;
    for (const RefPtr<AudioMixer>& mixer : _mixers)
        if (dynamic_cast<StandardAudioMixer*>(mixer.Get()))
            ++count;
    return count;
}

// The bounds check also serves GetFirst, which therefore gives null on an empty list.
AudioMixer* AudioMixerList::GetAt(int index) const {
    if (index < 0 || size_t(index) >= _mixers.size())
        return nullptr;
    return _mixers[size_t(index)].Get();
}

AudioMixer* AudioMixerList::Find(const std::string& name) const {
    for (const RefPtr<AudioMixer>& mixer : _mixers)
        if (mixer->GetName() == name || mixer->GetDisplayName() == name)
            return mixer.Get();
    return nullptr;
}

AudioMixer* AudioMixerList::FindByDisplayName(const std::string& name) const {
    for (const RefPtr<AudioMixer>& mixer : _mixers)
        if (mixer->GetDisplayName() == name)
            return mixer.Get();
    return nullptr;
}

void AudioMixerList::Add(AudioMixer* mixer) {
    if (mixer)
        _mixers.emplace_back(mixer);
}

AudioMixerList* GetAudioMixers() {
    static std::unique_ptr<AudioMixerList> list;
    // The pointer is set before Refresh runs, so a mixer that asks for the list while being built
    // gets the partly filled one instead of starting a second fill.
    if (!list) {
        list = std::make_unique<AudioMixerList>();
        list->Refresh();
    }
    return list.get();
}

// ---- The picks ----------------------------------------------------------------------------------

AudioMixer* GetFirstAudioMixer() {
    return GetAudioMixers()->GetFirst();
}

AudioMixer* GetVoiceoverAudioMixer() {
    AudioMixerList* list = GetAudioMixers();
    Settings* settings = GetSettings();
    const std::string stored = settings ? settings->GetVoiceoverDevice() : "";
    if (AudioMixer* found = list->Find(stored))
        return found;
    AudioMixer* first = list->GetFirst();
    if (!first)
        return nullptr;
    // Without settings nothing is remembered, and the input is selected again on each call that
    // gets this far.
    if (settings)
        settings->SetVoiceoverDevice(first->GetName());
    first->SelectVoiceoverInput();
    return first;
}

AudioMixer* GetCdAudioMixer() {
    AudioMixerList* list = GetAudioMixers();
    Settings* settings = GetSettings();
    const std::string stored = settings ? settings->GetCdCaptureDevice() : "";
    if (AudioMixer* found = list->Find(stored))
        return found;
    AudioMixer* first = list->GetFirst();
    if (!first)
        return nullptr;
    if (settings)
        settings->SetCdCaptureDevice(first->GetName());
    first->SelectCdInput();
    first->RestoreLevels();
    return first;
}

AudioMixer* GetCaptureAudioMixer() {
    AudioMixerList* list = GetAudioMixers();
    Settings* settings = GetSettings();
    AudioMixer* stored = list->Find(settings ? settings->GetAudioDevice() : "");
    AudioMixer* taken = nullptr;
    // With a capturer device named by the board, the stored mixer is kept only if it is that same
    // device. If "A" is stored and the board names "B", B is taken, stored and set up; if B is not
    // in the list, the first mixer is.
    if (const std::optional<std::string> board = BoardCapturerAudioDevice()) {
        AudioMixer* device = list->Find(*board);
        if (device && device == stored)
            return device;
        taken = device ? device : list->GetFirst();
    } else {
        if (stored)
            return stored;
        taken = list->GetFirst();
    }
    if (!taken)
        return nullptr;
    if (settings)
        settings->SetAudioDevice(taken->GetName());
    taken->SelectCaptureInput();
    taken->RestoreLevels();
    return taken;
}

AudioMixer* GetPlaybackAudioMixer() {
    AudioMixerList* list = GetAudioMixers();
    // A board device that is not in the list gives null here; the first mixer stands in only when
    // the board names no device.
    if (const std::optional<std::string> board = BoardOutputterAudioDevice())
        return list->Find(*board);
    return list->GetFirst();
}

bool SetCaptureInputMonitoring(bool on) {
    AudioMixer* mixer = GetCaptureAudioMixer();
    if (!mixer)
        return false;
    Settings* settings = GetSettings();
    const std::string input = settings ? settings->GetAudioInput() : "Line";
    if (on) {
        // Switching on also makes the input the only one recorded, and the result is that of the
        // selection. Switching off ends the monitoring but leaves the selection as it is.
        mixer->MonitorInput(input, true);
        return mixer->SelectInput(input, 1, true);
    }
    return mixer->MonitorInput(input, false);
}

}  // namespace fw
