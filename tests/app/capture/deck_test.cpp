#include "app/capture/deck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/foundation/timecode.h"
#include "app/modules.h"
#include "capture/devices/dv_firewire/firewire_devices.h"
#include "common/graph/egraph.h"
#include "platform/graph/capture_devices.h"
#include "platform/graph/graph.h"
#include "platform/system/clock.h"
#include "support/fake_firewire_bus.h"
#include "support/run_tool.h"
#include "support/simulated_devices.h"
#include "support/simulated_tape_transport.h"
#include "support/test_home.h"

namespace fw {
namespace {

// The seeks wait and poll as a deck must. The clock moves only by the deck's own waits, so that
// minutes of tape pass at once and the tape is where it would be on a deck that loses no time
// between its polls and its commands, however busy the machine is.
class DeckTest : public ::testing::Test {
protected:
    void SetUp() override {
        Timecode::SetStandardRate(true);
        Clock::StepOnThisThread(true);
    }
    void TearDown() override { Clock::StepOnThisThread(false); }

    void Attach(DvDeck& deck, test::SimulatedTapeTransport& tape) {
        ASSERT_TRUE(deck.SetDeviceControl(&tape, nullptr));
        ASSERT_TRUE(deck.Open(0));
    }
    LONG Read(DvDeck& deck) {
        Timecode position = 0;
        int state = 0;
        deck.GetStatus(&position, &state, 0);
        return position;
    }
};

TEST_F(DeckTest, ARefusedCommandIsRetriedUntilTheDeviceTakesItOrTwentyRetriesPass) {
    test::SimulatedTapeTransport tape(1000);
    DvDeck deck;
    Attach(deck, tape);
    tape.RefuseCommands(4);
    const uint64_t start = Clock::TickMs64();
    EXPECT_TRUE(deck.Execute(Deck::kPlay));
    EXPECT_LT(Clock::TickMs64() - start, 300u);  // no waits before the eighteenth retry
    EXPECT_EQ(tape.Commands().size(), 5u);
    EXPECT_EQ(tape.CurrentMode(), test::SimulatedTapeTransport::kPlay);

    tape.RefuseCommands(1000);
    EXPECT_FALSE(deck.Execute(Deck::kStop));
    EXPECT_EQ(tape.Commands().size(), 5u + 21u);

    // Eject goes to the media state; a code without a mode counts as done and sends nothing.
    tape.RefuseCommands(0);
    EXPECT_TRUE(deck.Execute(Deck::kEject));
    EXPECT_EQ(tape.MediaState(), 4228);
    EXPECT_TRUE(deck.Execute(10));
    EXPECT_EQ(tape.Commands().size(), 26u);
}

TEST_F(DeckTest, OpeningReadsWhatTheDeviceCanDoAndStatusFollowsTheTransport) {
    test::SimulatedTapeTransport tape(1000);
    DvDeck deck;
    EXPECT_FALSE(deck.Open(0));  // nothing attached
    EXPECT_FALSE(deck.Execute(Deck::kPlay));
    Attach(deck, tape);
    EXPECT_TRUE(deck.CanDo(Deck::kEject));
    EXPECT_FALSE(deck.CanDo(Deck::kRecord));
    EXPECT_FALSE(deck.IsMpegStream());
    EXPECT_FALSE(deck.IsCamera(true));

    tape.SetPosition(500);
    ASSERT_TRUE(deck.Execute(Deck::kPause));
    Timecode position = 0;
    int state = 0;
    deck.GetStatus(&position, &state, 0);
    EXPECT_EQ(state, Deck::kPause);
    EXPECT_EQ(position, 500);
    EXPECT_TRUE(deck.IsEnabled(Deck::kStepForward));
    ASSERT_TRUE(deck.Execute(Deck::kStepForward));
    EXPECT_EQ(Read(deck), 501);
    ASSERT_TRUE(deck.Execute(Deck::kPlay));
    deck.GetStatus(nullptr, &state, 0);
    EXPECT_EQ(state, Deck::kPlay);
    EXPECT_FALSE(deck.IsEnabled(Deck::kStepForward));
    Sleep(1000);
    EXPECT_GE(Read(deck), 520);
}

TEST_F(DeckTest, SeeksLandOnTheirTargetFromEitherSideAndInEveryBand) {
    struct Case {
        double from;
        LONG target;
        int flags;
        bool creeps_back = false;  // ends in slow reverse onto the target
    };
    // Far ahead (winds), far behind (rewinds), near the start from either side, the band from 8 to 10
    // seconds, and frame-exact seeks, which must land on the very frame.
    const Case cases[] = {
        {0, 9000, 0},
        {12000, 3000, 0},
        {2000, 100, 0, true},
        {0, 225, 0},
        {4000, 240, 0},
        {0, 6000, Deck::kSeekFrameExact},
        {9000, 5000, Deck::kSeekFrameExact},
        {0, 1500, Deck::kSeekNoWind},
    };
    for (const Case& c : cases) {
        test::SimulatedTapeTransport tape(15000);
        tape.SetPosition(c.from);
        DvDeck deck;
        Attach(deck, tape);
        ASSERT_TRUE(deck.Seek(c.target, c.flags, nullptr, nullptr)) << c.from << " -> " << c.target;
        const LONG landed = Read(deck);
        if (c.flags & Deck::kSeekFrameExact)
            EXPECT_EQ(landed, c.target) << c.from;
        else if (c.creeps_back)  // paused as soon as a poll read the target: within a frame before it
            EXPECT_TRUE(landed <= c.target && landed >= c.target - 1) << c.from << " -> " << landed;
        else  // played up to the target and paused at most a poll and its wait (210 ms) past it
            EXPECT_TRUE(landed >= c.target && landed <= c.target + 5) << c.from << " -> " << landed;
        EXPECT_EQ(tape.CurrentMode(), test::SimulatedTapeTransport::kFreeze);
    }
}

TEST_F(DeckTest, ATimecodeThatJumpsWithANewRecordingIsTakenOnceItPersists) {
    test::SimulatedTapeTransport tape(15000);
    // The second recording's counter runs on 400 frames further than the tape.
    tape.AddTimecodeJump(3000, 400);
    tape.SetPosition(2000);
    DvDeck deck;
    Attach(deck, tape);
    ASSERT_TRUE(deck.Seek(4000, 0, nullptr, nullptr));
    const LONG landed = Read(deck);
    EXPECT_TRUE(landed >= 4000 && landed <= 4015) << landed;
    EXPECT_NEAR(tape.Position(), landed - 400, 1);
}

TEST_F(DeckTest, ASeekPastTheTapesEndFailsInsteadOfWaitingForever) {
    for (const double from : {0.0, 2500.0}) {
        test::SimulatedTapeTransport tape(3000);
        tape.SetPosition(from);
        DvDeck deck;
        Attach(deck, tape);
        EXPECT_FALSE(deck.Seek(9000, 0, nullptr, nullptr)) << from;
        EXPECT_EQ(tape.CurrentMode(), test::SimulatedTapeTransport::kStop);
    }
}

TEST_F(DeckTest, TheCallbackAbortsASeek) {
    test::SimulatedTapeTransport tape(15000);
    DvDeck deck;
    Attach(deck, tape);
    int calls = 0;
    auto abort_third = [](Timecode, int, void* user) -> int { return ++*static_cast<int*>(user) < 3; };
    EXPECT_FALSE(deck.Seek(9000, 0, abort_third, &calls));
    EXPECT_EQ(calls, 3);
}

TEST(DeckTimecode, PackedSamplesDecodeAsTheirDigits) {
    Timecode::SetStandardRate(true);
    EXPECT_EQ(DvDeck::DecodeTimecodeSample(0x01020304, false), int32_t(Timecode(1, 2, 3, 4)));
    EXPECT_EQ(DvDeck::DecodeTimecodeSample(0x01020384, true), -int32_t(Timecode(1, 2, 3, 4)));
    EXPECT_EQ(DvDeck::DecodeTimecodeSample(0x0102037F, true), int32_t(Timecode(1, 2, 3, 0)));
    // Beyond 250000 frames the last value accepted stands.
    const int32_t last = DvDeck::DecodeTimecodeSample(0x00100000, false);
    EXPECT_EQ(DvDeck::DecodeTimecodeSample(0x99595924, false), last);
}

TEST(DeckHolderTest, TheEngineControlIsAttachedToOneDeckAndDetachedWithNulls) {
    test::SimulatedTapeTransport tape(1000);
    DeckHolder holder;
    EXPECT_FALSE(holder.ExecuteSource(Deck::kPlay));
    Timecode position = 5;
    EXPECT_FALSE(holder.GetSourceStatus(&position, nullptr));
    EXPECT_EQ(position, 0);
    ASSERT_TRUE(holder.AttachSourceDeviceControl(&tape, nullptr, false, false));
    Deck* deck = holder.GetSourceDeck();
    ASSERT_NE(deck, nullptr);
    EXPECT_TRUE(holder.ExecuteSource(Deck::kPlay));
    EXPECT_EQ(tape.CurrentMode(), test::SimulatedTapeTransport::kPlay);
    // The same deck takes the next attachment; with nulls it can do nothing more.
    EXPECT_TRUE(holder.AttachSourceDeviceControl(nullptr, nullptr, false, false));
    EXPECT_EQ(holder.GetSourceDeck(), deck);
    EXPECT_FALSE(deck->Execute(Deck::kStop));
    holder.DestroyAll();
    EXPECT_EQ(holder.GetSourceDeck(), nullptr);
    EXPECT_EQ(CreateDeck(3), nullptr);
    std::unique_ptr<Deck> dv(CreateDeck(7));
    EXPECT_NE(dynamic_cast<DvDeck*>(dv.get()), nullptr);
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// The deck on the DV camcorder's own transport and time-code reader, as its capture filter offers
// them, on the simulated camcorder and through the real FireWire back end on a bus with one: its
// buttons move the tape, and the time code read follows the tape.
TEST(DeckOnCamcorder, TheTransportOfTheCapturedCamcorderMovesItsTape) {
    FW_REQUIRE_FFMPEG();
    Timecode::SetStandardRate(true);
    const auto folder = test::ProcessHome().MakeFolder("camcorder");
    const std::string tape = (folder / "tape.dv").string();
    ASSERT_TRUE(test::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc=s=720x576:r=25:d=4", "-pix_fmt", "yuv420p", "-f", "dv", tape})
                    .ok());
    for (const bool on_bus : {false, true}) {
        SCOPED_TRACE(on_bus ? "bus" : "simulated");
        std::unique_ptr<test::SimulatedDevice> device;
        std::unique_ptr<test::FakeFirewireBus> bus;
        if (on_bus) {
            bus = std::make_unique<test::FakeFirewireBus>(
                test::FakeFirewireBus::Camcorder{.tape = tape, .sent = folder / "sent.dv"});
            RegisterShippedModules();
            firewire::ListFirewireDevices();
            graph::EnableSystemVideoDevices(true);
        } else {
            device = std::make_unique<test::SimulatedDevice>(*test::FindSimulatedModel("dvcam"), tape);
        }
        EGraphBuilder graph;
        ASSERT_TRUE(graph.CoCreateInstance());
        EFilter camcorder(CLSID_VideoInputDeviceCategory, on_bus ? firewire::kDvDeviceName : "Simulated DV Camcorder",
                          graph);
        ASSERT_TRUE(camcorder.IsValid());
        ComPtr<ICaptureGraphBuilder2> builder;
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
                                   ICaptureGraphBuilder2::kIid, builder.ReleaseAndGetVoidAddress()),
                  S_OK);

        DvDeck deck;
        ASSERT_TRUE(deck.SetCaptureGraphBuilder(builder.Get(), camcorder.Get()));
        ASSERT_TRUE(deck.Open(0));
        // A camcorder told to play a stopped tape threads it first: a second from when it moves.
        ASSERT_TRUE(deck.Execute(Deck::kPlay));
        Timecode position = 0, moved = 0;
        int state = 0;
        for (int i = 0; i < 500 && moved == 0; ++i) {
            Sleep(10);
            deck.GetStatus(&moved, &state, 0);
        }
        ASSERT_GT(moved, 0) << "the tape did not move";
        Sleep(1000);
        ASSERT_TRUE(deck.Execute(Deck::kPause));
        deck.GetStatus(&position, &state, 0);
        EXPECT_EQ(state, Deck::kPause);
        EXPECT_GE(position - moved, 22);
        EXPECT_LE(position - moved, 30);
        ASSERT_TRUE(deck.Execute(Deck::kStop));
        deck.GetStatus(&position, &state, 0);
        EXPECT_EQ(state, Deck::kStop);
        if (bus) {
            const auto log = bus->Log();
            for (const char* command : {"AV/C 00 20 C3 75", "AV/C 00 20 C3 7D", "AV/C 00 20 C4 60"})
                EXPECT_NE(std::find(log.begin(), log.end(), command), log.end()) << command;
        }
        deck.Close();
        graph::EnableSystemVideoDevices(false);
    }
}

}  // namespace
}  // namespace fw
