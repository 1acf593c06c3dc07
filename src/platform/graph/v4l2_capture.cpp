// The real video capture devices: V4L2 devices, reached through libv4l2 (which also offers its
// converted formats for devices that deliver only their own). Each capture device is listed among the
// video inputs under its card name, with its node as "DevicePath"; its filter has one "Capture" pin that
// offers the device's YUY2 and MJPEG formats (at the sizes it lists or, on a card that scales its
// picture, at any size its driver gives) and streams through memory-mapped buffers while the graph
// runs, a processing amplifier over the device's picture controls, the analog decoder's video
// standards when the device has any, and its count of dropped frames. A card with analog inputs
// (composite, S-Video, a tuner) also has an analog input pin, and is listed with a crossbar over its
// inputs and, when it has one, a TV tuner over its tuner's frequency; their pins share mediums with the
// capture filter's, so the capture graph builder brings them in. Sound comes from the sound input
// devices, which are listed on their own.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/graph/analog_link.h"
#include "platform/graph/buffer_request.h"
#include "platform/graph/capture_devices.h"
#include "platform/graph/v4l2_driver.h"
#include "platform/graph/formats.h"
#include "platform/graph/stock_filters.h"
#include "platform/graph/tv_channels.h"
#include "platform/object/memory.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/system/clock.h"

// After the project's headers: the system's define names (LOCK_WRITE) that those declare.
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>
#include <time.h>

namespace fw::graph {
namespace {

// A getter's answer: the value into `out`, E_POINTER without one.
HRESULT Answer(LONG* out, LONG value) {
    if (!out)
        return E_POINTER;
    *out = value;
    return S_OK;
}

constexpr DWORD kPinCategoryProperty = 0;  // AMPROPERTY_PIN_CATEGORY
constexpr int kBufferCount = 4;
constexpr int kWaitMs = 2000;
constexpr DWORD kIdleWaitMs = 5;
// Reads of the graph's clock between two of the driver's that are this close (microseconds) give
// the two clocks at one moment; how often a frame reads them to find such a pair.
constexpr int64_t kClockPairUs = 200;
constexpr int kClockReadAttempts = 8;
// How far a frame time the driver gives may lie from the one asked (100 ns) for the two to be one:
// a fraction's rounding.
constexpr LONGLONG kIntervalSlack = 2;

// The driver the devices opened now go through.
std::shared_ptr<V4l2Driver>& DriverSlot() {
    static std::shared_ptr<V4l2Driver> driver;
    return driver;
}
std::mutex& DriverLock() {
    static std::mutex lock;
    return lock;
}

int Ioctl(V4l2Driver& driver, int fd, unsigned long request, void* argument) {
    int result;
    do {
        result = driver.Ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

// The wires inside one card: the crossbar's output to the capture filter's analog input, and the
// tuner's output to the crossbar's tuner input; the Id tells the cards apart.
constexpr GUID kV4l2MediumSet = MakeGuid("{9B1E4C2A-6F3D-4A87-B5C0-2E8D71F4A639}");
enum Link : ULONG { kDecoderLink = 0, kTunerLink = 1 };
KSPIN_MEDIUM MediumOf(const std::string& node, Link link) {
    return {kV4l2MediumSet, static_cast<ULONG>(std::hash<std::string>{}(node)), link};
}

struct Input {
    uint32_t index;
    std::string name;
    LONG physical;  // PhysicalConnectorType
};

// The device's inputs as connectors. A camera's own input has no analog standards: a device with
// only such inputs has nothing to route.
std::vector<Input> AnalogInputs(V4l2Driver& driver, int fd, bool* has_tuner) {
    std::vector<Input> inputs;
    bool analog = false;
    *has_tuner = false;
    for (uint32_t i = 0; i < 64; ++i) {
        v4l2_input input{};
        input.index = i;
        if (Ioctl(driver, fd, VIDIOC_ENUMINPUT, &input) < 0)
            break;
        std::string name(reinterpret_cast<const char*>(input.name),
                         strnlen(reinterpret_cast<const char*>(input.name), sizeof input.name));
        std::string lower;
        for (char c : name)
            if (c != '-' && c != ' ' && c != '_')
                lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        LONG physical = PhysConn_Video_Composite;
        if (input.type == V4L2_INPUT_TYPE_TUNER) {
            physical = PhysConn_Video_Tuner;
            *has_tuner = true;
        } else if (lower.find("svideo") != std::string::npos || lower.find("svhs") != std::string::npos) {
            physical = PhysConn_Video_SVideo;
        } else if (lower.find("component") != std::string::npos) {
            physical = PhysConn_Video_YRYBY;
        } else if (lower.find("scart") != std::string::npos) {
            physical = PhysConn_Video_SCART;
        }
        analog = analog || input.std != 0 || input.type == V4L2_INPUT_TYPE_TUNER;
        inputs.push_back({i, name, physical});
    }
    if (!analog) {
        inputs.clear();
        *has_tuner = false;
    }
    return inputs;
}

// A format the device offers: one size, or, on a device that scales its picture, a default size and
// the range of sizes its driver may give (each still asked of the driver before it is taken).
struct Format {
    GUID subtype;
    uint32_t fourcc;
    LONG width, height;
    LONGLONG interval;  // 100 ns
    LONG min_width = 0, min_height = 0, max_width = 0, max_height = 0;  // all 0: that size only
    LONG step_x = 1, step_y = 1;
    bool Scales() const { return max_width > 0; }
};

// The fields asked of the driver: both, interlaced in one frame, for an uncompressed picture; a
// progressive device gives its frames whatever is asked. A driver may still give another order.
uint32_t FieldsToAsk(uint32_t fourcc) {
    return fourcc == V4L2_PIX_FMT_YUYV ? V4L2_FIELD_INTERLACED : V4L2_FIELD_ANY;
}

// The lines of a frame in a format the driver gives: a format of alternate fields counts the lines
// of one field (the kernel's V4L2 documentation of v4l2_pix_format).
LONG FrameLines(const v4l2_pix_format& format) {
    return static_cast<LONG>(format.field == V4L2_FIELD_ALTERNATE ? format.height * 2 : format.height);
}

// The size the driver gives when `width` x `height` in `fourcc` is asked of it, without setting it.
std::optional<std::pair<LONG, LONG>> TriedSize(V4l2Driver& driver, int fd, uint32_t fourcc, LONG width, LONG height) {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<uint32_t>(width);
    format.fmt.pix.height = static_cast<uint32_t>(height);
    format.fmt.pix.pixelformat = fourcc;
    format.fmt.pix.field = FieldsToAsk(fourcc);
    if (Ioctl(driver, fd, VIDIOC_TRY_FMT, &format) < 0 || format.fmt.pix.pixelformat != fourcc ||
        !format.fmt.pix.width || !format.fmt.pix.height)
        return std::nullopt;
    return std::pair{static_cast<LONG>(format.fmt.pix.width), FrameLines(format.fmt.pix)};
}

// The frame time of the device's video standard, or of its streaming parameters when it has them.
LONGLONG StandardInterval(V4l2Driver& driver, int fd) {
    LONGLONG interval = 400000;
    v4l2_std_id standard = 0;
    if (Ioctl(driver, fd, VIDIOC_G_STD, &standard) == 0 && (standard & V4L2_STD_525_60) &&
        !(standard & V4L2_STD_625_50))
        interval = 333667;
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(driver, fd, VIDIOC_G_PARM, &parameters) == 0 &&
        parameters.parm.capture.timeperframe.denominator && parameters.parm.capture.timeperframe.numerator)
        interval = LONGLONG(parameters.parm.capture.timeperframe.numerator) * 10'000'000 /
                   parameters.parm.capture.timeperframe.denominator;
    return interval;
}

// A frame time the driver states as a fraction, in 100 ns; 0 where it states none.
LONGLONG IntervalOf(const v4l2_fract& time) {
    return time.numerator && time.denominator ? LONGLONG(time.numerator) * 10'000'000 / time.denominator : 0;
}

// The frame time the device gives `format` when `asked` is asked of it: of those its driver lists
// for that picture (VIDIOC_ENUM_FRAMEINTERVALS: a list, or a range on steps), the nearest, which is
// what a driver answers VIDIOC_S_PARM with; `asked` itself where it lists none (a card's follows its
// video standard).
LONGLONG OfferedInterval(V4l2Driver& driver, int fd, const Format& format, LONGLONG asked) {
    LONGLONG nearest = 0;
    for (uint32_t i = 0;; ++i) {
        v4l2_frmivalenum rate{};
        rate.index = i;
        rate.pixel_format = format.fourcc;
        rate.width = static_cast<uint32_t>(format.width);
        rate.height = static_cast<uint32_t>(format.height);
        if (Ioctl(driver, fd, VIDIOC_ENUM_FRAMEINTERVALS, &rate) < 0)
            break;
        if (rate.type != V4L2_FRMIVAL_TYPE_DISCRETE) {
            const LONGLONG low = IntervalOf(rate.stepwise.min), high = IntervalOf(rate.stepwise.max);
            if (!low || high < low)
                break;
            const LONGLONG step = rate.type == V4L2_FRMIVAL_TYPE_STEPWISE ? IntervalOf(rate.stepwise.step) : 0;
            const LONGLONG within = std::clamp(asked, low, high);
            nearest = step > 0 ? std::min(high, low + (within - low + step / 2) / step * step) : within;
            break;
        }
        const LONGLONG listed = IntervalOf(rate.discrete);
        if (listed && (!nearest || std::llabs(listed - asked) < std::llabs(nearest - asked)))
            nearest = listed;
    }
    return nearest ? nearest : asked;
}

CMediaType MediaTypeOf(const Format& format) {
    CMediaType mt;
    mt.InitMediaType();
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&format.subtype);
    mt.SetFormatType(&FORMAT_VideoInfo);
    VIDEOINFOHEADER info{};
    info.AvgTimePerFrame = format.interval;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = format.width;
    info.bmiHeader.biHeight = format.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = format.subtype == MEDIASUBTYPE_YUY2 ? 16 : 24;
    info.bmiHeader.biCompression = format.subtype.Data1;
    info.bmiHeader.biSizeImage =
        static_cast<DWORD>(format.width * format.height * (format.subtype == MEDIASUBTYPE_YUY2 ? 2 : 3));
    mt.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
    mt.SetSampleSize(info.bmiHeader.biSizeImage);
    mt.SetTemporalCompression(FALSE);
    return mt;
}

// The picture a device that lists no frame sizes (most TV cards) gives in `fourcc`: by default the
// size its format has now, which follows its video standard, at the standard's frame rate; and the
// sizes its scaler gives, learnt by asking the driver for the smallest and the largest picture (it
// answers with its limits) and for sizes just below the largest (it answers on its alignment).
std::optional<Format> CurrentSize(V4l2Driver& driver, int fd, uint32_t fourcc, const GUID& subtype) {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(driver, fd, VIDIOC_G_FMT, &format) < 0 || !format.fmt.pix.width || !format.fmt.pix.height)
        return std::nullopt;
    if (format.fmt.pix.pixelformat != fourcc) {
        format.fmt.pix.pixelformat = fourcc;
        if (Ioctl(driver, fd, VIDIOC_TRY_FMT, &format) < 0 || format.fmt.pix.pixelformat != fourcc)
            return std::nullopt;
    }
    Format own{subtype, fourcc, static_cast<LONG>(format.fmt.pix.width), FrameLines(format.fmt.pix),
               StandardInterval(driver, fd)};
    constexpr LONG kLargest = 16384;
    const auto smallest = TriedSize(driver, fd, fourcc, 1, 1);
    const auto largest = TriedSize(driver, fd, fourcc, kLargest, kLargest);
    if (!smallest || !largest || (*smallest == *largest))
        return own;
    own.min_width = smallest->first;
    own.min_height = smallest->second;
    own.max_width = largest->first;
    own.max_height = largest->second;
    // Each step: the first smaller size the driver gives, asking for ever smaller ones below the largest.
    constexpr LONG kWidestStep = 64;
    for (LONG less = 1; less <= kWidestStep && largest->first - less >= smallest->first; ++less) {
        const auto below = TriedSize(driver, fd, fourcc, largest->first - less, largest->second);
        if (below && below->first < largest->first) {
            own.step_x = largest->first - below->first;
            break;
        }
    }
    for (LONG less = 1; less <= kWidestStep && largest->second - less >= smallest->second; ++less) {
        const auto below = TriedSize(driver, fd, fourcc, largest->first, largest->second - less);
        if (below && below->second < largest->second) {
            own.step_y = largest->second - below->second;
            break;
        }
    }
    return own;
}

// The formats a device offers, as the pin lists them: YUY2 first, then MJPEG.
std::vector<Format> DeviceFormats(V4l2Driver& driver, int fd) {
    std::vector<Format> formats;
    for (const auto& [fourcc, subtype] : {std::pair{V4L2_PIX_FMT_YUYV, MEDIASUBTYPE_YUY2},
                                          std::pair{V4L2_PIX_FMT_MJPEG, MEDIASUBTYPE_MJPG}}) {
        bool offered = false;
        for (uint32_t i = 0;; ++i) {
            v4l2_fmtdesc description{};
            description.index = i;
            description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (Ioctl(driver, fd, VIDIOC_ENUM_FMT, &description) < 0)
                break;
            offered = offered || description.pixelformat == fourcc;
        }
        if (!offered)
            continue;
        for (uint32_t i = 0;; ++i) {
            v4l2_frmsizeenum size{};
            size.index = i;
            size.pixel_format = fourcc;
            if (Ioctl(driver, fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0) {
                if (i == 0)
                    if (const auto own = CurrentSize(driver, fd, fourcc, subtype))
                        formats.push_back(*own);
                break;
            }
            const bool discrete = size.type == V4L2_FRMSIZE_TYPE_DISCRETE;
            Format listed{subtype, fourcc, 0, 0, 0};
            if (discrete) {
                listed.width = static_cast<LONG>(size.discrete.width);
                listed.height = static_cast<LONG>(size.discrete.height);
            } else {
                // A range of sizes: the largest by default.
                listed.width = listed.max_width = static_cast<LONG>(size.stepwise.max_width);
                listed.height = listed.max_height = static_cast<LONG>(size.stepwise.max_height);
                listed.min_width = static_cast<LONG>(size.stepwise.min_width);
                listed.min_height = static_cast<LONG>(size.stepwise.min_height);
                listed.step_x = std::max<LONG>(1, static_cast<LONG>(size.stepwise.step_width));
                listed.step_y = std::max<LONG>(1, static_cast<LONG>(size.stepwise.step_height));
            }
            v4l2_frmivalenum rate{};
            rate.pixel_format = fourcc;
            rate.width = static_cast<uint32_t>(listed.width);
            rate.height = static_cast<uint32_t>(listed.height);
            if (Ioctl(driver, fd, VIDIOC_ENUM_FRAMEINTERVALS, &rate) == 0 && rate.type == V4L2_FRMIVAL_TYPE_DISCRETE &&
                rate.discrete.denominator)
                listed.interval = LONGLONG(rate.discrete.numerator) * 10'000'000 / rate.discrete.denominator;
            else
                listed.interval = discrete ? 333667 : StandardInterval(driver, fd);
            formats.push_back(listed);
            if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE)
                break;
        }
    }
    return formats;
}

// The V4L2 control of each processing-amplifier property.
uint32_t ControlOf(LONG property) {
    switch (property) {
    case VideoProcAmp_Brightness: return V4L2_CID_BRIGHTNESS;
    case VideoProcAmp_Contrast: return V4L2_CID_CONTRAST;
    case VideoProcAmp_Hue: return V4L2_CID_HUE;
    case VideoProcAmp_Saturation: return V4L2_CID_SATURATION;
    case VideoProcAmp_Sharpness: return V4L2_CID_SHARPNESS;
    case VideoProcAmp_Gamma: return V4L2_CID_GAMMA;
    case VideoProcAmp_WhiteBalance: return V4L2_CID_WHITE_BALANCE_TEMPERATURE;
    case VideoProcAmp_BacklightCompensation: return V4L2_CID_BACKLIGHT_COMPENSATION;
    case VideoProcAmp_Gain: return V4L2_CID_GAIN;
    default: return 0;
    }
}

// An analog standard and the V4L2 standards that stand for it: `variant` is the one it names, how
// the card's current standard is read back; `asked` is what the driver is given, and what the card
// must list some of to offer it. The program's own NTSC, PAL and SECAM (NTSC-M, PAL-B and SECAM-B)
// are given as their whole families, so that the driver takes the variant it has and keeps the one
// its tuner's sound needs (NTSC-M-JP; PAL-I, D/K; SECAM-D/K, L); any other standard is given as
// the variant it names.
struct StandardBit {
    LONG analog;
    v4l2_std_id variant;
    v4l2_std_id asked;
};
constexpr StandardBit kStandards[] = {
    {AnalogVideo_NTSC_M, V4L2_STD_NTSC_M, V4L2_STD_NTSC},
    {AnalogVideo_NTSC_M_J, V4L2_STD_NTSC_M_JP, V4L2_STD_NTSC_M_JP},
    {AnalogVideo_NTSC_433, V4L2_STD_NTSC_443, V4L2_STD_NTSC_443},
    {AnalogVideo_PAL_B, V4L2_STD_PAL_B | V4L2_STD_PAL_B1, V4L2_STD_PAL},
    {AnalogVideo_PAL_D, V4L2_STD_PAL_D | V4L2_STD_PAL_D1, V4L2_STD_PAL_D},
    {AnalogVideo_PAL_H, V4L2_STD_PAL_H, V4L2_STD_PAL_H},
    {AnalogVideo_PAL_I, V4L2_STD_PAL_I, V4L2_STD_PAL_I},
    {AnalogVideo_PAL_M, V4L2_STD_PAL_M, V4L2_STD_PAL_M},
    {AnalogVideo_PAL_N, V4L2_STD_PAL_N, V4L2_STD_PAL_N},
    {AnalogVideo_PAL_60, V4L2_STD_PAL_60, V4L2_STD_PAL_60},
    {AnalogVideo_PAL_N_COMBO, V4L2_STD_PAL_Nc, V4L2_STD_PAL_Nc},
    {AnalogVideo_SECAM_B, V4L2_STD_SECAM_B, V4L2_STD_SECAM},
    {AnalogVideo_SECAM_D, V4L2_STD_SECAM_D, V4L2_STD_SECAM_D},
    {AnalogVideo_SECAM_G, V4L2_STD_SECAM_G, V4L2_STD_SECAM_G},
    {AnalogVideo_SECAM_H, V4L2_STD_SECAM_H, V4L2_STD_SECAM_H},
    {AnalogVideo_SECAM_K, V4L2_STD_SECAM_K, V4L2_STD_SECAM_K},
    {AnalogVideo_SECAM_K1, V4L2_STD_SECAM_K1, V4L2_STD_SECAM_K1},
    {AnalogVideo_SECAM_L, V4L2_STD_SECAM_L, V4L2_STD_SECAM_L},
    {AnalogVideo_SECAM_L1, V4L2_STD_SECAM_LC, V4L2_STD_SECAM_LC},
};

// The analog standards a card's decoder offers, from its standards as the driver lists them.
LONG OfferedStandards(V4l2Driver& driver, int fd) {
    LONG offered = 0;
    for (uint32_t i = 0; i < 64; ++i) {
        v4l2_standard standard{};
        standard.index = i;
        if (Ioctl(driver, fd, VIDIOC_ENUMSTD, &standard) < 0)
            break;
        for (const StandardBit& bit : kStandards)
            if (standard.id & bit.asked)
                offered |= bit.analog;
    }
    return offered;
}

// The analog standard the card is set to now, or 0 when it names none we know.
HRESULT CurrentStandard(V4l2Driver& driver, int fd, LONG* standard) {
    if (!standard)
        return E_POINTER;
    v4l2_std_id id = 0;
    *standard = 0;
    if (Ioctl(driver, fd, VIDIOC_G_STD, &id) < 0)
        return E_FAIL;
    for (const StandardBit& bit : kStandards)
        if (id & bit.variant) {
            *standard = bit.analog;
            break;
        }
    return S_OK;
}

class V4l2Capture;

class V4l2Stream final : public CSourceStream, public IAMStreamConfig, public IAMStreamControl, public IKsPropertySet {
public:
    V4l2Stream(HRESULT* hr, V4l2Capture* filter);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IAMStreamConfig::kIid)
            return GetInterface(static_cast<IAMStreamConfig*>(this), object);
        if (iid == IAMStreamControl::kIid)
            return GetInterface(static_cast<IAMStreamControl*>(this), object);
        if (iid == IKsPropertySet::kIid)
            return GetInterface(static_cast<IKsPropertySet*>(this), object);
        return CSourceStream::NonDelegatingQueryInterface(iid, object);
    }

    // IAMStreamControl: at once only. A stop ends the stream after the frame being delivered, so
    // that the filters below finish what they hold; a start lets frames flow again.
    HRESULT StartAt(const REFERENCE_TIME* start, DWORD) override {
        if (start)
            return E_NOTIMPL;
        _stop_asked = false;
        return S_OK;
    }
    HRESULT StopAt(const REFERENCE_TIME* stop, BOOL, DWORD) override {
        if (stop)
            return E_NOTIMPL;
        _stop_asked = true;
        return S_OK;
    }

    // IKsPropertySet: the pin's category.
    HRESULT Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return E_PROP_ID_UNSUPPORTED; }
    HRESULT Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size, DWORD* returned) override {
        if (set != AMPROPSETID_Pin || id != kPinCategoryProperty)
            return E_PROP_ID_UNSUPPORTED;
        if (!data || size < sizeof(GUID))
            return E_POINTER;
        std::memcpy(data, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
        if (returned)
            *returned = sizeof(GUID);
        return S_OK;
    }
    HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
        if (set != AMPROPSETID_Pin || id != kPinCategoryProperty)
            return E_PROP_ID_UNSUPPORTED;
        if (support)
            *support = 1;
        return S_OK;
    }

    // IAMStreamConfig
    HRESULT SetFormat(AM_MEDIA_TYPE* mt) override;
    HRESULT GetFormat(AM_MEDIA_TYPE** mt) override;
    HRESULT GetNumberOfCapabilities(int* count, int* size) override;
    HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) override;

    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT DoBufferProcessingLoop() override;
    HRESULT Notify(IBaseFilter*, Quality) override { return E_NOTIMPL; }

    LONG Dropped() const { return _dropped; }
    void Reset(const Format& format) { _current = format; }
    LONG Delivered() const { return _delivered; }
    // Selects the device's input `index` while it streams: the driver takes no new input then, so
    // the stream stops for the switch, and starts again with its buffers. An errno result, 0 for done.
    int SwitchInput(int index);

private:
    // The device's format for `mt`, at its size: one it lists, or one its driver gives when asked.
    std::optional<Format> Matching(const CMediaType& mt) const;
    // Copies a filled buffer into `frame` (the picture as the pin gives it, top line first) by the
    // driver's layout: false when the buffer is too short for it. `field` is the buffer's own.
    bool Place(const BYTE* from, size_t bytes, uint32_t field, BYTE* frame) const;
    // The graph's stream time and the time of the driver's clock (named by a buffer's `flags`) at
    // one moment: false without a graph clock.
    bool ReadClocks(uint32_t flags, REFERENCE_TIME* stream_now, int64_t* driver_now_us);
    void StopStreaming();

    V4l2Capture* _capture;
    Format _current{};
    struct Mapped {
        void* start = nullptr;
        size_t length = 0;
    };
    std::vector<Mapped> _buffers;
    // How the driver lays its pictures out in a buffer: the order of the fields, and the bytes from
    // one line to the next.
    uint32_t _field = V4L2_FIELD_NONE;
    uint32_t _stride = 0;
    // Alternate fields come one to a buffer: the frame being woven from them, the fields it has
    // (1 top, 2 bottom), their frame's number and the first one's time.
    std::vector<BYTE> _woven;
    unsigned _woven_fields = 0;
    uint32_t _woven_sequence = 0;
    int64_t _woven_us = 0;
    std::mutex _device_lock;  // the stream thread's buffer requests, and an input switch
    bool _streaming = false;
    int64_t _first_us = -1;
    // The graph's stream time less the driver's clock (100 ns) as the last pair read close together
    // found it, and the graph's run it holds for.
    REFERENCE_TIME _offset = 0;
    bool _offset_known = false;
    uint64_t _offset_run = 0;
    uint32_t _last_sequence = 0;
    std::atomic<LONG> _dropped{0};
    std::atomic<LONG> _delivered{0};
    std::atomic<bool> _stop_asked{false};
};

// A pin that the analog wires of a card join: nothing streams over it.
class AnalogIn final : public CBaseInputPin, public IKsPin {
public:
    AnalogIn(CBaseFilter* filter, CCritSec* lock, HRESULT* hr, LPCWSTR name, std::vector<KSPIN_MEDIUM> mediums)
        : CBaseInputPin("V4L2 analog input", filter, lock, hr, name), _mediums(std::move(mediums)) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IKsPin::kIid)
            return GetInterface(static_cast<IKsPin*>(this), object);
        return CBaseInputPin::NonDelegatingQueryInterface(iid, object);
    }
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt && mt->majortype == MEDIATYPE_AnalogVideo ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT Receive(IMediaSample*) override { return S_OK; }
    HRESULT KsQueryMediums(KSMULTIPLE_ITEM** mediums) override { return MakeMediumBlock(_mediums, mediums); }

private:
    std::vector<KSPIN_MEDIUM> _mediums;
};

// Opens the device node that a moniker's bag names, through the filter's driver.
HRESULT OpenFromBag(V4l2Driver& driver, IPropertyBag* bag, std::string* path, int* fd) {
    if (!bag)
        return E_POINTER;
    if (*fd >= 0)
        return E_UNEXPECTED;
    COleVariant value;
    value.vt = VT_BSTR;
    if (FAILED(bag->Read(u"DevicePath", &value, nullptr)) || value.vt != VT_BSTR || !value.bstrVal)
        return E_FAIL;
    *path = Utf16ToUtf8(value.bstrVal);
    *fd = driver.Open(*path, O_RDWR | O_NONBLOCK);
    if (*fd < 0)
        return errno == ENOENT ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
               : errno == EACCES ? E_ACCESSDENIED
                                 : VFW_E_NO_CAPTURE_HARDWARE;
    v4l2_capability capability{};
    if (Ioctl(driver, *fd, VIDIOC_QUERYCAP, &capability) < 0)
        return VFW_E_NO_CAPTURE_HARDWARE;
    return S_OK;
}

class V4l2Capture final : public CSource,
                          public IPersistPropertyBag,
                          public IAMVideoProcAmp,
                          public IAMAnalogVideoDecoder,
                          public IAMDroppedFrames {
public:
    V4l2Capture(IUnknown* outer, HRESULT* hr)
        : CSource("V4L2 capture", outer, CLSID_V4l2Capture, hr), _driver(CurrentV4l2Driver()) {}
    ~V4l2Capture() override {
        _analog_in.reset();
        if (_fd >= 0)
            _driver->Close(_fd);
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IPersistPropertyBag::kIid)
            return GetInterface(static_cast<IPersistPropertyBag*>(this), object);
        if (iid == IAMVideoProcAmp::kIid && _fd >= 0)
            return GetInterface(static_cast<IAMVideoProcAmp*>(this), object);
        if (iid == IAMAnalogVideoDecoder::kIid && _standards)
            return GetInterface(static_cast<IAMAnalogVideoDecoder*>(this), object);
        if (iid == IAMDroppedFrames::kIid && _stream)
            return GetInterface(static_cast<IAMDroppedFrames*>(this), object);
        return CSource::NonDelegatingQueryInterface(iid, object);
    }

    // The capture pin, then a card's analog input.
    int GetPinCount() override { return CSource::GetPinCount() + (_analog_in ? 1 : 0); }
    CBasePin* GetPin(int index) override {
        if (index == CSource::GetPinCount() && _analog_in)
            return _analog_in.get();
        return CSource::GetPin(index);
    }

    // IPersistPropertyBag: the moniker's bag names the device node.
    HRESULT GetClassID(CLSID* clsid) override { return CSource::GetClassID(clsid); }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override {
        const HRESULT opened = OpenFromBag(*_driver, bag, &_path, &_fd);
        if (FAILED(opened))
            return opened;
        _formats = DeviceFormats(*_driver, _fd);
        if (_formats.empty())
            return VFW_E_NO_ACCEPTABLE_TYPES;
        _standards = OfferedStandards(*_driver, _fd);
        HRESULT hr = S_OK;
        bool has_tuner = false;
        if (!AnalogInputs(*_driver, _fd, &has_tuner).empty()) {
            _analog_in = std::make_unique<AnalogIn>(this, pStateLock(), &hr, u"Analog Video In",
                                                    std::vector<KSPIN_MEDIUM>{MediumOf(_path, kDecoderLink)});
            IncrementPinVersion();
        }
        _stream = new V4l2Stream(&hr, this);
        return hr;
    }
    HRESULT Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

    // IAMVideoProcAmp
    HRESULT GetRange(LONG property, LONG* minimum, LONG* maximum, LONG* step, LONG* default_value,
                     LONG* flags) override {
        if (!minimum || !maximum || !step || !default_value || !flags)
            return E_POINTER;
        v4l2_queryctrl query{};
        query.id = ControlOf(property);
        if (!query.id || Ioctl(*_driver, _fd, VIDIOC_QUERYCTRL, &query) < 0 || (query.flags & V4L2_CTRL_FLAG_DISABLED))
            return E_PROP_ID_UNSUPPORTED;
        *minimum = query.minimum;
        *maximum = query.maximum;
        *step = query.step;
        *default_value = query.default_value;
        *flags = VideoProcAmp_Flags_Manual;
        return S_OK;
    }
    HRESULT Set(LONG property, LONG value, LONG) override {
        v4l2_control control{};
        control.id = ControlOf(property);
        control.value = value;
        if (!control.id)
            return E_PROP_ID_UNSUPPORTED;
        return Ioctl(*_driver, _fd, VIDIOC_S_CTRL, &control) < 0 ? (errno == EINVAL ? E_INVALIDARG : E_FAIL) : S_OK;
    }
    HRESULT Get(LONG property, LONG* value, LONG* flags) override {
        if (!value || !flags)
            return E_POINTER;
        v4l2_control control{};
        control.id = ControlOf(property);
        if (!control.id || Ioctl(*_driver, _fd, VIDIOC_G_CTRL, &control) < 0)
            return E_PROP_ID_UNSUPPORTED;
        *value = control.value;
        *flags = VideoProcAmp_Flags_Manual;
        return S_OK;
    }

    // IAMAnalogVideoDecoder
    HRESULT get_AvailableTVFormats(LONG* standards) override { return Answer(standards, _standards); }
    HRESULT put_TVFormat(LONG standard) override {
        for (const StandardBit& bit : kStandards) {
            if (bit.analog != standard || !(_standards & standard))
                continue;
            v4l2_std_id id = bit.asked;
            if (Ioctl(*_driver, _fd, VIDIOC_S_STD, &id) < 0)
                return errno == EBUSY ? VFW_E_WRONG_STATE : E_FAIL;
            // The picture's size follows the standard on a card that lists no sizes of its own.
            std::vector<Format> formats = DeviceFormats(*_driver, _fd);
            if (!formats.empty() && _stream && !_stream->IsConnected()) {
                _formats = std::move(formats);
                _stream->Reset(_formats.front());
            }
            return S_OK;
        }
        return E_INVALIDARG;
    }
    HRESULT get_TVFormat(LONG* standard) override { return CurrentStandard(*_driver, _fd, standard); }
    HRESULT get_HorizontalLocked(LONG* locked) override {
        if (!locked)
            return E_POINTER;
        v4l2_input input{};
        int index = 0;
        if (Ioctl(*_driver, _fd, VIDIOC_G_INPUT, &index) < 0)
            return E_FAIL;
        input.index = static_cast<uint32_t>(index);
        if (Ioctl(*_driver, _fd, VIDIOC_ENUMINPUT, &input) < 0)
            return E_FAIL;
        *locked = (input.status & V4L2_IN_ST_NO_H_LOCK) ? 0 : 1;
        return S_OK;
    }
    HRESULT put_VCRHorizontalLocking(LONG vcr) override {
        _vcr = vcr != 0;  // V4L2 drivers lock to a VCR by themselves
        return S_OK;
    }
    HRESULT get_VCRHorizontalLocking(LONG* vcr) override { return Answer(vcr, _vcr ? 1 : 0); }
    HRESULT get_NumberOfLines(LONG* lines) override {
        if (!lines)
            return E_POINTER;
        v4l2_std_id id = 0;
        if (Ioctl(*_driver, _fd, VIDIOC_G_STD, &id) < 0)
            return E_FAIL;
        *lines = (id & V4L2_STD_525_60) && !(id & V4L2_STD_625_50) ? 525 : 625;
        return S_OK;
    }
    HRESULT put_OutputEnable(LONG) override { return S_OK; }
    HRESULT get_OutputEnable(LONG* enable) override { return Answer(enable, 1); }

    // IAMDroppedFrames
    HRESULT GetNumDropped(LONG* dropped) override { return Answer(dropped, _stream->Dropped()); }
    HRESULT GetNumNotDropped(LONG* delivered) override { return Answer(delivered, _stream->Delivered()); }
    HRESULT GetDroppedInfo(LONG, LONG*, LONG* copied) override {
        if (!copied)
            return E_POINTER;
        *copied = 0;
        return S_OK;
    }
    HRESULT GetAverageFrameSize(LONG* bytes) override { return Answer(bytes, 0); }

    HRESULT Run(REFERENCE_TIME start) override {
        _run_start_ms = Clock::TickMs64();
        const HRESULT hr = CSource::Run(start);
        ++_runs;
        return hr;
    }
    // How often the graph ran the filter: each run starts the stream's time afresh.
    uint64_t Runs() const { return _runs; }
    bool IsRunningNow() const { return m_State == State_Running; }
    uint64_t RunStartMs() const { return _run_start_ms; }
    int Fd() const { return _fd; }
    const std::string& Path() const { return _path; }
    V4l2Driver& Driver() const { return *_driver; }
    const std::vector<Format>& Formats() const { return _formats; }

private:
    std::shared_ptr<V4l2Driver> _driver;
    std::string _path;
    int _fd = -1;
    std::unique_ptr<AnalogIn> _analog_in;
    std::vector<Format> _formats;
    LONG _standards = 0;
    bool _vcr = false;
    V4l2Stream* _stream = nullptr;
    std::atomic<uint64_t> _run_start_ms{0};
    std::atomic<uint64_t> _runs{0};
};

V4l2Stream::V4l2Stream(HRESULT* hr, V4l2Capture* filter)
    : CSourceStream("V4L2 video", hr, filter, u"Capture"), _capture(filter), _current(filter->Formats().front()) {}

std::optional<Format> V4l2Stream::Matching(const CMediaType& mt) const {
    if (mt.majortype != MEDIATYPE_Video || mt.formattype != FORMAT_VideoInfo || !mt.pbFormat ||
        mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return std::nullopt;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    const LONG width = info->bmiHeader.biWidth, height = std::abs(info->bmiHeader.biHeight);
    for (const Format& format : _capture->Formats())
        if (format.subtype == mt.subtype && format.width == width && format.height == height)
            return format;
    for (const Format& format : _capture->Formats()) {
        if (format.subtype != mt.subtype || !format.Scales() || width < format.min_width ||
            width > format.max_width || height < format.min_height || height > format.max_height)
            continue;
        // The driver rounds a size it cannot give to one it can: a picture of another size is refused
        // here, before anything streams.
        const auto given = TriedSize(_capture->Driver(), _capture->Fd(), format.fourcc, width, height);
        if (!given || *given != std::pair{width, height}) {
            if (given)
                TracePrintf("V4L2 capture: %s gives %ldx%ld pictures, not the %ldx%ld asked for\n",
                            _capture->Path().c_str(), static_cast<long>(given->first),
                            static_cast<long>(given->second), static_cast<long>(width), static_cast<long>(height));
            return std::nullopt;
        }
        Format sized = format;
        sized.width = width;
        sized.height = height;
        return sized;
    }
    return std::nullopt;
}

HRESULT V4l2Stream::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position == 0) {
        *mt = MediaTypeOf(_current);
        return S_OK;
    }
    const auto& formats = _capture->Formats();
    if (static_cast<size_t>(position) > formats.size())
        return VFW_S_NO_MORE_ITEMS;
    *mt = MediaTypeOf(formats[static_cast<size_t>(position - 1)]);
    return S_OK;
}

HRESULT V4l2Stream::CheckMediaType(const CMediaType* mt) {
    return mt && Matching(*mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT V4l2Stream::SetMediaType(const CMediaType* mt) {
    const std::optional<Format> format = Matching(*mt);
    if (!format)
        return VFW_E_TYPE_NOT_ACCEPTED;
    _current = *format;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
    if (info->AvgTimePerFrame > 0)
        _current.interval = OfferedInterval(_capture->Driver(), _capture->Fd(), _current, info->AvgTimePerFrame);
    return CSourceStream::SetMediaType(mt);
}

HRESULT V4l2Stream::SetFormat(AM_MEDIA_TYPE* mt) {
    if (!mt)
        return E_POINTER;
    if (IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    const CMediaType type(*mt);
    const std::optional<Format> format = Matching(type);
    if (!format)
        return VFW_E_INVALIDMEDIATYPE;
    _current = *format;
    // At the frame rate nearest the one asked that the device gives: the format then says how often
    // its pictures come, and a capture that wants another converts them.
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    if (info->AvgTimePerFrame > 0)
        _current.interval = OfferedInterval(_capture->Driver(), _capture->Fd(), _current, info->AvgTimePerFrame);
    return S_OK;
}

HRESULT V4l2Stream::GetFormat(AM_MEDIA_TYPE** mt) {
    if (!mt)
        return E_POINTER;
    const CMediaType current = IsConnected() ? CMediaType(m_mt) : MediaTypeOf(_current);
    *mt = CreateMediaType(&current);
    return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT V4l2Stream::GetNumberOfCapabilities(int* count, int* size) {
    if (!count || !size)
        return E_POINTER;
    *count = static_cast<int>(_capture->Formats().size());
    *size = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    return S_OK;
}

HRESULT V4l2Stream::GetStreamCaps(int index, AM_MEDIA_TYPE** mt, BYTE* caps) {
    if (!mt || !caps)
        return E_POINTER;
    const auto& formats = _capture->Formats();
    if (index < 0 || static_cast<size_t>(index) >= formats.size())
        return S_FALSE;
    const Format& format = formats[static_cast<size_t>(index)];
    const CMediaType type = MediaTypeOf(format);
    *mt = CreateMediaType(&type);
    VIDEO_STREAM_CONFIG_CAPS record{};
    record.guid = FORMAT_VideoInfo;
    // The whole picture is the input, never cropped; a scaling device gives any size of its range on
    // its steps, which the driver is still asked for before one is taken.
    record.InputSize = format.Scales() ? SIZE{format.max_width, format.max_height} : SIZE{format.width, format.height};
    record.MinCroppingSize = record.MaxCroppingSize = record.InputSize;
    record.CropGranularityX = record.CropGranularityY = 1;
    record.MinOutputSize = format.Scales() ? SIZE{format.min_width, format.min_height} : record.InputSize;
    record.MaxOutputSize = record.InputSize;
    record.OutputGranularityX = format.step_x;
    record.OutputGranularityY = format.step_y;
    record.MinFrameInterval = format.interval;
    record.MaxFrameInterval = format.interval;
    record.MaxBitsPerSecond = static_cast<LONG>(std::min<LONGLONG>(
        0x7FFFFFFF, LONGLONG(format.width) * format.height * 16 * 10'000'000 / std::max<LONGLONG>(1, format.interval)));
    std::memcpy(caps, &record, sizeof record);
    return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT V4l2Stream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    const LONG bytes = static_cast<LONG>(MediaTypeOf(_current).GetSampleSize());
    return SetBuffersAtLeast(allocator, request, 4, bytes);
}

// The streams running now, by their device node: a crossbar of the same card switches its input
// through the stream.
std::mutex g_streams_lock;
std::map<std::string, V4l2Stream*> g_streams;

// Sets the format and starts the device streaming into its mapped buffers.
HRESULT V4l2Stream::OnThreadCreate() {
    _stop_asked = false;  // each run of the graph streams until stopped again
    const int fd = _capture->Fd();
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<uint32_t>(_current.width);
    format.fmt.pix.height = static_cast<uint32_t>(_current.height);
    format.fmt.pix.pixelformat = _current.fourcc;
    format.fmt.pix.field = FieldsToAsk(_current.fourcc);
    if (Ioctl(_capture->Driver(), fd, VIDIOC_S_FMT, &format) < 0 || format.fmt.pix.pixelformat != _current.fourcc ||
        LONG(format.fmt.pix.width) != _current.width || FrameLines(format.fmt.pix) != _current.height)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // What the driver gives, which may not be what was asked.
    _field = format.fmt.pix.field == V4L2_FIELD_ANY ? uint32_t(V4L2_FIELD_NONE) : format.fmt.pix.field;
    const uint32_t line_bytes = static_cast<uint32_t>(_current.width) * 2;
    _stride = std::max(format.fmt.pix.bytesperline, line_bytes);
    if (_current.fourcc != V4L2_PIX_FMT_YUYV) {
        // A compressed picture is taken as it comes: its fields cannot be woven here.
        if (_field == V4L2_FIELD_ALTERNATE || V4L2_FIELD_IS_SEQUENTIAL(_field))
            return VFW_E_TYPE_NOT_ACCEPTED;
    } else if (_field == V4L2_FIELD_TOP || _field == V4L2_FIELD_BOTTOM) {
        // One field only, already at the picture's lines: each buffer is a whole picture.
        _field = V4L2_FIELD_NONE;
    }
    _woven.assign(_field == V4L2_FIELD_ALTERNATE ? size_t(line_bytes) * size_t(_current.height) : 0, 0);
    _woven_fields = 0;
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parameters.parm.capture.timeperframe.numerator = static_cast<uint32_t>(_current.interval);
    parameters.parm.capture.timeperframe.denominator = 10'000'000;
    // The driver answers with the frame time it gives, which may not be the one asked: the pictures
    // are stamped at the time they come at. A device without the request keeps its own.
    if (Ioctl(_capture->Driver(), fd, VIDIOC_S_PARM, &parameters) == 0) {
        const LONGLONG given = IntervalOf(parameters.parm.capture.timeperframe);
        if (given && std::llabs(given - _current.interval) > kIntervalSlack) {
            TracePrintf("V4L2 capture: %s gives a frame every %lld00 ns, not the %lld00 ns asked for\n",
                        _capture->Path().c_str(), static_cast<long long>(given),
                        static_cast<long long>(_current.interval));
            _current.interval = given;
        }
    }

    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(_capture->Driver(), fd, VIDIOC_REQBUFS, &request) < 0 || request.count == 0)
        return E_FAIL;
    for (uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (Ioctl(_capture->Driver(), fd, VIDIOC_QUERYBUF, &buffer) < 0) {
            StopStreaming();
            return E_FAIL;
        }
        void* start = _capture->Driver().Map(buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd,
                                             static_cast<long>(buffer.m.offset));
        if (start == MAP_FAILED) {
            StopStreaming();
            return E_OUTOFMEMORY;
        }
        _buffers.push_back({start, buffer.length});
        if (Ioctl(_capture->Driver(), fd, VIDIOC_QBUF, &buffer) < 0) {
            StopStreaming();
            return E_FAIL;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(_capture->Driver(), fd, VIDIOC_STREAMON, &type) < 0) {
        StopStreaming();
        return E_FAIL;
    }
    {
        std::lock_guard lock(_device_lock);
        _streaming = true;
    }
    _first_us = -1;
    _dropped = 0;
    _delivered = 0;
    std::lock_guard streams(g_streams_lock);
    g_streams[_capture->Path()] = this;
    return S_OK;
}

int V4l2Stream::SwitchInput(int index) {
    std::lock_guard lock(_device_lock);
    V4l2Driver& driver = _capture->Driver();
    const int fd = _capture->Fd();
    if (!_streaming)
        return Ioctl(driver, fd, VIDIOC_S_INPUT, &index) < 0 ? errno : 0;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(driver, fd, VIDIOC_STREAMOFF, &type) < 0)
        return errno;
    const int switched = Ioctl(driver, fd, VIDIOC_S_INPUT, &index) < 0 ? errno : 0;
    // The stream goes on, on the new input or, refused, on the old one; its frames are counted
    // afresh, as the driver counts them. A buffer the driver will not take back fails the switch:
    // the stream goes on with the others.
    int queued = 0;
    for (uint32_t i = 0; i < _buffers.size(); ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (Ioctl(driver, fd, VIDIOC_QBUF, &buffer) < 0 && queued == 0)
            queued = errno;
    }
    _last_sequence = 0;
    _woven_fields = 0;
    if (Ioctl(driver, fd, VIDIOC_STREAMON, &type) < 0)
        return errno;
    return switched ? switched : queued;
}

HRESULT V4l2Stream::OnThreadDestroy() {
    StopStreaming();
    return S_OK;
}

void V4l2Stream::StopStreaming() {
    {
        std::lock_guard streams(g_streams_lock);
        const auto found = g_streams.find(_capture->Path());
        if (found != g_streams.end() && found->second == this)
            g_streams.erase(found);
    }
    std::lock_guard lock(_device_lock);
    const int fd = _capture->Fd();
    if (_streaming) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Ioctl(_capture->Driver(), fd, VIDIOC_STREAMOFF, &type);
        _streaming = false;
    }
    for (const Mapped& mapped : _buffers)
        _capture->Driver().Unmap(mapped.start, mapped.length);
    _buffers.clear();
    v4l2_requestbuffers release{};
    release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    release.memory = V4L2_MEMORY_MMAP;
    Ioctl(_capture->Driver(), fd, VIDIOC_REQBUFS, &release);
}

// The time now on the clock that the driver stamps its buffers with, in microseconds.
int64_t DriverClockUs(uint32_t flags) {
    timespec now{};
    clock_gettime((flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC ? CLOCK_MONOTONIC
                                                                                              : CLOCK_REALTIME,
                  &now);
    return int64_t(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// The graph's stream time and the driver's clock at one moment. The driver's clock is read on
// both sides of the graph's, and a pair that the thread was pulled away in the middle of is read
// again, as the time between the two reads would move the frame's stamp. When no pair comes close,
// the clocks stand as far apart as the last close pair of this run found them, or at first as the
// closest pair found them. False without a graph clock.
bool V4l2Stream::ReadClocks(uint32_t flags, REFERENCE_TIME* stream_now, int64_t* driver_now_us) {
    const uint64_t run = _capture->Runs();
    if (run != _offset_run)
        _offset_known = false;
    int64_t closest = -1;
    REFERENCE_TIME closest_offset = 0;
    for (int attempt = 0; attempt < kClockReadAttempts; ++attempt) {
        const int64_t before = DriverClockUs(flags);
        CRefTime now;
        if (FAILED(_capture->StreamTime(now)))
            return false;
        const int64_t after = DriverClockUs(flags);
        const int64_t apart = after - before;
        *driver_now_us = before + apart / 2;
        const REFERENCE_TIME offset = now.m_time - *driver_now_us * 10;
        if (apart <= kClockPairUs) {
            _offset = offset;
            _offset_known = true;
            _offset_run = run;
            break;
        }
        if (closest < 0 || apart < closest) {
            closest = apart;
            closest_offset = offset;
        }
    }
    *stream_now = (_offset_known ? _offset : closest_offset) + *driver_now_us * 10;
    return true;
}

bool V4l2Stream::Place(const BYTE* from, size_t bytes, uint32_t field, BYTE* frame) const {
    const size_t line = size_t(_current.width) * 2;
    const size_t lines = size_t(_current.height);
    // Where line `y` of the buffer goes in the frame, and how many lines the buffer holds.
    size_t first = 0, step = 1, held = lines;
    size_t second_from = lines;  // a buffer of two fields one after the other: where the second starts
    switch (_field) {
    case V4L2_FIELD_ALTERNATE:
        held = field == V4L2_FIELD_BOTTOM ? lines / 2 : (lines + 1) / 2;
        first = field == V4L2_FIELD_BOTTOM ? 1 : 0;
        step = 2;
        break;
    case V4L2_FIELD_SEQ_TB:
    case V4L2_FIELD_SEQ_BT:
        second_from = _field == V4L2_FIELD_SEQ_TB ? (lines + 1) / 2 : lines / 2;
        break;
    default:
        break;
    }
    if (bytes < (held - 1) * _stride + line)
        return false;
    for (size_t y = 0; y < held; ++y) {
        size_t to = first + y * step;
        if (_field == V4L2_FIELD_SEQ_TB)
            to = y < second_from ? 2 * y : 2 * (y - second_from) + 1;
        else if (_field == V4L2_FIELD_SEQ_BT)
            to = y < second_from ? 2 * y + 1 : 2 * (y - second_from);
        if (to < lines)
            std::memcpy(frame + to * line, from + y * _stride, line);
    }
    return true;
}

// Takes the next filled buffer from the device and gives it back. An uncompressed picture is
// copied line by line in the driver's layout, alternate fields woven into their frame; a frame is
// stamped on the graph's clock from the time the driver gave its (first) buffer, so that it lines
// up with the sound, which starts when the graph runs. A frame taken before the graph ran, and a
// field that waits for the other one, is given back unsent (S_FALSE). Without a clock the frames
// are stamped from the first one.
HRESULT V4l2Stream::FillBuffer(IMediaSample* sample) {
    const int fd = _capture->Fd();
    if (_capture->Driver().WaitReadable(fd, kWaitMs) <= 0)
        return VFW_E_TIMEOUT;
    // An input switch between the wait and the request takes the buffers back: nothing is ready then.
    std::lock_guard lock(_device_lock);
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(_capture->Driver(), fd, VIDIOC_DQBUF, &buffer) < 0)
        return errno == EAGAIN ? S_FALSE : E_FAIL;
    if (buffer.flags & V4L2_BUF_FLAG_ERROR) {
        // The driver lost part of the picture (a damaged transfer): it is no picture to send, and the
        // gap it leaves counts it as dropped. A field of it leaves its frame unwoven.
        _woven_fields = 0;
        Ioctl(_capture->Driver(), fd, VIDIOC_QBUF, &buffer);
        return S_FALSE;
    }
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    const bool yuv = _current.fourcc == V4L2_PIX_FMT_YUYV;
    const size_t picture = yuv ? size_t(_current.width) * 2 * size_t(_current.height) : buffer.bytesused;
    // The driver's count is taken only where it fits the buffer it mapped, and the picture the sample.
    const bool fits = buffer.index < _buffers.size() && buffer.bytesused <= _buffers[buffer.index].length &&
                      picture <= static_cast<size_t>(std::max<LONG>(0, sample->GetSize()));
    const int64_t us = int64_t(buffer.timestamp.tv_sec) * 1'000'000 + buffer.timestamp.tv_usec;
    const BYTE* from = fits ? static_cast<const BYTE*>(_buffers[buffer.index].start) : nullptr;
    bool whole = true;  // the buffer completes a frame
    int64_t frame_us = us;
    if (SUCCEEDED(hr) && fits && _field == V4L2_FIELD_ALTERNATE) {
        // The two fields of a frame carry its number; a field whose partner was lost starts afresh.
        const unsigned parity = buffer.field == V4L2_FIELD_BOTTOM ? 2u : 1u;
        if (_woven_fields && (buffer.sequence != _woven_sequence || (_woven_fields & parity)))
            _woven_fields = 0;
        if (!_woven_fields) {
            _woven_sequence = buffer.sequence;
            _woven_us = us;
        }
        if (Place(from, buffer.bytesused, buffer.field, _woven.data()))
            _woven_fields |= parity;
        whole = _woven_fields == 3u;
        frame_us = _woven_us;
        if (!whole)
            hr = S_FALSE;
    }
    if (SUCCEEDED(hr) && hr != S_FALSE && fits) {
        if (_first_us < 0)
            _first_us = frame_us;
        else if (buffer.sequence > _last_sequence + 1)
            _dropped += static_cast<LONG>(buffer.sequence - _last_sequence - 1);
        _last_sequence = buffer.sequence;
        REFERENCE_TIME start = (frame_us - _first_us) * 10;
        REFERENCE_TIME stream_now = 0;
        int64_t driver_now_us = 0;
        if (ReadClocks(buffer.flags, &stream_now, &driver_now_us))
            start = stream_now - std::max<int64_t>(0, driver_now_us - frame_us) * 10;
        bool placed = true;
        if (start >= 0) {
            if (_field == V4L2_FIELD_ALTERNATE)
                std::memcpy(data, _woven.data(), picture);
            else if (yuv)
                placed = Place(from, buffer.bytesused, buffer.field, data);
            else
                std::memcpy(data, from, picture);
        }
        _woven_fields = 0;
        if (start < 0 || !placed) {
            // Too early, or a buffer the driver filled short: not a picture to send.
            hr = S_FALSE;
        } else {
            sample->SetActualDataLength(static_cast<LONG>(picture));
            REFERENCE_TIME stop = start + _current.interval;
            sample->SetTime(&start, &stop);
            sample->SetSyncPoint(TRUE);
            ++_delivered;
        }
    } else if (FAILED(hr) || !fits) {
        hr = E_FAIL;
    }
    Ioctl(_capture->Driver(), fd, VIDIOC_QBUF, &buffer);
    return hr;
}

// Live: frames flow only while the graph runs; a paused graph leaves the device's frames unread.
HRESULT V4l2Stream::DoBufferProcessingLoop() {
    Command command;
    bool ended = false;  // by a stop of the stream, which the graph's next run starts again
    do {
        while (!CheckRequest(&command)) {
            if (_stop_asked && !ended) {
                DeliverEndOfStream();
                ended = true;
            }
            if (!_capture->IsRunningNow() || ended) {
                Clock::SleepMs(kIdleWaitMs);
                continue;
            }
            IMediaSample* sample = nullptr;
            if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) {
                Clock::SleepMs(1);
                continue;
            }
            const HRESULT hr = FillBuffer(sample);
            if (hr == S_FALSE) {
                sample->Release();
                continue;
            }
            if (FAILED(hr)) {
                sample->Release();
                DeliverEndOfStream();
                m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
                return hr;
            }
            const HRESULT delivered = Deliver(sample);
            sample->Release();
            if (delivered != S_OK)
                return S_OK;
        }
        if (command == CMD_RUN || command == CMD_PAUSE)
            Reply(S_OK);
        else if (command != CMD_STOP)
            Reply(DWORD(E_UNEXPECTED));
    } while (command != CMD_STOP);
    return S_FALSE;
}

// A card's crossbar: one input pin for each of the device's inputs, in its order, and one output,
// the decoder's, that shows the input the device has selected. Routing selects the input.
class V4l2Crossbar final : public CBaseFilter, public IPersistPropertyBag, public IAMCrossbar {
public:
    V4l2Crossbar(IUnknown* outer, HRESULT* hr)
        : CBaseFilter("V4L2 crossbar", outer, &_lock, CLSID_V4l2Crossbar, hr), _driver(CurrentV4l2Driver()) {}
    ~V4l2Crossbar() override {
        _pins.clear();
        if (_fd >= 0)
            _driver->Close(_fd);
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IPersistPropertyBag::kIid)
            return GetInterface(static_cast<IPersistPropertyBag*>(this), object);
        if (iid == IAMCrossbar::kIid && _fd >= 0)
            return GetInterface(static_cast<IAMCrossbar*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }

    int GetPinCount() override { return static_cast<int>(_pins.size()); }
    CBasePin* GetPin(int index) override {
        return index >= 0 && static_cast<size_t>(index) < _pins.size() ? _pins[static_cast<size_t>(index)].get()
                                                                        : nullptr;
    }

    HRESULT GetClassID(CLSID* clsid) override { return CBaseFilter::GetClassID(clsid); }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override {
        const HRESULT opened = OpenFromBag(*_driver, bag, &_path, &_fd);
        if (FAILED(opened))
            return opened;
        bool has_tuner = false;
        _inputs = AnalogInputs(*_driver, _fd, &has_tuner);
        if (_inputs.empty())
            return E_FAIL;
        HRESULT hr = S_OK;
        for (const Input& input : _inputs) {
            _names.push_back(Utf8ToUtf16(std::to_string(input.index) + ": " + input.name));
            std::vector<KSPIN_MEDIUM> mediums;
            if (input.physical == PhysConn_Video_Tuner)
                mediums.push_back(MediumOf(_path, kTunerLink));
            _pins.push_back(std::make_unique<AnalogIn>(this, &_lock, &hr, _names.back().c_str(), mediums));
        }
        _pins.push_back(std::make_unique<AnalogLinkOutput>(
            "V4L2 analog output", this, &_lock, &hr, u"Video Decoder Out", MEDIATYPE_AnalogVideo,
            std::vector<KSPIN_MEDIUM>{MediumOf(_path, kDecoderLink)}));
        IncrementPinVersion();
        return hr;
    }
    HRESULT Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

    // IAMCrossbar
    HRESULT get_PinCounts(LONG* outputs, LONG* inputs) override {
        if (!outputs || !inputs)
            return E_POINTER;
        *outputs = 1;
        *inputs = static_cast<LONG>(_inputs.size());
        return S_OK;
    }
    HRESULT CanRoute(LONG output, LONG input) override {
        if (output != 0 || input < 0 || static_cast<size_t>(input) >= _inputs.size())
            return E_INVALIDARG;
        return S_OK;
    }
    HRESULT Route(LONG output, LONG input) override {
        if (CanRoute(output, input) != S_OK)
            return E_INVALIDARG;
        int index = static_cast<int>(_inputs[static_cast<size_t>(input)].index);
        int error = Ioctl(*_driver, _fd, VIDIOC_S_INPUT, &index) < 0 ? errno : 0;
        if (error == EBUSY) {
            // The card streams: its capture switches the input between two frames.
            std::lock_guard streams(g_streams_lock);
            const auto found = g_streams.find(_path);
            if (found != g_streams.end())
                error = found->second->SwitchInput(index);
        }
        return error == 0        ? S_OK
               : error == EBUSY  ? VFW_E_WRONG_STATE
               : error == EINVAL ? E_INVALIDARG
                                 : E_FAIL;
    }
    HRESULT get_IsRoutedTo(LONG output, LONG* input) override {
        if (!input)
            return E_POINTER;
        if (output != 0)
            return E_INVALIDARG;
        int index = -1;
        *input = -1;
        if (Ioctl(*_driver, _fd, VIDIOC_G_INPUT, &index) < 0)
            return E_FAIL;
        for (size_t i = 0; i < _inputs.size(); ++i)
            if (_inputs[i].index == static_cast<uint32_t>(index))
                *input = static_cast<LONG>(i);
        return S_OK;
    }
    HRESULT get_CrossbarPinInfo(BOOL is_input, LONG index, LONG* related, LONG* physical_type) override {
        if (!related || !physical_type)
            return E_POINTER;
        const LONG count = is_input ? static_cast<LONG>(_inputs.size()) : 1;
        if (index < 0 || index >= count)
            return E_INVALIDARG;
        *related = -1;  // the card's driver switches the sound with the picture
        *physical_type = is_input ? _inputs[static_cast<size_t>(index)].physical : PhysConn_Video_VideoDecoder;
        return S_OK;
    }

private:
    CCritSec _lock;
    std::shared_ptr<V4l2Driver> _driver;
    std::string _path;
    int _fd = -1;
    std::vector<Input> _inputs;
    std::vector<std::u16string> _names;
    std::vector<std::unique_ptr<CBasePin>> _pins;
};

// A card's TV tuner: its output feeds the crossbar's tuner input; a channel sets its frequency.
class V4l2Tuner final : public CBaseFilter, public IPersistPropertyBag, public IAMTVTuner {
public:
    V4l2Tuner(IUnknown* outer, HRESULT* hr)
        : CBaseFilter("V4L2 tuner", outer, &_lock, CLSID_V4l2Tuner, hr), _driver(CurrentV4l2Driver()) {}
    ~V4l2Tuner() override {
        _out.reset();
        if (_fd >= 0)
            _driver->Close(_fd);
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IPersistPropertyBag::kIid)
            return GetInterface(static_cast<IPersistPropertyBag*>(this), object);
        if ((iid == IAMTVTuner::kIid || iid == IAMTuner::kIid) && _fd >= 0)
            return GetInterface(static_cast<IAMTVTuner*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }

    int GetPinCount() override { return _out ? 1 : 0; }
    CBasePin* GetPin(int index) override { return index == 0 ? _out.get() : nullptr; }

    HRESULT GetClassID(CLSID* clsid) override { return CBaseFilter::GetClassID(clsid); }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override {
        const HRESULT opened = OpenFromBag(*_driver, bag, &_path, &_fd);
        if (FAILED(opened))
            return opened;
        bool has_tuner = false;
        for (const Input& input : AnalogInputs(*_driver, _fd, &has_tuner))
            if (input.physical == PhysConn_Video_Tuner) {
                v4l2_input described{};
                described.index = input.index;
                if (Ioctl(*_driver, _fd, VIDIOC_ENUMINPUT, &described) == 0) {
                    _tuner = described.tuner;
                    break;
                }
            }
        if (!has_tuner || !ReadTuner(nullptr))
            return E_FAIL;
        HRESULT hr = S_OK;
        _out = std::make_unique<AnalogLinkOutput>("V4L2 analog output", this, &_lock, &hr, u"Analog Video",
                                                  MEDIATYPE_AnalogVideo,
                                                  std::vector<KSPIN_MEDIUM>{MediumOf(_path, kTunerLink)});
        IncrementPinVersion();
        return hr;
    }
    HRESULT Save(IPropertyBag*, BOOL, BOOL) override { return E_NOTIMPL; }

    // IAMTuner
    HRESULT put_Channel(LONG channel, LONG, LONG) override {
        LONG minimum = 0, maximum = 0;
        if (FAILED(ChannelMinMax(&minimum, &maximum)))
            return E_FAIL;
        if (channel < minimum || channel > maximum)
            return E_INVALIDARG;
        // A number between the plan's bands is passed over, on in the direction of the change, so
        // that stepping through the channels goes from one band to the next.
        const LONG step = channel < _channel ? -1 : 1;
        while (TvChannelHz(Plan(), channel) == 0 && channel + step >= minimum && channel + step <= maximum)
            channel += step;
        if (TvChannelHz(Plan(), channel) == 0)
            return E_INVALIDARG;
        v4l2_tuner tuner{};
        if (!ReadTuner(&tuner))
            return E_FAIL;
        v4l2_frequency frequency{};
        frequency.tuner = _tuner;
        frequency.type = V4L2_TUNER_ANALOG_TV;
        frequency.frequency = static_cast<uint32_t>(ToUnits(tuner, TvChannelHz(Plan(), channel)));
        if (Ioctl(*_driver, _fd, VIDIOC_S_FREQUENCY, &frequency) < 0)
            return errno == EINVAL ? E_INVALIDARG : E_FAIL;
        _channel = channel;
        return S_OK;
    }
    HRESULT get_Channel(LONG* channel, LONG* video, LONG* audio) override {
        if (!channel || !video || !audio)
            return E_POINTER;
        *channel = _channel;
        *video = *audio = AMTUNER_SUBCHAN_DEFAULT;
        return S_OK;
    }
    // The channels of the country's plan whose picture carrier lies within the tuner's range.
    HRESULT ChannelMinMax(LONG* minimum, LONG* maximum) override {
        if (!minimum || !maximum)
            return E_POINTER;
        v4l2_tuner tuner{};
        if (!ReadTuner(&tuner))
            return E_FAIL;
        const LONGLONG low = FromUnits(tuner, tuner.rangelow), high = FromUnits(tuner, tuner.rangehigh);
        *minimum = 0;
        *maximum = -1;
        for (LONG c = FirstTvChannel(Plan()); c <= LastTvChannel(Plan()); ++c) {
            const LONGLONG hz = TvChannelHz(Plan(), c);
            if (hz == 0 || hz < low || hz > high)
                continue;
            if (*minimum == 0)
                *minimum = c;
            *maximum = c;
        }
        return *maximum >= *minimum && *minimum > 0 ? S_OK : E_FAIL;
    }
    HRESULT put_CountryCode(LONG code) override {
        _country = code;
        return S_OK;
    }
    HRESULT get_CountryCode(LONG* code) override { return Answer(code, _country); }
    HRESULT put_TuningSpace(LONG space) override {
        _space = space;
        return S_OK;
    }
    HRESULT get_TuningSpace(LONG* space) override { return Answer(space, _space); }
    HRESULT Logon(HANDLE) override { return S_OK; }
    HRESULT Logout() override { return S_OK; }
    HRESULT SignalPresent(LONG* strength) override {
        if (!strength)
            return E_POINTER;
        v4l2_tuner tuner{};
        if (!ReadTuner(&tuner))
            return E_FAIL;
        *strength = tuner.signal ? AMTUNER_SIGNALPRESENT : AMTUNER_NOSIGNAL;
        return S_OK;
    }
    HRESULT put_Mode(LONG mode) override { return mode == AMTUNER_MODE_TV ? S_OK : E_INVALIDARG; }
    HRESULT get_Mode(LONG* mode) override { return Answer(mode, AMTUNER_MODE_TV); }
    HRESULT GetAvailableModes(LONG* modes) override { return Answer(modes, AMTUNER_MODE_TV); }
    HRESULT RegisterNotificationCallBack(IAMTunerNotification*, LONG) override { return E_NOTIMPL; }
    HRESULT UnRegisterNotificationCallBack(IAMTunerNotification*) override { return E_NOTIMPL; }

    // IAMTVTuner
    HRESULT get_AvailableTVFormats(LONG* standards) override {
        if (!standards)
            return E_POINTER;
        *standards = OfferedStandards(*_driver, _fd);
        return S_OK;
    }
    HRESULT get_TVFormat(LONG* standard) override { return CurrentStandard(*_driver, _fd, standard); }
    HRESULT AutoTune(LONG channel, LONG* found) override {
        if (!found)
            return E_POINTER;
        *found = 0;
        const HRESULT hr = put_Channel(channel, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT);
        if (FAILED(hr))
            return hr;
        LONG strength = AMTUNER_NOSIGNAL;
        SignalPresent(&strength);
        *found = strength == AMTUNER_SIGNALPRESENT ? 1 : 0;
        return S_OK;
    }
    HRESULT StoreAutoTune() override { return S_OK; }
    HRESULT get_NumInputConnections(LONG* count) override { return Answer(count, 1); }
    HRESULT put_InputType(LONG index, LONG type) override {
        if (index != 0 || (type != TunerInputCable && type != TunerInputAntenna))
            return E_INVALIDARG;
        _input_type = type;
        return S_OK;
    }
    HRESULT get_InputType(LONG index, LONG* type) override {
        if (!type)
            return E_POINTER;
        if (index != 0)
            return E_INVALIDARG;
        *type = _input_type;
        return S_OK;
    }
    HRESULT put_ConnectInput(LONG index) override { return index == 0 ? S_OK : E_INVALIDARG; }
    HRESULT get_ConnectInput(LONG* index) override { return Answer(index, 0); }
    HRESULT get_VideoFrequency(LONG* hertz) override {
        if (!hertz)
            return E_POINTER;
        v4l2_tuner tuner{};
        v4l2_frequency frequency{};
        frequency.tuner = _tuner;
        if (!ReadTuner(&tuner) || Ioctl(*_driver, _fd, VIDIOC_G_FREQUENCY, &frequency) < 0)
            return E_FAIL;
        *hertz = static_cast<LONG>(FromUnits(tuner, frequency.frequency));
        return S_OK;
    }
    HRESULT get_AudioFrequency(LONG* hertz) override {
        const HRESULT hr = get_VideoFrequency(hertz);
        if (SUCCEEDED(hr))
            *hertz += static_cast<LONG>(TvSoundOffsetHz(Plan()));
        return hr;
    }

private:
    TvPlan Plan() const { return TvPlanOf(_country, _input_type == TunerInputCable); }
    bool ReadTuner(v4l2_tuner* out) {
        v4l2_tuner tuner{};
        tuner.index = _tuner;
        if (Ioctl(*_driver, _fd, VIDIOC_G_TUNER, &tuner) < 0 || tuner.type != V4L2_TUNER_ANALOG_TV)
            return false;
        if (out)
            *out = tuner;
        return true;
    }
    // The tuner counts in 62.5 Hz steps when it says so, else in 62.5 kHz steps.
    static LONGLONG ToUnits(const v4l2_tuner& tuner, LONGLONG hz) {
        return (tuner.capability & V4L2_TUNER_CAP_LOW) ? hz * 2 / 125 : hz * 2 / 125'000;
    }
    static LONGLONG FromUnits(const v4l2_tuner& tuner, LONGLONG units) {
        return (tuner.capability & V4L2_TUNER_CAP_LOW) ? units * 125 / 2 : units * 125'000 / 2;
    }

    CCritSec _lock;
    std::shared_ptr<V4l2Driver> _driver;
    std::string _path;
    int _fd = -1;
    uint32_t _tuner = 0;
    std::unique_ptr<AnalogLinkOutput> _out;
    LONG _channel = 0;
    LONG _country = SystemTvCountry();
    LONG _space = 0;
    LONG _input_type = TunerInputAntenna;
};

// The machine's devices, through libv4l2.
class SystemDriver final : public V4l2Driver {
public:
    std::vector<std::string> Nodes() override {
        std::vector<std::string> nodes;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/dev", error))
            if (entry.path().filename().string().rfind("video", 0) == 0)
                nodes.push_back(entry.path().string());
        return nodes;
    }
    int Open(const std::string& node, int flags) override { return v4l2_open(node.c_str(), flags); }
    int Close(int fd) override { return v4l2_close(fd); }
    int Ioctl(int fd, unsigned long request, void* argument) override { return v4l2_ioctl(fd, request, argument); }
    void* Map(size_t length, int protection, int flags, int fd, long offset) override {
        return v4l2_mmap(nullptr, length, protection, flags, fd, offset);
    }
    int Unmap(void* start, size_t length) override { return v4l2_munmap(start, length); }
    int WaitReadable(int fd, int timeout_ms) override {
        pollfd wait{fd, POLLIN, 0};
        int result;
        do {
            result = poll(&wait, 1, timeout_ms);
        } while (result < 0 && errno == EINTR);
        return result < 0 ? -1 : result > 0 ? 1 : 0;
    }
};

struct Listed {
    std::mutex mutex;
    std::map<std::string, std::vector<int>> keys;  // device node, its keys in the enumerator
    bool enabled = false;
    std::vector<SystemVideoScanner> scanners;
};

Listed& TheListed() {
    static Listed listed;
    return listed;
}

}  // namespace

HRESULT CreateV4l2Capture(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<V4l2Capture>(outer, iid, object);
}
HRESULT CreateV4l2Crossbar(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<V4l2Crossbar>(outer, iid, object);
}
HRESULT CreateV4l2Tuner(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<V4l2Tuner>(outer, iid, object);
}

std::shared_ptr<V4l2Driver> SystemV4l2Driver() {
    static const std::shared_ptr<V4l2Driver> system = std::make_shared<SystemDriver>();
    return system;
}

void SetV4l2Driver(std::shared_ptr<V4l2Driver> driver) {
    std::lock_guard lock(DriverLock());
    DriverSlot() = std::move(driver);
}

std::shared_ptr<V4l2Driver> CurrentV4l2Driver() {
    std::lock_guard lock(DriverLock());
    return DriverSlot() ? DriverSlot() : SystemV4l2Driver();
}

void EnableSystemVideoDevices(bool enabled) {
    Listed& listed = TheListed();
    std::lock_guard lock(listed.mutex);
    listed.enabled = enabled;
    if (!enabled) {
        for (const auto& [node, keys] : listed.keys)
            for (int key : keys)
                UnregisterDevice(key);
        listed.keys.clear();
        for (const SystemVideoScanner& scanner : listed.scanners)
            scanner.clear();
    }
}

void AddSystemVideoScanner(SystemVideoScanner scanner) {
    Listed& listed = TheListed();
    std::lock_guard lock(listed.mutex);
    listed.scanners.push_back(scanner);
}

void ScanSystemVideoDevices() {
    Listed& listed = TheListed();
    std::lock_guard lock(listed.mutex);
    if (!listed.enabled)
        return;
    const std::shared_ptr<V4l2Driver> driver = CurrentV4l2Driver();
    std::map<std::string, std::vector<int>> present;
    for (const std::string& node : driver->Nodes()) {
        if (const auto known = listed.keys.find(node); known != listed.keys.end()) {
            present.insert(*known);
            continue;
        }
        const int fd = driver->Open(node, O_RDWR | O_NONBLOCK);
        if (fd < 0)
            continue;
        v4l2_capability capability{};
        const bool capture = Ioctl(*driver, fd, VIDIOC_QUERYCAP, &capability) == 0 &&
                             ((capability.device_caps ? capability.device_caps : capability.capabilities) &
                              (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING)) ==
                                 (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING);
        const bool has_formats = capture && !DeviceFormats(*driver, fd).empty();
        bool has_tuner = false;
        const bool has_inputs = has_formats && !AnalogInputs(*driver, fd, &has_tuner).empty();
        driver->Close(fd);
        if (!has_formats)
            continue;
        const std::string card(reinterpret_cast<const char*>(capability.card),
                               strnlen(reinterpret_cast<const char*>(capability.card), sizeof capability.card));
        const std::string description = std::string(reinterpret_cast<const char*>(capability.driver)) + " at " +
                                        reinterpret_cast<const char*>(capability.bus_info);
        const auto record_of = [&](const GUID& category, const std::string& name, const CLSID& clsid) {
            DeviceRecord record;
            record.category = category;
            record.friendly_name = Utf8ToUtf16(name);
            record.clsid = clsid;
            record.properties.emplace_back(u"DevicePath", COleVariant(node));
            record.properties.emplace_back(u"Description", COleVariant(description));
            return record;
        };
        std::vector<int>& keys = present[node];
        keys.push_back(RegisterDevice(record_of(CLSID_VideoInputDeviceCategory, card, CLSID_V4l2Capture)));
        if (has_inputs)
            keys.push_back(RegisterDevice(record_of(AM_KSCATEGORY_CROSSBAR, card + " Crossbar", CLSID_V4l2Crossbar)));
        if (has_tuner)
            keys.push_back(RegisterDevice(record_of(AM_KSCATEGORY_TVTUNER, card + " Tuner", CLSID_V4l2Tuner)));
    }
    for (const auto& [node, keys] : listed.keys)
        if (!present.count(node))
            for (int key : keys)
                UnregisterDevice(key);
    listed.keys = std::move(present);
    for (const SystemVideoScanner& scanner : listed.scanners)
        scanner.scan();
}

}  // namespace fw::graph
