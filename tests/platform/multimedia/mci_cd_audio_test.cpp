// The CD-audio device of the media control commands on a disc image in the simulated drive: the
// table of contents in both time formats, the kind of each track, the disc's identity, and play that
// sends the disc's own bytes of the range to the sound output.

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "platform/multimedia/mci.h"
#include "platform/multimedia/sound_output.h"
#include "support/cd_image.h"
#include "support/simulated_cd.h"
#include "support/test_home.h"

namespace fw {
namespace {

// Takes what is played at once and keeps it.
class CapturingOutput final : public SoundOutput {
public:
    // Borrows the vector: the device owns this output, while the bytes stay with the fixture and
    // can be compared after the output is gone.
    explicit CapturingOutput(std::vector<uint8_t>* bytes) : _bytes(bytes) {}
    bool Write(const BYTE* data, size_t bytes) override {
        _bytes->insert(_bytes->end(), data, data + bytes);
        // Counts frames of 16-bit stereo, four bytes each: one CD sector of 2352 bytes is 588
        // frames.
        _frames += bytes / 4;
        return true;
    }
    void Flush() override {}
    // What was written counts as played at once, so a play takes no real time here.
    uint64_t PlayedFrames() override { return _frames; }
    bool IsSilent() const override { return true; }

private:
    std::vector<uint8_t>* _bytes;
    uint64_t _frames = 0;
};

struct CdAudioFixture : ::testing::Test {
    test::TestHome home;
    // Track lengths in CD frames, 75 to the second: 10 s, 20 s and 38 frames, and 3 s. The member
    // home stands above because members are initialised in order and the image's files go into its
    // folder.
    test::CdImage image = test::MakeCdImage(home.MakeFolder("cd").string(), {750, 1538, 225});
    test::SimulatedCdDrive drive;
    std::vector<uint8_t> played;
    MCIDEVICEID id = 0;

    void SetUp() override {
        drive.Insert(image.cue);
        // Set before the device opens, so that no play can reach a real card. The opener points
        // into this fixture, which is why TearDown takes it back.
        SoundOutput::SetOpener([this](const WAVEFORMATEX&) { return std::make_unique<CapturingOutput>(&played); });
        MCI_OPEN_PARMSA open{};
        // With MCI_OPEN_TYPE_ID this pointer field carries a number and not a string, hence the
        // cast.
        open.lpstrDeviceType = reinterpret_cast<LPCSTR>(uintptr_t(MCI_DEVTYPE_CD_AUDIO));
        open.lpstrElementName = "D:";
        ASSERT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT | MCI_OPEN_SHAREABLE,
                                  DWORD_PTR(&open)),
                  0u);
        id = open.wDeviceID;
    }
    // The device is closed first, while the opener and the vector that it writes to are still
    // there.
    void TearDown() override {
        mciSendCommandA(id, MCI_CLOSE, 0, 0);
        SoundOutput::SetOpener({});
    }
    // Track 0 asks about the whole disc: MCI_TRACK is then left off and dwTrack does not count. A
    // refused status fails the test here, so a test that expects an error sends the command
    // itself.
    DWORD Status(DWORD item, DWORD track = 0) {
        MCI_STATUS_PARMS status{};
        status.dwItem = item;
        status.dwTrack = track;
        EXPECT_EQ(mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM | (track ? MCI_TRACK : 0), DWORD_PTR(&status)), 0u);
        return DWORD(status.dwReturn);
    }
    void SetFormat(DWORD format) {
        MCI_SET_PARMS set{};
        set.dwTimeFormat = format;
        ASSERT_EQ(mciSendCommandA(id, MCI_SET, MCI_SET_TIME_FORMAT, DWORD_PTR(&set)), 0u);
    }
    std::string Identity() {
        char text[64] = {};
        MCI_INFO_PARMSA info{0, text, sizeof(text)};
        EXPECT_EQ(mciSendCommandA(id, MCI_INFO, MCI_INFO_MEDIA_IDENTITY, DWORD_PTR(&info)), 0u);
        return text;
    }
};

TEST_F(CdAudioFixture, AnswersTheTableOfContents) {
    EXPECT_EQ(Status(MCI_STATUS_MEDIA_PRESENT), DWORD(TRUE));
    EXPECT_EQ(Status(MCI_STATUS_NUMBER_OF_TRACKS), 3u);
    // Positions count from the start of the disc, whose first track lies 2 s in; track 2 follows
    // at 2000 + 10000 ms.
    EXPECT_EQ(Status(MCI_STATUS_POSITION, 1), 2000u);
    EXPECT_EQ(Status(MCI_STATUS_POSITION, 2), 12000u);
    EXPECT_EQ(Status(MCI_STATUS_LENGTH, 1), 10000u);
    // 750 + 1538 + 225 = 2513 frames, which is 33506.67 ms, cut to whole milliseconds.
    EXPECT_EQ(Status(MCI_STATUS_LENGTH), 33506u);
    EXPECT_EQ(Status(MCI_CDA_STATUS_TYPE_TRACK, 1), MCI_CDA_TRACK_AUDIO);
    // The format stays with the device, so the answers below are packed fields: the track in the
    // lowest byte of a position, the minutes in the lowest byte of a length. The start of track 3
    // is therefore plain 3.
    SetFormat(MCI_FORMAT_TMSF);
    EXPECT_EQ(Status(MCI_STATUS_POSITION, 3), 3u);
    // 20 s 38 frames.
    EXPECT_EQ(Status(MCI_STATUS_LENGTH, 2), 0u | 20u << 8 | 38u << 16);
    const std::string first = Identity();
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first.find_first_not_of("0123456789"), std::string::npos);
    // The disc is changed under the open device, which must notice it without being opened again.
    drive.Insert(test::MakeCdImage(home.MakeFolder("other").string(), {750, 1539}).cue);
    EXPECT_NE(Identity(), first);
    EXPECT_EQ(Status(MCI_STATUS_NUMBER_OF_TRACKS), 2u);
}

TEST_F(CdAudioFixture, PlaysTheDiscsBytesOfTheRange) {
    // 12000 ms less the 2000 before track 1 is 10 s, or frame 750 of the image; the second up to
    // 13000 is 75 frames.
    MCI_PLAY_PARMS play{0, 12000, 13000};
    // MCI_WAIT returns when the range has been played, so the bytes and the position can be
    // checked straight away.
    ASSERT_EQ(mciSendCommandA(id, MCI_PLAY, MCI_FROM | MCI_TO | MCI_WAIT, DWORD_PTR(&play)), 0u);
    EXPECT_EQ(played, test::CdImageBytes(image, 750, 75));
    EXPECT_EQ(Status(MCI_STATUS_POSITION), 13000u);
    EXPECT_EQ(Status(MCI_STATUS_MODE), MCI_MODE_STOP);
    // The disc ends at 2000 + 33506 ms, so 40000 lies past it.
    MCI_SEEK_PARMS seek{0, 40000};
    EXPECT_EQ(mciSendCommandA(id, MCI_SEEK, MCI_TO, DWORD_PTR(&seek)), MCIERR_OUTOFRANGE);
}

TEST_F(CdAudioFixture, AnEmptyTrayIsNoDisc) {
    MCI_SET_PARMS set{};
    ASSERT_EQ(mciSendCommandA(id, MCI_SET, MCI_SET_DOOR_OPEN, DWORD_PTR(&set)), 0u);
    EXPECT_TRUE(drive.TrayOpen());
    EXPECT_EQ(Status(MCI_STATUS_MEDIA_PRESENT), DWORD(FALSE));
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_NUMBER_OF_TRACKS;
    // Sent without Status(), which would count the expected refusal as a failure.
    EXPECT_NE(mciSendCommandA(id, MCI_STATUS, MCI_STATUS_ITEM, DWORD_PTR(&status)), 0u);
    ASSERT_EQ(mciSendCommandA(id, MCI_SET, MCI_SET_DOOR_CLOSED, DWORD_PTR(&set)), 0u);
    EXPECT_EQ(Status(MCI_STATUS_NUMBER_OF_TRACKS), 3u);
    // A drive that is not there does not open.
    MCI_OPEN_PARMSA open{};
    // Here the type is given by name, so MCI_OPEN_TYPE_ID is left off.
    open.lpstrDeviceType = "cdaudio";
    open.lpstrElementName = "Q:";
    EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, DWORD_PTR(&open)), MCIERR_INVALID_DEVICE_NAME);
}

}  // namespace
}  // namespace fw
