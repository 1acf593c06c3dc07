/*
 * Supplies the default behaviour that output devices inherit. The format and file-type answers all
 * derive from GetCompressionName, so overriding that one method changes them together. SetClipList
 * turns a clip list into ListAdd calls between ListBegin and ListEnd, and LoadFile wraps a single
 * file in a one-clip movie and sends it down the same path, once for pictures and once for sound.
 * The remaining helpers hide the player's video window and tell the player panel that playback has
 * ended.
 */
#include "app/capture/outputter.h"

#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/clip_iterator.h"
#include "app/model/clip_list.h"
#include "app/model/movie_format.h"
#include "app/model/scene.h"
#include "app/model/track_info.h"
#include "app/foundation/capture_services.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/graph/preview_graph.h"
#include "app/uikit/player_panel.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

IMPLEMENT_SERIAL(Outputter, RefObject, VERSIONABLE_SCHEMA | 1)

Outputter* Outputter::Clone() const {
    auto* copy = new Outputter;
    CopyFieldsTo(*copy);
    return copy;
}

// The window pointer is shared with the copy, not duplicated. Fields added by a derived class are
// not covered here, and a new base field has to be added by hand.
void Outputter::CopyFieldsTo(Outputter& copy) const {
    copy._name = _name;
    copy._type = _type;
    copy._video_window = _video_window;
    copy._list_time = _list_time;
    copy._position = _position;
    copy._seek_mode = _seek_mode;
    copy._reposition = _reposition;
}

// Without a DV compression name the result is empty, which IsAviOutput answers with true and
// IsMpegOutput with false.
std::string Outputter::GetCompressionName() { return CapturerDvCompressionName().value_or(std::string()); }

void Outputter::InitMovieFormat(MovieFormat& format, void*) {
    // The defaults go in first, so that the settings below are laid over them.
    format.SetDefaults();
    const std::string video = GetCompressionName();
    format.SetVideoCompression(video);
    // The text may stand anywhere in the name: "MPEG-2" gives "MPEG" sound, while "DV" gets the
    // compressor list's default.
    format.SetAudioCompression(video.find("MPEG") != std::string::npos ? std::string("MPEG")
                                                                        : GetCompressors().GetDefaultAudioCompression());
    format.SetPcm(48000, 16, 2);
}

bool Outputter::AdjustMovieFormat(MovieFormat& format, void*) {
    const std::string video = GetCompressionName();
    format.SetVideoCompression(video);
    // Needs the exact name "DV"; the rate follows the PAL or non-PAL state the format already has.
    if (video == "DV") format.SetStandardFrameRate(format.IsPal());
    return true;
}

bool Outputter::IsAviOutput() {
    const std::string name = GetCompressionName();
    if (name.empty()) return true;
    // A name that the compressor list does not know gives null, and such an output counts as
    // neither AVI nor MPEG.
    Compressor* compressor = GetCompressors().FindByName(name);
    return compressor && compressor->IsAviCodec();
}

bool Outputter::IsMpegOutput() {
    const std::string name = GetCompressionName();
    if (name.empty()) return false;
    Compressor* compressor = GetCompressors().FindByName(name);
    return compressor && compressor->IsMpeg();
}

int Outputter::GetDefaultPausePlayPreroll() { return CanRecordToTape() ? 1900 : 0; }

std::string Outputter::GetDefaultExtension() { return AString::LoadResourceString(ids::kMovieFileExtension); }
std::string Outputter::GetFileFilter() { return AString::LoadResourceString(ids::kMovieFileFilter); }
std::string Outputter::GetPanelPrompt() { return AString::LoadResourceString(ids::kOutputReady); }
std::string Outputter::GetPanelStartMessage() { return AString::LoadResourceString(ids::kOutputRunning); }

Timecode* Outputter::GetPosition(Timecode* out) {
    if (out) *out = _position;
    return out;
}

bool Outputter::CanSeek() {
    // Seeking is refused only when all the conditions hold together: a tape device, settings
    // present, auto-record on and playback running. Without settings, auto-record counts as off.
    Settings* settings = GetSettings();
    // A deck that records the movie as it plays cannot be moved under it.
    return !(CanRecordToTape() && settings && settings->GetAutoRecord() != 0 && IsPlaying());
}

bool Outputter::SetClipList(ClipList* clips, int kind) {
    ListBegin();
    // A null list still produces the ListBegin and ListEnd pair, which describes an empty list.
    if (clips) {
        ClipIterator it(*clips, track::kAll);
        for (Clip* clip = it.First(); clip; clip = it.Next()) {
            // Times are handed over in DirectShow reference time, where one second is 10,000,000
            // units. The kind is passed through unchanged and does not filter the clips.
            ListAdd(clip->GetName(), clip->GetMarkIn().ToReferenceTime(), clip->GetDuration(false).ToReferenceTime(),
                    kind);
        }
    }
    ListEnd();
    return true;
}

bool Outputter::LoadFile(const std::string& path) {
    RefPtr<Clip> clip = Scene::CreateClipForFile(path, track::kVideo1);
    // A file that gives no clip, or one without length, is refused before the device's list is
    // touched.
    if (!clip || clip->GetDuration(false) <= 0) return false;
    // This function's reference ends on return, so an override of SetClipList that needs the clips
    // later must hold its own.
    RefPtr<ClipList> movie = new ClipList;
    movie->AddTail(clip.Get());
    movie->UpdateTimes();
    // The order matters and the first failure ends the chain: the old list is reset, both kinds
    // are filled, and only then are the clips loaded.
    return ListReset() && SetClipList(movie.Get(), kVideoList) && SetClipList(movie.Get(), kAudioList) &&
           LoadClips();
}

void Outputter::ShowOverlay() {
    if (PlayerPanel* player = GetPlayerPanel()) player->ShowVideoWindow(true, true, nullptr);
}

void Outputter::HidePlayerVideo(bool stop_preview) {
    PlayerPanel* player = GetPlayerPanel();
    if (!player)
        return;
    if (stop_preview)
        if (PreviewGraph* preview = player->GetGraph()) {
            preview->Stop();
            OAFilterState state = 0;
            // Stopping a graph may finish later than the call, so the state is queried with a
            // timeout of 2000 ms, which lets the stop settle before the window is hidden.
            preview->GetState(2000, &state);
        }
    if (CWnd* window = player->ShowVideoWindow(true, true, nullptr))
        window->ShowWindow(SW_HIDE);
}

void Outputter::NotifyPlaybackDone() {
    if (PlayerPanel* player = GetPlayerPanel())
        player->Window()->PostMessage(PlayerPanel::kMsgEndOfPlayee, 0, 0);
}

// The base accepts every entry and keeps none; a device with an edit list of its own overrides
// this.
bool Outputter::ListAdd(const std::string&, int64_t, int64_t, int) { return true; }

bool Outputter::ListEnd() {
    TracePrintf("Outputter::ListEnd\n");
    return true;
}

}  // namespace fw
