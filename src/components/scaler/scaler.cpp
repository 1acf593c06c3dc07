/*
 * Resizes video frames without changing their pixel format, and converts between interlaced and
 * progressive pictures on the way. A handle is created, set up with one input and one output
 * geometry, then used for frame after frame until it is closed. For each frame both descriptors
 * are turned into lists of planes, and the interlace codes decide which passes run: copy, rebuild
 * one field, scale, or soften. Scaling itself is done by libyuv, with packed 4:2:2 and three-byte
 * pixels unpacked into scratch buffers that the handle owns and reuses.
 */
#include "components/scaler/scaler.h"

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "components/colour/colour.h"
#include "components/scaler/soften_kernel.h"

namespace fw::scaler {

namespace {

// Applies to the full picture; chroma planes may be smaller. An 8 x 8 frame in planar 4:2:0 has 4
// x 4 chroma, which still leaves two lines for each field.
constexpr int32_t kMinSide = 8;

enum class Kind { kPlanar, kPacked422, kBytes3, kBytes4 };

struct Layout {
    Kind kind;
    int chroma_x_shift = 0;  // planar: chroma width = width >> shift
    int chroma_y_shift = 0;
    bool chroma_first = false;  // packed 4:2:2: U Y V Y
};

// Reduces format code and component order to the few memory shapes the passes distinguish. The
// order matters only for 4:2:2, where it separates planar from packed frames; on failure `layout`
// is left untouched.
bool Classify(int32_t code, int32_t order, Layout* layout) {
    switch (code) {
        case kFormat422Alias:
        case kFormat422:
            if (order == kOrderPlanar)
                *layout = {Kind::kPlanar, 1, 0};
            else if (order == kOrderLumaFirst || order == kOrderChromaFirst)
                *layout = {Kind::kPacked422, 0, 0, order == kOrderChromaFirst};
            else
                return false;
            return true;
        case kFormatPlanar420:
            *layout = {Kind::kPlanar, 1, 1};
            return true;
        case kFormatPlanar411:
            *layout = {Kind::kPlanar, 2, 0};
            return true;
        case kFormatRgb24:
        case kFormatPacked444:
            *layout = {Kind::kBytes3};
            return true;
        case kFormatRgb32:
        case kFormatPacked444Alpha:
            *layout = {Kind::kBytes4};
            return true;
        default:
            return false;
    }
}

// One plane of a prepared (top-down) frame; `bytes` is the width of a line in bytes.
struct Plane {
    uint8_t* data;
    int32_t stride;
    int32_t width;  // samples
    int32_t bytes;
    int32_t height;
};

struct Frame {
    Layout layout;
    FrameDescriptor d;  // prepared: top-down, stride complete, chroma planes derived
    int planes = 0;
    Plane plane[3];
};

// Any code other than progressive counts as interlaced, including one that names no known field
// order.
bool IsInterlaced(int32_t code) {
    return code != kInterlaceProgressive;
}

// Strides, addresses, interlace codes and the sign of the height are left out, so these may change
// from frame to frame without a new GridmoldInit.
bool SameGeometry(const FrameDescriptor& a, const FrameDescriptor& b) {
    return a.width == b.width && std::abs(a.height) == std::abs(b.height) && a.formatCode == b.formatCode &&
           a.componentOrder == b.componentOrder;
}

HRESULT Refusal(const FrameDescriptor* input, const FrameDescriptor* output) {
    if (input == nullptr || output == nullptr)
        return E_POINTER;
    Layout a, b;
    if (!Classify(input->formatCode, input->componentOrder, &a) ||
        !Classify(output->formatCode, output->componentOrder, &b))
        return E_INVALIDARG;
    // The two 4:2:2 codes are interchangeable here, since Classify gives them the same layout. Any
    // other difference would need a colour conversion, which the scaling passes do not do.
    const bool same_layout = (input->formatCode == output->formatCode ||
                              (input->formatCode == kFormat422Alias && output->formatCode == kFormat422) ||
                              (input->formatCode == kFormat422 && output->formatCode == kFormat422Alias)) &&
                             input->componentOrder == output->componentOrder;
    if (!same_layout)
        return E_INVALIDARG;
    if (input->width < kMinSide || std::abs(input->height) < kMinSide || output->width < kMinSide ||
        std::abs(output->height) < kMinSide)
        return E_INVALIDARG;
    return S_OK;
}

// Works on a copy of the descriptor, so the caller's stays unchanged while the stride and chroma
// addresses are filled in. When it returns false, `frame` may be partly filled and must not be
// used.
bool Prepare(const FrameDescriptor& source, Frame* frame) {
    if (!Classify(source.formatCode, source.componentOrder, &frame->layout) || source.plane0 == nullptr)
        return false;
    frame->d = source;
    if (frame->layout.kind != Kind::kPlanar)
        frame->d.plane2 = nullptr;  // may carry an alpha value; never an address here
    // Validate first: for U Y V Y frames the preparation answers the component order, -1.
    uint32_t size = 0;
    if (colour::CSCFrameSize(&frame->d, &size) < 0)
        return false;
    colour::PrepareFrameDescriptor(&frame->d);
    const FrameDescriptor& d = frame->d;
    const Layout& l = frame->layout;
    switch (l.kind) {
        case Kind::kPlanar: {
            // Chroma lines are spaced in proportion to the luma stride, not to the width: a stride
            // of 720 gives 360, or 180 for 4:1:1.
            int32_t chroma_stride = d.stride / 2;
            if (d.formatCode == kFormatPlanar411)
                chroma_stride = (d.stride / 2) / 2;
            const int32_t chroma_width = d.width >> l.chroma_x_shift;
            const int32_t chroma_height = d.height >> l.chroma_y_shift;
            frame->planes = 3;
            frame->plane[0] = {d.plane0, d.stride, d.width, d.width, d.height};
            frame->plane[1] = {d.plane1, chroma_stride, chroma_width, chroma_width, chroma_height};
            frame->plane[2] = {d.plane2, chroma_stride, chroma_width, chroma_width, chroma_height};
            break;
        }
        case Kind::kPacked422:
            frame->planes = 1;
            frame->plane[0] = {d.plane0, d.stride, d.width, d.width * 2, d.height};
            break;
        case Kind::kBytes3:
            frame->planes = 1;
            frame->plane[0] = {d.plane0, d.stride, d.width, d.width * 3, d.height};
            break;
        case Kind::kBytes4:
            frame->planes = 1;
            frame->plane[0] = {d.plane0, d.stride, d.width, d.width * 4, d.height};
            break;
    }
    // The stride may be negative, so its absolute value is compared; a shorter one would make
    // neighbouring lines overlap.
    for (int i = 0; i < frame->planes; ++i)
        if (frame->plane[i].data == nullptr || std::abs(frame->plane[i].stride) < frame->plane[i].bytes)
            return false;
    return true;
}

// The low-pass flag forces the box filter at any quality. Otherwise quality 999 takes the nearest
// sample, 1000 to 6999 interpolates, and 7000 upwards averages.
libyuv::FilterMode FilterFor(int32_t quality, bool low_pass) {
    if (low_pass || quality >= 7000)
        return libyuv::kFilterBox;
    if (quality >= 1000)
        return libyuv::kFilterBilinear;
    return libyuv::kFilterNone;
}

// Scales one plane of one-byte samples; with `fields`, each field of the source goes to the same
// field of the target, so the two moments of an interlaced frame never mix.
void ScalePlaneFields(const uint8_t* src, int32_t src_stride, int32_t sw, int32_t sh, uint8_t* dst,
                      int32_t dst_stride, int32_t dw, int32_t dh, libyuv::FilterMode mode, bool fields) {
    // With equal heights only the width changes, so the fields cannot mix and one call is enough.
    // Very low planes are also scaled whole, as a target of one line would leave the second field
    // empty.
    if (!fields || sh == dh || sh < 4 || dh < 2) {
        libyuv::ScalePlane(src, src_stride, sw, sh, dst, dst_stride, dw, dh, mode);
        return;
    }
    // Doubling the stride makes every second line look like a picture of its own. Going from 576
    // to 480 lines, each field is scaled from 288 to 240; with 9 lines the top field has 5 and the
    // bottom one 4.
    libyuv::ScalePlane(src, src_stride * 2, sw, (sh + 1) / 2, dst, dst_stride * 2, dw, (dh + 1) / 2, mode);
    libyuv::ScalePlane(src + src_stride, src_stride * 2, sw, sh / 2, dst + dst_stride, dst_stride * 2, dw, dh / 2,
                       mode);
}

// The same split into fields as in ScalePlaneFields, for four-byte pixels: widths count pixels,
// strides count bytes.
void ScaleArgbFields(const uint8_t* src, int32_t src_stride, int32_t sw, int32_t sh, uint8_t* dst,
                     int32_t dst_stride, int32_t dw, int32_t dh, libyuv::FilterMode mode, bool fields) {
    if (!fields || sh == dh || sh < 4 || dh < 2) {
        libyuv::ARGBScale(src, src_stride, sw, sh, dst, dst_stride, dw, dh, mode);
        return;
    }
    libyuv::ARGBScale(src, src_stride * 2, sw, (sh + 1) / 2, dst, dst_stride * 2, dw, (dh + 1) / 2, mode);
    libyuv::ARGBScale(src + src_stride, src_stride * 2, sw, sh / 2, dst + dst_stride, dst_stride * 2, dw, dh / 2,
                      mode);
}

// Both frames must have the same layout and size, because the counts are taken from `from` alone.
// A plane that is already in place is skipped, which lets a frame of unchanged size be corrected
// in its own buffer.
void CopyFrame(const Frame& from, const Frame& to) {
    for (int i = 0; i < from.planes; ++i) {
        const Plane& s = from.plane[i];
        const Plane& t = to.plane[i];
        if (s.data == t.data && s.stride == t.stride)
            continue;
        for (int32_t y = 0; y < s.height; ++y)
            std::memmove(t.data + ptrdiff_t(y) * t.stride, s.data + ptrdiff_t(y) * s.stride, size_t(s.bytes));
    }
}

}  // namespace

// The state behind a handle: the geometry and settings accepted by GridmoldInit, and the scratch
// memory. The buffers keep their capacity between frames, so a steady stream soon stops
// allocating. Because they are shared by all passes, one handle must not process two frames at the
// same time.
struct Scaler {
    bool ready = false;
    FrameDescriptor input{};
    FrameDescriptor output{};
    int32_t quality = 0;
    bool low_pass = false;
    // Scratch of the conversions around a scaling pass.
    std::vector<uint8_t> work_in;
    std::vector<uint8_t> work_out;
    std::vector<uint8_t> work_frame;
    std::vector<uint8_t> line;

    void Scale(const Frame& in, const Frame& out, bool fields);
    void Deinterlace(const Frame& frame, int32_t field_order);
    void Soften(const Frame& frame);
};

// The line filters compare vertical neighbours only, so every byte of a line is a column of its own
// component, whatever the layout.
//
// Rebuilds the lines of one field from the other where the two disagree like a comb (the line lies
// outside the range of both neighbours by more than noise); lines that agree keep their detail. The
// kept field is the first in time: the bottom one for code 3, otherwise the top one.
void Scaler::Deinterlace(const Frame& frame, int32_t field_order) {
    // `keep` is the parity of the lines that are only read. The loop starts on the other parity
    // and writes nothing else, so working in place never feeds a rebuilt line back into the
    // filter.
    const int32_t keep = field_order == kInterlaceBottomFirst ? 1 : 0;
    // Higher quality rebuilds more readily: the threshold falls from 600 at quality 0 to 100 at
    // 10000. A sample of 100 between 80 and 85 gives 20 * 15 = 300, so it is kept at quality 0 and
    // becomes 83 at 10000.
    const int32_t threshold = 100 + (10000 - std::clamp(quality, 0, 10000)) / 20;
    for (int p = 0; p < frame.planes; ++p) {
        const Plane& pl = frame.plane[p];
        if (pl.height < 2)
            continue;
        for (int32_t y = 1 - keep; y < pl.height; y += 2) {
            // At the top or bottom edge the missing neighbour is replaced by the one on the other
            // side, so both pointers name the same line and a rebuilt sample is a copy of it.
            const uint8_t* a = pl.data + ptrdiff_t(y > 0 ? y - 1 : y + 1) * pl.stride;
            const uint8_t* b = pl.data + ptrdiff_t(y + 1 < pl.height ? y + 1 : y - 1) * pl.stride;
            uint8_t* c = pl.data + ptrdiff_t(y) * pl.stride;
            for (int32_t x = 0; x < pl.bytes; ++x) {
                const int32_t da = int32_t(c[x]) - a[x];
                const int32_t db = int32_t(c[x]) - b[x];
                // The product is positive only if the sample lies above both neighbours or below
                // both; a sample between them, as on a smooth slope, is never replaced.
                if (da * db > threshold)
                    c[x] = uint8_t((a[x] + b[x] + 1) >> 1);
            }
        }
    }
}

// A vertical [1 2 1] low-pass mixed into each line, so that one-line detail stops flickering between
// the fields of an interlaced display. The quality sets the share of the filtered line.
void Scaler::Soften(const Frame& frame) {
    // In 256ths: 64, a quarter, up to quality 7500, 160 at 8750 and 256, the filtered line alone,
    // at 10000.
    const int32_t weight = 64 + std::clamp(quality - 7500, 0, 2500) * 192 / 2500;
    for (int p = 0; p < frame.planes; ++p) {
        const Plane& pl = frame.plane[p];
        if (pl.height < 3)
            continue;
        // Room for two saved lines. The frame is overwritten from the top down, so the filter
        // needs the original of the line above as well as that of the current one.
        line.resize(size_t(pl.bytes) * 2);
        uint8_t* above = line.data();           // the original of the line above
        uint8_t* current = line.data() + pl.bytes;
        std::memcpy(above, pl.data, size_t(pl.bytes));
        for (int32_t y = 0; y < pl.height; ++y) {
            uint8_t* c = pl.data + ptrdiff_t(y) * pl.stride;
            // The line below has not been changed yet when it is read. The last line stands in for
            // its own missing neighbour, as the first one does through the initial copy into
            // `above`.
            const uint8_t* b = pl.data + ptrdiff_t(y + 1 < pl.height ? y + 1 : y) * pl.stride;
            std::memcpy(current, c, size_t(pl.bytes));
            // SoftenLine returns the index of the first byte it left undone, and this loop
            // finishes the line from there.
            for (int32_t x = SoftenLine(above, current, b, pl.bytes, weight, c); x < pl.bytes; ++x) {
                // A sample of 200 between two zeros filters to 100; weight 64 moves it a quarter
                // of the way, to 175, and weight 256 all the way.
                const int32_t filtered = (above[x] + 2 * current[x] + b[x] + 2) >> 2;
                c[x] = uint8_t(current[x] + (((filtered - current[x]) * weight) >> 8));
            }
            // The saved original of this line becomes the line above for the next one, without
            // another copy.
            std::swap(above, current);
        }
    }
}

// Both frames must have the same layout, since the branch is chosen by the input alone. Bytes are
// scaled as they stand, with no colour arithmetic, so RGB and packed 4:4:4 share their branches.
void Scaler::Scale(const Frame& in, const Frame& out, bool fields) {
    const libyuv::FilterMode mode = FilterFor(quality, low_pass);
    switch (in.layout.kind) {
        case Kind::kPlanar:
            for (int p = 0; p < 3; ++p)
                ScalePlaneFields(in.plane[p].data, in.plane[p].stride, in.plane[p].width, in.plane[p].height,
                                 out.plane[p].data, out.plane[p].stride, out.plane[p].width, out.plane[p].height,
                                 mode, fields);
            break;
        case Kind::kBytes4:
            ScaleArgbFields(in.plane[0].data, in.plane[0].stride, in.d.width, in.d.height, out.plane[0].data,
                            out.plane[0].stride, out.d.width, out.d.height, mode, fields);
            break;
        case Kind::kBytes3: {
            const int32_t sw = in.d.width, sh = in.d.height, dw = out.d.width, dh = out.d.height;
            work_in.resize(size_t(sw) * 4 * size_t(sh));
            work_out.resize(size_t(dw) * 4 * size_t(dh));
            libyuv::RGB24ToARGB(in.plane[0].data, in.plane[0].stride, work_in.data(), sw * 4, sw, sh);
            ScaleArgbFields(work_in.data(), sw * 4, sw, sh, work_out.data(), dw * 4, dw, dh, mode, fields);
            libyuv::ARGBToRGB24(work_out.data(), dw * 4, out.plane[0].data, out.plane[0].stride, dw, dh);
            break;
        }
        case Kind::kPacked422: {
            const int32_t sw = in.d.width, sh = in.d.height, dw = out.d.width, dh = out.d.height;
            // Rounded up, so that the last pixel of an odd width keeps its chroma: 9 pixels need 5
            // samples each of U and V, or 19 bytes a line with the luma.
            const int32_t scw = (sw + 1) / 2, dcw = (dw + 1) / 2;
            work_in.resize(size_t(sw + 2 * scw) * size_t(sh));
            work_out.resize(size_t(dw + 2 * dcw) * size_t(dh));
            uint8_t* sy = work_in.data();
            uint8_t* su = sy + size_t(sw) * sh;
            uint8_t* sv = su + size_t(scw) * sh;
            uint8_t* dy = work_out.data();
            uint8_t* du = dy + size_t(dw) * dh;
            uint8_t* dv = du + size_t(dcw) * dh;
            if (in.layout.chroma_first)
                libyuv::UYVYToI422(in.plane[0].data, in.plane[0].stride, sy, sw, su, scw, sv, scw, sw, sh);
            else
                libyuv::YUY2ToI422(in.plane[0].data, in.plane[0].stride, sy, sw, su, scw, sv, scw, sw, sh);
            ScalePlaneFields(sy, sw, sw, sh, dy, dw, dw, dh, mode, fields);
            ScalePlaneFields(su, scw, scw, sh, du, dcw, dcw, dh, mode, fields);
            ScalePlaneFields(sv, scw, scw, sh, dv, dcw, dcw, dh, mode, fields);
            if (out.layout.chroma_first)
                libyuv::I422ToUYVY(dy, dw, du, dcw, dv, dcw, out.plane[0].data, out.plane[0].stride, dw, dh);
            else
                libyuv::I422ToYUY2(dy, dw, du, dcw, dv, dcw, out.plane[0].data, out.plane[0].stride, dw, dh);
            break;
        }
    }
}

// Returns null when memory runs out. The new handle refuses frames until GridmoldInit has
// succeeded.
ScalerHandle GridmoldCreate() {
    return new (std::nothrow) Scaler;
}

int32_t GridmoldClose(ScalerHandle handle) {
    delete handle;
    return 0;
}

int32_t GridmoldCheck(ScalerHandle handle, const FrameDescriptor* input, const FrameDescriptor* output,
                      int32_t quality, int32_t low_pass) {
    (void)quality;
    (void)low_pass;
    if (handle == nullptr)
        return E_POINTER;
    return Refusal(input, output);
}

// A refused setup also disables an earlier one, so the handle cannot go on with stale geometry.
// The quality is stored as given; the passes that compute with it clamp it to their own range.
int32_t GridmoldInit(ScalerHandle handle, const FrameDescriptor* input, const FrameDescriptor* output,
                     int32_t quality, int32_t low_pass) {
    if (handle == nullptr)
        return E_POINTER;
    const HRESULT refusal = Refusal(input, output);
    if (FAILED(refusal)) {
        handle->ready = false;
        return refusal;
    }
    handle->input = *input;
    handle->output = *output;
    handle->quality = quality;
    handle->low_pass = low_pass != 0;
    handle->ready = true;
    return S_OK;
}

// The interlace codes are read from the descriptors of each call, so a stream may switch between
// interlaced and progressive frames without a new setup.
int32_t GridmoldDo(ScalerHandle handle, const FrameDescriptor* input, const FrameDescriptor* output) {
    if (handle == nullptr || input == nullptr || output == nullptr)
        return E_POINTER;
    if (!handle->ready)
        return E_UNEXPECTED;
    if (!SameGeometry(*input, handle->input) || !SameGeometry(*output, handle->output))
        return E_INVALIDARG;
    Frame in, out;
    if (!Prepare(*input, &in) || !Prepare(*output, &out))
        return E_INVALIDARG;
    const int32_t in_code = input->interlaceCode;
    const int32_t out_code = output->interlaceCode;
    const bool same_size = in.d.width == out.d.width && in.d.height == out.d.height;
    // Growing a scratch buffer can throw; the exception is turned into a result code here. The
    // output may by then already hold the plain copy of the picture.
    try {
        // Without a size change input and output may share one buffer, as the corrections work in
        // place on the output. If both are interlaced or both progressive, the copy is all that
        // happens.
        if (same_size) {
            CopyFrame(in, out);
            if (IsInterlaced(in_code) && !IsInterlaced(out_code))
                handle->Deinterlace(out, in_code);
            else if (!IsInterlaced(in_code) && IsInterlaced(out_code))
                handle->Soften(out);
            return S_OK;
        }
        if (in.d.plane0 == out.d.plane0)
            return E_INVALIDARG;  // a size change needs two buffers
        if (IsInterlaced(in_code) && !IsInterlaced(out_code)) {
            // Make the frame progressive first, in a copy, then scale it as a whole picture.
            uint32_t size = 0;
            // The input belongs to the caller and Deinterlace writes in place, hence the copy. Its
            // stride and addresses are cleared so that Prepare derives them for the work buffer
            // instead of keeping the caller's.
            FrameDescriptor copy = in.d;
            copy.stride = 0;
            copy.plane0 = copy.plane1 = copy.plane2 = nullptr;
            if (colour::CSCFrameSize(&copy, &size) < 0 || size == 0)
                return E_INVALIDARG;
            handle->work_frame.resize(size);
            copy.plane0 = handle->work_frame.data();
            Frame temp;
            if (!Prepare(copy, &temp))
                return E_INVALIDARG;
            CopyFrame(in, temp);
            // Runs before scaling, because resizing would blend the comb lines into their
            // neighbours and the two fields could no longer be told apart.
            handle->Deinterlace(temp, in_code);
            handle->Scale(temp, out, false);
            return S_OK;
        }
        const bool fields = IsInterlaced(in_code) && IsInterlaced(out_code);
        handle->Scale(in, out, fields);
        // Softening follows the scaling, since it is the single lines of the finished picture that
        // would flicker.
        if (!IsInterlaced(in_code) && IsInterlaced(out_code))
            handle->Soften(out);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace fw::scaler
