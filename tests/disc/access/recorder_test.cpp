/*
 * Burns to a simulated drive and checks the result from two sides: what the drive recorded (write
 * sizes, command log, tracks, lock) and what the disc layer reads back. Rig ties a drive with an
 * inserted medium to a device helper, and each call of its Disc opens a new device disc on that
 * same drive, so a medium written by one is read by the next. Later tests measure a blank's real
 * capacity and keep it in a media list in the registry. That list outlives a single test, so those
 * tests clear it first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "disc/access/device_disc.h"
#include "disc/access/disc_copier.h"
#include "disc/access/image_disc.h"
#include "platform/system/clock.h"
#include "platform/system/registry.h"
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
    // The medium is inserted before the helper gets the drive, so the helper never meets an empty
    // one. The drive writes its data to disc.bin in the home folder, where a test can compare it
    // directly.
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

// Start does all the work in this call, so the sink is connected before it and disconnected after
// it. Without a sink the copy simply runs unobserved.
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
    // Looks for the exact pair of option and code, because the same code is sent with different
    // options during one operation.
    bool Has(LONG options, LONG code) const {
        return std::find(events.begin(), events.end(), std::make_pair(options, code)) != events.end();
    }
    std::vector<std::pair<LONG, LONG>> events;
};

TEST(Recorder, AnImageBurntToADvdReadsBackEqualInBlocksOfSixteen) {
    // The length is chosen so that neither block size divides it: 1000 leaves 8 sectors after 62
    // blocks of 16, and 12 after 76 blocks of 13. With an even division the last write would be a
    // full block and the check of the remainder would fail.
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
        // A new device disc is opened here, so its tracks come from the medium and not from what
        // the writing disc still knew.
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
    // The sink is connected to the disc's own display, not to the copier's, since the erase is
    // carried out and reported by the disc.
    disc->Display().Advise(events.Get(), nullptr, &cookie);
    ASSERT_EQ(Copy(Image(MakeImage(200)).Get(), disc.Get()), S_OK);
    EXPECT_TRUE(events->Has(6, kEventEraseFirst));
    EXPECT_TRUE(events->Has(10, kEventEraseFirst));
    // One erase was enough, so no event for a second attempt may appear; the next test covers a
    // medium on which the erase does not help.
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
    // Opening for writing does the erasing itself, so no copy is needed to reach the failure.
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
        // Each row is the pre-gap and the post-gap. The two tracks use opposite settings, so a
        // swap of the fields or of the tracks would be noticed.
        const LONG gaps[2][2] = {{150, 0}, {0, 150}};
        for (int t = 0; t < 2; ++t) {
            TDiscTrack& track = disc->InternalAddTrack();
            track.SectorMode = smCDDA_RAW;
            track.Length = 300;
            track.PreGapLength = gaps[t][0];
            track.PostGapLength = gaps[t][1];
            track.CDTextObject().Title = t == 0 ? u"First" : u"Second";
        }
        // The layout and the CD-Text are complete before Commit, and the tracks are opened only
        // after it. The data written next fills each track exactly: 300 sectors of 2352 bytes.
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
    // The packs follow a header of 4 bytes and take 18 bytes each, so they start at 4, 22, 40 and
    // so on. The last two bytes of a pack hold its CRC with the high byte first. The size check
    // above guarantees that at least one pack is tested.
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

// An open disc holds the login manager's lock against sleep, when its settings ask for it, until it
// is closed.
TEST(Recorder, TheMachineIsKeptAwakeWhileADiscIsOpen) {
    Rig rig({MediumKind::kCDR, MediumState::kBlank});
    auto disc = rig.Disc();
    ASSERT_EQ(disc->Open(damWriteSequential), S_OK);
    EXPECT_TRUE(disc->PowerWindow);
    disc->Close(VARIANT_TRUE);
    EXPECT_FALSE(disc->PowerWindow);
    // The setting is read when the disc is opened, so the change shows at the next Open. That the
    // same blank can be opened again follows from the earlier close, which ended the session with
    // nothing written.
    ASSERT_EQ(disc->WriteSettings->put_HandlePowerManagement(VARIANT_FALSE), S_OK);
    ASSERT_EQ(disc->Open(damWriteSequential), S_OK);
    EXPECT_FALSE(disc->PowerWindow);
    disc->Close(VARIANT_TRUE);
}

TEST(Recorder, AnInjectedWriteErrorReachesTheCallerAndTheDriveIsReleased) {
    Rig rig({MediumKind::kDVDR, MediumState::kBlank});
    // The image needs 63 writes in blocks of 16 sectors, so an error set with a count of 5 strikes
    // well inside the data.
    rig.drive->FailAt("WriteData", 5, kDevMediumError);
    const HRESULT hr = Copy(Image(MakeImage(1000)).Get(), rig.Disc().Get());
    // The layer reports a drive error by adding the drive's own code to a fixed base, so the
    // caller can still tell which error it was.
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
    // The track gets no length, which leaves it open: its length is counted from the data written,
    // and the padding is worked out when it is closed.
    TDiscTrack& track = disc->InternalAddTrack();
    ASSERT_EQ(disc->Commit(), S_OK);
    ASSERT_EQ(track.Open(), S_OK);
    std::vector<BYTE> data(20 * 2048, 0x33);
    track.Stream()->WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    ASSERT_EQ(track.Close(), S_OK);
    EXPECT_EQ(track.Length, 20);
    // The 20 sectors are filled up to the next multiple of 32, so 12 are added. They are kept in a
    // field of their own, and Length still tells how much real data there is.
    EXPECT_EQ(static_cast<TDeviceTrack&>(track).PaddingLength, 12);
    const auto sizes = rig.drive->WriteSizes();
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[0], 13 * 2048);
    // After the first block of 13 sectors, 7 are left over. They go out together with the 12
    // sectors of padding in one write of 19, which is longer than a block, so the buffer has to
    // have room for that.
    EXPECT_EQ(sizes[1], 19 * 2048);
    ASSERT_EQ(disc->Close(VARIANT_FALSE), S_OK);
}

// Checks the simulation itself. The other tests conclude from a successful burn that the layer
// sent its commands in the right order, and that holds only if the drive rejects a wrong one.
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
    // While the lock is set the tray does not open; once it is lifted the same call succeeds and
    // the drive reports that it has no medium.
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
    // A negative speed is not taken literally: here -50 selects the entry at index 3 of the
    // drive's own table. The expected value comes from that table, so the test does not depend on
    // its numbers.
    disc->WriteSettings->Speed = -50;
    TSpeedRecord speeds;
    rig.drive->GetWriteSpeeds(&speeds);
    EXPECT_EQ(disc->GetWriteSpeed(), speeds.speeds[3]);
    // Restricted overwrite does not exist for a CD-R. The setting itself is accepted, and the
    // refusal comes when the disc is opened.
    disc->WriteSettings->Method = dwmRestrictedOVR;
    EXPECT_EQ(static_cast<DWORD>(disc->Open(damWriteSequential)), 0x85102034u);
}

TEST(Recorder, HelperNamesTheDriveAndReportsItsStatus) {
    Rig rig({MediumKind::kDVDR, MediumState::kBlank});
    EXPECT_EQ(rig.helper->DisplayName, "Simulate DISC RECORDER (/dev/sim0)");
    TDiscDeviceStatus status = ddsUnknown;
    rig.helper->get_Status(&status);
    EXPECT_EQ(status, ddsReady);
    // VARIANT_FALSE opens the tray, which takes the medium out of the simulated drive, and the
    // next status has to notice it.
    rig.helper->MoveTray(VARIANT_FALSE);
    rig.helper->get_Status(&status);
    EXPECT_EQ(status, ddsNoMedium);
}

}  // namespace
}  // namespace fw::disc

namespace fw::disc {
namespace {

// Answers the drive's questions as a user would: names the medium, and keeps or tests again a
// capacity already known.
class Answers : public fw::ComObject<IStatusEvents> {
public:
    explicit Answers(LONG keep_answer) : _keep_answer(keep_answer) {}
    HRESULT OvSize(LONG) override { return S_OK; }
    HRESULT Progress(LONG) override { return S_OK; }
    HRESULT StepProgress(LONG) override { return S_OK; }
    HRESULT StepSize(LONG) override { return S_OK; }
    HRESULT QueryTranslatedUserResponse(LONG, const OLECHAR*, VariantList*, VARIANT_BOOL*, LONG, LONG*) override {
        return S_OK;
    }
    // The code is recorded before the answer, so a test can also prove that a question was never
    // asked. A question for the medium's name gets two texts and the value 1; for other questions
    // the answer given to the constructor is returned. Setting handled tells the caller that there
    // was a reply.
    HRESULT QueryUserResponse(LONG, LONG code, const VariantList& params, VariantList* responses,
                              VARIANT_BOOL* handled, LONG, LONG* value) override {
        asked.push_back(code);
        *handled = VARIANT_TRUE;
        if (code == kQueryMediumName) {
            named = params;
            responses->assign({COleVariant("Maker"), COleVariant("80 min")});
            *value = 1;
        } else {
            *value = _keep_answer;
        }
        return S_OK;
    }
    HRESULT SendEvent(LONG, LONG, const VariantList&) override { return S_OK; }
    HRESULT SendTranslatedEvent(LONG, const OLECHAR*) override { return S_OK; }
    HRESULT CanCancel(VARIANT_BOOL) override { return S_OK; }
    std::vector<LONG> asked;
    VariantList named;

private:
    LONG _keep_answer;
};

// To be called first in each test that uses the media list: an entry left by an earlier test would
// be found again and change which questions are asked.
void ForgetMedia() {
    RegDeleteTree(HKEY_LOCAL_MACHINE, TMediaDataBase::kKeyPath);
}

// Returns nullopt both for an unknown medium and for one without that value, so a test can use it
// to prove that nothing was stored. The key is closed on either outcome of the query.
std::optional<DWORD> StoredNumber(const std::string& medium, const char* name) {
    HKEY key = nullptr;
    const std::string path = std::string(TMediaDataBase::kKeyPath) + "\\" + medium;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0, value = 0, size = sizeof value;
    const bool found = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found ? std::optional<DWORD>(value) : std::nullopt;
}

// Counts complete lines, so a command that is logged with an argument has to be given with it.
long Count(const std::vector<std::string>& log, const std::string& line) {
    return std::count(log.begin(), log.end(), line);
}

TEST(Recorder, ATestWriteFindsWhatABlankTakesAndTheMediaListKeepsIt) {
    ForgetMedia();
    // An 80-minute CD-R that takes 10,000 sectors more than it reports.
    test::SimulatedMedium medium{MediumKind::kCDR, MediumState::kBlank};
    // Makes the true end 369847 sectors, while the medium goes on reporting 359847.
    medium.writable = 359847 + 10000;
    Rig rig(medium);
    ComPtr<Answers> user(new Answers(7));
    LONG cookie = -1;
    rig.helper->Display().Advise(user.Get(), nullptr, &cookie);
    ASSERT_EQ(rig.helper->DetermineCapacity(), S_OK);
    // One simulated write ran into the medium's true end; nothing was kept on it.
    const auto log = rig.drive->Log();
    EXPECT_EQ(Count(log, "Write 8010"), 1);
    EXPECT_TRUE(rig.drive->Tracks().empty());
    EXPECT_EQ(rig.drive->Medium().disc_status, ddsBlankDisc);
    EXPECT_FALSE(rig.drive->Locked());
    // With an empty list there is nothing to keep or to test again, so the name is the only
    // question.
    ASSERT_EQ(user->asked, (std::vector<LONG>{kQueryMediumName}));
    ASSERT_EQ(user->named.size(), 3u);
    EXPECT_EQ(BstrToUtf8(user->named[1].bstrVal), "CD-R");
    const LONG found = user->named[2].lVal;
    EXPECT_GT(found, 359847);
    EXPECT_LE(found, medium.writable - 16);
    // The result may stay between 16 and 48 sectors short of the true end, so anything from 369799
    // to 369831 is accepted.
    EXPECT_GE(found, medium.writable - 48);
    // Kept under the names the user gave, with the lead-in time and the reported length.
    EXPECT_EQ(StoredNumber("Maker_80 min", "DeterminedLength"), static_cast<DWORD>(found));
    // The time 97:26:66 is packed into one number with the minutes, seconds and frames in a byte
    // each: 97 * 65536 + 26 * 256 + 66 = 6363714.
    EXPECT_EQ(StoredNumber("Maker_80 min", "LeadInStart"), 97u * 65536 + 26 * 256 + 66);
    EXPECT_EQ(StoredNumber("Maker_80 min", "Length"), 359847u);
    // Writing directly, a disc of that kind offers what the test found.
    rig.helper->WriteSettings().UseDirectWrite = VARIANT_TRUE;
    LONG capacity = 0;
    ASSERT_EQ(rig.Disc()->get_Capacity(&capacity), S_OK);
    EXPECT_EQ(capacity, found);
    // Turning direct writing off brings back the reported capacity, though the larger one is still
    // stored, so the list is consulted only in that mode.
    rig.helper->WriteSettings().UseDirectWrite = VARIANT_FALSE;
    ASSERT_EQ(rig.Disc()->get_Capacity(&capacity), S_OK);
    EXPECT_EQ(capacity, 359847);
    // Asked again, the user keeps the stored capacity and nothing is written.
    ASSERT_EQ(rig.helper->DetermineCapacity(), S_OK);
    EXPECT_EQ(user->asked.back(), kQueryKeepCapacity);
    EXPECT_EQ(Count(rig.drive->Log(), "Write 8010"), 1);
    rig.helper->Display().UnAdvise(cookie);
}

TEST(Recorder, AMediumThatTakesLessThanItReportsIsTestedTwiceAndNotKept) {
    ForgetMedia();
    test::SimulatedMedium medium{MediumKind::kCDR, MediumState::kBlank};
    medium.writable = 300000;
    Rig rig(medium);
    ComPtr<Answers> user(new Answers(6));
    LONG cookie = -1;
    rig.helper->Display().Advise(user.Get(), nullptr, &cookie);
    ASSERT_EQ(rig.helper->DetermineCapacity(), S_OK);
    // The first result lies below the 359847 sectors that the medium reports, so the test is
    // repeated. The second gives no more, and the call still returns S_OK; only the list shows
    // that nothing was stored.
    EXPECT_EQ(Count(rig.drive->Log(), "Write 8010"), 2);
    EXPECT_TRUE(user->asked.empty());
    EXPECT_EQ(StoredNumber("Maker_80 min", "DeterminedLength"), std::nullopt);
    EXPECT_FALSE(rig.drive->Locked());
    rig.helper->Display().UnAdvise(cookie);
}

TEST(Recorder, TheMediaListMatchesByLeadInTimeOrElseByLength) {
    ForgetMedia();
    // Converts minutes, seconds and frames to a sector number: 97:26:66 is 5846 seconds, times 75
    // plus 66 is 438516, and less the 150 sectors before sector 0 it is 438366.
    const LONG lead_in_97 = (97 * 60 + 26) * 75 + 66 - 150;
    const LONG lead_in_66 = (66 * 60) * 75 - 150;
    TMediaDataBase::Store(lead_in_97, 359847, {"A", "one", 360500});
    TMediaDataBase::Store(lead_in_66, 333000, {"B", "two", 334000});
    EXPECT_EQ(StoredNumber("B_two", "LeadInStart"), std::nullopt);  // only minutes 96 and 97 are kept
    struct Case {
        LONG lead_in, capacity;
        const char* found;
    } cases[] = {
        {lead_in_97, 359847, "A_one"},
        {lead_in_97, 100000, "A_one"},  // the lead-in time alone tells the kind
        {lead_in_66, 333000, "B_two"},
        {lead_in_66 + 75, 333000, "B_two"},  // outside 96 and 97 the length tells
        {lead_in_66, 359000, ""},
        {0, 359847, "A_one"},
    };
    // Each case asks both ways into the list. Find returns the entry's key, while Load takes a
    // medium's details and fills a record, and both have to agree on whether there is a match.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found);
        EXPECT_EQ(TMediaDataBase::Find(c.lead_in, c.capacity), c.found);
        TMediumInfo info;
        info.lead_in_start = c.lead_in;
        info.capacity = c.capacity;
        TMediaDataBase::Record record;
        EXPECT_EQ(TMediaDataBase::Load(info, &record), *c.found != 0);
        if (*c.found) {
            EXPECT_EQ(record.determined_length, std::string(c.found) == "A_one" ? 360500 : 334000);
        }
    }
    // Storing a known medium again updates its own entry.
    TMediaDataBase::Store(lead_in_97, 359847, {"C", "three", 361000});
    EXPECT_EQ(StoredNumber("A_one", "DeterminedLength"), 361000u);
    EXPECT_EQ(StoredNumber("C_three", "DeterminedLength"), std::nullopt);
}

}  // namespace
}  // namespace fw::disc

namespace fw::disc {
namespace {

TEST(Recorder, AnOverwritableDvdIsWrittenInPlaceAndReadsBackEqual) {
    const std::string image = MakeImage(1000);
    // Both states are tried because a used medium of this kind is simply written over, unlike the
    // used CD-RW above, which has to be erased first.
    for (const auto state : {MediumState::kBlank, MediumState::kUsed}) {
        SCOPED_TRACE(static_cast<int>(state));
        Rig rig({MediumKind::kDVDPRW, state});
        ASSERT_EQ(Copy(Image(image).Get(), rig.Disc().Get()), S_OK);
        const auto log = rig.drive->Log();
        // Restricted overwrite: the random commands, no sequential session, no erase.
        for (const char* command : {"Write 8110", "Write 8140", "Write 8160", "Write 8190", "Write 8150", "Write 8120"})
            EXPECT_EQ(Count(log, command), 1) << command;
        EXPECT_EQ(Count(log, "Write 8010"), 0);
        EXPECT_EQ(Count(log, "Write 8040"), 0);
        // Here only the start of the line is compared, since an erase is logged with its kind
        // after the name and none of the kinds may appear.
        EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.rfind("StartErase", 0) == 0; }), 0);
        EXPECT_FALSE(rig.drive->Locked());
        const auto sizes = rig.drive->WriteSizes();
        ASSERT_FALSE(sizes.empty());
        EXPECT_EQ(sizes.front(), 16 * 2048);
        const auto tracks = rig.drive->Tracks();
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_EQ(tracks[0].start, 0);
        // The length is that of the image, although 1000 is not a multiple of the 16 sectors in a
        // block, so the remainder was not rounded up in the track's length.
        EXPECT_EQ(tracks[0].length, 1000);
        const std::string back = Home() + "/back.iso";
        ASSERT_EQ(Copy(rig.Disc().Get(), Image(back, difISO).Get()), S_OK);
        EXPECT_TRUE(test::RunTool({"cmp", image, back}).ok());
    }
}

}  // namespace
}  // namespace fw::disc
