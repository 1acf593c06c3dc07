#include <gtest/gtest.h>

#include "platform/graph/capture_devices.h"
#include "platform/graph/graph.h"
#include "platform/object/persist.h"

namespace fw::graph::test {
namespace {

HRESULT LoadDevice(const char* path, ComPtr<IBaseFilter>* filter) {
    HRESULT hr = CoCreateInstance(CLSID_V4l2Capture, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                  filter->ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        return hr;
    ComPtr<IPropertyBag> bag;
    EXPECT_EQ(CreateMemoryPropertyBag(&bag), S_OK);
    if (path) {
        COleVariant value(path);
        bag->Write(u"DevicePath", &value);
    }
    ComPtr<IPersistPropertyBag> persist;
    EXPECT_EQ((*filter)->QueryInterface(IPersistPropertyBag::kIid, persist.ReleaseAndGetVoidAddress()), S_OK);
    return persist->Load(bag.Get(), nullptr);
}

// No V4L2 device can be tried here; what can be: a node that is missing or is no capture device is
// refused at binding, and the system's devices stay out of the list until the program lets them in.
TEST(V4l2Capture, RefusesWhatIsNoCaptureDeviceAndListsNothingUntilLetIn) {
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(LoadDevice(nullptr, &filter), E_FAIL);
    EXPECT_EQ(LoadDevice("/nonexistent/video0", &filter), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(LoadDevice("/dev/null", &filter), VFW_E_NO_CAPTURE_HARDWARE);
    EXPECT_EQ(filter->FindPin(u"Capture", nullptr), E_POINTER);
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(&pins), S_OK);
    IPin* pin = nullptr;
    EXPECT_NE(pins->Next(1, &pin, nullptr), S_OK);  // no pin without a device

    ComPtr<ICreateDevEnum> devices;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, ICreateDevEnum::kIid,
                               devices.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<IEnumMoniker> monikers;
    EXPECT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0), S_FALSE);
    EnableSystemVideoDevices(false);
    ScanSystemVideoDevices();
    EXPECT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0), S_FALSE);
}

}  // namespace
}  // namespace fw::graph::test
