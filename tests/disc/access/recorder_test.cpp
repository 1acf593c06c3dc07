#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "disc/access/device_disc.h"
#include "disc/access/disc_copier.h"
#include "disc/access/image_disc.h"
#include "platform/system/clock.h"
#include "support/run_tool.h"
#include "support/simulated_recorder.h"

namespace fw::disc {
namespace {

using test::MediumKind;
using test::MediumState;
using test::SimulatedDrive;

std::string Home() {
    return getenv("HOME");
}

// An image of `sectors` 2048-byte sectors with an ISO 9660 signature, each sector numbered.
std::string MakeImage(int sectors, const std::string& name = "image.iso") {
    std::vector<BYTE> data(static_cast<size_t>(sectors) * 2048);
    for (int s = 0; s < sectors; ++s)
        for (int i = 0; i < 2048; i += 4)
            std::memcpy(&data[static_cast<size_t>(s) * 2048 + static_cast<size_t>(i)], &s, 4);
    const BYTE signature[6] = {1, 'C', 'D', '0', '0', '1'};
    std::memcpy(&data[16 * 2048], signature, 6);
    const std::string path = Home() + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return path;
}

struct Rig {
    ComPtr<SimulatedDrive> drive;
    ComPtr<TDeviceHelper> helper;
    explicit Rig(const test::SimulatedMedium& medium) {
        drive = new SimulatedDrive("/dev/sim0", Home() + "/disc.bin");
        drive->Insert(medium);
        helper = new TDeviceHelper;
        helper->AttachDeviceObject(drive.Get());
    }
    ComPtr<TDeviceDisc> Disc() { return helper->OpenDeviceDisc(); }
};

ComPtr<TImageDisc> Image(const std::string& path, TDiscImageFormat format = difTalverne) {
    ComPtr<TImageDisc> disc(new TImageDisc);
    disc->FileName = path;
    disc->Format = format;
    return disc;
}

HRESULT Copy(IDisc* from, IDisc* to, IStatusEvents* sink = nullptr) {
    ComPtr<TDiscCopier> copier(new TDiscCopier);
    copier->put_SrcDisc(from);
    copier->put_DstDisc(to);
    LONG cookie = -1;
    if (sink)
        copier->Status().Advise(sink, nullptr, &cookie);
    const HRESULT hr = copier->Start();
    if (sink)
        copier->Status().UnAdvise(cookie);
    return hr;
}

class Events : public fw::ComObject<IStatusEvents> {
public:
    HRESULT OvSize(LONG) override { return S_OK; }
    HRESULT Progress(LONG) override { return S_OK; }
    HRESULT StepProgress(LONG) override { return S_OK; }
    HRESULT StepSize(LONG) override { return S_OK; }
    HRESULT QueryTranslatedUserResponse(LONG, const OLECHAR*, VariantList*, VARIANT_BOOL*, LONG, LONG*) override {
        return S_OK;
    }
    HRESULT QueryUserResponse(LONG, LONG, const VariantList&, VariantList*, VARIANT_BOOL*, LONG, LONG*) override {
        return S_OK;
    }
    HRESULT SendEvent(LONG options, LONG code, const VariantList&) override {
        events.emplace_back(options, code);
        return S_OK;
    }
    HRESULT SendTranslatedEvent(LONG, const OLECHAR*) override { return S_OK; }
    HRESULT CanCancel(VARIANT_BOOL) override { return S_OK; }
    bool Has(LONG options, LONG code) const {
        return std::find(events.begin(), events.end(), std::make_pair(options, code)) != events.end();
    }
    std::vector<std::pair<LONG, LONG>> events;
};

TEST(Recorder, AnImageBurntToADvdReadsBackEqualInBlocksOfSixteen) {
    for (const auto& [kind, block] : {std::pair{MediumKind::kDVDR, 16}, std::pair{MediumKind::kCDR, 13}}) {
        SCOPED_TRACE(block);
        const std::string image = MakeImage(1000);
        Rig rig({kind, MediumState::kBlank});
        ASSERT_EQ(Copy(Image(image).Get(), rig.Disc().Get()), S_OK);
        // The drive got whole blocks, then the rest of the track.
        const auto sizes = rig.drive->WriteSizes();
        ASSERT_FALSE(sizes.empty());
        EXPECT_EQ(sizes.front(), block * 2048);
        EXPECT_EQ(sizes.back(), (1000 % block) * 2048);
        EXPECT_TRUE(test::RunTool({"cmp", image, rig.drive->DataFile()}).ok());
        EXPECT_FALSE(rig.drive->Locked());
        const auto medium = rig.drive->Medium();
        EXPECT_EQ(medium.disc_status, ddsUnrecordable);
        // Read back through the layer into an image of its own.
        const std::string back = Home() + "/back.iso";
        ASSERT_EQ(Copy(rig.Disc().Get(), Image(back, difISO).Get()), S_OK);
        EXPECT_TRUE(test::RunTool({"cmp", image, back}).ok());
        const auto log = rig.drive->Log();
        EXPECT_NE(std::find(log.begin(), log.end(), "Write 8040"), log.end());
    }
}

TEST(Recorder, AUsedRewritableIsErasedFirst) {
    Clock::SetSpeed(100);  // the erase polls once a second
    Rig rig({MediumKind::kCDRW, MediumState::kUsed});
    auto disc = rig.Disc();
    ComPtr<Events> events(new Events);
    LONG cookie = -1;
    disc->Display().Advise(events.Get(), nullptr, &cookie);
    ASSERT_EQ(Copy(Image(MakeImage(200)).Get(), disc.Get()), S_OK);
    EXPECT_TRUE(events->Has(6, kEventEraseFirst));
    EXPECT_TRUE(events->Has(10, kEventEraseFirst));
    EXPECT_FALSE(events->Has(6, kEventEraseSecond));
    const auto log = rig.drive->Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "StartErase 2"), log.end());
}

TEST(Recorder, AMediumThatNeverBlanksFailsAfterThreeErases) {
    test::SimulatedMedium medium{MediumKind::kDVDRW, MediumState::kUsed};
    medium.never_blanks = true;
    Clock::SetSpeed(100);
    Rig rig(medium);
    auto disc = rig.Disc();
    ComPtr<Events> events(new Events);
    LONG cookie = -1;
    disc->Display().Advise(events.Get(), nullptr, &cookie);
    EXPECT_EQ(static_cast<DWORD>(disc->Open(damWriteSequential)), 0x85101501u);
    EXPECT_TRUE(events->Has(6, kEventEraseThird));
    // The third attempt erases fully.
    const auto log = rig.drive->Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "StartErase 5"), log.end());
}

TEST(Recorder, AudioTracksKeepTheirGapsAndCDText) {
    Rig rig({MediumKind::kCDR, MediumState::kBlank});
    {
        auto disc = rig.Disc();
        ASSERT_EQ(disc->Open(damWriteSequential), S_OK);
        disc->HasCDText = true;
        disc->CDTextObject().Title = u"Album";
        disc->CDTextObject().Performer = u"Band";
        const LONG gaps[2][2] = {{150, 0}, {0, 150}};
        for (int t = 0; t < 2; ++t) {
            TDiscTrack& track = disc->InternalAddTrack();
            track.SectorMode = smCDDA_RAW;
            track.Length = 300;
            track.PreGapLength = gaps[t][0];
            track.PostGapLength = gaps[t][1];
            track.CDTextObject().Title = t == 0 ? u"First" : u"Second";
        }
        ASSERT_EQ(disc->Commit(), S_OK);
        std::vector<BYTE> audio(300 * 2352, 0x21);
        for (auto& track : disc->Tracks) {
            ASSERT_EQ(track->Open(), S_OK);
            track->Stream()->WriteBuffer(audio.data(), static_cast<int64_t>(audio.size()));
            ASSERT_EQ(track->Close(), S_OK);
        }
        ASSERT_EQ(disc->Close(VARIANT_FALSE), S_OK);
    }
    const auto tracks = rig.drive->Tracks();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].pre_gap, 150);
    EXPECT_EQ(tracks[0].post_gap, 0);
    EXPECT_EQ(tracks[1].pre_gap, 0);
    EXPECT_EQ(tracks[1].post_gap, 150);
    // The packs on the medium carry valid CRCs.
    const auto text = rig.drive->CDText();
    ASSERT_GT(text.size(), 4u + 18u);
    for (size_t at = 4; at + 18 <= text.size(); at += 18)
        EXPECT_EQ(CDTextCrc(&text[at]), text[at + 16] << 8 | text[at + 17]);
    auto disc = rig.Disc();
    ASSERT_EQ(disc->Open(damRead), S_OK);
    ASSERT_EQ(disc->Tracks.size(), 2u);
    EXPECT_TRUE(disc->HasCDText);
    EXPECT_EQ(disc->CDTextObject().Title, u"Album");
    EXPECT_EQ(disc->Tracks[1]->CDTextObject().Title, u"Second");
    EXPECT_EQ(disc->Tracks[1]->SectorMode, smCDDA_RAW);
    EXPECT_EQ(disc->Tracks[1]->PostGapLength, 150);
    disc->Close(VARIANT_FALSE);
}

TEST(Recorder, AnInjectedWriteErrorReachesTheCallerAndTheDriveIsReleased) {
    Rig rig({MediumKind::kDVDR, MediumState::kBlank});
    rig.drive->FailAt("WriteData", 5, kDevMediumError);
    const HRESULT hr = Copy(Image(MakeImage(1000)).Get(), rig.Disc().Get());
    EXPECT_EQ(static_cast<DWORD>(hr), 0x85002000u + kDevMediumError);
    EXPECT_FALSE(rig.drive->Locked());
    const auto log = rig.drive->Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "Write 8030"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "Write 8020"), log.end());
}

TEST(Recorder, AnOpenTrackIsPaddedToTheWriteUnitBeyondOneBlock) {
    // 13-sector blocks and a 32-sector write unit: the padding is longer than a block.
    test::SimulatedMedium medium{MediumKind::kCDR, MediumState::kBlank};
    medium.blocking_factor = 32;
    Rig rig(medium);
    auto disc = rig.Disc();
    ASSERT_EQ(disc->Open(damWriteSequential), S_OK);
    TDiscTrack& track = disc->InternalAddTrack();
    ASSERT_EQ(disc->Commit(), S_OK);
    ASSERT_EQ(track.Open(), S_OK);
    std::vector<BYTE> data(20 * 2048, 0x33);
    track.Stream()->WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    ASSERT_EQ(track.Close(), S_OK);
    EXPECT_EQ(track.Length, 20);
    EXPECT_EQ(static_cast<TDeviceTrack&>(track).PaddingLength, 12);
    const auto sizes = rig.drive->WriteSizes();
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], 13 * 2048);
    EXPECT_EQ(sizes[1], 19 * 2048);
    ASSERT_EQ(disc->Close(VARIANT_FALSE), S_OK);
}

TEST(Recorder, TheSimulatedDriveRefusesCommandsOutOfOrder) {
    ComPtr<SimulatedDrive> drive(new SimulatedDrive("/dev/sim0", Home() + "/disc.bin"));
    drive->Insert({MediumKind::kDVDR, MediumState::kBlank});
    TWriteCommand command;
    command.code = kCmdLeadIn;
    EXPECT_EQ(drive->ExecuteCommand(&command), kDevSequenceError);
    BYTE block[2048] = {};
    EXPECT_EQ(drive->WriteData(block, 0, smMode1_ISO, 2048, 0, 0), kDevSequenceError);
    command.code = kCmdEndDisc;
    EXPECT_EQ(drive->ExecuteCommand(&command), kDevSequenceError);
    drive->SetDriveLock(kLockDrive);
    EXPECT_EQ(drive->LoadEject(true), kDevIllegalRequest);
    drive->SetDriveLock(kUnlockDrive);
    EXPECT_EQ(drive->LoadEject(true), kDevOk);
    EXPECT_EQ(drive->TestUnitReady(), kUnitNoMedium);
}

TEST(Recorder, WriteMethodAndSpeedFollowTheSettings) {
    Rig rig({MediumKind::kCDR, MediumState::kBlank});
    auto disc = rig.Disc();
    EXPECT_EQ(disc->GetCurrentWriteMethod(), 1);  // disc-at-once before track-at-once
    disc->WriteSettings->Speed = -50;
    TSpeedRecord speeds;
    rig.drive->GetWriteSpeeds(&speeds);
    EXPECT_EQ(disc->GetWriteSpeed(), speeds.speeds[3]);
    disc->WriteSettings->Method = dwmRestrictedOVR;
    EXPECT_EQ(static_cast<DWORD>(disc->Open(damWriteSequential)), 0x85102034u);
}

TEST(Recorder, HelperNamesTheDriveAndReportsItsStatus) {
    Rig rig({MediumKind::kDVDR, MediumState::kBlank});
    EXPECT_EQ(rig.helper->DisplayName, "Simulate DISC RECORDER (/dev/sim0)");
    TDiscDeviceStatus status = ddsUnknown;
    rig.helper->get_Status(&status);
    EXPECT_EQ(status, ddsReady);
    rig.helper->MoveTray(VARIANT_FALSE);
    rig.helper->get_Status(&status);
    EXPECT_EQ(status, ddsNoMedium);
}

}  // namespace
}  // namespace fw::disc
