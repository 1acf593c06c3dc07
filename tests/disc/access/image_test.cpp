/*
 * Runs image discs and the disc copier against real files in the test home, then checks both what
 * lies on disk and what the objects report. Many tests build a source, either an ISO from
 * genisoimage or bytes and cue sheets written by hand, wrap it with Image and pass it through
 * Copy. Results are opened again through a new image object, so nothing remembered from the
 * writing can stand in for what was stored. EventLog listens to the copier and can cancel it from
 * within an event. Tests that count directory entries work in a folder of their own, because the
 * home folder is shared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "disc/access/access_module.h"
#include "platform/system/cue_names.h"
#include "disc/access/disc_copier.h"
#include "disc/access/image_disc.h"
#include "support/file_bytes.h"
#include "support/run_tool.h"
#include "support/test_home.h"

namespace fw::disc {
namespace {

std::string Home() {
    // HOME has to be set before a test runs, since a std::string cannot be built from a null
    // pointer.
    return getenv("HOME");
}

std::vector<BYTE> ReadFile(const std::string& path) {
    return fw::test::ReadFileData(path);
}

// For a disc that will be read, the format is only a starting value: an ISO opened with the
// default ends up with Format equal to difISO. For a disc that will be written, it chooses the
// layout.
ComPtr<TImageDisc> Image(const std::string& path, TDiscImageFormat format = difTalverne) {
    ComPtr<TImageDisc> disc(new TImageDisc);
    disc->FileName = path;
    disc->Format = format;
    return disc;
}

// A small ISO 9660 image made by an outside tool.
std::string MakeIso() {
    const std::string folder = Home() + "/iso-content";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/readme.txt") << std::string(100000, 'r');
    std::vector<char> noise(300000);
    // The multiplication spreads the index over the bits, so neighbouring sectors differ and a
    // sector copied to the wrong place shows up in a byte comparison. The uniform text file above
    // could not reveal that.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>(i * 2654435761u >> 13);
    std::ofstream(folder + "/noise.bin", std::ios::binary).write(noise.data(), static_cast<std::streamsize>(noise.size()));
    const std::string iso = Home() + "/made.iso";
    const auto made = test::RunTool({"genisoimage", "-quiet", "-R", "-J", "-o", iso, folder});
    // This is an EXPECT because ASSERT cannot return from a function with a result. When the tool
    // fails, its output is reported and the caller still gets the path.
    EXPECT_TRUE(made.ok()) << made.output;
    return iso;
}

// A sink that counts the copier's events and may cancel on a chosen one.
class EventLog : public fw::ComObject<IStatusEvents> {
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
    // The parameters are read as LONG whatever type they carry, which suits the track events
    // checked below with their number and count.
    HRESULT SendEvent(LONG options, LONG code, const VariantList& params) override {
        std::vector<LONG> values;
        for (const auto& param : params)
            values.push_back(param.lVal);
        events.push_back({options, code, values});
        // The event is stored before the cancel, so the log also holds the one that triggered it.
        // Cancel is called from inside the callback, while Start is still running.
        if (cancel_on == code && display)
            display->Cancel();
        return S_OK;
    }
    HRESULT SendTranslatedEvent(LONG, const OLECHAR*) override { return S_OK; }
    HRESULT CanCancel(VARIANT_BOOL) override { return S_OK; }
    struct Event {
        LONG options, code;
        std::vector<LONG> params;
    };
    std::vector<Event> events;
    LONG cancel_on = 0;
    // Borrowed without a reference: Copy sets it and holds the display itself while the copier
    // runs.
    IStatusDisplay* display = nullptr;
};

// Runs one whole copy and returns the result of Start. The sink is connected before Start, so it
// sees the first events, and disconnected by its cookie afterwards. The discs are passed as plain
// pointers, so callers may hand in temporaries: these live until the full expression with the Copy
// call ends.
HRESULT Copy(IDisc* from, IDisc* to, EventLog* log = nullptr) {
    ComPtr<IDiscCopier2> copier;
    EXPECT_EQ(CreateDiscCopier(nullptr, IDiscCopier2::kIid, static_cast<void**>(&copier)), S_OK);
    copier->put_SrcDisc(from);
    copier->put_DstDisc(to);
    ComPtr<IStatusDisplay> display;
    fw::Query<IStatusDisplay>(copier.Get(), &display);
    LONG cookie = -1;
    if (log) {
        log->display = display.Get();
        display->Advise(log, nullptr, &cookie);
    }
    const HRESULT hr = copier->Start();
    if (log)
        display->UnAdvise(cookie);
    return hr;
}

TEST(ImageDisc, AnIsoGoesToTheOwnFormatAndBackUnchanged) {
    const std::string iso = MakeIso();
    const std::string own = Home() + "/copy.img", back = Home() + "/back.iso";
    auto source = Image(iso);
    auto middle = Image(own);
    EventLog log;
    // The log lives on the stack. Its own reference keeps the count above zero when the copier
    // releases the sink, so the object is not deleted through Release.
    log.AddRef();
    ASSERT_EQ(Copy(source.Get(), middle.Get(), &log), S_OK);
    EXPECT_EQ(source->Format, difISO);
    // Track events carry the track number and count, and data moved in 16-sector chunks.
    int track_events = 0;
    for (const auto& event : log.events)
        if (event.code == kEventCopyTrack && event.options == 5) {
            ++track_events;
            EXPECT_EQ(event.params, (std::vector<LONG>{1, 1}));
        }
    EXPECT_EQ(track_events, 1);

    const auto bytes = ReadFile(own);
    const auto iso_bytes = ReadFile(iso);
    // An ASSERT, because the trailer position below is an unsigned subtraction and would wrap
    // around for a file shorter than 12 bytes.
    ASSERT_GT(bytes.size(), 304u + iso_bytes.size());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 14), "TTAFMPKEZCDIMG");
    // The file ends in 12 bytes: the four letters of the mark, then the position of the table as
    // eight bytes with the lowest first. The loop therefore starts at the last byte and shifts:
    // the bytes 00 08 followed by zeros give 0x0800, or 2048.
    const size_t trailer = bytes.size() - 12;
    EXPECT_EQ(std::string(bytes.begin() + static_cast<long>(trailer), bytes.begin() + static_cast<long>(trailer) + 4), "VIMG");
    uint64_t table = 0;
    for (int i = 7; i >= 0; --i)
        table = table << 8 | bytes[trailer + 4 + static_cast<size_t>(i)];
    // The track's data, then the table: the gap after the data is never written.
    EXPECT_EQ(table, iso_bytes.size());

    auto reread = Image(own);
    auto out = Image(back, difISO);
    ASSERT_EQ(Copy(reread.Get(), out.Get()), S_OK);
    EXPECT_EQ(reread->Format, difTalverne);
    const auto compared = test::RunTool({"cmp", iso, back});
    EXPECT_TRUE(compared.ok()) << compared.output;
    const auto listed = test::RunTool({"isoinfo", "-l", "-i", back});
    EXPECT_NE(listed.output.find("NOISE.BIN"), std::string::npos) << listed.output;
}

// Writes two tracks of 150 gap sectors and 1000 data sectors each, then checks where the second
// one starts and that its data is found from there.
TEST(ImageDisc, TracksLieAfterTheGapsOfTheTracksBefore) {
    const std::string path = Home() + "/two.img";
    std::vector<BYTE> sector(2048);
    {
        auto disc = Image(path);
        ASSERT_EQ(disc->Open(damWriteSequential), S_OK);
        for (int t = 0; t < 2; ++t) {
            ComPtr<IDiscTrack> track;
            disc->AddTrack(&track);
            track->put_PreGapLength(150);
            track->put_Length(1000);
            ASSERT_EQ(track->Open(), S_OK);
            ComPtr<IStream> stream;
            fw::Query<IStream>(track.Get(), &stream);
            // The track's stream begins with its pre-gap, so the data starts 150 * 2048 = 307200
            // bytes in. Nothing is written into the gap.
            LARGE_INTEGER start{150 * 2048};
            stream->Seek(start, STREAM_SEEK_SET, nullptr);
            for (int s = 0; s < 1000; ++s) {
                // Each sector is filled with a value that names its track and its place: the first
                // track uses 0 to 15, the second 16 to 31. Sector 5 of the second track holds 1 *
                // 16 + 5 = 21, a value the first track never contains.
                std::fill(sector.begin(), sector.end(), static_cast<BYTE>(t * 16 + s % 16));
                stream->Write(sector.data(), 2048, nullptr);
            }
            track->Close();
        }
        // The close comes before the second image object opens the same path, and the block also
        // releases the writing disc, so the reader depends on the stored table alone.
        ASSERT_EQ(disc->Close(VARIANT_FALSE), S_OK);
    }
    auto disc = Image(path);
    ASSERT_EQ(disc->Open(damRead), S_OK);
    ASSERT_EQ(disc->Tracks.size(), 2u);
    ComPtr<IImageTrack> second;
    fw::Query<IImageTrack>(static_cast<IDiscTrack*>(disc->Tracks[1].Get()), &second);
    LONGLONG offset = 0;
    second->get_Offset(&offset);
    // Only what precedes the second track counts: 1150 sectors, or 2355200 bytes. Its own pre-gap
    // belongs to its stream, which is why the seek below adds 150 again.
    EXPECT_EQ(offset, (150 + 1000) * 2048);
    EXPECT_EQ(disc->Tracks[1]->Position, 150 + 1000);
    // Sector 5 of the second track reads back.
    disc->Tracks[1]->Open();
    disc->Tracks[1]->Stream()->Seek((150 + 5) * 2048, soBeginning);
    disc->Tracks[1]->Stream()->ReadBuffer(sector.data(), 2048);
    EXPECT_EQ(sector[0], 16 + 5);
    disc->Close(VARIANT_FALSE);
}

TEST(ImageDisc, AnImageThatCannotBeFinishedFailsItsClose) {
    // The image's own name is taken by a folder with a file in it: the single part cannot take it.
    const std::string folder = Home() + "/taken.iso";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/keep.txt") << "kept";
    ComPtr<TImageDisc> image(new TImageDisc);
    image->FileName = folder;
    image->Format = difSplitISO;
    // The failure has to come back through the copier's result, since Copy closes the target
    // within Start and the caller sees nothing else.
    const HRESULT copied = Copy(Image(MakeIso()).Get(), image.Get());
    EXPECT_TRUE(FAILED(copied));
    EXPECT_TRUE(std::filesystem::exists(folder + "/keep.txt"));
}

// A split image killed midway leaves its hidden list and parts beside the target, never under its
// names; the next make of that image clears them all and puts its own parts in place.
TEST(ImageDisc, TheNextMakeOfASplitImageClearsThePartsOfAKilledOne) {
    // Needs a process that dies without any cleanup, so the first copy runs in a child and the
    // parent examines the folder afterwards. The second copy then runs in the parent on the same
    // target.
    const std::string iso = MakeIso();
    const std::string folder = fw::test::ProcessHome().NewFolder("split-leftovers").string();
    const std::string target = folder + "/disc.iso";
    // Makes a new image object for the same target on each call. The ISO holds more than 400000
    // bytes of file content, so parts of 65536 bytes give at least seven, enough for the child to
    // be killed with several on disk.
    auto split = [&] {
        auto image = Image(target, difSplitISO);
        image->MaxPartSize = 64 * 1024;
        return image;
    };
    // Killed once the copy has written more than a part.
    class Killer : public EventLog {
    public:
        explicit Killer(std::string folder) : _folder(std::move(folder)) {}
        // Both progress calls lead to the same check, so the kill does not depend on which of them
        // the copier sends first.
        HRESULT StepProgress(LONG) override { return Check(); }
        HRESULT Progress(LONG) override { return Check(); }

    private:
        HRESULT Check() {
            size_t files = 0;
            for (const auto& entry : std::filesystem::directory_iterator(_folder)) files += entry.is_regular_file();
            // Three regular files mean that more than one part or list already exists. SIGKILL
            // cannot be caught, so no destructor and no close runs, and the folder stays as it was
            // at that moment.
            if (files > 2) raise(SIGKILL);
            return S_OK;
        }
        std::string _folder;
    };
    const pid_t child = fork();
    if (child == 0) {
        Killer killer(folder);
        killer.AddRef();
        Copy(Image(iso).Get(), split().Get(), &killer);
        // Reached only if the copy was never killed. Leaving with _exit skips the exit handlers
        // inherited from the test process, and the parent then fails on WIFSIGNALED.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the copy ended before it was killed";
    auto names = [&] {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) found.insert(entry.path().filename().string());
        return found;
    };
    const auto left = names();
    ASSERT_GT(left.size(), 2u);
    for (const std::string& name : left) EXPECT_EQ(name[0], '.') << name;

    ASSERT_EQ(Copy(Image(iso).Get(), split().Get()), S_OK);
    const auto made = names();
    for (const std::string& name : made) EXPECT_NE(name[0], '.') << "left: " << name;
    // The first part bears the plain target name and the following ones add a number to it, so
    // both names together prove that more than one part was put in place.
    EXPECT_TRUE(made.count("disc.iso") && made.count("disc.iso01"));
}

TEST(ImageDisc, FilesInNoImageFormatFailWithTheLayersCode) {
    const std::string path = Home() + "/junk.dat";
    std::ofstream(path) << std::string(100000, 'j');
    auto disc = Image(path);
    // HRESULT is signed and failures have the top bit set, so the value is cast to DWORD before it
    // is compared with the unsigned literal.
    EXPECT_EQ(static_cast<DWORD>(disc->Open(damRead)), 0x85101502u);
    EXPECT_EQ(disc->Open(damWriteRandom), E_FAIL);
    // A table that points outside the file is refused, not followed.
    std::string bad(5000, 0);
    bad += "VIMG";
    // The offset reads, lowest byte first, as 0x7fffffff, far beyond this file of 5012 bytes. The
    // explicit length of 8 is needed because the zero bytes would otherwise end the string early.
    bad += std::string("\xff\xff\xff\x7f\0\0\0\0", 8);
    std::ofstream(Home() + "/bad.img", std::ios::binary) << bad;
    auto broken = Image(Home() + "/bad.img");
    EXPECT_TRUE(FAILED(broken->Open(damRead)));
    // So is a cue sheet whose gaps reach beyond any disc: the tracks' places no longer count.
    std::ofstream(Home() + "/far.bin", std::ios::binary) << std::string(2352 * 10, '\0');
    // One gap of 270000 minutes is 270000 * 60 * 75 = 1215000000 sectors, which still fits a LONG.
    // Two of them make 2430000000, beyond the limit of 2147483647, so the sum has to be checked
    // and not just each gap.
    std::ofstream(Home() + "/far.cue") << "FILE \"far.bin\" BINARY\n"
                                          "  TRACK 01 AUDIO\n    PREGAP 270000:00:00\n    INDEX 01 00:00:00\n"
                                          "  TRACK 02 AUDIO\n    PREGAP 270000:00:00\n    INDEX 01 00:00:05\n";
    auto far = Image(Home() + "/far.cue");
    EXPECT_TRUE(FAILED(far->Open(damRead)));
}

// An image that cannot be read whole is refused with the reason, by name: a plain image cut inside a
// sector would lose its tail on the disc, and a file in no image format is told in words.
TEST(ImageDisc, ImagesThatCannotBeReadWholeAreRefusedWithTheReason) {
    const std::string folder = fw::test::ProcessHome().NewFolder("unreadable").string();
    const std::string iso = MakeIso();
    const auto bytes = ReadFile(iso);
    const std::string cut = folder + "/cut.iso";
    // Taking off 1000 bytes leaves 1048 bytes of the last 2048-byte sector, so the signature at
    // the start is intact and only the length gives the damage away.
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size() - 1000));
    std::ofstream(folder + "/notes.txt") << "not a disc";
    // A cue sheet whose track file is a folder or a pipe: the sheet is refused as it is opened, with
    // the reason, before any recorder is asked to write a track of no sectors.
    std::filesystem::create_directories(folder + "/tracks");
    std::ofstream(folder + "/folder.cue") << "FILE \"tracks\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. A reader
    // that did not look at the file type first would hang the test.
    ASSERT_EQ(::mkfifo((folder + "/pipe.bin").c_str(), 0600), 0);
    std::ofstream(folder + "/pipe.cue") << "FILE \"pipe.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    struct Case {
        std::string path;
        std::string reason;
    };
    for (const Case& c : {Case{cut, "is cut inside a sector"}, Case{folder + "/notes.txt", "none of the image formats"},
                          Case{folder + "/folder.cue", "names the file " + folder + "/tracks, which cannot be read: Is a directory"},
                          Case{folder + "/pipe.cue", "pipe.bin, which cannot be read: it is not a regular file"}}) {
        SCOPED_TRACE(c.path);
        auto source = Image(c.path);
        auto target = Image(folder + "/copy.iso", difISO);
        const HRESULT hr = Copy(source.Get(), target.Get());
        // An ASSERT here leaves the whole test, so the cases after a copy that wrongly succeeds
        // are not run.
        ASSERT_TRUE(FAILED(hr));
        std::string said;
        try {
            OleCheck(hr);
        } catch (const std::exception& error) {
            said = error.what();
        }
        // A message made up of hexadecimal digits alone, such as 85101502, is just the code and
        // carries no reason. The words are then taken from DescribeDiscResult, so a case passes
        // whichever of the two ways supplies the text.
        if (said.find_first_not_of("0123456789ABCDEF") == std::string::npos) said = DescribeDiscResult(hr);
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), std::string::npos) << said;
    }
}

TEST(ImageDisc, RawIsoImagesAreFoundAfterTheirSyncAndHeader) {
    std::vector<BYTE> raw(100 * 2352);
    const BYTE signature[6] = {1, 'C', 'D', '0', '0', '1'};
    // ISO 9660 puts its first volume descriptor in sector 16. A raw sector has 12 sync and 4
    // header bytes before its data, so the signature lies at 16 * 2352 + 16 = 37648. The rest of
    // the buffer is zero, sync bytes included, so recognition rests on this position.
    std::memcpy(&raw[16 * 2352 + 16], signature, 6);
    std::ofstream(Home() + "/raw.bin", std::ios::binary).write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    auto disc = Image(Home() + "/raw.bin");
    ASSERT_EQ(disc->Open(damRead), S_OK);
    ASSERT_EQ(disc->Tracks.size(), 1u);
    EXPECT_EQ(disc->Tracks[0]->SectorMode, smMode1_RAW);
    EXPECT_EQ(disc->Tracks[0]->Length, 100);
    // A CD's first pre-gap takes two seconds of 75 sectors, and sector 0 follows it, so the track
    // starts at -150.
    EXPECT_EQ(disc->Tracks[0]->Position, -150);
}

TEST(ImageDisc, CueSheetsOfOtherProgramsReadWithTheirGaps) {
    // Twenty seconds of silence at 75 sectors a second, or 1500 sectors. The times in the sheet
    // convert the same way: 00:10:00 is sector 750 and 00:12:00 is sector 900.
    std::vector<char> audio(static_cast<size_t>(2352) * 75 * 20);
    std::ofstream(Home() + "/songs.bin", std::ios::binary).write(audio.data(), static_cast<std::streamsize>(audio.size()));
    std::ofstream(Home() + "/songs.cue") << "FILE \"songs.bin\" BINARY\n"
                                            "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                            "  TRACK 02 AUDIO\n    INDEX 00 00:10:00\n    INDEX 01 00:12:00\n";
    auto disc = Image(Home() + "/songs.cue");
    ASSERT_EQ(disc->Open(damRead), S_OK);
    EXPECT_EQ(disc->Format, difCUE_BIN);
    ASSERT_EQ(disc->Tracks.size(), 2u);
    const auto& first = static_cast<TImageTrack&>(*disc->Tracks[0]);
    const auto& second = static_cast<TImageTrack&>(*disc->Tracks[1]);
    EXPECT_EQ(first.SectorMode, smCDDA_RAW);
    // The sheet gives the first track no gap, yet 150 sectors are reported. The second track's gap
    // is the distance between its two indexes, 900 - 750 = 150, and the first track's length stops
    // at index 00, not at index 01.
    EXPECT_EQ(first.PreGapLength, 150);
    EXPECT_EQ(first.Length, 750);
    EXPECT_EQ(second.PreGapLength, 150);
    EXPECT_EQ(second.Length, 1500 - 900);
    // The tracks stream the file the sheet names, from their own data on.
    EXPECT_EQ(second.FileName, Home() + "/songs.bin");
    EXPECT_EQ(second.Offset, 900 * 2352);
}

TEST(ImageDisc, WritingCueBinGivesAPlainBinAndASheetOthersRead) {
    // The names contain characters that matter inside a quoted string: quotes, a backslash and a
    // tab. Each has to survive the writing of the sheet and the reading of it.
    const std::string iso = MakeIso();
    // Any name comes back: the sheet's own reader and an outside burning program find the bin.
    for (const std::string name : {"out", "a \"quoted\" name", "back\\slash 042", "tab\there"}) {
        SCOPED_TRACE(name);
        auto source = Image(iso);
        auto target = Image(Home() + "/" + name + ".cue", difCUE_BIN);
        ASSERT_EQ(Copy(source.Get(), target.Get()), S_OK);
        EXPECT_TRUE(test::RunTool({"cmp", iso, Home() + "/" + name + ".bin"}).ok());
        const auto sheet = ReadFile(Home() + "/" + name + ".cue");
        const std::string text(sheet.begin(), sheet.end());
        // Position 0 means the FILE line opens the sheet. It holds the bare file name without a
        // folder, so the sheet and its bin can be moved together.
        EXPECT_EQ(text.find("FILE " + CueQuotedName(name + ".bin") + " BINARY"), 0u) << text;
        EXPECT_NE(text.find("TRACK 01 MODE1/2048"), std::string::npos) << text;
        auto again = Image(Home() + "/" + name + ".cue");
        ASSERT_EQ(again->Open(damRead), S_OK);
        ASSERT_EQ(again->Tracks.size(), 1u);
        EXPECT_EQ(static_cast<TImageTrack&>(*again->Tracks[0]).FileName, Home() + "/" + name + ".bin");
        EXPECT_EQ(again->Tracks[0]->Length, static_cast<LONG>(std::filesystem::file_size(iso) / 2048));
        again->Close(VARIANT_FALSE);
        // The check with the outside program is left out where that tool is not installed; the
        // rest of the test does not depend on it.
        if (test::HaveTool("cdrdao")) {
            // The name is passed as an argument and read as $0, so the shell does not interpret
            // its quotes and backslashes. The cd is needed because the sheet names its bin
            // relative to its own folder.
            const auto shown = test::RunTool({"sh", "-c", "cd \"$HOME\" && cdrdao show-toc \"$0\"", name + ".cue"});
            EXPECT_NE(shown.output.find("MODE1"), std::string::npos) << shown.output;
        }
    }
}

// Two reserved tracks of 10 sectors come back as a single track of 20, and the CD-Text flag set
// before the close is gone.
TEST(ImageDisc, ReservedTracksPromiseNoCDText) {
    const std::string path = Home() + "/reserved.img";
    {
        auto disc = Image(path);
        disc->Open(damWriteSequential);
        disc->HasCDText = true;
        for (int t = 0; t < 2; ++t) {
            TDiscTrack& track = disc->InternalAddTrack();
            track.Length = 10;
            track.Status = dtsReserved;
        }
        ASSERT_EQ(disc->Close(VARIANT_FALSE), S_OK);
    }
    auto disc = Image(path);
    ASSERT_EQ(disc->Open(damRead), S_OK);
    EXPECT_FALSE(disc->HasCDText);
    ASSERT_EQ(disc->Tracks.size(), 1u);
    EXPECT_EQ(disc->Tracks[0]->Length, 20);
}

TEST(ImageDisc, CDTextTravelsThroughTheOwnFormat) {
    const std::string path = Home() + "/text.img";
    {
        auto disc = Image(path);
        disc->Open(damWriteSequential);
        disc->HasCDText = true;
        // The accented letter lies outside ASCII, so a text stored one byte per character without
        // a proper conversion would not come back equal. The disc has a title and the track a
        // performer, which shows that the two levels are kept apart.
        disc->CDTextObject().Title = u"Album \u00e9";
        TDiscTrack& track = disc->InternalAddTrack();
        track.SectorMode = smCDDA_RAW;
        track.CDTextObject().Performer = u"Singer";
        ASSERT_EQ(disc->Close(VARIANT_FALSE), S_OK);
    }
    auto disc = Image(path);
    ASSERT_EQ(disc->Open(damRead), S_OK);
    EXPECT_TRUE(disc->HasCDText);
    EXPECT_EQ(disc->CDTextObject().Title, u"Album \u00e9");
    EXPECT_EQ(disc->Tracks[0]->CDTextObject().Performer, u"Singer");
}

// A cancelled copy returns S_OK just like a finished one, so only the events and the files tell
// the two apart.
TEST(DiscCopier, ACancelSucceedsAndClosesBothDiscsWithCancel) {
    const std::string iso = MakeIso();
    auto source = Image(iso);
    const std::string folder = Home() + "/cancel";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/cancelled.img") << "the old image";
    auto target = Image(folder + "/cancelled.img");
    EventLog log;
    log.AddRef();
    log.cancel_on = kEventTrackBegun;
    ASSERT_EQ(Copy(source.Get(), target.Get(), &log), S_OK);
    // Cancelled: the old image stands as it was, nothing half written beside it, and the copy
    // never reported its end.
    EXPECT_EQ(test::ReadFileBytes(folder + "/cancelled.img"), "the old image");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    bool ended = false;
    int closes = 0;
    for (const auto& event : log.events) {
        // The copy's event with option 9 marks its end and must be missing. The close event with
        // option 10 has to come twice, once for the source and once for the target.
        ended |= event.code == kEventCopy && event.options == 9;
        closes += event.code == kEventCloseDisc && event.options == 10;
    }
    EXPECT_FALSE(ended);
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(target->AccessMode, damClosed);
    EXPECT_EQ(source->AccessMode, damClosed);
}

TEST(DiscCopier, ACopyOntoItsOwnSourceIsRefusedUnderAnyName) {
    namespace fs = std::filesystem;
    const std::string folder = fw::test::ProcessHome().NewFolder("self").string();
    const std::string iso = folder + "/x.iso";
    fs::copy_file(MakeIso(), iso, fs::copy_options::overwrite_existing);
    const auto original = ReadFile(iso);
    fs::create_symlink(iso, folder + "/link.iso");
    fs::create_hard_link(iso, folder + "/hard.iso");
    fs::copy_file(iso, folder + "/x.bin");
    std::ofstream(folder + "/x.cue") << "FILE \"x.bin\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n";
    // Each case reaches the source by another route: the same path, a symbolic link, a hard link
    // and a path with extra dots. Comparing strings would catch only the first, and resolving
    // links would still miss the hard link, which is a second name for the same file.
    const struct {
        std::string in, out;
        TDiscImageFormat format;
    } cases[] = {
        {iso, iso, difISO},
        {iso, folder + "/link.iso", difISO},
        {iso, folder + "/hard.iso", difTalverne},
        {iso, folder + "/../" + fs::path(folder).filename().string() + "/./x.iso", difSplitISO},
        // The cue sheet's data file is what a write of the same sheet would replace.
        {folder + "/x.cue", folder + "/x.cue", difCUE_BIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        auto source = Image(c.in);
        auto target = Image(c.out, c.format);
        EXPECT_EQ(static_cast<DWORD>(Copy(source.Get(), target.Get())), static_cast<DWORD>(E_INVALIDARG));
        // Both data files are compared after each case, because a refusal that came only after the
        // target had been opened for writing would already have emptied them.
        EXPECT_EQ(ReadFile(iso), original);
        EXPECT_EQ(ReadFile(folder + "/x.bin"), original);
    }
    EXPECT_TRUE(fs::is_symlink(folder + "/link.iso"));
    // The five entries are x.iso, the two links, x.bin and x.cue, so the refused copies left
    // nothing beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 5);
    // Another name is another file: the copy is made, and a link's own file is replaced through it.
    ASSERT_EQ(Copy(Image(iso).Get(), Image(folder + "/copy.iso", difISO).Get()), S_OK);
    EXPECT_EQ(ReadFile(folder + "/copy.iso"), original);
    fs::remove(folder + "/link.iso");
    fs::create_symlink(folder + "/copy.iso", folder + "/link.iso");
    ASSERT_EQ(Copy(Image(iso).Get(), Image(folder + "/link.iso", difISO).Get()), S_OK);
    EXPECT_TRUE(fs::is_symlink(folder + "/link.iso"));
    EXPECT_EQ(ReadFile(folder + "/copy.iso"), original);
}

TEST(DiscCopier, ASourceLargerThanTheDestinationIsRefused) {
    class TinyDisc : public TImageDisc {
    public:
        // The ISO holds more than 400000 bytes, at least 196 sectors, so a capacity of 10 is far
        // too small whatever the tool adds.
        LONG GetCapacity() override { return 10; }
    };
    const std::string iso = MakeIso();
    auto source = Image(iso);
    ComPtr<TinyDisc> target(new TinyDisc);
    target->FileName = Home() + "/tiny.img";
    EXPECT_EQ(static_cast<DWORD>(Copy(source.Get(), target.Get())), 0x85101503u);
}

}  // namespace
}  // namespace fw::disc

namespace fw::disc {
namespace {

// One region of a data track.
class Region : public fw::ComObject<IDiscTrackRegion> {
public:
    Region(LONG start, LONG length, LONG kind) : _start(start), _length(length), _kind(kind) {}
    // The comma stores the value first and then yields S_OK as the result of the return statement.
    HRESULT get_Length(LONG* value) override { return *value = _length, S_OK; }
    HRESULT get_Kind(LONG* value) override { return *value = _kind, S_OK; }
    HRESULT get_Start(LONG* value) override { return *value = _start, S_OK; }

private:
    LONG _start, _length, _kind;
};

// An image track that says which of its regions hold data, as a data track of a project does.
class RegionTrack : public TImageTrack, public IDataTrackRegions {
public:
    explicit RegionTrack(TImageDisc* disc) : TImageTrack(disc) {}
    // Both bases bring the IUnknown methods with them, so the class defines them once for itself,
    // and its queries arrive at the function below.
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // The regions interface is answered here and every other one by the base class. Without
        // this line a query for the regions would not find them.
        if (iid == IDataTrackRegions::kIid)
            return GetInterface(static_cast<IDataTrackRegions*>(this), object);
        return TImageTrack::NonDelegatingQueryInterface(iid, object);
    }
    HRESULT get_Count(LONG* value) override { return *value = 3, S_OK; }
    // Each row holds start, length and kind, and the three together cover the 160 sectors of the
    // image without a gap. The index must be 0 to 2. The region is handed out with one reference,
    // which the caller has to release.
    HRESULT get_Item(LONG index, IDiscTrackRegion** value) override {
        static const LONG kRegions[3][3] = {{0, 100, 0}, {100, 50, 1}, {150, 10, 0}};
        *value = new Region(kRegions[index][0], kRegions[index][1], kRegions[index][2]);
        (*value)->AddRef();
        return S_OK;
    }
};

class RegionDisc : public TImageDisc {
public:
    // Replaces the factory through which the disc gets its tracks, so opening an ordinary ISO
    // yields a RegionTrack. The track also needs the disc's file name, since it reads its data by
    // its own FileName.
    ComPtr<TDiscTrack> CreateTrack() override {
        ComPtr<TDiscTrack> track(new RegionTrack(this));
        static_cast<TImageTrack*>(track.Get())->FileName = FileName;
        return track;
    }
};

TEST(DiscCopier, ADataTrackCopiesOnlyItsDataRegions) {
    // Every sector is filled with its own number, 0 to 159, which fits a byte. A sector read back
    // later therefore tells which one it was in the source.
    std::vector<BYTE> data(160 * 2048);
    for (size_t s = 0; s < 160; ++s)
        std::fill(data.begin() + static_cast<long>(s * 2048), data.begin() + static_cast<long>((s + 1) * 2048), static_cast<BYTE>(s));
    const BYTE signature[6] = {1, 'C', 'D', '0', '0', '1'};
    std::memcpy(&data[16 * 2048], signature, 6);
    std::ofstream(Home() + "/regions.iso", std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    ComPtr<RegionDisc> source(new RegionDisc);
    source->FileName = Home() + "/regions.iso";
    auto target = Image(Home() + "/regions.img");
    ASSERT_EQ(Copy(source.Get(), target.Get()), S_OK);
    auto copy = Image(Home() + "/regions.img");
    ASSERT_EQ(copy->Open(damRead), S_OK);
    auto& track = *copy->Tracks[0];
    ASSERT_EQ(track.Open(), S_OK);
    // Sectors 150 to 159 arrived at their place; the file region in between was never written.
    std::vector<BYTE> sector(2048);
    // The 150 added here is the pre-gap at the start of the track's stream, not the start of the
    // third region, which happens to be the same number.
    track.Stream()->Seek((150 + 155) * 2048, soBeginning);
    ASSERT_EQ(track.Stream()->Read(sector.data(), 2048), 2048);
    EXPECT_EQ(sector[0], 155);
    // Sector 120 lies in the region of kind 1, sectors 100 to 149. Had it been copied, its bytes
    // would be 120; the skipped stretch reads as zeros because later sectors were written beyond
    // it.
    track.Stream()->Seek((150 + 120) * 2048, soBeginning);
    ASSERT_EQ(track.Stream()->Read(sector.data(), 2048), 2048);
    EXPECT_EQ(sector[100], 0);
    track.Close();
    copy->Close(VARIANT_FALSE);
}

}  // namespace
}  // namespace fw::disc
