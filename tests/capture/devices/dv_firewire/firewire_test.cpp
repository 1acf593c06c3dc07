// The FireWire back end without a bus: its AV/C frames against a simulated tape subunit, and its DV
// frames assembled from the isochronous packets of a recorded DV file.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "capture/devices/dv_firewire/avc_tape.h"
#include "capture/devices/dv_firewire/dv_assembler.h"
#include "capture/devices/dv_firewire/firewire_devices.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/simulated_avc_deck.h"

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
