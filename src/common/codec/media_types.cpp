#include "common/codec/media_types.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "common/codec/video_headers.h"
#include "platform/graph/uuids.h"

namespace fw {

namespace {

constexpr size_t kMpeg1HeaderOffset = 96;
constexpr size_t kMpeg1LengthOffset = 92;
constexpr size_t kMpeg2HeaderOffset = 132;
constexpr size_t kMpeg2LengthOffset = 116;
constexpr size_t kPictureDescription = 4 * 5;

constexpr double kPelAspect[16] = {0,      1.0,    0.6735, 0.7031, 0.7615, 0.8055, 0.8437, 0.8935,
                                   0.9157, 0.9815, 1.0255, 1.0695, 1.0950, 1.1575, 1.2015, 0};

uint32_t Le32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Interlace base value by frame time.
DWORD InterlaceBase(REFERENCE_TIME frame_time) {
    if (frame_time < 380'000) return 1;
    if (frame_time < 415'001) return 5;
    return 4;
}

void SetRectangles(VIDEOINFOHEADER2& p) {
    const LONG width = p.bmiHeader.biWidth;
    const LONG height = std::abs(p.bmiHeader.biHeight);
    p.rcSource = RECT{0, 0, width, height};
    p.rcTarget = RECT{0, 0, width, height};
}

void SetRate(VIDEOINFOHEADER2& p) {
    if (p.AvgTimePerFrame > 0) {
        p.dwBitRate = static_cast<DWORD>(uint64_t{p.bmiHeader.biSizeImage} * 80'000'000u /
                                         static_cast<uint64_t>(p.AvgTimePerFrame));
    }
}

// The picture description that may follow a format block: 0, 2, 8, 2, then the chroma layout.
bool ApplyDescription(VIDEOINFOHEADER2& p, const uint8_t* description, bool two_flags) {
    const uint32_t expected[4] = {0, 2, 8, 2};
    for (int i = 0; i < 4; ++i) {
        if (Le32(description + 4 * i) != expected[i]) return false;
    }
    const bool is_422 = Le32(description + 16) == 1;
    p.bmiHeader.biCompression = MakeFourcc(is_422 ? "P422" : "P420");
    p.bmiHeader.biBitCount = is_422 ? 16 : 12;
    p.bmiHeader.biPlanes = 3;
    const LONG width = p.bmiHeader.biWidth, height = std::abs(p.bmiHeader.biHeight);
    p.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * p.bmiHeader.biBitCount / 8);
    SetRate(p);
    const DWORD base = InterlaceBase(p.AvgTimePerFrame);
    p.dwInterlaceFlags = two_flags ? (base | 0x40) : (base == 1 ? 0x41 : base == 5 ? 0x45 : 0x44);
    p.dwPictAspectRatioX = 4;
    p.dwPictAspectRatioY = 3;
    p.bmiHeader.biXPelsPerMeter = width;
    p.bmiHeader.biYPelsPerMeter = height * 4 / 3;
    return true;
}

VIDEOINFOHEADER2 FromVideoInfo(const VIDEOINFOHEADER& v) {
    VIDEOINFOHEADER2 p{};
    p.rcSource = v.rcSource;
    p.rcTarget = v.rcTarget;
    p.dwBitRate = v.dwBitRate;
    p.dwBitErrorRate = v.dwBitErrorRate;
    p.AvgTimePerFrame = v.AvgTimePerFrame;
    p.bmiHeader = v.bmiHeader;
    p.dwPictAspectRatioX = 4;
    p.dwPictAspectRatioY = 3;
    return p;
}

}  // namespace

bool IsMpeg1VideoType(const AM_MEDIA_TYPE& t) {
    if (t.majortype == MEDIATYPE_Video && t.subtype == MEDIASUBTYPE_MPEG1Payload) return true;
    if (t.majortype == MEDIATYPE_Stream && t.subtype == MEDIASUBTYPE_MPEG1Video) return true;
    return t.majortype == MEDIATYPE_DVD_ENCRYPTED_PACK && t.subtype == MEDIASUBTYPE_MPEG1Payload;
}

bool IsMpeg2VideoType(const AM_MEDIA_TYPE& t) {
    if (t.majortype == MEDIATYPE_Video &&
        (t.subtype == MEDIASUBTYPE_MPEG2_VIDEO || t.subtype == MEDIASUBTYPE_MPEG2_VIDEO_FOURCC)) {
        return true;
    }
    return t.majortype == MEDIATYPE_DVD_ENCRYPTED_PACK && t.subtype == MEDIASUBTYPE_MPEG2_VIDEO;
}

const VIDEOINFOHEADER* Mpeg1VideoInfo(const AM_MEDIA_TYPE& t) {
    if (t.formattype != FORMAT_MPEGVideo || t.pbFormat == nullptr || t.cbFormat < sizeof(VIDEOINFOHEADER)) return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(t.pbFormat);
}

const VIDEOINFOHEADER2* Mpeg2VideoInfo(const AM_MEDIA_TYPE& t) {
    if (t.formattype != FORMAT_MPEG2Video || t.pbFormat == nullptr || t.cbFormat < sizeof(VIDEOINFOHEADER2)) {
        return nullptr;
    }
    return reinterpret_cast<const VIDEOINFOHEADER2*>(t.pbFormat);
}

HRESULT SequenceHeaderOf(const AM_MEDIA_TYPE& t, const uint8_t** address, uint32_t* length) {
    if (address == nullptr || length == nullptr) return E_POINTER;
    size_t start, at;
    if (t.formattype == FORMAT_MPEGVideo) {
        start = kMpeg1HeaderOffset, at = kMpeg1LengthOffset;
    } else if (t.formattype == FORMAT_MPEG2Video) {
        start = kMpeg2HeaderOffset, at = kMpeg2LengthOffset;
    } else {
        return E_FAIL;
    }
    if (t.pbFormat == nullptr || t.cbFormat < at + 4) return E_FAIL;
    const uint32_t n = Le32(t.pbFormat + at);
    if (n > 0 && (t.cbFormat < start || t.cbFormat - start < n)) return E_FAIL;
    *address = t.pbFormat + start;
    *length = n;
    return S_OK;
}

const BITMAPINFOHEADER* BitmapHeaderOf(const AM_MEDIA_TYPE& t) {
    if (t.majortype != MEDIATYPE_Video || t.pbFormat == nullptr) return nullptr;
    size_t offset;
    if (t.formattype == FORMAT_VideoInfo2) {
        offset = offsetof(VIDEOINFOHEADER2, bmiHeader);
    } else if (t.formattype == FORMAT_VideoInfo) {
        offset = offsetof(VIDEOINFOHEADER, bmiHeader);
    } else {
        return nullptr;
    }
    if (t.cbFormat < offset + sizeof(BITMAPINFOHEADER)) return nullptr;
    return reinterpret_cast<const BITMAPINFOHEADER*>(t.pbFormat + offset);
}

void ApplyInterlaceRule(CMediaType* type, int mode) {
    if (type == nullptr || type->majortype != MEDIATYPE_Video || type->pbFormat == nullptr ||
        type->cbFormat < sizeof(VIDEOINFOHEADER2) ||
        (type->formattype != FORMAT_VideoInfo2 && type->formattype != FORMAT_MPEG2Video)) {
        return;
    }
    auto* p = reinterpret_cast<VIDEOINFOHEADER2*>(type->pbFormat);
    DWORD flags = 0x41;
    if (mode == 0) {
        flags = 0x02;
    } else if ((mode == 1 || mode == 2) && p->AvgTimePerFrame >= 366'668) {
        flags = 0x45;
    } else if (mode == 3 && p->AvgTimePerFrame <= 366'666) {
        flags = 0x45;
    }
    p->dwInterlaceFlags = flags;
}

HRESULT MakeUncompressedType(CMediaType* type, const VIDEOINFOHEADER2& picture, const GUID& format_type,
                             int interlace_mode) {
    if (type == nullptr) return E_POINTER;
    VIDEOINFOHEADER2 p = picture;
    SetRectangles(p);
    if (format_type == FORMAT_VideoInfo2) {
        BYTE* block = type->AllocFormatBuffer(sizeof p);
        if (block == nullptr) return E_OUTOFMEMORY;
        std::memcpy(block, &p, sizeof p);
    } else if (format_type == FORMAT_VideoInfo) {
        VIDEOINFOHEADER v{};
        v.rcSource = p.rcSource;
        v.rcTarget = p.rcTarget;
        v.dwBitRate = p.dwBitRate;
        v.dwBitErrorRate = p.dwBitErrorRate;
        v.AvgTimePerFrame = p.AvgTimePerFrame;
        v.bmiHeader = p.bmiHeader;
        BYTE* block = type->AllocFormatBuffer(sizeof v);
        if (block == nullptr) return E_OUTOFMEMORY;
        std::memcpy(block, &v, sizeof v);
    } else {
        return E_FAIL;
    }
    type->SetType(&MEDIATYPE_Video);
    type->SetFormatType(&format_type);
    type->SetSampleSize(p.bmiHeader.biSizeImage);
    ApplyInterlaceRule(type, interlace_mode);
    return S_OK;
}

HRESULT MakeMpegType(CMediaType* type, const GUID& subtype, const GUID& format_type, const VIDEOINFOHEADER2& picture,
                     int interlace_mode, const uint8_t* sequence_header, uint32_t length) {
    if (type == nullptr) return E_POINTER;
    if (sequence_header == nullptr) length = 0;
    if (format_type == FORMAT_VideoInfo2 || format_type == FORMAT_VideoInfo) {
        const HRESULT hr = MakeUncompressedType(type, picture, format_type, interlace_mode);
        if (SUCCEEDED(hr)) type->SetSubtype(&subtype);
        return hr;
    }
    VIDEOINFOHEADER2 p = picture;
    SetRectangles(p);
    if (format_type == FORMAT_MPEGVideo) {
        BYTE* block = type->AllocFormatBuffer(static_cast<ULONG>(kMpeg1HeaderOffset + length));
        if (block == nullptr) return E_OUTOFMEMORY;
        const VIDEOINFOHEADER v{p.rcSource, p.rcTarget, p.dwBitRate, p.dwBitErrorRate, p.AvgTimePerFrame, p.bmiHeader};
        std::memcpy(block, &v, sizeof v);
        std::memcpy(block + kMpeg1LengthOffset, &length, 4);
        if (length > 0) std::memcpy(block + kMpeg1HeaderOffset, sequence_header, length);
    } else if (format_type == FORMAT_MPEG2Video) {
        BYTE* block = type->AllocFormatBuffer(static_cast<ULONG>(kMpeg2HeaderOffset + length));
        if (block == nullptr) return E_OUTOFMEMORY;
        std::memcpy(block, &p, sizeof p);
        const uint32_t tail[4] = {length, 5, 4, 0};  // length, profile, level, flags
        std::memcpy(block + kMpeg2LengthOffset, tail, sizeof tail);
        if (length > 0) std::memcpy(block + kMpeg2HeaderOffset, sequence_header, length);
    } else {
        return E_FAIL;
    }
    type->SetType(&MEDIATYPE_Video);
    type->SetSubtype(&subtype);
    type->SetFormatType(&format_type);
    type->SetVariableSize();
    type->SetTemporalCompression(FALSE);
    ApplyInterlaceRule(type, interlace_mode);
    return S_OK;
}

HRESULT FormatToFourcc(int format, int variant, DWORD* compression, int* bits) {
    if (compression == nullptr || bits == nullptr) return E_POINTER;
    struct Entry {
        const char* fourcc;
        int bits;
    };
    Entry e{nullptr, 0};
    switch (format) {
        case 4:
        case 7:
            if (variant == 1) e = {"YUY2", 16};
            else if (variant == -1) e = {"UYVY", 16};
            else if (variant == 3) e = {"P422", 16};
            break;
        case 5: if (variant == 3) e = {"P420", 12}; break;
        case 6: if (variant == 3) e = {"P411", 12}; break;
        case 8: e = {"", 24}; break;
        case 9: e = {"", 15}; break;
        case 10: e = {"", 16}; break;
        case 11: e = {"", 32}; break;
        case 12:
        case 17:
            if (variant == 1 || variant == -1) e = {variant == 1 ? "YUY2" : "UYVY", format == 12 ? 24 : 32};
            break;
        case 18: e = {"8bpp", 8}; break;
        default: break;
    }
    if (e.fourcc == nullptr) return E_INVALIDARG;
    *compression = *e.fourcc == '\0' ? 0 : static_cast<DWORD>(static_cast<uint8_t>(e.fourcc[0])) |
                                               static_cast<DWORD>(static_cast<uint8_t>(e.fourcc[1])) << 8 |
                                               static_cast<DWORD>(static_cast<uint8_t>(e.fourcc[2])) << 16 |
                                               static_cast<DWORD>(static_cast<uint8_t>(e.fourcc[3])) << 24;
    *bits = e.bits;
    return S_OK;
}

HRESULT FourccToFormat(DWORD compression, int bits, int* format, int* variant) {
    if (format == nullptr || variant == nullptr) return E_POINTER;
    const auto set = [&](int f, int v) {
        *format = f;
        *variant = v;
        return S_OK;
    };
    if (compression == 0) {
        switch (bits) {
            case 15: return set(9, 1);
            case 16: return set(10, 1);
            case 24: return set(8, 1);
            case 32: return set(11, 1);
            default: return E_INVALIDARG;
        }
    }
    if (compression == MakeFourcc("I420") || compression == MakeFourcc("P420") || compression == MakeFourcc("IYUV")) {
        return set(5, 3);
    }
    if (compression == MakeFourcc("P411")) return set(6, 3);
    if (compression == MakeFourcc("P422")) return set(7, 3);
    if (compression == MakeFourcc("YUY2") || compression == MakeFourcc("UYVY")) {
        const int v = compression == MakeFourcc("YUY2") ? 1 : -1;
        switch (bits) {
            case 16: return set(7, v);
            case 24: return set(12, v);
            case 32: return set(17, v);
            default: return E_INVALIDARG;
        }
    }
    if (compression == MakeFourcc("YUVA")) return set(17, 1);
    if (compression == MakeFourcc("8bpp")) return set(18, 1);
    return E_INVALIDARG;
}

intptr_t CompleteFrameDescriptor(FrameDescriptor* d, FrameSizeFunction frame_size) {
    if (d == nullptr) return 0;
    if (frame_size != nullptr) {
        uint32_t scratch = 0;
        frame_size(d, &scratch);
    }
    // The stride of a descriptor that gives none follows from the format's bits per pixel.
    if (d->stride == 0) {
        DWORD compression = 0;
        int bits = 0;
        if (SUCCEEDED(FormatToFourcc(d->formatCode, d->componentOrder, &compression, &bits))) {
            const bool planar = d->componentOrder == 3 && d->formatCode >= 4 && d->formatCode <= 7;
            d->stride = planar ? d->width : (d->width * bits + 31) / 32 * 4;
        }
    }
    if (d->height < 0) {
        d->height = -d->height;
        if (d->plane0 != nullptr) d->plane0 += static_cast<ptrdiff_t>(d->stride) * (d->height - 1);
        d->stride = -d->stride;
    }
    if (d->componentOrder == 1 || d->componentOrder == -1) return d->componentOrder;
    if (d->plane1 != nullptr && d->plane2 != nullptr) return reinterpret_cast<intptr_t>(d->plane2);
    const int32_t s = d->stride, h = d->height;
    const int32_t c = d->formatCode == 6 ? s / 4 : d->formatCode == 17 ? s : s / 2;
    const ptrdiff_t chroma = static_cast<ptrdiff_t>(d->formatCode == 5 ? h / 2 : h) * std::abs(c);
    if (d->plane1 == nullptr && d->plane0 != nullptr) {
        d->plane1 = s >= 0 ? d->plane0 + static_cast<ptrdiff_t>(s) * h : d->plane0 + chroma + c - s;
    }
    if (d->plane2 == nullptr && d->plane1 != nullptr) d->plane2 = d->plane1 + chroma;
    return chroma;
}

HRESULT PictureFormatFromSequenceHeader(VIDEOINFOHEADER2* picture, const uint8_t* header, size_t length, int size_mode,
                                        bool is_mpeg2) {
    if (picture == nullptr || header == nullptr) return E_POINTER;
    SequenceInfo info{};
    auto q = std::make_unique<QuantMatrixBlock>();
    std::memset(q.get(), 0, sizeof *q);
    ParseVideoHeaders(header, length, &info, q.get());
    if (!is_mpeg2) {
        info.horizontal_size &= 0xFFF;
        info.vertical_size &= 0xFFF;
        info.frame_rate = FrameRateOfCode(info.frame_rate_code);
    }
    VIDEOINFOHEADER2& p = *picture;
    LONG width = info.horizontal_size, height = info.vertical_size;
    if (size_mode == kQuarterSize) {
        width /= 2;
        height /= 2;
    }
    for (RECT* r : {&p.rcSource, &p.rcTarget}) {
        if (r->right != 0) r->right = r->left + width;
        if (r->bottom != 0) r->bottom = r->top + height;
    }
    p.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    p.bmiHeader.biWidth = width;
    p.bmiHeader.biHeight = height;
    p.bmiHeader.biPlanes = 3;
    p.bmiHeader.biBitCount = 12;
    p.bmiHeader.biCompression = MakeFourcc("P420");
    if (!(info.frame_rate > 0)) return E_FAIL;
    p.AvgTimePerFrame = static_cast<REFERENCE_TIME>(10'000'000 / info.frame_rate);
    const DWORD base = InterlaceBase(p.AvgTimePerFrame);
    DWORD ax = 4, ay = 3;
    if (is_mpeg2) {
        if (info.chroma_format == 3) return E_FAIL;
        if (info.chroma_format == 2) {
            p.bmiHeader.biBitCount = 16;
            p.bmiHeader.biCompression = MakeFourcc("P422");
        }
        if (info.progressive_sequence) {
            p.dwInterlaceFlags &= ~DWORD{1};
        } else {
            p.dwInterlaceFlags = base | 0x40;
        }
        switch (info.aspect_ratio_information) {
            case 1: ax = static_cast<DWORD>(width), ay = static_cast<DWORD>(height); break;
            case 2: ax = 4, ay = 3; break;
            case 3: ax = 16, ay = 9; break;
            case 4: ax = 221, ay = 100; break;
            default: return E_FAIL;
        }
    } else {
        p.dwInterlaceFlags &= ~DWORD{1};
        const int code = info.aspect_ratio_information;
        if (code == 0 || code == 15 || height == 0) return E_FAIL;
        const double pel = kPelAspect[code] > 0 ? kPelAspect[code] : 1.0;
        const double r = width / (height * pel);
        if (r > 1.3 && r < 1.4) {
            ax = 4, ay = 3;
        } else if (r > 1.7 && r < 1.82) {
            ax = 16, ay = 9;
        } else {
            ax = static_cast<DWORD>(std::trunc(9 * r)), ay = 9;
        }
    }
    p.dwPictAspectRatioX = ax;
    p.dwPictAspectRatioY = ay;
    p.bmiHeader.biSizeImage = static_cast<DWORD>(int64_t{p.bmiHeader.biBitCount} * height * width / 8);
    SetRate(p);
    p.bmiHeader.biXPelsPerMeter = width;
    p.bmiHeader.biYPelsPerMeter = ay != 0 ? static_cast<LONG>(int64_t{height} * ax / ay) : 0;
    return width != 0 && height != 0 ? S_OK : E_UNEXPECTED;
}

HRESULT PictureFormatFromType(const AM_MEDIA_TYPE& t, VIDEOINFOHEADER2* picture, int size_mode, bool strict,
                              bool is_mpeg2) {
    if (picture == nullptr || t.pbFormat == nullptr) return E_UNEXPECTED;
    VIDEOINFOHEADER2& p = *picture;
    bool ok = true;
    if (t.formattype == FORMAT_MPEGVideo) {
        const VIDEOINFOHEADER* v = Mpeg1VideoInfo(t);
        const uint8_t* header = nullptr;
        uint32_t length = 0;
        if (v == nullptr || FAILED(SequenceHeaderOf(t, &header, &length))) return E_UNEXPECTED;
        p = FromVideoInfo(*v);
        ok = SUCCEEDED(PictureFormatFromSequenceHeader(&p, header, length, size_mode, false));
    } else if (t.formattype == FORMAT_MPEG2Video) {
        const VIDEOINFOHEADER2* v = Mpeg2VideoInfo(t);
        const uint8_t* header = nullptr;
        uint32_t length = 0;
        if (v == nullptr || FAILED(SequenceHeaderOf(t, &header, &length))) return E_UNEXPECTED;
        p = *v;
        ok = SUCCEEDED(PictureFormatFromSequenceHeader(&p, header, length, size_mode, is_mpeg2));
    } else if (t.formattype == FORMAT_VideoInfo) {
        if (t.cbFormat < sizeof(VIDEOINFOHEADER)) return E_UNEXPECTED;
        p = FromVideoInfo(*reinterpret_cast<const VIDEOINFOHEADER*>(t.pbFormat));
        if (t.cbFormat >= sizeof(VIDEOINFOHEADER) + kPictureDescription + 8) {
            ok = ApplyDescription(p, t.pbFormat + sizeof(VIDEOINFOHEADER), true);
        } else {
            ok = !strict;
        }
    } else if (t.formattype == FORMAT_VideoInfo2) {
        if (t.cbFormat < sizeof(VIDEOINFOHEADER2)) return E_UNEXPECTED;
        std::memcpy(&p, t.pbFormat, sizeof p);
        if (strict) {
            ok = t.cbFormat >= sizeof(VIDEOINFOHEADER2) + kPictureDescription + 8 &&
                 ApplyDescription(p, t.pbFormat + sizeof(VIDEOINFOHEADER2), false);
        }
    } else {
        return E_UNEXPECTED;
    }
    return ok && p.bmiHeader.biWidth != 0 && p.bmiHeader.biHeight != 0 ? S_OK : E_UNEXPECTED;
}

}  // namespace fw
