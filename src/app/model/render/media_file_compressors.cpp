// The members of a media file that judge it by the movie's video standards and the installed
// compressors: whether it is PAL, which compressor reads it and how its fields interleave.

#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "app/media/files/media_file.h"
#include "app/media/providers/dio_media_file.h"
#include "app/model/movie_format.h"
#include "app/model/render/compressor_list.h"
#include "common/graph/media_type_util.h"

namespace fw {

bool MediaFile::IsPal() {
    const Settings* settings = GetSettings();
    const int32_t standard = settings ? settings->GetVideoStandard() : MovieFormat::kPal;
    return MovieFormat::StandardFromFrameRate(static_cast<uint32_t>(GetRate() * 1000), 1000, standard) != 0;
}

Compressor* MediaFile::GetMatchingCompressor() {
    const DWORD code = GetFourCC();
    if (IsDvFourcc(code))
        return GetCompressors().FindDv();
    if (IsMjpegFourcc(code)) {
        Compressor* card = GetCompressors().FindMjpegCard();
        const RECT r = GetRect();
        if (card != nullptr && card->IsValidFrameSize(r.right - r.left, r.bottom - r.top, IsPal() ? 1 : 0, 0))
            return card;
        return GetCompressors().FindMjpegSoftware();
    }
    if (IsDiskIOMpegVideo())
        return GetCompressors().FindMpeg();
    return GetCompressors().FindByHandler(code);
}

int MediaFile::GetFieldMode() {
    if (_field_mode != 3)
        return _field_mode;
    _field_mode = 0;
    if (Compressor* compressor = GetMatchingCompressor()) {
        const RECT r = GetRect();
        _field_mode = compressor->GetInterleave(IsPal() ? 1 : 0, r.bottom - r.top);
    }
    // An interlaced MPEG-2 stream states which field comes first: a bottom-first file (made from DV)
    // is bottom-first, and its pictures are copied into a make only where the make keeps that order.
    if (_field_mode != 0 && IsDiskIOMpeg2Video())
        if (auto* dio = dynamic_cast<DIOMediaFile*>(this))
            if (const CMediaType* type = dio->GetMediaType())
                if (const int stated = MediaTypeUtil::GetInterlaceMode(*type); stated != 0) _field_mode = stated;
    return _field_mode;
}

}  // namespace fw
