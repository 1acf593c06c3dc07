#pragma once

#include "platform/object/com_ptr.h"
#include "platform/object/types.h"
#include "platform/system/sync.h"
#include "platform/object/gdi_types.h"

#include "common/interfaces/frame_process.h"

namespace fw {

// The application's one holder of the Image Scaler used as a plain object, outside any graph, to
// scale one picture in memory into another. Jobs from any thread are serialised by its lock.
class ImageScalerClient : public CCriticalSection {
public:
    ImageScalerClient();
    ~ImageScalerClient() override;
    ImageScalerClient(const ImageScalerClient&) = delete;
    ImageScalerClient& operator=(const ImageScalerClient&) = delete;

    // Scales `source` into `target`, both described by their headers; "interlaced" says whether the
    // picture holds two fields. The options are passed to the scaler as its parameters 1 and 2.
    // E_POINTER for missing pixels or headers, E_NOTIMPL for differing or unknown formats (the
    // target is then untouched), else the scaler's result.
    HRESULT Scale(BYTE* source_bits, const BITMAPINFOHEADER* source_header, bool source_interlaced,
                  BYTE* target_bits, const BITMAPINFOHEADER* target_header, bool target_interlaced,
                  LONG option1, LONG option2);

private:
    ComPtr<IFrameProcessDirect> _scaler;
};

// The scaler's format and layout codes of a picture format; E_INVALIDARG for one it does not take.
HRESULT GetScalerFormat(DWORD compression, int bit_count, LONG* format_code, LONG* layout_code);

// A row's stride as the scaler counts it: whole bytes, rounded up to a multiple of 4.
LONG ScalerStride(LONG width, int bit_count);

// The application's client, made on first use and kept until exit.
ImageScalerClient& GetImageScaler();

}  // namespace fw
