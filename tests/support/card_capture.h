#pragma once

// A capture library's capturer of a simulated card, got as the program gets it: the program's modules
// and the library registered, the card plugged in, the capturer made by the engine for its device
// identifier. Captures are made without a preview (no window and no sound card here) into the test's
// folder. Header only.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/modules.h"
#include "capture/framework/capturer_factory.h"
#include "capture/framework/cpu_probe.h"
#include "common/interfaces/capture.h"
#include "platform/object/utf.h"
#include "platform/ui/ui_test.h"
#include "platform/ui/wnd.h"
#include "support/capture_judge.h"
#include "support/simulated_devices.h"
#include "support/test_home.h"

namespace fw::test {

class CardCapture {
public:
    // False (with a test failure) when the capturer could not be made.
    bool Open(const capture::CaptureLibraryRegistration& library, const char* model, REFGUID device_id) {
        RegisterShippedModules();
        capture::CapturerCpuProbe::SetMeasured(3000, 0);
        EXPECT_EQ(capture::RegisterCaptureLibrary(library), S_OK);
        const SimulatedModel* found = FindSimulatedModel(model);
        EXPECT_NE(found, nullptr) << model;
        if (!found)
            return false;
        device = std::make_unique<SimulatedDevice>(*found);
        EXPECT_EQ(CoCreateInstance(CLSID_CaptureManager, nullptr, CLSCTX_INPROC_SERVER,
                                   ITlvnCaptureManager2::kIid, manager.ReleaseAndGetVoidAddress()),
                  S_OK);
        if (!manager)
            return false;
        EXPECT_EQ(manager->CreateDevice(device_id, 0, &capturer), S_OK) << model;
        if (!capturer)
            return false;
        ComPtr<ITlvnCapturePreviewControl> preview;
        EXPECT_EQ(
            capturer->QueryInterface(ITlvnCapturePreviewControl::kIid, preview.ReleaseAndGetVoidAddress()),
            S_OK);
        if (preview)
            preview->PutPreviewParameter(PRMID_PreviewDuringCapture, 0);
        folder = ProcessHome().MakeFolder("captures").string();
        return true;
    }

    // A device that always previews while it records needs a window to preview in.
    void UseWindow() {
        StartTestUi();
        window = std::make_unique<CWnd>();
        ASSERT_TRUE(window->CreateEx(0, WC_DEFAULT, "preview", WS_POPUP | WS_VISIBLE, RECT{0, 0, 720, 480},
                                     nullptr, 0));
        ASSERT_EQ(
            As<ITlvnCapturePreviewControl>()->put_OwnerWnd(reinterpret_cast<OAHWND>(window->GetSafeHwnd())),
            S_OK);
    }

    template <class Face>
    ComPtr<Face> As() const {
        ComPtr<Face> face;
        capturer->QueryInterface(Face::kIid, face.ReleaseAndGetVoidAddress());
        return face;
    }

    HRESULT PrepareInto(const std::string& name, std::string* path) {
        *path = folder + "/" + name;
        const std::u16string wide = Utf8ToUtf16(*path);
        BSTR file = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        capturer->put_CaptureFileName(file);
        SysFreeString(file);
        return capturer->Prepare(kCaptureRecord);
    }

    // Prepares, runs for `seconds` and stops; the file's path.
    std::string Capture(const std::string& name, double seconds) {
        std::string path;
        EXPECT_EQ(PrepareInto(name, &path), S_OK) << name;
        EXPECT_EQ(capturer->Start(), S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
        EXPECT_EQ(capturer->Stop(), S_OK);
        return path;
    }

    // The calls of the card's twins that begin with `prefix`, in order.
    std::vector<std::string> CallsStarting(const std::string& prefix) const {
        std::vector<std::string> calls;
        for (const std::string& call : device->State().Calls())
            if (call.rfind(prefix, 0) == 0)
                calls.push_back(call);
        return calls;
    }

    std::unique_ptr<CWnd> window;
    std::unique_ptr<SimulatedDevice> device;
    ComPtr<ITlvnCaptureManager2> manager;
    ComPtr<ITlvnCaptureControl2> capturer;
    std::string folder;
};

// What the simulated picture's source band says for a routed crossbar input (and channel).
inline long SourceMark(long input, long channel = 0) {
    return ((input + 1) << 16) | channel;
}

// The text, freed.
inline std::string TakeText(BSTR text) {
    const std::string out = text ? Utf16ToUtf8(std::u16string(text, SysStringLen(text))) : std::string();
    SysFreeString(text);
    return out;
}

// The file ffprobe reads with these codecs (an empty audio codec: no sound stream), its pictures' counter
// running on without a gap, and every picture showing `mark` in its source band (unless it is 0).
inline void ExpectRecording(const std::string& path, const std::string& folder,
                            const std::string& video_codec, const std::string& audio_codec, long mark = 0) {
    const auto streams = ProbeStreams(path);
    EXPECT_EQ(FirstStream(streams, "video")["codec_name"], video_codec) << path;
    EXPECT_EQ(FirstStream(streams, "audio")["codec_name"], audio_codec) << path;
    const auto counters = FrameCounters(path, folder);
    EXPECT_GT(counters.size(), 10u) << path;
    EXPECT_TRUE(CountersRunOn(counters)) << path << ": " << counters.size() << " pictures";
    // The stop left a whole file: an AVI file's header counts the pictures it holds.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".avi") == 0) {
        EXPECT_EQ(StreamNumber(FirstStream(streams, "video"), "nb_frames"), double(counters.size())) << path;
    }
    if (mark == 0)
        return;
    const auto marks = SourceMarks(path, folder);
    long wrong = 0;
    for (long seen : marks)
        if (seen != mark)
            ++wrong;
    EXPECT_EQ(wrong, 0) << path << ": the first picture shows " << (marks.empty() ? -2 : marks.front())
                        << ", not " << mark;
}

}  // namespace fw::test
