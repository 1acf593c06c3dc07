#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "disc/access/burn_device_manager.h"
#include "disc/access/burn_library.h"
#include "disc/access/cd_text.h"
#include "disc/access/device_disc.h"
#include "disc/access/disc_base.h"
#include "disc/access/disc_builder.h"
#include "disc/access/disc_copier.h"
#include "disc/access/image_disc.h"
#include "disc/access/toc_recorder.h"
#include "support/fake_burn_library.h"
#include "support/run_tool.h"

namespace fw::disc {
namespace {

using test::FakeBurnLibrary;

// Track modes as the fake library records them. The tests compare the whole value, so an extra
// flag bit on a track would fail them too.
constexpr int kAudio = 1 << 6, kMode1 = 1 << 2;

// A recorder at /dev/sr0 on the optical-disc library, as the layer finds it.
struct Burner {
    // Declared before the builder so that it outlives it: the layer still calls the library while
    // it lets the drive go.
    FakeBurnLibrary library;
    ComPtr<TDiscBuilder> builder;
    explicit Burner(const FakeBurnLibrary::Medium& medium) {
        library.AddDrive("/dev/sr0", &medium);
        builder = new TDiscBuilder;
        builder->InitializeWith(CreateBurnDeviceManager({"/dev/sr0"}).Get(), ditAny);
    }
    // Lets go of the layer's drive while the fake library still stands.
    ~Burner() { builder.Reset(); }
    // The tests call this once to write and again to read; at(0) throws if the builder found no
    // drive.
    ComPtr<TDeviceDisc> Disc() { return builder->Devices().at(0)->OpenDeviceDisc(); }
    std::vector<FakeBurnLibrary::Session> Sessions() const { return library.Sessions("/dev/sr0"); }
    // True once the log has a line that starts with "write"; rfind with position 0 can match at
    // the start alone, so "write" later in a line does not count.
    bool Wrote() const {
        const auto log = library.Log();
        return std::any_of(log.begin(), log.end(),
                           [](const std::string& line) { return line.rfind("write", 0) == 0; });
    }
};

// Test bytes that tell sectors and tracks apart. As 2048 * 7 is a multiple of 256, i * 7 alone
// would make 2048-byte sectors identical; i / 2048 shifts each by one. With seed 0, byte 0 is 0
// and byte 2048 is 14336 + 1, which truncates to 1. The seed moves the start by 31, so tracks with
// seeds 1 and 2 begin with 31 and 62.
std::vector<BYTE> Pattern(size_t bytes, int seed) {
    std::vector<BYTE> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<BYTE>(i * 7 + static_cast<size_t>(seed) * 31 + i / 2048);
    return data;
}

// Writes `data` as one Mode 1 data track, sequentially, and closes the disc.
void WriteDataDisc(Burner& burner, const std::vector<BYTE>& data, bool eject_after_writing = false) {
    auto disc = burner.Disc();
    if (eject_after_writing)
        disc->WriteSettings->EjectAfterWrite = true;
    ASSERT_EQ(disc->Open(damWriteSequential), S_OK);
    TDiscTrack& track = disc->InternalAddTrack();
    track.SectorMode = smMode1_ISO;
    track.Length = static_cast<LONG>(data.size() / 2048);
    // The layout is complete before this call; the track's stream is opened and filled only after
    // it has succeeded.
    ASSERT_EQ(disc->Commit(), S_OK);
    ASSERT_EQ(disc->Tracks[0]->Open(), S_OK);
    disc->Tracks[0]->Stream()->WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    ASSERT_EQ(disc->Tracks[0]->Close(), S_OK);
    ASSERT_EQ(disc->Close(VARIANT_FALSE), S_OK);
}

TEST(BurnDrive, AnAudioCdKeepsItsCdTextPregapsAndCatalogNumber) {
    Burner burner({});
    // 300 and 450 sectors of 2352 bytes, with different seeds so that swapped tracks would show.
    std::vector<std::vector<BYTE>> audio{Pattern(300 * 2352, 1), Pattern(450 * 2352, 2)};
    {
        auto disc = burner.Disc();
        ASSERT_EQ(disc->Open(damWriteSequential), S_OK);
        disc->HasCDText = true;
        disc->CDTextObject().Title = u"Album";
        disc->CDTextObject().Performer = u"Band";
        // Thirteen digits; the initializer fills the rest of the array with zeros, which ends the
        // text.
        BYTE upc[16] = "4006381333931";
        ASSERT_EQ(disc->SetUPC(upc), S_OK);
        // Pregap and postgap of each track, in sectors: 150 and 0 for the first, 75 and 150 for
        // the second.
        const LONG gaps[2][2] = {{150, 0}, {75, 150}};
        for (int t = 0; t < 2; ++t) {
            TDiscTrack& track = disc->InternalAddTrack();
            track.SectorMode = smCDDA_RAW;
            track.Length = static_cast<LONG>(audio[static_cast<size_t>(t)].size() / 2352);
            track.PreGapLength = gaps[t][0];
            track.PostGapLength = gaps[t][1];
            track.CDTextObject().Title = t == 0 ? u"First" : u"Second";
        }
        ASSERT_EQ(disc->Commit(), S_OK);
        for (size_t t = 0; t < 2; ++t) {
            ASSERT_EQ(disc->Tracks[t]->Open(), S_OK);
            disc->Tracks[t]->Stream()->WriteBuffer(audio[t].data(), static_cast<int64_t>(audio[t].size()));
            ASSERT_EQ(disc->Tracks[t]->Close(), S_OK);
        }
        // The disc object goes out of scope right after this, so the reading further down starts
        // from a newly opened one.
        ASSERT_EQ(disc->Close(VARIANT_FALSE), S_OK);
    }
    const auto sessions = burner.Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    const auto& session = sessions[0];
    EXPECT_TRUE(session.disc_at_once);
    EXPECT_EQ(session.catalog, "4006381333931");
    ASSERT_EQ(session.tracks.size(), 2u);
    EXPECT_EQ(session.tracks[0].mode, kAudio);
    EXPECT_EQ(session.tracks[1].mode, kAudio);
    EXPECT_EQ(session.tracks[0].pregap, 150);
    EXPECT_EQ(session.tracks[1].pregap, 75);
    EXPECT_EQ(session.tracks[1].postgap, 150);
    // The first track starts at 0, its 150-sector pregap lying before that address. The second
    // follows the first's 300 sectors and its own 75-sector pregap, which gives 375.
    EXPECT_EQ(session.tracks[1].start, 300 + 75);
    EXPECT_TRUE(session.tracks[0].bytes == audio[0]);
    EXPECT_TRUE(session.tracks[1].bytes == audio[1]);
    // The lead-in holds the texts of the disc and of each track.
    ASSERT_FALSE(session.cd_text.empty());
    // The library gets the bare packs, while CreateFromPacks expects four bytes before them. The
    // first two hold the packs' length, high byte first and without the four bytes themselves: 288
    // bytes of packs would give 0x01, 0x20.
    std::vector<BYTE> buffer{static_cast<BYTE>(session.cd_text.size() >> 8),
                             static_cast<BYTE>(session.cd_text.size()), 0, 0};
    buffer.insert(buffer.end(), session.cd_text.begin(), session.cd_text.end());
    TCDTextProperties text;
    text.CreateFromPacks(buffer.data(), static_cast<int>(buffer.size()));
    // Index 0 is the disc itself; tracks count from 1.
    EXPECT_EQ(text.GetTitle(0), "Album");
    EXPECT_EQ(text.GetPerformer(0), "Band");
    EXPECT_EQ(text.GetTitle(1), "First");
    EXPECT_EQ(text.GetTitle(2), "Second");
    // The written disc reads as the two audio tracks where they were put.
    auto disc = burner.Disc();
    ASSERT_EQ(disc->Open(damRead), S_OK);
    ASSERT_EQ(disc->Tracks.size(), 2u);
    EXPECT_EQ(disc->Tracks[1]->SectorMode, smCDDA_RAW);
    // The position is where the track's audio starts, after the pregap, and so agrees with the
    // start the library recorded.
    EXPECT_EQ(disc->Tracks[1]->Position, 375);
    EXPECT_EQ(disc->Tracks[1]->Length, 450);
    disc->Close(VARIANT_FALSE);
}

// Two audio tracks, the first with an ISRC, the second with index marks 2 and 3.
LONG BurnMarkedTracks(Burner& burner, const char* isrc) {
    auto disc = burner.Disc();
    if (disc->Open(damWriteSequential) != S_OK)
        return -1;
    for (int t = 0; t < 2; ++t) {
        TDiscTrack& track = disc->InternalAddTrack();
        track.SectorMode = smCDDA_RAW;
        track.Length = 600;
        track.PreGapLength = 150;
    }
    BYTE code[16] = {};
    // At most 16 bytes are copied into a zeroed array, so a shorter code stays zero-terminated.
    std::memcpy(code, isrc, strnlen(isrc, 16));
    disc->Tracks[0]->SetISRC(code);
    // Offsets in sectors from the start of the track. The first entry is index 1 and has to be 0;
    // 225 and 385 become indexes 2 and 3, at 3 seconds and at 5 seconds and 10 frames.
    disc->Tracks[1]->Indexes = {0, 225, 385};
    // A refused layout ends here, before a stream is opened, and the caller gets the refusal
    // itself rather than the result of the close.
    if (const HRESULT committed = disc->Commit(); committed != S_OK) {
        disc->Close(VARIANT_TRUE);
        return committed;
    }
    const std::vector<BYTE> audio = Pattern(600 * 2352, 3);
    for (size_t t = 0; t < 2; ++t) {
        EXPECT_EQ(disc->Tracks[t]->Open(), S_OK);
        disc->Tracks[t]->Stream()->WriteBuffer(audio.data(), static_cast<int64_t>(audio.size()));
        EXPECT_EQ(disc->Tracks[t]->Close(), S_OK);
    }
    return disc->Close(VARIANT_FALSE);
}

TEST(BurnDrive, AnAudioCdKeepsItsTracksIsrcAndIndexMarksWhenTheDriveIsToldTo) {
    // The ISRC is written only when the drive's setting asks for it; the index marks are expected
    // either way.
    for (const bool write_isrc : {false, true}) {
        Burner burner({});
        // Set on the drive, before BurnMarkedTracks opens a disc on it.
        burner.builder->Devices().at(0)->WriteSettings().WriteISRC = write_isrc ? VARIANT_TRUE : VARIANT_FALSE;
        ASSERT_EQ(BurnMarkedTracks(burner, "DEA123456789"), S_OK) << write_isrc;
        const auto sessions = burner.Sessions();
        ASSERT_EQ(sessions.size(), 1u);
        ASSERT_EQ(sessions[0].tracks.size(), 2u);
        EXPECT_TRUE(sessions[0].disc_at_once);
        EXPECT_EQ(sessions[0].tracks[0].isrc, write_isrc ? "DEA123456789" : "") << write_isrc;
        EXPECT_TRUE(sessions[0].tracks[0].indexes.empty());
        EXPECT_EQ(sessions[0].tracks[1].isrc, "");
        EXPECT_EQ(sessions[0].tracks[1].indexes, (std::vector<int>{0, 225, 385}));
    }
}

TEST(BurnDrive, AMalformedIsrcOrIndexMarksFailBeforeTheFirstSector) {
    // In turn: one character short, with hyphens, in lower case, a digit in the country code, and
    // a letter in the closing digits.
    const char* const codes[] = {"DEA12345678", "DE-A12-34-56789", "dea123456789", "1EA123456789", "DEA12345678X"};
    for (const char* code : codes) {
        Burner burner({});
        // Switched on so that the code is one the drive would be asked to write.
        burner.builder->Devices().at(0)->WriteSettings().WriteISRC = VARIANT_TRUE;
        EXPECT_NE(BurnMarkedTracks(burner, code), S_OK) << code;
        EXPECT_FALSE(burner.Wrote()) << code;
        EXPECT_TRUE(burner.Sessions().empty()) << code;
    }
    // In turn: descending marks, a first mark that is not 0, the same mark twice, and a mark at
    // 600 in a track whose last sector is 599.
    const std::vector<std::vector<LONG>> marks = {{0, 385, 225}, {75, 225}, {0, 225, 225}, {0, 600}};
    for (const auto& list : marks) {
        Burner burner({});
        auto disc = burner.Disc();
        ASSERT_EQ(disc->Open(damWriteSequential), S_OK);
        TDiscTrack& track = disc->InternalAddTrack();
        track.SectorMode = smCDDA_RAW;
        track.Length = 600;
        track.Indexes = list;
        // The second mark identifies the failing list.
        EXPECT_NE(disc->Commit(), S_OK) << list[1];
        disc->Close(VARIANT_TRUE);
        EXPECT_FALSE(burner.Wrote());
    }
}

TEST(BurnDrive, ADataDiscWritesItsSectorsAndReadsThemBack) {
    Burner burner({});
    const std::vector<BYTE> data = Pattern(1000 * 2048, 3);
    ASSERT_NO_FATAL_FAILURE(WriteDataDisc(burner, data));
    const auto sessions = burner.Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    ASSERT_EQ(sessions[0].tracks.size(), 1u);
    EXPECT_EQ(sessions[0].tracks[0].mode, kMode1);
    // Neither was set on the disc, so neither may turn up in the session.
    EXPECT_TRUE(sessions[0].catalog.empty());
    EXPECT_TRUE(sessions[0].cd_text.empty());
    EXPECT_TRUE(sessions[0].tracks[0].bytes == data);

    auto disc = burner.Disc();
    ASSERT_EQ(disc->Open(damRead), S_OK);
    ASSERT_EQ(disc->Tracks.size(), 1u);
    ASSERT_EQ(disc->Tracks[0]->Open(), S_OK);
    std::vector<BYTE> read(data.size());
    disc->Tracks[0]->Stream()->ReadBuffer(read.data(), static_cast<int64_t>(read.size()));
    disc->Tracks[0]->Close();
    disc->Close(VARIANT_FALSE);
    EXPECT_TRUE(read == data);
}

// A write that the library ends is told with the library's own words for it, in one line.
TEST(BurnDrive, AWriteTheLibraryEndsIsToldInItsWords) {
    // A blank medium with room for 500 sectors. The track below has 600, so the write breaks off
    // partway, at sector 500.
    Burner burner({0x09, FakeBurnLibrary::Status::kBlank, 500});
    auto disc = burner.Disc();
    ASSERT_EQ(disc->Open(damWriteSequential), S_OK);
    TDiscTrack& track = disc->InternalAddTrack();
    track.SectorMode = smMode1_ISO;
    const std::vector<BYTE> data = Pattern(600 * 2048, 5);
    track.Length = static_cast<LONG>(data.size() / 2048);
    // The oversized track is still accepted here; the failure comes only with the writing.
    ASSERT_EQ(disc->Commit(), S_OK);
    ASSERT_EQ(disc->Tracks[0]->Open(), S_OK);
    disc->Tracks[0]->Stream()->WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    disc->Tracks[0]->Close();
    // The results of the stream and of the track's close are left unchecked above: the test
    // requires the failure to be reported by the disc's own close.
    const HRESULT hr = disc->Close(VARIANT_FALSE);
    ASSERT_TRUE(FAILED(hr));
    std::string reason;
    // OleCheck turns the failed result into an exception that carries the library's message.
    // Should it not throw, the reason stays empty and the search below fails.
    try {
        OleCheck(hr);
    } catch (const VornException& error) {
        reason = error.Reason;
    }
    EXPECT_NE(reason.find("the medium ends at sector 500"), std::string::npos) << reason;
    // The description has to start with the layer's own sentence, followed by the library's words,
    // with no line break in between.
    const std::string said = DescribeDiscResult(hr, reason);
    EXPECT_EQ(said.rfind("the disc could not be written or read: Write error", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), std::string::npos) << said;
    // A write that was broken off leaves no session behind.
    EXPECT_TRUE(burner.Sessions().empty());
}

// A disc written with "eject after writing" opens the tray once it is closed; closing the tray
// again finds the written disc.
TEST(BurnDrive, EjectAfterWritingOpensTheTray) {
    Burner burner({});
    const std::vector<BYTE> data = Pattern(100 * 2048, 4);
    ASSERT_NO_FATAL_FAILURE(WriteDataDisc(burner, data, true));
    const auto log = burner.library.Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "release /dev/sr0 and eject"), log.end());
    ICDRomDevice* drive = burner.builder->Devices().at(0)->DeviceObject();
    EXPECT_EQ(drive->TestUnitReady(), kUnitNoMedium);
    // LoadEject(false) closes the tray and takes the drive again; LoadEject(true) opens it.
    ASSERT_EQ(drive->LoadEject(false), 0);
    EXPECT_EQ(drive->TestUnitReady(), kUnitReady);
    ASSERT_EQ(burner.Sessions().size(), 1u);
    EXPECT_TRUE(burner.Sessions()[0].tracks.at(0).bytes == data);
}

// Stands where the recording program is started: the program's own reader reads the table of
// contents back while its data files exist.
class ShowingRunner : public ProgramRunner {
public:
    int Run(const std::vector<std::string>& arguments, std::string* output) override {
        // The parameter hides the member of the same name, hence `this->`.
        this->arguments = arguments;
        // The last argument is the path of the table of contents. It has to be read during this
        // call, and cdrdao's output is kept for the test.
        const auto shown = test::RunTool({"cdrdao", "show-toc", arguments.back()});
        read_back = shown.output;
        read_ok = shown.ok();
        // The caller may pass null when it does not want the output.
        if (output)
            *output = "written";
        return 0;
    }
    std::vector<std::string> arguments;
    std::string read_back;
    bool read_ok = false;
};

// A Video CD's image (one track of raw form-2 sectors) copied onto a real recorder goes to the
// recording program as raw mode-2 sectors; the optical-disc library writes nothing of it.
TEST(BurnDrive, AVideoCdImageGoesToTheRecordingProgramAsRawModeTwoSectors) {
    const std::string home = getenv("HOME");
    std::vector<BYTE> data(300 * 2352);
    for (int s = 0; s < 300; ++s) {
        BYTE* sector = &data[static_cast<size_t>(s) * 2352];
        // Sync pattern: ten 0xFF bytes between the zero bytes at 0 and 11.
        std::memset(sector + 1, 0xFF, 10);
        // The address in a sector's header counts from two seconds, 150 sectors, before the
        // program area.
        const int lba = s + 150;
        // Header addresses are binary-coded decimal, at 75 sectors a second and 4500 a minute.
        // Sector 299 has address 449, so 0 minutes, 5 seconds and 74 frames, stored as 0x00, 0x05,
        // 0x74.
        const auto bcd = [](int v) { return static_cast<BYTE>((v / 10) << 4 | (v % 10)); };
        sector[12] = bcd(lba / 4500);
        sector[13] = bcd(lba / 75 % 60);
        sector[14] = bcd(lba % 75);
        sector[15] = 2;
        // The subheader is stored twice, at bytes 16 and 20; its third byte is the submode, so
        // both copies carry the flag.
        sector[18] = sector[22] = 0x20;  // form 2
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the image is opened. The same holds for the cue sheet below.
    std::ofstream(home + "/videocd.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    std::ofstream(home + "/videocd.cue")
        << "FILE \"videocd.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
    auto runner = std::make_shared<ShowingRunner>();
    SetRecordingProgramRunner(runner);
    {
        Burner burner({});
        ComPtr<TImageDisc> source(new TImageDisc);
        source->FileName = home + "/videocd.cue";
        ComPtr<TDiscCopier> copier(new TDiscCopier);
        copier->put_SrcDisc(source.Get());
        copier->put_DstDisc(static_cast<IDisc*>(burner.Disc().Get()));
        EXPECT_EQ(copier->Start(), S_OK);
        EXPECT_FALSE(burner.Wrote());
        EXPECT_TRUE(burner.library.Grabbed("/dev/sr0"));  // taken again once the program is done
    }
    SetRecordingProgramRunner(nullptr);
    ASSERT_FALSE(runner->arguments.empty());
    // The fourth argument names the drive to record on.
    EXPECT_EQ(runner->arguments[3], "/dev/sr0");
    EXPECT_TRUE(runner->read_ok) << runner->read_back;
    EXPECT_NE(runner->read_back.find("TOC TYPE: CD_ROM_XA"), std::string::npos) << runner->read_back;
    EXPECT_NE(runner->read_back.find("TRACK  1  Mode MODE2_RAW"), std::string::npos) << runner->read_back;
    // 300 sectors at 75 a second are 4 seconds, so the whole track reached the table of contents.
    EXPECT_NE(runner->read_back.find("END    00:04:00(   300)"), std::string::npos) << runner->read_back;
}

// The back end's own commands, as the layer sends them for one session.
struct Session {
    TSessionLayout layout;
    std::vector<std::vector<BYTE>> tracks;
    std::vector<BYTE> packs;
    explicit Session(const std::vector<std::pair<LONG, LONG>>& kinds) {  // sector mode, sectors
        layout.track_count = static_cast<WORD>(kinds.size());
        for (size_t t = 0; t < kinds.size(); ++t) {
            layout.tracks[t].track_number = static_cast<WORD>(t + 1);
            layout.tracks[t].sector_mode = static_cast<BYTE>(kinds[t].first);
            layout.tracks[t].length = kinds[t].second;
            // By default the first track has the usual two seconds and later ones no gap at all;
            // tests that need other gaps change the layout afterwards.
            layout.tracks[t].pre_gap_length = t == 0 ? 150 : 0;
            // The track's index is the seed, which gives each track different bytes.
            tracks.push_back(Pattern(static_cast<size_t>(kinds[t].second * SectorSizeOf(kinds[t].first)),
                                     static_cast<int>(t)));
        }
    }
    void WithText() {
        TCDTextProperties text;
        text.SetTrackCount(layout.track_count);
        text.SetTitle(0, "Album");
        for (int t = 1; t <= layout.track_count; ++t)
            text.SetTitle(t, "Song " + std::to_string(t));
        // BuildPacks fills this buffer with a four-byte header followed by the packs. The layout
        // takes the packs alone, and their length from the header's first two bytes, high byte
        // first. Resizing `packs` later would leave the layout's pointer dangling.
        packs.assign(kCDTextBufferSize, 0);
        text.BuildPacks(packs.data());
        layout.cd_text = packs.data() + 4;
        layout.cd_text_length = static_cast<WORD>(packs[0] << 8 | packs[1]);
    }
};

// Hands the manager back through the parameter so that the caller holds it as long as the
// recorder. Returns null if there is no device or it has no recorder interface; callers assert on
// that, since ASSERT cannot be used here.
ComPtr<ICDRDevice> Recorder(ComPtr<IDiscMgr>& manager) {
    manager = CreateBurnDeviceManager({"/dev/sr0"});
    EXPECT_EQ(manager->InitializeManager(ditAny), S_OK);
    ComPtr<ICDRomDevice> device;
    EXPECT_EQ(manager->GetDevice(0, &device), S_OK);
    ComPtr<ICDRDevice> recorder;
    if (device)
        fw::Query<ICDRDevice>(device.Get(), &recorder);
    return recorder;
}

// The first failing command's result, 0 when the whole session was written.
LONG Record(ICDRDevice* recorder, LONG method, const Session& session) {
    TWriteCommand command;
    command.code = kCmdStartWrite;
    command.method = method;
    if (const LONG r = recorder->ExecuteCommand(&command))
        return r;
    // A fresh command each time, so that no field of the one before, such as the method or the
    // layout, is carried along.
    command = TWriteCommand{};
    command.code = kCmdLeadIn;
    command.layout = &session.layout;
    if (const LONG r = recorder->ExecuteCommand(&command))
        return r;
    for (size_t t = 0; t < session.tracks.size(); ++t) {
        for (WORD code : {kCmdPreGap, kCmdTrackStart}) {
            command = TWriteCommand{};
            command.code = code;
            if (const LONG r = recorder->ExecuteCommand(&command))
                return r;
        }
        const LONG mode = session.layout.tracks[t].sector_mode;
        const auto& bytes = session.tracks[t];
        // Sixteen sectors at a time. For 300 audio sectors that is 18 chunks of 37632 bytes and a
        // last one of 12 sectors, 28224 bytes, which the minimum below cuts to size.
        const LONG chunk = SectorSizeOf(mode) * 16;
        for (size_t at = 0; at < bytes.size(); at += static_cast<size_t>(chunk)) {
            const LONG n = static_cast<LONG>(std::min(bytes.size() - at, static_cast<size_t>(chunk)));
            if (const LONG r = recorder->WriteData(bytes.data() + at, -1, mode, n, 0, 0))
                return r;
        }
        command = TWriteCommand{};
        command.code = kCmdPostGap;
        if (const LONG r = recorder->ExecuteCommand(&command))
            return r;
    }
    for (WORD code : {kCmdCloseSession, kCmdEndDisc}) {
        command = TWriteCommand{};
        command.code = code;
        if (const LONG r = recorder->ExecuteCommand(&command))
            return r;
    }
    return 0;
}

TEST(BurnDrive, WhatTheLibraryRefusesFailsBeforeTheFirstSector) {
    using Status = FakeBurnLibrary::Status;
    Session broken_text({{smCDDA_RAW, 300}, {smCDDA_RAW, 300}});
    broken_text.WithText();
    // Past the four-byte header and the first 18-byte pack, byte 16 of a pack is the first of its
    // two checksum bytes. The layout points into this buffer, so the change reaches the copy in
    // the table too.
    broken_text.packs[4 + 18 + 16] ^= 0xFF;  // the second pack's checksum
    const struct {
        const char* name;
        FakeBurnLibrary::Medium medium;
        Session session;
        // The closed disc is tried with method 0, so that its refusal comes from the disc's state
        // and not from disc-at-once; the other cases use 1.
        LONG method;
        LONG result;
    } cases[] = {
        {"CD-Text whose checksum is wrong", {}, broken_text, 1, kDevIllegalRequest},
        {"disc-at-once after a first session",
         {0x09, Status::kAppendable},
         Session({{smMode1_ISO, 300}}),
         1,
         kDevIllegalRequest},
        {"a closed disc", {0x09, Status::kFull}, Session({{smMode1_ISO, 300}}), 0, kDevWriteProtected},
        {"audio on a DVD",
         {0x11, Status::kBlank, 2298496},
         Session({{smCDDA_RAW, 300}}),
         1,
         kDevIllegalRequest},
    };
    for (const auto& c : cases) {
        // Each case gets its own library, so neither log nor sessions carry over.
        FakeBurnLibrary library;
        library.AddDrive("/dev/sr0", &c.medium);
        ComPtr<IDiscMgr> manager;
        ComPtr<ICDRDevice> recorder = Recorder(manager);
        ASSERT_TRUE(recorder) << c.name;
        EXPECT_EQ(Record(recorder.Get(), c.method, c.session), c.result) << c.name;
        const auto log = library.Log();
        EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& line) {
            return line.rfind("write", 0) == 0;
        })) << c.name;
        EXPECT_TRUE(library.Sessions("/dev/sr0").empty()) << c.name;
        // Once the layer has recovered, the drive takes the next session as if nothing had been tried.
        TWriteCommand command;
        // Without a recovery in between, this would not show that the refused session has been put
        // away; the start command after it has to succeed on the same recorder.
        command.code = kCmdWriteRecover;
        EXPECT_EQ(recorder->ExecuteCommand(&command), 0) << c.name;
        command.code = kCmdStartWrite;
        EXPECT_EQ(recorder->ExecuteCommand(&command), 0) << c.name;
        // The recorder goes first, then the manager, both while the library still exists.
        recorder.Reset();
        manager.Reset();
    }
}

// Two seconds before the program area are the recorder's own; a first track's pregap beyond them
// is written, and the track starts after it.
TEST(BurnDrive, AFirstTrackKeepsItsLongerPregap) {
    FakeBurnLibrary library;
    const FakeBurnLibrary::Medium blank;
    library.AddDrive("/dev/sr0", &blank);
    ComPtr<IDiscMgr> manager;
    ComPtr<ICDRDevice> recorder = Recorder(manager);
    ASSERT_TRUE(recorder);
    Session session({{smCDDA_RAW, 100}, {smCDDA_RAW, 100}});
    // 150 sectors more than the recorder's own two seconds. Those 150 take up addresses 0 to 149,
    // so the first track starts at 150 and the second, without a gap, at 150 + 100 = 250.
    session.layout.tracks[0].pre_gap_length = 300;
    ASSERT_EQ(Record(recorder.Get(), 1, session), 0);
    const auto sessions = library.Sessions("/dev/sr0");
    ASSERT_EQ(sessions.size(), 1u);
    ASSERT_EQ(sessions[0].tracks.size(), 2u);
    EXPECT_TRUE(sessions[0].disc_at_once);
    EXPECT_EQ(sessions[0].tracks[0].pregap, 300);
    EXPECT_EQ(sessions[0].tracks[0].start, 150);
    EXPECT_EQ(sessions[0].tracks[1].start, 250);
}

TEST(BurnDrive, DataAndAudioOnOneDiscAreWrittenTrackAtOnce) {
    FakeBurnLibrary library;
    const FakeBurnLibrary::Medium blank;
    library.AddDrive("/dev/sr0", &blank);
    ComPtr<IDiscMgr> manager;
    ComPtr<ICDRDevice> recorder = Recorder(manager);
    ASSERT_TRUE(recorder);
    Session session({{smMode1_ISO, 300}, {smCDDA_RAW, 200}});
    session.layout.tracks[1].pre_gap_length = 150;  // the change of mode's two seconds
    // Disc-at-once is asked for, yet the session is accepted and written track-at-once, as the
    // check below shows.
    ASSERT_EQ(Record(recorder.Get(), 1, session), 0);
    const auto sessions = library.Sessions("/dev/sr0");
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_FALSE(sessions[0].disc_at_once);
    ASSERT_EQ(sessions[0].tracks.size(), 2u);
    EXPECT_EQ(sessions[0].tracks[0].mode, kMode1);
    EXPECT_EQ(sessions[0].tracks[1].mode, kAudio);
    // 300 data sectors and then the 150-sector pregap.
    EXPECT_EQ(sessions[0].tracks[1].start, 450);
    EXPECT_TRUE(sessions[0].tracks[0].bytes == session.tracks[0]);
    EXPECT_TRUE(sessions[0].tracks[1].bytes == session.tracks[1]);
}

// A drive that names no block type for disc-at-once is not offered that way, and a session asked
// of it so is refused before its first sector rather than written track-at-once without its CD-Text.
TEST(BurnDrive, AWayOfWritingTheDriveLacksIsNeitherOfferedNorTakenForAnother) {
    FakeBurnLibrary library;
    const FakeBurnLibrary::Medium blank;
    // The last argument makes this a drive without a block type for disc-at-once.
    library.AddDrive("/dev/sr0", &blank, false);
    ComPtr<IDiscMgr> manager;
    ComPtr<ICDRDevice> recorder = Recorder(manager);
    ASSERT_TRUE(recorder);
    ComPtr<ICDRomDevice> device;
    ASSERT_EQ(manager->GetDevice(0, &device), S_OK);
    TMediumInfo info;
    ASSERT_EQ(device->GetMediumInfo(&info, true), 0);
    // The lowest flag bit says that a method is offered. The array uses the same numbers as the
    // start command: 0 for track-at-once, 1 for disc-at-once.
    EXPECT_EQ(info.methods[0].flags & 1, 1);
    EXPECT_EQ(info.methods[1].flags & 1, 0);

    Session texted({{smCDDA_RAW, 300}, {smCDDA_RAW, 300}});
    texted.WithText();
    EXPECT_EQ(Record(recorder.Get(), 1, texted), kDevIllegalRequest);
    const auto log = library.Log();
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& line) { return line.rfind("write", 0) == 0; }));
    EXPECT_TRUE(library.Sessions("/dev/sr0").empty());

    // The refused session has to be recovered from before the same recorder can take the next one.
    TWriteCommand command;
    command.code = kCmdWriteRecover;
    ASSERT_EQ(recorder->ExecuteCommand(&command), 0);
    const Session plain({{smCDDA_RAW, 300}});
    ASSERT_EQ(Record(recorder.Get(), 0, plain), 0);
    const auto sessions = library.Sessions("/dev/sr0");
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_FALSE(sessions[0].disc_at_once);
    EXPECT_TRUE(sessions[0].tracks.at(0).bytes == plain.tracks[0]);
}

// Each time the drive is taken again (its tray closed, or after the recording program), its new
// description replaces the old one, and all are freed with the drive.
TEST(BurnDrive, ADriveTakenAgainHoldsOneDescription) {
    FakeBurnLibrary library;
    const FakeBurnLibrary::Medium blank;
    library.AddDrive("/dev/sr0", &blank);
    {
        ComPtr<IDiscMgr> manager;
        ComPtr<ICDRDevice> recorder = Recorder(manager);
        ComPtr<ICDRomDevice> device;
        ASSERT_EQ(manager->GetDevice(0, &device), S_OK);
        // Two rounds, so that descriptions that were not freed would add up: the first one plus
        // two more would make 3 held instead of 1.
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(device->LoadEject(true), 0);
            EXPECT_FALSE(library.Grabbed("/dev/sr0"));
            ASSERT_EQ(device->LoadEject(false), 0);
            EXPECT_TRUE(library.Grabbed("/dev/sr0"));
        }
        EXPECT_EQ(library.InfosHeld(), 1);
        TDeviceInfo info;
        // Asks for the identity after the old descriptions have been replaced, so the answer must
        // come from the one still held. Only the first four characters are compared.
        ASSERT_EQ(device->GetDeviceInfo(&info), 0);
        EXPECT_EQ(std::string(info.identity, info.identity + 4), "FAKE");
    }
    EXPECT_EQ(library.InfosHeld(), 0);
    EXPECT_FALSE(library.Grabbed("/dev/sr0"));
}

// Gaps a track-at-once CD would change send the session to the recording program, which writes them
// as the layout has them; what neither way writes onto the medium in the drive, such as a Video CD
// on a DVD, is refused before anything is spooled.
TEST(BurnDrive, GapsTheDriveWouldChangeGoToTheRecordingProgramAndADvdTakesNoVideoCd) {
    auto runner = std::make_shared<ShowingRunner>();
    SetRecordingProgramRunner(runner);
    {
        FakeBurnLibrary library;
        const FakeBurnLibrary::Medium blank;
        library.AddDrive("/dev/sr0", &blank);
        ComPtr<IDiscMgr> manager;
        ComPtr<ICDRDevice> recorder = Recorder(manager);
        ASSERT_TRUE(recorder);
        // The second track has a pregap of 0, which writing track-at-once would not keep.
        const Session gapless({{smCDDA_RAW, 300}, {smCDDA_RAW, 300}});
        ASSERT_EQ(Record(recorder.Get(), 0, gapless), 0);
        const auto log = library.Log();
        EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& line) { return line.rfind("write", 0) == 0; }));
        EXPECT_TRUE(runner->read_ok) << runner->read_back;
        EXPECT_NE(runner->read_back.find("TRACK  2  Mode AUDIO"), std::string::npos) << runner->read_back;
        // The second track starts right after the first's 300 sectors, at 4 seconds, so no gap was
        // put in.
        EXPECT_NE(runner->read_back.find("START  00:04:00(   300)"), std::string::npos) << runner->read_back;
    }
    // Cleared so that an empty list below proves the program was not started for the DVD.
    runner->arguments.clear();
    {
        FakeBurnLibrary library;
        const FakeBurnLibrary::Medium dvd{0x11, FakeBurnLibrary::Status::kBlank, 2298496};
        library.AddDrive("/dev/sr0", &dvd);
        ComPtr<IDiscMgr> manager;
        ComPtr<ICDRDevice> recorder = Recorder(manager);
        ASSERT_TRUE(recorder);
        EXPECT_EQ(Record(recorder.Get(), 1, Session({{smMode2_RAW, 300}})), kDevIllegalRequest);
        EXPECT_TRUE(runner->arguments.empty());
        EXPECT_TRUE(library.Sessions("/dev/sr0").empty());
    }
    SetRecordingProgramRunner(nullptr);
}

// Another program takes the drive the moment the recording program lets it go: the disc was
// written all the same, and the drive answers as holding no medium until its tray is closed, which
// takes it again once the other program has let go.
TEST(BurnDrive, ADriveTakenByAnotherProgramAfterTheRecordingProgramLeavesTheBurnWritten) {
    // Plays both the recording program and the other program that takes the drive. The library is
    // held by reference and so has to outlive the runner.
    class TakingRunner : public ProgramRunner {
    public:
        explicit TakingRunner(const FakeBurnLibrary& library) : _library(library) {}
        int Run(const std::vector<std::string>&, std::string* output) override {
            char address[] = "/dev/sr0";
            // Works only if the layer has let the drive go before it starts the program, as a
            // drive can be held by one side at a time. The address is a writable array because the
            // call takes a non-const string.
            if (_library.Table().drive_scan_and_grab(&held, address, 0) != 1)
                return 1;
            if (output)
                *output = "written";
            return 0;
        }
        // The other program's hold on the drive; the test has to release and free it itself.
        burn::burn_drive_info* held = nullptr;

    private:
        const FakeBurnLibrary& _library;
    };
    FakeBurnLibrary library;
    const FakeBurnLibrary::Medium blank;
    library.AddDrive("/dev/sr0", &blank);
    auto runner = std::make_shared<TakingRunner>(library);
    SetRecordingProgramRunner(runner);
    {
        ComPtr<IDiscMgr> manager;
        ComPtr<ICDRDevice> recorder = Recorder(manager);
        ASSERT_TRUE(recorder);
        // Two tracks without a gap between them, written track-at-once, go to the recording
        // program. The result is 0 even though the drive cannot be taken back afterwards.
        EXPECT_EQ(Record(recorder.Get(), 0, Session({{smCDDA_RAW, 300}, {smCDDA_RAW, 300}})), 0);
        // Shows that the runner was called and did get the drive.
        ASSERT_TRUE(runner->held);
        ComPtr<ICDRomDevice> device;
        ASSERT_EQ(manager->GetDevice(0, &device), S_OK);
        EXPECT_EQ(device->TestUnitReady(), kUnitNoMedium);
        EXPECT_EQ(device->LoadEject(false), kDevNotReady);  // still the other program's
        // The release comes before the free, because the drive is reached through the description
        // being freed.
        library.Table().drive_release(runner->held[0].drive, 0);
        library.Table().drive_info_free(runner->held);
        ASSERT_EQ(device->LoadEject(false), 0);
        EXPECT_EQ(device->TestUnitReady(), kUnitReady);
    }
    SetRecordingProgramRunner(nullptr);
    // Counts the other program's description as well as the layer's, so both sides must have freed
    // theirs.
    EXPECT_EQ(library.InfosHeld(), 0);
}

}  // namespace
}  // namespace fw::disc
