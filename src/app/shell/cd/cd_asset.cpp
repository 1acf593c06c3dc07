/*
 * Keeps a CD track playable by copying the stretch a clip needs into a working WAV file. Prepare
 * checks whether the present copy covers the clip, picks a new range, waits for the disc and
 * starts RunJob, either on a progress dialog's worker or directly. RunJob copies digitally or
 * records through the sound card, and throws the file away when that fails. The path and the range
 * describe the same copy and have to change together. The atomic flags _busy and _no_rip link the
 * job with the calls made around it: the first guards an unfinished file, the second carries both
 * cancellation and failure.
 */
#include "app/shell/cd/cd_asset.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>

#include "app/foundation/settings.h"
#include "app/model/assets/asset_manager.h"
#include "app/media/audio/cd_device.h"
#include "app/audio/wave_renderer.h"
#include "app/media/audio/xp_ripper.h"
#include "app/media/files/media_file.h"
#include "app/model/clip.h"
#include "app/model/midi_asset.h"
#include "app/shell/player/player.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "common/xml/xml_node.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/system/files.h"
#include "platform/ui/app.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(CdAsset, Asset, VERSIONABLE_SCHEMA | 2)
FW_IMPLEMENT_MEMCLASS(CdAsset, "CdAsset")

namespace {

constexpr int kCardPollMs = 1000;

// The copy's progress in the progress dialog.
class DialogProgress final : public RipProgress {
public:
    // The dialog may be null, as it is when Prepare runs the job without a window; every report is
    // then dropped.
    explicit DialogProgress(ProgressDlg* dialog) : _dialog(dialog) {}
    void SetRange(int low, int high) override {
        if (_dialog)
            _dialog->SetRange(low, high);
    }
    void SetStep(int step) override {
        if (_dialog)
            _dialog->SetStep(step);
    }
    void SetPosition(int position) override {
        if (_dialog)
            _dialog->SetProgress(position);
    }

private:
    ProgressDlg* _dialog;
};

// A new working-file name in the auxiliary folder that no file has yet.
std::string NewWorkingFile(const std::string& model) {
    // An empty name from the asset manager ends the search at once, and 10000 taken names also
    // give an empty result. Both copying methods treat empty as failure.
    for (int tries = 0; tries < 10000; ++tries) {
        const std::string path = GetAssetManager().MakeAuxiliaryFileName(model);
        if (path.empty() || !GetFileInfo(path))
            return path;
    }
    return {};
}

// The drive the settings name for copying CDs, else the CD device's.
std::string CaptureDrive() {
    std::string drive;
    if (Settings* settings = GetSettings())
        drive = settings->GetCdCaptureDrive();
    if (drive.empty())
        drive = GetCdDevice()->GetDriveLetter();
    // Only a bare letter is put in upper case: "d" becomes "D", while a longer text such as "d:"
    // passes unchanged.
    if (drive.size() == 1)
        drive[0] = char(std::toupper(static_cast<unsigned char>(drive[0])));
    return drive;
}

}  // namespace

CdAsset::CdAsset() = default;

CdAsset::CdAsset(const std::string& album_title, Timecode length, const std::string& disc_id, int track_index,
                 const std::string& song_title)
    : Asset(album_title, 0, length), _track_index(track_index), _song_title(song_title), _disc_id(disc_id) {}

// The atomic flags cannot be copied directly, so their values are loaded. With no path and a zero
// range, the copy has to be prepared for itself, and its start latency is unmeasured again.
CdAsset::CdAsset(const CdAsset& other)
    : Asset(other),
      ProgressDlgCallback(),
      MessageBoxCloseCondition(),
      _track_index(other._track_index),
      _song_title(other._song_title),
      _disc_id(other._disc_id),
      _no_rip(other._no_rip.load()),
      _format(other._format),
      _busy(other._busy.load()) {}

CdAsset::~CdAsset() = default;

RefObject* CdAsset::Clone() const { return new CdAsset(*this); }

// The order of the fields is the stored format. Archives of a schema below 2 end after the song
// title, so reading stops there and leaves the working file and range as they were; a new field
// needs a higher schema and a similar check.
void CdAsset::Serialize(CArchive& ar) {
    Asset::Serialize(ar);
    if (ar.IsStoring()) {
        ar << _disc_id << int32_t(_track_index) << _song_title;
        ar << _working_path << int32_t(_rip_length) << int32_t(_rip_start);
        return;
    }
    int32_t track = 0;
    ar >> _disc_id >> track >> _song_title;
    _track_index = track;
    if (ar.GetObjectSchema() < 2)
        return;
    int32_t length = 0, start = 0;
    std::string path;
    ar >> path >> length >> start;
    SetFile(path, 0);
    _rip_length = length;
    _rip_start = start;
}

std::string CdAsset::GetKindText(const Clip*) const { return AString::LoadResourceString(ids::kCdKind); }

std::string CdAsset::GetListLine(const Clip* clip) const { return MusicListLine(clip); }

// ---- The working file --------------------------------------------------------------------------

MediaFile* CdAsset::GetWorkingMedia() {
    if (_working_path.empty())
        return nullptr;
    if (!_working)
        _working = MediaFile::Create(_working_path, kAudioStream, 0);
    if (_working && !_working->IsOpen())
        _working = nullptr;
    if (!_working)
        _working_path.clear();
    return _working.Get();
}

void CdAsset::ResetTitle() {
    Settings* settings = GetSettings();
    if (!settings || _disc_id.empty()) return;
    const std::string title = settings->GetCdTitle(_disc_id);
    if (!title.empty()) _path = title;
}

// A CD asset has one file, so any index but 0 is ignored. The open media is released first,
// otherwise GetWorkingMedia would go on returning the previous file. The range is left alone:
// callers set or clear it themselves.
void CdAsset::SetFile(const std::string& path, int index) {
    if (index != 0)
        return;
    ReleaseMedia();
    _working_path = path;
}

// The busy test comes first so that a file still being written is not opened, which could also
// make GetWorkingMedia forget its path.
bool CdAsset::IsAvailable() { return !_busy && GetWorkingMedia() != nullptr; }

void CdAsset::Forget() {
    if (!_working_path.empty())
        std::remove(_working_path.c_str());
    SetFile({}, 0);
    _rip_start = 0;
    _rip_length = 0;
}

// The path stays, but with a zero range NeedsPreparation returns true for any clip that extends
// past frame 0, so a later permitted preparation copies again.
void CdAsset::DisableRip() {
    _no_rip = true;
    _rip_start = 0;
    _rip_length = 0;
}

// ---- Preparation -------------------------------------------------------------------------------

bool CdAsset::NeedsPreparation(const Clip* clip) {
    // A file that has vanished from the disk is forgotten here. During a job the path is kept,
    // because it is set before the copying code has created the file.
    if (!_working_path.empty() && !GetFileInfo(_working_path) && !_busy)
        SetFile({}, 0);
    if (_working_path.empty() || clip == nullptr)
        return true;
    const int32_t mark_in = clip->GetMarkIn();
    if (mark_in < int32_t(_rip_start))
        return true;
    // The copy must reach the clip's end. With a start of 200 and a length of 500 it ends at 700:
    // a clip marked in at 450 and lasting 250 fits exactly, one lasting 251 needs a new copy.
    return int32_t(_rip_start) + int32_t(_rip_length) < mark_in + int32_t(clip->GetDuration(false));
}

// Returns true only when a copy was made; false also covers a clip that is already served. After a
// failure or cancellation _no_rip blocks further attempts until force or ResetPreparation clears
// it.
bool CdAsset::Prepare(Clip* clip, bool force) {
    if (force)
        _no_rip = false;
    if (_no_rip || clip == nullptr || !NeedsPreparation(clip))
        return false;
    const int32_t margin = kMarginSeconds * Timecode::GetFramesPerSecond();
    const int32_t mark_in = clip->GetMarkIn();
    // At 25 frames a second the margin is 250 frames. A mark-in of 1000 and a duration of 500 give
    // start 750 and length 750, ending at 1500 with the clip. A mark-in of 100 gives start 0 and
    // still length 750, past the clip's end at 600. The length is then cut at the asset's end and
    // never goes below zero.
    const int32_t start = std::max(0, mark_in - margin);
    int32_t length = margin + int32_t(clip->GetDuration(false));
    const int32_t last = int32_t(GetInPoint()) + int32_t(GetDuration());
    length = std::max(0, std::min(length, last - start));
    ReleaseMedia();
    _rip_start = start;
    _rip_length = length;
    if (!WaitForDisc()) {
        DisableRip();
        return false;
    }
    CWnd* main = AfxGetMainWnd();
    if (main != nullptr && main->IsWindowVisible()) {
        char text[1024];
        std::snprintf(text, sizeof(text), "%s [ %s ]", _song_title.c_str(), GetPath().c_str());
        ProgressDlg dialog(AString::LoadResourceString(ids::kCdPrepareTitle), text, this, main);
        dialog.SetTellsFailure(false);
        dialog.DoModal();
    } else {
        // Without a window (a script or a test) the job runs here.
        RunJob(nullptr);
    }
    return !_no_rip;
}

// Repeats until the wanted disc is found or the user gives up; a different disc brings the
// question back. Passing this object to the message box lets ShouldClose end the box when a disc
// becomes readable.
bool CdAsset::WaitForDisc() {
    CdDevice* device = GetCdDevice();
    CWnd* main = AfxGetMainWnd();
    const bool can_ask = main != nullptr && main->IsWindowVisible();
    for (;;) {
        if (device->IsDiscInserted(_disc_id))
            return true;
        // Nobody to put the disc in.
        if (!can_ask)
            return false;
        device->Eject();
        char text[1024];
        std::snprintf(text, sizeof(text), AString::LoadResourceString(ids::kCdInsertDisc).c_str(), GetPath().c_str(),
                      CaptureDrive().c_str());
        const int answer = ShowMessageBox(text, {}, MB_OKCANCEL, main, this);
        // The load request precedes the test of the answer, so it is made after a refusal as well.
        device->Load();
        if (answer != IDOK)
            return false;
    }
}

bool CdAsset::ShouldClose() { return GetCdDevice()->MediaPresent(); }

void CdAsset::Run(ProgressDlg* dialog) { RunJob(dialog); }

void CdAsset::RunJob(ProgressDlg* dialog) {
    _busy = true;
    if (dialog) {
        dialog->SetRange(0, int32_t(_rip_length));
        dialog->SetStep(1);
    }
    Settings* settings = GetSettings();
    const std::string drive = CaptureDrive();
    // The drive is selected only if the settings allow digital copying or there are no settings.
    // If the selection fails, the job falls back to recording through the card.
    const bool digital = (!settings || settings->IsDefaultCdCaptureInput()) && GetCdRipper()->SelectDrive(drive);
    const bool made = digital ? RipDigitally(dialog, drive) : RecordThroughCard(dialog);
    if (!made) {
        // A partial copy must not pass for the range later.
        _no_rip = true;
        Forget();
    }
    // The flag drops only after a failed file has been forgotten, so IsAvailable cannot offer it.
    // The dialog is told last, with 0 for success and 1 for failure.
    _busy = false;
    if (dialog)
        dialog->PostMessage(MSG_PROGRESS_DONE, made ? 0 : 1, 0);
}

bool CdAsset::RipDigitally(ProgressDlg* dialog, const std::string& drive) {
    const std::string path = NewWorkingFile(AString::LoadResourceString(ids::kWaveFileExtension));
    if (path.empty())
        return false;
    CdDevice* device = GetCdDevice();
    // The ripper's start counts from the first track, not from the start of the disc. With the
    // first track at 2000 ms, this one at 182000 and a range starting 30 seconds in, it is 210000.
    const DWORD start = device->GetTrackPosition(_track_index) - device->GetTrackPosition(0) +
                        DWORD(_rip_start.ToMilliseconds());
    DialogProgress progress(dialog);
    // The path is recorded before copying so that Forget can find and delete a partial file.
    SetFile(path, 0);
    const bool ripped = GetCdRipper()->Rip(drive, path, start, DWORD(_rip_length.ToMilliseconds()), &progress);
    if (!ripped)
        TracePrintf("CdAsset: track %d of \"%s\" was not copied\n", _track_index + 1, GetPath().c_str());
    // A cancellation that arrives as the ripper finishes still counts as failure.
    return ripped && !_no_rip;
}

namespace {

// The movie's player falls silent before the sound card records the disc; from a worker the stop
// runs on the UI thread, which the worker waits for a while.
void StopPlayer() {
    const auto stop = [] {
        if (Player* player = Player::GetCurrent())
            player->OnStop();
    };
    if (IsUiThread()) {
        stop();
        return;
    }
    // The promise is shared because the wait ends after two seconds: the queued call may run
    // later, when this function has already returned, and must still have a valid promise to set.
    auto stopped = std::make_shared<std::promise<void>>();
    std::future<void> done = stopped->get_future();
    RunOnUiThread([stop, stopped] {
        stop();
        stopped->set_value();
    });
    done.wait_for(std::chrono::seconds(2));
}

}  // namespace

bool CdAsset::RecordThroughCard(ProgressDlg* dialog) {
    StopPlayer();
    const std::string path = NewWorkingFile(AString::LoadResourceString(ids::kWaveFileExtension));
    if (path.empty())
        return false;
    Settings* settings = GetSettings();
    const auto value = [&](const char* name, int32_t fallback) {
        return settings ? settings->GetInt(HKEY_CURRENT_USER, "Make tape", name, fallback, false) : fallback;
    };
    const WORD channels = WORD(value("CD audio channels", 2));
    const WORD bits = WORD(value("CD audio bits", 16));
    const DWORD rate = DWORD(value("CD audio rate", 44100));
    // The defaults of 2 channels, 16 bits and 44100 samples a second give 4 bytes per sample frame
    // and 176400 bytes a second.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, channels, rate, rate * channels * bits / 8, WORD(channels * bits / 8), bits, 0};
    SetFile(path, 0);
    WaveRenderer renderer;
    renderer.SetFileName(path);
    renderer.SetWaveFormat(&format);
    if (!renderer.PrepareCd(_track_index, _rip_start, _rip_length) || !renderer.Build() || !renderer.Record())
        return false;
    // Cancellation is noticed between sleeps, so it can take about a second to act. Progress is
    // capped at the range's length because the recorder's elapsed count may run past it.
    while (renderer.IsRunning() && !_no_rip) {
        Clock::SleepMs(kCardPollMs);
        int32_t frames = 0;
        if (dialog && renderer.GetElapsed(&frames))
            dialog->SetProgress(std::min(frames, int32_t(_rip_length)));
    }
    renderer.Stop();
    return !_no_rip && GetFileInfo(path).has_value();
}

// The flag is set before the ripper is stopped, so RipDigitally sees it once Rip returns. The same
// flag ends the polling loop when the card is recording.
void CdAsset::Cancel(ProgressDlg*) {
    DisableRip();
    GetCdRipper()->Stop();
}

// ---- The drive ---------------------------------------------------------------------------------

int CdAsset::GetStartLatency() {
    CdDevice* device = GetCdDevice();
    // A negative value means not yet measured. If the device does not open, -1 is returned and the
    // next call tries again. MCI numbers tracks from 1, hence the added one.
    if (_start_latency < 0 && device->Open())
        _start_latency = device->MeasureStartLatency(MciDevice::MakeTMSF(_track_index + 1, 0), MCI_FORMAT_TMSF);
    return _start_latency;
}

bool CdAsset::IsOnDrive() { return GetCdDevice()->IsDiscInserted(_disc_id); }

// ---- XML ---------------------------------------------------------------------------------------

bool CdAsset::WriteToXml(XmlNode* element) {
    if (element == nullptr)
        return false;
    WriteClipXml(element, _working_path, GetWorkingMedia());
    if (!_disc_id.empty())
        element->AppendChild("CDId", _disc_id);
    if (!GetPath().empty())
        element->AppendChild("AlbumTitle", GetPath());
    // XML numbers tracks from 1: index 3 is written as 4 and read back as 3.
    element->AppendChild("TrackNumber", std::to_string(_track_index + 1));
    if (!_song_title.empty())
        element->AppendChild("SongTitle", _song_title);
    return true;
}

bool CdAsset::ReadFromXml(XmlNode* element) {
    if (element == nullptr)
        return false;
    std::string text;
    if (ReadClipXml(element, &text))
        SetFile(text, 0);
    text.clear();
    if (element->GetChildText("AlbumTitle", text))
        SetWorkingFile(text);
    text.clear();
    if (element->GetChildText("CDId", text))
        _disc_id = text;
    text.clear();
    if (element->GetChildText("SongTitle", text))
        _song_title = text;
    text.clear();
    if (element->GetChildText("TrackNumber", text)) {
        const int number = std::atoi(text.c_str());
        // Text that is not a number converts to 0, which leaves the present index untouched.
        if (number > 0)
            _track_index = number - 1;
    }
    return true;
}

}  // namespace fw
