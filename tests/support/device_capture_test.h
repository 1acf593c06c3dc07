#pragma once

// A capture library's capturer reached through the engine, over a simulated device plugged in for
// the test: the set-up every device family's tests share, a profile applied as the host applies
// one, a timed capture into the test's folder, and looks at what the device was told.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/modules.h"
#include "capture/framework/capture_params.h"
#include "capture/framework/capturer_factory.h"
#include "capture/framework/cpu_probe.h"
#include "filters/devicefilters/device_filters.h"
#include "platform/object/utf.h"
#include "support/capture_streams.h"
#include "support/simulated_devices.h"
#include "support/test_home.h"

namespace fw::test {

inline std::vector<BYTE> FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The bytes of the last record of property `id` in `set` that the device took, from its log.
inline std::vector<BYTE> LastRecordBytes(SimulatedDeviceState& state, REFGUID set, ULONG id) {
    const std::string prefix = "IKsPropertySet::Set(" + GuidToString(set) + "," + std::to_string(id) + ",";
    std::vector<BYTE> bytes;
    for (const std::string& call : state.Calls()) {
        if (call.rfind(prefix, 0) != 0)
            continue;
        const std::string hex = call.substr(prefix.size(), call.size() - prefix.size() - 1);
        bytes.clear();
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<BYTE>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

class DeviceCaptureTest : public ::testing::Test {
protected:
    // Registers the program's modules, the devices' filters and `library`, plugs in `model`, makes
    // the capturer of class `capturer` through the engine and turns the preview during capture off.
    void Plug(const capture::CaptureLibraryRegistration& library, const char* model, REFCLSID capturer,
              const char* folder) {
        RegisterShippedModules();
        RegisterModule(devicefilters::DeviceFiltersModule());
        capture::CapturerCpuProbe::SetMeasured(3000, 0);
        ASSERT_EQ(capture::RegisterCaptureLibrary(library), S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureManager, nullptr, CLSCTX_INPROC_SERVER,
                                   ITlvnCaptureManager2::kIid, _manager.ReleaseAndGetVoidAddress()),
                  S_OK);
        _folder = ProcessHome().MakeFolder(folder).string();
        Replug(model, capturer);
    }
    // Another device of the same library in place of the first.
    void Replug(const char* model, REFCLSID capturer) {
        _capturer = nullptr;
        _device = std::make_unique<SimulatedDevice>(*FindSimulatedModel(model));
        ASSERT_EQ(_manager->CreateDevice(capturer, 0, &_capturer), S_OK);
        ComPtr<ITlvnCapturePreviewControl> preview;
        ASSERT_EQ(
            _capturer->QueryInterface(ITlvnCapturePreviewControl::kIid, preview.ReleaseAndGetVoidAddress()),
            S_OK);
        ASSERT_EQ(preview->PutPreviewParameter(PRMID_PreviewDuringCapture, 0), S_OK);
    }
    void TearDown() override {
        _capturer = nullptr;
        _manager = nullptr;
    }

    // The profile as the host takes it: written out by the capturer, then read back as a set.
    void ApplyProfile(REFGUID profile) {
        ComPtr<ITlvnCaptureProfileEnumerator> profiles;
        ASSERT_EQ(_capturer->QueryInterface(ITlvnCaptureProfileEnumerator::kIid,
                                            profiles.ReleaseAndGetVoidAddress()),
                  S_OK);
        ComPtr<IStream> stream = MemoryStream();
        ASSERT_EQ(_capturer->GetCaptureParameterProfile(profile, stream.Get()), S_OK);
        stream->Seek(LARGE_INTEGER{0}, STREAM_SEEK_SET, nullptr);
        ASSERT_EQ(_capturer->PutCaptureParameterSet(stream.Get()), S_OK);
    }
    void SetFile(const std::string& path) {
        const std::u16string wide = Utf8ToUtf16(path);
        BSTR file = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        EXPECT_EQ(_capturer->put_CaptureFileName(file), S_OK);
        SysFreeString(file);
    }
    // Records `seconds` into `name` in the test's folder; the device's log starts afresh first.
    std::string Capture(const std::string& name, double seconds) {
        const std::string path = _folder + "/" + name;
        SetFile(path);
        _device->State().ClearCalls();
        EXPECT_EQ(_capturer->Prepare(kCaptureRecord), S_OK);
        EXPECT_EQ(_capturer->Start(), S_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
        EXPECT_EQ(_capturer->Stop(), S_OK);
        return path;
    }
    LONG Value(REFGUID id) {
        LONG value = -1;
        EXPECT_EQ(_capturer->GetCaptureParameter(id, &value), S_OK);
        return value;
    }
    // Whether the device's log holds `call` as it stands.
    bool Called(const std::string& call) {
        const auto calls = _device->State().Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    std::unique_ptr<SimulatedDevice> _device;
    ComPtr<ITlvnCaptureManager2> _manager;
    ComPtr<ITlvnCaptureControl2> _capturer;
    std::string _folder;
};

}  // namespace fw::test
