/*
 * Tests still-picture assets from the file on disk to the shown bitmap and back through storage.
 * Pictures are made at run time in a test folder, some by the bitmap class and some by
 * ImageMagick's convert, then decoded, scaled and sampled at chosen pixels. Where the movie's
 * aspect matters, a small MovieFacts object registers itself globally for its own lifetime, so it
 * is created before the asset it affects. Further tests cover red-eye regions, the picture cache,
 * comparison and stored settings, with streams written by hand for an older layout and for numbers
 * that are not finite.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/foundation/movie_facts.h"
#include "app/model/graphic_asset.h"
#include "common/bitmap/dib.h"
#include "common/xml/xml_document.h"
#include "common/xml/xml_node.h"
#include "platform/archive/archive.h"
#include "support/test_home.h"
#include "archive_round_trip.h"

namespace fw::test {
namespace {

namespace fs = std::filesystem;

// A movie that is wide or not, and nothing else.
class AspectFacts : public MovieFacts {
public:
    // Registration is global, and the destructor sets null rather than putting an earlier object
    // back. Two of these must not overlap, since the end of one would leave none registered; the
    // loops below build a new one per pass.
    explicit AspectFacts(bool wide) : _wide(wide) { SetMovieFacts(this); }
    ~AspectFacts() override { SetMovieFacts(nullptr); }
    bool IsWide() const override { return _wide; }
    bool IsWritingFile(const CDocument*) const override { return false; }
    ClipList* GetMainClipList() const override { return nullptr; }
    ClipList* GetPreserveList(int) const override { return nullptr; }
    void AutoSaveNow() override {}

private:
    bool _wide;
};

// A picture file of the given size: a grey ramp, so that scaled copies are not uniform.
std::string MakePicture(const std::string& name, int width, int height) {
    const fs::path path = ProcessHome().MakeFolder("pictures") / name;
    Dib picture(width, height, 24);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            BYTE* pixel = picture.PixelAddress(x, y);
            // Runs from 0 in the first column to 255 in the last: in a 640-wide picture column 320
            // gets 81600 / 639 = 127. The maximum with 1 keeps a one-pixel width from dividing by
            // zero.
            pixel[0] = pixel[1] = pixel[2] = BYTE((x * 255) / std::max(1, width - 1));
        }
    }
    EXPECT_TRUE(picture.SaveToFile(path.string()));
    return path.string();
}

void ExpectNear(const FloatRect& a, const FloatRect& b) {
    EXPECT_NEAR(a.left, b.left, 1e-5);
    EXPECT_NEAR(a.top, b.top, 1e-5);
    EXPECT_NEAR(a.width, b.width, 1e-5);
    EXPECT_NEAR(a.height, b.height, 1e-5);
}

// Reads the asset from stored bytes.
void ReadStored(std::vector<uint8_t> bytes, GraphicAsset& asset) {
    ReadBytes(std::move(bytes), [&](CArchive& ar) { asset.Serialize(ar); });
}

TEST(GraphicAsset, FitsThePictureIntoAFrameOfTheMovieAspect) {
    const std::string landscape = MakePicture("landscape.bmp", 640, 480);
    const std::string portrait = MakePicture("portrait.bmp", 720, 1280);
    struct Case {
        std::string path;
        bool wide;
        int width, height;
    };
    // 480 * 16 / 9 = 853.3 gives 853, and 1280 * 4 / 3 = 1706.7 gives 1706: the height stays, the
    // width grows to the aspect and the fraction is dropped. The landscape picture is 4:3 already
    // and keeps its size.
    for (const Case& c : std::vector<Case>{{landscape, true, 853, 480},
                                           {landscape, false, 640, 480},
                                           {portrait, false, 1706, 1280}}) {
        SCOPED_TRACE(c.path + (c.wide ? " 16:9" : " 4:3"));
        AspectFacts facts(c.wide);
        GraphicAsset asset(c.path);
        int width = 0, height = 0;
        asset.GetNaturalSize(width, height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

// A BMP that the outside tool writes, green above and blue below, its rows stored from the bottom
// or, under a negated height, from the top. `kind` adds what makes the tool choose a depth (a
// third colour makes a 4-bit table, a patch of many an 8-bit one) and names the format.
std::string MakeBmp(const std::string& name, const std::string& kind, bool top_down) {
    const fs::path path = ProcessHome().MakeFolder("pictures") / name;
    // Lime is full green, 255 in that channel, and rows 0 to 23 are the upper half of 48.
    const std::string command = "convert -size 64x48 xc:blue -fill lime -draw 'rectangle 0,0 63,23' " + kind + ":'" +
                                path.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    if (!top_down) return path.string();
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    auto get32 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24); };
    const size_t offset = get32(10), width = get32(18), height = get32(22), bits = b[28];
    // Rows are padded to four bytes: 64 pixels at 24 bits are 1536 bits, so 1567 / 32 = 48 words,
    // or 192 bytes. This holds only for uncompressed rows, so a run-length file must not be asked
    // for with top_down.
    const size_t stride = (width * bits + 31) / 32 * 4;
    std::vector<uint8_t> flipped(b.begin(), b.begin() + long(offset));
    // The condition tests row before lowering it, so the body sees height - 1 down to 0 and the
    // unsigned counter is not used after it wraps.
    for (size_t row = height; row-- > 0;)
        flipped.insert(flipped.end(), b.begin() + long(offset + row * stride), b.begin() + long(offset + (row + 1) * stride));
    // 48 becomes -48, or 0xFFFFFFD0, written low byte first as D0 FF FF FF. A negative height
    // tells a BMP reader that the first stored row is the top one; reversed rows without it would
    // show upside down.
    const uint32_t negative = uint32_t(-int32_t(height));
    for (int i = 0; i < 4; ++i) flipped[22 + i] = uint8_t(negative >> (8 * i));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(flipped.data()), std::streamsize(flipped.size()));
    return path.string();
}

TEST(GraphicAsset, ShowsABmpOfEveryDepthTheRightWayUp) {
    AspectFacts facts(false);
    // The extra colours stay clear of the sampled points: the red pixel is in the lower right
    // corner and the gradient covers columns 56 to 63, while samples are taken at source column
    // 32.
    const std::string third = "-fill red -draw 'point 63,47' ";
    const std::string many = "\\( -size 8x32 gradient:red-yellow \\) -geometry +56+16 -composite ";
    struct Case { std::string name, kind; bool top_down; int bits, compression; };
    // The last two numbers are the bits per pixel and the compression field expected in the
    // header: 0 is uncompressed, 1 is 8-bit run-length and 3 is bit-field masks.
    for (const Case& c : {Case{"1bit.bmp", "-type Palette -compress none BMP3", false, 1, 0},
                          Case{"4bit.bmp", third + "-type Palette -compress none BMP3", false, 4, 0},
                          Case{"8bit.bmp", many + "-type Palette -compress none BMP3", false, 8, 0},
                          Case{"8bit_top.bmp", many + "-type Palette -compress none BMP3", true, 8, 0},
                          Case{"rle8.bmp", many + "-type Palette BMP3", false, 8, 1},
                          Case{"16bit.bmp", "-type TrueColor -define bmp:subtype=RGB565 BMP", false, 16, 3},
                          Case{"16bit_top.bmp", "-type TrueColor -define bmp:subtype=RGB565 BMP", true, 16, 3},
                          Case{"24bit_top.bmp", "-type TrueColor BMP3", true, 24, 0}}) {
        SCOPED_TRACE(c.name);
        const std::string path = MakeBmp(c.name, c.kind, c.top_down);
        std::ifstream in(path, std::ios::binary);
        std::vector<char> header(34);
        ASSERT_TRUE(in.read(header.data(), 34));
        // Checks what the tool really wrote, since under another depth or compression the case
        // would test a format it does not name.
        ASSERT_EQ(header[28], c.bits);
        ASSERT_EQ(header[30], c.compression);
        GraphicAsset asset(path);
        for (const int bits : {32, 24}) {
            SCOPED_TRACE(bits);
            RefPtr<Dib> shown = asset.GetImage(32, 24, bits, 4.0 / 3.0);
            ASSERT_TRUE(shown);
            ASSERT_EQ(shown->BitCount(), bits);
            // Blue, green, red in memory; five or six bits a channel lose the lowest levels.
            const BYTE* top = shown->PixelAddress(16, 2);
            // At half size, rows 2 and 21 stand for source rows 4 and 42, well away from the
            // colour border at row 24, so scaling should not blend the two halves there.
            const BYTE* bottom = shown->PixelAddress(16, 21);
            EXPECT_TRUE(top[0] < 8 && top[1] > 240 && top[2] < 8) << int(top[0]) << " " << int(top[1]) << " " << int(top[2]);
            EXPECT_TRUE(bottom[0] > 240 && bottom[1] < 8 && bottom[2] < 8)
                << int(bottom[0]) << " " << int(bottom[1]) << " " << int(bottom[2]);
        }
    }
}

TEST(GraphicAsset, TurnsRedEyeRegionsWithThePicture) {
    for (bool wide : {false, true}) {
        AspectFacts facts(wide);
        GraphicAsset asset("/pictures/none.jpg");
        const FloatRect region{0.1f, 0.2f, 0.05f, 0.04f};
        asset.AddRedEyeRegion(region);
        const int changes = asset.GetChangeCount();
        asset.SetRotation(90);
        EXPECT_EQ(asset.GetRotation(), 90);
        EXPECT_GT(asset.GetChangeCount(), changes);
        asset.SetRotation(0);
        ExpectNear(asset.GetRedEyeRegion(0), region);
        asset.SetRotation(270);
        // 450 is a full turn plus 90, so this goes from 270 to 90 and then to 0; the region must
        // survive an angle beyond 360.
        asset.SetRotation(450);
        asset.SetRotation(0);
        ExpectNear(asset.GetRedEyeRegion(0), region);
        asset.SetRotation(180);
        // A half turn mirrors both axes: left is 1 - 0.1 - 0.05 = 0.85 and top is 1 - 0.2 - 0.04 =
        // 0.76, while width and height stay.
        ExpectNear(asset.GetRedEyeRegion(0), FloatRect{0.85f, 0.76f, 0.05f, 0.04f});
    }
}

TEST(GraphicAsset, ReplacesOverlappingRegionsOnly) {
    GraphicAsset asset("/pictures/none.jpg");
    asset.AddRedEyeRegion({0.1f, 0.1f, 0.1f, 0.1f});
    asset.AddRedEyeRegion({0.1f, 0.3f, 0.2f, 0.1f});
    EXPECT_EQ(asset.GetRedEyeRegionCount(), 2) << "the same left edge is no overlap";
    asset.AddRedEyeRegion({0.1f, 0.1f, 0.1f, 0.1f});
    EXPECT_EQ(asset.GetRedEyeRegionCount(), 2) << "an equal region replaces its twin";
    // Reaches from 0.15 to 0.25 both ways, so it overlaps the first region, which ends at 0.2, but
    // not the second, whose top is at 0.3. One is replaced and the count stays 2.
    asset.AddRedEyeRegion({0.15f, 0.15f, 0.1f, 0.1f});
    EXPECT_EQ(asset.GetRedEyeRegionCount(), 2);
    EXPECT_TRUE(asset.GetImageFlags() & GraphicAsset::kRedEyeRegions);
    asset.ClearRedEyeRegions();
    EXPECT_FALSE(asset.HasRedEyeRegions());
    EXPECT_FALSE(asset.GetImageFlags() & GraphicAsset::kRedEyeRegions);
}

TEST(GraphicAsset, DifferentRegionSetsNeverShareACachedPicture) {
    const std::string path = MakePicture("faces.bmp", 160, 120);
    // Both sets add up to the same key: 4 + 4 + 4 + 4 and 8 + 0 + 4 + 4 fortieths.
    GraphicAsset first(path), second(path);
    first.AddRedEyeRegion({0.1f, 0.1f, 0.1f, 0.1f});
    second.AddRedEyeRegion({0.2f, 0.0f, 0.1f, 0.1f});
    // Equal keys are the premise: without the collision, two separate pictures would prove nothing
    // about how the cache tells the sets apart.
    ASSERT_EQ(first.GetCacheKey(), second.GetCacheKey());
    EXPECT_NE(first.GetCacheName(), second.GetCacheName());
    RefPtr<Dib> a = first.GetImage(160, 120, 24, 4.0 / 3.0);
    RefPtr<Dib> b = second.GetImage(160, 120, 24, 4.0 / 3.0);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.Get(), b.Get()) << "the second set is drawn for itself, not taken from the first's cache";
    EXPECT_EQ(first.GetImage(160, 120, 24, 4.0 / 3.0).Get(), a.Get()) << "a set finds its own picture again";
}

// A picture written again under its name (edited in another program) is shown as it is now, not
// as the cache kept it; while it stays as it was, the cached picture serves.
TEST(GraphicAsset, APictureWrittenAgainIsDecodedAgain) {
    const std::string path = MakePicture("edited.bmp", 160, 120);
    GraphicAsset asset(path);
    RefPtr<Dib> before = asset.GetImage(160, 120, 24, 4.0 / 3.0);
    ASSERT_TRUE(before);
    EXPECT_EQ(asset.GetImage(160, 120, 24, 4.0 / 3.0).Get(), before.Get());
    EXPECT_LT(before->PixelAddress(0, 60)[0], 16);

    Dib white(160, 120, 24);
    std::memset(white.Bits(), 0xFF, white.ImageSize());
    ASSERT_TRUE(white.SaveToFile(path));
    // The white picture has the ramp's size and depth, so its dimensions give nothing away. Moving
    // the time on by two seconds makes the change visible even when both writes fall within one
    // tick of the file system's clock.
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
    for (GraphicAsset* reader : {&asset, new GraphicAsset(path)}) {
        RefPtr<Dib> after = reader->GetImage(160, 120, 24, 4.0 / 3.0);
        ASSERT_TRUE(after);
        EXPECT_GT(after->PixelAddress(0, 60)[0], 240) << "the picture as it was before it was written again";
        if (reader != &asset) delete reader;
    }
}

TEST(GraphicAsset, StandsInForAMissingFileAndSaysWhy) {
    GraphicAsset asset("/pictures/missing.jpg");
    RefPtr<Dib> picture = asset.GetImage(32, 24, 24, 4.0 / 3.0);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 32);
    EXPECT_EQ(picture->Height(), 24);
    EXPECT_NE(asset.GetLoadError(), 0) << "the picture is the loader's stand-in";
    EXPECT_EQ(asset.Render(0, 0, 24, 4.0 / 3.0, false), nullptr) << "0 x 0 decodes nothing";

    const std::string path = MakePicture("small.bmp", 64, 48);
    GraphicAsset real(path);
    RefPtr<Dib> shown = real.Render(36, 27, 24, 4.0 / 3.0, false);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->Width(), 36);
    EXPECT_EQ(real.GetLoadError(), 0);
    // The same 0 x 0 request gave null for the asset above. It serves what an earlier Render left
    // behind, so it has to come after the 36 x 27 one.
    EXPECT_NE(real.Render(0, 0, 24, 4.0 / 3.0, false), nullptr) << "the preview-size picture is cached now";
}

TEST(GraphicAsset, ComparesOtherFilesByContentAndTheSameFileBySettings) {
    const std::string one = MakePicture("one.bmp", 16, 12);
    const std::string copy = (fs::path(one).parent_path() / "copy.bmp").string();
    fs::copy_file(one, copy, fs::copy_options::overwrite_existing);
    GraphicAsset a(one), b(copy), c(one);
    b.SetRotation(90);
    // b is turned by 90 and still equal, because under another path only the bytes count. c shares
    // a's path, so there the border colour decides.
    EXPECT_TRUE(a.IsEqual(&b)) << "equal bytes are the same picture";
    EXPECT_TRUE(a.IsEqual(&c));
    c.SetBorderColor(0x123456);
    EXPECT_FALSE(a.IsEqual(&c));
}

TEST(GraphicAsset, RoundTripsItsSettingsThroughTheArchiveAndXml) {
    GraphicAsset asset("/pictures/holiday.jpg");
    asset.SetRotation(90);
    asset.SetOffset(0.25, -0.5);
    asset.SetScale(1.5);
    asset.SetBorderColor(0xFF00FF);
    // Added after the turn, so SetRotation does not move it.
    asset.AddRedEyeRegion({0.1f, 0.2f, 0.3f, 0.4f});
    {
        GraphicAsset back;
        ReadStored(StoredBytes([&](CArchive& ar) { asset.Serialize(ar); }), back);
        EXPECT_TRUE(back.IsEqual(&asset));
        EXPECT_EQ(back.GetRedEyeRegionCount(), 1);
    }

    XmlDocument document;
    ASSERT_TRUE(document.LoadXml("<Clip/>"));
    ASSERT_TRUE(asset.WriteToXml(document.root.Get()));
    GraphicAsset read;
    ASSERT_TRUE(read.ReadFromXml(document.root.Get()));
    EXPECT_EQ(read.GetPath(), asset.GetPath());
    EXPECT_EQ(read.GetRotation(), 90);
    double x = 0, y = 0, scale = 0;
    EXPECT_TRUE(read.GetOffset(x, y));
    EXPECT_DOUBLE_EQ(x, 0.25);
    EXPECT_DOUBLE_EQ(y, -0.5);
    EXPECT_TRUE(read.GetScale(scale));
    EXPECT_DOUBLE_EQ(scale, 1.5);
    EXPECT_EQ(read.GetBorderColor(), 0xFF00FFu);
    ASSERT_EQ(read.GetRedEyeRegionCount(), 1);
    ExpectNear(read.GetRedEyeRegion(0), asset.GetRedEyeRegion(0));

    XmlDocument plain;
    ASSERT_TRUE(plain.LoadXml("<Clip><MediaFile>/pictures/a.jpg</MediaFile></Clip>"));
    GraphicAsset bare;
    // Gives the reader something to clear: XML without regions must remove the old ones and their
    // flag, not leave them standing.
    bare.AddRedEyeRegion({0.1f, 0.1f, 0.1f, 0.1f});
    ASSERT_TRUE(bare.ReadFromXml(plain.root.Get()));
    EXPECT_FALSE(bare.HasRedEyeRegions());
    EXPECT_FALSE(bare.GetImageFlags() & GraphicAsset::kRedEyeRegions);
}

TEST(GraphicAsset, ReadsTheOlderLayoutWithDefaultSettings) {
    Asset plain("/pictures/old.bmp", 0, 0);
    GraphicAsset old;
    ReadStored(StoredBytes([&](CArchive& ar) {
                   plain.Serialize(ar);
                   // A zero where the newer layout has kLayoutWord; the reader must take it as the
                   // end of the data and keep the default settings.
                   ar << DWORD(0);
               }),
               old);
    EXPECT_EQ(old.GetPath(), "/pictures/old.bmp");
    EXPECT_FALSE(old.HasImageSettings());
    EXPECT_EQ(old.GetImageFlags(), 0u);
}

TEST(GraphicAsset, DropsSettingsThatAreNotFiniteNumbers) {
    // A damaged project: a pan that is not a number, an endless zoom and one of two red-eye regions
    // without a number, all marked as set.
    Asset plain("/pictures/damaged.jpg", 0, 0);
    const double nan = std::nan(""), endless = HUGE_VAL;
    GraphicAsset read;
    ReadStored(StoredBytes([&](CArchive& ar) {
                   plain.Serialize(ar);
                   ar << DWORD(GraphicAsset::kLayoutWord) << DWORD(GraphicAsset::kImageSettingsBlock)
                      << DWORD(GraphicAsset::kOffsetSet | GraphicAsset::kScaleSet | GraphicAsset::kRedEyeRegions)
                      << LONG(0) << DWORD(0) << nan << 0.5 << endless << LONG(640) << LONG(480);
                   ar.WriteCount(2);
                   ar << 0.1f << 0.2f << 0.3f << 0.4f << float(nan) << 0.2f << 0.3f << 0.4f;
               }),
               read);
    // Starting at 1 lets the zeros below prove that the getters write their results even when they
    // answer false. The valid 0.5 is dropped along with its partner.
    double x = 1, y = 1, scale = 1;
    EXPECT_FALSE(read.GetOffset(x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_FALSE(read.GetScale(scale));
    EXPECT_EQ(scale, 0);
    ASSERT_EQ(read.GetRedEyeRegionCount(), 1);
    ExpectNear(read.GetRedEyeRegion(0), {0.1f, 0.2f, 0.3f, 0.4f});
    // What was read stays itself through a save and a read.
    GraphicAsset back;
    // NaN is unequal even to itself, so one that was kept could make this comparison fail.
    ReadStored(StoredBytes([&](CArchive& ar) { read.Serialize(ar); }), back);
    EXPECT_TRUE(back.IsEqual(&read));

    XmlDocument document;
    ASSERT_TRUE(document.LoadXml("<Clip><MediaFile>/pictures/a.jpg</MediaFile><ImageFlags>3</ImageFlags>"
                                 "<PanX>nan</PanX><PanY>0.5</PanY><Zoom>inf</Zoom></Clip>"));
    GraphicAsset from_xml;
    ASSERT_TRUE(from_xml.ReadFromXml(document.root.Get()));
    EXPECT_FALSE(from_xml.HasOffsetOrScale());
}

}  // namespace
}  // namespace fw::test
