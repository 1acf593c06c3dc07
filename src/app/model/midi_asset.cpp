/*
 * Renders the part of a MIDI file that a clip uses into a wave file and hands that file out as the
 * clip's sound. Prepare takes the range from the clip's mark-in and duration, then has DoRender
 * fill it, under the progress dialog or directly when there is no main window. The path of the
 * wave file carries the result: while it is empty nothing counts as recorded, whatever the range
 * fields hold. A cancelled render and a failed one are kept apart by two flags, and either one
 * blocks further rendering until Prepare is called with `restart`.
 */
#include "app/model/midi_asset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "common/bitmap/dib.h"
#include "platform/multimedia/midi_render.h"
#include "platform/multimedia/midi_synth.h"
#include "platform/object/trace.h"
#include "platform/system/atomic_file.h"
#include "platform/system/files.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(MidiAsset, Asset, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(MidiAsset, "MidiAsset")

namespace {

// A skin picture loaded on first use and shared from then on.
Dib* SharedPicture(RefPtr<Dib>& picture, const char* name) {
    if (!picture) {
        picture = new Dib;
        picture->LoadResource(name);
    }
    return picture.Get();
}

}  // namespace

// Takes over the path and range of the recording, so a copy can play the same wave file without
// rendering it again. The open file, both flags and the error text start fresh: the copy opens the
// file for itself and may try a render that failed for the original.
MidiAsset::MidiAsset(const MidiAsset& other)
    : Asset(other),
      _wave_path(other._wave_path),
      _render_start(other._render_start),
      _render_length(other._render_length) {}

RefObject* MidiAsset::Clone() const {
    return new MidiAsset(*this);
}

Dib* MidiAsset::GetSelectedSnapshotImage() {
    static RefPtr<Dib> picture;
    return SharedPicture(picture, "ALBUM_SNAPSHOT_MIDI_SELECTED");
}

Dib* MidiAsset::GetSnapshotImage() {
    static RefPtr<Dib> picture;
    return SharedPicture(picture, "ALBUM_SNAPSHOT_MIDI");
}

std::string MidiAsset::GetKindText(const Clip*) const {
    return AString::LoadResourceString(ids::kMidiKind);
}

std::string MidiAsset::GetDetailText(const Clip* clip) const {
    return AString::LoadResourceString(ids::kDurationLabel) + " = " +
           (clip ? clip->GetDuration(false).FormatShort() : std::string());
}

std::string MidiAsset::GetListLine(const Clip* clip) const {
    return MusicListLine(clip);
}

// ---- The recorded part -------------------------------------------------------------------------

MediaFile* MidiAsset::GetAudioMediaFile() {
    if (_wave_path.empty()) return nullptr;
    if (!_wave_file) _wave_file = MediaFile::Create(_wave_path, kAudioStream, 0);
    // A file that did not open is dropped, so callers get null rather than a closed file and the
    // next call tries again.
    if (_wave_file && !_wave_file->IsOpen()) _wave_file = nullptr;
    return _wave_file.Get();
}

// The open file belongs to the old path and has to go, because GetAudioMediaFile opens a file only
// when it holds none. The range fields are left for the caller to set.
void MidiAsset::SetWavePath(const std::string& path) {
    ReleaseMedia();
    _wave_path = path;
}

// The recording must begin at or before the mark-in and reach the clip's end. With a recording
// from 100 of length 200, a clip from 150 of length 100 ends at 250 and is covered; one of length
// 200 ends at 350 and needs a new render.
bool MidiAsset::NeedsPreparation(const Clip* clip) {
    if (clip == nullptr || _render_failed) return false;
    // The working file can vanish while the asset still names it; forgetting the path makes the
    // test below ask for a new one.
    if (!_wave_path.empty() && !GetFileInfo(_wave_path)) SetWavePath({});
    const int32_t mark_in = clip->GetMarkIn();
    const int32_t end = mark_in + int32_t(clip->GetDuration(false));
    return _wave_path.empty() || mark_in < int32_t(_render_start) ||
           int32_t(_render_start) + int32_t(_render_length) < end;
}

// True means that a new recording was made. False is no sign of failure by itself, as it also
// answers for a clip whose recording already covers it.
bool MidiAsset::Prepare(Clip* clip, bool restart) {
    if (restart) {
        _render_cancelled = false;
        _render_failed = false;
    }
    if (_render_cancelled || !NeedsPreparation(clip)) return false;
    clip->SetWaveformData(nullptr);
    ReleaseMedia();
    // DoRender reads its range from these two fields, so they are set before the job starts.
    _render_start = clip->GetMarkIn();
    _render_length = clip->GetDuration(false);
    _render_error.clear();
    MidiRenderCallback job(this);
    bool made = false;
    // The optional is empty when there is no window to run over, and otherwise tells whether the
    // job reported a failure. A cancelled job reports none, which is why the flag and the path are
    // tested too.
    if (const std::optional<bool> failed =
            RunJobOverMainWindow(AString::LoadResourceString(ids::kMidiRenderTitle), GetPath(), &job)) {
        made = !*failed && !_render_cancelled && !_wave_path.empty();
    } else {
        // Without a window (a script or a test) the job runs here.
        made = DoRender(nullptr);
    }
    if (made) return true;
    // A partial file must not pass for a recording of the part.
    SetWavePath({});
    _render_start = 0;
    _render_length = 0;
    // After a cancel HasAudio stays true, yet the cancelled flag still turns away the next Prepare
    // without `restart`.
    if (!_render_cancelled) {
        // Tried once: the clip stays silent until its preparation is started again.
        _render_failed = true;
        TracePrintf("MidiAsset: %s not recorded: %s\n", GetPath().c_str(), _render_error.c_str());
    }
    return false;
}

std::string MidiAsset::GetFailureText() const {
    // Whole, however long the path that the reason names.
    AString text;
    text.Format(AString::LoadResourceString(ids::kMidiRenderFailed).c_str(), _render_error.c_str());
    return text;
}

// The recorded path changes only after the file is committed, so an early return leaves it as it
// was.
bool MidiAsset::DoRender(ProgressDlg* dialog) {
    const int32_t length = _render_length;
    if (dialog) {
        SetJobRange(dialog, 0, length);
        SetJobStep(dialog, 1);
    }
    if (Settings* settings = GetSettings()) midi::SetSoundFont(settings->GetSoundFont());
    if (!midi::CheckSoundFont(&_render_error)) return false;
    midi::Sequence sequence;
    if (!midi::ReadSequenceFile(GetPath(), &sequence, nullptr)) {
        _render_error = "The file " + GetPath() + " does not play as MIDI music.";
        return false;
    }
    std::string path;
    // Names already taken on disk are passed over; an empty name ends the search and is reported
    // below.
    for (int tries = 0; tries < 10000; ++tries) {
        path = GetAssetManager().MakeAuxiliaryFileName(AString::LoadResourceString(ids::kWaveFileExtension));
        if (path.empty() || !GetFileInfo(path)) break;
    }
    if (path.empty()) {
        _render_error = "The working-files folder has no room for a new file.";
        return false;
    }
    // The part is rendered as fast as the synthesiser goes, by one of its own with the sound of the
    // one that plays, and so as the sequencer would play it from the clip's start.
    midi::OfflineRenderer renderer;
    if (!renderer.Open(&_render_error, midi::kSynthGain, midi::kSynthPolyphony)) return false;
    const double from_ms = double(_render_start.ToMilliseconds()), length_ms = double(_render_length.ToMilliseconds());
    // The header goes out before any sound, so the number of frames is fixed here, rounded to the
    // nearest. If the rate were 44100, 1500 ms would give 66150 frames.
    const uint64_t frames = uint64_t(std::llround(length_ms * midi::kRenderRate / 1000.0));
    const double volume = midi::SynthVolume();
    AtomicFile file(path);
    if (!file.IsReady()) {
        _render_error = "The working file " + path + " cannot be written.";
        return false;
    }
    uint64_t done = 0;
    std::vector<int16_t> scaled;
    try {
        const auto header = midi::WaveHeader(frames);
        file.Write(header.data(), uint32_t(header.size()));
        const bool rendered = renderer.Render(
            midi::PartEvents(sequence, from_ms, length_ms), frames, [&](const int16_t* samples, size_t count) {
                const int16_t* out = samples;
                // The samples come in as const, so a lowered volume is applied to a copy. A frame
                // is two 16-bit samples: `count` frames make 2 * count samples and 4 * count
                // bytes. At volume 0.5 a sample of 1001 becomes 501.
                if (volume < 1.0) {
                    scaled.assign(samples, samples + 2 * count);
                    for (int16_t& sample : scaled) sample = int16_t(std::lround(sample * volume));
                    out = scaled.data();
                }
                file.Write(out, uint32_t(count * 4));
                done += count;
                // Scales frames to the dialog's range: 160000 of 480000 frames in a part of length
                // 300 show as 100.
                if (dialog)
                    SetJobProgress(dialog, int32_t(std::min<uint64_t>(uint64_t(length), done * uint64_t(length) / frames)));
                return !_render_cancelled;
            });
        if (!rendered) {
            file.Discard();
            return false;
        }
    } catch (const std::exception&) {
        file.Discard();
        _render_error = "The working file " + path + " cannot be written.";
        return false;
    }
    if (!file.Commit()) {
        _render_error = "The working file " + path + " cannot be written: " + file.LastError();
        return false;
    }
    SetWavePath(path);
    // A recording counts as made only if it can be opened again; otherwise Prepare drops the path.
    return GetAudioMediaFile() != nullptr;
}

void MidiRenderCallback::Run(ProgressDlg* dialog) {
    const bool ok = _asset->DoRender(dialog);
    if (!dialog) return;
    // A recording the user stopped did not fail: the dialog closes on that one press. A failed one
    // stays open with the reason.
    const bool failed = !ok && !_asset->IsRenderCancelled();
    if (failed) SetJobText(dialog, _asset->GetFailureText());
    ReportJobDone(dialog, failed);
}

void MidiRenderCallback::Cancel(ProgressDlg*) {
    // Only raises the flag. DoRender looks at it after each block, then discards the unfinished
    // file.
    _asset->CancelRender();
}

// ---- Texts ----------------------------------------------------------------------------------------

std::string MusicListLine(const Clip* clip) {
    if (clip == nullptr) return {};
    return "    " + clip->GetDescription() + "\t" + clip->GetFileMarkIn(false).Format() + "\t" +
           clip->GetDuration(false).Format() + "\t" + clip->GetStart(false).Format();
}

}  // namespace fw
