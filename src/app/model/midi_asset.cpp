#include "app/model/midi_asset.h"

#include <cstdio>

#include "app/foundation/settings.h"
#include "app/media/assets/asset_manager.h"
#include "app/media/audio/wave_renderer.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "common/bitmap/dib.h"
#include "platform/multimedia/midi_synth.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/system/files.h"
#include "platform/ui/app.h"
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
    if (_wave_file && !_wave_file->IsOpen()) _wave_file = nullptr;
    return _wave_file.Get();
}

void MidiAsset::SetWavePath(const std::string& path) {
    ReleaseMedia();
    _wave_path = path;
}

bool MidiAsset::NeedsPreparation(const Clip* clip) {
    if (clip == nullptr || _render_failed) return false;
    if (!_wave_path.empty() && !GetFileInfo(_wave_path)) SetWavePath({});
    const int32_t mark_in = clip->GetMarkIn();
    const int32_t end = mark_in + int32_t(clip->GetDuration(false));
    return _wave_path.empty() || mark_in < int32_t(_render_start) ||
           int32_t(_render_start) + int32_t(_render_length) < end;
}

bool MidiAsset::Prepare(Clip* clip, bool restart) {
    if (restart) {
        _render_cancelled = false;
        _render_failed = false;
    }
    if (_render_cancelled || !NeedsPreparation(clip)) return false;
    clip->SetWaveformData(nullptr);
    ReleaseMedia();
    _render_start = clip->GetMarkIn();
    _render_length = clip->GetDuration(false);
    _render_error.clear();
    MidiRenderCallback job(this);
    CWnd* main = AfxGetMainWnd();
    const bool window = main != nullptr && main->IsWindowVisible();
    bool made = false;
    if (window) {
        ProgressDlg dialog(AString::LoadResourceString(ids::kMidiRenderTitle), GetPath(), &job, main);
        dialog.DoModal();
        made = !dialog.GetFailed() && !_render_cancelled && !_wave_path.empty();
    } else {
        // Without a window (a script or a test) the job runs here.
        made = DoRender(nullptr);
    }
    if (made) return true;
    // A partial file must not pass for a recording of the part.
    SetWavePath({});
    _render_start = 0;
    _render_length = 0;
    if (!_render_cancelled) {
        // Tried once: the clip stays silent until its preparation is started again.
        _render_failed = true;
        TracePrintf("MidiAsset: %s not recorded: %s\n", GetPath().c_str(), _render_error.c_str());
    }
    return false;
}

std::string MidiAsset::GetFailureText() const {
    char text[1024];
    std::snprintf(text, sizeof(text), AString::LoadResourceString(ids::kMidiRenderFailed).c_str(),
                  _render_error.c_str());
    return text;
}

bool MidiAsset::DoRender(ProgressDlg* dialog) {
    const int32_t length = _render_length;
    if (dialog) {
        dialog->SetRange(0, length);
        dialog->SetStep(1);
    }
    if (Settings* settings = GetSettings()) midi::SetSoundFont(settings->GetSoundFont());
    if (!midi::LoadSynth(&_render_error)) return false;
    std::string path;
    for (int tries = 0; tries < 10000; ++tries) {
        path = GetAssetManager().MakeAuxiliaryFileName(AString::LoadResourceString(ids::kWaveFileExtension));
        if (path.empty() || !GetFileInfo(path)) break;
    }
    if (path.empty()) {
        _render_error = "The working-files folder has no room for a new file.";
        return false;
    }
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    bool ok = false;
    {
        WaveRenderer renderer;
        renderer.SetFileName(path);
        renderer.SetWaveFormat(&format);
        renderer.PrepareMidi(GetPath(), _render_start, _render_length);
        if (!renderer.Build()) {
            _render_error = "The file " + GetPath() + " does not play as MIDI music.";
        } else if (!renderer.Record()) {
            _render_error = "The recording of the synthesiser's sound did not start.";
        } else {
            while (renderer.IsRunning() && !_render_cancelled) {
                Clock::SleepMs(kPollMs);
                int32_t frames = 0;
                if (dialog && renderer.GetElapsed(&frames)) dialog->SetProgress(std::min(frames, length));
            }
            renderer.Stop();
            ok = !_render_cancelled;
        }
    }
    if (!ok || !GetFileInfo(path)) {
        if (ok) _render_error = "The recording was not written.";
        std::remove(path.c_str());
        return false;
    }
    SetWavePath(path);
    return GetAudioMediaFile() != nullptr;
}

void MidiRenderCallback::Run(ProgressDlg* dialog) {
    const bool ok = _asset->DoRender(dialog);
    if (!dialog) return;
    // A recording the user stopped did not fail: the dialog closes on that one press. A failed one
    // stays open with the reason.
    const bool failed = !ok && !_asset->IsRenderCancelled();
    if (failed) dialog->SetDlgItemText(ProgressDlg::kTextControl, _asset->GetFailureText());
    dialog->PostMessage(MSG_PROGRESS_DONE, failed ? 1 : 0, 0);
}

void MidiRenderCallback::Cancel(ProgressDlg*) {
    _asset->CancelRender();
}

// ---- Texts ----------------------------------------------------------------------------------------

std::string MusicListLine(const Clip* clip) {
    if (clip == nullptr) return {};
    return "    " + clip->GetDescription() + "\t" + clip->GetFileMarkIn(false).Format() + "\t" +
           clip->GetDuration(false).Format() + "\t" + clip->GetStart(false).Format();
}

}  // namespace fw
