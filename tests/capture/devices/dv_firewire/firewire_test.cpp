// The FireWire back end without a bus: its AV/C frames against a simulated tape subunit, and its DV
// frames assembled from the isochronous packets of a recorded DV file.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>
#include <numeric>
#include <optional>
#include <thread>

#include "capture/devices/dv_firewire/avc_tape.h"
#include "capture/devices/dv_firewire/dv_assembler.h"
#include "capture/devices/dv_firewire/firewire_devices.h"
#include "capture/devices/dv_firewire/tape_transmitter.h"
#include "support/audio_test_graph.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/simulated_avc_deck.h"
#include "support/fake_firewire_bus.h"
#include "support/fake_raw1394.h"
#include "support/test_home.h"
#include "common/interfaces/capture.h"
#include "platform/graph/capture_devices.h"
#include "platform/graph/formats.h"
#include "platform/graph/graph.h"
#include "platform/graph/uuids.h"
#include "platform/multimedia/dv_kind.h"
#include "platform/graph/interfaces.h"
#include "platform/object/moniker.h"
#include "platform/object/module.h"
#include "platform/object/utf.h"
#include "platform/object/variant.h"

namespace fw::firewire {
namespace {

// The bus between the two: frames travel as quadlets.
class DeckChannel final : public AvcChannel {
public:
    explicit DeckChannel(test::SimulatedAvcDeck& deck) : _deck(deck) {}
    bool Transact(const AvcFrame& command, AvcFrame* response) override {
        const std::vector<uint32_t> out = ToQuadlets(command);
        AvcFrame answer;
        if (!_deck.Answer(FromQuadlets(out.data(), out.size()), &answer))
            return false;
        const std::vector<uint32_t> back = ToQuadlets(answer);
        *response = FromQuadlets(back.data(), back.size());
        return true;
    }

private:
    test::SimulatedAvcDeck& _deck;
};

LONG ModeOf(AvcChannel& channel) {
    AvcFrame response;
    EXPECT_EQ(SendCommand(channel, TransportStateQuery(), &response), S_OK);
    return TransportModeOf(response).value_or(-1);
}

TEST(AvcTape, EachTransportModeIsSentAndReadBack) {
    test::SimulatedAvcDeck deck(100000, true);
    DeckChannel channel(deck);
    for (LONG mode :
         {ED_MODE_PLAY, ED_MODE_FREEZE, ED_MODE_FF, ED_MODE_REW, ED_MODE_PLAY_FASTEST_FWD,
          ED_MODE_PLAY_SLOWEST_FWD, ED_MODE_PLAY_FASTEST_REV, ED_MODE_PLAY_SLOWEST_REV, ED_MODE_STOP}) {
        deck.SetPosition(50000);
        ASSERT_EQ(SendCommand(channel, TransportCommand(mode)), S_OK) << mode;
        EXPECT_EQ(ModeOf(channel), mode);
    }
    EXPECT_EQ(deck.Sent()[0], (AvcFrame{0x00, 0x20, 0xC3, 0x75}));  // play forward
    EXPECT_EQ(deck.Sent()[1], (AvcFrame{0x01, 0x20, 0xD0, 0x7F}));  // transport state
    EXPECT_TRUE(TransportCommand(4999).empty());
}

TEST(AvcTape, TheTapeMovesAndTheTimeCodeFollowsIt) {
    test::SimulatedAvcDeck deck(100000, false);
    DeckChannel channel(deck);
    const auto timecode = [&channel] {
        AvcFrame response;
        EXPECT_EQ(SendCommand(channel, TimecodeQuery(), &response), S_OK);
        return TimecodeOf(response);
    };
    deck.SetPosition(1799);  // 00:00:59:29 at 30 a second
    EXPECT_EQ(timecode(), 0x00005929u);
    ASSERT_EQ(SendCommand(channel, TransportCommand(ED_MODE_FREEZE)), S_OK);
    ASSERT_EQ(SendCommand(channel, TransportCommand(ED_MODE_STEP_FWD)), S_OK);
    EXPECT_EQ(timecode(), 0x00010000u);
    ASSERT_EQ(SendCommand(channel, TransportCommand(ED_MODE_STEP_REV)), S_OK);
    ASSERT_EQ(SendCommand(channel, TransportCommand(ED_MODE_STEP_REV)), S_OK);
    EXPECT_EQ(timecode(), 0x00005928u);
    // Winding moves the tape both ways.
    ASSERT_EQ(SendCommand(channel, TransportCommand(ED_MODE_FF)), S_OK);
    Clock::SleepMs(200);
    ASSERT_EQ(SendCommand(channel, TransportCommand(ED_MODE_FREEZE)), S_OK);
    const double wound = deck.Position();
    EXPECT_GT(wound, 1798 + 30);
    ASSERT_EQ(SendCommand(channel, TransportCommand(ED_MODE_REW)), S_OK);
    Clock::SleepMs(100);
    ASSERT_EQ(SendCommand(channel, TransportCommand(ED_MODE_STOP)), S_OK);
    EXPECT_LT(deck.Position(), wound);
}

TEST(AvcTape, RefusalsAndSilenceAreFailures) {
    test::SimulatedAvcDeck deck(1000, true);
    DeckChannel channel(deck);
    // Stepping while playing, recording on a protected tape: rejected.
    ASSERT_EQ(SendCommand(channel, TransportCommand(ED_MODE_PLAY)), S_OK);
    EXPECT_EQ(SendCommand(channel, TransportCommand(ED_MODE_STEP_FWD)), E_FAIL);
    AvcFrame response;
    EXPECT_EQ(SendCommand(channel, TransportCommand(ED_MODE_RECORD), &response), E_FAIL);
    EXPECT_EQ(response[0], kAvcRejected);
    deck.MakeWritable();
    EXPECT_EQ(SendCommand(channel, TransportCommand(ED_MODE_RECORD)), S_OK);
    EXPECT_EQ(ModeOf(channel), ED_MODE_RECORD);
    // An opcode the deck does not know; a short frame goes padded, with an operand it does not know.
    EXPECT_EQ(SendCommand(channel, {0x00, 0x20, 0x77, 0x00}), E_FAIL);
    EXPECT_EQ(SendCommand(channel, {0x00, 0x20, 0xC3}), E_FAIL);
    EXPECT_EQ(deck.Sent().back(), (AvcFrame{0x00, 0x20, 0xC3, 0x00}));
    // After the eject the time code cannot be read.
    ASSERT_EQ(SendCommand(channel, EjectCommand()), S_OK);
    EXPECT_EQ(SendCommand(channel, TimecodeQuery()), E_FAIL);
    EXPECT_EQ(SendCommand(channel, TransportCommand(ED_MODE_PLAY)), E_FAIL);
    // A device gone from the bus answers nothing.
    deck.Unplug();
    EXPECT_EQ(SendCommand(channel, TransportStateQuery()), HRESULT_FROM_WIN32(ERROR_TIMEOUT));
}

TEST(AvcTape, ResponsesThatAreNotWhatWasAskedReadAsNothing) {
    EXPECT_FALSE(TimecodeOf({0x0C, 0x20, 0x51, 0x71, 0xFF, 0xFF, 0xFF, 0xFF}));  // no code on the tape
    EXPECT_FALSE(TimecodeOf({0x0A, 0x20, 0x51, 0x71, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_FALSE(TimecodeOf({0x0C, 0x20, 0x51, 0x71, 0x00}));
    EXPECT_EQ(TimecodeOf({0x0C, 0x20, 0x51, 0x71, 0x24, 0x59, 0x59, 0x23}), 0x23595924u);
    EXPECT_FALSE(TransportModeOf({0x08, 0x20, 0xD0, 0x7F}));
    EXPECT_FALSE(TransportModeOf({0x0C, 0x20, 0x99, 0x00}));
    EXPECT_EQ(TransportModeOf({0x0C, 0x20, 0xC1, 0x60}), ED_MODE_STOP);
    EXPECT_EQ(ToQuadlets({0x01, 0x20, 0x51, 0x71, 0xFF}), (std::vector<uint32_t>{0x01205171u, 0xFF000000u}));
}

TEST(FirewireDevices, APathNamesItsPortAndDevice) {
    int port = -1;
    uint64_t guid = 0;
    const std::string path = FirewireDevicePath(1, 0x0800460104A1B2C3ull);
    EXPECT_EQ(path, "1394:1:0800460104a1b2c3");
    ASSERT_TRUE(ParseFirewireDevicePath(path, &port, &guid));
    EXPECT_EQ(port, 1);
    EXPECT_EQ(guid, 0x0800460104A1B2C3ull);
    for (const char* wrong : {"", "1394:x:12", "1394:-1:12", "1394:0:12 and more", "/dev/video0"})
        EXPECT_FALSE(ParseFirewireDevicePath(wrong, &port, &guid)) << wrong;
}

std::vector<uint8_t> DvFile(bool ntsc, int frames) {
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kDv;
    spec.frames = frames;
    spec.ntsc = ntsc;
    std::ifstream in(test::MakeNumberedVideo(spec), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Received {
    std::vector<std::vector<uint8_t>> frames;
    DvFrameAssembler assembler{
        [this](const uint8_t* frame, size_t size) { frames.emplace_back(frame, frame + size); }};
};

// The stream as a camcorder sends it: six blocks a packet, an empty packet now and then.
void Send(Received& received, const std::vector<uint8_t>& stream, size_t from,
          size_t lose_packet = SIZE_MAX) {
    size_t packet = 0;
    for (size_t at = from; at < stream.size(); at += 6 * kDifBlockBytes, ++packet) {
        if (packet % 7 == 3)
            received.assembler.AddPacket(nullptr, 0, 0);
        if (packet == lose_packet)
            continue;
        received.assembler.AddPacket(stream.data() + at, std::min(6 * kDifBlockBytes, stream.size() - at),
                                     packet == lose_packet + 1 ? 1 : 0);
    }
}

TEST(DvFrameAssembly, ThePacketsOfATapeMakeItsFrames) {
    FW_REQUIRE_FFMPEG();
    for (bool ntsc : {false, true}) {
        const std::vector<uint8_t> stream = DvFile(ntsc, 4);
        const size_t frame_bytes = ntsc ? kNtscDvFrameBytes : kPalDvFrameBytes;
        ASSERT_EQ(stream.size(), 4 * frame_bytes);
        Received received;
        Send(received, stream, 0);
        ASSERT_EQ(received.frames.size(), 4u) << ntsc;
        for (size_t i = 0; i < 4; ++i)
            EXPECT_TRUE(std::equal(received.frames[i].begin(), received.frames[i].end(),
                                   stream.begin() + long(i * frame_bytes)))
                << i;
        EXPECT_EQ(received.assembler.FramesDropped(), 0u);
    }
}

// A tape of 50 Mbit/s (two channels of twelve sequences a frame, each with its own header block)
// and of 100 (two channels at 720 lines, four at 1080): each frame reaches the sink whole, as the
// tape holds it.
TEST(DvFrameAssembly, AFrameOfSeveralChannelsIsHandedOnWhole) {
    FW_REQUIRE_FFMPEG();
    test::TestHome home;
    struct Kind {
        const char* size;
        const char* rate;
        size_t frame_bytes;
    };
    for (const Kind& kind : {Kind{"720x576", "25", 2 * kPalDvFrameBytes},
                             Kind{"960x720", "50", 2 * kPalDvFrameBytes},
                             Kind{"1440x1080", "25", 4 * kPalDvFrameBytes}}) {
        const std::filesystem::path path = home.Root() / "tape.dv";
        const test::ToolResult made = test::RunTool(
            {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
             std::string("testsrc=size=") + kind.size + ":rate=" + kind.rate, "-frames:v", "3", "-pix_fmt",
             "yuv422p", "-c:v", "dvvideo", "-f", "dv", path.string()});
        ASSERT_TRUE(made.ok()) << made.output;
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const size_t frame_bytes = kind.frame_bytes;
        ASSERT_EQ(stream.size(), 3 * frame_bytes) << kind.size;
        Received received;
        Send(received, stream, 0);
        ASSERT_EQ(received.frames.size(), 3u) << kind.size;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(received.frames[i].size() == frame_bytes &&
                        std::equal(received.frames[i].begin(), received.frames[i].end(),
                                   stream.begin() + long(i * frame_bytes)))
                << kind.size << " frame " << i;
        EXPECT_EQ(received.assembler.FramesDropped(), 0u) << kind.size;

        // The first frame cut inside its first channel, its end lost with no loss reported: the next
        // frame's header is that frame's start, not the cut one's next channel.
        std::vector<uint8_t> cut(stream.begin(), stream.begin() + 100 * 6 * kDifBlockBytes);
        cut.insert(cut.end(), stream.begin() + long(frame_bytes), stream.end());
        Received after_the_cut;
        Send(after_the_cut, cut, 0);
        ASSERT_EQ(after_the_cut.frames.size(), 2u) << kind.size;
        for (size_t i = 0; i < 2; ++i)
            EXPECT_TRUE(after_the_cut.frames[i].size() == frame_bytes &&
                        std::equal(after_the_cut.frames[i].begin(), after_the_cut.frames[i].end(),
                                   stream.begin() + long((i + 1) * frame_bytes)))
                << kind.size << " frame " << i + 1;
        EXPECT_EQ(after_the_cut.assembler.FramesDropped(), 1u) << kind.size;
    }
}

TEST(DvFrameAssembly, AFrameWithALostPacketIsDroppedWholeAndAHalfFrameIsNotSent) {
    FW_REQUIRE_FFMPEG();
    const std::vector<uint8_t> stream = DvFile(false, 4);
    // The stream joined in the middle of the first frame, a packet of the third lost.
    Received received;
    const size_t packets_per_frame = kPalDvFrameBytes / (6 * kDifBlockBytes);
    Send(received, stream, kPalDvFrameBytes / 2 / (6 * kDifBlockBytes) * 6 * kDifBlockBytes,
         packets_per_frame / 2 + packets_per_frame + 10);
    ASSERT_EQ(received.frames.size(), 2u);
    EXPECT_TRUE(
        std::equal(received.frames[0].begin(), received.frames[0].end(), stream.begin() + kPalDvFrameBytes));
    EXPECT_TRUE(std::equal(received.frames[1].begin(), received.frames[1].end(),
                           stream.begin() + 3 * kPalDvFrameBytes));
    EXPECT_EQ(received.assembler.FramesDropped(), 1u);

    // Blocks out of place, with no packet reported lost, are caught by their IDs.
    std::vector<uint8_t> shuffled = stream;
    std::swap_ranges(shuffled.begin() + 6000, shuffled.begin() + 6080, shuffled.begin() + 12000);
    Received again;
    Send(again, shuffled, 0);
    EXPECT_EQ(again.frames.size(), 3u);
    EXPECT_EQ(again.assembler.FramesDropped(), 1u);
}

}  // namespace
}  // namespace fw::firewire


namespace fw::firewire {
namespace {

// The back end itself, over a bus that has one camcorder on it.
class FirewireBackEnd : public ::testing::Test {
protected:
    void SetUp() override {
        FW_REQUIRE_FFMPEG();
        RegisterModule(graph::RuntimeModule());
        RegisterModule(FirewireModule());
        _folder = test::ProcessHome().NewFolder("firewire");
    }
    void TearDown() override {
        _filter = nullptr;
        graph::EnableSystemVideoDevices(false);
        _bus.reset();
    }
    // Plugs in a camcorder whose tape is a DV file of `frames` frames, and binds its listed filter.
    void PlugAndBind(bool ntsc, int frames) {
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kDv;
        spec.frames = frames;
        spec.ntsc = ntsc;
        PlugAndBind(test::MakeNumberedVideo(spec));
    }
    void PlugAndBind(const std::filesystem::path& tape, bool tells_signal_format = true) {
        _tape = tape;
        _bus = std::make_unique<test::FakeFirewireBus>(test::FakeFirewireBus::Camcorder{
            .tape = _tape, .sent = _folder / "sent.dv", .tells_signal_format = tells_signal_format});
        ListFirewireDevices();
        graph::EnableSystemVideoDevices(true);
        ComPtr<ICreateDevEnum> devices;
        ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, ICreateDevEnum::kIid,
                                   devices.ReleaseAndGetVoidAddress()),
                  S_OK);
        ComPtr<IEnumMoniker> monikers;
        ASSERT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0), S_OK);
        IMoniker* moniker = nullptr;
        ULONG fetched = 0;
        ASSERT_EQ(monikers->Next(1, &moniker, &fetched), S_OK);
        ComPtr<IMoniker> held;
        held.Attach(moniker);
        ComPtr<IPropertyBag> bag;
        ASSERT_EQ(held->BindToStorage(nullptr, nullptr, IPropertyBag::kIid, bag.ReleaseAndGetVoidAddress()), S_OK);
        COleVariant name;
        name.vt = VT_BSTR;
        ASSERT_EQ(bag->Read(u"FriendlyName", &name, nullptr), S_OK);
        EXPECT_EQ(Utf16ToUtf8(name.bstrVal), kDvDeviceName);
        ASSERT_EQ(held->BindToObject(nullptr, nullptr, IBaseFilter::kIid, _filter.ReleaseAndGetVoidAddress()), S_OK);
    }
    ComPtr<IPin> Pin(PIN_DIRECTION direction) {
        ComPtr<IEnumPins> pins;
        EXPECT_EQ(_filter->EnumPins(&pins), S_OK);
        for (IPin* pin = nullptr; pins && pins->Next(1, &pin, nullptr) == S_OK;) {
            ComPtr<IPin> held;
            held.Attach(pin);
            PIN_DIRECTION its = PINDIR_INPUT;
            held->QueryDirection(&its);
            if (its == direction)
                return held;
        }
        return {};
    }

    // The camcorder's stream, connected straight to a recorder and played: the graph runs and the
    // tape plays.
    struct Recording {
        ComPtr<IGraphBuilder> graph;
        ComPtr<test::Recorder> recorder;
        ComPtr<IMediaControl> control;
        ComPtr<IMediaEvent> events;
    };
    void PlayIntoRecorder(Recording* r) {
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                                   r->graph.ReleaseAndGetVoidAddress()),
                  S_OK);
        r->recorder = ComPtr<test::Recorder>(new test::Recorder);
        ASSERT_EQ(r->graph->AddFilter(_filter.Get(), u"camcorder"), S_OK);
        ASSERT_EQ(r->graph->AddFilter(r->recorder.Get(), u"recorder"), S_OK);
        ASSERT_EQ(r->graph->ConnectDirect(Pin(PINDIR_OUTPUT).Get(), r->recorder->Pin(), nullptr), S_OK);
        ASSERT_EQ(r->graph->QueryInterface(IMediaControl::kIid, r->control.ReleaseAndGetVoidAddress()), S_OK);
        ASSERT_EQ(r->graph->QueryInterface(IMediaEvent::kIid, r->events.ReleaseAndGetVoidAddress()), S_OK);
        ComPtr<IAMExtTransport> transport;
        ASSERT_EQ(_filter->QueryInterface(IAMExtTransport::kIid, transport.ReleaseAndGetVoidAddress()), S_OK);
        ASSERT_EQ(r->control->Run(), S_OK);
        ASSERT_EQ(transport->put_Mode(ED_MODE_PLAY), S_OK);
    }

    std::filesystem::path _folder, _tape;
    std::unique_ptr<test::FakeFirewireBus> _bus;
    ComPtr<IBaseFilter> _filter;
};

// The capture graphs are built from the type the pin offers at connection: it must be the tape's
// standard before any frame has come.
TEST_F(FirewireBackEnd, ThePinOffersTheDevicesStandardBeforeAnyFrame) {
    for (const bool ntsc : {false, true}) {
        SCOPED_TRACE(ntsc ? "NTSC" : "PAL");
        ASSERT_NO_FATAL_FAILURE(PlugAndBind(ntsc, 3));
        {
        ComPtr<IPin> output = Pin(PINDIR_OUTPUT);
        ASSERT_TRUE(output);
        ComPtr<IEnumMediaTypes> types;
        ASSERT_EQ(output->EnumMediaTypes(&types), S_OK);
        AM_MEDIA_TYPE* type = nullptr;
        ASSERT_EQ(types->Next(1, &type, nullptr), S_OK);
        EXPECT_EQ(type->majortype, MEDIATYPE_Interleaved);
        EXPECT_EQ(type->lSampleSize, ntsc ? 120000u : 144000u);
        ASSERT_EQ(type->cbFormat, sizeof(DVINFO));
        EXPECT_EQ((reinterpret_cast<const DVINFO*>(type->pbFormat)->dwDVVAuxSrc >> 21) & 1, ntsc ? 0u : 1u);
        DeleteMediaType(type);
        EXPECT_EQ(_bus->FramesPlayed(), 0u);
        // The transport tells the same signal.
        ComPtr<IAMExtTransport> transport;
        ASSERT_EQ(_filter->QueryInterface(IAMExtTransport::kIid, transport.ReleaseAndGetVoidAddress()), S_OK);
        LONG signal = 0;
        ASSERT_EQ(transport->GetTransportBasicParameters(ED_TRANSBASIC_OUTPUT_SIGNAL, &signal, nullptr), S_OK);
        EXPECT_EQ(signal, ntsc ? ED_TRANSBASIC_SIGNAL_525_60_SD : ED_TRANSBASIC_SIGNAL_625_50_SD);
        _bus->Unplug();
        EXPECT_EQ(transport->GetTransportBasicParameters(ED_TRANSBASIC_OUTPUT_SIGNAL, &signal, nullptr), kDeviceGone);
        }
        TearDown();
    }
}

bool OffersPal(IPin* pin) {
    ComPtr<IEnumMediaTypes> types;
    AM_MEDIA_TYPE* type = nullptr;
    if (pin->EnumMediaTypes(&types) != S_OK || types->Next(1, &type, nullptr) != S_OK)
        return false;
    const bool pal = type->lSampleSize == 144000u;
    DeleteMediaType(type);
    return pal;
}

// Each frame that arrives tells its standard: the stream follows it where the device did not say
// its signal, or where the tape changes standard after its first frame. The frame that changes it
// carries the new type, and the pin, the connection and the time code's rate follow.
TEST_F(FirewireBackEnd, TheStandardFollowsTheFramesThatArrive) {
    const auto numbered = [](bool ntsc, int frames) {
        test::VideoSpec spec;
        spec.format = test::VideoFormat::kDv;
        spec.frames = frames;
        spec.ntsc = ntsc;
        return test::MakeNumberedVideo(spec);
    };
    const auto mixed = _folder / "ntsc-then-pal.dv";
    {
        std::ofstream out(mixed, std::ios::binary);
        for (const auto& part : {numbered(true, 6), numbered(false, 6)})
            out << std::ifstream(part, std::ios::binary).rdbuf();
    }
    struct Case {
        const char* name;
        std::filesystem::path tape;
        bool tells_signal_format;
        size_t ntsc_frames, pal_frames;
    };
    for (const Case& c : {Case{"a camcorder that does not say its signal", numbered(false, 8), false, 0, 8},
                          Case{"a tape recorded in NTSC, then PAL", mixed, true, 6, 6}}) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(PlugAndBind(c.tape, c.tells_signal_format));
        {
            ComPtr<IPin> output = Pin(PINDIR_OUTPUT);
            EXPECT_FALSE(OffersPal(output.Get())) << "a device that does not say is taken for 525 lines";
            Recording recording;
            ASSERT_NO_FATAL_FAILURE(PlayIntoRecorder(&recording));
            const auto& graph = recording.graph;
            const auto& recorder = recording.recorder;
            const auto& control = recording.control;
            const size_t frames = c.ntsc_frames + c.pal_frames;
            for (int i = 0; i < 300 && recorder->Samples().size() < frames; ++i)
                Clock::SleepMs(20);
            control->Stop();
            const auto samples = recorder->Samples();
            ASSERT_EQ(samples.size(), frames);
            for (size_t i = 0; i < frames; ++i) {
                EXPECT_EQ(samples[i].data.size(), i < c.ntsc_frames ? 120000u : 144000u) << i;
                EXPECT_EQ(samples[i].carries_type, i == c.ntsc_frames) << i;
            }
            AM_MEDIA_TYPE connected{};
            ASSERT_EQ(output->ConnectionMediaType(&connected), S_OK);
            EXPECT_EQ(connected.lSampleSize, 144000u);
            FreeMediaType(connected);
            EXPECT_TRUE(OffersPal(output.Get()));
            ComPtr<IAMTimecodeReader> reader;
            ASSERT_EQ(_filter->QueryInterface(IAMTimecodeReader::kIid, reader.ReleaseAndGetVoidAddress()), S_OK);
            TIMECODE_SAMPLE code{};
            ASSERT_EQ(reader->GetTimecode(&code), S_OK);
            EXPECT_EQ(code.timecode.wFrameRate, WORD(ED_FORMAT_SMPTE_25));
            graph->RemoveFilter(_filter.Get());
        }
        TearDown();
    }
}

// A tape that turns to DV of 50 Mbit/s: the frames before it go on, and at its first frame the graph
// is told the kind that cannot be taken, where such frames went missing unseen.
TEST_F(FirewireBackEnd, AFrameOfAKindNotTakenEndsTheStreamNamingItsKind) {
    test::VideoSpec spec;
    spec.format = test::VideoFormat::kDv;
    spec.frames = 4;
    const auto dv = test::MakeNumberedVideo(spec);
    const auto dv50 = _folder / "dv50.dv", mixed = _folder / "dv-then-dv50.dv";
    const test::ToolResult made =
        test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=720x576:rate=25", "-frames:v",
                       "3", "-pix_fmt", "yuv422p", "-c:v", "dvvideo", "-f", "dv", dv50.string()});
    ASSERT_TRUE(made.ok()) << made.output;
    {
        std::ofstream out(mixed, std::ios::binary);
        for (const auto& part : {dv, dv50})
            out << std::ifstream(part, std::ios::binary).rdbuf();
    }
    ASSERT_NO_FATAL_FAILURE(PlugAndBind(mixed));
    {
        Recording recording;
        ASSERT_NO_FATAL_FAILURE(PlayIntoRecorder(&recording));
        const auto& graph = recording.graph;
        const auto& recorder = recording.recorder;
        const auto& control = recording.control;
        const auto& events = recording.events;
        LONG code = 0;
        LONG_PTR first = 0, second = 0;
        for (int i = 0; i < 200 && code != EC_ERRORABORT; ++i)
            if (events->GetEvent(&code, &first, &second, 50) == S_OK && code != EC_ERRORABORT)
                events->FreeEventParams(code, first, second);
        ASSERT_EQ(code, EC_ERRORABORT) << "the stream went on past the first frame of 50 Mbit/s";
        EXPECT_EQ(HRESULT(first), CaptureVideoKindRefusal(int(DvVideoKind::kDvcpro50)));
        events->FreeEventParams(code, first, second);
        control->Stop();
        const auto samples = recorder->Samples();
        EXPECT_EQ(samples.size(), 4u);
        for (const auto& sample : samples)
            EXPECT_EQ(sample.data.size(), 144000u);
        graph->RemoveFilter(_filter.Get());
    }
}

// A camcorder listed before that comes back with another signal (the same unit, now sending a
// transport stream) is listed anew under its name for that signal, not kept as it was.
TEST_F(FirewireBackEnd, ACamcorderBackWithAnotherSignalIsListedForIt) {
    const auto listed = [] {
        std::vector<std::string> names;
        ComPtr<ICreateDevEnum> devices;
        EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, ICreateDevEnum::kIid,
                                   devices.ReleaseAndGetVoidAddress()),
                  S_OK);
        ComPtr<IEnumMoniker> monikers;
        if (!devices || devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) != S_OK)
            return names;
        for (IMoniker* moniker = nullptr; monikers->Next(1, &moniker, nullptr) == S_OK;) {
            ComPtr<IMoniker> held;
            held.Attach(moniker);
            ComPtr<IPropertyBag> bag;
            COleVariant name;
            name.vt = VT_BSTR;
            if (held->BindToStorage(nullptr, nullptr, IPropertyBag::kIid, bag.ReleaseAndGetVoidAddress()) == S_OK &&
                bag->Read(u"FriendlyName", &name, nullptr) == S_OK)
                names.push_back(Utf16ToUtf8(name.bstrVal));
        }
        return names;
    };
    ASSERT_NO_FATAL_FAILURE(PlugAndBind(false, 3));
    _filter = nullptr;
    _bus.reset();
    // Back before the listing has looked again without it.
    _bus = std::make_unique<test::FakeFirewireBus>(
        test::FakeFirewireBus::Camcorder{.tape = {}, .sent = _folder / "sent.ts", .transport_stream = true});
    EXPECT_EQ(listed(), std::vector<std::string>{kStreamDeviceName});
    _bus.reset();
    _bus = std::make_unique<test::FakeFirewireBus>(test::FakeFirewireBus::Camcorder{.tape = _tape, .sent = _folder / "sent.dv"});
    EXPECT_EQ(listed(), std::vector<std::string>{kDvDeviceName});
}

// A device busy with a command answers it late, after the command was sent again, and answers each
// in turn: the answer to the earlier sending arrives while the next command waits, and is not
// taken for that command's.
TEST_F(FirewireBackEnd, ALateAnswerIsNotTakenForTheNextCommand) {
    ASSERT_NO_FATAL_FAILURE(PlugAndBind(false, 3));
    _bus->Deck().SetPosition(1500);  // 00:01:00:00 at 25
    ComPtr<IAMExtTransport> transport;
    ASSERT_EQ(_filter->QueryInterface(IAMExtTransport::kIid, transport.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IAMTimecodeReader> reader;
    ASSERT_EQ(_filter->QueryInterface(IAMTimecodeReader::kIid, reader.ReleaseAndGetVoidAddress()), S_OK);
    LONG mode = 0;
    _bus->AnswerLate(1, 700);
    ASSERT_EQ(transport->get_Mode(&mode), S_OK) << ::testing::PrintToString(_bus->Log());
    EXPECT_EQ(mode, ED_MODE_STOP);
    TIMECODE_SAMPLE code{};
    ASSERT_EQ(reader->GetTimecode(&code), S_OK);
    EXPECT_EQ(code.timecode.dwFrames, 0x00010000u);
    ASSERT_EQ(transport->get_Mode(&mode), S_OK);
    EXPECT_EQ(mode, ED_MODE_STOP);
    const auto log = _bus->Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "AV/C 01 20 D0 7F"), 3) << "the first query was not sent again";
}

// A device that needs time answers a command INTERIM, then finally, later than an answer is
// otherwise waited for: the command is sent once and its final answer taken.
TEST_F(FirewireBackEnd, ACommandAnsweredInterimIsSentOnceAndAnsweredFinally) {
    ASSERT_NO_FATAL_FAILURE(PlugAndBind(false, 3));
    ComPtr<IAMExtTransport> transport;
    ASSERT_EQ(_filter->QueryInterface(IAMExtTransport::kIid, transport.ReleaseAndGetVoidAddress()), S_OK);
    _bus->AnswerInterim(1, 900);
    ASSERT_EQ(transport->put_Mode(ED_MODE_PLAY), S_OK) << ::testing::PrintToString(_bus->Log());
    LONG mode = 0;
    ASSERT_EQ(transport->get_Mode(&mode), S_OK);
    EXPECT_EQ(mode, ED_MODE_PLAY);
    const auto log = _bus->Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "AV/C 00 20 C3 75"), 1) << ::testing::PrintToString(log);
}

// A stopped tape leaves the bus as quiet as a camcorder that has left it: only the second ends the
// stream, as a device that went away.
TEST_F(FirewireBackEnd, ACamcorderThatLeavesTheBusMidCaptureEndsTheStream) {
    ASSERT_NO_FATAL_FAILURE(PlugAndBind(false, 100));
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                               graph.ReleaseAndGetVoidAddress()),
              S_OK);
    ComPtr<IBaseFilter> sink;
    ASSERT_EQ(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                               sink.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(graph->AddFilter(_filter.Get(), u"camcorder"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink.Get(), u"sink"), S_OK);
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(sink->EnumPins(&pins), S_OK);
    IPin* input = nullptr;
    ASSERT_EQ(pins->Next(1, &input, nullptr), S_OK);
    ComPtr<IPin> sink_input;
    sink_input.Attach(input);
    ASSERT_EQ(graph->ConnectDirect(Pin(PINDIR_OUTPUT).Get(), sink_input.Get(), nullptr), S_OK);
    ComPtr<IAMExtTransport> transport;
    ASSERT_EQ(_filter->QueryInterface(IAMExtTransport::kIid, transport.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    ASSERT_EQ(graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(graph->QueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_EQ(transport->put_Mode(ED_MODE_PLAY), S_OK);
    for (int i = 0; i < 100 && _bus->FramesPlayed() < 5; ++i)
        Clock::SleepMs(20);
    ASSERT_GE(_bus->FramesPlayed(), 5u);
    ASSERT_EQ(transport->put_Mode(ED_MODE_STOP), S_OK);
    LONG code = 0;
    EXPECT_EQ(events->WaitForCompletion(1500, &code), E_ABORT) << "event " << code;
    _bus->Unplug();
    ASSERT_EQ(events->WaitForCompletion(5000, &code), S_OK);
    EXPECT_EQ(code, EC_ERRORABORT);
    control->Stop();
}

constexpr size_t kPacket = 188;
constexpr nodeid_t kCamcorder = 0xFFC1;  // the bus's second node, after this machine's

// PID 256, each packet numbered in its payload, a PCR (in 27 MHz ticks) where `pcr_of` gives one.
std::vector<uint8_t> StreamWithPcrs(size_t packets, const std::function<std::optional<uint64_t>(size_t)>& pcr_of) {
    std::vector<uint8_t> stream(packets * kPacket, 0xFF);
    for (size_t i = 0; i < packets; ++i) {
        uint8_t* packet = stream.data() + i * kPacket;
        packet[0] = 0x47;
        packet[1] = 0x01;
        packet[2] = 0x00;
        packet[3] = uint8_t(0x10 | (i & 0x0F));
        size_t number = 4;
        if (const std::optional<uint64_t> pcr = pcr_of(i)) {
            const uint64_t base = *pcr / 300, extension = *pcr % 300;
            packet[3] |= 0x20;
            packet[4] = 7;
            packet[5] = 0x10;
            packet[6] = uint8_t(base >> 25);
            packet[7] = uint8_t(base >> 17);
            packet[8] = uint8_t(base >> 9);
            packet[9] = uint8_t(base >> 1);
            packet[10] = uint8_t((base & 1) << 7 | 0x7E | extension >> 8);
            packet[11] = uint8_t(extension);
            number = 12;
        }
        packet[number] = uint8_t(i >> 8);
        packet[number + 1] = uint8_t(i);
    }
    return stream;
}

// PID 256 at 13.5 Mbit/s, every 40th packet with a PCR, each packet numbered in its payload; the PCRs
// of the packets from `still_from` to `still_to` stand still at the first of them.
std::vector<uint8_t> NumberedStream(size_t packets, size_t still_from = 0, size_t still_to = 0) {
    return StreamWithPcrs(packets, [&](size_t i) -> std::optional<uint64_t> {
        if (i % 40)
            return std::nullopt;
        const size_t at = i >= still_from && i < still_to ? still_from : i;
        return at * kPacket * 8 * 90000 / 13500000 * 300;
    });
}

// PID 256, every 40th packet with a PCR that moves `ticks` of the 27 MHz clock a packet, each packet
// numbered in its payload: the fewer the ticks, the more packets the bus carries in a cycle.
std::vector<uint8_t> PcrEvery40thPacket(size_t packets, uint64_t ticks) {
    return StreamWithPcrs(packets, [ticks](size_t i) -> std::optional<uint64_t> {
        return i % 40 ? std::nullopt : std::optional<uint64_t>(i * ticks);
    });
}

// A stream played out through the library, by the name its case is told by.
struct NamedStream {
    const char* name;
    std::vector<uint8_t> stream;
};

// The numbers that the payloads of the packets the camcorder took carry, in their order; in
// `with_pcr` those of the packets that carry a PCR, and in `without_pcr` those whose adaptation field
// is stuffing alone.
std::vector<size_t> NumbersTaken(const std::filesystem::path& sent, std::vector<size_t>* with_pcr = nullptr,
                                 std::vector<size_t>* without_pcr = nullptr) {
    std::ifstream in(sent, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<size_t> numbers;
    for (size_t at = 0; at + kPacket <= bytes.size(); at += kPacket) {
        const uint8_t* packet = bytes.data() + at;
        if (!(packet[3] & 0x10))
            continue;  // no payload: a packet for the clock alone
        const bool field = packet[3] & 0x20;
        const size_t number = field ? 5 + size_t(packet[4]) : 4;
        numbers.push_back(size_t(packet[number]) << 8 | packet[number + 1]);
        if (with_pcr && field && packet[4] > 0 && (packet[5] & 0x10))
            with_pcr->push_back(numbers.back());
        if (without_pcr && field && packet[4] > 0 && packet[5] == 0 &&
            std::all_of(packet + 6, packet + number, [](uint8_t b) { return b == 0xFF; }))
            without_pcr->push_back(numbers.back());
    }
    return numbers;
}

// A stop that comes while a block of transport packets is half taken still sends what the kernel
// has been given: a transport stream ends at any packet, and the rest of the block never comes.
TEST(TapeTransmitterOnTheBus, AStopInTheMiddleOfABlockSendsWhatTheBusHolds) {
    constexpr size_t kPackets = 4000;  // a block: more than the bus holds ahead of the wire
    const auto folder = test::ProcessHome().NewFolder("transmit");
    test::FakeFirewireBus bus(
        {.tape = folder / "blank.ts", .sent = folder / "sent.ts", .transport_stream = true});
    const std::vector<uint8_t> stream = NumberedStream(2 * kPackets);
    TapeTransmitter transmitter;
    ASSERT_TRUE(transmitter.Start(
        0, kCamcorder, true, [] { return true; }, [](bool) {}));
    transmitter.Go();
    // Each is back once the bus has begun to take it: the kernel then holds a buffer of the first's
    // last packets, which goes out; what the library read ahead of the kernel is dropped.
    const size_t block = kPackets * kPacket;
    ASSERT_TRUE(transmitter.Queue(stream.data(), block));
    ASSERT_TRUE(transmitter.Queue(stream.data() + block, block));
    transmitter.Stop();

    const auto log = bus.Log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [](const std::string& line) { return line.rfind("transmit drained ", 0) == 0; }));
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& line) {
        return line.find("unsent") != std::string::npos;
    }));
    std::ifstream in(folder / "sent.ts", std::ios::binary);
    const std::vector<uint8_t> sent{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_GT(sent.size(), block * 3 / 4);
    EXPECT_LT(sent.size(), stream.size());
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), stream.begin())) << "not the stream's first packets";
}

// A stop may land at any moment of a transport stream's start, each moment the sender's call that
// it comes before: the start's first read, the read of the stream's first PCR, the five intervals
// the library reads ahead, the kernel's prebuffer, the first refill. The library cannot start from
// a sender that gives nothing at first; every stop ends, and the connection with it.
TEST(TapeTransmitterOnTheBus, AStopAtAnyMomentOfATransportStreamsStartEnds) {
    const uint64_t moments[] = {1, 2, 3, 42, 162, 163, 202, 700, 1300, 2500};
    const std::vector<uint8_t> stream = NumberedStream(6000);
    for (const uint64_t moment : moments) {
        SCOPED_TRACE(moment);
        const auto folder = test::ProcessHome().NewFolder("stop-" + std::to_string(moment));
        test::FakeFirewireBus bus({.tape = folder / "blank.ts", .sent = folder / "sent.ts", .transport_stream = true});
        TapeTransmitter transmitter;
        ASSERT_TRUE(transmitter.Start(0, kCamcorder, true, [] { return true; }, [](bool) {}));
        // The stop comes from another thread; the moment holds until it is in, which a unit queued
        // meanwhile tells: it is refused once the transmitter stops.
        std::thread stopper;
        std::promise<void> stop_in;
        const uint8_t null_packet[kPacket] = {0x47, 0x1F, 0xFF, 0x10};
        bus.BeforeSenderCall(moment, [&] {
            stopper = std::thread([&] { transmitter.Stop(); });
            while (transmitter.Queue(null_packet, kPacket)) {
            }
            stop_in.set_value();
        });
        transmitter.Go();
        transmitter.Queue(stream.data(), stream.size());
        stop_in.get_future().wait();
        stopper.join();
        const auto log = bus.Log();
        EXPECT_NE(std::find(log.begin(), log.end(), "ts transmit paced by PID 256"), log.end());
        EXPECT_NE(std::find(log.begin(), log.end(), "stream closed"), log.end());
        EXPECT_NE(std::find(log.begin(), log.end(), "disconnect channel 6"), log.end());
    }
}

// A PCR that stands still over more than the five intervals the library reads ahead never reaches
// its division: the play-out goes out whole, every packet with its payload, in order. Only the
// repeats lose their PCR, which leaves stuffing in its place; every PCR that advances goes out.
TEST(TapeTransmitterOnTheBus, APcrThatStandsStillIsPlayedOutWhole) {
    constexpr size_t kPackets = 3000;
    const auto folder = test::ProcessHome().NewFolder("still");
    test::FakeFirewireBus bus({.tape = folder / "blank.ts", .sent = folder / "sent.ts", .transport_stream = true});
    const std::vector<uint8_t> stream = NumberedStream(kPackets, 800, 1200);  // ten PCRs alike
    TapeTransmitter transmitter;
    std::promise<bool> ended;
    ASSERT_TRUE(transmitter.Start(0, kCamcorder, true, [] { return true; }, [&](bool whole) { ended.set_value(whole); }));
    transmitter.Go();
    ASSERT_TRUE(transmitter.Queue(stream.data(), stream.size()));
    transmitter.End();
    auto done = ended.get_future();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(done.get());
    transmitter.Stop();
    std::vector<size_t> expected(kPackets);
    std::iota(expected.begin(), expected.end(), size_t(0));
    std::vector<size_t> with_pcr, without_pcr;
    EXPECT_EQ(NumbersTaken(folder / "sent.ts", &with_pcr, &without_pcr), expected);
    std::vector<size_t> advancing, repeats;
    for (size_t i = 0; i < kPackets; i += 40)
        (i > 800 && i < 1200 ? repeats : advancing).push_back(i);
    EXPECT_EQ(with_pcr, advancing);
    EXPECT_EQ(without_pcr, repeats);
}

// Whatever its PCRs say, a play-out never has the library ask for more packets in a cycle than the
// cycle holds, nor divide by a PCR that stood still: a PCR that would is taken out, and so is every
// PCR that repeats one of the five before it. A stream whose PCRs do not let the library pace it
// ends, not whole.
TEST(TapeTransmitterOnTheBus, NoPcrMakesTheLibraryAskForMoreThanACycleHolds) {
    constexpr uint64_t kTicksPerPacket = 3375 * 8 / 10;  // at 1.25 packets a cycle
    struct Case {
        const char* name;
        size_t packets;
        std::function<std::optional<uint64_t>(size_t)> pcr_of;
        bool whole;
        // For a whole play-out: the PCRs taken out, or where none are listed, the burst from which
        // some are and outside of which none is.
        std::vector<size_t> taken_out;
        size_t burst_from = 0, burst_to = 0;
    };
    const auto every_40th = [](size_t i) -> std::optional<uint64_t> {
        return i % 40 == 0 ? std::optional<uint64_t>(i * kTicksPerPacket) : std::nullopt;
    };
    const std::vector<Case> cases = {
        {"a burst of PCRs on every packet, one tick apart", 3000,
         [](size_t i) -> std::optional<uint64_t> {
             if (i >= 1000 && i < 1400)
                 return 1000 * kTicksPerPacket + (i - 1000);
             return i % 40 == 0 ? std::optional<uint64_t>(i * kTicksPerPacket) : std::nullopt;
         },
         true, {}, 1000, 1400},
        // 3375 / 613 is 5.5: every other cycle would ask for a sixth packet.
        {"a burst of PCRs on every packet at five and a half packets a cycle", 3000,
         [&](size_t i) -> std::optional<uint64_t> {
             if (i >= 1000 && i < 1400)
                 return 1000 * kTicksPerPacket + (i - 1000) * 613;
             return every_40th(i);
         },
         true, {}, 1000, 1400},
        {"PCRs that come back two and five PCRs later", 3000,
         [&](size_t i) -> std::optional<uint64_t> {
             if (i == 1200)
                 return 1120 * kTicksPerPacket;
             if (i == 2000)
                 return 1800 * kTicksPerPacket;
             return every_40th(i);
         },
         true, {1200, 2000}},
        {"two PCRs, then none in more packets than the library looks ahead", 25000,
         [](size_t i) -> std::optional<uint64_t> { return i == 0 || i == 40 ? std::optional<uint64_t>(i * kTicksPerPacket) : std::nullopt; }, false, {}},
        {"no PCRs in the middle in more packets than the library looks ahead", 30000,
         [&](size_t i) -> std::optional<uint64_t> { return i < 2000 || i >= 25000 ? every_40th(i) : std::nullopt; }, false, {}},
        // Each a few hundred ticks on, give or take some thousand: some go back.
        {"a burst of PCRs on every packet that jitter", 3000,
         [&](size_t i) -> std::optional<uint64_t> {
             if (i >= 1000 && i < 1400)
                 return 1000 * kTicksPerPacket + 10000 + (i - 1000) * 600 + (i * 7919 % 11) * 900;
             return every_40th(i);
         },
         true, {}, 1000, 1400},
        {"a burst of PCRs on every packet, every other one ahead", 3000,
         [&](size_t i) -> std::optional<uint64_t> {
             if (i >= 1000 && i < 1400)
                 return 1000 * kTicksPerPacket + 10000 + (i - 1000) * 700 + (i % 2 ? 3000 : 0);
             return every_40th(i);
         },
         true, {}, 1000, 1400},
        {"a clock that starts again from nothing", 3000,
         [&](size_t i) -> std::optional<uint64_t> {
             return i % 40 != 0 ? std::nullopt : std::optional<uint64_t>(i < 1200 ? 27'000'000 + i * kTicksPerPacket : (i - 1200) * kTicksPerPacket);
         },
         false, {}},
        {"PCRs on every packet, one tick apart throughout", 25000,
         [](size_t i) -> std::optional<uint64_t> { return 27'000'000 + i; }, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto folder = test::ProcessHome().NewFolder("pcrs-" + std::to_string(&c - cases.data()));
        test::FakeFirewireBus bus({.tape = folder / "blank.ts", .sent = folder / "sent.ts", .transport_stream = true});
        const std::vector<uint8_t> stream = StreamWithPcrs(c.packets, c.pcr_of);
        TapeTransmitter transmitter;
        std::promise<bool> ended;
        ASSERT_TRUE(transmitter.Start(0, kCamcorder, true, [] { return true; }, [&](bool whole) { ended.set_value(whole); }));
        transmitter.Go();
        transmitter.Queue(stream.data(), stream.size());
        transmitter.End();
        auto done = ended.get_future();
        ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_EQ(done.get(), c.whole);
        transmitter.Stop();
        if (!c.whole)
            continue;
        std::vector<size_t> expected(c.packets);
        std::iota(expected.begin(), expected.end(), size_t(0));
        std::vector<size_t> with_pcr, without_pcr;
        EXPECT_EQ(NumbersTaken(folder / "sent.ts", &with_pcr, &without_pcr), expected);
        if (!c.taken_out.empty()) {
            EXPECT_EQ(without_pcr, c.taken_out);
            continue;
        }
        EXPECT_FALSE(without_pcr.empty());
        for (size_t i = 0; i < c.packets; ++i) {
            if ((i < c.burst_from || i >= c.burst_to) && c.pcr_of(i)) {
                EXPECT_NE(std::find(with_pcr.begin(), with_pcr.end(), i), with_pcr.end()) << i;
            }
        }
    }
}

// On the raw1394 stack the kernel tells the DV sender of the packets it had none of when their
// cycles came, as when the machine held the bus thread up: each is counted.
TEST(TapeTransmitterOnTheBus, PacketsTheKernelDroppedAreCounted) {
    constexpr size_t kNtscFrame = 120000;
    const auto folder = test::ProcessHome().NewFolder("dropped");
    test::FakeFirewireBus bus({.tape = folder / "blank.dv", .sent = folder / "sent.dv", .raw1394_stack = true});
    TapeTransmitter transmitter;
    std::promise<bool> ended;
    ASSERT_TRUE(transmitter.Start(0, kCamcorder, false, [] { return true; }, [&](bool whole) { ended.set_value(whole); }));
    // In the first refill after the kernel's prebuffer of 1000 packets, the bus thread is held up
    // for longer than the kernel's buffer lasts.
    bus.BeforeSenderCall(1100, [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); });
    transmitter.Go();
    const std::vector<uint8_t> frame(kNtscFrame, 0);
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(transmitter.Queue(frame.data(), frame.size()));
    transmitter.End();
    auto done = ended.get_future();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    transmitter.Stop();
    uint64_t dropped = 0;
    for (const std::string& line : bus.Log())
        if (line.rfind("kernel dropped ", 0) == 0)
            dropped += std::stoull(line.substr(15));
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(transmitter.PacketsDropped(), dropped);
}

// ---- the transport stream's play-out through the installed libiec61883, over libraw1394's
// transmission as its header describes it

struct PlayedOut {
    bool ended = false;  // within the bound; a play-out that never ends is stopped there
    bool whole = false;
    bool not_paceable = false;
    uint64_t packets = 0;         // on the wire
    uint64_t kernel_dropped = 0;  // held by the kernel at the close and never sent
    std::vector<size_t> numbers;  // the numbers of the packets with a payload, in their order
};

// The stream is given as the graph gives it, in blocks, from a thread of its own, then ended.
PlayedOut PlayOutThroughTheLibrary(const std::vector<uint8_t>& stream, const std::string& name) {
    const auto folder = test::ProcessHome().NewFolder(name);
    test::FakeRaw1394 raw(folder / "sent.ts");
    SetBusLibrary(&raw.Library());
    PlayedOut played;
    {
        TapeTransmitter transmitter;
        std::promise<bool> ended;
        EXPECT_TRUE(transmitter.Start(
            0, kCamcorder, true, [] { return true; }, [&](bool whole) { ended.set_value(whole); }));
        transmitter.Go();
        std::thread feeder([&] {
            constexpr size_t kBlock = 400 * kPacket;
            for (size_t at = 0; at < stream.size(); at += kBlock)
                if (!transmitter.Queue(stream.data() + at, std::min(kBlock, stream.size() - at)))
                    return;
            transmitter.End();
        });
        auto done = ended.get_future();
        played.ended = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        played.whole = played.ended && done.get();
        played.not_paceable = transmitter.NotPaceable();
        transmitter.Stop();
        feeder.join();
    }
    SetBusLibrary(nullptr);
    played.packets = raw.PacketsCarried();
    played.kernel_dropped = raw.PacketsDropped();
    played.numbers = NumbersTaken(folder / "sent.ts");
    return played;
}

std::vector<size_t> AllNumbers(size_t packets) {
    std::vector<size_t> numbers(packets);
    std::iota(numbers.begin(), numbers.end(), size_t(0));
    return numbers;
}

// PCRs every 40th packet at 13.5 Mbit/s, starting at `first` (in 27 MHz ticks), counted modulo
// 2^33 of the 90 kHz base as a clock does.
std::vector<uint8_t> StreamFrom(size_t packets, uint64_t first) {
    constexpr uint64_t kWrap = (uint64_t(1) << 33) * 300;
    return StreamWithPcrs(packets, [first](size_t i) -> std::optional<uint64_t> {
        if (i % 40)
            return std::nullopt;
        return (first + i * kPacket * 8 * 27'000'000 / 13'500'000) % kWrap;
    });
}

constexpr uint64_t kPcrSpacing = 40 * 188 * 8 * 2;  // of StreamFrom's PCRs
// The base of the PCR, 90 kHz, at 27 MHz ticks.
constexpr uint64_t Base(uint64_t base) {
    return base * 300;
}
// Ticks of the 10000 packets before the middle of a 20000-packet stream.
constexpr uint64_t kHalfOfTheStream = 10000 * 188 * 8 * 2;

// 20000 packets whose clock, carried on after them at its spacing, passes a base of 2^31 after
// `pcrs` more PCRs.
std::vector<uint8_t> EndingBeforeTheTurn(uint64_t pcrs) {
    return StreamFrom(20000, Base(uint64_t(1) << 31) - (499 + pcrs) * kPcrSpacing - kPcrSpacing / 2);
}

// A stream the library can pace goes out whole, every packet, the last one too, and is told whole:
// a clock that wraps at 2^33 (where the library, which drops the base's top bit, sees it go on),
// one whose base passes 2^32, and PCRs that number 4 more than a multiple of 5 as the library reads
// them, with the packets put ahead of and after the stream; a stream shorter than the library's
// start, and one whose first PCR comes thousands of packets in.
TEST(TapeTransmitterThroughTheLibrary, AStreamTheLibraryCanPaceGoesOutWholeAndIsToldSo) {
    const NamedStream cases[] = {
        {"the clock wraps at 2^33", StreamFrom(20000, Base(uint64_t(1) << 33) - kHalfOfTheStream)},
        {"the base passes 2^32", StreamFrom(20000, Base(uint64_t(1) << 32) - kHalfOfTheStream)},
        {"499 PCRs", NumberedStream(19960)},
        {"500 PCRs", NumberedStream(20000)},
        {"498 PCRs", NumberedStream(19920)},
        {"497 PCRs", NumberedStream(19880)},
        {"496 PCRs", NumberedStream(19840)},
        {"499 PCRs, the last packet carrying one", NumberedStream(19921)},
        {"499 PCRs at 1.25 packets a cycle",
         PcrEvery40thPacket(19960, 2700)},
        {"499 PCRs at 2 packets a cycle", PcrEvery40thPacket(19960, 1690)},
        {"499 PCRs at 3.3 packets a cycle", PcrEvery40thPacket(19960, 1020)},
        {"the clock passes 2^31 soon after the end", EndingBeforeTheTurn(9)},
        {"499 PCRs at 4.2 packets a cycle", PcrEvery40thPacket(19960, 800)},
        // Shorter than what the library's start puts in the kernel's buffer before the first
        // packet goes out.
        {"300 packets", NumberedStream(300)},
        {"60 packets", NumberedStream(60)},
        {"the first PCR 5000 packets in", StreamWithPcrs(20000,
                                                         [](size_t i) -> std::optional<uint64_t> {
                                                             return i < 5000 || i % 40
                                                                        ? std::nullopt
                                                                        : std::optional<uint64_t>(i * 3008);
                                                         })},
    };
    for (const NamedStream& c : cases) {
        SCOPED_TRACE(c.name);
        const PlayedOut played = PlayOutThroughTheLibrary(c.stream, "whole");
        EXPECT_TRUE(played.ended);
        EXPECT_TRUE(played.whole);
        EXPECT_FALSE(played.not_paceable);
        EXPECT_EQ(played.numbers, AllNumbers(c.stream.size() / kPacket));
    }
}

// A stream the library cannot pace ends, told as such, and what the kernel holds goes out: a base
// that crosses 2^31, which the library reads as a clock gone back by 2^32 (once more where bit 32
// is set), PCRs that stop for more packets than the library looks ahead, none within its
// look-ahead at the start, none at all, and only one.
TEST(TapeTransmitterThroughTheLibrary, AStreamTheLibraryCannotPaceEndsToldSo) {
    const NamedStream cases[] = {
        {"the base crosses 2^31", StreamFrom(20000, Base(uint64_t(1) << 31) - kHalfOfTheStream)},
        {"the base crosses 2^32 + 2^31", StreamFrom(20000, Base(uint64_t(3) << 31) - kHalfOfTheStream)},
        {"no PCRs in the middle for 25000 packets",
         StreamWithPcrs(30000,
                        [](size_t i) -> std::optional<uint64_t> {
                            return (i < 2000 || i >= 27000) && i % 40 == 0 ? std::optional<uint64_t>(i * 3000)
                                                                           : std::nullopt;
                        })},
        {"two PCRs, then none", StreamWithPcrs(25000,
                                               [](size_t i) -> std::optional<uint64_t> {
                                                   return i == 0 || i == 40
                                                              ? std::optional<uint64_t>(i * 3000)
                                                              : std::nullopt;
                                               })},
        // The clock carried on after the end goes back as the library reads it too soon for the
        // packets that carry it alone to end the stream's last stretch.
        {"the clock after the end crosses 2^31 at once", EndingBeforeTheTurn(0)},
        {"the clock after the end crosses 2^31 after 2 PCRs", EndingBeforeTheTurn(2)},
        {"no PCR", StreamWithPcrs(20000, [](size_t) { return std::nullopt; })},
        {"one PCR, 5000 packets in", StreamWithPcrs(20000,
                                                    [](size_t i) -> std::optional<uint64_t> {
                                                        return i == 5000 ? std::optional<uint64_t>(0) : std::nullopt;
                                                    })},
    };
    for (const NamedStream& c : cases) {
        SCOPED_TRACE(c.name);
        const PlayedOut played = PlayOutThroughTheLibrary(c.stream, "not-paced");
        EXPECT_TRUE(played.ended);
        EXPECT_FALSE(played.whole);
        EXPECT_TRUE(played.not_paceable);
        EXPECT_EQ(played.kernel_dropped, 0u);
        // What went out is the stream's start, in order.
        EXPECT_LT(played.numbers.size(), c.stream.size() / kPacket);
        EXPECT_EQ(played.numbers, AllNumbers(played.numbers.size()));
    }
}
}  // namespace
}  // namespace fw::firewire
