/*
 * Drives the capture manager against simulated devices to see which library gets each device, how
 * identifiers last and how long a capturer lives. The fixture registers the generic library and a
 * small box library; a test plugs devices in, obtains the manager through CoCreateInstance and
 * reads the capturers from its enumerator. The box classes have an identity but build no graphs,
 * so nothing is previewed or recorded here. Modules, libraries and the processor measurement are
 * registered outside the fixture object, so what a test adds has to be taken out again once its
 * capturers are released.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "capture/devices/generic/generic_library.h"
#include "capture/engine/capture_engine.h"
#include "capture/framework/capturer.h"
#include "capture/framework/capturer_factory.h"
#include "capture/framework/cpu_probe.h"
#include "support/simulated_devices.h"

namespace fw::capture {
namespace {

// A library of the test's own that claims the devices with "brisca" anywhere in their name.
constexpr CLSID kBoxFactory = MakeGuid("{DA20EBB3-0D13-4755-91BD-7F3F1248300C}");
// Used as the class to create, as the library's capturer entry and as the device identifier that
// both the factory and the capturer report. They have to agree, since the tests compare against
// this one value.
constexpr CLSID kBoxCapturer = MakeGuid("{0C16FB2C-A745-4ECF-94EA-1828AE014606}");

// The least a capturer needs in order to be created, identified and released. Both graph builders
// return E_NOTIMPL and there is no parameter set, so it cannot preview or record.
class BoxCapturer final : public CCapturer {
public:
    BoxCapturer() : CCapturer(FrameworkSettings{}) {}

protected:
    GUID QueryDeviceId() override { return kBoxCapturer; }
    HRESULT BuildPreviewGraph() override { return E_NOTIMPL; }
    HRESULT BuildCaptureGraph() override { return E_NOTIMPL; }
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override { return nullptr; }
};

class BoxFactory final : public CCapturerFactory {
public:
    // Answers yes without looking at the moniker. Which devices reach the box library therefore
    // rests on its name expression and capability mask, not on this factory.
    HRESULT GetDeviceId(IMoniker*, GUID* id) override {
        *id = kBoxCapturer;
        return S_OK;
    }
    HRESULT CanSupportDevice(IMoniker*) override { return E_NOTIMPL; }
};

// A temporary reference is held across QueryInterface and given back whatever the outcome. On
// success the reference handed to the caller is what keeps the capturer alive.
HRESULT CreateBoxCapturer(IUnknown*, REFIID iid, void** object) {
    auto* made = new BoxCapturer();
    made->AddRef();
    const HRESULT hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}

// Lists both classes because the engine needs the factory to identify a device and the capturer to
// serve it.
const ClassEntry kBoxClasses[] = {{kBoxFactory, "Box factory", &CreatePlain<BoxFactory>},
                                  {kBoxCapturer, "Box capturer", &CreateBoxCapturer}};
const ModuleRecord kBoxModule{"IngestBox.dll", kBoxClasses, {}};
const CaptureClassRegistration kBoxCapturers[] = {{kBoxCapturer, "CapturerBox", "Box", "Box"}};

// A second library whose expression narrows the box's: "brisca90".
constexpr CLSID kBox90Factory = MakeGuid("{FA6C21D0-5B7E-4F3A-8C19-2D4E6B8A0C57}");
constexpr CLSID kBox90Capturer = MakeGuid("{FB4D90E2-1C6A-4E8B-9F27-3A5C7E9B1D68}");

// Differs from the box's capturer only in the identifier it reports, which is how a test tells
// which of the two libraries was chosen.
class Box90Capturer final : public CCapturer {
public:
    Box90Capturer() : CCapturer(FrameworkSettings{}) {}

protected:
    GUID QueryDeviceId() override { return kBox90Capturer; }
    HRESULT BuildPreviewGraph() override { return E_NOTIMPL; }
    HRESULT BuildCaptureGraph() override { return E_NOTIMPL; }
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override { return nullptr; }
};

class Box90Factory final : public CCapturerFactory {
public:
    // This factory too would accept any device, the plain box included, so only the library's
    // narrower expression keeps it from doing so.
    HRESULT GetDeviceId(IMoniker*, GUID* id) override {
        *id = kBox90Capturer;
        return S_OK;
    }
    HRESULT CanSupportDevice(IMoniker*) override { return E_NOTIMPL; }
};

// Handles references just as CreateBoxCapturer does.
HRESULT CreateBox90Capturer(IUnknown*, REFIID iid, void** object) {
    auto* made = new Box90Capturer();
    made->AddRef();
    const HRESULT hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}

const ClassEntry kBox90Classes[] = {{kBox90Factory, "Box90 factory", &CreatePlain<Box90Factory>},
                                    {kBox90Capturer, "Box90 capturer", &CreateBox90Capturer}};
// Kept as a module of its own, so that one test can add it and take it out without touching the
// fixture's box module.
const ModuleRecord kBox90Module{"IngestBox90.dll", kBox90Classes, {}};
const CaptureClassRegistration kBox90Capturers[] = {{kBox90Capturer, "CapturerBox90", "Box90", "Box90"}};

// The name is in capitals while the library's expression is "brisca", so a match also shows that
// case is ignored. It has no "90" after BRISCA, which keeps it out of the narrower library.
const test::SimulatedModel kBox{"box", "Vendor BRISCA Box 1", "", test::StreamKind::kRaw, {}, 720, 576, false, 0,
                                {},    {},                    false, {}, {}};

class CaptureEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // Modules are registered before the libraries that name their classes.
        RegisterModule(graph::RuntimeModule());
        // A fixed measurement keeps the results from depending on the machine that runs the tests.
        CapturerCpuProbe::SetMeasured(3000, 0);
        RegisterModule(kBoxModule);
        // The generic library is registered first and still gets only what the box library does
        // not claim, so being first does not win a device.
        ASSERT_EQ(RegisterCaptureLibrary(GenericLibraryRegistration()), S_OK);
        ASSERT_EQ(RegisterCaptureLibrary({"IngestBox", "IngestBox.dll", kBoxFactory, kBoxFactory,
                                          {kBoxFactory, "CapturerFactoryBox", "Box", "Box"}, "brisca", 0x10003,
                                          kBoxCapturers}),
                  S_OK);
    }
    void TearDown() override { UnregisterModule(kBoxModule); }

    ComPtr<ITlvnCaptureManager2> Manager() {
        ComPtr<ITlvnCaptureManager2> manager;
        // An ASSERT macro cannot be used in a function that returns a value, so a failure is
        // recorded here and the pointer is returned all the same.
        EXPECT_EQ(CoCreateInstance(CLSID_CaptureManager, nullptr, CLSCTX_INPROC_SERVER, ITlvnCaptureManager2::kIid,
                                   manager.ReleaseAndGetVoidAddress()),
                  S_OK);
        return manager;
    }

    // The capturers that the enumerator hands out, in discovery order.
    static std::vector<ComPtr<ITlvnCaptureControl2>> All(ITlvnCaptureManager2* manager) {
        // A new enumerator is asked for on each call, so a later call sees devices plugged in
        // since the last one.
        ComPtr<ITlvnCaptureEnumerator> enumerator;
        EXPECT_EQ(Query(manager, enumerator.GetAddressOf()), S_OK);
        std::vector<ComPtr<ITlvnCaptureControl2>> capturers;
        ITlvnCaptureControl2* capturer = nullptr;
        // Next hands over a reference, and Attach takes it without adding another. The capturers
        // are thus released when the vector goes, which several tests rely on. The loop ends at
        // the first result other than S_OK.
        while (enumerator->Next(&capturer) == S_OK)
            capturers.emplace_back().Attach(capturer);
        return capturers;
    }
};

// Gives the kind of device, the same for two devices of one model. It starts as GUID_NULL, so a
// call that writes nothing yields an identifier no test expects.
GUID DeviceIdOf(ITlvnCaptureControl2* capturer) {
    GUID id = GUID_NULL;
    capturer->get_DeviceId(&id);
    return id;
}

// Gives the identifier of one particular device, the one that Create takes; CreateDevice takes the
// kind instead.
GUID IdOf(ITlvnCaptureControl2* capturer) {
    GUID id = GUID_NULL;
    capturer->get_Id(&id);
    return id;
}

TEST_F(CaptureEngine, MatchesDevicesToLibrariesAndGivesTheRestToTheGenericOne) {
    test::SimulatedDevice camera(*test::FindSimulatedModel("camera"));
    test::SimulatedDevice box(kBox);
    auto manager = Manager();
    const auto capturers = All(manager.Get());
    ASSERT_EQ(capturers.size(), 2u);
    // The camera was plugged in first and comes first. No library claims it by name, so it falls
    // to the generic one.
    EXPECT_EQ(DeviceIdOf(capturers[0].Get()), CLSID_CapturerGeneric);
    EXPECT_EQ(DeviceIdOf(capturers[1].Get()), kBoxCapturer);
    ULONG count = 0;
    EXPECT_EQ(manager->get_CapturerCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
    LONG available = -1;
    EXPECT_EQ(manager->IsAvailable(kBoxCapturer, &available), S_OK);
    EXPECT_EQ(available, 1);

    // A filter that the box library's mask lacks sends its device to the generic library too.
    ASSERT_EQ(manager->put_CapabilityMask(0x20000), S_OK);
    EXPECT_EQ(manager->IsAvailable(kBoxCapturer, &available), S_OK);
    EXPECT_EQ(available, 0);
}

TEST_F(CaptureEngine, AsksTheFactoryWithTheNarrowerNameFirst) {
    // Registered after the box library, whose "brisca" also matches its devices.
    RegisterModule(kBox90Module);
    const CaptureLibraryRegistration box90{"IngestBox90", "IngestBox90.dll", kBox90Factory, kBox90Factory,
                                           {kBox90Factory, "CapturerFactoryBox90", "Box90", "Box90"}, "brisca90",
                                           0x10003, kBox90Capturers};
    ASSERT_EQ(RegisterCaptureLibrary(box90), S_OK);
    const test::SimulatedModel box90_model{"box90", "Vendor BRISCA90 Box", "", test::StreamKind::kRaw, {}, 720, 576,
                                           false, 0, {}, {}, false, {}, {}};
    // The plain box matches only "brisca", while the second device matches both expressions and
    // must go to the longer one although that library came later.
    test::SimulatedDevice box(kBox);
    test::SimulatedDevice box90_device(box90_model);
    {
        // The inner scope releases the manager and its capturers before the library and module
        // behind them are unregistered.
        auto manager = Manager();
        const auto capturers = All(manager.Get());
        ASSERT_EQ(capturers.size(), 2u);
        EXPECT_EQ(DeviceIdOf(capturers[0].Get()), kBoxCapturer);
        EXPECT_EQ(DeviceIdOf(capturers[1].Get()), kBox90Capturer);
    }
    UnregisterCaptureLibrary(box90);
    UnregisterModule(kBox90Module);
}

TEST_F(CaptureEngine, KeepsIdentifiersAcrossDiscoveriesAndForgetsUnpluggedDevices) {
    // Held by pointer so that it can be unplugged in the middle of the test.
    auto camera = std::make_unique<test::SimulatedDevice>(*test::FindSimulatedModel("camera"));
    test::SimulatedDevice box(kBox);
    auto manager = Manager();
    auto first = All(manager.Get());
    ASSERT_EQ(first.size(), 2u);
    const GUID camera_id = IdOf(first[0].Get());
    const GUID box_id = IdOf(first[1].Get());
    EXPECT_NE(camera_id, box_id);

    // The capturer is still held when its device goes. It must keep answering and report the
    // absence as its status, not as a failed call.
    camera.reset();
    ULONG status = 0;
    EXPECT_EQ(first[0]->get_Status(&status), S_OK);
    EXPECT_EQ(status, ULONG{kCapturerDeviceAbsent});
    first.clear();

    test::SimulatedDevice new_camera(*test::FindSimulatedModel("camera"));
    const auto second = All(manager.Get());
    ASSERT_EQ(second.size(), 2u);
    // The box moves to the front because the new camera was plugged in after it, and it keeps its
    // identifier. The camera is the same model but a new device, so it gets a new identifier and
    // the old one can no longer be created.
    EXPECT_EQ(IdOf(second[0].Get()), box_id);
    EXPECT_NE(IdOf(second[1].Get()), camera_id);
    ComPtr<ITlvnCaptureControl2> again;
    EXPECT_EQ(manager->Create(camera_id, &again), E_FAIL);
}

TEST_F(CaptureEngine, HandsOutOneCapturerUntilItIsReleased) {
    test::SimulatedDevice box(kBox);
    auto manager = Manager();
    // The temporary vector is destroyed at the end of this statement, so no capturer from the
    // discovery is still held when the next one is created.
    ASSERT_EQ(All(manager.Get()).size(), 1u);
    ComPtr<ITlvnCaptureControl2> one, two;
    ASSERT_EQ(manager->CreateDevice(kBoxCapturer, 0, &one), S_OK);
    // The second argument counts devices of one kind from 0. With a single box plugged in, 1 finds
    // nothing.
    EXPECT_EQ(manager->CreateDevice(kBoxCapturer, 1, &two), E_FAIL);
    const GUID id = IdOf(one.Get());
    // While a capturer is held, asking by identifier gives the same object again, not a second one
    // for the same device.
    ASSERT_EQ(manager->Create(id, &two), S_OK);
    EXPECT_EQ(one.Get(), two.Get());
    ITlvnCaptureControl2* seen = one.Get();
    // Both references have to go before the capturer is destroyed; with either one left, Create
    // would return the old object.
    one = nullptr;
    two = nullptr;
    // The capturer told the engine it is gone; the next one is new, with the same identifier.
    ComPtr<ITlvnCaptureControl2> three;
    ASSERT_EQ(manager->Create(id, &three), S_OK);
    EXPECT_EQ(IdOf(three.Get()), id);
    (void)seen;

    ComPtr<ITlvnCaptureEnumerator> enumerator;
    ASSERT_EQ(Query(manager.Get(), enumerator.GetAddressOf()), S_OK);
    // With one capturer listed a skip of one is already refused, while a skip of zero succeeds.
    EXPECT_EQ(enumerator->Skip(1), E_FAIL);
    EXPECT_EQ(enumerator->Skip(0), S_OK);
}

TEST_F(CaptureEngine, IsOneObjectPerProcess) {
    auto first = Manager();
    auto second = Manager();
    // Both pointers are held at the same time, so equal addresses mean one object and not reused
    // memory.
    EXPECT_EQ(first.Get(), second.Get());
    ULONG status = 12345;
    EXPECT_EQ(first->get_Status(&status), S_OK);
    EXPECT_EQ(status, 0u);  // a success writes its output
    EXPECT_EQ(first->get_Status(nullptr), E_POINTER);
}

}  // namespace
}  // namespace fw::capture
