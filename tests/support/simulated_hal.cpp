/*
 * Simulates a video capture and playback board behind its COM-style interfaces, so that tests can
 * drive client code without the hardware. Clients get a SimRoot from CreateRoot and from it
 * handles, file sources and edit lists, which all share one Board. Calls routed through
 * Board::Call are logged there and can be made to fail by matching their text. A client has to
 * attach and take the system out of the closed state before SetState can start a run. A capture
 * run has a writer thread that feeds input frames to sinks and an AVI file; a playback run has a
 * player thread that advances the play time, and stopping it copies the played part of the video
 * list into a sink file.
 */
#include "support/simulated_hal.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "common/interfaces/hal_server.h"
#include "platform/object/class_factory.h"
#include "platform/object/com_ptr.h"
#include "platform/object/connection.h"
#include "platform/object/module.h"
#include "platform/object/utf.h"
#include "platform/system/clock.h"
#include "support/call_log.h"
#include "support/run_tool.h"

namespace fw::test {
namespace {

constexpr GUID kCaptureDeviceClass = MakeGuid("{C13B44FF-9E08-11D1-9892-00AA00AE68A1}");
constexpr GUID kPlaybackDeviceClass = MakeGuid("{C13B44FE-9E08-11D1-9892-00AA00AE68A1}");
constexpr GUID kSystemClass = MakeGuid("{3BDC34B1-4BFA-11D3-8A84-00AA0061D2C8}");
constexpr GUID kPlaybackSystemClass = MakeGuid("{730A47E0-E989-11D1-8158-008048E81E45}");
constexpr IID kIidHalSystem = MakeGuid("{AF1FC768-D9F7-11D1-8158-008048E81E45}");
constexpr IID kIidCaptureControl = MakeGuid("{0B31AA00-72C7-11D1-9871-00AA00AE68A1}");
constexpr GUID kSharedObject = MakeGuid("{6B95E2E9-699E-11D2-B513-444553540000}");
constexpr GUID kVideoStream = MakeGuid("{630E5ED7-7AE2-11D1-9877-00AA00AE68A1}");
constexpr GUID kAudioStream = MakeGuid("{630E5ED8-7AE2-11D1-9877-00AA00AE68A1}");
constexpr GUID kAudioInUnit = MakeGuid("{CE79B6E1-925A-11D1-A40A-00AA0035CA76}");
constexpr GUID kVideoInUnit = MakeGuid("{CE79B6E0-925A-11D1-A40A-00AA0035CA76}");
constexpr GUID kEnable = MakeGuid("{D24A19E1-0463-11D2-AC71-00AA002D56B9}");
constexpr GUID kDeviceName = MakeGuid("{64CFF4FD-2C34-11D2-9930-00AA00AE68A1}");
constexpr GUID kCaptureFileName = MakeGuid("{EA81D740-93FA-11D1-A40C-00AA0035CA76}");
constexpr GUID kCaptureLimit = MakeGuid("{A53FCC10-A9F8-11D1-A434-00AA0035CA76}");
constexpr GUID kCaptureMode = MakeGuid("{E97FCCB0-5C7B-11D3-8A95-00AA0061D2C8}");
constexpr GUID kLeftPeak = MakeGuid("{E97FCCB3-5C7B-11D3-8A95-00AA0061D2C8}");
constexpr GUID kRightPeak = MakeGuid("{E97FCCB4-5C7B-11D3-8A95-00AA0061D2C8}");
constexpr GUID kFramesCaptured = MakeGuid("{BA052910-3E3D-11D2-A4F0-00AA0035CA76}");
constexpr GUID kRateScale = MakeGuid("{9F4A9311-0792-11D2-9915-00AA00AE68A1}");
constexpr GUID kRateDivisor = MakeGuid("{9F4A9310-0792-11D2-9915-00AA00AE68A1}");
constexpr GUID kRateBytes = MakeGuid("{C0172BD1-FFD8-11D1-AE1F-00104B703368}");
constexpr GUID kVideoEditListClass = MakeGuid("{730A4808-E989-11D1-8158-008048E81E45}");
constexpr GUID kAudioEditListClass = MakeGuid("{730A4807-E989-11D1-8158-008048E81E45}");
constexpr GUID kFileSourceClass = MakeGuid("{730A480B-E989-11D1-8158-008048E81E45}");
constexpr GUID kWidth = MakeGuid("{EA81D743-93FA-11D1-A40C-00AA0035CA76}");
constexpr GUID kHeight = MakeGuid("{EA81D744-93FA-11D1-A40C-00AA0035CA76}");
constexpr GUID kVolume = MakeGuid("{B09E3134-9BCD-11D1-AB46-00AA002D56B9}");
constexpr GUID kBalance = MakeGuid("{B09E3135-9BCD-11D1-AB46-00AA002D56B9}");
constexpr CLSID kClsidDriver = hal::kClsidBoardDriver;
constexpr CLSID kClsidPlaybackRoot = hal::kClsidPlaybackRoot;
// Attach compares against these instance ids: the capture one for the capture direction, the
// playback one otherwise. The foreign instance is listed by Devices() but matches neither, so
// attaching to it is refused.
constexpr GUID kCaptureInstance = MakeGuid("{5E1A7C20-3B4D-4E8F-9A60-1B2C3D4E5F60}");
constexpr GUID kPlaybackInstance = MakeGuid("{5E1A7C21-3B4D-4E8F-9A60-1B2C3D4E5F60}");
constexpr GUID kForeignInstance = MakeGuid("{5E1A7C22-3B4D-4E8F-9A60-1B2C3D4E5F60}");

// Bytes in one 25 Mbit/s DV frame: 12 DIF sequences of 12000 bytes for 625-line video, 10 for
// 525-line video. The frame size also serves as the PAL/NTSC switch in Board::Write.
constexpr size_t kPalFrame = 144000, kNtscFrame = 120000;

// Skips the first character and keeps the next eight, so "{D24A19E1-..." becomes "D24A19E1". Log
// lines, and so the texts that Count and FailCall match, use this form.
std::string Short(const GUID& id) {
    return GuidToString(id).substr(1, 8);
}

// Six significant digits decide how values look in the log: 30 gives "30", but 3600000 gives
// "3.6e+06". Texts that search the log for a large value must use the exponent form.
std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// RIFF numbers are little-endian, so the low byte goes first whatever the host's order: 56 is
// written as the bytes 38 00 00 00.
void Put32(std::vector<char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put16(std::vector<char>& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
// Copies exactly four characters and no terminator. The tag must be at least four long, which is
// why "AVI " carries its trailing space.
void PutTag(std::vector<char>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

// A DV AVI with one "dvsd" video stream, whose headers are written when it closes.
class DvAviWriter {
public:
    // Writes a provisional header with zero sizes to reserve its space. Close overwrites it in
    // place, which works because Header returns the same number of bytes whatever the values are.
    bool Open(const std::filesystem::path& path, bool pal) {
        _pal = pal;
        _file.open(path, std::ios::binary | std::ios::trunc);
        if (!_file)
            return false;
        const std::vector<char> header = Header(0, 0);
        _file.write(header.data(), static_cast<std::streamsize>(header.size()));
        // The header is 224 bytes long and ends with the "movi" tag, so this is 220. Index offsets
        // and the size of the movi list are both counted from here.
        _movi_start = static_cast<uint32_t>(header.size()) - 4;  // the "movi" tag
        return true;
    }
    void Write(const char* frame, size_t size) {
        // Must be taken before the chunk is written. The first frame starts at file position 224,
        // so its offset is 224 - 220 = 4, just behind the "movi" tag.
        const uint32_t offset = static_cast<uint32_t>(_file.tellp()) - _movi_start;
        std::vector<char> chunk;
        PutTag(chunk, "00dc");
        // The size excludes the eight bytes of tag and length. RIFF pads chunks of odd size, but
        // both DV frame sizes are even, so no pad byte is needed.
        Put32(chunk, static_cast<uint32_t>(size));
        _file.write(chunk.data(), 8);
        _file.write(frame, static_cast<std::streamsize>(size));
        _index.push_back({offset, static_cast<uint32_t>(size)});
        _frame_size = static_cast<uint32_t>(size);
    }
    // Appends the index, then goes back to fill in the sizes and the frame count. The file has no
    // usable header values before this has run; without an open file it does nothing.
    void Close() {
        if (!_file.is_open())
            return;
        std::vector<char> index;
        PutTag(index, "idx1");
        Put32(index, static_cast<uint32_t>(_index.size() * 16));
        for (const auto& entry : _index) {
            PutTag(index, "00dc");
            // The key frame flag. DV frames are coded independently, so each one can be a seek
            // target.
            Put32(index, 0x10);
            Put32(index, entry.first);
            Put32(index, entry.second);
        }
        // Measured before the index is written, since idx1 lies outside the movi list. One PAL
        // frame gives 4 + 8 + 144000 = 144012 bytes.
        const uint32_t movi_bytes = static_cast<uint32_t>(_file.tellp()) - _movi_start;
        _file.write(index.data(), static_cast<std::streamsize>(index.size()));
        const uint32_t total = static_cast<uint32_t>(_file.tellp());
        // A RIFF size leaves out its own tag and length field, hence the 8. The frame count in the
        // new header comes from _index, which is complete by now.
        const std::vector<char> header = Header(total - 8, movi_bytes);
        _file.seekp(0);
        _file.write(header.data(), static_cast<std::streamsize>(header.size()));
        _file.close();
    }

private:
    // Builds from the inside out, strl, then hdrl, then the file, because each list's length must
    // be known before it is written. The chunk lengths 56, 40 and 56 are constants, so adding or
    // removing a field means changing them too.
    std::vector<char> Header(uint32_t riff_bytes, uint32_t movi_bytes) const {
        const uint32_t frames = static_cast<uint32_t>(_index.size());
        const uint32_t width = 720, height = _pal ? 576 : 480;
        // Frames per second are rate / scale: 25 / 1 for PAL and 30000 / 1001, about 29.97, for
        // NTSC. The main header below repeats this as microseconds per frame.
        const uint32_t scale = _pal ? 1 : 1001, rate = _pal ? 25 : 30000;
        std::vector<char> strl;
        PutTag(strl, "strh");
        Put32(strl, 56);
        PutTag(strl, "vids");
        PutTag(strl, "dvsd");
        Put32(strl, 0);
        Put32(strl, 0);
        Put32(strl, 0);
        Put32(strl, scale);
        Put32(strl, rate);
        Put32(strl, 0);
        Put32(strl, frames);
        Put32(strl, _frame_size);
        Put32(strl, 0xFFFFFFFF);
        Put32(strl, 0);
        Put16(strl, 0);
        Put16(strl, 0);
        Put16(strl, static_cast<uint16_t>(width));
        Put16(strl, static_cast<uint16_t>(height));
        PutTag(strl, "strf");
        Put32(strl, 40);
        Put32(strl, 40);
        Put32(strl, width);
        Put32(strl, height);
        Put16(strl, 1);
        Put16(strl, 24);
        PutTag(strl, "dvsd");
        Put32(strl, _frame_size);
        for (int i = 0; i < 4; ++i)
            Put32(strl, 0);
        std::vector<char> hdrl;
        PutTag(hdrl, "avih");
        Put32(hdrl, 56);
        Put32(hdrl, _pal ? 40000 : 33367);
        Put32(hdrl, _frame_size * 30);
        Put32(hdrl, 0);
        Put32(hdrl, 0x10);  // has an index
        Put32(hdrl, frames);
        Put32(hdrl, 0);
        Put32(hdrl, 1);
        Put32(hdrl, _frame_size);
        Put32(hdrl, width);
        Put32(hdrl, height);
        for (int i = 0; i < 4; ++i)
            Put32(hdrl, 0);
        PutTag(hdrl, "LIST");
        // A list's size includes its four-byte type tag. The two stream chunks take 64 + 48 = 112
        // bytes, so this writes 116.
        Put32(hdrl, static_cast<uint32_t>(strl.size() + 4));
        PutTag(hdrl, "strl");
        hdrl.insert(hdrl.end(), strl.begin(), strl.end());
        std::vector<char> out;
        PutTag(out, "RIFF");
        Put32(out, riff_bytes);
        PutTag(out, "AVI ");
        PutTag(out, "LIST");
        Put32(out, static_cast<uint32_t>(hdrl.size() + 4));
        PutTag(out, "hdrl");
        out.insert(out.end(), hdrl.begin(), hdrl.end());
        PutTag(out, "LIST");
        Put32(out, movi_bytes);
        PutTag(out, "movi");
        return out;
    }

    std::ofstream _file;
    bool _pal = true;
    uint32_t _movi_start = 0;
    uint32_t _frame_size = kPalFrame;
    std::vector<std::pair<uint32_t, uint32_t>> _index;
};

// Identifies one object of the board: its class and its index within the class. The system itself
// uses GUID_NULL with index 0.
struct Key {
    GUID object_class;
    int index;
    bool operator<(const Key& other) const {
        // The byte order of the GUIDs has no meaning of its own; maps need only a consistent
        // ordering. The index decides between objects of the same class.
        return std::memcmp(&object_class, &other.object_class, sizeof(GUID)) < 0 ||
               (object_class == other.object_class && index < other.index);
    }
};

// Owns its copy of one frame. The pointer from GetPointer stays valid as long as the buffer object
// does, so a sink that wants the data later must hold a reference or copy it.
class SimBuffer final : public ComObject<IKALBuffer> {
public:
    explicit SimBuffer(std::vector<BYTE> data) : _data(std::move(data)) {}
    HRESULT GetPointer(BYTE** data) override {
        *data = _data.data();
        return S_OK;
    }
    HRESULT GetSize(long* bytes) override {
        *bytes = static_cast<long>(_data.size());
        return S_OK;
    }

private:
    std::vector<BYTE> _data;
};

}  // namespace

// The state behind all handles. Handles hold it by shared_ptr, so it can outlive the SimulatedHal
// that made it while a client still keeps an object.
struct SimulatedHal::Board {
    SimulatedHalOptions options;
    // Not recursive, and Call, Get, Set and Point all take it. Code that holds it must not call
    // those four, nor join the writer or player, whose loops need it as well.
    mutable std::mutex lock;
    CallLog log;
    std::map<std::string, HRESULT> failures;
    // Keyed by object and not by handle, so a value set through one handle is read back through
    // another one with the same class and index.
    std::map<Key, std::map<GUID, double>> parameters;
    std::map<Key, std::map<GUID, std::u16string>> strings;
    std::map<Key, ComPtr<ConnectionPoint>> points;
    int state = hal::kStateClosed;
    // The cookie of the current attachment, or 0 for none. Cookies count up from 1, so a real one
    // is never mistaken for "none" and a stale one does not match a later attachment.
    int attached = 0;
    int next_cookie = 1;
    // The whole input file. The constructor fills this and frame_bytes before a thread can run,
    // and the writer reads both without the lock.
    std::vector<char> input;
    size_t frame_bytes = kPalFrame;
    // The capture writer.
    std::thread writer;
    std::atomic<bool> stop_writer{false};
    std::atomic<int64_t> frames_written{0};
    // Playback: the direction of the attachment, the cue and the segments of both lists.
    int direction = hal::kCapture;
    int64_t cue_start = 0, cue_end = 0;
    std::atomic<int64_t> play_time{0};
    struct Source {
        std::string file;
        int64_t start = 0, end = 0;
    };
    std::map<int, Source> sources;  // file sources by index
    // Starts at 1 so that 0 in Segment::source can mean that no file source was added.
    int next_source = 1;
    // Start and end are positions on the edit list in units of 100 ns. The source is an index into
    // the sources map, whose start says where in the file the segment begins.
    struct Segment {
        int64_t start = 0, end = 0;
        int source = 0;
    };
    std::vector<Segment> video_list, audio_list;
    std::thread player;
    std::atomic<bool> stop_player{false};
    int64_t played_from = 0;

    // Stopping first joins an earlier thread, because assigning to a std::thread that is still
    // joinable ends the program. It also saves what the earlier run played before played_from is
    // overwritten.
    void StartPlayer() {
        StopPlayer();
        stop_player = false;
        played_from = cue_start;
        play_time = cue_start;
        const uint64_t start = Clock::TickMs64();
        player = std::thread([this, start] {
            while (!stop_player) {
                // Milliseconds become 100 ns units. With a cue from 0 to 10000000, 1200 ms after
                // the start now is 12000000, so the play time is held at 10000000 and the loop
                // ends.
                const int64_t now = played_from + static_cast<int64_t>(Clock::TickMs64() - start) * 10000;
                // The inner max covers a cue that ends before its start: the play time then stays
                // at the start and does not run backwards.
                play_time = std::min(now, std::max(cue_end, played_from));
                // During playback this parameter carries the position in 100 ns units, not a
                // number of frames.
                Set(Key{GUID_NULL, 0}, kFramesCaptured, double(play_time.load()));
                if (now >= cue_end)
                    break;
                Clock::SleepMs(2);
            }
        });
    }
    // Stops the board's playback and writes what it played of the video list into the sink.
    void StopPlayer() {
        stop_player = true;
        if (!player.joinable())
            return;
        // A thread that reached the cue's end by itself is still joinable, so its playback is
        // saved here too. A second stop finds nothing to join and writes nothing twice.
        player.join();
        const int64_t from = played_from, to = play_time;
        if (options.playback_sink.empty() || to <= from)
            return;
        // Works on copies, so the lock is not held while ffmpeg runs.
        std::vector<Segment> list;
        std::map<int, Source> files;
        {
            std::lock_guard guard(lock);
            list = video_list;
            files = sources;
        }
        // Opened for appending, so successive playbacks follow one another in the same sink file.
        std::ofstream sink(options.playback_sink, std::ios::binary | std::ios::app);
        for (const Segment& segment : list) {
            // The part of this segment that was played. Segments outside the played range, or
            // without a known source, are skipped.
            const int64_t begin = std::max(from, segment.start), end = std::min(to, segment.end + 20);
            if (end <= begin || !files.count(segment.source))
                continue;
            const Source& source = files[segment.source];
            // Maps list time to file time. A segment at 20000000 whose source starts at 10000000,
            // played from 30000000, gives 10000000 + 10000000, so ffmpeg seeks to 2.0000 seconds.
            const double offset = double(source.start + (begin - segment.start)) / 1e7;
            const double seconds = double(end - begin) / 1e7;
            const std::filesystem::path part = options.playback_sink.string() + ".part.dv";
            char ss[32], tt[32];
            std::snprintf(ss, sizeof ss, "%.4f", offset);
            std::snprintf(tt, sizeof tt, "%.4f", seconds);
            RunTool({"ffmpeg", "-v", "error", "-y", "-ss", ss, "-i", source.file, "-t", tt, "-map", "0:v:0",
                     "-c:v", "copy", "-f", "dv", part.string()});
            std::ifstream in(part, std::ios::binary);
            sink << in.rdbuf();
            in.close();
            std::filesystem::remove(part);
        }
    }

    // Logs the line before looking for a failure, so a failed call still shows up in the log. The
    // first entry in text order that has a non-zero result and occurs in the line wins. Callers
    // test the result as a boolean and return any non-zero value before they change state.
    HRESULT Call(const std::string& line) {
        std::lock_guard guard(lock);
        log.Add(line);
        for (const auto& [text, hr] : failures)
            if (hr != 0 && line.find(text) != std::string::npos)
                return hr;
        return S_OK;
    }

    double Get(const Key& key, const GUID& id, double fallback) {
        std::lock_guard guard(lock);
        auto object = parameters.find(key);
        if (object == parameters.end())
            return fallback;
        auto value = object->second.find(id);
        return value == object->second.end() ? fallback : value->second;
    }
    void Set(const Key& key, const GUID& id, double value) {
        std::lock_guard guard(lock);
        parameters[key][id] = value;
    }

    // Creates the point on first use and keeps it in the board, so a sink connected through one
    // handle is still found by the writer after that handle is gone. Later calls for the same key
    // ignore iid and container.
    ConnectionPoint* Point(const Key& key, REFIID iid, IConnectionPointContainer* container) {
        std::lock_guard guard(lock);
        ComPtr<ConnectionPoint>& point = points[key];
        if (!point)
            point = new ConnectionPoint(iid, container);
        return point.Get();
    }

    // The earlier writer has to be joined before the flag is cleared; otherwise it could miss its
    // stop and the assignment below would meet a joinable thread.
    void StartWriter() {
        StopWriter();
        stop_writer = false;
        // The board runs from the moment it is told to, not from when the writer's thread gets going
        // on a busy machine: the frames of that wait are due at once.
        const uint64_t start = Clock::TickMs64();
        writer = std::thread([this, start] { Write(start); });
    }
    void StopWriter() {
        stop_writer = true;
        if (writer.joinable())
            writer.join();
    }

    // Runs while the system runs: every frame time the next input frame reaches the buffer sinks
    // and, in capture mode with a file, the file.
    void Write(uint64_t start) {
        const Key system{GUID_NULL, 0};
        // Mode 30 runs without writing a file. If the mode was never set, the fallback 31 lets the
        // run capture.
        const bool capture = Get(system, kCaptureMode, 31) != 30;
        std::string file;
        {
            std::lock_guard guard(lock);
            // Read once for the whole run; a name set later takes effect with the next start.
            file = Utf16ToUtf8(strings[system][kCaptureFileName]);
        }
        const bool pal = frame_bytes == kPalFrame;
        const double frame_ms = pal ? 40.0 : 1001.0 / 30.0;
        const int64_t limit = static_cast<int64_t>(Get(system, kCaptureLimit, 0));
        const int64_t frame_units = pal ? 400000 : 333667;
        DvAviWriter avi;
        // When the file cannot be opened the run goes on without it: sinks still receive frames,
        // but the frame count does not advance.
        const bool writing = capture && !file.empty() && avi.Open(file, pal);
        int64_t frame = 0;
        // An incomplete frame at the end of the input is left out. Without input no data is
        // delivered, though frame times still pass and the limit can still end the run.
        const size_t frames_in = input.empty() ? 0 : input.size() / frame_bytes;
        // Every frame whose time has come is captured, also when this thread was held up; a stop
        // takes the frames due up to its moment.
        for (bool last = false; !last;) {
            // Read before the due count is worked out, so that one full pass follows the stop
            // request and picks up the frames due until then.
            last = stop_writer.load();
            // The added 1 makes frame 0 due at once. For PAL, 85 ms after the start gives 2 + 1 =
            // 3, so frames 0, 1 and 2 are delivered.
            const int64_t due = static_cast<int64_t>(double(Clock::TickMs64() - start) / frame_ms) + 1;
            for (; frame < due; ++frame) {
                // The limit is in 100 ns units and 0 means none. A PAL limit of 10000000 stops at
                // frame 25, as 25 * 400000 reaches it, so frames 0 to 24 are written.
                if (limit > 0 && frame * frame_units >= limit) {
                    last = true;
                    break;
                }
                // The input repeats for as long as the run lasts: with 10 input frames, frame 23
                // delivers input frame 3.
                const char* data =
                    frames_in ? input.data() + (size_t(frame) % frames_in) * frame_bytes : nullptr;
                if (!data)
                    continue;
                if (writing) {
                    avi.Write(data, frame_bytes);
                    frames_written = frame + 1;
                    Set(system, kFramesCaptured, double(frame + 1));
                }
                Set(system, kLeftPeak, 60);
                Set(system, kRightPeak, 40);
                // The sinks are collected under the lock but called after it is released, so that
                // a sink may call back into the board. Collecting them anew for each frame lets a
                // sink join or leave during a run.
                std::vector<ComPtr<IUnknown>> sinks;
                {
                    std::lock_guard guard(lock);
                    auto point = points.find(Key{kVideoStream, 0});
                    if (point != points.end())
                        sinks = point->second->Sinks();
                }
                for (const auto& sink : sinks) {
                    ComPtr<IKALSinkBuffer> buffer;
                    if (SUCCEEDED(sink.As(&buffer))) {
                        // Each sink gets a buffer of its own, so one that changes the data does
                        // not affect the others or the input.
                        ComPtr<IKALBuffer> offered =
                            new SimBuffer(std::vector<BYTE>(data, data + frame_bytes));
                        buffer->OnBuffer(offered.Get());
                    }
                }
            }
            if (!last)
                Clock::SleepMs(1);
        }
        if (writing)
            avi.Close();
    }
};

namespace {

// Declared ahead because SimObject hands out edit lists, while SimEditList is defined further down
// and itself relies on SimObject through SimSegment.
ComPtr<IKALEditList> MakeEditList(const std::shared_ptr<SimulatedHal::Board>& board, bool video);

// Any object of the server: the system, the capture control, units, streams, devices and the
// shared object. Parameters live in the board, so that every handle on one object sees the same.
class SimObject final
    : public ComObject<IKALObject, IKALParameterInfo, IKALClock, IKALTimeStamp, IConnectionPointContainer> {
public:
    SimObject(std::shared_ptr<SimulatedHal::Board> board, const GUID& object_class, int index,
              std::string name)
        : _board(std::move(board)), _key{object_class, index}, _name(std::move(name)) {}

    HRESULT GetParameterInfo(IKALParameterInfo** info) override {
        if (HRESULT hr = _board->Call(_name + ".GetParameterInfo()"))
            return hr;
        // The parameter interface belongs to this same object, so it shares its key and its
        // lifetime.
        return QueryInterface(IKALParameterInfo::kIid, reinterpret_cast<void**>(info));
    }
    HRESULT GetRange(REFGUID id, int, int, double* minimum, double* maximum, int) override {
        if (HRESULT hr = _board->Call(_name + ".GetRange(" + Short(id) + ")"))
            return hr;
        // Volume and balance run from -10000 to 0 (hundredths of a decibel) as the board counts;
        // picture controls and peaks from 0 to 1000.
        if (id == kVolume || id == kBalance) {
            *minimum = -10000;
            *maximum = 0;
        } else {
            *minimum = 0;
            *maximum = 1000;
        }
        return S_OK;
    }
    HRESULT CreateStateBlock(IKALStateBlock** block) override;
    HRESULT ApplyStateBlock(IKALStateBlock* block) override;
    HRESULT GetStringParameter(REFGUID id, char16_t* buffer, ULONG* size) override {
        if (HRESULT hr = _board->Call(_name + ".GetStringParameter(" + Short(id) + ")"))
            return hr;
        std::u16string text;
        {
            std::lock_guard guard(_board->lock);
            auto& strings = _board->strings[_key];
            auto found = strings.find(id);
            if (found == strings.end())
                return E_INVALIDARG;
            text = found->second;
        }
        // On entry the size is the room in characters including the terminator; on return it is
        // the length without it. A text of 5 characters needs at least 6 and reports 5. Null
        // pointers get the same error as a buffer that is too small.
        if (!buffer || !size || *size <= text.size())
            return E_OUTOFMEMORY;
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = 0;
        *size = static_cast<ULONG>(text.size());
        return S_OK;
    }
    HRESULT GetParameter(REFGUID id, double* value) override {
        if (HRESULT hr = _board->Call(_name + ".GetParameter(" + Short(id) + ")"))
            return hr;
        // NaN marks a parameter that has not been set, which keeps 0 usable as an ordinary value.
        const double found = _board->Get(_key, id, NAN);
        if (std::isnan(found))
            return E_INVALIDARG;
        *value = found;
        return S_OK;
    }
    HRESULT SetStringParameter(REFGUID id, const char16_t* text) override {
        const std::u16string value = text ? text : u"";
        if (HRESULT hr =
                _board->Call(_name + ".SetStringParameter(" + Short(id) + ", " + Utf16ToUtf8(value) + ")"))
            return hr;
        if (_key.object_class == kFileSourceClass && id == kCaptureFileName) {
            // The board reads the file's picture size as it is named.
            const std::string file = Utf16ToUtf8(value);
            // This and the probe below come before anything is stored, so a file that is missing
            // or has no readable video leaves the former name in place.
            if (!std::filesystem::exists(file))
                return E_INVALIDARG;
            // ffprobe prints the size of the first video stream as "720,576"; both numbers must
            // parse.
            const ToolResult probe =
                RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                         "stream=width,height", "-of", "csv=p=0", file});
            int width = 0, height = 0;
            if (!probe.ok() || std::sscanf(probe.output.c_str(), "%d,%d", &width, &height) != 2)
                return E_INVALIDARG;
            // Set takes the lock itself, so both calls have to come before the guard.
            _board->Set(_key, kWidth, width);
            _board->Set(_key, kHeight, height);
            std::lock_guard guard(_board->lock);
            // The name is kept twice: here for playback and PreCheck, and among the strings below
            // for GetStringParameter.
            _board->sources[_key.index].file = file;
        }
        std::lock_guard guard(_board->lock);
        _board->strings[_key][id] = value;
        return S_OK;
    }
    HRESULT SetParameter(REFGUID id, double value) override {
        if (HRESULT hr = _board->Call(_name + ".SetParameter(" + Short(id) + ", " + Number(value) + ")"))
            return hr;
        // The capture file and its limit cannot change while the board records.
        if (_key.object_class == GUID_NULL && id == kCaptureLimit && _board->state == hal::kStateRunning)
            return hal::kWrongState;
        _board->Set(_key, id, value);
        return S_OK;
    }
    HRESULT GetState(int* state, int64_t) override {
        if (HRESULT hr = _board->Call(_name + ".GetState()"))
            return hr;
        *state = _board->state;
        return S_OK;
    }
    HRESULT Prepare() override { return _board->Call(_name + ".Prepare()"); }
    HRESULT Halt() override { return _board->Call(_name + ".Halt()"); }
    HRESULT Start() override { return _board->Call(_name + ".Start()"); }
    HRESULT Stop() override { return _board->Call(_name + ".Stop()"); }
    HRESULT GetSubObject(REFGUID object_class, IUnknown** object, int index) override {
        if (HRESULT hr = _board->Call(_name + ".GetSubObject(" + Short(object_class) + ", " +
                                      std::to_string(index) + ")"))
            return hr;
        if (object_class == kVideoEditListClass || object_class == kAudioEditListClass) {
            ComPtr<IKALEditList> list = MakeEditList(_board, object_class == kVideoEditListClass);
            return list.CopyTo(reinterpret_cast<IKALEditList**>(object));
        }
        // A handle is made for whatever class and index is asked for, without checking that such
        // an object exists. Its parameters are simply unset until someone sets them.
        ComPtr<IKALObject> sub = new SimObject(_board, object_class, index, Short(object_class));
        return sub.CopyTo(reinterpret_cast<IKALObject**>(object));
    }
    HRESULT Attach(int direction, REFGUID instance, unsigned index, int* cookie) override {
        if (HRESULT hr = _board->Call(_name + ".Attach(" + std::to_string(direction) + ", " +
                                      Short(instance) + ", " + std::to_string(index) + ")"))
            return hr;
        // The direction picks the one instance that may be attached. The instance is checked
        // before the occupancy, so a wrong one reports E_INVALIDARG even while the board is taken.
        const GUID wanted = direction == hal::kCapture ? kCaptureInstance : kPlaybackInstance;
        if (instance != wanted)
            return E_INVALIDARG;
        std::lock_guard guard(_board->lock);
        if (_board->attached)
            return E_ACCESSDENIED;  // one program at a time
        _board->attached = _board->next_cookie++;
        // Remembered until the next attachment, since SetState uses it to choose between the
        // writer and the player.
        _board->direction = direction;
        *cookie = _board->attached;
        return S_OK;
    }
    // Frees the board only for the holder of the current cookie; 0 is refused even when nobody is
    // attached. The system state is left as it is.
    HRESULT Detach(int cookie) override {
        if (HRESULT hr = _board->Call(_name + ".Detach(" + std::to_string(cookie) + ")"))
            return hr;
        std::lock_guard guard(_board->lock);
        if (cookie != _board->attached || !cookie)
            return E_INVALIDARG;
        _board->attached = 0;
        return S_OK;
    }
    // Starts or stops the threads on entering or leaving the running state. Setting running while
    // already running changes nothing and does not restart the run.
    HRESULT SetState(int state) override {
        if (HRESULT hr = _board->Call(_name + ".SetState(" + std::to_string(state) + ")"))
            return hr;
        if (state < 0 || state > 4)
            return E_INVALIDARG;
        {
            std::lock_guard guard(_board->lock);
            // A closed system must be initialised before it can run; nothing runs unattached.
            if (state >= hal::kStateRunning && (!_board->attached || _board->state == hal::kStateClosed))
                return hal::kWrongState;
        }
        const int old = _board->state;
        const bool playback = _board->direction == hal::kPlayback;
        // The guard above is closed by now, which matters because stopping joins a thread that may
        // be waiting for the lock. When this returns, the capture file is closed or the playback
        // sink is written.
        if (old == hal::kStateRunning && state != hal::kStateRunning)
            playback ? _board->StopPlayer() : _board->StopWriter();
        _board->state = state;
        if (state == hal::kStateRunning && old != hal::kStateRunning)
            playback ? _board->StartPlayer() : _board->StartWriter();
        return S_OK;
    }
    // On the system this sets the cue and moves the play time to its start; on a file source it
    // sets the part of the file to use. Other objects accept the call and ignore the times.
    HRESULT SetTimeStamp(int64_t start, int64_t end) override {
        if (HRESULT hr = _board->Call(_name + ".SetTimeStamp(" + std::to_string(start) + ", " +
                                      std::to_string(end) + ")"))
            return hr;
        std::lock_guard guard(_board->lock);
        if (_key.object_class == GUID_NULL) {
            _board->cue_start = start;
            _board->cue_end = end;
            _board->play_time = start;
        } else if (_key.object_class == kFileSourceClass) {
            _board->sources[_key.index].start = start;
            _board->sources[_key.index].end = end;
        }
        return S_OK;
    }
    // The clock counts in 100 ns units, so one second is 1000 ms * 10000 = 10000000. It is the
    // same tick source that paces the writer and the player.
    HRESULT GetTime(int64_t* time) override {
        *time = static_cast<int64_t>(Clock::TickMs64()) * 10000;
        return S_OK;
    }
    HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    // Offers two pairs: dropped data on the system and frame buffers on the video stream. The
    // writer looks only at stream index 0, so sinks on another index get no frames.
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
        const bool system = _key.object_class == GUID_NULL && iid == IHALSinkDroppedData::kIid;
        const bool stream = _key.object_class == kVideoStream && iid == IKALSinkBuffer::kIid;
        if (!system && !stream)
            return CONNECT_E_NOCONNECTION;
        ConnectionPoint* found = _board->Point(_key, iid, this);
        *point = found;
        // The board keeps its own reference to the point, so the caller needs a separate one to
        // release.
        found->AddRef();
        return S_OK;
    }

    const Key& GetKey() const { return _key; }

protected:
    // Which of these interfaces an object answers to depends on its class, so the system and the
    // capture device can be told apart by query.
    bool QueryExtraInterface(REFIID iid, void** object) override {
        const bool system = _key.object_class == GUID_NULL && iid == kIidHalSystem;
        const bool control = _key.object_class == kCaptureDeviceClass && iid == kIidCaptureControl;
        if (!system && !control)
            return false;
        *object = static_cast<IKALObject*>(this);
        AddRef();
        return true;
    }

private:
    std::shared_ptr<SimulatedHal::Board> _board;
    Key _key;
    std::string _name;
};

// Only collects entries. Nothing reaches the board, and no value is checked, until
// ApplyStateBlock.
class SimStateBlock final : public ComObject<IKALStateBlock> {
public:
    struct Entry {
        GUID object_class;
        int index;
        GUID id;
        double value;
    };
    HRESULT SetEntry(REFGUID object_class, int index, REFGUID id, double value) override {
        _entries.push_back({object_class, index, id, value});
        return S_OK;
    }
    std::vector<Entry> _entries;
};

HRESULT SimObject::CreateStateBlock(IKALStateBlock** block) {
    if (HRESULT hr = _board->Call(_name + ".CreateStateBlock()"))
        return hr;
    ComPtr<IKALStateBlock> made = new SimStateBlock;
    return made.CopyTo(block);
}

// The block must come from CreateStateBlock, as the cast is unchecked. The entries go into one log
// line, such as "D24A19E1[0].9F4A9311=1 ", so a test can make the whole call fail by the text of a
// single entry.
HRESULT SimObject::ApplyStateBlock(IKALStateBlock* block) {
    auto* entries = static_cast<SimStateBlock*>(block);
    std::string line = _name + ".ApplyStateBlock(";
    for (const auto& entry : entries->_entries)
        line += Short(entry.object_class) + "[" + std::to_string(entry.index) + "]." + Short(entry.id) + "=" +
                Number(entry.value) + " ";
    if (HRESULT hr = _board->Call(line + ")"))
        return hr;
    // Reached only when the call was not made to fail, so a failing block changes nothing. If a
    // parameter occurs twice, the later entry wins.
    for (const auto& entry : entries->_entries)
        _board->Set(Key{entry.object_class, entry.index}, entry.id, entry.value);
    return S_OK;
}

// A segment of an edit list: its time on the list and the file source at its head.
class SimSegment final : public ComObject<IKALSegment, IKALTimeStamp> {
public:
    // Accepts only a SimObject of the file source class and keeps its index, not a reference. A
    // second call replaces the first source.
    HRESULT AddHead(IKALObject* file_source) override {
        auto* source = static_cast<SimObject*>(file_source);
        if (!source || source->GetKey().object_class != kFileSourceClass)
            return E_INVALIDARG;
        _segment.source = source->GetKey().index;
        return S_OK;
    }
    // An empty segment with equal times is allowed; only an end before the start is refused.
    HRESULT SetTimeStamp(int64_t start, int64_t end) override {
        if (end < start)
            return E_INVALIDARG;
        _segment.start = start;
        _segment.end = end;
        return S_OK;
    }
    SimulatedHal::Board::Segment _segment;
};

class SimEditList final : public ComObject<IKALEditList> {
public:
    SimEditList(std::shared_ptr<SimulatedHal::Board> board, bool video)
        : _board(std::move(board)), _video(video) {}

    HRESULT CreateSegment(IKALSegment** segment) override {
        ComPtr<IKALSegment> made = new SimSegment;
        return made.CopyTo(segment);
    }
    // The board receives a copy of the segment's values, so its times and source must be set
    // before this call; later changes to the segment do not reach playback.
    HRESULT AddSegment(IKALSegment* segment) override {
        if (HRESULT hr = _board->Call(Name() + ".AddSegment()"))
            return hr;
        if (_board->state != hal::kStateInitialised)
            return hal::kWrongState;  // lists change only while initialised
        auto* added = static_cast<SimSegment*>(segment);
        std::lock_guard guard(_board->lock);
        List().push_back(added->_segment);
        // Keeps the segment alive so that GetNext can return it and RemoveSegment can recognise it
        // by its address.
        _held.push_back(segment);
        return S_OK;
    }
    HRESULT RemoveSegment(IKALSegment* segment) override {
        if (HRESULT hr = _board->Call(Name() + ".RemoveSegment()"))
            return hr;
        std::lock_guard guard(_board->lock);
        for (size_t i = 0; i < _held.size(); ++i)
            if (_held[i].Get() == segment) {
                _held.erase(_held.begin() + static_cast<long>(i));
                List().erase(List().begin() + static_cast<long>(i));
                return S_OK;
            }
        return E_INVALIDARG;
    }
    // Moves the position on with each segment returned. At the end, or for a negative position, it
    // gives S_FALSE and leaves both arguments alone; the call is not logged.
    HRESULT GetNext(int64_t* position, IKALSegment** segment) override {
        std::lock_guard guard(_board->lock);
        if (*position < 0 || static_cast<size_t>(*position) >= _held.size())
            return S_FALSE;
        _held[static_cast<size_t>((*position)++)].CopyTo(segment);
        return S_OK;
    }
    // Reports a segment without a source, or whose source has no file yet, by S_FALSE with this
    // list as the error object, which the caller must release. S_FALSE counts as success for
    // SUCCEEDED, so callers have to compare with S_OK.
    HRESULT PreCheck(IKALSegment* segment, IUnknown** error) override {
        if (HRESULT hr = _board->Call(Name() + ".PreCheck()"))
            return hr;
        *error = nullptr;
        auto* checked = static_cast<SimSegment*>(segment);
        std::lock_guard guard(_board->lock);
        if (!checked->_segment.source || _board->sources[checked->_segment.source].file.empty()) {
            *error = static_cast<IKALEditList*>(this);
            AddRef();
            return S_FALSE;
        }
        return S_OK;
    }
    HRESULT CheckRealtime(IUnknown** error) override {
        *error = nullptr;
        return _board->Call(Name() + ".CheckRealtime()");
    }

private:
    std::string Name() const { return _video ? "VideoList" : "AudioList"; }
    std::vector<SimulatedHal::Board::Segment>& List() {
        return _video ? _board->video_list : _board->audio_list;
    }

    std::shared_ptr<SimulatedHal::Board> _board;
    bool _video;
    std::vector<ComPtr<IKALSegment>> _held;
};

ComPtr<IKALEditList> MakeEditList(const std::shared_ptr<SimulatedHal::Board>& board, bool video) {
    return new SimEditList(board, video);
}

struct DeviceEntry {
    GUID device_class;
    GUID instance;
    unsigned index;
    std::string name;
};

class SimDevice final : public ComObject<IKALDevice> {
public:
    explicit SimDevice(DeviceEntry entry) : _entry(std::move(entry)) {}
    HRESULT GetIds(GUID* device_class, GUID* instance, unsigned* index) override {
        *device_class = _entry.device_class;
        *instance = _entry.instance;
        *index = _entry.index;
        return S_OK;
    }

private:
    DeviceEntry _entry;
};

// Walks over a snapshot of the devices taken when it was created.
class SimDeviceEnum final : public ComObject<IKALDeviceEnum> {
public:
    explicit SimDeviceEnum(std::vector<DeviceEntry> devices) : _devices(std::move(devices)) {}
    HRESULT Reset() override {
        _at = 0;
        return S_OK;
    }
    HRESULT Next() override {
        ++_at;
        return S_OK;
    }
    // S_OK means that a current device exists, S_FALSE that the end has been passed. Both are
    // success codes, so the exact value has to be tested.
    HRESULT IsDone() override { return _at < _devices.size() ? S_OK : S_FALSE; }
    HRESULT Current(IKALDevice** device) override {
        if (_at >= _devices.size())
            return E_FAIL;
        ComPtr<IKALDevice> made = new SimDevice(_devices[_at]);
        return made.CopyTo(device);
    }

private:
    std::vector<DeviceEntry> _devices;
    size_t _at = 0;
};

// How CreateRoot, a plain function without context, finds the board. Being weak it does not keep
// the board alive, and a newly built SimulatedHal replaces the one before.
std::weak_ptr<SimulatedHal::Board> g_board;

class SimRoot final : public ComObject<IKALRoot> {
public:
    explicit SimRoot(std::shared_ptr<SimulatedHal::Board> board) : _board(std::move(board)) {}

    HRESULT EnumDevices(IKALDeviceEnum** devices) override {
        if (HRESULT hr = _board->Call("Root.EnumDevices()"))
            return hr;
        ComPtr<IKALDeviceEnum> made = new SimDeviceEnum(Devices());
        return made.CopyTo(devices);
    }
    HRESULT CreateObject(REFGUID object_class, IUnknown** object, int index) override {
        if (HRESULT hr =
                _board->Call("Root.CreateObject(" + Short(object_class) + ", " + std::to_string(index) + ")"))
            return hr;
        ComPtr<IKALObject> made;
        // Both system classes lead to the same key, so capture and playback clients see one system
        // with one state.
        if (object_class == kSystemClass || object_class == kPlaybackSystemClass) {
            made = new SimObject(_board, GUID_NULL, 0, "System");
        } else if (object_class == kSharedObject) {
            made = new SimObject(_board, kSharedObject, index, "Shared");
        } else {
            for (const DeviceEntry& device : Devices())
                if (device.device_class == object_class && static_cast<int>(device.index) == index) {
                    // The added 100 keeps this object's parameters apart from those of a
                    // sub-object with the same class and index. Capture device 0 is therefore
                    // stored under index 100, and that is the index to use when looking it up.
                    made = new SimObject(_board, object_class, index + 100, "Device");
                    std::lock_guard guard(_board->lock);
                    _board->strings[Key{object_class, index + 100}][kDeviceName] = Utf8ToUtf16(device.name);
                }
        }
        if (!made)
            return REGDB_E_CLASSNOTREG;
        return made.CopyTo(reinterpret_cast<IKALObject**>(object));
    }
    HRESULT CreateFileSource(REFGUID object_class, IKALObject** source) override {
        if (HRESULT hr = _board->Call("Root.CreateFileSource(" + Short(object_class) + ")"))
            return hr;
        if (object_class != kFileSourceClass)
            return REGDB_E_CLASSNOTREG;
        int index = 0;
        {
            std::lock_guard guard(_board->lock);
            // Each source gets an index of its own, which keeps the files and times of several
            // sources separate although they share a class.
            index = _board->next_source++;
        }
        ComPtr<IKALObject> made = new SimObject(_board, kFileSourceClass, index, "FileSource");
        return made.CopyTo(source);
    }

private:
    std::vector<DeviceEntry> Devices() const {
        std::vector<DeviceEntry> devices;
        const SimulatedHalOptions& options = _board->options;
        // The foreign device comes first in the list, with index 1, ahead of the board's own
        // device with index 0. Code that simply takes the first capture device therefore gets the
        // wrong one.
        if (!options.foreign_capture_name.empty())
            devices.push_back({kCaptureDeviceClass, kForeignInstance, 1, options.foreign_capture_name});
        if (options.capture_device)
            devices.push_back({kCaptureDeviceClass, kCaptureInstance, 0, options.capture_name});
        if (options.playback_device)
            devices.push_back({kPlaybackDeviceClass, kPlaybackInstance, 0, options.playback_name});
        return devices;
    }

    std::shared_ptr<SimulatedHal::Board> _board;
};

// Serves both class ids. The output is cleared first, so a refused request leaves a null pointer.
HRESULT CreateRoot(IUnknown* outer, REFIID iid, void** object) {
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    std::shared_ptr<SimulatedHal::Board> board = g_board.lock();
    // Fails once the SimulatedHal is gone, even if a client object still keeps the board itself
    // alive.
    if (!board || board->options.root_fails)
        return E_FAIL;
    ComPtr<IKALRoot> root = new SimRoot(board);
    // On success the query adds the caller's reference; the local one is dropped on return, so a
    // failed query destroys the root again.
    return root->QueryInterface(iid, object);
}

const ClassEntry kClasses[] = {
    {kClsidDriver, "Simulated HAL board driver", &CreateRoot},
    {kClsidPlaybackRoot, "Simulated HAL playback root", &CreateRoot},
};
const ModuleRecord kModule{"simulated_hal.dll", kClasses, {}};

}  // namespace

SimulatedHal::SimulatedHal(SimulatedHalOptions options) : _board(std::make_shared<Board>()) {
    _board->options = std::move(options);
    if (!_board->options.input.empty()) {
        std::ifstream in(_board->options.input, std::ios::binary);
        _board->input.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A PAL frame's header has the 50/60 flag (bit 7 of byte 3) set.
        _board->frame_bytes = _board->input.size() >= 4 && (_board->input[3] & 0x80) ? kPalFrame : kNtscFrame;
    }
    const Key system{GUID_NULL, 0};
    _board->Set(Key{kVideoStream, 0}, kRateBytes, 3600000);
    _board->Set(Key{kVideoStream, 0}, kRateDivisor, 1000);
    _board->Set(Key{kVideoStream, 0}, kRateScale, 1000);
    _board->Set(Key{kAudioStream, 0}, kLeftPeak, 0);
    // Setting these to 0 lets a client read them before the first run; a parameter that was not
    // set would give E_INVALIDARG.
    _board->Set(system, kFramesCaptured, 0);
    _board->Set(system, kLeftPeak, 0);
    _board->Set(system, kRightPeak, 0);
    _board->Set(Key{kVideoInUnit, 0}, MakeGuid("{B09E3128-9BCD-11D1-AB46-00AA002D56B9}"), 1);
    // The board is complete at this point, and it must be in place before the registration below
    // makes CreateRoot reachable.
    g_board = _board;
    RegisterModule(kModule);
}

// Unregisters before the threads are stopped. Both have to be joined here, because destroying a
// joinable std::thread ends the program; stopping the player also writes the playback sink.
SimulatedHal::~SimulatedHal() {
    UnregisterModule(kModule);
    _board->StopWriter();
    _board->StopPlayer();
    g_board.reset();
}

std::vector<std::string> SimulatedHal::Log() const {
    return _board->log.Lines();
}

int SimulatedHal::Count(const std::string& text) const {
    return _board->log.Count(text);
}

void SimulatedHal::ClearLog() {
    _board->log.Clear();
}

// Gives NaN for a parameter that was not set. NaN is not equal even to itself, so test for it with
// std::isnan. Devices made by CreateObject are found under their index plus 100.
double SimulatedHal::Parameter(const GUID& object_class, int index, const GUID& id) const {
    return _board->Get(Key{object_class, index}, id, NAN);
}

// An unset string and one set to empty text both come back empty.
std::string SimulatedHal::StringParameter(const GUID& object_class, int index, const GUID& id) const {
    std::lock_guard guard(_board->lock);
    auto& strings = _board->strings[Key{object_class, index}];
    auto found = strings.find(id);
    return found == strings.end() ? std::string() : Utf16ToUtf8(found->second);
}

int SimulatedHal::SystemState() const {
    return _board->state;
}

bool SimulatedHal::Attached() const {
    std::lock_guard guard(_board->lock);
    return _board->attached != 0;
}

// Counts frames written to a file, so it stays unchanged in runs that only feed sinks. A new
// recording starts again from 1 with its first frame.
int64_t SimulatedHal::FramesWritten() const {
    return _board->frames_written;
}

// Matches any part of a logged line, so "Attach(" hits each attachment and "System.Start()" just
// that call. It stays in force until the same text is set again; a result of 0 switches it off.
void SimulatedHal::FailCall(const std::string& text, HRESULT hr) {
    std::lock_guard guard(_board->lock);
    _board->failures[text] = hr;
}

// Returns at once while the system is running, since a join could then wait for a stop that only
// the caller can give.
void SimulatedHal::WaitIdle() {
    if (_board->writer.joinable() && _board->state != hal::kStateRunning)
        _board->writer.join();
}

}  // namespace fw::test
