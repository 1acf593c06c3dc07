#pragma once

// What the DV decoder and encoder filters share: the pins and their buffers, the change of the
// output type while connected, the normalisation of video formats to VIDEOINFOHEADER2, the output
// media types with their interlace flags, and the colour library that converts pictures between
// layouts.

#include <cstdint>

#include "common/interfaces/dv_codec.h"
#include "common/video/frame_descriptor.h"
#include "platform/graph/formats.h"
#include "platform/graph/graph.h"
#include "platform/graph/transform.h"

namespace fw::dvfilter {

constexpr uint32_t kFourccDvsd = MakeFourcc('d', 'v', 's', 'd');
constexpr uint32_t kFourccDvsdUpper = MakeFourcc('D', 'V', 'S', 'D');
constexpr uint32_t kFourccMdvf = MakeFourcc('M', 'D', 'V', 'F');
constexpr uint32_t kFourccDv25 = MakeFourcc('d', 'v', '2', '5');
constexpr uint32_t kFourccDv50 = MakeFourcc('d', 'v', '5', '0');
constexpr uint32_t kFourccDvh1 = MakeFourcc('d', 'v', 'h', '1');
constexpr uint32_t kFourccYuy2 = MakeFourcc('Y', 'U', 'Y', '2');
constexpr uint32_t kFourccUyvy = MakeFourcc('U', 'Y', 'V', 'Y');
constexpr uint32_t kFourccYuva = MakeFourcc('Y', 'U', 'V', 'A');
constexpr uint32_t kFourccP420 = MakeFourcc('P', '4', '2', '0');
constexpr uint32_t kFourccP411 = MakeFourcc('P', '4', '1', '1');
constexpr uint32_t kFourccP422 = MakeFourcc('P', '4', '2', '2');
constexpr uint32_t kFourccIyuv = MakeFourcc('I', 'Y', 'U', 'V');

// Frame durations above this are 625/50, at or below it 525/60 (100 ns units).
constexpr REFERENCE_TIME kPalThreshold = 390000;
constexpr REFERENCE_TIME kPalFrameTime = 400000;
constexpr REFERENCE_TIME kNtscFrameTime = 333667;

// Field modes of the interlace flags: 0 progressive, 2 field 1 first, 3 field 2 first.
constexpr int kFieldsNone = 0;
constexpr int kFieldsChanged = 2;
constexpr int kFieldsNormal = 3;

enum class Side { kDecoder, kEncoder };

// The format block of `mt` as a VIDEOINFOHEADER2. E_UNEXPECTED for a format it does not know, an
// aspect the DV pack cannot carry, or (for the decoder) a zero width or height.
HRESULT NormaliseFormat(const AM_MEDIA_TYPE& mt, Side side, VIDEOINFOHEADER2* out);

// A video media type with `format` as its block (FORMAT_VideoInfo2 or FORMAT_VideoInfo), the
// rectangles set to the picture, fixed samples of biSizeImage and the interlace flags of `field_mode`.
HRESULT BuildMediaType(const VIDEOINFOHEADER2& format, const GUID& format_type, int field_mode, CMediaType* mt);

// The interlace flags that BuildMediaType writes.
DWORD InterlaceFlags(int field_mode, REFERENCE_TIME frame_time);

// The colour layout of a bitmap's compression and bit count, and back.
HRESULT ColourFormatOf(uint32_t fourcc, int32_t bit_count, int32_t* code, int32_t* layout);
HRESULT FourccOfColourFormat(int32_t code, int32_t layout, uint32_t* fourcc, int32_t* bit_count);
// Gives a bitmap's colour format a new format code (or, with `layout_part`, a new component
// layout), keeping the other part; E_INVALIDARG, the bitmap untouched, when either way fails.
HRESULT ChangeColourFormat(BITMAPINFOHEADER* bitmap, bool layout_part, int32_t value);

// The colour library is linked into the program, so it is always there.
bool BindColourLibrary();

// Fills `result` when given; TRUE exactly when `status` is 0.
BOOL Report(DvDirectResult* result, int32_t status, HRESULT hr = S_OK);

// The transform base of both DV filters.
class DvFilterBase : public CTransformFilter {
public:
    DvFilterBase(const char* name, IUnknown* outer, REFCLSID clsid);

    CBasePin* CreatePin(int index) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

    // Offers `mt` to the connected downstream pin while connected and, when taken, makes it the
    // output type, growing the downstream allocator's buffers when they are too small.
    HRESULT ChangeOutputOnTheFly(const CMediaType& mt);

    bool& WiderOutputFlag() { return _wider_output_allowed; }

protected:
    virtual long OutputBufferCount() { return 4; }
    // The size of one output sample: that of the output pin's current type.
    virtual long OutputSampleSize();

    bool _type_change_pending = false;
    bool _wider_output_allowed = false;
};

// The settings that both filters answer alike: the decoder gives its output, the encoder its input.
struct DvSharedSettings {
    LONG resolution;
    bool rgb219;
    LONG stride;
    bool bottom_up;
    LONG quality;
    uint32_t compression;  // the DV side's four-character code
    const BITMAPINFOHEADER& picture;
    bool field_order_changed;
    LONG aspect_ratio;
    bool inverted_rgb;
};

// Reads one of the shared settings into `value`; E_INVALIDARG when `id` is not one of them.
HRESULT GetSharedParam(LONG id, const DvSharedSettings& settings, LONG* value);

// Turns a flag on for its lifetime and restores it afterwards.
class FlagOn {
public:
    explicit FlagOn(bool& flag) : _flag(flag), _saved(flag) { _flag = true; }
    ~FlagOn() { _flag = _saved; }
    FlagOn(const FlagOn&) = delete;
    FlagOn& operator=(const FlagOn&) = delete;

private:
    bool& _flag;
    bool _saved;
};

}  // namespace fw::dvfilter
