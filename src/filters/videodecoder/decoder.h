#pragma once

#include <memory>

#include "common/interfaces/video_decoder.h"
#include "filters/videodecoder/decoder_engine.h"
#include "platform/object/module.h"

namespace fw::videodecoder {

// The decoder object behind IDecoder, aggregatable, with late-bound calls by the same names
// and dispatch ids. It holds one engine, made for the processor at construction; without it
// every method answers E_OUTOFMEMORY.
class Decoder : public CUnknown, public IDecoder {
public:
    Decoder(IUnknown* outer, HRESULT* hr);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT Init() override;
    HRESULT DeInit() override;
    HRESULT Decode(LONG lLastFrame, BYTE* pdata, LONG lDataLen, BYTE* pBitmap, LONG lFrameMode, LONG lQuality,
                   LONG* plConsumed, LONG* plResult) override;
    HRESULT SetupStride(LONG lStride) override;
    HRESULT SetupHeight(LONG lHeight) override;
    HRESULT SetOutputFormat(LONG bUseQuarterSize, LONG lPixelFormat) override;

    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID reserved, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
    HRESULT Invoke(DISPID id, REFIID reserved, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* argument_error) override;

    // The engine, for tests and diagnostics; null when it could not be made.
    const DecoderEngine* Engine() const { return _engine.get(); }

private:
    std::unique_ptr<DecoderEngine> _engine;
};

// The library's module record: "VideoDecoderLib.dll" with the Decoder class and the entries
// "DllRegisterServer" and "DllUnregisterServer".
const ModuleRecord& VideoDecoderModule();

// Write and remove the class's keys under the class root: the ProgID, the class id with its
// server, threading model and type library, the type library and the interface.
HRESULT DllRegisterServer();
HRESULT DllUnregisterServer();

}  // namespace fw::videodecoder
