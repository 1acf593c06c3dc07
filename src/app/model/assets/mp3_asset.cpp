/*
 * Decodes the stretch of an MP3 that a clip uses into a wave file, and tells when that wave no
 * longer fits the clip or the source. RenderWave drives the work: NeedsRender checks the present
 * wave, SetRenderRange picks the frames, and DoRender runs a DirectShow filter graph, either
 * directly or through the progress dialog's job. These steps share the wave path, the render range
 * and the cancel flag. A failed render sets that flag just as the user's cancel does, and while it
 * is set no new render starts. The remaining code reads the tag texts, stores them in archive and
 * XML, and builds the display texts from them.
 */
#include "app/model/assets/mp3_asset.h"

#include <unistd.h>

#include "app/model/assets/asset_manager.h"
#include "app/model/audio/waveform_data.h"
#include "app/media/files/media_file.h"
#include "app/media/files/mp3_info.h"
#include "app/media/files/sound_kind.h"
#include "app/model/clip.h"
#include "app/foundation/astring.h"
#include "common/bitmap/dib.h"
#include "common/graph/egraph.h"
#include "common/xml/xml_node.h"
#include "components/wavetransform/wave_transform.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/system/files.h"
#include "resources/string_ids.h"

namespace fw {

// The number 3 is the newest layout that Serialize writes; raise it together with a new branch
// there. VERSIONABLE_SCHEMA lets objects of an older schema reach Serialize instead of being
// refused.
IMPLEMENT_SERIAL(MP3Asset, Asset, VERSIONABLE_SCHEMA | 3)

FW_IMPLEMENT_MEMCLASS(MP3Asset, "MP3Asset")

namespace {

// The storyboard's frame pictures, each loaded once by name and shared.
Dib* FramePicture(bool selected) {
    // The statics hold a reference for the rest of the program's run, so callers get a borrowed
    // pointer. A picture that failed to load stays invalid and is tried again at the next call.
    static RefPtr<Dib> normal = new Dib;
    static RefPtr<Dib> chosen = new Dib;
    Dib* picture = selected ? chosen.Get() : normal.Get();
    if (!picture->IsValid()) picture->LoadResource(selected ? "ALBUM_SNAPSHOT_MP3_SELECTED" : "ALBUM_SNAPSHOT_MP3");
    return picture;
}

// The attribute names of the tag texts in the XML form, in the order of the members.
constexpr const char* kTagAttributes[] = {"ContentType", "RecordingYear", "AlbumTitle",
                                          "TrackNumber", "Artist",        "SongTitle"};

}  // namespace

MP3Asset::MP3Asset() = default;

// When the path is empty or the analysis fails, the tags stay empty and the file length stays 0,
// which NeedsRender takes as "not measured".
MP3Asset::MP3Asset(const std::string& path) : Asset(path, 0, 0) {
    if (path.empty()) return;
    Mp3Info info(path);
    if (!info.Analyze()) return;
    const int64_t duration = info.GetDuration();
    // Reference time counts units of 100 ns, while the asset keeps whole frames: at 25 frames a
    // second, 10,000,000 units become 25.
    _duration = Timecode::FromReferenceTimeRounded(duration);
    _content_type = info._genre;
    _recording_year = info._year;
    _album_title = info._album;
    _track_number = info._track;
    _artist = info._artist;
    _song_title = info._title;
    _file_length = uint64_t(info.GetFileLength());
}

// The tag texts go along with the copy: a copy shows the same song in the album.
MP3Asset::MP3Asset(const MP3Asset& other)
    : Asset(other),
      _render_cancelled(other._render_cancelled.load()),
      _wave_format(other._wave_format),
      _content_type(other._content_type),
      _recording_year(other._recording_year),
      _album_title(other._album_title),
      _track_number(other._track_number),
      _artist(other._artist),
      _song_title(other._song_title),
      _file_length(other._file_length) {}

MP3Asset::~MP3Asset() = default;

// The copy constructor takes over neither the wave path nor the render range. A clone therefore
// starts without music of its own, and its NeedsRender answers true until it has rendered, so two
// assets do not come to share one wave file this way.
RefObject* MP3Asset::Clone() const {
    return new MP3Asset(*this);
}

void MP3Asset::Serialize(CArchive& ar) {
    Asset::Serialize(ar);
    // Storing and loading both walk this array, so its order is part of the archive layout.
    std::string* tags[] = {&_content_type, &_recording_year, &_album_title, &_track_number, &_artist, &_song_title};
    if (ar.IsStoring()) {
        ar << _wave_path;
        ar << int32_t(_render_length) << int32_t(_render_start);
        for (std::string* tag : tags) ar << *tag;
        // The length travels as a double, which is exact for whole numbers up to 2 to the power of
        // 53, far above real file sizes.
        ar << double(_file_length);
        return;
    }
    const UINT schema = ar.GetObjectSchema();
    // Schema 1 holds nothing beyond the base part, schema 2 adds the wave path and range, and
    // schema 3 the tags and file length. Reading a field the stored schema lacks would consume
    // bytes of the next object.
    if (schema < 2) return;
    int32_t length = 0, start = 0;
    ar >> _wave_path;
    ar >> length >> start;
    _render_length = length;
    _render_start = start;
    if (schema >= 3) {
        for (std::string* tag : tags) ar >> *tag;
        double bytes = 0;
        ar >> bytes;
        // A length no count can hold (damage) reads as unknown; NaN fails both tests.
        _file_length = bytes > 0 && bytes < 18446744073709551616.0 ? uint64_t(bytes) : 0;
    }
}

// ---- Texts ------------------------------------------------------------------------------------

std::string MP3Asset::GetKindText(const Clip*) const {
    return AString::LoadResourceString(ids::kMp3KindName);
}

std::string MP3Asset::GetLabel() const {
    if (!_artist.empty()) return _artist + " - " + _song_title;
    if (!_song_title.empty()) return _song_title;
    // The file's title, as every other sound's name is shown: no folder and no extension.
    return FileTitleOf(GetPath());
}

std::string MP3Asset::GetInfoText(const Clip* clip) const {
    std::string text;
    if (!_artist.empty()) text = AString::LoadResourceString(ids::kMp3ArtistLabel) + " " + _artist;
    if (!_song_title.empty()) {
        if (!text.empty()) text += "\n";
        text += AString::LoadResourceString(ids::kMp3TitleLabel) + " " + _song_title;
    }
    // With neither tag present the label falls back to the file's title, so the text does not
    // begin with an empty line.
    if (_artist.empty() && _song_title.empty()) text = GetLabel();
    text.append("\n").append(AString::LoadResourceString(ids::kDurationLabel)).append(" = ");
    // The duration shown is the clip's, not the whole file's; without a clip the text ends after
    // the equals sign.
    if (clip != nullptr) text += clip->GetDuration(false).FormatShort();
    return text;
}

std::string MP3Asset::GetListText(const Clip* clip) const {
    if (clip == nullptr) return {};
    return "    " + clip->GetDescription() + "\t" + clip->GetFileMarkIn(false).Format() + "\t" +
           clip->GetDuration(false).Format() + "\t" + clip->GetStart(false).Format();
}

Dib* MP3Asset::GetSelectedFrame() {
    return FramePicture(true);
}

Dib* MP3Asset::GetUnselectedFrame() {
    return FramePicture(false);
}

// ---- The wave file ----------------------------------------------------------------------------

MediaFile* MP3Asset::GetAudioFile() {
    if (_wave_path.empty()) return nullptr;
    // Opened at the first request and kept for later ones. The asset holds the reference, so
    // ReleaseMediaFiles may end the life of a pointer handed out here.
    if (!_wave_file) _wave_file = MediaFile::Create(_wave_path, kAudioStream, 0);
    // A file that did not open is dropped rather than kept, so the next call tries again.
    if (_wave_file && !_wave_file->IsOpen()) _wave_file = nullptr;
    return _wave_file.Get();
}

void MP3Asset::ReleaseMediaFiles() {
    _wave_file = nullptr;
}

void MP3Asset::SetWavePath(const std::string& path) {
    // The cached file belongs to the old path; if it were kept, GetAudioFile would go on returning
    // the old sound. The render range is left alone, and so is the old file on disk.
    ReleaseMediaFiles();
    _wave_path = path;
}

// More than a question: it may drop the wave path, update the measured length and clear the clip's
// waveform data.
bool MP3Asset::NeedsRender(Clip* clip) {
    if (clip == nullptr) return false;
    // The wave lies in a temporary folder and may have vanished since it was made, for instance
    // between two sessions of a saved project.
    if (!_wave_path.empty() && !GetFileInfo(_wave_path)) SetWavePath({});
    // Music prepared from another file than the one the clip names now (the MP3 was replaced since:
    // its length differs from the one measured, or it was written after the music) is prepared anew.
    if (!_wave_path.empty()) {
        const auto mp3 = GetFileInfo(GetPath());
        const auto wave = GetFileInfo(_wave_path);
        // A length of 0 means it was never measured, so only the modification times count then.
        // Taking over the new size afterwards keeps the next wave from being rejected for the same
        // difference.
        if (mp3 && wave && ((_file_length != 0 && mp3->size != _file_length) || mp3->modified > wave->modified)) {
            SetWavePath({});
            _file_length = mp3->size;
        }
    }
    const int32_t mark_in = clip->GetMarkIn();
    const int32_t end = mark_in + int32_t(clip->GetDuration(false));
    // The wave must cover the clip's whole stretch. With a wave from frame 0 of length 1000, a
    // clip with mark-in 250 and duration 500 ends at 750 and needs no render; lengthened to 800 it
    // ends at 1050 and does.
    if (!_wave_path.empty() && mark_in >= int32_t(_render_start) &&
        int32_t(_render_start) + int32_t(_render_length) >= end)
        return false;
    clip->SetWaveformData(nullptr);
    return true;
}

// Puts the margin on both sides of the clip's stretch, so small later trims still fit the wave. At
// 25 frames a second the margin is 250 frames: mark-in 1000 and duration 500 give start 750 and
// length 1000.
void MP3Asset::SetRenderRange(const Clip* clip) {
    const int32_t fps = Timecode::GetFramesPerSecond();
    int32_t before = kMarginSeconds * fps;
    const int32_t after = kMarginSeconds * fps;
    const int32_t mark_in = clip->GetMarkIn();
    int32_t start = mark_in - before;
    // Before the file's beginning there is nothing to decode, so the front margin shrinks to what
    // exists. Mark-in 100 gives start 0, front margin 100 and, for duration 500, length 850;
    // keeping the full 250 would move the end 150 frames too far.
    if (start < 0) {
        start = 0;
        before = mark_in;
    }
    int32_t length = before + int32_t(clip->GetDuration(false)) + after;
    const int32_t last = int32_t(GetInPoint()) + int32_t(GetDuration());
    // Cuts the range at the end of the asset: start 750 and length 1000 with the end at 1600 leave
    // 850. A start beyond the end gives 0, not a negative length.
    if (start + length > last) length = std::max(last - start, 0);
    _render_start = start;
    _render_length = length;
}

// True only when a new wave was made. False also covers a wave that already fits and a cancel flag
// still set from before, so it does not by itself mean failure. Pass reset to try again after a
// cancel or a failed render.
bool MP3Asset::RenderWave(Clip* clip, bool reset) {
    if (reset) ClearCancelled();
    if (_render_cancelled != 0 || !NeedsRender(clip)) return false;
    // Closes the old wave before the range changes, since playback places the clip by the start of
    // the range.
    ReleaseMediaFiles();
    SetRenderRange(clip);
    MP3RenderCallback job(this);
    if (const std::optional<bool> failed =
            RunJobOverMainWindow(AString::LoadResourceString(ids::kMp3RenderTitle), GetLabel(), &job)) {
        // A failure is recorded in the cancel flag, so calls without reset do not repeat a render
        // that has just failed.
        if (*failed) _render_cancelled = 1;
    } else if (!DoRender(nullptr)) {
        // Without a window (a script or a test) the job runs here.
        _render_cancelled = 1;
    }
    if (_render_cancelled != 0) {
        // A partial file must not pass for a rendering of the range.
        SetWavePath({});
        // A cancel has already cleared the range, but a failure arrives here with the one
        // SetRenderRange chose.
        _render_start = 0;
        _render_length = 0;
    }
    return _render_cancelled == 0;
}

// Only leaves a signal. The loop in DoRender sees the flag after its current wait of at most
// kPollMs, stops the graph and returns false; RenderWave then drops the wave path.
void MP3Asset::CancelRender() {
    _render_cancelled = 1;
    _render_start = 0;
    _render_length = 0;
}

// Expects the range from SetRenderRange. It leaves the cancel flag untouched on failure; the
// caller turns a false result into that state and discards the partial wave.
bool MP3Asset::DoRender(ProgressDlg* dialog) {
    if (dialog) {
        SetJobRange(dialog, 0, int32_t(_render_length));
        SetJobStep(dialog, 1);
    }
    // Cleared ahead of the first early return, so FailureCause cannot report the finding of an
    // earlier render.
    _decoded_nothing = false;
    // A file that holds no sound the decoder takes would render as silence.
    if (!UnplayableMp3Reason(GetPath()).empty()) return false;
    std::string path;
    // Asks for names until one is not yet on disk, so that an existing file is not overwritten. An
    // empty name ends the search and fails the render below.
    for (int tries = 0; tries < 10000; ++tries) {
        path = GetAssetManager().MakeAuxiliaryFileName(AString::LoadResourceString(ids::kWaveFileExtension));
        if (path.empty() || !GetFileInfo(path)) break;
    }
    SetWavePath(path);
    if (path.empty()) return false;

    EGraphBuilder graph;
    if (!graph.CoCreateInstance()) return false;
    EFilter source, splitter, decoder, transform, writer;
    try {
        source.CoCreateInstance(graph, CLSID_AsyncReader, "File Source", 0);
        splitter.CoCreateInstance(graph, CLSID_MPEG1Splitter, "MPEG1 Splitter", 0);
        decoder.CoCreateInstance(graph, CLSID_MP3Decoder, "MP3 Decoder", 0);
        transform.CoCreateInstance(graph, wavetransform::CLSID_WaveTransform, "Wave Transform", 0);
        writer.CoCreateInstance(graph, CLSID_FileWriter, "File writer", 0);
    } catch (ComException* error) {
        // The exception is thrown as a pointer, so the handler owns it and must delete it.
        delete error;
        return false;
    }
    if (!source.IsValid() || !splitter.IsValid() || !decoder.IsValid() || !transform.IsValid() || !writer.IsValid())
        return false;

    bool ok = true;
    ComPtr<IFileSourceFilter> source_if;
    ComPtr<IFileSinkFilter> file_sink;
    ok = SUCCEEDED(source.RawQueryInterface(IFileSourceFilter::kIid, source_if.ReleaseAndGetVoidAddress())) &&
         SUCCEEDED(writer.RawQueryInterface(IFileSinkFilter::kIid, file_sink.ReleaseAndGetVoidAddress()));
    if (ok) {
        const std::u16string mp3 = Utf8ToUtf16(GetPath());
        const std::u16string wave = Utf8ToUtf16(_wave_path);
        // Both names have to be set before the pins are connected: the source offers its stream
        // only once a file is loaded.
        ok = !CheckHResult(source_if->Load(mp3.c_str(), nullptr), "MP3Asset::DoRender, source_if->Load()") &&
             !CheckHResult(file_sink->SetFileName(wave.c_str(), nullptr),
                           "MP3Asset::DoRender, file_sink->SetFileName())");
    }
    // The chain runs source, splitter, decoder, transform, writer. ConnectDirect joins two pins
    // without putting other filters between them, so a pair that does not agree fails here.
    ok = ok && graph.ConnectDirect(source.GetOutputPin(0), splitter.GetInputPin(0), nullptr, 0) &&
         graph.ConnectDirect(splitter.GetOutputPin(0), decoder.GetInputPin(0), nullptr, 0) &&
         graph.ConnectDirect(decoder.GetOutputPin(0), transform.GetInputPin(0), nullptr, 0) &&
         graph.ConnectDirect(transform.GetOutputPin(0), writer.GetInputPin(0), nullptr, 0);

    ComPtr<IMediaControl> media_control;
    ComPtr<IMediaEvent> media_event;
    ComPtr<IMediaSeeking> transform_seeking;
    ComPtr<IMediaSeeking> media_seeking;
    ComPtr<IMediaFilter> media_filter;
    if (ok) {
        ok = !CheckHResult(graph.RawQueryInterface(IMediaControl::kIid, media_control.ReleaseAndGetVoidAddress()),
                           "MP3Asset::DoRender, QueryInterface(IID_IMediaControl)") &&
             !CheckHResult(graph.RawQueryInterface(IMediaEvent::kIid, media_event.ReleaseAndGetVoidAddress()),
                           "MP3Asset::DoRender, QueryInterface(IID_IMediaEvent)") &&
             !CheckHResult(transform.RawQueryInterface(IMediaSeeking::kIid, transform_seeking.ReleaseAndGetVoidAddress()),
                           "MP3Asset::DoRender, QueryInterface(IID_IMediaSeeking)");
        // Two seeking interfaces are needed: the splitter's output pin chooses where reading in
        // the MP3 begins, while the transform limits how much sound is written and reports the
        // progress.
        IPin* splitter_out = splitter.GetOutputPin(0).Get();
        ok = ok && splitter_out != nullptr &&
             !CheckHResult(splitter_out->QueryInterface(IMediaSeeking::kIid, media_seeking.ReleaseAndGetVoidAddress()),
                           "MP3Asset::DoRender, QueryInterface(IID_IMediaSeeking)");
        // Without a reference clock the graph runs as fast as it can decode, not at playing speed.
        ok = ok &&
             !CheckHResult(graph.RawQueryInterface(IMediaFilter::kIid, media_filter.ReleaseAndGetVoidAddress()),
                           "MP3Asset::DoRender, QueryInterface(IID_IMediaFilter)") &&
             !CheckHResult(media_filter->SetSyncSource(nullptr), "MP3Asset::DoRender, media_filter->SetSyncSource(NULL)");
    }
    if (ok) {
        // The transform counts from the start of the wave, the splitter from the start of the MP3.
        // For start 250 and length 750 at 25 frames a second, the splitter seeks to 10 s and the
        // transform runs from 0 to 30 s. Time 0 of the wave is thus the frame _render_start.
        LONGLONG current = 0;
        LONGLONG stop = _render_length.ToReferenceTime();
        LONGLONG start = _render_start.ToReferenceTime();
        ok = !CheckHResult(transform_seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                                           AM_SEEKING_AbsolutePositioning),
                           "MP3Asset::DoRender, media_seeking->SetPositions()") &&
             !CheckHResult(media_seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr,
                                                       AM_SEEKING_NoPositioning),
                           "MP3Asset::DoRender, media_seeking->SetPositions()");
    }
    if (!ok) return false;

    WaveformManager* waveforms = WaveformManager::GetCurrent();
    // Paused until the graph has stopped. A return added between here and the matching call would
    // leave the manager paused.
    if (waveforms) waveforms->SetPaused(true);
    ok = !CheckHResult(media_control->Run(), "MP3Asset::DoRender, media_control->Run()");
    bool completed = false;
    while (ok && _render_cancelled == 0) {
        LONG code = 0;
        // E_ABORT means that the wait timed out with the graph still running, which is the normal
        // case on each turn of the loop.
        const HRESULT hr = media_event->WaitForCompletion(kPollMs, &code);
        if (code != 0) TracePrintf("EventCode %d\n", int(code));
        LONGLONG position = 0;
        if (dialog && SUCCEEDED(transform_seeking->GetCurrentPosition(&position)))
            SetJobProgress(dialog, int32_t(Timecode::FromReferenceTimeRounded(position)));
        if (hr != E_ABORT) {
            // Completed, or ended by an error event.
            completed = SUCCEEDED(hr) && code == EC_COMPLETE;
            ok = completed;
            break;
        }
    }
    if (ok && _render_cancelled == 0) {
        // A render that ran to its end without a sample of sound had frames that the decoder could
        // not decode: a silent wave would hide that. Quiet or silent music still gives samples; only
        // a range that starts past the last frame (the constant-rate length runs 2 percent over the
        // sound) rightly gives none.
        LONGLONG written = 0, frames_end = 0;
        // If either query fails there is no proof of a silent decode, and the render keeps its
        // good result.
        if (SUCCEEDED(transform_seeking->GetCurrentPosition(&written)) && written == 0 &&
            SUCCEEDED(media_seeking->GetDuration(&frames_end)) && _render_start.ToReferenceTime() < frames_end) {
            _decoded_nothing = true;
            ok = false;
        }
    }
    // Reached after completion, error and cancel alike; after a cancel the graph is still running
    // at this point.
    media_control->Stop();
    if (waveforms) waveforms->SetPaused(false);
    // The flag is looked at once more, because a cancel can arrive after the loop has ended.
    return ok && completed && _render_cancelled == 0;
}

// ---- XML --------------------------------------------------------------------------------------

bool MP3Asset::ReadFromXml(XmlNode* element) {
    if (!Asset::ReadFromXml(element)) return false;
    // Must keep the order of kTagAttributes, since the two are matched by index.
    std::string* tags[] = {&_content_type, &_recording_year, &_album_title, &_track_number, &_artist, &_song_title};
    for (size_t i = 0; i < std::size(tags); ++i) {
        std::string text;
        // An absent attribute leaves the member as it was.
        if (element->GetAttribute(kTagAttributes[i], text)) *tags[i] = text;
    }
    return true;
}

bool MP3Asset::WriteToXml(XmlNode* element) {
    if (!Asset::WriteToXml(element)) return false;
    const std::string* tags[] = {&_content_type, &_recording_year, &_album_title, &_track_number, &_artist, &_song_title};
    for (size_t i = 0; i < std::size(tags); ++i) {
        // Empty texts are left out; a fresh asset reads their absence back as empty.
        if (!tags[i]->empty()) element->SetAttribute(kTagAttributes[i], *tags[i]);
    }
    return true;
}

// ---- The render job ---------------------------------------------------------------------------

std::string MP3Asset::FailureCause() {
    // The causes go from the most basic on: the next test reads the file, so a missing one has to
    // be told apart first.
    if (!FileExists(GetPath())) return AString::LoadResourceString(ids::kFileIsMissing);
    if (std::string why = UnplayableMp3Reason(GetPath()); !why.empty()) return why;
    if (_decoded_nothing) return AString::LoadResourceString(ids::kSourceIsNoSound);
    const std::string folder = GetAssetManager().GetTemporaryFolder();
    // Creating a file in a folder takes both write and search permission on it.
    if (folder.empty() || ::access(folder.c_str(), W_OK | X_OK) != 0) {
        AString text;
        text.FormatResource(ids::kMp3WaveNotWritten, folder.c_str());
        return text;
    }
    return {};
}

void MP3RenderCallback::Run(ProgressDlg* dialog) {
    const bool ok = _asset->DoRender(dialog);
    if (!dialog) return;
    // A render the user stopped did not fail: the dialog closes on that one press, and the render
    // reports the cancel through the asset's flag, which the cancel set.
    const bool failed = !ok && !_asset->IsRenderCancelled();
    if (failed) {
        // The message names the file whose music could not be prepared, and a file that is gone.
        std::string text = AString::LoadResourceString(ids::kMp3RenderTitle) + " " +
                           AString::LoadResourceString(ids::kMp3RenderFailed) + "\n" + _asset->GetPath();
        // When the cause is unknown the message ends with the file's path.
        if (const std::string cause = _asset->FailureCause(); !cause.empty()) text += "\n" + cause;
        SetJobText(dialog, text);
    }
    // The text is set before the job reports itself done, so the message is already in place when
    // the failure is announced.
    ReportJobDone(dialog, failed);
}

// Returns at once, without waiting for Run, which ends by itself when the render loop sees the
// flag.
void MP3RenderCallback::Cancel(ProgressDlg*) {
    _asset->CancelRender();
}

}  // namespace fw
