/*
 * Shows one title of a disc in a dialog: the import object opens the disc and hands out a title's
 * stream, and the viewer feeds that stream into a filter graph. The viewer must be created and the
 * disc opened before a title is selected. Selecting stores the stream and duration in both classes
 * and seeks to frame 0. The viewer's Play and Seek first build the graph if none fits the title.
 * At speed 0 the graph runs by itself; at another speed Play only notes clock and position, and
 * repeated UpdateTimedPosition calls compute a frame and seek to it.
 */
#include "app/disc/disc_title_preview.h"

#include "app/disc/dvd_title_import.h"
#include "app/foundation/astring.h"
#include "app/graph/graph_controller.h"
#include "app/uikit/onscreen_target.h"
#include "common/graph/check_hresult.h"
#include "common/interfaces/ac3_codec.h"
#include "common/interfaces/feed_source.h"
#include "common/interfaces/mpeg_codec.h"
#include "common/interfaces/mpeg_demux.h"
#include "disc/reader/dvd_disc_reader.h"
#include "platform/object/guid.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/ui/dialog.h"
#include "platform/ui/wnd.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// The filter that turns a DVD's LPCM into plain PCM.
constexpr CLSID kLpcmTransformer = MakeGuid("{1DEEAD33-EA07-4DB4-807A-F796D8AEF9BB}");

// Messages of the disc and the title.
constexpr UINT kDiscUnreadable = ids::kDiscPreviewUnreadable, kDiscNotOpened = ids::kDiscPreviewNotOpened,
               kNoSuchTitle = ids::kDiscPreviewNoTitle, kNoInformation = ids::kDiscPreviewNoInformation;
constexpr UINT kTitleUnreadable = ids::kImportDvdOpenFailed, kTitleProtected = ids::kImportDvdProtected,
               kTitleNotReadable = ids::kImportDvdUnreadable;
// The reader's answer for a title protected against copying.
constexpr uint32_t kTitleProtectedCode = 0x81001001;

void Show(const AString& text) {
    text.ShowMessage(MB_OK | MB_ICONEXCLAMATION);
}

// Nothing is put between the two parts, so any space or line break must be in the strings
// themselves. SelectTitle passes the result to Format as the pattern for the title number.
AString Joined(UINT first, UINT second) {
    AString text = AString::LoadResourceString(first);
    text += AString::LoadResourceString(second);
    return text;
}

}  // namespace

// ---- DiscTitleViewer -------------------------------------------------------------------------------

DiscTitleViewer::DiscTitleViewer(const RECT& rect, CWnd* parent)
    : _parent(parent), _rect(rect), _controller(new GraphController), _target(new OnscreenTarget) {}

// The graph is stopped and cleaned up before the window target is disconnected and the filters are
// released, so no filter is let go while it is still running.
DiscTitleViewer::~DiscTitleViewer() {
    if (_controller) {
        _controller->Stop();
        _controller->Cleanup();
    }
    if (_target)
        _target->Disconnect();
    for (EFilter* filter : {&_source, &_demux, &_video_decoder, &_audio_decoder})
        filter->Release();
}

// A change of audio coding alone makes this false: with a graph built for AC3 (1) and a title in
// LPCM (4) selected, the next Play or Seek calls Open and rebuilds with the other decoder.
bool DiscTitleViewer::IsBuilt() const {
    return _source.IsValid() && _demux.IsValid() && _video_decoder.IsValid() && _audio_decoder.IsValid() &&
           _built_audio_mode == _audio_mode;
}

void DiscTitleViewer::SetTitle(IStream* stream, Timecode duration, int audio_mode, int aspect) {
    _stream = stream;
    _duration = duration;
    _audio_mode = audio_mode;
    _aspect = aspect;
    // A graph that still fits the audio coding is kept for the new title, so its source must be
    // given the new stream here. Without a source, the stored stream waits for BuildGraph.
    if (_source.IsValid()) {
        ComPtr<IFeedSource> feed;
        if (_source.QueryInterface(IFeedSource::kIid,
                                   reinterpret_cast<void**>(feed.ReleaseAndGetAddressOf())))
            feed->SetStream(_stream.Get());
    }
}

// A failure can leave some filters created or connected; Open clears them away with Teardown, so
// call this only from there.
bool DiscTitleViewer::BuildGraph() {
    EGraphBuilder& graph = _controller->GetGraph();
    if (!_source.CoCreateInstance(graph, CLSID_FeedSourceFilter, "Tlvn Stream Source", 0) ||
        !_demux.CoCreateInstance(graph, CLSID_TalverneMpegDemuxer, "Mpeg Demux", 0) ||
        !_video_decoder.CoCreateInstance(graph, CLSID_TalverneMpeg2Decoder, "Mpeg video decoder", 0))
        return false;
    // Stays false for the codings without a case (other, extended MPEG-2 and DTS), which makes the
    // whole build fail rather than give a silent picture.
    bool audio = false;
    switch (_audio_mode) {
        case kAudioMpeg1:
            audio = _audio_decoder.CoCreateInstance(graph, CLSID_TalverneMpaDecoder, "Mpeg audio decoder", 0);
            break;
        case kAudioLpcm:
            audio = _audio_decoder.CoCreateInstance(graph, kLpcmTransformer, "LPCM to PCM Transformer", 0);
            break;
        case kAudioAc3:
            audio = _audio_decoder.CoCreateInstance(graph, CLSID_TalverneAc3Decoder, "Tlvn AC3 Decoder", 0);
            break;
        default:
            TracePrintf("DiscTitleViewer::BuildGraph - audio coding %d cannot be previewed\n", _audio_mode);
            break;
    }
    if (!audio)
        return false;
    ComPtr<IFeedSource> feed;
    if (!_source.QueryInterface(IFeedSource::kIid, reinterpret_cast<void**>(feed.ReleaseAndGetAddressOf())) ||
        FAILED(feed->SetStream(_stream.Get())))
        return false;
    // The demultiplexer's output pin 0 must go to the video decoder and pin 1 to the audio
    // decoder.
    if (!_source.GetOutputPin(0).ConnectDirect(_demux.GetInputPin(0), nullptr, 0) ||
        !_demux.GetOutputPin(0).ConnectDirect(_video_decoder.GetInputPin(0), nullptr, 0) ||
        !_demux.GetOutputPin(1).ConnectDirect(_audio_decoder.GetInputPin(0), nullptr, 0))
        return false;
    if (!_target->Connect(_parent, _rect, graph, _video_decoder.GetOutputPin(0),
                          _audio_decoder.GetOutputPin(0)))
        return false;
    if (!_controller->RestoreRepaintHandling())
        return false;
    _target->Show();
    // Any aspect but 2, including the initial 0, is shown as 4:3.
    if (_aspect == 2)
        _target->SetWindowPosition(_rect, 16, 9);
    else
        _target->SetWindowPosition(_rect, 4, 3);
    // Set as the last step, because IsBuilt compares it with the wanted coding and must not accept
    // a half-built graph.
    _built_audio_mode = _audio_mode;
    return true;
}

bool DiscTitleViewer::Open() {
    CWaitCursor wait;
    // Starting from nothing lets the same call serve a first build and a rebuild for another audio
    // coding.
    Teardown();
    if (!_parent)
        return false;
    bool built = false;
    try {
        built = _controller->Create(_parent) && BuildGraph();
    } catch (ComException* error) {
        TracePrintf("DiscTitleViewer::Open - %s %s\n", error->Operation().c_str(),
                    error->ErrorText().c_str());
        // The exception is thrown as a pointer, so this handler owns it and has to delete it.
        delete error;
        built = false;
    }
    if (!built) {
        Teardown();
        return false;
    }
    _controller->SetPositions(_duration);
    return true;
}

bool DiscTitleViewer::Play() {
    if (!IsBuilt() && !Open())
        return false;
    return _controller->Play();
}

// Leaves the graph paused, so a preview that was playing needs another Play after a seek.
void DiscTitleViewer::Seek(Timecode frame) {
    if (!IsBuilt() && !Open())
        return;
    _controller->Pause();
    _controller->SetMediaPosition(frame, _duration);
}

Timecode DiscTitleViewer::GetPosition() {
    return IsBuilt() ? _controller->GetPosition() : Timecode(0);
}

bool DiscTitleViewer::IsRunning() const {
    return _controller && _controller->IsRunning();
}

// The stream, duration, audio mode and aspect are kept, so a later Open can rebuild the same title
// without a new SetTitle.
void DiscTitleViewer::Teardown() {
    if (_controller) {
        _controller->Stop();
        _controller->Cleanup();
    }
    if (_target)
        _target->Disconnect();
    for (EFilter* filter : {&_source, &_demux, &_video_decoder, &_audio_decoder})
        filter->Release();
    _built_audio_mode = 0;
}

// ---- DiscTitlePlayee -------------------------------------------------------------------------------

DiscTitlePlayee::DiscTitlePlayee() : _import(new DvdTitleImport) {}

DiscTitlePlayee::~DiscTitlePlayee() {
    // The viewer goes first, which stops the graph that reads the title stream before the import
    // object closes the disc.
    _viewer.reset();
    _import->Close();
}

// Replaces any earlier viewer together with its graph; the new one has no stream until SelectTitle
// is called.
bool DiscTitlePlayee::CreateViewer(const RECT& rect, CWnd* parent) {
    _viewer = std::make_unique<DiscTitleViewer>(rect, parent);
    return _viewer != nullptr;
}

bool DiscTitlePlayee::OpenDisc(const std::string& path) {
    const uint32_t code = _import->Open(path);
    // A disc without titles or one that is not a DVD brings up no message here; the caller learns
    // of it only through the return value.
    switch (code) {
        case kDvdReadOk:
        case kDvdReadNoTitles:
        case kDvdReadNotDvd:
            break;
        case kDvdReadOpenFailed:
            Show(Joined(kDiscUnreadable, kDiscNotOpened));
            break;
        case kDvdReadBadTitle:
            Show(Joined(kDiscUnreadable, kNoSuchTitle));
            break;
        case kDvdReadBadInfo:
            Show(Joined(kDiscUnreadable, kNoInformation));
            break;
        default:
            Show(AString::LoadResourceString(kDiscUnreadable));
            break;
    }
    return DvdTitleImport::IsOpenResultGood(code);
}

// On failure the stream and duration of the title selected before stay as they were.
bool DiscTitlePlayee::SelectTitle(int n) {
    if (!_viewer || !_import)
        return false;
    ComPtr<IStream> stream;
    const uint32_t code = _import->GetTitleStream(n, stream.ReleaseAndGetAddressOf());
    if (code == kTitleProtectedCode) {
        AString text;
        text.Format(Joined(kTitleUnreadable, kTitleProtected).c_str(), n);
        Show(text);
    } else if (code == kDvdReadTestFailed) {
        AString text;
        text.Format(Joined(kTitleUnreadable, kTitleNotReadable).c_str(), n);
        Show(text);
    } else if (code != 0) {
        Show(AString::LoadResourceString(kTitleUnreadable));
    }
    // A zero code without a stream also counts as failure, but shows no message.
    if (code != 0 || !stream)
        return false;
    _stream = stream;
    _duration = _import->GetTitleDuration(n);
    _viewer->SetTitle(_stream.Get(), _duration, _import->GetTitleAudioMode(n),
                      _import->IsTitleWide(n) ? 2 : 1);
    // Builds the graph if none fits yet, and leaves the title paused on its first frame.
    _viewer->Seek(0);
    return true;
}

bool DiscTitlePlayee::Play() {
    if (!_viewer)
        return false;
    // Only speed 0 starts the graph. Otherwise a nonzero _start_time marks the run as active, and
    // the picture moves when UpdateTimedPosition is called.
    if (_speed == 0)
        return _viewer->Play();
    _start_time = timeGetTime();
    // A clock that reads 0 would look like no run at all.
    if (_start_time == 0)
        _start_time = 1;
    _start_position = _viewer->GetPosition();
    return true;
}

// Acts on the graph alone; a timed run is ended by SetSpeed(0) or by reaching an end of the title.
bool DiscTitlePlayee::Pause() {
    if (!_viewer)
        return false;
    GraphController* controller = _viewer->GetController();
    return controller ? controller->Pause() : true;
}

bool DiscTitlePlayee::Stop() {
    if (!_viewer)
        return false;
    GraphController* controller = _viewer->GetController();
    return controller ? controller->Stop() : true;
}

void DiscTitlePlayee::SetSpeed(int speed) {
    _speed = speed;
    if (speed == 0)
        _start_time = 0;
}

void DiscTitlePlayee::Seek(Timecode frame) {
    if (_viewer)
        _viewer->Seek(frame);
}

Timecode DiscTitlePlayee::GetPosition() {
    return _viewer ? _viewer->GetPosition() : Timecode(0);
}

Timecode DiscTitlePlayee::UpdateTimedPosition() {
    // The subtraction is done in unsigned 32 bits before widening, so it stays right when the
    // millisecond clock wraps: from 0xFFFFFF00 to 0x00000100 gives 512 ms.
    const int64_t elapsed = int64_t(timeGetTime() - _start_time);
    // At 25 frames per second, speed 4 and 500 ms this is 25 * 4 * 500 / 1000 = 50 frames, and -50
    // at speed -4. It is counted from the start of the run, so rounding does not add up from tick
    // to tick.
    const int64_t offset = int64_t(Timecode::GetFramesPerSecond()) * _speed * elapsed / 1000;
    int64_t position = int64_t(_start_position) + offset;
    // The last frame is one less than the duration: with 100 frames, a computed 120 becomes 99. A
    // duration of 0 gives -1 here, which the clamp below turns into 0.
    const int64_t last = int64_t(_duration) - 1;
    if (position <= 0)
        position = 0;
    if (position >= last)
        position = std::max<int64_t>(last, 0);
    Seek(Timecode(int32_t(position)));
    // The sign of the offset tells the direction, so a forward run that begins at frame 0 is not
    // taken for a backward run that has arrived there.
    if ((offset >= 0 && position == last) || (offset < 0 && position == 0))
        _start_time = 0;
    return Timecode(int32_t(position));
}

}  // namespace fw
