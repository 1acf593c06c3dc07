#include "support/simulated_vr10_mci.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>

#include "app/capture/boards/installable_driver.h"
#include "app/capture/boards/vr_mci.h"
#include "common/interfaces/vr10_card.h"
#include "platform/graph/media_type.h"
#include "platform/graph/trans_in_place.h"
#include "platform/graph/uuids.h"
#include "platform/object/class_factory.h"
#include "platform/object/module.h"
#include "platform/system/clock.h"
#include "support/call_log.h"
#include "support/run_tool.h"

namespace fw::test {

struct SimulatedVr10Mci::State {
    std::filesystem::path folder;
    // DriverProc holds this for a whole message, so State's own methods and Command run with it
    // taken and must not lock it again.
    mutable std::mutex lock;
    CallLog log;
    bool loaded = false;
    bool open = false;
    // Recorded for SeeksExactly; kSeek moves the same way whether it is on or off.
    bool seek_exactly = false;
    DWORD mode = vrmci::kModeStop;
    // Milliseconds on the list's timeline; while playing, from `position` at `play_tick`.
    int64_t position = 0;
    // Clock reading at which the running play began; it has a meaning only while mode is
    // kModePlay.
    uint64_t play_tick = 0;
    int64_t play_from = 0;
    RECT window{};
    int shown = 0;
    // The list that plays, replaced as a whole at kListEnd; additions gather in `building` until
    // then.
    std::vector<vrmci::PlayListRecord> list;
    std::vector<vrmci::PlayListRecord> building;
    // Milliseconds: the latest timeline end among the accepted entries, not the sum of their
    // durations.
    int64_t length = 0;
    // Starts at 1 because a DRV_OPEN answer of 0 means failure, and DriverProc turns away device
    // messages with id 0.
    DWORD_PTR next_id = 1;

    void Log(const std::string& line) { log.Add(line); }
    // No timer ends a play: the end is noticed here, when a status query or Halt asks for the
    // position. With play_from 2000, length 3000 and 1500 ms gone by, now is 3500, so position
    // becomes 3000, Finish writes the file and 3000 is returned.
    int64_t Now() {
        if (mode != vrmci::kModePlay)
            return position;
        // Derived from the start values at each call, so `position` itself stays at the play's
        // start until the play ends.
        const int64_t now = play_from + static_cast<int64_t>(Clock::TickMs64() - play_tick);
        if (now >= length) {
            // The list played to its end.
            position = length;
            Finish();
        }
        return std::min(now, length);
    }
    // Resuming works because play_from takes over the position where the last play or seek left
    // off.
    void StartPlay() {
        play_from = position;
        play_tick = Clock::TickMs64();
        mode = vrmci::kModePlay;
    }
    // Ends a running play, writing its output, and then sets the mode; when nothing plays, only
    // the mode changes.
    void Halt(DWORD next) {
        if (mode == vrmci::kModePlay) {
            position = Now();
            // Now() may have found the end of the list and called Finish itself, which leaves mode
            // at stop; this second test keeps the same play from being written twice.
            if (mode == vrmci::kModePlay)
                Finish();
        }
        mode = next;
    }
    // Writes what was played, from play_from to position, of the list's video.
    void Finish() {
        // Now() and Halt look at the mode to see whether a play is still to be finished, so it
        // drops first.
        mode = vrmci::kModeStop;
        const int64_t from = play_from, to = position;
        Log("Played(" + std::to_string(from) + ", " + std::to_string(to) + ")");
        std::vector<std::string> parts;
        int index = 0;
        for (const vrmci::PlayListRecord& entry : list) {
            if (entry.stream_type != vrmci::kVideoStream)
                continue;
            // List times come in units of 100 ns, 10000 to the millisecond, so 20000000 is 2000
            // ms.
            const int64_t start = entry.timeline_start / 10000, end = entry.timeline_end / 10000;
            // The overlap of entry and played span. An entry at 2000 to 5000 with a play from 3000
            // to 4000 gives a = 3000 and b = 4000; one that the play did not touch gives b <= a
            // and is skipped.
            const int64_t a = std::max(start, from), b = std::min(end, to);
            if (b <= a)
                continue;
            // Seconds into the source file. If that entry has file_start 10000000, which is 1000
            // ms, then 1000 + (3000 - 2000) makes 2.0 s, and the cut below lasts 1.0 s.
            const double in_file = (entry.file_start / 10000 + (a - start)) / 1000.0;
            const std::filesystem::path part = folder / ("vr10-part" + std::to_string(index++) + ".avi");
            const ToolResult cut =
                RunTool({"ffmpeg", "-v", "error", "-y", "-ss", std::to_string(in_file), "-i", entry.path,
                         "-t", std::to_string((b - a) / 1000.0), "-an", "-c:v", "copy", part.string()});
            // A cut that fails is left out, and the rest is still joined.
            if (cut.ok())
                parts.push_back(part.string());
        }
        // With nothing cut, no join runs, and an output file from an earlier play stays as it was.
        if (parts.empty())
            return;
        // The inner block closes the stream, and so flushes the list, before ffmpeg reads it.
        const std::filesystem::path list_file = folder / "vr10-parts.txt";
        {
            std::ofstream out(list_file);
            for (const std::string& part : parts)
                out << "file '" << part << "'\n";
        }
        // "-safe 0" lets the concat reader accept absolute paths, which the parts have when the
        // folder is absolute.
        RunTool({"ffmpeg", "-v", "error", "-y", "-f", "concat", "-safe", "0", "-i", list_file.string(), "-c",
                 "copy", (folder / "vr10-output.avi").string()});
    }
};

namespace {

// DriverProc is a plain function with no context argument, so it finds the card here. Being weak,
// the pointer does not keep the State alive once its object is gone.
std::weak_ptr<SimulatedVr10Mci::State> g_state;

// Bytes 0 to 3 must be "RIFF" and 8 to 11 "AVI "; the four between hold the size and are not
// compared. A missing file or one under 12 bytes fails on gcount.
bool IsAvi(const char* path) {
    std::ifstream in(path, std::ios::binary);
    char head[12] = {};
    in.read(head, sizeof head);
    return in.gcount() == 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0;
}

// Used for flags and message numbers in the log; 2051 becomes "0x803".
std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

// Carries out one device message and returns 0 or an MCI error code. Open and play-list messages
// are handled ahead of the open check, so a list can be built while the device is closed.
LRESULT Command(SimulatedVr10Mci::State& card, UINT message, DWORD flags, LPARAM parameters) {
    using namespace vrmci;
    if (message == kOpen) {
        auto* open = reinterpret_cast<OpenParameters*>(parameters);
        card.Log("Open(" + Hex(flags) + ", style " + Hex(open ? open->style : 0) + ", parent " +
                 std::to_string(open && open->parent ? 1 : 0) + ")");
        // Opening sets the mode but leaves the position and both lists as they were.
        card.open = true;
        card.mode = kModeStop;
        return 0;
    }
    if (message == kPlayList) {
        auto* record = reinterpret_cast<PlayListRecord*>(parameters);
        if (!record)
            return kErrorBadParameter;
        switch (flags) {
            case kListReset:
                card.Log("List.Reset()");
                card.building.clear();
                return 0;
            case kListBegin:
                // Each kind's entries come between a begin and an end; a reset empties the list.
                card.Log("List.Begin()");
                return 0;
            case kListAdd: {
                // The file range is tested first, so an entry with file_start equal to file_end is
                // refused without its file being read.
                const bool ok = record->file_end > record->file_start && IsAvi(record->path);
                record->status = ok ? 0 : kEntryRefused;
                card.Log(std::string("List.Add(") + (record->stream_type == kAudioStream ? "auds" : "vids") +
                         ", " + std::to_string(record->timeline_start / 10000) + ", " +
                         std::to_string(record->timeline_end / 10000) + (ok ? ")" : ", refused)"));
                card.building.push_back(*record);  // a refused one too, so that a query finds its status
                // The call succeeds even for a refused entry; the caller learns of the refusal
                // from the record's status.
                return 0;
            }
            // A match needs the same timeline start and the same bytes over the whole of `path`,
            // including those after the terminator. If several entries match, the last one's
            // status stands; if none does, the record's status is left alone.
            case kListQuery:
                for (const PlayListRecord& entry : card.building)
                    if (std::memcmp(entry.path, record->path, sizeof entry.path) == 0 &&
                        entry.timeline_start == record->timeline_start)
                        record->status = entry.status;
                return 0;
            // `building` is not cleared here, so video added in one begin/end pair and audio in
            // the next both end up in the list; only a reset starts afresh.
            case kListEnd:
                card.Log("List.End()");
                card.list.clear();
                card.length = 0;
                for (const PlayListRecord& entry : card.building)
                    if (!(entry.status & kEntryRefused)) {
                        card.list.push_back(entry);
                        card.length = std::max<int64_t>(card.length, entry.timeline_end / 10000);
                    }
                // A shorter list pulls the position back: 5000 becomes 3000 when the new length is
                // 3000.
                card.position = std::min(card.position, card.length);
                return 0;
            default:
                return kErrorBadParameter;
        }
    }
    if (!card.open) {
        card.Log("Refused(" + Hex(message) + ")");
        return kErrorNotReady;
    }
    switch (message) {
        case kClose:
            card.Log("Close()");
            // Closing during a play ends it as a stop does, so its output file is written.
            card.Halt(kModeStop);
            card.open = false;
            return 0;
        case kSet: {
            auto* set = reinterpret_cast<SetParameters*>(parameters);
            // Positions and lengths are kept in milliseconds, so no other time format is accepted.
            if (flags == kSetTimeFormat) {
                card.Log("Set(time format " + std::to_string(set->time_format) + ")");
                return set->time_format == kFormatMilliseconds ? 0 : kErrorBadParameter;
            }
            if (flags == (kSetSeekExactly | kSetOn) || flags == (kSetSeekExactly | kSetOff)) {
                card.seek_exactly = (flags & kSetOn) != 0;
                card.Log(std::string("Set(seek exactly ") + (card.seek_exactly ? "on" : "off") + ")");
                return 0;
            }
            return kErrorBadParameter;
        }
        case kPut: {
            auto* put = reinterpret_cast<PutParameters*>(parameters);
            if (flags != (kPutWindow | kPutRect) || !put)
                return kErrorBadParameter;
            card.window = put->rect;
            // Logs the right and bottom edges, not a width and height: a rectangle from (10, 10)
            // to (330, 250) gives "Put(330x250)".
            card.Log("Put(" + std::to_string(put->rect.right) + "x" + std::to_string(put->rect.bottom) + ")");
            return 0;
        }
        case kWindow: {
            auto* window = reinterpret_cast<WindowParameters*>(parameters);
            card.shown = static_cast<int>(window->show);
            card.Log("Window(" + std::to_string(window->show) + ")");
            return 0;
        }
        case kUpdate:
            // Logged before the flags are checked, so a refused update is in the log too.
            card.Log("Update(" + Hex(flags) + ")");
            return flags == kUpdateFlags ? 0 : kErrorBadParameter;
        case kStatus: {
            auto* status = reinterpret_cast<StatusParameters*>(parameters);
            if (flags != kStatusItem || !status)
                return kErrorBadParameter;
            // Must come before the mode is read: Now() may find that the list has ended and switch
            // the mode to stop, and this same query then reports it.
            const int64_t now = card.Now();
            if (status->item == kStatusMode)
                status->result = card.mode;
            else if (status->item == kStatusPosition)
                status->result = static_cast<DWORD_PTR>(now);
            else if (status->item == kStatusLength)
                status->result = static_cast<DWORD_PTR>(card.length);
            else
                return kErrorBadParameter;
            return 0;
        }
        case kSeek: {
            auto* seek = reinterpret_cast<SeekParameters*>(parameters);
            if (flags != kTo || !seek)
                return kErrorBadParameter;
            // Halt comes before the new position is set, because it stores the position reached
            // and Finish takes that as the end of what was played.
            card.Halt(kModeStop);
            // A seek to 9000 in a list of 5000 lands on 5000, while the log shows the 9000 asked
            // for.
            card.position = std::min<int64_t>(seek->to, card.length);
            card.Log("Seek(" + std::to_string(seek->to) + ")");
            return 0;
        }
        case kPlay:
            card.Log("Play()");
            if (card.list.empty())
                return kErrorNotReady;
            // A list played to its end leaves the position at length, so the next Play starts over
            // from 0.
            if (card.position >= card.length)
                card.position = 0;
            card.StartPlay();
            return 0;
        case kStop:
            card.Log("Stop()");
            // The position stays where the play got to, so a later Play goes on from there.
            card.Halt(kModeStop);
            return 0;
        default:
            return kErrorUnsupported;
    }
}

LRESULT DriverProc(DWORD_PTR id, HDRVR, UINT message, LPARAM first, LPARAM second) {
    std::shared_ptr<SimulatedVr10Mci::State> card = g_state.lock();
    // With no card object alive, closing, disabling and freeing are still acknowledged, while
    // loading and opening are answered with 0, a failure.
    if (!card)
        return message == DRV_CLOSE || message == DRV_DISABLE || message == DRV_FREE ? 1 : 0;
    // Held while Finish runs ffmpeg as well, so IsOpen, SeeksExactly and PlayListSize wait until
    // the output is written.
    std::lock_guard hold(card->lock);
    switch (message) {
        case DRV_LOAD:
            card->loaded = true;
            return 1;
        case DRV_ENABLE:
        case DRV_DISABLE:
        case DRV_FREE:
            return 1;
        case DRV_OPEN:
            card->Log("DriverOpen()");
            // Each open gets a new id, but all ids lead to the same card state.
            return static_cast<LRESULT>(card->next_id++);
        case DRV_CLOSE:
            return 1;
        default:
            break;
    }
    if (id == 0)
        return vrmci::kErrorNotReady;
    return Command(*card, message, static_cast<DWORD>(first), second);
}

// The driver is reached through this exported name, so the module needs no classes.
const NamedEntry kEntries[] = {{"DriverProc", reinterpret_cast<FARPROC>(&DriverProc)}};
const ModuleRecord kModule{"cardmci.dll", {}, kEntries};

}  // namespace

SimulatedVr10Mci::SimulatedVr10Mci(const std::filesystem::path& folder) : _state(std::make_shared<State>()) {
    _state->folder = folder;
    // Set before the module is registered, so that the first driver message already finds the
    // card.
    g_state = _state;
    RegisterModule(kModule);
}

SimulatedVr10Mci::~SimulatedVr10Mci() {
    // The reverse of the constructor: the module goes first, then the pointer that its function
    // depends on.
    UnregisterModule(kModule);
    g_state.reset();
}

std::filesystem::path SimulatedVr10Mci::OutputFile() const {
    return _state->folder / "vr10-output.avi";
}

std::vector<std::string> SimulatedVr10Mci::Log() const {
    return _state->log.Lines();
}

int SimulatedVr10Mci::Count(const std::string& text) const {
    return _state->log.Count(text);
}

void SimulatedVr10Mci::ClearLog() {
    _state->log.Clear();
}

bool SimulatedVr10Mci::IsOpen() const {
    std::lock_guard guard(_state->lock);
    return _state->open;
}

bool SimulatedVr10Mci::SeeksExactly() const {
    std::lock_guard guard(_state->lock);
    return _state->seek_exactly;
}

// Counts accepted entries of both kinds as of the last kListEnd; entries added since then do not
// show.
int SimulatedVr10Mci::PlayListSize() const {
    std::lock_guard guard(_state->lock);
    return static_cast<int>(_state->list.size());
}

// ---- the play-out renderer

struct SimulatedVr10Renderer::State {
    std::filesystem::path folder;
    bool with_svideo = true;
    CallLog log;
    // Atomic because the filter writes these while a graph runs and the getters read them without
    // a lock.
    std::atomic<int> frames{0};
    std::atomic<long> standard{0};
    std::atomic<long> routed_output{-1};
    std::atomic<long> routed_input{-1};
    void Log(const std::string& line) { log.Add(line); }
};

namespace {

// The class factory function gets no context either, so it looks up the renderer's State here.
std::weak_ptr<SimulatedVr10Renderer::State> g_renderer;

// The card's crossbar: outputs composite (0) and S-Video (1, on cards with it); inputs the card's
// line (0) and its decoder (1).
class CardInputPin final : public CTransInPlaceInputPin, public IAMCrossbar {
public:
    CardInputPin(CTransInPlaceFilter* filter, HRESULT* hr,
                 std::shared_ptr<SimulatedVr10Renderer::State> state)
        : CTransInPlaceInputPin("Card input", filter, hr, u"Input"), _state(std::move(state)) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // The crossbar is offered by the input pin, not by the filter, so a client has to query
        // the pin for it.
        if (iid == IAMCrossbar::kIid)
            return GetInterface(static_cast<IAMCrossbar*>(this), object);
        return CTransInPlaceInputPin::NonDelegatingQueryInterface(iid, object);
    }
    HRESULT get_PinCounts(LONG* outputs, LONG* inputs) override {
        *outputs = _state->with_svideo ? 2 : 1;
        *inputs = 2;
        return S_OK;
    }
    HRESULT CanRoute(LONG output, LONG input) override {
        LONG outputs = 0, inputs = 0;
        get_PinCounts(&outputs, &inputs);
        // Out of range is S_FALSE, which SUCCEEDED() lets pass; callers must compare with S_OK, as
        // Route does. Without S-Video there is one output, so CanRoute(1, 1) gives S_FALSE.
        return output >= 0 && output < outputs && input >= 0 && input < inputs ? S_OK : S_FALSE;
    }
    HRESULT Route(LONG output, LONG input) override {
        _state->Log("Route(" + std::to_string(output) + ", " + std::to_string(input) + ")");
        if (CanRoute(output, input) != S_OK)
            return E_INVALIDARG;
        // One route is remembered, the latest. After Route(1, 1), get_IsRoutedTo answers 1 for
        // output 1 and -1 for output 0, even if output 0 was routed before.
        _state->routed_output = output;
        _state->routed_input = input;
        return S_OK;
    }
    HRESULT get_IsRoutedTo(LONG output, LONG* input) override {
        *input = output == _state->routed_output ? _state->routed_input.load() : -1;
        return S_OK;
    }
    HRESULT get_CrossbarPinInfo(BOOL is_input, LONG index, LONG* related, LONG* type) override {
        LONG outputs = 0, inputs = 0;
        get_PinCounts(&outputs, &inputs);
        if (index < 0 || index >= (is_input ? inputs : outputs))
            return E_INVALIDARG;
        *related = -1;
        *type = is_input ? (index == 0 ? PhysConn_Video_Composite : PhysConn_Video_VideoDecoder)
                         : (index == 0 ? PhysConn_Video_Composite : PhysConn_Video_SVideo);
        return S_OK;
    }

private:
    std::shared_ptr<SimulatedVr10Renderer::State> _state;
};

class CardRenderer final : public CTransInPlaceFilter, public IAMAnalogVideoEncoder {
public:
    // The closing `false` tells the base class that Transform leaves the sample data unmodified.
    CardRenderer(std::shared_ptr<SimulatedVr10Renderer::State> state, HRESULT* hr)
        : CTransInPlaceFilter("Simulated VR10 renderer", nullptr, CLSID_Vr10MjpegRenderer, hr, false),
          _state(std::move(state)) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IAMAnalogVideoEncoder::kIid)
            return GetInterface(static_cast<IAMAnalogVideoEncoder*>(this), object);
        return CTransInPlaceFilter::NonDelegatingQueryInterface(iid, object);
    }
    CBasePin* CreatePin(int index) override {
        // Both pins are made at the first request, so m_pInput alone tells whether they exist. The
        // input has to be a CardInputPin for the crossbar to be reachable.
        if (!m_pInput) {
            HRESULT hr = S_OK;
            m_pInput = new CardInputPin(this, &hr, _state);
            m_pOutput = new CTransInPlaceOutputPin("Card output", this, &hr, u"Output");
        }
        return index == 0 ? static_cast<CBasePin*>(m_pInput) : index == 1 ? m_pOutput : nullptr;
    }
    HRESULT CheckInputType(const CMediaType* mt) override {
        return mt->majortype == MEDIATYPE_Video && mt->subtype == MEDIASUBTYPE_MJPG ? S_OK
                                                                                    : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT StartStreaming() override {
        // An ofstream that is still open refuses open(), so the last run's file is closed first.
        // Each run starts with an empty file, but `frames` goes on counting across runs.
        _file.close();
        _file.open(_state->folder / "vr10-card.mjpeg", std::ios::binary | std::ios::trunc);
        return S_OK;
    }
    HRESULT Transform(IMediaSample* sample) override {
        BYTE* data = nullptr;
        if (SUCCEEDED(sample->GetPointer(&data))) {
            // Writes the sample's actual length rather than its buffer size, which may be larger.
            _file.write(reinterpret_cast<const char*>(data), sample->GetActualDataLength());
            // Flushed before the count goes up, so the file can be read while the graph runs and
            // already holds the pictures that Frames() reports.
            _file.flush();
            ++_state->frames;
        }
        return S_OK;
    }

    HRESULT get_AvailableTVFormats(LONG* standards) override {
        *standards = AnalogVideo_NTSC_M | AnalogVideo_PAL_B;
        return S_OK;
    }
    HRESULT put_TVFormat(LONG standard) override {
        _state->Log("TVFormat(" + std::to_string(standard) + ")");
        // Exactly one standard is taken; the two combined, as get_AvailableTVFormats returns them,
        // are refused, and the earlier choice stays.
        if (standard != AnalogVideo_NTSC_M && standard != AnalogVideo_PAL_B)
            return E_INVALIDARG;
        _state->standard = standard;
        return S_OK;
    }
    HRESULT get_TVFormat(LONG* standard) override {
        *standard = _state->standard;
        return S_OK;
    }
    HRESULT put_CopyProtection(LONG) override { return E_NOTIMPL; }
    HRESULT get_CopyProtection(LONG*) override { return E_NOTIMPL; }
    HRESULT put_CCEnable(LONG) override { return E_NOTIMPL; }
    HRESULT get_CCEnable(LONG*) override { return E_NOTIMPL; }

private:
    std::shared_ptr<SimulatedVr10Renderer::State> _state;
    std::ofstream _file;
};

HRESULT MakeCardRenderer(IUnknown* outer, REFIID iid, void** object) {
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    std::shared_ptr<SimulatedVr10Renderer::State> state = g_renderer.lock();
    if (!state)
        return E_FAIL;
    HRESULT hr = S_OK;
    auto* filter = new CardRenderer(state, &hr);
    // This reference holds the filter during the query. The release below leaves the caller's
    // reference as the only one, or destroys the filter if the query failed.
    filter->NonDelegatingAddRef();
    if (SUCCEEDED(hr))
        hr = filter->NonDelegatingQueryInterface(iid, object);
    filter->NonDelegatingRelease();
    return hr;
}

const ClassEntry kRendererClasses[] = {
    {CLSID_Vr10MjpegRenderer, "Simulated VR10 renderer", &MakeCardRenderer}};
const ModuleRecord kRendererModule{"simulated_vr10_renderer.ax", kRendererClasses, {}};

}  // namespace

SimulatedVr10Renderer::SimulatedVr10Renderer(const std::filesystem::path& folder, bool with_svideo)
    : _state(std::make_shared<State>()) {
    _state->folder = folder;
    _state->with_svideo = with_svideo;
    // The factory fails with E_FAIL while this is unset, so it comes before the registration.
    g_renderer = _state;
    RegisterModule(kRendererModule);
}

SimulatedVr10Renderer::~SimulatedVr10Renderer() {
    // No new filter can be made from here on; one that already exists holds its own share of the
    // State and keeps working.
    UnregisterModule(kRendererModule);
    g_renderer.reset();
}

std::filesystem::path SimulatedVr10Renderer::OutputFile() const {
    return _state->folder / "vr10-card.mjpeg";
}
int SimulatedVr10Renderer::Frames() const {
    return _state->frames;
}
long SimulatedVr10Renderer::Standard() const {
    return _state->standard;
}
long SimulatedVr10Renderer::RoutedOutput() const {
    return _state->routed_output;
}
long SimulatedVr10Renderer::RoutedInput() const {
    return _state->routed_input;
}
std::vector<std::string> SimulatedVr10Renderer::Log() const {
    return _state->log.Lines();
}

}  // namespace fw::test
