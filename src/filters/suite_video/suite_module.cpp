#include "filters/suite_video/suite_filters.h"
#include "filters/suite_video/suite_video.h"
#include "platform/graph/stock_filters.h"

namespace fw::suitevideo {
namespace {

template <class T>
HRESULT CreateFilter(IUnknown* outer, REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (outer != nullptr && iid != IUnknown::kIid)
        return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    CUnknown* made = T::CreateInstance(outer, &hr);
    if (made == nullptr)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    made->NonDelegatingAddRef();
    if (SUCCEEDED(hr))
        hr = made->NonDelegatingQueryInterface(iid, object);
    made->NonDelegatingRelease();
    return hr;
}

// The preview's renderer is the runtime's window renderer: it paints into a window of the window
// layer and drops frames whose time has passed, sending quality messages upstream.
HRESULT CreateRenderer(IUnknown* outer, REFIID iid, void** object) {
    return graph::CreateVideoRenderer(outer, iid, object);
}

// The media manager's own video source: the disk-I/O source reads the files that the manager serves
// as well, through the same stream interface.
constexpr CLSID kDiskIOSource = MakeGuid("{FA8EF6A7-CA98-11D4-A110-00105A09BB78}");
constexpr CLSID kManagedVideoSource = MakeGuid("{FA8EF6A8-CA98-11D4-A110-00105A09BB78}");

HRESULT CreateManagedVideoSource(IUnknown* outer, REFIID iid, void** object) {
    return CoCreateInstance(kDiskIOSource, outer, CLSCTX_INPROC_SERVER, iid, object);
}

const ClassEntry kClasses[] = {
    {kManagedVideoSource, "Cutlist Source", CreateManagedVideoSource},
    {CLSID_QualityController, "Quality Controller", CreateFilter<QualityController>},
    {CLSID_VideoRenderer, "Video Renderer", CreateRenderer},
    {CLSID_MjpegDecompressor, "S/W MJPEG Decompressor", CreateFilter<MjpegDecompressor>},
    {CLSID_AlphaTransform, "Alpha Transform", CreateFilter<AlphaTransform>},
    {CLSID_FieldSwapper, "Field Swapper", CreateFilter<FieldSwapper>},
    {CLSID_AviPass, "AVI Pass", CreateFilter<AviPass>},
    {CLSID_Yuy2ToRgb24, "YUY2 to RGB24", CreateFilter<Yuy2ToRgb24>},
};

const ModuleRecord kModule{"SuiteVideo.ax", kClasses, {}};

}  // namespace

const ModuleRecord& SuiteVideoModule() {
    return kModule;
}

}  // namespace fw::suitevideo
