// "Talvene Audio Renderer": the renderer for surround playback. The program's sound renderer takes PCM
// of any channel count and keeps the graph's clock; this object gives it the suite's class id.

#include <new>

#include "filters/suite_audio/suite_audio_filters.h"
#include "platform/multimedia/sound_renderer.h"
#include "platform/object/persist.h"

namespace fw::suiteaudio {
namespace {

// An outer object that aggregates the sound renderer: every interface but its identity is the inner
// renderer's, and the class id it reports is the suite's.
class SuiteAudioRenderer final : public CUnknown, public IPersist {
public:
    explicit SuiteAudioRenderer(HRESULT* hr) : CUnknown("Talvene Audio Renderer", nullptr) {
        *hr = CreateSoundRenderer(GetOwner(), IUnknown::kIid, reinterpret_cast<void**>(&_inner));
    }
    ~SuiteAudioRenderer() override {
        if (_inner != nullptr)
            _inner->Release();
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IUnknown::kIid)
            return CUnknown::NonDelegatingQueryInterface(iid, object);
        if (iid == IPersist::kIid)
            return GetInterface(static_cast<IPersist*>(this), object);
        return _inner != nullptr ? _inner->QueryInterface(iid, object) : E_NOINTERFACE;
    }
    HRESULT GetClassID(CLSID* clsid) override {
        if (clsid == nullptr)
            return E_POINTER;
        *clsid = CLSID_SuiteAudioRenderer;
        return S_OK;
    }

private:
    IUnknown* _inner = nullptr;  // the inner object's own IUnknown
};

}  // namespace

HRESULT CreateSuiteAudioRenderer(IUnknown* outer, REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    auto* made = new (std::nothrow) SuiteAudioRenderer(&hr);
    if (made == nullptr)
        return E_OUTOFMEMORY;
    made->NonDelegatingAddRef();
    if (SUCCEEDED(hr))
        hr = made->NonDelegatingQueryInterface(iid, object);
    made->NonDelegatingRelease();
    return hr;
}

}  // namespace fw::suiteaudio
