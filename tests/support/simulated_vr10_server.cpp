/*
 * Plays a capture server that clients drive by member number through IDispatch. The constructor
 * registers the class and its registry entry, and CreateServer hands out SimServer objects that
 * all work on one shared State. Invoke logs each call, lets Answer carry it out and then puts in
 * any failure set by FailMember. A capture needs the card open and a file name set; it runs on its
 * own thread, which counts frames by the clock, reports them through the client's callback and has
 * ffmpeg write the file at the end.
 */
#include "support/simulated_vr10_server.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/object/class_factory.h"
#include "platform/object/com_ptr.h"
#include "platform/object/dispatch.h"
#include "platform/object/module.h"
#include "platform/object/utf.h"
#include "platform/system/clock.h"
#include "platform/system/registry.h"
#include "platform/ui/dataobject.h"
#include "support/call_log.h"
#include "support/run_tool.h"

namespace fw::test {
namespace {

// Used both for the module's class entry and for the registry value; if they differed, a lookup by
// program name would lead to a class nobody registered.
constexpr CLSID kClsidServer = MakeGuid("{2F6B8C31-9D4E-4A57-B1C2-7E8F90A1B2C3}");
using Callback = int32_t (*)(int32_t, int32_t, int32_t);

}  // namespace

struct SimulatedVr10Server::State {
    SimulatedVr10Options options;
    mutable std::mutex lock;
    CallLog log;
    std::map<int, int32_t> properties;
    // Results forced by FailMember, by member number; an entry of 0 changes nothing.
    std::map<int, int32_t> failures;
    std::string file;
    bool open = false;
    // Atomic because the recorder thread clears it while other threads poll it.
    std::atomic<bool> capturing{false};
    Callback callback = nullptr;
    int32_t user = 0;
    // Stays joinable after a capture ends by itself, until Join is called.
    std::thread recorder;
    std::atomic<bool> stop{false};
    std::string recording;  // the file the running capture writes

    void Log(const std::string& line) { log.Add(line); }

    // Counts frames at the clock's pace until the time limit or a stop, then writes them.
    void Record() {
        // Member 1 is the limit in seconds; when it was never set, -1 lets the capture run until
        // it is stopped.
        const int32_t limit = properties.count(1) ? properties[1] : -1;
        const double fps = options.frames_per_second;
        const uint64_t start = Clock::TickMs64();
        int32_t frames = 0;
        // The callback gets 4 at the start, 3 with the running count at each frame and 1 with the
        // total at the end, all on the recorder thread.
        if (callback)
            callback(4, 0, user);
        while (!stop) {
            // Reckoned from the start, not from the last frame, so rounding and late wake-ups do
            // not add up. At 30 frames per second the frames fall due at 33, 67 and 100 ms.
            const uint64_t due = start + static_cast<uint64_t>(std::llround((frames + 1) * 1000.0 / fps));
            while (!stop && Clock::TickMs64() < due)
                Clock::SleepMs(1);
            // A stop during the wait leaves before the count goes up, so an unfinished frame is
            // not counted.
            if (stop)
                break;
            ++frames;
            if (callback)
                callback(3, frames, user);
            // A limit of 2 at 25 frames per second ends at frame 50; a limit of 0 ends after the
            // first frame.
            if (limit >= 0 && frames >= limit * fps)
                break;
        }
        // The file is written before `capturing` drops, so whoever sees the capture over finds the
        // file finished.
        WriteFile(frames);
        capturing = false;
        if (callback)
            callback(1, frames, user);
    }

    // Without an input clip the capture only counts and calls back. Otherwise the clip is looped
    // without end and cut at the frame count: 250 frames from a clip of 100 play it two and a half
    // times.
    void WriteFile(int32_t frames) {
        if (options.input.empty() || recording.empty() || frames <= 0)
            return;
        RunTool({"ffmpeg", "-v", "error", "-y", "-stream_loop", "-1", "-i", options.input.string(),
                 "-frames:v", std::to_string(frames), "-an", "-c:v", "copy", recording});
    }

    void Join() {
        if (recorder.joinable())
            recorder.join();
    }
};

namespace {

// Lets CreateServer, a plain function, find the State without keeping it alive.
std::weak_ptr<SimulatedVr10Server::State> g_state;

// Takes only VT_I4; an argument of another type counts as 0.
int32_t ArgumentLong(const VARIANT& argument) {
    return argument.vt == VT_I4 ? argument.lVal : 0;
}

class SimServer final : public ComObject<IDispatch> {
public:
    explicit SimServer(std::shared_ptr<SimulatedVr10Server::State> state) : _state(std::move(state)) {}

    HRESULT GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Names are not resolved, so clients must call by member number.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) override {
        // Arguments come last first.
        std::vector<VARIANT> args;
        for (UINT i = params ? params->cArgs : 0; i > 0; --i)
            args.push_back(params->rgvarg[i - 1]);
        State& state = *_state;
        // A property put of 5 logs "TimeLimit=5 " and a call without arguments "Open()". Each
        // argument is followed by a space, which matters when log lines are compared.
        std::string line = Name(id) + (flags == DISPATCH_PROPERTYPUT ? "=" : "(");
        for (const VARIANT& arg : args)
            line += arg.vt == VT_BSTR ? Utf16ToUtf8(arg.bstrVal ? arg.bstrVal : u"") + " "
                    : arg.vt == VT_I4 ? std::to_string(arg.lVal) + " "
                                      : std::string("* ");
        state.Log(line + (flags == DISPATCH_PROPERTYPUT ? "" : ")"));
        // Carried out even when a failure is set for the member: a forced StartCapture failure
        // still starts the capture, and only the answer changes.
        int32_t answer = Answer(id, flags, args);
        {
            // Locked only now because Answer takes the same mutex, which is not recursive.
            std::lock_guard guard(state.lock);
            if (auto failure = state.failures.find(id); failure != state.failures.end() && failure->second)
                answer = failure->second;
        }
        // A put has no result to carry a code, so a nonzero answer becomes DISP_E_EXCEPTION; a
        // method call returns S_OK with the code in the result.
        if (flags == DISPATCH_PROPERTYPUT)
            return answer == 0 ? S_OK : DISP_E_EXCEPTION;
        if (result) {
            result->vt = VT_I4;
            result->lVal = answer;
        }
        return S_OK;
    }

private:
    using State = SimulatedVr10Server::State;

    static std::string Name(DISPID id) {
        static const std::map<DISPID, const char*> names = {{1, "TimeLimit"},
                                                            {2, "DataRate"},
                                                            {3, "Overlay"},
                                                            {4, "AudioMode"},
                                                            {5, "DroppedFrames"},
                                                            {8, "VideoInput"},
                                                            {9, "Close"},
                                                            {10, "CaptureCaps"},
                                                            {11, "UpdateCaptureWindow"},
                                                            {12, "StartCapture"},
                                                            {13, "StopCapture"},
                                                            {14, "SetFilename"},
                                                            {16, "GrabFrame"},
                                                            {17, "CaptureSetAudioformat"},
                                                            {19, "CaptureSetFramerate"},
                                                            {21, "CaptureSetVideoStandard"},
                                                            {25, "SetVideoParameter"},
                                                            {26, "Open"},
                                                            {27, "SetCallback"},
                                                            {28, "GetParameterValue"},
                                                            {29, "CaptureSetCropping"}};
        auto found = names.find(id);
        return found == names.end() ? "Member" + std::to_string(id) : found->second;
    }

    int32_t Answer(DISPID id, WORD flags, const std::vector<VARIANT>& args) {
        State& state = *_state;
        // Properties are served before the open check, so they can be set and read while the card
        // is closed. One that was never set reads 0.
        if (id <= 8 && (flags & (DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT))) {
            std::lock_guard guard(state.lock);
            if (flags == DISPATCH_PROPERTYPUT) {
                if (args.size() != 1)
                    return -1;
                state.properties[id] = ArgumentLong(args[0]);
                return 0;
            }
            return state.properties.count(id) ? state.properties[id] : 0;
        }
        if (id == 26) {  // Open
            state.open = true;
            return 0;
        }
        if (!state.open)
            return 2;  // the card is closed
        switch (id) {
            case 9:  // Close
                // Stopping first means a running capture's file is complete when Close returns.
                Stop();
                state.open = false;
                return 0;
            case 10: {  // CaptureCaps
                if (args.size() != 2 || !args[0].byref || !args[1].byref)
                    return -1;
                int32_t& size = *static_cast<int32_t*>(args[1].byref);
                // args[1] points to the size of the buffer in args[0]; a negative size counts as
                // 0.
                std::fill_n(static_cast<unsigned char*>(args[0].byref), std::max(0, size), 0);
                static_cast<unsigned char*>(args[0].byref)[0] = 1;
                return 0;
            }
            case 14: {  // SetFilename
                if (state.capturing || args.size() != 1 || args[0].vt != VT_BSTR)
                    return 3;
                const std::filesystem::path path = Utf16ToUtf8(args[0].bstrVal ? args[0].bstrVal : u"");
                // The folder must exist, but the file need not. A bare "clip.avi" has no parent
                // path, so the current folder is checked.
                if (path.empty() ||
                    !std::filesystem::is_directory(path.parent_path().empty() ? "." : path.parent_path()))
                    return 4;
                std::lock_guard guard(state.lock);
                state.file = path.string();
                return 0;
            }
            case 12: {  // StartCapture
                if (state.capturing || state.file.empty())
                    return 5;
                // A capture that ended at its time limit leaves a joinable thread, and assigning
                // over one would terminate the program.
                state.Join();
                state.stop = false;
                // Set before the thread starts, so a second StartCapture is refused at once.
                state.capturing = true;
                state.recording = state.file;
                state.recorder = std::thread([&state] { state.Record(); });
                return 0;
            }
            case 13:  // StopCapture
                // After a capture that ended by itself, the first StopCapture joins the thread and
                // returns 0; the next finds nothing to stop and returns 6.
                if (!state.capturing && !state.recorder.joinable())
                    return 6;
                Stop();
                return 0;
            case 16: {  // GrabFrame: a grey 64 x 48 picture on the clipboard
                // A 40-byte header and 64 * 48 * 3 = 9216 bytes of pixels. A row is 192 bytes, a
                // multiple of 4, so it needs no padding.
                std::vector<BYTE> dib(40 + 64 * 48 * 3, 0x80);
                const int32_t header[] = {40, 64, 48};
                std::memcpy(dib.data(), header, sizeof header);
                // Bytes 12 and 13 are the plane count, 1, and 14 and 15 the 24 bits per pixel, low
                // byte first. The other header fields are cleared of the grey fill below.
                dib[12] = 1;
                dib[13] = 0;
                dib[14] = 24;
                dib[15] = 0;
                std::fill_n(dib.begin() + 16, 24, 0);
                if (!OpenClipboard(nullptr))
                    return 7;
                EmptyClipboard();
                SetClipboardData(CF_DIB, dib);
                CloseClipboard();
                return 0;
            }
            case 27:  // SetCallback
                if (args.size() != 2)
                    return -1;
                state.callback = reinterpret_cast<Callback>(args[0].byref);
                state.user = ArgumentLong(args[1]);
                return 0;
            case 28:  // GetParameterValue: every control runs to 200
                if (args.size() != 2 || !args[1].byref)
                    return -1;
                *static_cast<int32_t*>(args[1].byref) = 200;
                return 0;
            default:
                return 0;
        }
    }

    // Returns only after the recorder has written its file and made its last callback.
    void Stop() {
        _state->stop = true;
        _state->Join();
    }

    std::shared_ptr<State> _state;
};

HRESULT CreateServer(IUnknown* outer, REFIID iid, void** object) {
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    std::shared_ptr<SimulatedVr10Server::State> state = g_state.lock();
    if (!state)
        return E_FAIL;
    // Holds a reference over the query, so a server whose interface is refused is destroyed on
    // return.
    ComPtr<IDispatch> server = new SimServer(state);
    return server->QueryInterface(iid, object);
}

const ClassEntry kClasses[] = {{kClsidServer, "Simulated VR10 capture server", &CreateServer}};
const ModuleRecord kModule{"simulated_vr10.dll", kClasses, {}};

}  // namespace

SimulatedVr10Server::SimulatedVr10Server(SimulatedVr10Options options) : _state(std::make_shared<State>()) {
    _state->options = std::move(options);
    g_state = _state;
    RegisterModule(kModule);
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CLASSES_ROOT, "SelkaOleCaptureServer\\CLSID", 0, nullptr, 0, KEY_ALL_ACCESS,
                       nullptr, &key, nullptr) == ERROR_SUCCESS) {
        const std::string text = GuidToString(kClsidServer);
        // The length includes the terminating null, as REG_SZ data should.
        RegSetValueEx(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                      static_cast<DWORD>(text.size() + 1));
        RegCloseKey(key);
    }
}

SimulatedVr10Server::~SimulatedVr10Server() {
    // The recorder works on the State by reference, so it is ended before this object gives up its
    // share.
    _state->stop = true;
    _state->Join();
    RegDeleteTree(HKEY_CLASSES_ROOT, "SelkaOleCaptureServer");
    UnregisterModule(kModule);
    g_state.reset();
}

std::vector<std::string> SimulatedVr10Server::Log() const {
    return _state->log.Lines();
}

int SimulatedVr10Server::Count(const std::string& text) const {
    return _state->log.Count(text);
}

void SimulatedVr10Server::ClearLog() {
    _state->log.Clear();
}

int32_t SimulatedVr10Server::Property(int id) const {
    std::lock_guard guard(_state->lock);
    auto found = _state->properties.find(id);
    return found == _state->properties.end() ? 0 : found->second;
}

std::string SimulatedVr10Server::FileName() const {
    std::lock_guard guard(_state->lock);
    return _state->file;
}

bool SimulatedVr10Server::IsOpen() const {
    return _state->open;
}

bool SimulatedVr10Server::IsCapturing() const {
    return _state->capturing;
}

// Passing 0 as the result lifts a failure set earlier.
void SimulatedVr10Server::FailMember(int id, int32_t result) {
    std::lock_guard guard(_state->lock);
    _state->failures[id] = result;
}

// Calls the client on the caller's own thread, with the user value from SetCallback unless another
// is given; -1 if no callback is set.
int32_t SimulatedVr10Server::CallBack(int32_t mode, int32_t value, std::optional<int32_t> user) {
    if (!_state->callback)
        return -1;
    return _state->callback(mode, value, user.value_or(_state->user));
}

// Does not stop the capture, so one without a time limit has to be stopped elsewhere. The Join is
// needed because `capturing` drops before the last callback is made.
void SimulatedVr10Server::WaitIdle() {
    while (_state->capturing)
        Clock::SleepMs(1);
    _state->Join();
}

}  // namespace fw::test
