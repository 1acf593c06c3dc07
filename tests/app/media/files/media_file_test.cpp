/*
 * Checks the rules by which media files are sorted, opened and timed, using path strings,
 * four-character codes and buffers built in memory, so no external tool is needed. The tests go
 * from the naming rules to the answers of a file that is not open, then to a client without its
 * manager and to the TLVN codec. The timecode standard and the registered modules are shared by
 * the whole process, so a test that changes one puts it back at its end.
 */
#include "app/media/files/media_file.h"

#include <gtest/gtest.h>

#include "app/media/files/media_manager_client.h"
#include "app/media/files/tlvn_codec.h"
#include "filters/sources/broker/media_manager.h"
#include "platform/object/module.h"
#include "platform/graph/media_type.h"
#include "platform/multimedia/tlvn_decompressor.h"
#include "support/test_home.h"

namespace fw {
namespace {

TEST(MediaFile, SortsPathsByExtensionWithoutCase) {
    struct Case {
        const char* path;
        bool mpeg, avi, wav;
    };
    // Only the last extension of the last path part counts: "clip.avi.bak" is no AVI, and neither
    // is "clip" in a folder named "m.avi".
    const Case cases[] = {
        {"/m/clip.MPG", true, false, false},  {"/m/clip.Mpeg", true, false, false},
        {"/m/clip.MOD", true, false, false},  {"/m/clip.m2v", true, false, false},
        {"/m/clip.AVI", false, true, false},  {"/m/clip.avi.bak", false, false, false},
        {"/m/clip.Wav", false, false, true},  {"/m/clip", false, false, false},
        {"/m.avi/clip", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(MediaFile::IsMpegExtension(c.path), c.mpeg);
        EXPECT_EQ(MediaFile::IsAviExtension(c.path), c.avi);
        EXPECT_EQ(MediaFile::IsWavExtension(c.path), c.wav);
    }
}

TEST(MediaFile, GroupsFourccsSomeWithoutCase) {
    // The parameter is an array of exactly five characters, four and the terminator, so a code of
    // another length does not compile.
    const auto code = [](const char (&t)[5]) { return MakeFourCC(t[0], t[1], t[2], t[3]); };
    EXPECT_TRUE(IsMpeg4Fourcc(code("divx")));
    EXPECT_TRUE(IsMpeg4Fourcc(code("xvid")));
    EXPECT_TRUE(IsMsMpeg4Fourcc(code("mp43")));
    EXPECT_FALSE(IsMsMpeg4Fourcc(code("DIVX")));
    EXPECT_TRUE(IsIndeoFourcc(code("iv50")));
    EXPECT_TRUE(IsMjpegFourcc(code("mjpg")));
    EXPECT_TRUE(IsDvFourcc(code("dvsd")));
    EXPECT_TRUE(IsDvFourcc(code("DVSD")));
    // DV codes match in all lower or all upper case, but this mixed spelling is refused, so the
    // comparison is not simply caseless.
    EXPECT_FALSE(IsDvFourcc(code("Dvsd")));
    EXPECT_FALSE(IsYuy2Fourcc(code("yuy2")));
    // A compression of zero is BI_RGB, which has no character code.
    EXPECT_TRUE(IsUncompressedFourcc(0));

    CMediaType video;
    VIDEOINFOHEADER info{};
    info.bmiHeader.biCompression = code("MJPG");
    video.SetType(&MEDIATYPE_Video);
    video.SetFormatType(&FORMAT_VideoInfo);
    video.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof(info));
    EXPECT_TRUE(IsMjpegType(video));
    EXPECT_FALSE(IsDvType(video));
    // Only the major type changes and the format block still says MJPG, so the answer must depend
    // on both.
    video.SetType(&MEDIATYPE_Audio);
    EXPECT_FALSE(IsMjpegType(video));
}

// A file that answers a rate and nothing else.
class RatedFile : public MediaFile {
public:
    explicit RatedFile(double rate) : _rate(rate) {}
    // GetFrameStep gets the rate through this override, so a step can be tested without any media.
    double GetRate() override { return _rate; }

private:
    double _rate;
};

TEST(MediaFile, StepsTimecodeFramesPerFileFrame) {
    struct Case {
        bool pal;
        double rate;
        int step;
    };
    // The step is the timecode rate over the file's rate, to the nearest whole number and at least
    // 1. For PAL, 25 / 10 = 2.5 gives 3; for NTSC, 29.97 / 25 = 1.2 gives 1. A rate of 100 would
    // give 0.25 and a rate of 0 has no quotient, and both answer 1.
    for (const Case c : {Case{true, 25, 1}, Case{true, 12.5, 2}, Case{true, 10, 3}, Case{false, 29.97, 1},
                         Case{false, 25, 1}, Case{false, 10, 3}, Case{true, 0, 1}, Case{true, 100, 1}}) {
        SCOPED_TRACE(c.rate);
        Timecode::SetStandardRate(c.pal);
        RefPtr<RatedFile> file(new RatedFile(c.rate));
        EXPECT_EQ(file->GetFrameStep(), c.step);
    }
    // The standard is global, so PAL is set again for the tests that follow.
    Timecode::SetStandardRate(true);
}

TEST(MediaFile, OpensNothingForPathsNoReaderTakes) {
    const auto folder = test::ProcessHome().MakeFolder("media");
    EXPECT_FALSE(MediaFile::OpenCached("", 0, 0));
    EXPECT_FALSE(MediaFile::OpenCached((folder / "missing.avi").string(), 0, 0));
    EXPECT_FALSE(MediaFile::Create((folder / "notes.txt").string(), 0, 0));
    // Constructing the base class directly opens nothing, and its questions answer with zero or
    // null instead of failing.
    RefPtr<MediaFile> plain(new MediaFile("/x.txt", 1, 0));
    EXPECT_FALSE(plain->IsOpen());
    EXPECT_EQ(plain->EstimateDataRate(), 0);
    EXPECT_EQ(plain->GetAudioBytesPerSecond(), 0);
    EXPECT_EQ(plain->GetBlockAlign(), 0);
    EXPECT_EQ(plain->GetPcmWaveFormatEx(), nullptr);
    std::vector<BYTE> buffer(100);
    EXPECT_EQ(plain->ReadPcm(0, 10, buffer.data(), 100, true), 0);
}

TEST(MediaManagerClient, AnswersByExtensionWithoutAManager) {
    // A program whose media manager is missing.
    UnregisterModule(sources::SourceBrokerModule());
    // Unregistering does not drop a manager that is already held, so it is released too; the next
    // request then has to create one and fails.
    ReleaseMediaManager();
    HRESULT hr = S_OK;
    MediaManagerClient client(&hr);
    ASSERT_FALSE(client.HasManager());
    EXPECT_TRUE(FAILED(hr));
    EXPECT_TRUE(client.IsSupported("/m/a.mpg", 0));
    EXPECT_TRUE(client.IsSupported("/m/a.mpg", 7));
    EXPECT_FALSE(client.IsSupported("/m/a.wav", 1));
    EXPECT_FALSE(client.IsSupported("/m/a.avi", 0));
    EXPECT_TRUE(client.GetSourceClsid("/m/a.wav", 1) == kDiskIOSourceClsid);
    // A non-null dummy that is only compared: the failing OpenSource must set it to null, so a
    // caller never keeps a stale pointer.
    IUnknown* source = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(client.OpenSource("/m/a.mpg", 0, &source), E_FAIL);
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(client.ReleaseSecondaryPool(), E_FAIL);
    // A program without the manager reads every stream from the file itself.
    EXPECT_EQ(GetMediaManager(), nullptr);
    // The client above called the same path supported by its extension, but without a manager
    // nothing is read through one.
    EXPECT_FALSE(IsReadByMediaManager("/m/a.mpg", 0));
    RegisterModule(sources::SourceBrokerModule());
}

TEST(TlvnCodec, SharesOneDecompressorAndDecodesItsFormat) {
    {
        TlvnCodec first;
        EXPECT_TRUE(TlvnCodec::IsOpen());
        {
            TlvnCodec second;
            // Both objects share one decompressor, and the count follows their lifetimes. It
            // closes only when the last of them goes.
            EXPECT_EQ(TlvnCodec::UseCount(), 2);
        }
        EXPECT_TRUE(TlvnCodec::IsOpen());

        const int width = 7;
        const int height = 3;
        // Rows are padded to four bytes: 7 * 3 = 21 becomes 24.
        const size_t row = (width * 3 + 3) / 4 * 4;
        std::vector<uint8_t> pixels(row * height, 0);
        // The first four pixels of a row are a flat 200 and the others vary by column, row and
        // channel (x 5, y 1, c 2 gives 53), so the frame holds both repeated and changing bytes.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    pixels[y * row + x * 3 + c] = uint8_t(x < 4 ? 200 : x * 10 + y + c);
        std::vector<uint8_t> frame = EncodeTlvnFrame(pixels.data(), width, height);
        BITMAPINFOHEADER in;
        in.biWidth = width;
        in.biHeight = height;
        in.biBitCount = 24;
        in.biCompression = kTlvnFourcc;
        in.biSizeImage = DWORD(frame.size());
        BITMAPINFOHEADER out;
        out.biWidth = width;
        out.biHeight = height;
        out.biBitCount = 24;
        std::vector<uint8_t> decoded(row * height, 0);
        ASSERT_TRUE(first.Decompress(&in, frame.data(), &out, decoded.data()));
        // Only the 21 pixel bytes of each row are compared, not the 3 bytes of padding.
        for (int y = 0; y < height; ++y)
            EXPECT_EQ(std::memcmp(decoded.data() + y * row, pixels.data() + y * row, width * 3), 0);
        // The header's size is cut along with the data, so the decoder must notice from the
        // content that the frame ends too early.
        frame.resize(frame.size() - 2);
        in.biSizeImage = DWORD(frame.size());
        EXPECT_FALSE(first.Decompress(&in, frame.data(), &out, decoded.data()));
    }
    EXPECT_FALSE(TlvnCodec::IsOpen());
}

}  // namespace
}  // namespace fw
