#pragma once

// A media sample's buffer seen as a bitmap with a media type's header, without copying.

#include "common/bitmap/dib.h"
#include "platform/graph/interfaces.h"
#include "platform/graph/media_type.h"

namespace fw {

class SamplePicture {
public:
    // Invalid when the type has no bitmap header or the sample has no buffer.
    SamplePicture(const AM_MEDIA_TYPE& mt, IMediaSample* sample);
    SamplePicture(const BITMAPINFOHEADER& header, BYTE* bits);
    SamplePicture(const SamplePicture&) = delete;
    SamplePicture& operator=(const SamplePicture&) = delete;

    bool IsValid() const { return _dib && _dib->IsValid(); }
    Dib* Get() const { return _dib.Get(); }
    Dib* operator->() const { return _dib.Get(); }
    // Bytes of the whole picture.
    size_t Size() const;

private:
    void Wrap(const BITMAPINFOHEADER& header, BYTE* bits);

    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } _info{};
    RefPtr<Dib> _dib;
};

}  // namespace fw
