// The sound cards' mixers through the real ALSA back end, on cards that ALSA numbers as a machine
// may: not one after another, and two of them alike.

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/multimedia/mixer_api.h"
#include "support/fake_alsa_cards.h"

namespace fw {
namespace {

using test::FakeAlsaCards;

TEST(AlsaMixer, EachDeviceIsOneCardInTheCardsOrderAndIdenticalCardsAreToldApart) {
    FakeAlsaCards cards({FakeAlsaCards::Typical(9, "HDA Intel"), FakeAlsaCards::Typical(2, "USB Audio"),
                         FakeAlsaCards::Typical(5, "USB Audio")});
    const std::shared_ptr<MixerDriver> driver = AlsaMixerDriver();
    ASSERT_EQ(driver->DeviceCount(), 3u);
    const struct {
        const char* name;
        const char* pcm;
    } expected[] = {
        {"USB Audio", "sysdefault:2"}, {"2- USB Audio", "sysdefault:5"}, {"HDA Intel", "sysdefault:9"}};
    for (UINT device = 0; device < 3; ++device) {
        MixerDeviceInfo info;
        ASSERT_TRUE(driver->Describe(device, &info)) << device;
        EXPECT_EQ(info.product_name, expected[device].name);
        EXPECT_EQ(info.capture_pcm, expected[device].pcm);
        ASSERT_EQ(info.destinations.size(), 2u);
        EXPECT_EQ(info.destinations[0].line.name, "Master Volume");
        ASSERT_EQ(info.destinations[1].line.controls.size(), 1u);
        EXPECT_EQ(info.destinations[1].line.controls[0].items, (std::vector<std::string>{"Line", "Mic"}));
        ASSERT_EQ(info.destinations[1].sources.size(), 2u);
        EXPECT_EQ(info.destinations[1].sources[1].channels, 1u);  // the microphone is mono
    }
    EXPECT_FALSE(driver->Describe(3, nullptr));

    // A control of the second device is the second USB card's, and no other card's.
    ASSERT_TRUE(driver->Write(1, {1, 0, 0}, {20, 99}));
    EXPECT_EQ(cards.Get(5, "Line").capture[0], 20);
    EXPECT_EQ(cards.Get(5, "Line").capture[1], 31);  // held at the element's top
    EXPECT_EQ(cards.Get(2, "Line").capture[0], 16);
    std::vector<LONG> values;
    ASSERT_TRUE(driver->Read(1, {1, 0, 0}, &values));
    EXPECT_EQ(values, (std::vector<LONG>{20, 31}));
    // The third device's recording selection chooses the microphone on the Intel card.
    ASSERT_TRUE(driver->Write(2, {1, -1, 0}, {0, 1}));
    EXPECT_FALSE(cards.Get(9, "Line").capture_on);
    EXPECT_TRUE(cards.Get(9, "Mic").capture_on);
    EXPECT_TRUE(cards.Get(2, "Line").capture_on);
    // The first device's master mute is its card's playback switch, read as a mute.
    ASSERT_TRUE(driver->Write(0, {0, -1, 1}, {1}));
    EXPECT_FALSE(cards.Get(2, "Master").playback_on);
    EXPECT_TRUE(cards.Get(5, "Master").playback_on);
    EXPECT_EQ(cards.OpenMixers(), 0);

    // Through the mixer interface, the two cards alike are two devices of their own names.
    SetMixerDriver(driver);
    ASSERT_EQ(mixerGetNumDevs(), 3u);
    MIXERCAPSA caps{};
    ASSERT_EQ(mixerGetDevCapsA(1, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_STREQ(caps.szPname, "2- USB Audio");
    EXPECT_EQ(MixerCapturePcm("2- USB Audio"), "sysdefault:5");
    EXPECT_EQ(MixerCapturePcm("USB Audio"), "sysdefault:2");
    SetMixerDriver(nullptr);
}

// Card 0 as the driver describes it: a playback and a recording destination, the recording one
// with its choice of input first and its capture switches second, each with these items, over
// source lines of these names.
void ExpectRecordingControls(MixerDriver& driver, MixerDeviceInfo& info, const std::vector<std::string>& choice,
                             const std::vector<std::string>& switches, const std::vector<std::string>& sources) {
    ASSERT_TRUE(driver.Describe(0, &info));
    ASSERT_EQ(info.destinations.size(), 2u);
    const MixerDestinationInfo& rec = info.destinations[1];
    ASSERT_EQ(rec.line.controls.size(), 2u);
    EXPECT_EQ(rec.line.controls[0].type, MIXERCONTROL_CONTROLTYPE_MUX);
    EXPECT_EQ(rec.line.controls[0].items, choice);
    EXPECT_EQ(rec.line.controls[1].type, MIXERCONTROL_CONTROLTYPE_MIXER);
    EXPECT_EQ(rec.line.controls[1].items, switches);
    std::vector<std::string> names;
    for (const MixerLineInfo& line : rec.sources)
        names.push_back(line.name);
    EXPECT_EQ(names, sources);
}

// An onboard codec chooses its input through an enumerated element: its items are the recording
// sources, chosen one at a time by the first list; the capture switch stays a list of its own.
TEST(AlsaMixer, AnOnboardCardsInputSourceIsItsRecordingChoice) {
    FakeAlsaCards cards({FakeAlsaCards::Onboard(0, "HDA Intel PCH")});
    const std::shared_ptr<MixerDriver> driver = AlsaMixerDriver();
    MixerDeviceInfo info;
    ASSERT_NO_FATAL_FAILURE(ExpectRecordingControls(*driver, info, {"Mic", "Front Mic", "Line"}, {"Capture"},
                                                    {"Capture", "Mic", "Front Mic", "Line"}));
    const MixerDestinationInfo& rec = info.destinations[1];
    EXPECT_EQ(rec.sources[3].component_type, MIXERLINE_COMPONENTTYPE_SRC_LINE);

    std::vector<LONG> values;
    ASSERT_TRUE(driver->Read(0, {1, -1, 0}, &values));
    EXPECT_EQ(values, (std::vector<LONG>{1, 0, 0}));
    ASSERT_TRUE(driver->Write(0, {1, -1, 0}, {0, 0, 1}));
    EXPECT_EQ(cards.Get(0, "Input Source").item[0], 2u);
    ASSERT_TRUE(driver->Read(0, {1, -1, 0}, &values));
    EXPECT_EQ(values, (std::vector<LONG>{0, 0, 1}));
    // The card records one input whatever is asked: none chosen keeps the line.
    ASSERT_TRUE(driver->Write(0, {1, -1, 0}, {0, 0, 0}));
    EXPECT_EQ(cards.Get(0, "Input Source").item[0], 2u);
    ASSERT_TRUE(driver->Write(0, {1, -1, 1}, {0}));
    EXPECT_FALSE(cards.Get(0, "Capture").capture_on);
    EXPECT_FALSE(driver->Write(0, {1, -1, 2}, {1}));
    EXPECT_EQ(cards.OpenMixers(), 0);
}

// A card with a stereo "Capture Source" and two converters: the simple mixer shows the source's
// items as elements with exclusive capture switches, which are one single-select choice, never a
// multiple choice; the two "Capture" elements are two lines, each its own element.
FakeAlsaCards::Card TwoConverterCard() {
    FakeAlsaCards::Card card{0, "EMU10K1", {}};
    FakeAlsaCards::Element master;
    master.name = "Master";
    master.playback_volume = master.playback_switch = true;
    FakeAlsaCards::Element mic;
    mic.name = "Mic";
    mic.mono = mic.capture_volume = true;
    FakeAlsaCards::Element source;
    source.name = "Capture Source";
    source.items = {"Mic", "Line", "CD"};
    source.capture_enum = true;
    source.item_tones = {1000, 440, 300};
    FakeAlsaCards::Element capture;
    capture.name = "Capture";
    capture.capture_volume = capture.capture_switch = true;
    capture.capture_on = true;
    capture.max = 63;
    FakeAlsaCards::Element second = capture;
    second.index = 1;
    second.capture_on = false;
    card.elements = {master, mic, source, capture, second};
    return card;
}

TEST(AlsaMixer, ExclusiveCaptureSwitchesAreOneChoiceAndElementsOfOneNameStayApart) {
    FakeAlsaCards cards({TwoConverterCard()});
    const std::shared_ptr<MixerDriver> driver = AlsaMixerDriver();
    MixerDeviceInfo info;
    // The choice in the simple mixer's order, not the enumeration's.
    ASSERT_NO_FATAL_FAILURE(ExpectRecordingControls(*driver, info, {"Line", "CD", "Mic"}, {"Capture", "Capture 1"},
                                                    {"Mic", "Capture", "Capture 1", "Line", "CD"}));
    const MixerDestinationInfo& rec = info.destinations[1];
    EXPECT_EQ(rec.sources[1].controls.at(0).maximum, 63);

    // Choosing the line chooses it in both channels of the card's source.
    std::vector<LONG> values;
    ASSERT_TRUE(driver->Read(0, {1, -1, 0}, &values));
    EXPECT_EQ(values, (std::vector<LONG>{0, 0, 1}));
    ASSERT_TRUE(driver->Write(0, {1, -1, 0}, {1, 0, 0}));
    EXPECT_EQ(cards.Get(0, "Capture Source").item[0], 1u);
    EXPECT_EQ(cards.Get(0, "Capture Source").item[1], 1u);
    ASSERT_TRUE(driver->Read(0, {1, -1, 0}, &values));
    EXPECT_EQ(values, (std::vector<LONG>{1, 0, 0}));

    // The second converter's volume and switch are its own.
    ASSERT_TRUE(driver->Write(0, {1, 2, 0}, {12, 13}));
    EXPECT_EQ(cards.Get(0, "Capture", 1).capture[0], 12);
    EXPECT_EQ(cards.Get(0, "Capture", 0).capture[0], 0);
    ASSERT_TRUE(driver->Read(0, {1, 2, 0}, &values));
    EXPECT_EQ(values, (std::vector<LONG>{12, 13}));
    ASSERT_TRUE(driver->Write(0, {1, -1, 1}, {0, 1}));
    EXPECT_FALSE(cards.Get(0, "Capture", 0).capture_on);
    EXPECT_TRUE(cards.Get(0, "Capture", 1).capture_on);
    ASSERT_TRUE(driver->Read(0, {1, -1, 1}, &values));
    EXPECT_EQ(values, (std::vector<LONG>{0, 1}));
    EXPECT_EQ(cards.OpenMixers(), 0);
}

// A card with two converters may have two "Capture Source" enumerations (index 0 and 1): the simple
// mixer gives the second's items index 1 in the same exclusive group. Each is a choice of its own,
// of its three items, one chosen, choosing for its own converter only; the first is the recording
// choice, the one the recording line's first single-select list is.
TEST(AlsaMixer, TwoCaptureSourcesAreAChoiceEachOfItsOwnConverter) {
    FakeAlsaCards::Card card = TwoConverterCard();
    FakeAlsaCards::Element second_source = *std::find_if(card.elements.begin(), card.elements.end(), [](const FakeAlsaCards::Element& e) { return e.name == "Capture Source"; });
    second_source.index = 1;
    second_source.item[0] = second_source.item[1] = 2;
    card.elements.push_back(second_source);
    FakeAlsaCards cards({card});
    const std::shared_ptr<MixerDriver> driver = AlsaMixerDriver();
    MixerDeviceInfo info;
    ASSERT_TRUE(driver->Describe(0, &info));
    ASSERT_EQ(info.destinations.size(), 2u);
    const MixerDestinationInfo& rec = info.destinations[1];
    ASSERT_EQ(rec.line.controls.size(), 3u);
    EXPECT_EQ(rec.line.controls[0].type, MIXERCONTROL_CONTROLTYPE_MUX);
    EXPECT_EQ(rec.line.controls[0].items, (std::vector<std::string>{"Line", "CD", "Mic"}));
    EXPECT_EQ(rec.line.controls[1].type, MIXERCONTROL_CONTROLTYPE_MIXER);
    EXPECT_EQ(rec.line.controls[2].type, MIXERCONTROL_CONTROLTYPE_MUX);
    EXPECT_EQ(rec.line.controls[2].name, "Recording Source 1");
    EXPECT_EQ(rec.line.controls[2].items, (std::vector<std::string>{"Line", "CD", "Mic"}));
    std::vector<std::string> sources;
    for (const MixerLineInfo& line : rec.sources)
        sources.push_back(line.name);
    EXPECT_EQ(sources, (std::vector<std::string>{"Mic", "Capture", "Capture 1", "Line", "CD"}));

    // The first converter records the microphone, the second the CD.
    std::vector<LONG> values;
    ASSERT_TRUE(driver->Read(0, {1, -1, 0}, &values));
    EXPECT_EQ(values, (std::vector<LONG>{0, 0, 1}));
    ASSERT_TRUE(driver->Read(0, {1, -1, 2}, &values));
    EXPECT_EQ(values, (std::vector<LONG>{0, 1, 0}));
    // Choosing the line for one converter leaves the other's input as it was.
    ASSERT_TRUE(driver->Write(0, {1, -1, 0}, {1, 0, 0}));
    EXPECT_EQ(cards.Get(0, "Capture Source", 0).item[0], 1u);
    EXPECT_EQ(cards.Get(0, "Capture Source", 0).item[1], 1u);
    EXPECT_EQ(cards.Get(0, "Capture Source", 1).item[0], 2u);
    ASSERT_TRUE(driver->Write(0, {1, -1, 2}, {0, 0, 1}));
    EXPECT_EQ(cards.Get(0, "Capture Source", 1).item[0], 0u);
    EXPECT_EQ(cards.Get(0, "Capture Source", 1).item[1], 0u);
    EXPECT_EQ(cards.Get(0, "Capture Source", 0).item[0], 1u);
    ASSERT_TRUE(driver->Read(0, {1, -1, 0}, &values));
    EXPECT_EQ(values, (std::vector<LONG>{1, 0, 0}));
    ASSERT_TRUE(driver->Read(0, {1, -1, 2}, &values));
    EXPECT_EQ(values, (std::vector<LONG>{0, 0, 1}));
    EXPECT_FALSE(driver->Read(0, {1, -1, 3}, &values));
    EXPECT_FALSE(driver->Write(0, {1, -1, -1}, {1}));

    // Through the mixer interface the recording line's choice is the first converter's.
    SetMixerDriver(driver);
    MIXERLINEA line{};
    line.cbStruct = sizeof line;
    line.dwDestination = 1;
    HMIXER mixer = nullptr;
    ASSERT_EQ(mixerOpen(&mixer, 0, 0, 0, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mixerGetLineInfoA(HMIXEROBJ(mixer), &line, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
    MIXERCONTROLA mux{};
    MIXERLINECONTROLSA query{};
    query.cbStruct = sizeof query;
    query.dwLineID = line.dwLineID;
    query.dwControlType = MIXERCONTROL_CONTROLTYPE_MUX;
    query.cControls = 1;
    query.cbmxctrl = sizeof mux;
    query.pamxctrl = &mux;
    ASSERT_EQ(mixerGetLineControlsA(HMIXEROBJ(mixer), &query, MIXER_GETLINECONTROLSF_ONEBYTYPE), MMSYSERR_NOERROR);
    EXPECT_STREQ(mux.szName, "Recording Source");
    EXPECT_EQ(mux.cMultipleItems, 3u);
    mixerClose(mixer);
    SetMixerDriver(nullptr);
    EXPECT_EQ(cards.OpenMixers(), 0);
}

// A switch or range the library does not give is no value: the read fails, the volume is left out.
TEST(AlsaMixer, ASwitchOrRangeThatCannotBeReadIsNoValue) {
    FakeAlsaCards cards({FakeAlsaCards::Typical(0, "HDA Intel")});
    cards.FailReads(0, "Master", -EIO);
    cards.FailReads(0, "Line", -EIO);
    const std::shared_ptr<MixerDriver> driver = AlsaMixerDriver();
    MixerDeviceInfo info;
    ASSERT_TRUE(driver->Describe(0, &info));
    ASSERT_EQ(info.destinations[0].line.controls.size(), 1u);
    EXPECT_EQ(info.destinations[0].line.controls[0].type, MIXERCONTROL_CONTROLTYPE_MUTE);
    EXPECT_TRUE(info.destinations[1].sources.at(0).controls.empty());  // the line's volume
    std::vector<LONG> values;
    EXPECT_FALSE(driver->Read(0, {0, -1, 0}, &values));  // the master's mute
    EXPECT_FALSE(driver->Read(0, {1, -1, 0}, &values));  // the recording selection, the line's switch with it
    EXPECT_EQ(cards.OpenMixers(), 0);
}

}  // namespace
}  // namespace fw
