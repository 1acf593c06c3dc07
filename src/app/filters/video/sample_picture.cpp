/*
 * Lays a Dib over memory that the caller owns: both constructors pass the header and pixels to
 * Wrap, which copies the header alone, so the buffer must outlive the object.
 */
#include "app/filters/video/sample_picture.h"

#include <cstdlib>

#include "common/graph/media_type_util.h"

namespace fw {

SamplePicture::SamplePicture(const AM_MEDIA_TYPE& mt, IMediaSample* sample) {
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(mt);
    BYTE* bits = nullptr;
    if (header == nullptr || sample == nullptr || FAILED(sample->GetPointer(&bits)) || bits == nullptr)
        return;
    Wrap(*header, bits);
    // A picture larger than the buffer is refused: nothing may write past the sample.
    if (IsValid() && Size() > size_t(sample->GetSize()))
        _dib = nullptr;
}

SamplePicture::SamplePicture(const BITMAPINFOHEADER& header, BYTE* bits) {
    if (bits != nullptr)
        Wrap(header, bits);
}

void SamplePicture::Wrap(const BITMAPINFOHEADER& header, BYTE* bits) {
    _info.header = header;
    // Just the plain header was copied, so the larger biSize of an extended header would count
    // bytes that _info does not hold.
    _info.header.biSize = sizeof(BITMAPINFOHEADER);
    if (header.biBitCount > 8)
        _info.header.biClrUsed = 0;
    if (_info.header.biWidth <= 0 || _info.header.biHeight == 0)
        return;
    _dib = new Dib(reinterpret_cast<BITMAPINFO*>(&_info), bits);
}

size_t SamplePicture::Size() const {
    if (!_dib)
        return 0;
    // The sign of a top-down height is dropped: 720x480 at 24 bits gives 2160 * 480 = 1036800.
    return _dib->Stride() * size_t(std::abs(_dib->Height()));
}

}  // namespace fw
