#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <tuple>
#include <string>
#include <vector>

#include "platform/graph/capture_devices.h"
#include "platform/graph/graph.h"
#include "platform/graph/ref_clock.h"
#include "platform/graph/tv_channels.h"
#include "platform/object/persist.h"
#include "platform/system/clock.h"
#include "support/fake_v4l2.h"
#include "support/jpeg_picture.h"
#include "support/psnr.h"

namespace fw::graph::test {
namespace {

HRESULT LoadDevice(const char* path, ComPtr<IBaseFilter>* filter, REFCLSID clsid = CLSID_V4l2Capture) {
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                                  filter->ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        return hr;
    ComPtr<IPropertyBag> bag;
    EXPECT_EQ(CreateMemoryPropertyBag(&bag), S_OK);
    if (path) {
        COleVariant value(path);
        bag->Write(u"DevicePath", &value);
    }
    ComPtr<IPersistPropertyBag> persist;
    EXPECT_EQ((*filter)->QueryInterface(IPersistPropertyBag::kIid, persist.ReleaseAndGetVoidAddress()), S_OK);
    return persist->Load(bag.Get(), nullptr);
}

// No V4L2 device can be tried here; what can be: a node that is missing or is no capture device is
// refused at binding, and the system's devices stay out of the list until the program lets them in.
// A tuner starts in the country of the user's locale, which picks its channel plan.
TEST(TvChannels, ATunerStartsInTheCountryOfTheLocale) {
    const struct {
        const char* locale;
        LONG country;
        TvPlan plan;
    } cases[] = {
        {"en_US.UTF-8", 1, TvPlan::kAmericas}, {"pt_BR", 55, TvPlan::kAmericas}, {"ja_JP.eucJP", 81, TvPlan::kJapan},
        {"de_DE.UTF-8", 0, TvPlan::kEurope},   {"C.UTF-8", 0, TvPlan::kEurope},  {"", 0, TvPlan::kEurope},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocaleTvCountry(c.locale), c.country) << c.locale;
        EXPECT_EQ(TvPlanOf(LocaleTvCountry(c.locale)), c.plan) << c.locale;
    }
    EXPECT_EQ(TvChannelHz(TvPlan::kJapan, 4), 171'250'000);
    EXPECT_EQ(TvSoundOffsetHz(TvPlan::kAmericas), 4'500'000);
}

TEST(V4l2Capture, RefusesWhatIsNoCaptureDeviceAndListsNothingUntilLetIn) {
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(LoadDevice(nullptr, &filter), E_FAIL);
    EXPECT_EQ(LoadDevice("/nonexistent/video0", &filter), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(LoadDevice("/dev/null", &filter), VFW_E_NO_CAPTURE_HARDWARE);
    EXPECT_EQ(filter->FindPin(u"Capture", nullptr), E_POINTER);
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(filter->EnumPins(&pins), S_OK);
    IPin* pin = nullptr;
    EXPECT_NE(pins->Next(1, &pin, nullptr), S_OK);  // no pin without a device

    ComPtr<ICreateDevEnum> devices;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, ICreateDevEnum::kIid,
                               devices.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<IEnumMoniker> monikers;
    EXPECT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0), S_FALSE);
    EnableSystemVideoDevices(false);
    ScanSystemVideoDevices();
    EXPECT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0), S_FALSE);
}

// The start time and first byte of each picture the grabber sees, and the last picture whole.
class Frames final : public ComObject<ISampleGrabberCB> {
public:
    struct Frame {
        REFERENCE_TIME start;
        BYTE luma;
        REFERENCE_TIME stop;
    };
    HRESULT SampleCB(double, IMediaSample* sample) override {
        REFERENCE_TIME start = -1, stop = -1;
        BYTE* data = nullptr;
        sample->GetTime(&start, &stop);
        sample->GetPointer(&data);
        std::lock_guard lock(_mutex);
        _frames.push_back({start, data ? data[0] : BYTE(0), stop});
        if (data)
            _last.assign(data, data + sample->GetActualDataLength());
        return S_OK;
    }
    std::vector<BYTE> Last() {
        std::lock_guard lock(_mutex);
        return _last;
    }
    HRESULT BufferCB(double, BYTE*, LONG) override { return S_OK; }
    std::vector<Frame> Taken() {
        std::lock_guard lock(_mutex);
        return _frames;
    }

private:
    std::mutex _mutex;
    std::vector<Frame> _frames;
    std::vector<BYTE> _last;
};

ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION direction) {
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    for (IPin* pin = nullptr; pins->Next(1, &pin, nullptr) == S_OK;) {
        ComPtr<IPin> held;
        held.Attach(pin);
        PIN_DIRECTION its = PINDIR_INPUT;
        held->QueryDirection(&its);
        if (its == direction)
            return held;
    }
    return {};
}

// Loads the capture filter of the device at `node` and the stream configuration of its "Capture" pin.
void LoadConfigurable(const char* node, ComPtr<IBaseFilter>* capture, ComPtr<IAMStreamConfig>* config) {
    ASSERT_EQ(LoadDevice(node, capture), S_OK);
    ComPtr<IPin> out;
    ASSERT_EQ((*capture)->FindPin(u"Capture", &out), S_OK);
    ASSERT_EQ(out->QueryInterface(IAMStreamConfig::kIid, config->ReleaseAndGetVoidAddress()), S_OK);
}

// A graph of the capture filter's pictures into a grabber that hands them to `frames`.
void Grab(IBaseFilter* capture, Frames* frames, ComPtr<IGraphBuilder>* graph) {
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                               graph->ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<IBaseFilter> grabber_filter, sink;
    ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                               grabber_filter.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                               sink.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ((*graph)->AddFilter(capture, u"Device"), S_OK);
    ASSERT_EQ((*graph)->AddFilter(grabber_filter.Get(), u"Grabber"), S_OK);
    ASSERT_EQ((*graph)->AddFilter(sink.Get(), u"Sink"), S_OK);
    ComPtr<ISampleGrabber> grabber;
    ASSERT_EQ(grabber_filter->QueryInterface(ISampleGrabber::kIid, grabber.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(grabber->SetCallback(frames, 0), S_OK);
    ComPtr<IPin> out;
    ASSERT_EQ(capture->FindPin(u"Capture", &out), S_OK);
    ASSERT_EQ((*graph)->Connect(out.Get(), PinOf(grabber_filter.Get(), PINDIR_INPUT).Get()), S_OK);
    ASSERT_EQ(
        (*graph)->Connect(PinOf(grabber_filter.Get(), PINDIR_OUTPUT).Get(), PinOf(sink.Get(), PINDIR_INPUT).Get()),
        S_OK);
}

// A card's crossbar selects the device's input; the picture then streams from that input, each
// frame stamped on the graph's clock from when the driver took it.
TEST(V4l2Capture, ACardStreamsTheRoutedInputStampedOnTheGraphsClock) {
    fw::test::FakeV4l2Scope fake({fw::test::FakeV4l2::TvCard()});
    ComPtr<IBaseFilter> capture, crossbar_filter;
    ASSERT_EQ(LoadDevice("/dev/video1", &capture), S_OK);
    ASSERT_EQ(LoadDevice("/dev/video1", &crossbar_filter, CLSID_V4l2Crossbar), S_OK);
    ComPtr<IAMCrossbar> crossbar;
    ASSERT_EQ(crossbar_filter->QueryInterface(IAMCrossbar::kIid, crossbar.ReleaseAndGetVoidAddress()), S_OK);
    LONG outputs = 0, inputs = 0, related = 0, physical = 0, routed = -1;
    ASSERT_EQ(crossbar->get_PinCounts(&outputs, &inputs), S_OK);
    EXPECT_EQ(outputs, 1);
    EXPECT_EQ(inputs, 3);
    for (const auto& [input, type] : {std::pair{0, PhysConn_Video_Tuner}, std::pair{1, PhysConn_Video_Composite},
                                      std::pair{2, PhysConn_Video_SVideo}}) {
        ASSERT_EQ(crossbar->get_CrossbarPinInfo(TRUE, input, &related, &physical), S_OK);
        EXPECT_EQ(physical, type) << input;
    }
    EXPECT_EQ(crossbar->Route(0, 3), E_INVALIDARG);
    ASSERT_EQ(crossbar->Route(0, 2), S_OK);
    ASSERT_EQ(crossbar->get_IsRoutedTo(0, &routed), S_OK);
    EXPECT_EQ(routed, 2);
    EXPECT_EQ(fake->Device("/dev/video1").input, 2u);

    ComPtr<IGraphBuilder> graph;
    ComPtr<Frames> frames(new Frames);
    ASSERT_NO_FATAL_FAILURE(Grab(capture.Get(), frames.Get(), &graph));
    ComPtr<IPin> out;
    ASSERT_EQ(capture->FindPin(u"Capture", &out), S_OK);
    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(out->ConnectionMediaType(&connected), S_OK);
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat);
    EXPECT_EQ(info->bmiHeader.biWidth, 720);  // a card lists no sizes: its PAL picture
    EXPECT_EQ(info->bmiHeader.biHeight, 576);
    EXPECT_EQ(info->AvgTimePerFrame, 400000);
    FreeMediaType(connected);

    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    for (int i = 0; i < 500 && frames->Taken().size() < 6; ++i)
        Clock::SleepMs(10);
    std::vector<Frames::Frame> taken = frames->Taken();
    ASSERT_GE(taken.size(), 6u);

    // While the card streams its driver takes no other input: the capture switches it between two
    // frames, and the composite input's pictures follow, with no break in the stream.
    const size_t changed = fake->Changes().size();
    ASSERT_EQ(crossbar->Route(0, 1), S_OK);
    const std::vector<std::string> changes = fake->Changes();
    EXPECT_EQ(std::vector<std::string>(changes.begin() + long(changed), changes.end()),
              (std::vector<std::string>{"STREAMOFF", "S_INPUT 1", "STREAMON"}));
    const size_t before = frames->Taken().size();
    for (int i = 0; i < 500 && frames->Taken().size() < before + 6; ++i)
        Clock::SleepMs(10);
    const std::vector<Frames::Frame> after = frames->Taken();
    ASSERT_GE(after.size(), before + 6);
    EXPECT_GE(after.back().luma, 16 + 64);  // the composite input's picture
    EXPECT_LT(after.back().luma, 16 + 2 * 64);
    // A buffer the driver will not take back fails the switch; the stream goes on with the others.
    fake->FailNext(VIDIOC_QBUF, EIO);
    EXPECT_EQ(crossbar->Route(0, 0), E_FAIL);
    const size_t kept = frames->Taken().size();
    for (int i = 0; i < 500 && frames->Taken().size() < kept + 6; ++i)
        Clock::SleepMs(10);
    ASSERT_GE(frames->Taken().size(), kept + 6);
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(graph->QueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress()), S_OK);
    LONG code = 0;
    EXPECT_EQ(events->WaitForCompletion(0, &code), E_ABORT) << "event " << code;
    // A stop of the stream at once ends it: the renderer gets its end and the graph completes.
    ComPtr<IAMStreamControl> stream;
    ASSERT_EQ(out->QueryInterface(IAMStreamControl::kIid, stream.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(stream->StopAt(nullptr, FALSE, 0), S_OK);
    ASSERT_EQ(events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    ASSERT_EQ(control->Stop(), S_OK);
    EXPECT_GE(taken.front().start, 0);
    EXPECT_LT(taken.front().start, 2 * 400000);  // the first frame after the run, not from the stream's start
    for (size_t i = 0; i < taken.size(); ++i) {
        EXPECT_GE(taken[i].luma, 16 + 2 * 64) << i;  // the S-Video input's picture
        EXPECT_LT(taken[i].luma, 16 + 3 * 64) << i;
        if (i > 0) {
            EXPECT_GT(taken[i].start, taken[i - 1].start) << i;
        }
    }
    EXPECT_EQ(fake->Device("/dev/video1").streaming, false);
}

// A YUY2 picture of `width` x `height` as a format asked of a pin.
CMediaType Yuy2(LONG width, LONG height) {
    CMediaType mt;
    mt.InitMediaType();
    mt.SetType(&MEDIATYPE_Video);
    mt.SetSubtype(&MEDIASUBTYPE_YUY2);
    mt.SetFormatType(&FORMAT_VideoInfo);
    VIDEOINFOHEADER info{};
    info.AvgTimePerFrame = 400000;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 16;
    info.bmiHeader.biCompression = MEDIASUBTYPE_YUY2.Data1;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 2);
    mt.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
    return mt;
}

// A card scales its picture: the pin offers the range its driver gives, learnt from the driver
// whether or not it lists its sizes, and takes a size only when the driver gives it as asked; the
// range follows the standard. A webcam gives the sizes it lists and no other.
TEST(V4l2Capture, OffersAndTakesTheSizesItsDriverGives) {
    fw::test::FakeV4l2Device listing = fw::test::FakeV4l2::TvCard();
    listing.lists_steps = true;
    const std::vector<std::pair<LONG, LONG>> card_takes = {{720, 576}, {720, 540}, {352, 288}, {48, 32}, {704, 480}},
                                             card_refuses = {{180, 144}, {700, 540}, {720, 541}, {736, 576}, {720, 580}};
    const struct {
        const char* name;
        fw::test::FakeV4l2Device device;
        SIZE smallest, largest, step;
        std::vector<std::pair<LONG, LONG>> takes, refuses;
    } cases[] = {
        {"card", fw::test::FakeV4l2::TvCard(), {48, 32}, {720, 576}, {16, 2}, card_takes, card_refuses},
        {"card listing its steps", listing, {48, 32}, {720, 576}, {16, 2}, card_takes, card_refuses},
        {"webcam", fw::test::FakeV4l2::Webcam(), {640, 480}, {640, 480}, {1, 1}, {{640, 480}, {320, 240}},
         {{352, 288}, {720, 540}, {600, 480}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fw::test::FakeV4l2Scope fake({c.device});
        ComPtr<IBaseFilter> capture;
        ComPtr<IAMStreamConfig> config;
        ASSERT_NO_FATAL_FAILURE(LoadConfigurable(c.device.node.c_str(), &capture, &config));
        const auto caps_of = [&] {
            AM_MEDIA_TYPE* mt = nullptr;
            VIDEO_STREAM_CONFIG_CAPS caps{};
            EXPECT_EQ(config->GetStreamCaps(0, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
            if (mt)
                DeleteMediaType(mt);
            return caps;
        };
        const VIDEO_STREAM_CONFIG_CAPS caps = caps_of();
        EXPECT_EQ(caps.MinOutputSize.cx, c.smallest.cx);
        EXPECT_EQ(caps.MinOutputSize.cy, c.smallest.cy);
        EXPECT_EQ(caps.MaxOutputSize.cx, c.largest.cx);
        EXPECT_EQ(caps.MaxOutputSize.cy, c.largest.cy);
        EXPECT_EQ(caps.OutputGranularityX, c.step.cx);
        EXPECT_EQ(caps.OutputGranularityY, c.step.cy);
        for (const auto& [width, height] : c.takes) {
            CMediaType asked = Yuy2(width, height);
            ASSERT_EQ(config->SetFormat(&asked), S_OK) << width << "x" << height;
            AM_MEDIA_TYPE* now = nullptr;
            ASSERT_EQ(config->GetFormat(&now), S_OK);
            const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(now->pbFormat);
            EXPECT_EQ(info->bmiHeader.biWidth, width);
            EXPECT_EQ(info->bmiHeader.biHeight, height);
            EXPECT_EQ(now->lSampleSize, ULONG(width * height * 2));
            DeleteMediaType(now);
        }
        for (const auto& [width, height] : c.refuses) {
            CMediaType asked = Yuy2(width, height);
            EXPECT_EQ(config->SetFormat(&asked), VFW_E_INVALIDMEDIATYPE) << width << "x" << height;
        }
        if (c.device.standards == 0)
            continue;
        ComPtr<IAMAnalogVideoDecoder> decoder;
        ASSERT_EQ(capture->QueryInterface(IAMAnalogVideoDecoder::kIid, decoder.ReleaseAndGetVoidAddress()), S_OK);
        ASSERT_EQ(decoder->put_TVFormat(AnalogVideo_NTSC_M), S_OK);
        EXPECT_EQ(caps_of().MaxOutputSize.cy, 480);
        CMediaType asked = Yuy2(720, 540);
        EXPECT_EQ(config->SetFormat(&asked), VFW_E_INVALIDMEDIATYPE);
        EXPECT_EQ(fake->Device(c.device.node).height, 480u);  // asking set nothing
    }
}

// Runs `capture` in a graph of Grab's into `frames` until it took `wanted` pictures, on `clock` when
// one is given, and stops it; the graph is left in `graph`.
void RunUntil(IBaseFilter* capture, size_t wanted, IReferenceClock* clock, Frames* frames,
              ComPtr<IGraphBuilder>* graph) {
    ASSERT_NO_FATAL_FAILURE(Grab(capture, frames, graph));
    if (clock) {
        ComPtr<IMediaFilter> media;
        ASSERT_EQ((*graph)->QueryInterface(IMediaFilter::kIid, media.ReleaseAndGetVoidAddress()), S_OK);
        ASSERT_EQ(media->SetSyncSource(clock), S_OK);
    }
    ComPtr<IMediaControl> control;
    ASSERT_EQ((*graph)->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    for (int i = 0; i < 500 && frames->Taken().size() < wanted; ++i)
        Clock::SleepMs(10);
    ASSERT_EQ(control->Stop(), S_OK);
    ASSERT_GE(frames->Taken().size(), wanted);
}

// Runs the capture filter of `device` (faked already) into `frames` until it took `wanted` pictures,
// on `clock` when one is given.
void TakePictures(const fw::test::FakeV4l2Device& device, size_t wanted, IReferenceClock* clock, Frames* frames) {
    ComPtr<IBaseFilter> capture;
    ASSERT_EQ(LoadDevice(device.node.c_str(), &capture), S_OK);
    ComPtr<IGraphBuilder> graph;
    ASSERT_NO_FATAL_FAILURE(RunUntil(capture.Get(), wanted, clock, frames, &graph));
}

// The device counts its frames in the picture (16 of them): each picture's stamp lies its frames'
// distance from the one before, to within `tolerance`.
void ExpectFramesApart(const std::vector<Frames::Frame>& taken, REFERENCE_TIME frame, REFERENCE_TIME tolerance) {
    for (size_t i = 1; i < taken.size(); ++i) {
        const int frames_apart = (taken[i].luma - taken[i - 1].luma + 16) % 16;
        EXPECT_NEAR(double(taken[i].start - taken[i - 1].start), double(frames_apart * frame), double(tolerance))
            << i;
    }
}

// However a driver lays out its pictures (lines padded beyond the picture, the fields one after the
// other or each in a buffer of its own, buffers handed over in bursts) the pin gives the whole picture straight, each frame
// stamped from when the driver took it.
TEST(V4l2Capture, EveryDriversLayoutGivesTheWholePictureStampedWhenTaken) {
    fw::test::FakeV4l2Device padded = fw::test::FakeV4l2::TvCard(), alternate = padded, top_first = padded,
                             bottom_first = padded, bursts = padded;
    padded.stride = 1536;
    alternate.fields = V4L2_FIELD_ALTERNATE;
    top_first.fields = V4L2_FIELD_SEQ_TB;
    bottom_first.fields = V4L2_FIELD_SEQ_BT;
    bursts.burst = 3;
    fw::test::FakeV4l2Device webcam = fw::test::FakeV4l2::Webcam(), damaged = webcam, damaged_fields = alternate;
    webcam.stride = 1536;
    damaged.damaged_every = damaged_fields.damaged_every = 4;
    const struct {
        const char* name;
        fw::test::FakeV4l2Device device;
        uint32_t width, height;
        REFERENCE_TIME frame;
    } cases[] = {
        {"interlaced", fw::test::FakeV4l2::TvCard(), 720, 576, 400000},
        {"padded lines", padded, 720, 576, 400000},
        {"alternate fields", alternate, 720, 576, 400000},
        {"fields one after the other, top first", top_first, 720, 576, 400000},
        {"fields one after the other, bottom first", bottom_first, 720, 576, 400000},
        {"bursts of three", bursts, 720, 576, 400000},
        {"padded webcam", webcam, 640, 480, 333333},
        {"damaged frames", damaged, 640, 480, 333333},
        {"damaged fields", damaged_fields, 720, 576, 400000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fw::test::FakeV4l2Scope fake({c.device});
        ComPtr<Frames> frames(new Frames);
        ASSERT_NO_FATAL_FAILURE(TakePictures(c.device, 10, nullptr, frames.Get()));

        // The picture against the pattern the device drew, from its first sample.
        const std::vector<BYTE> last = frames->Last();
        ASSERT_EQ(last.size(), size_t(c.width) * c.height * 2);
        std::vector<uint8_t> expected(last.size());
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x) {
                const size_t at = (size_t(y) * c.width + x) * 2;
                expected[at] = static_cast<uint8_t>(last[0] + (x * 7 + y * 13) % 64);
                expected[at + 1] = 128;
            }
        EXPECT_GT(fw::test::Psnr(last, expected), 60.0);

        // Whenever the driver handed them over.
        ExpectFramesApart(frames->Taken(), c.frame, 50000);
        // A picture the driver flagged as damaged is none of them.
        if (c.device.damaged_every) {
            for (const Frames::Frame& frame : frames->Taken()) {
                EXPECT_NE((frame.luma - 16) % 16 % c.device.damaged_every, c.device.damaged_every - 1);
            }
        }
    }
}

// A graph clock that keeps the monotonic clock's time to the tenth of a microsecond, and that answers
// two readings in every three 8 ms after it took them, as a reader does that a busy machine pulled
// away just then. The time a reading gives is right when it was taken, as every reference clock's is.
class LateAnsweringClock final : public CBaseReferenceClock {
public:
    LateAnsweringClock() : CBaseReferenceClock("late answering clock", nullptr, nullptr) {}
    ~LateAnsweringClock() override { Shutdown(); }
    REFERENCE_TIME GetPrivateTime() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count() /
               100;
    }
    HRESULT GetTime(REFERENCE_TIME* time) override {
        const HRESULT hr = CBaseReferenceClock::GetTime(time);
        if (_readings++ % 3 != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        return hr;
    }

private:
    std::atomic<unsigned> _readings{0};
};

// However long the graph's clock takes to answer, a frame's stamp keeps the distance its buffer's
// time has from the others', to well within a millisecond.
TEST(V4l2Capture, AGraphClockSlowToAnswerMovesNoStamp) {
    const fw::test::FakeV4l2Device device = fw::test::FakeV4l2::TvCard();
    fw::test::FakeV4l2Scope fake({device});
    ComPtr<LateAnsweringClock> clock(new LateAnsweringClock);
    ComPtr<Frames> frames(new Frames);
    ASSERT_NO_FATAL_FAILURE(TakePictures(device, 12, clock.Get(), frames.Get()));
    ExpectFramesApart(frames->Taken(), 400000, 5000);
}

// A format of the webcam as asked of its pin: `subtype` at 640x480, a frame every `interval`.
CMediaType WebcamFormat(const GUID& subtype, REFERENCE_TIME interval) {
    CMediaType mt = Yuy2(640, 480);
    mt.SetSubtype(&subtype);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
    info->AvgTimePerFrame = interval;
    info->bmiHeader.biCompression = subtype.Data1;
    return mt;
}

// A webcam's MJPEG pictures come as its compressor made them, as many bytes as each took, at the
// frame rate its driver gives, the nearest to the one asked.
TEST(V4l2Capture, AWebcamGivesItsMjpegPicturesAsMadeAtARateItsDriverGives) {
    const fw::test::FakeV4l2Device webcam = fw::test::FakeV4l2::Webcam();
    fw::test::FakeV4l2Scope fake({webcam});
    ComPtr<IBaseFilter> capture;
    ComPtr<IAMStreamConfig> config;
    ASSERT_NO_FATAL_FAILURE(LoadConfigurable(webcam.node.c_str(), &capture, &config));
    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    std::vector<std::tuple<GUID, LONG, LONG>> offered;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        ASSERT_EQ(config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
        offered.emplace_back(mt->subtype, info->bmiHeader.biWidth, info->bmiHeader.biHeight);
        DeleteMediaType(mt);
    }
    EXPECT_EQ(offered, (std::vector<std::tuple<GUID, LONG, LONG>>{{MEDIASUBTYPE_YUY2, 640, 480},
                                                                   {MEDIASUBTYPE_YUY2, 320, 240},
                                                                   {MEDIASUBTYPE_MJPG, 640, 480},
                                                                   {MEDIASUBTYPE_MJPG, 320, 240}}));

    CMediaType mjpeg = WebcamFormat(MEDIASUBTYPE_MJPG, 666666);
    ASSERT_EQ(config->SetFormat(&mjpeg), S_OK);
    ComPtr<IGraphBuilder> graph;
    ComPtr<Frames> frames(new Frames);
    ASSERT_NO_FATAL_FAILURE(RunUntil(capture.Get(), 5, nullptr, frames.Get(), &graph));
    const std::vector<Frames::Frame> taken = frames->Taken();
    ASSERT_GE(taken.size(), 5u);
    EXPECT_EQ(fake->Device(webcam.node).rate, 15u);
    for (size_t i = 1; i < taken.size(); ++i) {
        EXPECT_NEAR(double(taken[i].start - taken[i - 1].start), 666666.0, 50000.0) << i;
    }
    // The last picture is one the camera made, byte for byte.
    const std::vector<BYTE> last = frames->Last();
    bool made = false;
    for (uint32_t sequence = 0; sequence < 40 && !made; ++sequence)
        made = last == fw::test::Yuy2ToJpeg(fw::test::FakeV4l2::Picture(0, sequence, 640, 480, 1280).data(), 640, 480);
    EXPECT_TRUE(made) << last.size() << " bytes";

    // A rate the webcam does not give exactly is given as the nearest it has (as a camera at 30
    // frames a second answers 29.97): the format says so before anything runs, and the pictures
    // are stamped at the rate they come at.
    ASSERT_EQ(graph->RemoveFilter(capture.Get()), S_OK);
    const struct {
        REFERENCE_TIME asked, given;
        uint32_t rate;
    } rounded[] = {{333667, 333333, 30}, {667334, 666666, 15}, {400000, 333333, 30}};
    for (const auto& r : rounded) {
        SCOPED_TRACE(r.asked);
        CMediaType yuy2 = WebcamFormat(MEDIASUBTYPE_YUY2, r.asked);
        ASSERT_EQ(config->SetFormat(&yuy2), S_OK);
        AM_MEDIA_TYPE* told = nullptr;
        ASSERT_EQ(config->GetFormat(&told), S_OK);
        EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(told->pbFormat)->AvgTimePerFrame, r.given);
        DeleteMediaType(told);
        ComPtr<Frames> given(new Frames);
        ComPtr<IGraphBuilder> again;
        ASSERT_NO_FATAL_FAILURE(RunUntil(capture.Get(), 5, nullptr, given.Get(), &again));
        EXPECT_EQ(fake->Device(webcam.node).rate, r.rate);
        const std::vector<Frames::Frame> came = given->Taken();
        ASSERT_GE(came.size(), 5u);
        for (const Frames::Frame& frame : came) {
            EXPECT_EQ(frame.stop - frame.start, r.given);
        }
        ExpectFramesApart(came, r.given, 50000);
        ASSERT_EQ(again->RemoveFilter(capture.Get()), S_OK);
    }
}

// A webcam whose driver lists no frame times gives, when asked for one, the nearest it has: its
// pictures are stamped at the time its driver answered, not the time asked.
TEST(V4l2Capture, AWebcamThatListsNoFrameTimesIsStampedAtTheOneItGives) {
    fw::test::FakeV4l2Device webcam = fw::test::FakeV4l2::Webcam();
    webcam.rates = {30, 15};
    webcam.lists_intervals = false;
    fw::test::FakeV4l2Scope fake({webcam});
    ComPtr<IBaseFilter> capture;
    ComPtr<IAMStreamConfig> config;
    ASSERT_NO_FATAL_FAILURE(LoadConfigurable(webcam.node.c_str(), &capture, &config));
    CMediaType yuy2 = WebcamFormat(MEDIASUBTYPE_YUY2, 600000);
    ASSERT_EQ(config->SetFormat(&yuy2), S_OK);
    ComPtr<Frames> frames(new Frames);
    ComPtr<IGraphBuilder> graph;
    ASSERT_NO_FATAL_FAILURE(RunUntil(capture.Get(), 5, nullptr, frames.Get(), &graph));
    EXPECT_EQ(fake->Device(webcam.node).rate, 15u);
    const std::vector<Frames::Frame> came = frames->Taken();
    ASSERT_GE(came.size(), 5u);
    for (const Frames::Frame& frame : came)
        EXPECT_EQ(frame.stop - frame.start, 666666);
    ExpectFramesApart(came, 666666, 50000);
}

}  // namespace
}  // namespace fw::graph::test
