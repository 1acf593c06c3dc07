/*
 * Brings the format blocks met at the DV filters' pins into one common header, builds outgoing
 * media types from such a header, and supplies the transform base that both filters derive from.
 * NormaliseFormat and BuildMediaType are the two ends of that path, with InterlaceFlags choosing
 * the field bits on the way out. The colour functions translate between a bitmap's four-character
 * code with bit count and a format code with layout. A flag in the filter is raised through FlagOn
 * around calls in which a wider output line may come up, and the output pin's current type decides
 * the buffer size.
 */
#include "filters/dv/filter/dv_filter_base.h"

#include <cstring>

#include "platform/object/com_ptr.h"

namespace fw::dvfilter {
namespace {

// The output pin: QueryAccept lets downstream offer wider lines than the picture.
class DvOutputPin final : public CTransformOutputPin {
public:
    DvOutputPin(DvFilterBase* filter, HRESULT* hr) : CTransformOutputPin("DV output", filter, hr, u"Out"), _owner(filter) {}

    HRESULT QueryId(LPWSTR* id) override { return AMGetWideString(u"Out", id); }
    // The flag is up only while the base class checks the type. FlagOn then puts back the earlier
    // value, so a call that arrives while ChangeOutputOnTheFly already holds the flag does not
    // lower it.
    HRESULT QueryAccept(const AM_MEDIA_TYPE* mt) override {
        FlagOn wider(_owner->WiderOutputFlag());
        return CTransformOutputPin::QueryAccept(mt);
    }

private:
    // A plain pointer, not counted: the filter creates this pin in CreatePin and keeps it in
    // m_pOutput.
    DvFilterBase* _owner;
};

LONG Abs(LONG value) { return value < 0 ? -value : value; }

// The display aspect that the VAUX source control pack of a DVINFO block gives, or false.
bool DvInfoAspect(DWORD control, DWORD* x, DWORD* y) {
    // Bits 16 and 17 choose the table and bits 8 to 10 the entry in it. A control value of
    // 0x00000200 gives system 0 and display 2, so 16:9; 0x00010200 gives system 1 and display 2,
    // so 14:9.
    const DWORD system = (control >> 16) & 3;
    const DWORD display = (control >> 8) & 7;
    auto set = [&](DWORD ax, DWORD ay) {
        *x = ax;
        *y = ay;
        return true;
    };
    // Displays 3 to 7 are refused here, whereas system 1 below accepts all eight values and falls
    // back to 16:9. A refusal leaves x and y as they were.
    if (system == 0) {
        if (display == 0) return set(4, 3);
        if (display == 1 || display == 2) return set(16, 9);
        return false;
    }
    if (system == 1) {
        if (display == 0) return set(4, 3);
        if (display == 1 || display == 2 || display == 6) return set(14, 9);
        return set(16, 9);
    }
    return false;
}

}  // namespace

HRESULT NormaliseFormat(const AM_MEDIA_TYPE& mt, Side side, VIDEOINFOHEADER2* out) {
    // Gathered in a zeroed local and copied out at the very end, so a refused format leaves the
    // caller's header untouched and fields that a block lacks read as zero.
    VIDEOINFOHEADER2 v{};
    if (mt.formattype == FORMAT_DvInfo) {
        if (mt.pbFormat == nullptr || mt.cbFormat < sizeof(DVINFO))
            return E_UNEXPECTED;
        DVINFO info;
        std::memcpy(&info, mt.pbFormat, sizeof info);
        // A DVINFO holds DV packs and no bitmap header, so the picture is derived: 720 wide, with
        // bit 21 of the source pack choosing between 625/50 and 525/60.
        v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        v.bmiHeader.biWidth = 720;
        v.bmiHeader.biPlanes = 1;
        v.bmiHeader.biBitCount = 24;
        v.bmiHeader.biCompression = kFourccDvsd;
        v.bmiHeader.biXPelsPerMeter = 720;
        const bool pal = (info.dwDVVAuxSrc >> 21) & 1;
        v.bmiHeader.biHeight = pal ? 576 : 480;
        // One 25 Mb/s frame is 12 or 10 DIF sequences of 12000 bytes.
        v.bmiHeader.biSizeImage = pal ? 144000 : 120000;
        v.AvgTimePerFrame = pal ? kPalFrameTime : kNtscFrameTime;
        // With this bit clear the flags stay zero. With it set both sides report interlaced, and
        // the decoder adds the weave display bit, 0x40.
        if ((info.dwDVVAuxCtl >> 16) & 0x10)
            v.dwInterlaceFlags = side == Side::kDecoder ? 0x41 : 0x01;
        if (!DvInfoAspect(info.dwDVVAuxCtl, &v.dwPictAspectRatioX, &v.dwPictAspectRatioY))
            return E_UNEXPECTED;
        // Together the two densities give the pixel shape: 4:3 at 576 lines yields 4 * 576 / 3 =
        // 768 against the 720 above, a pixel 16:15 as wide as it is high.
        v.bmiHeader.biYPelsPerMeter = LONG(v.dwPictAspectRatioX * DWORD(v.bmiHeader.biHeight) / v.dwPictAspectRatioY);
        // Bytes per frame times 8 bits times 10,000,000 units a second, over the duration: 144000
        // * 80000000 / 400000 = 28,800,000. The product does not fit 32 bits, hence the wide type.
        v.dwBitRate = DWORD(int64_t(v.bmiHeader.biSizeImage) * 80000000 / v.AvgTimePerFrame);
    } else if (mt.formattype == FORMAT_VideoInfo) {
        if (mt.pbFormat == nullptr || mt.cbFormat < sizeof(VIDEOINFOHEADER))
            return E_UNEXPECTED;
        VIDEOINFOHEADER info;
        std::memcpy(&info, mt.pbFormat, sizeof info);
        v.rcSource = info.rcSource;
        v.rcTarget = info.rcTarget;
        v.dwBitRate = info.dwBitRate;
        v.dwBitErrorRate = info.dwBitErrorRate;
        v.AvgTimePerFrame = info.AvgTimePerFrame;
        v.bmiHeader = info.bmiHeader;
        // The older block has no aspect fields, so 4:3 is assumed.
        v.dwPictAspectRatioX = 4;
        v.dwPictAspectRatioY = 3;
    } else if (mt.formattype == FORMAT_VideoInfo2) {
        if (mt.pbFormat == nullptr || mt.cbFormat < sizeof(VIDEOINFOHEADER2))
            return E_UNEXPECTED;
        std::memcpy(&v, mt.pbFormat, sizeof v);
        // The encoder side drops the source's flags, so its callers cannot read the field order
        // from this header.
        if (side == Side::kEncoder)
            v.dwInterlaceFlags = 0;
    } else {
        return E_UNEXPECTED;
    }
    // On the encoder side a zero size passes, so code there cannot rely on nonzero dimensions.
    if (side == Side::kDecoder && (v.bmiHeader.biWidth == 0 || v.bmiHeader.biHeight == 0))
        return E_UNEXPECTED;
    *out = v;
    return S_OK;
}

DWORD InterlaceFlags(int field_mode, REFERENCE_TIME frame_time) {
    // The field-1-first bit, 0x04, depends on the standard as well as the mode: mode 2 sets it for
    // a duration of 400000 and mode 3 for 333667, and each gives 0x41 for the other duration.
    switch (field_mode) {
        case 0: return 0x02;
        case 1:
        case 2: return frame_time >= 366668 ? 0x45 : 0x41;
        case 3: return frame_time <= 366666 ? 0x45 : 0x41;
        default: return 0x41;
    }
}

HRESULT BuildMediaType(const VIDEOINFOHEADER2& format, const GUID& format_type, int field_mode, CMediaType* mt) {
    VIDEOINFOHEADER2 v = format;
    // A height may be negative to tell the row order, but a rectangle needs the line count: 720 by
    // -576 gives 0, 0, 720, 576, while the header keeps -576.
    v.rcSource = RECT{0, 0, v.bmiHeader.biWidth, Abs(v.bmiHeader.biHeight)};
    v.rcTarget = v.rcSource;
    if (format_type == FORMAT_VideoInfo2) {
        v.dwInterlaceFlags = InterlaceFlags(field_mode, v.AvgTimePerFrame);
        if (!mt->SetFormat(reinterpret_cast<const BYTE*>(&v), sizeof v))
            return E_OUTOFMEMORY;
    } else if (format_type == FORMAT_VideoInfo) {
        // This block can hold neither aspect nor interlace flags, so both are lost and field_mode
        // has no effect.
        VIDEOINFOHEADER old{};
        old.rcSource = v.rcSource;
        old.rcTarget = v.rcTarget;
        old.dwBitRate = v.dwBitRate;
        old.dwBitErrorRate = v.dwBitErrorRate;
        old.AvgTimePerFrame = v.AvgTimePerFrame;
        old.bmiHeader = v.bmiHeader;
        if (!mt->SetFormat(reinterpret_cast<const BYTE*>(&old), sizeof old))
            return E_OUTOFMEMORY;
    } else {
        return E_FAIL;
    }
    // Reached only once the format block is in place. The subtype is not set here, so the caller
    // has to supply it.
    mt->SetFormatType(&format_type);
    mt->SetType(&MEDIATYPE_Video);
    mt->SetSampleSize(v.bmiHeader.biSizeImage);
    mt->SetTemporalCompression(FALSE);
    return S_OK;
}

HRESULT ColourFormatOf(uint32_t fourcc, int32_t bit_count, int32_t* code, int32_t* layout) {
    // This code and the 8-bit one below are answered here, before the library's own table is
    // asked.
    if (fourcc == kFourccYuva) {
        if (code == nullptr || layout == nullptr)
            return E_INVALIDARG;
        *code = kFormatPacked444Alpha;
        *layout = kOrderLumaFirst;
        return S_OK;
    }
    if (fourcc == MakeFourcc('8', 'b', 'p', 'p')) {
        if (code == nullptr || layout == nullptr)
            return E_INVALIDARG;
        *code = kFormat8bpp;
        *layout = kOrderLumaFirst;
        return S_OK;
    }
    return FormatFromFourcc(fourcc, bit_count, code, layout);
}

HRESULT FourccOfColourFormat(int32_t code, int32_t layout, uint32_t* fourcc, int32_t* bit_count) {
    if (fourcc == nullptr || bit_count == nullptr)
        return E_INVALIDARG;
    switch (code) {
        case kFormat422Alias:
        case kFormat422:
            // Only the 4:2:2 and packed 4:4:4 cases look at the layout; the planar 4:2:0, 4:1:1,
            // RGB and 8-bit cases accept any value and ignore it.
            if (layout != kOrderChromaFirst && layout != kOrderLumaFirst && layout != kOrderPlanar)
                return E_INVALIDARG;
            *fourcc = layout == kOrderChromaFirst ? kFourccUyvy : layout == kOrderLumaFirst ? kFourccYuy2 : kFourccP422;
            *bit_count = 16;
            return S_OK;
        case kFormatPlanar420: *fourcc = kFourccP420; *bit_count = 12; return S_OK;
        case kFormatPlanar411: *fourcc = kFourccP411; *bit_count = 12; return S_OK;
        case kFormatRgb24: *fourcc = kFourccRgb; *bit_count = 24; return S_OK;
        // Both 16-bit RGB forms share one code, so a count of 15 is what tells 555 from 565.
        case kFormatRgb555: *fourcc = kFourccRgb; *bit_count = 15; return S_OK;
        case kFormatRgb565: *fourcc = kFourccRgb; *bit_count = 16; return S_OK;
        case kFormatRgb32: *fourcc = kFourccRgb; *bit_count = 32; return S_OK;
        case kFormatPacked444:
        case kFormatPacked444Alpha:
            // These reuse the 4:2:2 codes, so the bit count must travel with the code. A YUVA
            // bitmap, for example, comes back from here as YUY2 with 32 bits.
            if (layout != kOrderChromaFirst && layout != kOrderLumaFirst)
                return E_INVALIDARG;
            *fourcc = layout == kOrderChromaFirst ? kFourccUyvy : kFourccYuy2;
            *bit_count = code == kFormatPacked444 ? 24 : 32;
            return S_OK;
        case kFormat8bpp: *fourcc = MakeFourcc('8', 'b', 'p', 'p'); *bit_count = 8; return S_OK;
        default: return E_INVALIDARG;
    }
}

HRESULT ChangeColourFormat(BITMAPINFOHEADER* bitmap, bool layout_part, int32_t value) {
    int32_t code = 0, layout = 0;
    // Splits the bitmap's format into its two parts, replaces one and joins them again. For YUVA,
    // a change of layout to chroma first ends as UYVY with 32 bits.
    if (ColourFormatOf(bitmap->biCompression, bitmap->biBitCount, &code, &layout) != S_OK)
        return E_INVALIDARG;
    (layout_part ? layout : code) = value;
    uint32_t fourcc = 0;
    int32_t bits = 0;
    if (FourccOfColourFormat(code, layout, &fourcc, &bits) != S_OK)
        return E_INVALIDARG;
    // Written only after both translations succeed. biSizeImage keeps its old value, so a caller
    // that changes the depth must recompute it.
    bitmap->biCompression = fourcc;
    bitmap->biBitCount = WORD(bits);
    return S_OK;
}


bool BindColourLibrary() {
    return true;
}

BOOL Report(DvDirectResult* result, int32_t status, HRESULT hr) {
    // The failed field follows hr and not status, so a caller that reports a nonzero status should
    // pass a failing hr as well. A status of 0 clears both.
    if (result != nullptr) {
        result->status = status;
        result->hr = status == 0 ? 0 : hr;
        result->failed = result->hr < 0 ? 1 : 0;
    }
    return status == 0;
}

DvFilterBase::DvFilterBase(const char* name, IUnknown* outer, REFCLSID clsid) : CTransformFilter(name, outer, clsid) {}

CBasePin* DvFilterBase::CreatePin(int index) {
    // The first call makes both pins, whatever index is asked for; later calls only hand them out.
    if (m_pInput == nullptr) {
        HRESULT hr = S_OK;
        m_pInput = new CTransformInputPin("DV input", this, &hr, u"In");
        if (FAILED(hr)) {
            delete m_pInput;
            m_pInput = nullptr;
            return nullptr;
        }
        m_pOutput = new DvOutputPin(this, &hr);
        if (FAILED(hr)) {
            // Both pins go, because a null m_pInput is the sole sign that they are still to be
            // made. The next call then starts afresh.
            delete m_pInput;
            delete m_pOutput;
            m_pInput = nullptr;
            m_pOutput = nullptr;
            return nullptr;
        }
    }
    if (index == 0)
        return m_pInput;
    if (index == 1)
        return m_pOutput;
    return nullptr;
}

long DvFilterBase::OutputSampleSize() {
    return m_pOutput ? long(m_pOutput->CurrentMediaType().GetSampleSize()) : 0;
}

HRESULT DvFilterBase::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (allocator == nullptr || request == nullptr)
        return E_POINTER;
    // A larger count asked for by downstream is kept; only a smaller one is raised.
    if (request->cBuffers < OutputBufferCount())
        request->cBuffers = OutputBufferCount();
    if (request->cbAlign == 0)
        request->cbAlign = 1;
    // The size is replaced, not raised: it comes from the output pin's current type, which must
    // therefore be set before this runs.
    request->cbBuffer = OutputSampleSize();
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr;
    {
        FlagOn wider(_wider_output_allowed);
        hr = allocator->SetProperties(request, &actual);
    }
    if (FAILED(hr))
        return hr;
    // An allocator may grant less than was asked and still report success, so the granted values
    // are checked.
    if (actual.cbBuffer < request->cbBuffer || actual.cBuffers < request->cBuffers)
        return E_INVALIDARG;
    return S_OK;
}

HRESULT DvFilterBase::ChangeOutputOnTheFly(const CMediaType& mt) {
    IPin* downstream = m_pOutput ? m_pOutput->GetConnected() : nullptr;
    if (downstream == nullptr)
        return VFW_E_NOT_CONNECTED;
    bool accepted = false;
    ComPtr<IPinConnection> connection;
    // The dynamic question comes first, since it asks about a change while running; a pin without
    // that interface, or one that declines, gets the ordinary QueryAccept.
    if (SUCCEEDED(downstream->QueryInterface(IPinConnection::kIid, connection.ReleaseAndGetVoidAddress())) &&
        connection && connection->DynamicQueryAccept(&mt) == S_OK) {
        accepted = true;
    }
    if (!accepted) {
        const HRESULT answer = downstream->QueryAccept(&mt);
        // A refusal may be S_FALSE, which SUCCEEDED lets through, so callers must compare the
        // result with S_OK.
        if (answer != S_OK)
            return answer;
    }
    {
        FlagOn wider(_wider_output_allowed);
        downstream->ReceiveConnection(m_pOutput, &mt);
    }
    // Must come before the buffer check below, because OutputSampleSize reads the size from this
    // type.
    HRESULT hr = m_pOutput->SetMediaType(&mt);
    if (FAILED(hr))
        return hr;
    ComPtr<IMemInputPin> input;
    if (FAILED(downstream->QueryInterface(IMemInputPin::kIid, input.ReleaseAndGetVoidAddress())) || !input)
        return S_OK;
    // Raised before the allocator is looked at, so it stands on the early returns below too.
    _type_change_pending = true;
    ComPtr<IMemAllocator> allocator;
    if (FAILED(input->GetAllocator(allocator.ReleaseAndGetAddressOf())) || !allocator)
        return S_OK;
    ALLOCATOR_PROPERTIES requirements{};
    input->GetAllocatorRequirements(&requirements);
    ALLOCATOR_PROPERTIES current{};
    allocator->GetProperties(&current);
    if (current.cbBuffer >= OutputSampleSize())
        return S_OK;
    if (requirements.cbAlign == 0)
        requirements.cbAlign = 1;
    // An allocator takes new properties only while decommitted, so it is taken down, resized and
    // committed again before downstream is told of it.
    if (SUCCEEDED(allocator->Decommit())) {
        FlagOn wider(_wider_output_allowed);
        DecideBufferSize(allocator.Get(), &requirements);
    }
    allocator->Commit();
    return input->NotifyAllocator(allocator.Get(), FALSE);
}

HRESULT GetSharedParam(LONG id, const DvSharedSettings& settings, LONG* value) {
    using namespace dvparam;
    const BITMAPINFOHEADER& picture = settings.picture;
    // The caller's value is written only on success. Flags come out as 0 or 1, and an id outside
    // this list is left for the filter itself to answer.
    switch (id) {
        case Cmd_Resolution: *value = settings.resolution; return S_OK;
        case Cmd_RGB219: *value = settings.rgb219; return S_OK;
        case Cmd_Stride: *value = settings.stride; return S_OK;
        case Cmd_Bottomup: *value = settings.bottom_up; return S_OK;
        case Cmd_Quality: *value = settings.quality; return S_OK;
        case Cmd_Compression: *value = LONG(settings.compression); return S_OK;
        case Cmd_FourCC: *value = LONG(picture.biCompression); return S_OK;
        case Cmd_BitCount: *value = picture.biBitCount; return S_OK;
        case Cmd_ColourFormat:
        case Cmd_ColourLayout: {
            int32_t code = 0, layout = 0;
            // The bitmap stores only the code and bit count, so format and layout are worked out
            // at each request.
            if (ColourFormatOf(picture.biCompression, picture.biBitCount, &code, &layout) != S_OK)
                return E_INVALIDARG;
            *value = id == Cmd_ColourFormat ? code : layout;
            return S_OK;
        }
        case Cmd_FieldOrder: *value = settings.field_order_changed; return S_OK;
        case Cmd_AspectRatio: *value = settings.aspect_ratio; return S_OK;
        case Cmd_InvertedRGB: *value = settings.inverted_rgb; return S_OK;
        default: return E_INVALIDARG;
    }
}

}  // namespace fw::dvfilter
