/*
 * Scales one picture in memory into another through a COM scaler object that is created on the
 * first job and then reused. Scale checks its arguments, translates the shared picture format into
 * the scaler's codes with GetScalerFormat, and then configures the formats, sets options and
 * interlace flags, processes the frame and releases the formats, in that order. The scaler carries
 * state from one step to the next, so the whole sequence runs under the client's own lock.
 */
#include "app/media/images/image_scaler_client.h"

#include <cstdlib>
#include <mutex>

#include "common/codec/params.h"
#include "filters/video/scaler_filter.h"
#include "platform/object/module.h"

namespace fw {
namespace {

// The parameters the client sets: the two options, and each side's interlace flag.
constexpr LONG kOption1Param = 1;
constexpr LONG kOption2Param = 2;
constexpr LONG kInterlacedParam = 112;
// The side numbers that SetInterlaced passes to GetParamInterface.
constexpr LONG kSourceSide = 1;
constexpr LONG kTargetSide = 0;

struct ScalerFormat {
    DWORD compression;
    int bit_count;  // 0: any
    LONG format_code;
    LONG layout_code;
};

// The first fitting row wins. Rows with compression 0 are uncompressed RGB and need their exact
// depth, so 8-bit RGB finds no row and is refused. YUY2 and UYVY share format codes and differ in
// the sign of the layout code.
constexpr ScalerFormat kFormats[] = {
    {0, 15, 9, 1},
    {0, 16, 10, 1},
    {0, 24, 8, 1},
    {0, 32, 11, 1},
    {MakeFourcc('I', '4', '2', '0'), 0, 5, 3},
    {MakeFourcc('P', '4', '2', '0'), 0, 5, 3},
    {MakeFourcc('I', 'Y', 'U', 'V'), 0, 5, 3},
    {MakeFourcc('P', '4', '1', '1'), 0, 6, 3},
    {MakeFourcc('P', '4', '2', '2'), 0, 7, 3},
    {MakeFourcc('Y', 'U', 'Y', '2'), 16, 7, 1},
    {MakeFourcc('Y', 'U', 'Y', '2'), 24, 12, 1},
    {MakeFourcc('Y', 'U', 'Y', '2'), 32, 17, 1},
    {MakeFourcc('Y', 'U', 'V', 'A'), 0, 17, 1},
    {MakeFourcc('U', 'Y', 'V', 'Y'), 16, 7, -1},
    {MakeFourcc('U', 'Y', 'V', 'Y'), 24, 12, -1},
    {MakeFourcc('U', 'Y', 'V', 'Y'), 32, 17, -1},
    {MakeFourcc('8', 'b', 'p', 'p'), 0, 18, 1},
};

// Each side has a parameter object of its own. A scaler that does not offer one is left at its
// setting, and the job goes on.
void SetInterlaced(IFrameProcessDirect* scaler, LONG side, bool interlaced) {
    ComPtr<IGetSetParam> params;
    if (SUCCEEDED(scaler->GetParamInterface(side, params.ReleaseAndGetAddressOf())) && params)
        params->SetParam(kInterlacedParam, interlaced ? 1 : 0);
}

}  // namespace

// The two outputs are written only on a match; after E_INVALIDARG they hold what they held before.
HRESULT GetScalerFormat(DWORD compression, int bit_count, LONG* format_code, LONG* layout_code) {
    if (format_code == nullptr || layout_code == nullptr) return E_INVALIDARG;
    for (const ScalerFormat& row : kFormats) {
        if (row.compression == compression && (row.bit_count == 0 || row.bit_count == bit_count)) {
            *format_code = row.format_code;
            *layout_code = row.layout_code;
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

LONG ScalerStride(LONG width, int bit_count) {
    // Five pixels of 24 bits are 120 bits or 15 bytes, which gives a stride of 16; three pixels of
    // 1 bit fill one byte and give 4.
    return ((width * bit_count + 7) / 8 + 3) & ~3;
}

ImageScalerClient::ImageScalerClient() = default;

ImageScalerClient::~ImageScalerClient() = default;

HRESULT ImageScalerClient::Scale(BYTE* source_bits, const BITMAPINFOHEADER* source_header, bool source_interlaced,
                                 BYTE* target_bits, const BITMAPINFOHEADER* target_header, bool target_interlaced,
                                 LONG option1, LONG option2) {
    if (source_bits == nullptr || target_bits == nullptr || source_header == nullptr || target_header == nullptr)
        return E_POINTER;
    LONG format_code = 0;
    LONG layout_code = 0;
    // ConfigureFormats takes a single format and layout code for both pictures, so their
    // compression has to be the same.
    if (source_header->biCompression != target_header->biCompression ||
        FAILED(GetScalerFormat(source_header->biCompression, source_header->biBitCount, &format_code, &layout_code)))
        return E_NOTIMPL;

    // Held until return, as the creation, the configured formats and the parameters all belong to
    // the one shared scaler.
    CSingleLock hold(this, TRUE);
    // After a failed creation the pointer stays empty, so the next job tries again.
    if (!_scaler) {
        const HRESULT hr = CoCreateInstance(video::CLSID_ImageScaler, nullptr, CLSCTX_INPROC_SERVER,
                                            IFrameProcessDirect::kIid, _scaler.ReleaseAndGetVoidAddress());
        if (FAILED(hr)) return hr;
    }

    // The orientation is the header's sign; the scaler takes sizes.
    const LONG source_width = source_header->biWidth;
    const LONG source_height = std::labs(source_header->biHeight);
    const LONG target_width = target_header->biWidth;
    const LONG target_height = std::labs(target_header->biHeight);
    HRESULT hr = _scaler->ConfigureFormats(source_width, source_height,
                                           ScalerStride(source_width, source_header->biBitCount), format_code,
                                           layout_code, target_width, target_height,
                                           ScalerStride(target_width, target_header->biBitCount));
    if (FAILED(hr)) return hr;

    ComPtr<IGetSetParam> params;
    // The options are optional: without the parameter interface the scaler works with its own
    // settings, and no error is reported.
    if (SUCCEEDED(_scaler->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress())) && params) {
        params->SetParam(kOption1Param, option1);
        params->SetParam(kOption2Param, option2);
    }
    SetInterlaced(_scaler.Get(), kSourceSide, source_interlaced);
    SetInterlaced(_scaler.Get(), kTargetSide, target_interlaced);

    hr = _scaler->ProcessFrame(source_bits, target_bits);
    // The formats are released whether or not the frame succeeded, and the caller gets the result
    // of ProcessFrame.
    _scaler->ReleaseFormats();
    return hr;
}

ImageScalerClient& GetImageScaler() {
    static ImageScalerClient client;
    return client;
}

}  // namespace fw
