// The real video capture devices: V4L2 devices, reached through libv4l2 (which also offers its
// converted formats for devices that deliver only their own). Each capture device is listed among the
// video inputs under its card name, with its node as "DevicePath"; its filter has one "Capture" pin that
// offers the device's YUY2 and MJPEG formats and streams through memory-mapped buffers while the graph
// runs, a processing amplifier over the device's picture controls, the analog decoder's video
// standards when the device has any, and its count of dropped frames. Sound comes from the sound
// input devices, which are listed on their own.

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/graph/capture_devices.h"
#include "platform/graph/formats.h"
#include "platform/graph/stock_filters.h"
#include "platform/object/memory.h"
#include "platform/object/utf.h"
#include "platform/system/clock.h"

// After the project's headers: the system's define names (LOCK_WRITE) that those declare.
#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>

namespace fw::graph {
namespace {

constexpr DWORD kPinCategoryProperty = 0;  // AMPROPERTY_PIN_CATEGORY
constexpr int kBufferCount = 4;
constexpr int kWaitMs = 2000;
constexpr DWORD kIdleWaitMs = 5;

int Ioctl(int fd, unsigned long request, void* argument) {
    int result;
    do {
        result = v4l2_ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

struct Format {
    GUID subtype;
    uint32_t fourcc;
    LONG width, height;
    LONGLONG interval;  // 100 ns
};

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
    info.bmiHeader.biSizeImage = static_cast<DWORD>(format.width * format.height * (format.subtype == MEDIASUBTYPE_YUY2 ? 2 : 3));
    mt.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
    mt.SetSampleSize(info.bmiHeader.biSizeImage);
    mt.SetTemporalCompression(FALSE);
    return mt;
}

// The formats a device offers, as the pin lists them: YUY2 first, then MJPEG.
std::vector<Format> DeviceFormats(int fd) {
    std::vector<Format> formats;
    for (const auto& [fourcc, subtype] : {std::pair{V4L2_PIX_FMT_YUYV, MEDIASUBTYPE_YUY2}, std::pair{V4L2_PIX_FMT_MJPEG, MEDIASUBTYPE_MJPG}}) {
        bool offered = false;
        for (uint32_t i = 0;; ++i) {
            v4l2_fmtdesc description{};
            description.index = i;
            description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (Ioctl(fd, VIDIOC_ENUM_FMT, &description) < 0)
                break;
            offered = offered || description.pixelformat == fourcc;
        }
        if (!offered)
            continue;
        for (uint32_t i = 0;; ++i) {
            v4l2_frmsizeenum size{};
            size.index = i;
            size.pixel_format = fourcc;
            if (Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0)
                break;
            LONG width = 0, height = 0;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                width = static_cast<LONG>(size.discrete.width);
                height = static_cast<LONG>(size.discrete.height);
            } else {
                width = static_cast<LONG>(size.stepwise.max_width);
                height = static_cast<LONG>(size.stepwise.max_height);
            }
            LONGLONG interval = 333667;
            v4l2_frmivalenum rate{};
            rate.pixel_format = fourcc;
            rate.width = static_cast<uint32_t>(width);
            rate.height = static_cast<uint32_t>(height);
            if (Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &rate) == 0 && rate.type == V4L2_FRMIVAL_TYPE_DISCRETE &&
                rate.discrete.denominator)
                interval = LONGLONG(rate.discrete.numerator) * 10'000'000 / rate.discrete.denominator;
            formats.push_back({subtype, fourcc, width, height, interval});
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

struct StandardBit {
    v4l2_std_id v4l2;
    LONG analog;
};
constexpr StandardBit kStandards[] = {
    {V4L2_STD_NTSC_M, AnalogVideo_NTSC_M}, {V4L2_STD_PAL_B, AnalogVideo_PAL_B}, {V4L2_STD_PAL_M, AnalogVideo_PAL_M},
    {V4L2_STD_SECAM_B, AnalogVideo_SECAM_B},
};

class V4l2Capture;

class V4l2Stream final : public CSourceStream, public IAMStreamConfig, public IKsPropertySet {
public:
    V4l2Stream(HRESULT* hr, V4l2Capture* filter);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IAMStreamConfig::kIid)
            return GetInterface(static_cast<IAMStreamConfig*>(this), object);
        if (iid == IKsPropertySet::kIid)
            return GetInterface(static_cast<IKsPropertySet*>(this), object);
        return CSourceStream::NonDelegatingQueryInterface(iid, object);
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
    LONG Delivered() const { return _delivered; }

private:
    const Format* Matching(const CMediaType& mt) const;
    void StopStreaming();

    V4l2Capture* _capture;
    Format _current{};
    struct Mapped {
        void* start = nullptr;
        size_t length = 0;
    };
    std::vector<Mapped> _buffers;
    bool _streaming = false;
    int64_t _first_us = -1;
    uint32_t _last_sequence = 0;
    std::atomic<LONG> _dropped{0};
    std::atomic<LONG> _delivered{0};
};

class V4l2Capture final : public CSource,
                          public IPersistPropertyBag,
                          public IAMVideoProcAmp,
                          public IAMAnalogVideoDecoder,
                          public IAMDroppedFrames {
public:
    V4l2Capture(IUnknown* outer, HRESULT* hr) : CSource("V4L2 capture", outer, CLSID_V4l2Capture, hr) {}
    ~V4l2Capture() override {
        if (_fd >= 0)
            v4l2_close(_fd);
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

    // IPersistPropertyBag: the moniker's bag names the device node.
    HRESULT GetClassID(CLSID* clsid) override { return CSource::GetClassID(clsid); }
    HRESULT InitNew() override { return S_OK; }
    HRESULT Load(IPropertyBag* bag, IErrorLog*) override {
        if (!bag)
            return E_POINTER;
        if (_fd >= 0)
            return E_UNEXPECTED;
        COleVariant path;
        path.vt = VT_BSTR;
        if (FAILED(bag->Read(u"DevicePath", &path, nullptr)) || path.vt != VT_BSTR || !path.bstrVal)
            return E_FAIL;
        _path = Utf16ToUtf8(path.bstrVal);
        _fd = v4l2_open(_path.c_str(), O_RDWR | O_NONBLOCK);
        if (_fd < 0)
            return errno == ENOENT ? HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)
                   : errno == EACCES ? E_ACCESSDENIED
                                     : VFW_E_NO_CAPTURE_HARDWARE;
        v4l2_capability capability{};
        if (Ioctl(_fd, VIDIOC_QUERYCAP, &capability) < 0)
            return VFW_E_NO_CAPTURE_HARDWARE;
        _formats = DeviceFormats(_fd);
        if (_formats.empty())
            return VFW_E_NO_ACCEPTABLE_TYPES;
        for (uint32_t i = 0;; ++i) {
            v4l2_standard standard{};
            standard.index = i;
            if (Ioctl(_fd, VIDIOC_ENUMSTD, &standard) < 0)
                break;
            for (const StandardBit& bit : kStandards)
                if (standard.id & bit.v4l2)
                    _standards |= bit.analog;
        }
        HRESULT hr = S_OK;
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
        if (!query.id || Ioctl(_fd, VIDIOC_QUERYCTRL, &query) < 0 || (query.flags & V4L2_CTRL_FLAG_DISABLED))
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
        return Ioctl(_fd, VIDIOC_S_CTRL, &control) < 0 ? (errno == EINVAL ? E_INVALIDARG : E_FAIL) : S_OK;
    }
    HRESULT Get(LONG property, LONG* value, LONG* flags) override {
        if (!value || !flags)
            return E_POINTER;
        v4l2_control control{};
        control.id = ControlOf(property);
        if (!control.id || Ioctl(_fd, VIDIOC_G_CTRL, &control) < 0)
            return E_PROP_ID_UNSUPPORTED;
        *value = control.value;
        *flags = VideoProcAmp_Flags_Manual;
        return S_OK;
    }

    // IAMAnalogVideoDecoder
    HRESULT get_AvailableTVFormats(LONG* standards) override {
        if (!standards)
            return E_POINTER;
        *standards = _standards;
        return S_OK;
    }
    HRESULT put_TVFormat(LONG standard) override {
        for (const StandardBit& bit : kStandards) {
            if (bit.analog != standard || !(_standards & standard))
                continue;
            v4l2_std_id id = bit.v4l2;
            return Ioctl(_fd, VIDIOC_S_STD, &id) < 0 ? E_FAIL : S_OK;
        }
        return E_INVALIDARG;
    }
    HRESULT get_TVFormat(LONG* standard) override {
        if (!standard)
            return E_POINTER;
        v4l2_std_id id = 0;
        *standard = 0;
        if (Ioctl(_fd, VIDIOC_G_STD, &id) < 0)
            return E_FAIL;
        for (const StandardBit& bit : kStandards)
            if (id & bit.v4l2) {
                *standard = bit.analog;
                break;
            }
        return S_OK;
    }
    HRESULT get_HorizontalLocked(LONG* locked) override {
        if (!locked)
            return E_POINTER;
        v4l2_input input{};
        int index = 0;
        if (Ioctl(_fd, VIDIOC_G_INPUT, &index) < 0)
            return E_FAIL;
        input.index = static_cast<uint32_t>(index);
        if (Ioctl(_fd, VIDIOC_ENUMINPUT, &input) < 0)
            return E_FAIL;
        *locked = (input.status & V4L2_IN_ST_NO_H_LOCK) ? 0 : 1;
        return S_OK;
    }
    HRESULT put_VCRHorizontalLocking(LONG vcr) override {
        _vcr = vcr != 0;  // V4L2 drivers lock to a VCR by themselves
        return S_OK;
    }
    HRESULT get_VCRHorizontalLocking(LONG* vcr) override {
        if (!vcr)
            return E_POINTER;
        *vcr = _vcr ? 1 : 0;
        return S_OK;
    }
    HRESULT get_NumberOfLines(LONG* lines) override {
        if (!lines)
            return E_POINTER;
        LONG standard = 0;
        get_TVFormat(&standard);
        *lines = (standard & (AnalogVideo_NTSC_M | AnalogVideo_PAL_M)) ? 525 : 625;
        return S_OK;
    }
    HRESULT put_OutputEnable(LONG) override { return S_OK; }
    HRESULT get_OutputEnable(LONG* enable) override {
        if (!enable)
            return E_POINTER;
        *enable = 1;
        return S_OK;
    }

    // IAMDroppedFrames
    HRESULT GetNumDropped(LONG* dropped) override {
        if (!dropped)
            return E_POINTER;
        *dropped = _stream->Dropped();
        return S_OK;
    }
    HRESULT GetNumNotDropped(LONG* delivered) override {
        if (!delivered)
            return E_POINTER;
        *delivered = _stream->Delivered();
        return S_OK;
    }
    HRESULT GetDroppedInfo(LONG, LONG*, LONG* copied) override {
        if (!copied)
            return E_POINTER;
        *copied = 0;
        return S_OK;
    }
    HRESULT GetAverageFrameSize(LONG* bytes) override {
        if (!bytes)
            return E_POINTER;
        *bytes = 0;
        return S_OK;
    }

    HRESULT Run(REFERENCE_TIME start) override {
        _run_start_ms = Clock::TickMs64();
        return CSource::Run(start);
    }
    bool IsRunningNow() const { return m_State == State_Running; }
    uint64_t RunStartMs() const { return _run_start_ms; }
    int Fd() const { return _fd; }
    const std::vector<Format>& Formats() const { return _formats; }

private:
    std::string _path;
    int _fd = -1;
    std::vector<Format> _formats;
    LONG _standards = 0;
    bool _vcr = false;
    V4l2Stream* _stream = nullptr;
    std::atomic<uint64_t> _run_start_ms{0};
};

V4l2Stream::V4l2Stream(HRESULT* hr, V4l2Capture* filter)
    : CSourceStream("V4L2 video", hr, filter, u"Capture"), _capture(filter), _current(filter->Formats().front()) {}

const Format* V4l2Stream::Matching(const CMediaType& mt) const {
    if (mt.majortype != MEDIATYPE_Video || mt.formattype != FORMAT_VideoInfo || !mt.pbFormat ||
        mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    for (const Format& format : _capture->Formats())
        if (format.subtype == mt.subtype && format.width == info->bmiHeader.biWidth &&
            format.height == std::abs(info->bmiHeader.biHeight))
            return &format;
    return nullptr;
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
    const Format* format = Matching(*mt);
    if (!format)
        return VFW_E_TYPE_NOT_ACCEPTED;
    _current = *format;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
    if (info->AvgTimePerFrame > 0)
        _current.interval = info->AvgTimePerFrame;
    return CSourceStream::SetMediaType(mt);
}

HRESULT V4l2Stream::SetFormat(AM_MEDIA_TYPE* mt) {
    if (!mt)
        return E_POINTER;
    if (IsConnected())
        return VFW_E_ALREADY_CONNECTED;
    const CMediaType type(*mt);
    const Format* format = Matching(type);
    if (!format)
        return VFW_E_INVALIDMEDIATYPE;
    _current = *format;
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    if (info->AvgTimePerFrame > 0)
        _current.interval = info->AvgTimePerFrame;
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
    record.InputSize = {format.width, format.height};
    record.MinCroppingSize = record.MaxCroppingSize = record.InputSize;
    record.MinOutputSize = record.MaxOutputSize = record.InputSize;
    record.MinFrameInterval = format.interval;
    record.MaxFrameInterval = format.interval;
    record.MaxBitsPerSecond = static_cast<LONG>(std::min<LONGLONG>(
        0x7FFFFFFF, LONGLONG(format.width) * format.height * 16 * 10'000'000 / std::max<LONGLONG>(1, format.interval)));
    std::memcpy(caps, &record, sizeof record);
    return *mt ? S_OK : E_OUTOFMEMORY;
}

HRESULT V4l2Stream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    const LONG bytes = static_cast<LONG>(MediaTypeOf(_current).GetSampleSize());
    request->cBuffers = std::max<LONG>(request->cBuffers, 4);
    request->cbBuffer = std::max<LONG>(request->cbBuffer, bytes);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < bytes ? E_FAIL : S_OK;
}

// Sets the format and starts the device streaming into its mapped buffers.
HRESULT V4l2Stream::OnThreadCreate() {
    const int fd = _capture->Fd();
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<uint32_t>(_current.width);
    format.fmt.pix.height = static_cast<uint32_t>(_current.height);
    format.fmt.pix.pixelformat = _current.fourcc;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (Ioctl(fd, VIDIOC_S_FMT, &format) < 0 || format.fmt.pix.pixelformat != _current.fourcc ||
        LONG(format.fmt.pix.width) != _current.width || LONG(format.fmt.pix.height) != _current.height)
        return VFW_E_TYPE_NOT_ACCEPTED;
    v4l2_streamparm parameters{};
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parameters.parm.capture.timeperframe.numerator = static_cast<uint32_t>(_current.interval);
    parameters.parm.capture.timeperframe.denominator = 10'000'000;
    Ioctl(fd, VIDIOC_S_PARM, &parameters);  // a device without frame-rate control keeps its own

    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(fd, VIDIOC_REQBUFS, &request) < 0 || request.count == 0)
        return E_FAIL;
    for (uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (Ioctl(fd, VIDIOC_QUERYBUF, &buffer) < 0) {
            StopStreaming();
            return E_FAIL;
        }
        void* start = v4l2_mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);
        if (start == MAP_FAILED) {
            StopStreaming();
            return E_OUTOFMEMORY;
        }
        _buffers.push_back({start, buffer.length});
        if (Ioctl(fd, VIDIOC_QBUF, &buffer) < 0) {
            StopStreaming();
            return E_FAIL;
        }
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(fd, VIDIOC_STREAMON, &type) < 0) {
        StopStreaming();
        return E_FAIL;
    }
    _streaming = true;
    _first_us = -1;
    _dropped = 0;
    _delivered = 0;
    return S_OK;
}

HRESULT V4l2Stream::OnThreadDestroy() {
    StopStreaming();
    return S_OK;
}

void V4l2Stream::StopStreaming() {
    const int fd = _capture->Fd();
    if (_streaming) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Ioctl(fd, VIDIOC_STREAMOFF, &type);
        _streaming = false;
    }
    for (const Mapped& mapped : _buffers)
        v4l2_munmap(mapped.start, mapped.length);
    _buffers.clear();
    v4l2_requestbuffers release{};
    release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    release.memory = V4L2_MEMORY_MMAP;
    Ioctl(fd, VIDIOC_REQBUFS, &release);
}

// Takes the next filled buffer from the device, stamps it with the device's time from the first frame,
// and gives the buffer back.
HRESULT V4l2Stream::FillBuffer(IMediaSample* sample) {
    const int fd = _capture->Fd();
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, kWaitMs) <= 0)
        return VFW_E_TIMEOUT;
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(fd, VIDIOC_DQBUF, &buffer) < 0)
        return errno == EAGAIN ? S_FALSE : E_FAIL;
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    const LONG length = static_cast<LONG>(buffer.bytesused);
    if (SUCCEEDED(hr) && buffer.index < _buffers.size() && sample->GetSize() >= length) {
        std::memcpy(data, _buffers[buffer.index].start, static_cast<size_t>(length));
        sample->SetActualDataLength(length);
        const int64_t us = int64_t(buffer.timestamp.tv_sec) * 1'000'000 + buffer.timestamp.tv_usec;
        if (_first_us < 0) {
            _first_us = us;
        } else if (buffer.sequence > _last_sequence + 1) {
            _dropped += static_cast<LONG>(buffer.sequence - _last_sequence - 1);
        }
        _last_sequence = buffer.sequence;
        REFERENCE_TIME start = (us - _first_us) * 10;
        REFERENCE_TIME stop = start + _current.interval;
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        ++_delivered;
    } else {
        hr = E_FAIL;
    }
    Ioctl(fd, VIDIOC_QBUF, &buffer);
    return hr;
}

// Live: frames flow only while the graph runs; a paused graph leaves the device's frames unread.
HRESULT V4l2Stream::DoBufferProcessingLoop() {
    Command command;
    do {
        while (!CheckRequest(&command)) {
            if (!_capture->IsRunningNow()) {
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

struct Listed {
    std::mutex mutex;
    std::map<std::string, int> keys;  // device node, key in the enumerator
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

void EnableSystemVideoDevices(bool enabled) {
    Listed& listed = TheListed();
    std::lock_guard lock(listed.mutex);
    listed.enabled = enabled;
    if (!enabled) {
        for (const auto& [node, key] : listed.keys)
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
    std::map<std::string, int> present;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        const std::string node = entry.path().string();
        if (entry.path().filename().string().rfind("video", 0) != 0)
            continue;
        if (const auto known = listed.keys.find(node); known != listed.keys.end()) {
            present.insert(*known);
            continue;
        }
        const int fd = v4l2_open(node.c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0)
            continue;
        v4l2_capability capability{};
        const bool capture = Ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0 &&
                             ((capability.device_caps ? capability.device_caps : capability.capabilities) &
                              (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING)) ==
                                 (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING);
        const bool has_formats = capture && !DeviceFormats(fd).empty();
        v4l2_close(fd);
        if (!has_formats)
            continue;
        DeviceRecord record;
        record.category = CLSID_VideoInputDeviceCategory;
        record.friendly_name = Utf8ToUtf16(reinterpret_cast<const char*>(capability.card));
        record.clsid = CLSID_V4l2Capture;
        record.properties.emplace_back(u"DevicePath", COleVariant(node));
        record.properties.emplace_back(
            u"Description", COleVariant(std::string(reinterpret_cast<const char*>(capability.driver)) + " at " +
                                        reinterpret_cast<const char*>(capability.bus_info)));
        present[node] = RegisterDevice(record);
    }
    for (const auto& [node, key] : listed.keys)
        if (!present.count(node))
            UnregisterDevice(key);
    listed.keys = std::move(present);
    for (const SystemVideoScanner& scanner : listed.scanners)
        scanner.scan();
}

}  // namespace fw::graph
