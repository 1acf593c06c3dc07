/*
 * Drives one Windows mixer device: finds its playback and recording sources by name, selects the
 * recording input, and reads or sets volumes and meters. The constructor lists the sources first,
 * because every lookup by kind searches those lists. Each operation then opens the device, finds
 * the main line, the source's line and its control, and falls back step by step where a card lacks
 * one of them. What lasts between calls is the current recording source, the saved volumes (0
 * means none saved), the meter smoothing and the flag for coupled levels.
 */
#include "app/audio/standard_audio_mixer.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "app/foundation/settings.h"
#include "app/media/audio/mixer_lines.h"
#include "app/foundation/app_services.h"
#include "platform/object/trace.h"

namespace fw {

IMPLEMENT_SERIAL(StandardAudioMixer, AudioMixer, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(StandardAudioMixer, "StandardAudioMixer")

namespace {

// The fallbacks are what callers read when a meter or volume control is missing; the functions
// still return false, so a middle value is not proof of a reading.
constexpr double kFallbackFraction = 0.5;
constexpr DWORD kFallbackPercent = 50;
constexpr DWORD kCdLevelLow = 50, kCdLevelHigh = 70;

std::string Lower(std::string text) {
    // The cast is needed because tolower is undefined for negative values, which accented letters
    // have where char is signed.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string SourcesTrace(const char* title, const std::vector<std::string>& names) {
    std::string text = title;
    for (size_t i = 0; i < names.size(); ++i) text += (i ? ", \"" : "\"") + names[i] + "\"";
    return text + "\n";
}

Settings* TheSettings() {
    return GetSettings();
}

}  // namespace

StandardAudioMixer::StandardAudioMixer(const std::string& product_name, int device_index)
    : AudioMixer(product_name), _device_index(device_index) {
    // An index of -1 makes a mixer with a name but no device: the source lists stay empty and
    // nothing is probed.
    if (device_index == -1) {
        // The name goes through "%s" so that a percent sign in it is not read as a format.
        TracePrintf("%s", (product_name + ": \n").c_str());
        return;
    }
    {
        MixerDevice device{UINT(device_index)};
        TracePrintf("%s", (device.GetName() + "\n").c_str());
    }
    ListPlaybackSources();
    TracePrintf("%s", SourcesTrace("Audio playback sources: ", _playback_sources).c_str());
    ListRecordingSources();
    TracePrintf("%s", SourcesTrace("Audio recording sources: ", _recording_sources).c_str());
    // Must follow both listings: the probe and SetMonitor look up their sources in the lists and
    // would find nothing in empty ones.
    ProbeCoupledLevels();
    SetMonitor(0);
    Settings* settings = TheSettings();
    // The setting matches as a part of a name in any case, so "Line" finds "Line In". The first
    // match wins; without a match the first recording source is the default. Nothing is selected
    // on the device here, the name is only noted as current.
    const std::string wanted = Lower(settings ? settings->GetAudioInput() : "Line");
    for (const std::string& name : _recording_sources)
        if (Lower(name).find(wanted) != std::string::npos) {
            _default_recording_source = name;
            break;
        }
    if (_default_recording_source.empty() && !_recording_sources.empty())
        _default_recording_source = _recording_sources.front();
    _current_recording_source = _default_recording_source;
}

// ---- Source lists -------------------------------------------------------------------------------

namespace {
void ListSources(MixerDevice& device, DestMixerLine& main, std::vector<std::string>* list) {
    list->clear();
    // Without a main line the device's single line supplies the names. Otherwise the order is
    // multiplexer, mixer select control, then separate source lines. SelectInput tries the same
    // three in the same order, so the names listed here are those it can select by; change the two
    // together.
    if (!main.IsFound()) {
        SingleMixerLine single(&device);
        single.GetSourceNames(list);
        return;
    }
    MuxControl mux(&main);
    if (mux.IsValid()) {
        mux.GetItemNames(list);
        return;
    }
    MixerSelectControl select(&main);
    if (select.IsValid()) {
        select.GetItemNames(list);
        return;
    }
    SrcMixerLine sources(&device, &main);
    sources.GetSourceNames(list);
}
}  // namespace

void StandardAudioMixer::ListPlaybackSources() {
    MixerDevice device{UINT(_device_index)};
    MainVolumeMixerLine main(&device);
    ListSources(device, main, &_playback_sources);
}

void StandardAudioMixer::ListRecordingSources() {
    MixerDevice device{UINT(_device_index)};
    MainRecordingMixerLine main(&device);
    ListSources(device, main, &_recording_sources);
}

std::string StandardAudioMixer::GetInputName(int index) const {
    if (index < 0 || size_t(index) >= _recording_sources.size())
        return {};
    return _recording_sources[size_t(index)];
}

// ---- Kinds --------------------------------------------------------------------------------------

std::pair<std::string, std::string> StandardAudioMixer::Words(int kind, bool recording) const {
    Settings* settings = TheSettings();
    switch (kind) {
        case kCd: {
            if (!recording)
                return {"CD", "compact"};
            // The setting holds a word and an alternative split at the first bar: "Mix|CD" looks
            // for a source with "mix" in its name, then for one with "cd". A value without a bar
            // gets "CD" as its alternative.
            const std::string value = settings ? settings->GetCdRecordInput("Mix|CD") : "Mix|CD";
            const size_t bar = value.find('|');
            if (bar == std::string::npos)
                return {value, "CD"};
            return {value.substr(0, bar), value.substr(bar + 1)};
        }
        case kLine:
            return {"Line", "Aux"};
        case kMicrophone:
            if (recording && settings && settings->GetLanguage() == "KR")
                return {"Mic", "???"};
            return {"Mic", "Mike"};
        case kMidi:
            return {"MIDI", "Synth"};
        case kWave:
            return {"Wave", "Wav"};
        default:
            return {};
    }
}

// Gives the first name in list order that contains the word, in any case. An empty word is
// contained in every name, so callers must rule it out or they get the first source.
std::string StandardAudioMixer::SourceFrom(const std::vector<std::string>& list, const std::string& word) {
    const std::string lower = Lower(word);
    for (const std::string& name : list)
        if (Lower(name).find(lower) != std::string::npos)
            return name;
    return {};
}

int StandardAudioMixer::IndexOfRecordingSource(const std::string& word) const {
    for (size_t i = 0; i < _recording_sources.size(); ++i)
        if (Lower(_recording_sources[i]).find(Lower(word)) != std::string::npos)
            return int(i);
    return -1;
}

int StandardAudioMixer::IndexOfPlaybackSource(const std::string& word) const {
    for (size_t i = 0; i < _playback_sources.size(); ++i)
        if (Lower(_playback_sources[i]).find(Lower(word)) != std::string::npos)
            return int(i);
    return -1;
}

std::string StandardAudioMixer::GetRecordingSourceName(int kind) const {
    const auto [word, alternative] = Words(kind, true);
    // Words gives two empty words for an unknown kind, which would match the first source; this
    // test turns that into an empty name. It relies on kCd being the lowest kind and kWave the
    // highest, so a new kind must lie between them.
    if (kind < kCd || kind > kWave)
        return {};
    std::string name = SourceFrom(_recording_sources, word);
    return name.empty() ? SourceFrom(_recording_sources, alternative) : name;
}

std::string StandardAudioMixer::GetPlaybackSourceName(int kind) const {
    const auto [word, alternative] = Words(kind, false);
    if (kind < kCd || kind > kWave)
        return {};
    std::string name = SourceFrom(_playback_sources, word);
    return name.empty() ? SourceFrom(_playback_sources, alternative) : name;
}

int StandardAudioMixer::GetSourceKind(const std::string& name) {
    // The order decides when a name holds several words: "CD Line" is kCd because "cd" is tried
    // before "line". "Aux" counts as a line input and "synth" as MIDI.
    static const std::pair<const char*, int> kOrder[] = {{"cd", kCd},         {"line", kLine},  {"aux", kLine},
                                                         {"mic", kMicrophone}, {"mike", kMicrophone},
                                                         {"midi", kMidi},     {"synth", kMidi}, {"wave", kWave},
                                                         {"wav", kWave}};
    const std::string lower = Lower(name);
    for (const auto& [word, kind] : kOrder)
        if (lower.find(word) != std::string::npos)
            return kind;
    return kUnknownKind;
}

// ---- Lines of a source --------------------------------------------------------------------------

namespace {

// What `use(volume, main)` makes of the volume control on the line of the source `name` below the
// device's main line of kind `Main`; false, without `use`, for an empty name or a source that has
// no line there.
template <typename Main, typename Use>
bool OnSourceVolume(int device_index, const std::string& name, Use use) {
    if (name.empty())
        return false;
    MixerDevice device{UINT(device_index)};
    Main main(&device);
    SrcMixerLine line(&device, &main, name);
    if (!line.IsFound())
        return false;
    // The control may be invalid here, since a line need not have a volume. Each `use` has to test
    // it, which lets it choose its own fallback.
    VolumeControl volume(&line);
    return use(volume, main);
}

// The recording side's volume of the source `name`. With a main recording line, `own` is given the
// volume control of the source's own line (a source without a line there gives false); without a
// main line, or when the source's line has no volume control, `otherwise(device, main)` answers.
template <typename Own, typename Otherwise>
bool OnRecordingVolume(int device_index, const std::string& name, Own own, Otherwise otherwise) {
    if (name.empty())
        return false;
    MixerDevice device{UINT(device_index)};
    MainRecordingMixerLine main(&device);
    if (main.IsFound()) {
        SrcMixerLine line(&device, &main, name);
        if (!line.IsFound())
            return false;
        VolumeControl volume(&line);
        if (volume.IsValid())
            return own(volume);
    }
    // Reached in two cases, no main line or a source line without a volume control; `main` is
    // passed along so that the callback can tell them apart with IsFound.
    return otherwise(device, main);
}

// `use` on the volume control of the device's single line; without one, `missing()` answers.
template <typename Use, typename Missing>
bool OnSingleLineVolume(MixerDevice& device, Use use, Missing missing) {
    SingleMixerLine single(&device);
    VolumeControl volume(&single);
    return volume.IsValid() ? use(volume) : missing();
}

// The peak meter of the recording source `name`: `own` is given its own line's meter, or when it
// has none `main_only` the main recording line's; with neither, `missing()` answers.
template <typename Own, typename MainOnly, typename Missing>
bool OnRecordingMeter(int device_index, const std::string& name, Own own, MainOnly main_only,
                      Missing missing) {
    MixerDevice device{UINT(device_index)};
    MainRecordingMixerLine main(&device);
    SrcMixerLine line(&device, &main, name);
    if (line.IsFound()) {
        PeakMeterControl meter(&line);
        if (meter.IsValid())
            return own(meter);
    }
    PeakMeterControl main_meter(&main);
    return main_meter.IsValid() ? main_only(main_meter) : missing();
}

}  // namespace

// ---- Playback side ------------------------------------------------------------------------------

bool StandardAudioMixer::SetPlaybackSourceVolume(const std::string& name, DWORD percent, bool two_channels) {
    return OnSourceVolume<MainVolumeMixerLine>(_device_index, name, [&](VolumeControl& volume, auto&) {
        return volume.IsValid() && volume.SetVolume(percent, two_channels);
    });
}

// On false the value depends on how far the search came: without a line for the name *percent is
// left untouched, with a line but no volume control it becomes 50. Callers should set it
// beforehand.
bool StandardAudioMixer::GetPlaybackSourceVolume(const std::string& name, DWORD* percent) {
    return OnSourceVolume<MainVolumeMixerLine>(_device_index, name, [&](VolumeControl& volume, auto&) {
        if (!volume.IsValid()) {
            *percent = kFallbackPercent;
            return false;
        }
        return volume.GetVolume(percent);
    });
}

bool StandardAudioMixer::SetOutputVolume(DWORD percent) {
    MixerDevice device{UINT(_device_index)};
    MainVolumeMixerLine main(&device);
    VolumeControl volume(&main);
    return volume.IsValid() && volume.SetVolume(percent, false);
}

bool StandardAudioMixer::GetOutputVolume(DWORD* percent) {
    MixerDevice device{UINT(_device_index)};
    MainVolumeMixerLine main(&device);
    VolumeControl volume(&main);
    if (!volume.IsValid()) {
        *percent = kFallbackPercent;
        return false;
    }
    return volume.GetVolume(percent);
}

bool StandardAudioMixer::MuteOutput(bool mute) {
    // With the volume at 70, muting saves 70 and sets 0, and unmuting sets 70 and clears the saved
    // value. Muting at 0 saves nothing, so unmuting then changes nothing.
    if (mute) {
        DWORD volume = 0;
        GetOutputVolume(&volume);
        // A second mute must not overwrite the level the first one saved with the 0 it set.
        if (_saved_output_volume == 0)
            _saved_output_volume = volume;
        SetOutputVolume(0);
    } else if (_saved_output_volume != 0) {
        SetOutputVolume(_saved_output_volume);
        _saved_output_volume = 0;
    }
    return true;
}

bool StandardAudioMixer::MuteVoiceoverMonitor(bool mute) {
    Settings* settings = TheSettings();
    const std::string input = settings ? settings->GetVoiceoverInput() : "";
    if (mute) {
        DWORD volume = 0;
        // If the input has no playback line, `volume` stays 0, which counts as nothing saved, and
        // the later call with false does nothing. As in MuteOutput, a second mute keeps the first
        // saved level.
        GetPlaybackSourceVolume(input, &volume);
        if (_saved_monitor_volume == 0)
            _saved_monitor_volume = volume;
        SetPlaybackSourceVolume(input, 0, false);
    } else if (_saved_monitor_volume != 0) {
        SetPlaybackSourceVolume(input, _saved_monitor_volume, false);
        _saved_monitor_volume = 0;
    }
    return true;
}

// Undoes only the main output's mute; the voice-over monitor's saved level is left for
// MuteVoiceoverMonitor(false).
bool StandardAudioMixer::RestoreLevels() {
    if (_saved_output_volume != 0) {
        SetOutputVolume(_saved_output_volume);
        _saved_output_volume = 0;
    }
    return true;
}

bool StandardAudioMixer::SetMonitor(LONG value) {
    MixerDevice device{UINT(_device_index)};
    MainVolumeMixerLine main(&device);
    // The microphone's name comes from the recording list, but the line is looked up under the
    // main playback line, where its "Monitor" control is sought. A card without any of these gives
    // false, which the constructor ignores.
    const std::string name = GetRecordingSourceName(kMicrophone);
    if (name.empty())
        return false;
    SrcMixerLine line(&device, &main, name);
    if (!line.IsFound())
        return false;
    NamedControl monitor(&line, "Monitor");
    return monitor.IsValid() && monitor.SetValue(value);
}

// ---- Recording side -----------------------------------------------------------------------------

bool StandardAudioMixer::SelectInput(const std::string& name, LONG value, bool exclusive) {
    if (name.empty())
        return false;
    MixerDevice device{UINT(_device_index)};
    MainRecordingMixerLine main(&device);
    MuxControl mux(&main);
    // A multiplexer or select control takes the choice as a whole, so `exclusive` has no effect on
    // these two paths. The current source changes only if the device accepted the selection.
    if (mux.IsValid()) {
        const bool ok = mux.Select(name, value);
        if (ok)
            _current_recording_source = name;
        return ok;
    }
    MixerSelectControl select(&main);
    if (select.IsValid()) {
        const bool ok = select.SetItem(name, value, false);
        if (ok)
            _current_recording_source = name;
        return ok;
    }
    SrcMixerLine line(&device, &main, name);
    if (!line.IsFound())
        return false;
    // This mutes every listed source that has a mute control, the wanted one included, so it must
    // run before the wanted line's own mute is set below.
    if (exclusive)
        for (const std::string& other : _recording_sources) {
            SrcMixerLine each(&device, &main, other);
            if (!each.IsFound())
                continue;
            MuteControl mute(&each);
            if (mute.IsValid())
                mute.SetValue(1);
        }
    MuteControl mute(&line);
    if (!mute.IsValid())
        return true;
    _current_recording_source = name;
    // The mute control is the inverse of the selection: a value of 1 writes 0 and lets the source
    // through, a value of 0 writes 1 and mutes it.
    return mute.SetValue(value ? 0 : 1);
}

bool StandardAudioMixer::SelectCaptureInput() {
    // The main volume goes into the field that MuteOutput uses, so the next RestoreLevels sets it
    // again and clears it. GetCaptureAudioMixer calls that straight after this.
    GetOutputVolume(&_saved_output_volume);
    Settings* settings = TheSettings();
    const std::string input = settings ? settings->GetAudioInput() : "Line";
    // If the stored input cannot be selected, the line input is tried and the source that is then
    // current replaces the stored one, so the next call asks for a name this card knows. The
    // result is true either way.
    if (!SelectInput(input, 1, false)) {
        SelectInput(GetRecordingSourceName(kLine), 1, false);
        if (settings)
            settings->SetAudioInput(GetCurrentInput());
    }
    return true;
}

// A voice is recorded from the microphone, else the line input, else the first input that records
// from outside (not the card's CD, wave, synthesiser or the mix of what it plays).
std::string StandardAudioMixer::VoiceInput() const {
    for (const int kind : {kMicrophone, kLine})
        if (std::string name = GetRecordingSourceName(kind); !name.empty())
            return name;
    // For example, with only "Stereo Mix" and "Digital In" listed, the first is dropped for "mix"
    // and the second is returned. With nothing suitable the name is empty, which SelectInput
    // refuses.
    for (const std::string& source : _recording_sources)
        if (GetSourceKind(source) == kUnknownKind && Lower(source).find("mix") == std::string::npos)
            return source;
    return {};
}

bool StandardAudioMixer::SelectVoiceoverInput() {
    Settings* settings = TheSettings();
    std::string name = settings ? settings->GetVoiceoverInput() : "";
    if (!SelectInput(name, 1, false)) {
        SelectInput(VoiceInput(), 1, false);
        // The name is read back after the fallback so that the record level below is set on the
        // source now current, not on the one that could not be selected.
        name = GetCurrentInput();
        if (settings)
            settings->SetVoiceoverInput(name);
    }
    SetRecordingSourceVolume(name, DWORD(settings ? settings->GetMicrophoneRecordLevel() : 100));
    return true;
}

bool StandardAudioMixer::SelectCdInput() {
    Settings* settings = TheSettings();
    std::string name;
    // The default setting goes by kind and leaves the settings alone. A stored input that fails
    // falls back to the CD source, and the source then current is stored in its place.
    if (!settings || settings->IsDefaultCdCaptureInput()) {
        name = GetRecordingSourceName(kCd);
        SelectInput(name, 1, false);
    } else {
        name = settings->GetCdCaptureInput();
        if (!SelectInput(name, 1, false)) {
            name = GetRecordingSourceName(kCd);
            SelectInput(name, 1, false);
            settings->SetCdCaptureInput(GetCurrentInput());
        }
    }
    DWORD level = 0;
    // The level is only moved into the range 50 to 70: 30 becomes 50, 85 becomes 70 and 60 stays.
    // If it cannot be read it is not touched, since the fallback value says nothing about the
    // card.
    if (GetRecordingSourceVolume(name, &level)) {
        if (level < kCdLevelLow)
            SetRecordingSourceVolume(name, kCdLevelLow);
        else if (level > kCdLevelHigh)
            SetRecordingSourceVolume(name, kCdLevelHigh);
    }
    return true;
}

bool StandardAudioMixer::PrepareMidiInput() {
    // A card without a MIDI source gives an empty name, which both calls refuse, so nothing
    // changes and the result is still true. Without settings the record level is 10 percent.
    SelectInputByKind(kMidi, 1, false);
    Settings* settings = TheSettings();
    SetRecordingSourceVolumeByKind(kMidi, DWORD(settings ? settings->GetMidiRecordLevel() : 10));
    return true;
}

bool StandardAudioMixer::GetRecordingSourceVolume(const std::string& name, DWORD* percent) {
    // The same reader serves the source's own control and the single line's. If neither exists the
    // result is 50 with false; an empty name, or a source without a line under the main one, gives
    // false and leaves *percent untouched.
    const auto get = [percent](VolumeControl& volume) { return volume.GetVolume(percent); };
    return OnRecordingVolume(_device_index, name, get, [&](MixerDevice& device, MainRecordingMixerLine&) {
        return OnSingleLineVolume(device, get, [percent] {
            *percent = kFallbackPercent;
            return false;
        });
    });
}

bool StandardAudioMixer::GetRecordingSourceStereoVolume(const std::string& name, DWORD* left, DWORD* right) {
    const auto get = [left, right](VolumeControl& volume) { return volume.GetStereoVolume(left, right); };
    return OnRecordingVolume(_device_index, name, get, [&](MixerDevice& device, MainRecordingMixerLine&) {
        return OnSingleLineVolume(device, get, [left, right] {
            *left = *right = kFallbackPercent;
            return false;
        });
    });
}

bool StandardAudioMixer::SetRecordingSourceVolume(const std::string& name, DWORD percent) {
    return OnSourceVolume<MainRecordingMixerLine>(
        _device_index, name, [&](VolumeControl& volume, MainRecordingMixerLine& main) {
            // Three steps: the source's own control, then on a card with coupled levels the
            // playback volume of the same name, and last the main recording volume, which affects
            // the other sources too.
            if (volume.IsValid())
                return volume.SetVolume(percent, false);
            if (_coupled_levels)
                return SetPlaybackSourceVolume(name, percent, true);
            VolumeControl main_volume(&main);
            return main_volume.IsValid() && main_volume.SetVolume(percent, false);
        });
}

bool StandardAudioMixer::SetRecordingSourceStereoVolume(const std::string& name, DWORD left, DWORD right) {
    const auto set = [left, right](VolumeControl& volume) { return volume.SetStereoVolume(left, right); };
    return OnRecordingVolume(
        _device_index, name, set, [&](MixerDevice& device, MainRecordingMixerLine& main) {
            // The source's own line has no volume control: coupled levels set it through the playback side.
            if (main.IsFound() && _coupled_levels) {
                // Going by kind finds the playback source even when the two sides name it
                // differently, such as "Line In" and "Line". The playback setter takes one
                // percentage, so only `left` is carried over.
                const int kind = GetSourceKind(name);
                return kind != kUnknownKind && SetPlaybackSourceVolumeByKind(kind, left, false);
            }
            return OnSingleLineVolume(device, set, [] { return false; });
        });
}

bool StandardAudioMixer::GetRecordingSourceLevels(const std::string& name, double* left, double* right) {
    *left = *right = 0;
    if (name.empty())
        return false;
    return OnRecordingMeter(
        _device_index, name, [&](PeakMeterControl& meter) { return meter.GetStereoLevel(left, right); },
        [&](PeakMeterControl& main_meter) {
            *right = -1.0;
            // The main line's meter is read as a single level, so right is set to -1, which
            // GetInputLevels takes as the mark of a mono meter.
            return main_meter.GetLevel(left);
        },
        [&] {
            *left = *right = kFallbackFraction;
            return false;
        });
}

bool StandardAudioMixer::GetRecordingSourceLevel(const std::string& name, double* fraction) {
    const auto get = [fraction](PeakMeterControl& meter) { return meter.GetLevel(fraction); };
    return OnRecordingMeter(_device_index, name, get, get, [fraction] {
        *fraction = kFallbackFraction;
        return false;
    });
}

// A rise shows at once, while a fall closes a fifth of the gap on each call: from 0.8 with silence
// the state goes to 0.64, then 0.512, which is returned as 51. The fall therefore depends on how
// often the meter is polled.
int StandardAudioMixer::Smooth(double raw, double* state) {
    *state = raw > *state ? raw : (raw + 4 * *state) * 0.2;
    return int(*state * 100);
}

bool StandardAudioMixer::GetInputLevels(int* left, int* right, bool measure) {
    if (_current_recording_source.empty())
        return false;
    // These start values serve the call without `measure`: left falls towards 0 and right is
    // reported as -1, with its smoothing state kept for the next real reading.
    double raw_left = 0.0, raw_right = -1.0;
    if (measure && !GetRecordingSourceLevels(_current_recording_source, &raw_left, &raw_right)) {
        *left = *right = 0;
        return false;
    }
    *left = Smooth(raw_left, &_smoothed_left);
    // Comparing for equality is sound because -1.0 is assigned as a mark and never computed.
    if (measure && raw_right != -1.0)
        *right = Smooth(raw_right, &_smoothed_right);
    else
        *right = -1;
    return true;
}

bool StandardAudioMixer::GetInputLevel(int* level) {
    if (_current_recording_source.empty())
        return false;
    double fraction = 0;
    // Without any meter the fraction is 0.5, so *level becomes 50 with false and the smoothing
    // state is not disturbed. This state is separate from the left and right ones, so both kinds
    // of meter can be polled side by side.
    const bool ok = GetRecordingSourceLevel(_current_recording_source, &fraction);
    *level = ok ? Smooth(fraction, &_smoothed_level) : int(fraction * 100);
    return ok;
}

bool StandardAudioMixer::GetInputVolume(DWORD* left, DWORD* right) {
    if (_current_recording_source.empty())
        return false;
    return GetRecordingSourceStereoVolume(_current_recording_source, left, right);
}

bool StandardAudioMixer::SetInputVolume(DWORD left, DWORD right) {
    if (_current_recording_source.empty())
        return false;
    return SetRecordingSourceStereoVolume(_current_recording_source, left, right);
}

int StandardAudioMixer::GetInputChannelCount() {
    if (_current_recording_source.empty())
        return 0;
    MixerDevice device{UINT(_device_index)};
    MainRecordingMixerLine main(&device);
    if (main.IsFound()) {
        SrcMixerLine line(&device, &main, _current_recording_source);
        if (line.IsFound()) {
            VolumeControl volume(&line);
            if (volume.IsValid())
                return int(volume.GetChannelCount());
        }
    }
    // Without a volume control on the source's own line, the device's first destination line gives
    // the count; 0 means that it has no volume control either.
    DestMixerLine first(&device, DWORD(0));
    VolumeControl volume(&first);
    return volume.IsValid() ? int(volume.GetChannelCount()) : 0;
}

bool StandardAudioMixer::GetOutputLevel(int* level) {
    MixerDevice device{UINT(_device_index)};
    MainVolumeMixerLine main(&device);
    PeakMeterControl meter(&main);
    double fraction = 0;
    if (meter.IsValid()) {
        if (!meter.GetLevel(&fraction))
            return false;
        *level = int(fraction * 100);
        return true;
    }
    const std::string wave = GetRecordingSourceName(kWave);
    if (wave.empty())
        return false;
    SrcMixerLine line(&device, &main, wave);
    if (!line.IsFound())
        return false;
    PeakMeterControl wave_meter(&line);
    if (!wave_meter.IsValid() || !wave_meter.GetLevel(&fraction))
        return false;
    DWORD volume = 100;
    // GetOutputVolume writes 50 when there is no control, so the value has to be put back to 100
    // to leave the wave level unscaled. The volume is already in percent: a fraction of 0.5 at
    // volume 60 gives 30.
    if (!GetOutputVolume(&volume))
        volume = 100;
    *level = int(fraction * volume);
    return true;
}

// ---- By kind ------------------------------------------------------------------------------------

bool StandardAudioMixer::SelectInputByKind(int kind, LONG value, bool exclusive) {
    // A kind with no source on this card gives an empty name, which SelectInput refuses with
    // false. The other functions by kind rest on the same rule.
    return SelectInput(GetRecordingSourceName(kind), value, exclusive);
}
bool StandardAudioMixer::SetRecordingSourceVolumeByKind(int kind, DWORD percent) {
    return SetRecordingSourceVolume(GetRecordingSourceName(kind), percent);
}
bool StandardAudioMixer::GetRecordingSourceVolumeByKind(int kind, DWORD* percent) {
    return GetRecordingSourceVolume(GetRecordingSourceName(kind), percent);
}
bool StandardAudioMixer::SetPlaybackSourceVolumeByKind(int kind, DWORD percent, bool two_channels) {
    return SetPlaybackSourceVolume(GetPlaybackSourceName(kind), percent, two_channels);
}
bool StandardAudioMixer::GetPlaybackSourceVolumeByKind(int kind, DWORD* percent) {
    return GetPlaybackSourceVolume(GetPlaybackSourceName(kind), percent);
}

void StandardAudioMixer::ProbeCoupledLevels() {
    DWORD p = 0, r = 0, q = 0;
    // Without a readable playback volume for the line source the probe ends before it has changed
    // anything.
    if (!GetPlaybackSourceVolumeByKind(kLine, &p))
        return;
    GetRecordingSourceVolumeByKind(kLine, &r);
    // Finds out whether the recording level moves the playback level: playback is set to 0,
    // recording to 100, and playback is read again. If it now reads 100 the two are coupled; if it
    // is still 0 they are not. Both levels are changed for a moment, so they are read first and
    // written back at the end.
    SetPlaybackSourceVolumeByKind(kLine, 0, false);
    SetRecordingSourceVolumeByKind(kLine, 100);
    GetPlaybackSourceVolumeByKind(kLine, &q);
    _coupled_levels = q != 0;
    SetPlaybackSourceVolumeByKind(kLine, p, false);
    SetRecordingSourceVolumeByKind(kLine, r);
}

void StandardAudioMixer::ShowDeviceLines() {
    MixerDevice device{UINT(_device_index)};
    char text[400];
    // Walks each destination line and, below it, each source line connected to it, with a notice
    // and the control names for each. A text longer than the buffer is cut off by snprintf.
    for (DWORD d = 0; d < device.GetDestinationCount(); ++d) {
        DestMixerLine dest(&device, d);
        std::snprintf(text, sizeof(text), "Name = %s\nType = %s\nChannels %d\nConnections %d\nControls %d",
                      dest.GetName().c_str(), dest.GetKindName().c_str(), int(dest.GetChannelCount()),
                      int(dest.GetConnectionCount()), int(dest.GetControlCount()));
        ShowNotice(text, GetName());
        dest.ShowControlNames();
        for (DWORD s = 0; s < dest.GetConnectionCount(); ++s) {
            SrcMixerLine src(&device, &dest, s);
            std::snprintf(text, sizeof(text), "Name = %s\nType = %s\nChannels %d\nConnections %d\nControls %d",
                          src.GetName().c_str(), src.GetKindName().c_str(), int(src.GetChannelCount()),
                          int(src.GetConnectionCount()), int(src.GetControlCount()));
            ShowNotice(text, GetName());
            src.ShowControlNames();
        }
    }
}

}  // namespace fw
