/*
 * Holds what the providers share: the stored path, format copying, subtype tests, frame rate
 * arithmetic and the switch of a held provider to another file.
 */
#include "app/media/providers/stream_provider.h"

#include <cstring>

#include "app/media/files/media_file.h"
#include "platform/graph/uuids.h"

namespace fw {

// Only records the path; the source providers override this to reopen their stream as well.
HRESULT StreamProvider::SetFile(const std::string& path, int) {
    _path = path;
    return S_OK;
}

WaveFormatBlockPtr CopyWaveFormat(const WAVEFORMATEX* format) {
    if (format == nullptr)
        return nullptr;
    // With cbSize 12 this is 30 bytes. The caller must ensure that many are readable, as no block
    // length is passed in.
    const size_t size = 18 + size_t(format->cbSize);
    auto* block = static_cast<WAVEFORMATEX*>(std::malloc(size));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, format, size);
    return WaveFormatBlockPtr(block);
}

bool AudioProvider::IsMpeg2Audio() const { return _subtype == MEDIASUBTYPE_MPEG2_AUDIO; }
bool AudioProvider::IsMpeg1Audio() const {
    return _subtype == MEDIASUBTYPE_MPEG1Audio || _subtype == MEDIASUBTYPE_MPEG1AudioPayload;
}
bool AudioProvider::IsLpcm() const { return _subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO; }
bool AudioProvider::IsAc3() const { return _subtype == MEDIASUBTYPE_DOLBY_AC3; }
bool AudioProvider::IsMp3() const { return _subtype == MEDIASUBTYPE_MP3; }

double VideoProvider::GetFrameRate() const {
    return _rate_denominator == 0.0 ? 0.0 : _rate_numerator / _rate_denominator;
}

bool VideoProvider::GetAspectRatio(int& x, int& y) const {
    x = _aspect_x;
    y = _aspect_y;
    return _aspect_known != 0;
}

bool VideoProvider::IsMpeg1Video() const {
    return _subtype == MEDIASUBTYPE_MPEG1Video || _subtype == MEDIASUBTYPE_MPEG1Payload;
}
bool VideoProvider::IsMpeg2Video() const { return _subtype == MEDIASUBTYPE_MPEG2_VIDEO; }

HRESULT StreamProviderRef::SetFile(const std::string& path, MediaFile* file, int kind) {
    // Replaces the held pointer even when the file has no provider, which then ends in E_FAIL
    // below.
    if (file != nullptr)
        _provider = file->GetProvider();
    if (_provider == nullptr)
        return E_FAIL;
    // An unchanged path avoids a reopening, and `kind` is then not looked at.
    if (_provider->GetFileName() == path)
        return S_OK;
    return _provider->SetFile(path, kind);
}

}  // namespace fw
