/*
 * Checks that output settings are answered and stored as agreed: movie format forms, output file
 * paths, the disc bit rate and the hardware video output. A test takes the loaded object from the
 * fixture, calls a getter or setter, and then often looks at the raw registry value behind it. A
 * read can write its default back, so the order of calls inside a test matters. The partner
 * library and the simulated card act on the settings without being passed to them.
 */
#include "platform/text/resource_library.h"
#include "platform/text/resource_library_format.h"
#include "settings_fixture.h"
#include "support/simulated_card_control.h"

namespace fw::test {
namespace {

TEST_F(SettingsTest, ANeverWrittenFormatSectionReadsTheFormsDefaults) {
    Settings& settings = Loaded();
    const MovieFormatForm form = settings.ReadMovieFormatForm("Make movie");
    EXPECT_EQ(form, MovieFormatForm{});
    struct Stored {
        const char* name;
        int32_t number;
    };
    // The test writes nothing to this section, yet after the read above the registry holds a
    // number for these names. Reading a missing section therefore fills it in, and a changed
    // default in the form has to be changed here too.
    for (const auto& s : {Stored{"Video enable", 1},
                          Stored{"Video width", 160},
                          Stored{"Video height", 120},
                          Stored{"Video standard", 0},
                          Stored{"Video rate", 15},
                          Stored{"Video scale", 1},
                          Stored{"Video data rate", 3000000},
                          Stored{"Use quality", 0},
                          Stored{"Video quality", 1},
                          Stored{"Video interleave", 0},
                          Stored{"Prefilter", 0},
                          Stored{"Draft mode", 0},
                          Stored{"Audio enable", 1},
                          Stored{"Audio rate", 44100},
                          Stored{"Audio bits", 16},
                          Stored{"Audio channels", 2},
                          Stored{"Audio data rate", 0},
                          Stored{"MPEG type", 0},
                          Stored{"Disc type", 0},
                          Stored{"Video 16x9 mode", 0},
                          Stored{"Constant Bit Rate", 0}}) {
        // The loop shares one expectation, so the trace is what names the failing value.
        SCOPED_TRACE(s.name);
        EXPECT_EQ(UserNumber("Make movie", s.name), s.number);
    }
    EXPECT_EQ(UserText("Make movie", "Video compression"), "DV Video Encoder");
    EXPECT_EQ(UserText("Make movie", "Audio compression"), "");
}

// The 16:9 field is reduced to 0 or 1 on writing but not on reading: a form with 5 stores 1, while
// a raw 5 in the registry comes back as 5.
TEST_F(SettingsTest, AFormatSectionKeepsWhatWasWritten) {
    Settings& settings = Loaded();
    MovieFormatForm form;
    form.video_compression = "MPEG-2";
    form.video_width = 720;
    form.video_height = 576;
    form.video_16x9 = 5;
    form.audio_compression = "MPEG";
    form.constant_bit_rate = 1;
    settings.WriteMovieFormatForm("Make disc", form);
    EXPECT_EQ(UserNumber("Make disc", "Video 16x9 mode"), 1);
    // The form still holds the 5 that was passed in, so the expected copy differs from it in this
    // one field.
    MovieFormatForm expected = form;
    expected.video_16x9 = 1;
    EXPECT_EQ(settings.ReadMovieFormatForm("Make disc"), expected);
    // Stored 5 reads as 16:9, the caller decides what any value other than 0 means.
    WriteRawNumber(HKEY_CURRENT_USER, Key("Make disc"), "Video 16x9 mode", 5);
    EXPECT_EQ(settings.ReadMovieFormatForm("Make disc").video_16x9, 5);
}

TEST_F(SettingsTest, OutputFilesLieBesideTheProject) {
    Settings& settings = Loaded();
    const std::string movie = settings.GetMovieFile();
    // Cuts the last four characters, which fits a dot and a three-letter extension: "/a/film.xyz"
    // leaves "/a/film".
    const std::string stem = movie.substr(0, movie.size() - 4);
    const std::string avi = settings.GetMovieOutputFile();
    EXPECT_EQ(avi.substr(0, stem.size()), stem);
    EXPECT_NE(avi, movie);
    EXPECT_EQ(UserText("Make movie", "Output file"), avi);
    const std::string mpeg = settings.GetMpegOutputFile();
    EXPECT_EQ(mpeg.substr(0, stem.size()), stem);
    EXPECT_NE(mpeg, avi);

    // The + 1 keeps the slash, so a bare file name can be appended directly.
    const std::string folder = movie.substr(0, movie.rfind('/') + 1);
    // A name without a folder is completed with the project's folder before it is stored; the path
    // with a folder below is kept as given.
    settings.SetMpegOutputFile("holiday.mpg");
    EXPECT_EQ(UserText("Make mpeg", "Output file"), folder + "holiday.mpg");
    settings.SetMovieOutputFile("/elsewhere/holiday.avi");
    EXPECT_EQ(settings.GetMovieOutputFile(), "/elsewhere/holiday.avi");
}

// A partner library that holds one text, laid out as the resource format describes it.
std::shared_ptr<const ResourceLibrary> PartnerWith(uint32_t number, const std::string& text) {
    std::vector<uint8_t> bytes;
    // Appends the number with its lowest byte first, whatever the byte order of the machine:
    // 0x01020304 becomes 04 03 02 01.
    const auto put = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    bytes.assign(std::begin(resfmt::kMagic), std::end(resfmt::kMagic));
    put(resfmt::kVersion);
    put(1);
    put(resfmt::kStrings);
    // With a single section, its data starts right after the header and one section entry.
    put(resfmt::kHeaderSize + resfmt::kSectionEntrySize);
    // The size covers the four-byte string count, one string entry and the text itself. It has to
    // agree with what is appended below.
    put(4 + resfmt::kStringEntrySize + static_cast<uint32_t>(text.size()));
    put(1);
    put(number);
    put(0);
    put(static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return ResourceLibrary::FromBytes(std::move(bytes), "oem");
}

TEST_F(SettingsTest, AnOemEditionMayRaiseTheDiscBitRate) {
    Settings& settings = Loaded();
    // The partner library is shared by the whole process rather than held by the settings object,
    // so it must be set before the read that picks the default.
    resources::SetPartnerLibrary(PartnerWith(2, "ORVANE"));
    EXPECT_EQ(settings.GetDvdDefaultBitrate(), 8000000);
    resources::SetPartnerLibrary(nullptr);
    EXPECT_EQ(settings.GetDvdDefaultBitrate(), 8000000);  // stored by the first read

    // A new home and a closed registry keep the 8000000 stored above from answering for the second
    // object.
    CloseRegistry();
    TestHome home;
    // The same name in lower case does not count as the edition that raises the rate.
    resources::SetPartnerLibrary(PartnerWith(2, "orvane"));
    Settings other;
    other.Load();
    EXPECT_EQ(other.GetDvdDefaultBitrate(), 6000000);
    // Clears the shared library again, so that later tests do not run with a partner's texts.
    resources::SetPartnerLibrary(nullptr);
    CloseRegistry();
}

TEST_F(SettingsTest, WithoutACardTheRegistryStandsInForHardwareOutput) {
    Settings& settings = Loaded();
    EXPECT_EQ(settings.GetHardwareVideoOut(), 0);
    settings.SetHardwareVideoOut(1);
    EXPECT_EQ(UserNumber("Make movie", "KALHAL_st_VidOut"), 1);
    EXPECT_EQ(settings.GetHardwareVideoOut(), 1);
    EXPECT_EQ(settings.GetMakeMovieLog(), settings.GetInstallFolder() + "Framewell.log");
}

TEST_F(SettingsTest, WithACardItsControlObjectHoldsTheHardwareOutputAndTheRegistryIsLeftAlone) {
    Settings& settings = Loaded();
    // Creating the simulated card is enough to route the setting to it.
    SimulatedCardControl card;
    EXPECT_EQ(settings.GetHardwareVideoOut(), 1) << "a card's output starts on";
    settings.SetHardwareVideoOut(0);
    EXPECT_EQ(card.Output(), 2) << "off is told to the card as 2";
    EXPECT_EQ(settings.GetHardwareVideoOut(), 0);
    settings.SetHardwareVideoOut(1);
    EXPECT_EQ(card.Output(), 1);
    card.SetOutput(7);
    EXPECT_EQ(settings.GetHardwareVideoOut(), 1) << "any state but off reads as on";
    // The card was last set to 7, which read as on, so the 0 below comes from the failure and not
    // from an earlier state.
    card.FailReads(E_FAIL);
    EXPECT_EQ(settings.GetHardwareVideoOut(), 0) << "a failed read answers off";
    EXPECT_EQ(UserNumber("Make movie", "KALHAL_st_VidOut"), std::nullopt)
        << "the card, not the registry, keeps it";
}

}  // namespace
}  // namespace fw::test
