/*
 * Exercises the base layer under disc access without a real device. Tiny subclasses stand on the
 * disc, track and API object classes, so that error passing, track placement, assignment and
 * sector modes can be tried alone. CD-Text is built into packs and parsed back, and split image
 * streams are written, reopened and read across their part boundaries. The status and settings
 * tests use a recording sink and real registry keys. Several tests write files under the HOME
 * directory and assume that it may be written to.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "disc/access/app_settings.h"
#include "disc/access/cd_text.h"
#include "disc/access/disc_base.h"
#include "disc/access/status_display.h"
#include "support/file_bytes.h"

namespace fw::disc {
namespace {

// A disc and track with nothing of their own, to drive the base classes.
class PlainTrack : public TDiscTrack {
public:
    // The base constructor needs the disc the track belongs to, and CreateTrack passes the disc
    // itself.
    explicit PlainTrack(TDisc* disc) : TDiscTrack(disc, "PlainTrack") {}
    void DoOpen() override {}
};

class PlainDisc : public TDisc {
public:
    PlainDisc() : TDisc("PlainDisc") {}
    // AddTrack depends on this hook for its track objects, so the base disc never has to know the
    // concrete track class.
    ComPtr<TDiscTrack> CreateTrack() override { return ComPtr<TDiscTrack>(new PlainTrack(this)); }
};

// An object that fails its interface calls the way the layer does.
class Failing : public TDiscApiObject {
public:
    Failing() : TDiscApiObject("Failing") {}
    // SafeCall turns whatever its callable throws into an HRESULT, since exceptions must not cross
    // a COM interface. The three methods throw a layer error, a user break and an ordinary
    // exception, which take three different ways out.
    HRESULT DeviceFails() { return SafeCall([] { CheckDALCmd(1); }); }
    HRESULT Cancels() { return SafeCall([] { throw EUserBreak(); }); }
    HRESULT PlatformFails() { return SafeCall([] { throw std::runtime_error("Access mode not supported"); }); }
};

TEST(DiscObject, DeviceFailureCrossesTheInterfaceAsTheSameException) {
    ComPtr<Failing> object(new Failing);
    const HRESULT hr = object->DeviceFails();
    // The device result sits in the low bits: result 1 gives 0x85002001, as result 3 gives
    // 0x85002003 in the next test. ErrorCode is the lower 16 bits of this, 0x2001.
    EXPECT_EQ(static_cast<DWORD>(hr), 0x85002001u);
    try {
        // OleCheck throws again on the caller's side. The HRESULT alone could not carry the
        // separate code 0x130C, so it must come from the error information stored beside it.
        OleCheck(hr);
        FAIL() << "no exception";
    } catch (const VornException& error) {
        EXPECT_STREQ(error.what(), "85002001");
        EXPECT_EQ(error.ErrorCode, 0x2001);
        EXPECT_EQ(error.Code, 0x130C);
    }
    // A cancel succeeds and leaves no error information behind.
    EXPECT_EQ(object->Cancels(), S_OK);
    ComPtr<IErrorInfo> info;
    // S_FALSE is how GetErrorInfo says that nothing is stored. Anything left behind here could be
    // mistaken for the details of a later failure.
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
    // Any other exception keeps its message as the description.
    const HRESULT other = object->PlatformFails();
    EXPECT_EQ(other, E_UNEXPECTED);
    try {
        OleCheck(other);
    } catch (const EOleException& error) {
        EXPECT_STREQ(error.what(), "Access mode not supported");
    }
}

TEST(DiscObject, LayerErrorCarriesItsCodeAndDeviceData) {
    TErrorData data{};
    data[0] = 44;
    // Marks one byte well inside the block, so that the check below shows the device data was
    // carried along in the exception.
    data[43] = 0x5A;
    try {
        RaiseDALError(3, 0x1306, {TParam{7, TParam::kInteger, {}}}, &data);
    } catch (const VornException& error) {
        EXPECT_EQ(static_cast<DWORD>(error.HResult), 0x85002003u);
        EXPECT_EQ(error.Code, 0x1306);
        ASSERT_EQ(error.Params.size(), 1u);
        EXPECT_EQ(error.Params[0].value, 7);
        EXPECT_EQ(error.ErrorData[43], 0x5A);
    }
    EXPECT_THROW(RaiseLayerError(kErrUnknownImage), VornException);
    RaiseDALError(0, 0x1306, {}, nullptr);  // a zero result raises nothing
}

TEST(DiscObject, DebugLogIndentsStepsAndTimesThem) {
    const std::string path = std::string(getenv("HOME")) + "/debug.log";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Kez\\Ravlin\\Recording API", 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size of a REG_SZ value counts the closing zero, hence the + 1.
    RegSetValueEx(key, "DebugFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                  static_cast<DWORD>(path.size() + 1));
    RegCloseKey(key);
    // The settings object is shared and may have been loaded before the value existed, so it has
    // to read the registry again before the first log call.
    TVORNSettings::Instance().Reload();
    // Each open step indents what follows by two more spaces: Outer stands one space after the
    // bracket, Inner three, and the plain line inside both five. Closing calls must mirror the
    // opening ones, or the indentation would no longer match.
    DebugLogStep("Outer", true);
    DebugLogStep("Inner", true);
    DebugLog("line");
    DebugLogStep("Inner", false);
    DebugLogStep("Outer", false);
    const std::string text = fw::test::ReadFileBytes(path);
    // The log opens with an empty line and a rule of 80 equal signs; rfind at position 0 tests
    // just the beginning.
    EXPECT_EQ(text.rfind("\r\n" + std::string(80, '='), 0), 0u);
    EXPECT_NE(text.find("] Outer ->\r\n"), std::string::npos);
    EXPECT_NE(text.find("]   Inner ->\r\n"), std::string::npos);
    EXPECT_NE(text.find("]     line\r\n"), std::string::npos);
    // The text sought ends at the bracket because the elapsed time after it differs from run to
    // run.
    EXPECT_NE(text.find("]   Inner <- ("), std::string::npos);
    EXPECT_NE(text.find("] Outer <- ("), std::string::npos);
}

TEST(DiscBase, TracksArePlacedAfterTheGapsOfThoseBefore) {
    ComPtr<PlainDisc> disc(new PlainDisc);
    ComPtr<IDiscTrack> first, second, third;
    ASSERT_EQ(disc->AddTrack(&first), S_OK);
    first->put_PreGapLength(150);
    first->put_Length(100);
    ASSERT_EQ(disc->AddTrack(&second), S_OK);
    second->put_Length(200);
    ASSERT_EQ(disc->AddTrack(&third), S_OK);
    LONG position = 0;
    second->get_Position(&position);
    // The first track takes up its gap of 150 and its length of 100, so the second starts at 250.
    // The second has no gap of its own and 200 sectors, which puts the third at 450.
    EXPECT_EQ(position, 250);
    third->get_Position(&position);
    EXPECT_EQ(position, 450);
    LONG index = 0;
    third->get_Index(&index);
    // Indexes count from 0, so the third track has 2.
    EXPECT_EQ(index, 2);
    first->put_Session(1);
    second->put_Session(2);
    third->put_Session(2);
    // Three tracks in sessions 1, 2 and 2 make two sessions.
    EXPECT_EQ(disc->SessionCount(), 2);
}

TEST(DiscBase, AssignCopiesLayoutAndTextButKeepsAnUnknownPosition) {
    ComPtr<PlainDisc> source(new PlainDisc), target(new PlainDisc);
    ComPtr<IDiscTrack> from, to;
    source->AddTrack(&from);
    target->AddTrack(&to);
    target->AddTrack(&to);  // the second track of the target sits at 0 + 0
    to->put_PreGapLength(0);
    auto& from_track = source->TrackAt(0);
    // -1 stands for a position that is not known. Assign must not copy it over the 33 set below,
    // while length, mode, indexes and text are all taken over.
    from_track.Position = -1;
    from_track.Length = 1000;
    from_track.SectorMode = smCDDA_RAW;
    from_track.Indexes = {0, 75};
    from_track.CDTextObject().Title = u"Song";
    target->TrackAt(1).Position = 33;
    ASSERT_EQ(to->Assign(from.Get()), S_OK);
    LONG value = 0;
    to->get_Position(&value);
    EXPECT_EQ(value, 33);
    to->get_SectorSize(&value);
    // The size was never set directly: it follows from the copied raw audio mode, which has 2352
    // bytes per sector.
    EXPECT_EQ(value, 2352);
    EXPECT_EQ(target->TrackAt(1).Indexes, (std::vector<LONG>{0, 75}));
    EXPECT_EQ(target->TrackAt(1).CDTextObject().Title, u"Song");
}

TEST(DiscBase, SectorModesOutsideTheTableAreRefused) {
    ComPtr<PlainDisc> disc(new PlainDisc);
    ComPtr<IDiscTrack> track;
    disc->AddTrack(&track);
    // The casts make values that no caller with a valid enum would pass. One lies below the table
    // and one above it, so both ends of the range check are covered.
    EXPECT_EQ(track->put_SectorMode(static_cast<TSectorMode>(29)), E_INVALIDARG);
    EXPECT_EQ(track->put_SectorMode(static_cast<TSectorMode>(-1)), E_INVALIDARG);
    ComPtr<TSectorModeInfo> info(new TSectorModeInfo);
    // Starts at -1 so that the 0 reported for smAutomatic is seen to be written by the call and
    // not left over.
    LONG size = -1;
    EXPECT_EQ(info->GetSectorSize(static_cast<TSectorMode>(200), &size), E_INVALIDARG);
    EXPECT_EQ(info->GetSectorSize(smAutomatic, &size), S_OK);
    EXPECT_EQ(size, 0);
    BSTR name = nullptr;
    info->GetCueSheetName(smMode2_XA12_sh, &name);
    EXPECT_EQ(TakeBstr(name), u"MODE2/2336");
}

TEST(DiscBase, DiscAndTracksAnswerTheirCDText) {
    ComPtr<PlainDisc> disc(new PlainDisc);
    ComPtr<ICDTextInfo> text;
    ASSERT_EQ(fw::Query<ICDTextInfo>(static_cast<IDisc*>(disc.Get()), &text), S_OK);
    text->put_Performer(u"Band");
    // Written through the interface and read from the disc's own object, which shows that the
    // interface works on that object and not on a copy.
    EXPECT_EQ(disc->CDTextObject().Performer, u"Band");
    // The CD-Text object shares the disc's identity.
    ComPtr<IDisc> back;
    EXPECT_EQ(fw::Query<IDisc>(text.Get(), &back), S_OK);
}

// Cuts a built buffer into its 18-byte packs. The first two bytes are a big-endian length and the
// packs start at offset 4. The division drops a remainder, so a length of 74 gives 4 packs.
std::vector<std::array<BYTE, 18>> Packs(const BYTE* buffer) {
    const int length = buffer[0] << 8 | buffer[1];
    std::vector<std::array<BYTE, 18>> packs(static_cast<size_t>(length / 18));
    for (size_t i = 0; i < packs.size(); ++i)
        std::memcpy(packs[i].data(), buffer + 4 + i * 18, 18);
    return packs;
}

TEST(CDText, TitlesBuildPacksWithBlanksForEmptyEntries) {
    TCDTextProperties text;
    // A count of 2 makes three entries: 0 for the disc and 1 and 2 for the tracks.
    text.SetTrackCount(2);
    text.SetTitle(0, "AB");
    text.SetTitle(1, "C");
    text.SetTitle(2, "");
    std::vector<BYTE> buffer(kCDTextBufferSize);
    ASSERT_TRUE(text.BuildPacks(buffer.data()));
    const auto packs = Packs(buffer.data());
    ASSERT_EQ(packs.size(), 4u);  // one title pack and three size packs
    // Entries follow each other in one pack, each closed by a zero. The empty third title becomes
    // a single blank, so it still has a place, and zeroes fill the rest of the 12 text bytes.
    const BYTE expected[12] = {'A', 'B', 0, 'C', 0, ' ', 0, 0, 0, 0, 0, 0};
    // Byte 0 of a pack is its type, 0x80 for titles and 0x8F for size information. Byte 1 is the
    // track, byte 2 the sequence number, and the payload begins at byte 4.
    EXPECT_EQ(packs[0][0], 0x80);
    EXPECT_EQ(packs[0][1], 0);
    EXPECT_EQ(packs[0][3], 0);
    EXPECT_EQ(std::memcmp(packs[0].data() + 4, expected, 12), 0);
    EXPECT_EQ(packs[1][0], 0x8F);
    EXPECT_EQ(packs[1][6], 2);   // last track
    EXPECT_EQ(packs[1][8], 1);   // one title pack
    EXPECT_EQ(packs[1][9], 0);   // no performer packs
    EXPECT_EQ(packs[2][12], 3);  // the last pack's sequence number
    EXPECT_EQ(packs[3][8], 0x09);
    // Every pack's CRC checks.
    for (const auto& pack : packs)
        EXPECT_EQ(CDTextCrc(pack.data()), pack[16] << 8 | pack[17]);
}

TEST(CDText, WideTextTravelsInTheWesternCodePage) {
    TCDTextProperties text;
    text.SetTrackCount(1);
    CDTextStrings disc;
    disc.values[4] = u"Caf\u00e9 \u20ac \u0416";  // the last letter has no place in the code page
    text.SetBlock(0, disc);
    std::vector<BYTE> buffer(kCDTextBufferSize);
    ASSERT_TRUE(text.BuildPacks(buffer.data()));
    const auto packs = Packs(buffer.data());
    // In Windows code page 1252 the accented e is 0xE9 and the euro sign 0x80. The Cyrillic letter
    // has no code there and turns into a question mark.
    const BYTE expected[9] = {'C', 'a', 'f', 0xE9, ' ', 0x80, ' ', '?', 0};
    EXPECT_EQ(std::memcmp(packs[0].data() + 4, expected, sizeof expected), 0);
    TCDTextProperties back;
    back.CreateFromPacks(buffer.data(), static_cast<int>(4 + 18 * packs.size()));
    // The way back cannot recover the replaced letter, so the question mark stays, while the other
    // characters return unchanged.
    EXPECT_EQ(back.GetBlock(0).values[4], u"Caf\u00e9 \u20ac ?");
}

TEST(CDText, LongEntriesContinueWithTheirCharacterPosition) {
    // A pack holds 12 text bytes. Twenty characters and their zero need 21, so the second pack
    // goes on at character 12. Twelve characters fill the first pack exactly, and only the closing
    // zero moves to the second.
    for (const auto& [title, second_position, second_first_byte] :
         {std::tuple{std::string(20, 'x'), 12, 'x'}, std::tuple{std::string(12, 'y'), 12, '\0'}}) {
        TCDTextProperties text;
        text.SetTrackCount(0);
        text.SetTitle(0, title);
        std::vector<BYTE> buffer(kCDTextBufferSize);
        ASSERT_TRUE(text.BuildPacks(buffer.data()));
        const auto packs = Packs(buffer.data());
        // The disc's title across two packs.
        EXPECT_EQ(packs[1][1], 0);
        // The low four bits of byte 3 are the position within the entry. The bits above are masked
        // off because they carry other data, such as the block number.
        EXPECT_EQ(packs[1][3] & 0x0F, second_position);
        EXPECT_EQ(static_cast<char>(packs[1][4]), second_first_byte);
        TCDTextProperties parsed;
        parsed.CreateFromPacks(buffer.data(), static_cast<int>(4 + packs.size() * 18));
        EXPECT_TRUE(parsed.HasText);
        ASSERT_EQ(parsed.Titles.size(), 1u);
        // Rejoining the two packs must give the title without a gap, a doubled character or an
        // extra empty entry.
        EXPECT_EQ(parsed.Titles[0], title);
    }
}

TEST(CDText, TextBeyondOneBlockIsCutAndNumbersStayInOrder) {
    TCDTextProperties text;
    // 99 tracks and the disc make 100 titles of 61 bytes with their zero. That is 6100 bytes, or
    // 509 packs for the titles alone, well over the 256 packs that a one-byte sequence number can
    // count.
    text.SetTrackCount(99);
    for (int i = 0; i <= 99; ++i) {
        text.SetTitle(i, std::string(60, static_cast<char>('a' + i % 26)));
        text.SetPerformer(i, std::string(60, 'p'));
    }
    std::vector<BYTE> buffer(kCDTextBufferSize);
    ASSERT_TRUE(text.BuildPacks(buffer.data()));
    const auto packs = Packs(buffer.data());
    ASSERT_EQ(packs.size(), 256u);
    for (size_t i = 0; i < packs.size(); ++i)
        EXPECT_EQ(packs[i][2], static_cast<BYTE>(i));
    // A small buffer bounds the packs as well.
    std::vector<BYTE> small(4 + 18 * 10);
    // 4 + 18 * 10 = 184 bytes leave room for ten packs after the header. The text is cut to fit,
    // and the call still succeeds.
    ASSERT_TRUE(text.BuildPacks(small.data(), static_cast<int>(small.size())));
    EXPECT_EQ(Packs(small.data()).size(), 10u);
}

TEST(CDText, PacksOfAnotherBlockAreIgnored) {
    TCDTextProperties text;
    text.SetTrackCount(0);
    text.SetTitle(0, "Disc");
    std::vector<BYTE> buffer(kCDTextBufferSize);
    ASSERT_TRUE(text.BuildPacks(buffer.data()));
    // A copy of the title pack in block 1 after it.
    std::memcpy(buffer.data() + 4 + 18, buffer.data() + 4, 18);
    // Sets the block number in byte 3 to 1 and keeps the character position in the low bits.
    buffer[4 + 18 + 3] |= 0x10;
    // A different first letter would show in the parsed title if the second block were mixed in.
    buffer[4 + 18 + 4] = 'Z';
    TCDTextProperties parsed;
    // The length covers the header and two packs only, so the size packs that follow in the buffer
    // are not parsed.
    parsed.CreateFromPacks(buffer.data(), 4 + 2 * 18);
    ASSERT_EQ(parsed.Titles.size(), 1u);
    EXPECT_EQ(parsed.GetTitle(0), "Disc");
}

TEST(StreamFiles, SplitImagesGetNumberedPartsAndAList) {
    const std::string home = getenv("HOME");
    const std::string name = home + "/x.iso";
    // The pattern repeats every 256 bytes within the block and starts again with each block of
    // 1000, so a read from a wrong offset shows up as different bytes.
    std::vector<BYTE> block(1000);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<BYTE>(i * 7);
    {
        // 10000 bytes in parts of 4096 make 4096 + 4096 + 1808, three files. The writes of 1000 do
        // not line up with the parts, so some are split over two. The stream is destroyed at the
        // end of this scope, before the files are examined.
        TFilelistStream stream(name, 0, fmCreate, 4096);
        for (int i = 0; i < 10; ++i)
            stream.WriteBuffer(block.data(), 1000);
    }
    for (const char* part : {"/x.iso01", "/x.iso02", "/x.iso03"})
        EXPECT_TRUE(std::filesystem::exists(home + part)) << part;
    EXPECT_EQ(std::filesystem::file_size(home + "/x.iso01"), 4096u);
    {
        // Opened under the plain name, which leads to the numbered parts, so a reader need not
        // know about the split.
        TFilelistStream stream(name, 0, fmOpenRead);
        EXPECT_EQ(stream.Kind(), 0);
        EXPECT_EQ(stream.PartCount(), 3u);
        EXPECT_EQ(stream.Seek(0, soEnd), 10000);
        // Bytes 4000 to 5999 cross the first boundary: 96 come from the first part and 1904 from
        // the second, in one Read.
        stream.Seek(4000, soBeginning);
        std::vector<BYTE> back(2000);
        EXPECT_EQ(stream.Read(back.data(), 2000), 2000);
        for (size_t i = 0; i < back.size(); ++i)
            ASSERT_EQ(back[i], block[(4000 + i) % 1000]) << i;
    }
    // A small image stays one plain file.
    const std::string small = home + "/small.iso";
    {
        // 1000 bytes never reach the part size of 4096, so no numbered part is made.
        TFilelistStream stream(small, 0, fmCreate, 4096);
        stream.WriteBuffer(block.data(), 1000);
    }
    EXPECT_EQ(std::filesystem::file_size(small), 1000u);
    EXPECT_FALSE(std::filesystem::exists(small + "01"));
}

TEST(StreamFiles, FramedPartsCarryTheHeaderAndTheTotal) {
    const std::string name = std::string(getenv("HOME")) + "/framed.img";
    std::vector<BYTE> data(10000, 0x42);
    {
        TFilelistStream stream(name, 1, fmCreate, 4096);
        stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    }
    // The first file carries the plain name and is 3792 bytes long, including the 304-byte header
    // that is read from its start below.
    EXPECT_EQ(std::filesystem::file_size(name), 4096u - 304u);
    EXPECT_TRUE(std::filesystem::exists(name + "01"));
    std::ifstream in(name, std::ios::binary);
    BYTE header[304];
    in.read(reinterpret_cast<char*>(header), 304);
    TImageHeader parsed;
    ASSERT_TRUE(parsed.Unpack(header));
    EXPECT_EQ(parsed.Version, 1);
    // The total counts the 10000 data bytes only, without the headers.
    EXPECT_EQ(parsed.TotalSize, 10000u);
    // Two files of at most 4096 bytes hold 8192, so 10000 bytes need at least three.
    EXPECT_GE(parsed.PartCount, 3);
    for (BYTE byte : parsed.Filler)
        EXPECT_TRUE(byte >= 32 && byte <= 127);
    // Kind 0 is asked for, but the stream reports 1: on opening, the kind is taken from the file
    // and not from the argument.
    TFilelistStream stream(name, 0, fmOpenRead);
    EXPECT_EQ(stream.Kind(), 1);
    EXPECT_EQ(stream.Seek(0, soEnd), 10000);
    stream.Seek(0, soBeginning);
    std::vector<BYTE> back(10000);
    // A single read over all the parts must leave out the headers, or they would appear among the
    // 0x42 bytes.
    EXPECT_EQ(stream.Read(back.data(), 10000), 10000);
    EXPECT_EQ(back, data);
}

TEST(StreamFiles, AListMayOnlyNamePartsBesideIt) {
    const std::string home = getenv("HOME");
    std::filesystem::create_directories(home + "/image");
    std::ofstream(home + "/image/part") << "beside";
    // This file really exists, so the refusals below cannot come from a missing file. One list
    // names it by its full path and the other by climbing out of the folder.
    std::ofstream(home + "/secret") << "outside";
    std::ofstream(home + "/image/good.iso") << "[TrackImage]\nSectorSize=2048\n[FileList]\n0=part\n";
    std::ofstream(home + "/image/bad.iso") << "[TrackImage]\nSectorSize=2048\n[FileList]\n0=" << home << "/secret\n";
    std::ofstream(home + "/image/up.iso") << "[TrackImage]\nSectorSize=2048\n[FileList]\n0=../secret\n";
    // An entry is looked up beside the list, so the name part finds the file in the image folder,
    // not in the working directory.
    TFilelistStream good(home + "/image/good.iso", 0, fmOpenRead);
    char text[6];
    EXPECT_EQ(good.Read(text, 6), 6);
    EXPECT_EQ(std::string(text, 6), "beside");
    EXPECT_THROW(TFilelistStream(home + "/image/bad.iso", 0, fmOpenRead), EStreamError);
    EXPECT_THROW(TFilelistStream(home + "/image/up.iso", 0, fmOpenRead), EStreamError);
}

TEST(StreamFiles, RangeStreamNeverPassesItsSize) {
    const std::string name = std::string(getenv("HOME")) + "/range.bin";
    std::vector<BYTE> data(10000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<BYTE>(i);
    // The unnamed stream closes at the end of the statement, so the next line opens a complete
    // file.
    THandleStream(name, fmCreate).WriteBuffer(data.data(), 10000);
    THandleStream base(name, fmOpenRead);
    // Shows bytes 5000 to 5999 of the base as a stream of its own. The base is a local object
    // declared first, so it outlives the range that reads through it.
    TRangeStream range(&base, 5000, 1000, false);
    std::vector<BYTE> back(4000);
    // 4000 bytes are asked for but only 1000 lie in the range, although the base has more. The
    // next read starts at the end and gives 0 without an error.
    EXPECT_EQ(range.Read(back.data(), 4000), 1000);
    EXPECT_EQ(range.Read(back.data(), 4000), 0);
    // Positions count from the start of the range, so 10 is byte 5010 of the base, whose value is
    // 5010 mod 256 = 146.
    EXPECT_EQ(range.Seek(10, soBeginning), 10);
    range.Read(back.data(), 1);
    EXPECT_EQ(back[0], static_cast<BYTE>(5010));
}

TEST(StreamFiles, AdapterCopiesInMegabyteChunks) {
    const std::string home = getenv("HOME");
    std::vector<BYTE> data(3 << 20, 0x11);
    THandleStream(home + "/in.bin", fmCreate).WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    // With kOwned the adapter takes over the stream made by new, so nothing here deletes it.
    ComPtr<TVornStreamAdapter> in(new TVornStreamAdapter(new THandleStream(home + "/in.bin", fmOpenRead),
                                                         TVornStreamAdapter::kOwned));
    ComPtr<TVornStreamAdapter> out(new TVornStreamAdapter(new THandleStream(home + "/out.bin", fmCreate),
                                                          TVornStreamAdapter::kOwned));
    ULARGE_INTEGER read{}, written{};
    // 3 << 20 is three full megabytes, so the copy needs several rounds, and both counters have to
    // add up over all of them.
    EXPECT_EQ(in->CopyTo(out.Get(), ULARGE_INTEGER{3u << 20}, &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 3u << 20);
    EXPECT_EQ(written.QuadPart, 3u << 20);
    // An adapter without a stream can be created, but its Read answers with an error code instead
    // of touching the missing stream.
    ComPtr<TVornStreamAdapter> none(new TVornStreamAdapter);
    ULONG got = 0;
    EXPECT_EQ(none->Read(data.data(), 1, &got), STG_E_INVALIDHANDLE);
    EXPECT_EQ(in->Revert(), STG_E_REVERTED);
}

// A sink that records what reaches it.
class RecordingSink : public fw::ComObject<IStatusEvents> {
public:
    HRESULT OvSize(LONG) override { return S_OK; }
    HRESULT Progress(LONG value) override {
        progress.push_back(value);
        return S_OK;
    }
    HRESULT StepProgress(LONG) override { return S_OK; }
    HRESULT StepSize(LONG) override { return S_OK; }
    HRESULT QueryTranslatedUserResponse(LONG, const OLECHAR*, VariantList*, VARIANT_BOOL*, LONG, LONG*) override {
        return S_OK;
    }
    // Answers each question with 7 and marks it handled, which is what ends the search among the
    // sinks. The code is recorded first, so a test can see who was asked.
    HRESULT QueryUserResponse(LONG, LONG code, const VariantList&, VariantList*, VARIANT_BOOL* handled, LONG,
                              LONG* value) override {
        codes.push_back(code);
        *handled = VARIANT_TRUE;
        *value = 7;
        return S_OK;
    }
    // Keeps options and code as a pair so that tests can compare both at once; the parameters are
    // not recorded.
    HRESULT SendEvent(LONG options, LONG code, const VariantList&) override {
        events.emplace_back(options, code);
        return S_OK;
    }
    HRESULT SendTranslatedEvent(LONG, const OLECHAR*) override { return S_OK; }
    HRESULT CanCancel(VARIANT_BOOL) override { return S_OK; }
    std::vector<LONG> progress;
    std::vector<LONG> codes;
    std::vector<std::pair<LONG, LONG>> events;
};

TEST(StatusDisplay, ProgressIsThrottledExceptItsEnds) {
    ComPtr<TStatusDisplay> display(new TStatusDisplay);
    ComPtr<RecordingSink> sink(new RecordingSink);
    LONG cookie = -1;
    display->Advise(sink.Get(), nullptr, &cookie);
    EXPECT_EQ(cookie, 0);
    // The size must be known before progress is reported, because the value 100 counts as the end
    // only by comparison with it.
    display->SetOvSize(100);
    display->SetProgress(1);
    display->SetProgress(2);
    display->SetProgress(3);
    display->SetProgress(100);
    // The first value goes through at once, 2 and 3 follow too quickly and are dropped, and 100
    // equals the size and is sent in spite of the throttle.
    EXPECT_EQ(sink->progress, (std::vector<LONG>{1, 100}));
}

TEST(StatusDisplay, CookiesMoveDownAndQuestionsStopAtTheFirstAnswer) {
    ComPtr<TStatusDisplay> display(new TStatusDisplay);
    // Starts as true so that the check below proves the call sets it to false when there is no
    // sink to ask.
    bool handled = true;
    VariantList answers;
    EXPECT_EQ(display->QueryUserResponse(0, kQueryKeepCapacity, 7, &handled, &answers), 0);
    EXPECT_FALSE(handled);
    ComPtr<RecordingSink> a(new RecordingSink), b(new RecordingSink);
    LONG cookie_a = -1, cookie_b = -1;
    display->Advise(a.Get(), nullptr, &cookie_a);
    display->Advise(b.Get(), nullptr, &cookie_b);
    EXPECT_EQ(cookie_b, 1);
    // The sinks are asked in the order they were added. The first one handles the question, so the
    // second never sees it.
    EXPECT_EQ(display->QueryUserResponse(0, kQueryKeepCapacity, 7, &handled, &answers), 7);
    EXPECT_TRUE(handled);
    EXPECT_EQ(a->codes.size(), 1u);
    EXPECT_TRUE(b->codes.empty());
    // Removes a and leaves b, whose cookie moves down from 1 to 0. A cookie kept from before such
    // a call may no longer fit its sink.
    display->UnAdvise(0);
    display->SendEvent(2, 0x1201);
    EXPECT_TRUE(a->events.empty());
    ASSERT_EQ(b->events.size(), 1u);
    display->Cancel();
    EXPECT_TRUE(display->Canceled());
    // Cancelling also sends the sinks an event, with options 0 and code 0x1001, after the one sent
    // above.
    EXPECT_EQ(b->events.back(), std::make_pair(0, 0x1001));
}

TEST(Settings, DefaultsAreDeletedAndBooleansWrittenByName) {
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_CURRENT_USER, TGlobalSettings::kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    // The 5 bytes are the four letters and the closing zero.
    RegSetValueEx(key, "Developer", 0, REG_SZ, reinterpret_cast<const BYTE*>("True"), 5);
    HKEY list = nullptr;
    // A list setting is a subkey with the values Item0, Item1 and so on, which are read in that
    // order.
    RegCreateKeyEx(key, "DataPath", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &list, nullptr);
    RegSetValueEx(list, "Item0", 0, REG_SZ, reinterpret_cast<const BYTE*>("/a"), 3);
    RegSetValueEx(list, "Item1", 0, REG_SZ, reinterpret_cast<const BYTE*>("/b"), 3);
    RegCloseKey(list);
    TGlobalSettings settings;
    settings.Load();
    // Fills the list up to five entries. The two that were stored keep their places at the front.
    settings.CompleteDataPath();
    EXPECT_EQ(settings.Developer, 1);
    ASSERT_EQ(settings.DataPath.size(), 5u);
    EXPECT_EQ(settings.DataPath[1], "/b");
    // 0 is the default here, so saving removes the stored value instead of writing it, and the
    // query below finds nothing. The 0 for EjectAfterWrite differs from its default and is written
    // out by name.
    settings.Developer = 0;
    settings.EjectAfterWrite = 0;
    // 5 is below what the setter accepts and is raised, so 20 is what Save writes.
    settings.SetWriteBuffers(5);
    settings.Save();
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueEx(key, "Developer", nullptr, &type, nullptr, &size), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    char text[16] = {};
    // RegQueryValueEx reads the size as the room available and overwrites it with the length
    // found, so it has to be set again before each query that fetches data.
    size = sizeof text;
    RegQueryValueEx(key, "EjectAfterWrite", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    EXPECT_STREQ(text, "False");
    DWORD buffers = 0;
    size = 4;
    RegQueryValueEx(key, "WriteBuffers", nullptr, &type, reinterpret_cast<BYTE*>(&buffers), &size);
    EXPECT_EQ(buffers, 20u);
    RegCloseKey(key);
}

TEST(Settings, SetsSkipUnknownMembersAndStopAtAnEmptyPart) {
    class SetHolder : public TAppSettings {
    public:
        SetHolder() : TAppSettings("Software\\Test\\Sets") {}
        LONG members = 0;
        std::vector<Property> Properties() override {
            // A name's place in the list is its bit: a is 1, b is 2 and c is 4.
            return {{"Members", Kind::kSet, &members, {"a", "b", "c"}}};
        }
    };
    HKEY key = nullptr;
    RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Test\\Sets", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    // Eleven characters and the closing zero. The text has blanks around a, the unknown name zz
    // and an empty part before c.
    RegSetValueEx(key, "Members", 0, REG_SZ, reinterpret_cast<const BYTE*>(" a ,b,zz,,c"), 12);
    RegCloseKey(key);
    SetHolder holder;
    holder.Load();
    // a is trimmed and sets bit 0, b sets bit 1, and zz is skipped. The empty part ends the parse,
    // so c is never reached and the result is 3, not 7.
    EXPECT_EQ(holder.members, 0b011);
}

}  // namespace
}  // namespace fw::disc
