/*
 * Drives the titler host end to end: titles are laid out, saved, read back, rendered and edited,
 * and the results are checked in file bytes, pixels and the control's text. Text is typed into the
 * document of the control module, which the fixture's host and the program's own titler both work
 * on, so either can save what the fixture types. Most tests save a title, clear the host and load
 * again, so that what they check can only have come from the file. The editing tests depend on the
 * order SetEditClip, StartEditing, EndEditing, and two of them call in from a second thread while
 * the editor is open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "app/model/titler/titler.h"
#include "app/model/graphic_asset.h"
#include "app/foundation/astring.h"
#include "common/bitmap/dib.h"
#include "platform/text/char_class.h"
#include "resources/string_ids.h"
#include "support/file_bytes.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "support/test_home.h"
#include "platform/object/memory.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui_test.h"
#include "white_title_text.h"
#include "titler/control/control_module.h"
#include "titler/control/kiro_ctrl.h"
#include "titler/effects/hardware.h"
#include "titler/model/button_info.h"
#include "titler/model/kgen_doc.h"
#include "titler/render/renderer.h"

namespace fw {
namespace {

using namespace fw::titler;

std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
    return fw::test::ReadFileData(path);
}

// Sets up a 720 by 576 frame of 4:3 shape, a working host and a temporary folder for each test.
// The screen box, output frame and idle slice are set through free functions rather than on the
// host, so they reach beyond this object. Clear comes after Initialize so that a title left in the
// shared document by an earlier test does not leak into this one.
struct TitlerHost : ::testing::Test {
    void SetUp() override {
        SetScreenBox(576, 4.0 / 3.0);
        SetOutputFrame(SizeBox{720, 576, 4.0 / 3.0});
        SetRenderIdleSlice(0);
        host.SetDisplayAspect(4.0 / 3.0);
        ASSERT_TRUE(host.Initialize());
        host.Clear();
        folder = home.MakeFolder("titles");
        extension = text::ToLower(AString::LoadResourceString(ids::kTitleFileExtension, false, true));
    }
    // Puts the idle slice back to 50, so that the zero set for these tests does not outlast them.
    void TearDown() override { SetRenderIdleSlice(50); }

    // Types a line of white text into the control's title.
    void Type(const std::string& text, double top = 100, double bottom = -100) {
        // The line goes straight into the module's document and not through the host, so a second
        // call adds a line to the first. Heights are measured upwards from the middle of the
        // frame: the default box reaches from 100 above it to 100 below.
        test::AddWhiteLine(*KiroModule::Get().PreviewDocument(), text, top, bottom);
    }
    std::string PathOf(const std::string& name) { return (folder / (name + extension)).string(); }

    test::TestHome home;
    std::filesystem::path folder;
    std::string extension;
    Titler host;
};

TEST(TitlerEditorArea, TheSkinsAreThoseOfTheLargestScreenTheAreaHolds) {
    // Both sides of the area have to fit a screen size before its class is given. The area 1920 by
    // 1150 is wide enough for 1600 by 1200 but 50 rows short, so it stays in class 3; the one
    // starting at row 40 is only 970 high and falls back to class 2. An empty area gets the
    // smallest class.
    const struct { RECT area; int size_class; } table[] = {
        {{0, 0, 800, 560}, 1},    {{0, 0, 1024, 700}, 1},    {{0, 0, 1024, 768}, 2},  {{0, 40, 1920, 1010}, 2},
        {{0, 0, 1280, 1024}, 3},  {{0, 0, 1920, 1150}, 3},   {{0, 0, 1600, 1200}, 4}, {{0, 0, 0, 0}, 1},
    };
    for (const auto& row : table)
        EXPECT_EQ(row.size_class, Titler::ScreenSizeClassFor(row.area)) << row.area.right << "x" << row.area.bottom;
}

TEST_F(TitlerHost, ASavedTitleStartsWithItsMagicAndSchemaAndKeepsAThumbnailOfTheProjectShape) {
    Type("Hello");
    const std::string path = PathOf("hello");
    ASSERT_TRUE(host.SaveToFile(path, true));
    const auto bytes = FileBytes(path);
    ASSERT_GE(bytes.size(), 8u);
    const std::vector<std::uint8_t> head(bytes.begin(), bytes.begin() + 8);
    // Four bytes of magic come first, then four of schema with the low byte in front. The test of
    // failed loads raises byte 4 from 2 to 3 to make a file of a newer schema.
    EXPECT_EQ(head, (std::vector<std::uint8_t>{0x71, 0x74, 0x6C, 0x20, 0x02, 0x00, 0x00, 0x80}));
    ASSERT_TRUE(host.PreviewPicture());
    EXPECT_EQ(host.PreviewPicture()->Width(), 160);
    EXPECT_EQ(host.PreviewPicture()->Height(), 120);
    EXPECT_TRUE(IsTitleFile(path));

    host.SetDisplayAspect(16.0 / 9.0);
    ASSERT_TRUE(host.SaveToFile(PathOf("wide"), true));
    // The thumbnail keeps its height of 120 and takes its width from the display aspect: 120 x 4/3
    // is 160, and 120 x 16/9 is 213.3, cut to 213.
    EXPECT_EQ(host.PreviewPicture()->Width(), 213);

    // Back through a fresh host: the text and the thumbnail come with the file.
    Titler other;
    other.SetDisplayAspect(4.0 / 3.0);
    ASSERT_TRUE(other.LoadFromFile(path));
    std::string text;
    other.GetControl()->GetTextString(&text);
    EXPECT_EQ(text, "Hello");
    ASSERT_TRUE(other.PreviewPicture());
    EXPECT_EQ(other.PreviewPicture()->Width(), 160);
}

TEST_F(TitlerHost, ATypedTitleRendersOverClearAlphaThroughTheFile) {
    Type("Hello");
    const std::string path = PathOf("render");
    ASSERT_TRUE(host.SaveToFile(path, false));
    host.Clear();
    Dib frame(720, 576, 32);
    // The frame starts with 0x55 in every byte, alpha included. An alpha of 0 or 255 counted below
    // was therefore written by the renderer and is not left over.
    std::fill(frame.Bits(), frame.Bits() + frame.ImageSize(), 0x55);
    Titler& titler = GetTitler();
    titler.SetDisplayAspect(4.0 / 3.0);
    ASSERT_TRUE(RenderTitle(path, frame, 4.0f / 3.0f));
    int opaque = 0, clear = 0;
    // Starts at byte 3 and steps by 4 to visit just the alpha of each 32-bit pixel. The limits are
    // loose on purpose: five letters must give over 1000 opaque pixels, and more than half the
    // frame, 207360 pixels, must stay clear.
    for (std::size_t i = 3; i < frame.ImageSize(); i += 4) {
        opaque += frame.Bits()[i] == 255;
        clear += frame.Bits()[i] == 0;
    }
    EXPECT_GT(opaque, 1000);
    EXPECT_GT(clear, 720 * 576 / 2);
}

TEST_F(TitlerHost, AFailedSaveKeepsTheOldFileAndAFailedLoadIsNotRemembered) {
    Type("Hello");
    const std::string path = PathOf("keep");
    ASSERT_TRUE(host.SaveToFile(path, false));
    const auto before = FileBytes(path);
    // The control refuses to hand out its title: nothing may be written.
    ASSERT_TRUE(host.GetControl()->SetDataType(1));
    EXPECT_FALSE(host.SaveToFile(path, false));
    EXPECT_EQ(FileBytes(path), before);
    // The control is handing out titles again before the loads below, so that their refusals come
    // from the files and not from this setting.
    host.GetControl()->SetDataType(0);

    // A file whose block the control cannot read fails every time it is asked for.
    // Its block's data range runs past the block.
    auto damaged = before;
    const std::string image(damaged.begin(), damaged.end());
    const std::size_t kiro = image.find("kiro");
    ASSERT_NE(kiro, std::string::npos);
    // The position is unsigned, so anything under 64 would wrap round in the subtraction below and
    // index far outside the vector.
    ASSERT_GE(kiro, 64u);
    damaged[kiro - 64 + 29] = 0x7F;
    const std::string broken = PathOf("broken");
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before the load opens it.
    std::ofstream(broken, std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()), std::streamsize(damaged.size()));
    EXPECT_FALSE(host.LoadFromFile(broken));
    // The same path is asked for twice because a host that remembered it after the first failure
    // could take the title for already loaded and answer true.
    EXPECT_FALSE(host.LoadFromFile(broken));
    // A successful save leaves its path in FilePath, as the next test checks, so an empty one
    // shows that the failed load did not keep the path of the earlier title either.
    EXPECT_TRUE(host.FilePath().empty());

    // A file that is not a title, and a newer schema, are refused.
    auto newer = before;
    newer[4] = 0x03;
    const std::string future = PathOf("future");
    std::ofstream(future, std::ios::binary).write(reinterpret_cast<const char*>(newer.data()), std::streamsize(newer.size()));
    EXPECT_FALSE(host.LoadFromFile(future));
    const std::string other = PathOf("other");
    std::ofstream(other, std::ios::binary) << "not a title";
    EXPECT_FALSE(host.LoadFromFile(other));
    EXPECT_FALSE(IsTitleFile(other));
}

TEST_F(TitlerHost, ATitleThatCannotBeCreatedTellsTheUserWithItsPath) {
    Type("Hello");
    const std::string saved = PathOf("saved");
    ASSERT_TRUE(host.SaveToFile(saved, false));
    // A regular file stands where the folder would be: nobody can create the title there.
    const auto plain = folder / "plain";
    std::ofstream(plain) << "not a folder";
    const std::string path = (plain / ("title" + extension)).string();
    std::vector<MessageBoxRequest> shown;
    // The answerer stands in for the user: it records each request and presses OK, so no real box
    // waits for a click.
    SetMessageBoxAnswerer([&](const MessageBoxRequest& request) -> std::optional<int> {
        shown.push_back(request);
        return IDOK;
    });
    // The result is kept and checked only after the answerer is removed. The lambda refers to the
    // local `shown`, and a failing ASSERT returns at once, which would leave the answerer
    // installed with a dangling reference.
    const bool result = host.SaveToFile(path, true);
    SetMessageBoxAnswerer({});
    EXPECT_FALSE(result);
    ASSERT_EQ(shown.size(), 1u);
    AString expected;
    expected.FormatResource(ids::kCannotSaveProject, path.c_str());
    // The expected text is built from the same string resource, so the test holds when the wording
    // changes. The search for the path below then proves that the message really names the file.
    EXPECT_EQ(shown[0].text, std::string(expected));
    EXPECT_NE(shown[0].text.find(path), std::string::npos);
    EXPECT_EQ(shown[0].type & MB_ICONMASK, UINT(MB_ICONSTOP));
    // The failed save leaves the host with the path of the last title it did save.
    EXPECT_EQ(host.FilePath(), saved);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(TitlerHost, ANewTitleOpensEmptyThoughAPreviewLoadedTheTitleUnderThePlayPositionMeanwhile) {
    Type("Hello");
    const std::string path = PathOf("under");
    ASSERT_TRUE(host.SaveToFile(path, false));
    ASSERT_TRUE(host.SetEditClip(nullptr));
    // The editor opens from a posted command; until then the player goes on drawing the title
    // under the play position, which loads it into the control again.
    ASSERT_TRUE(host.LoadFromFile(path));
    // Opening the editor has to drop the title loaded just before: the null edit clip set earlier
    // asked for a new title, and that choice outlives the load. Text, path and name are checked
    // one by one because each could survive separately.
    ASSERT_TRUE(host.StartEditing());
    std::string text;
    host.GetControl()->GetTextString(&text);
    EXPECT_EQ(text, "");
    EXPECT_TRUE(host.FilePath().empty());
    EXPECT_TRUE(host.GetName().empty());
    host.EndEditing(true);
}

TEST_F(TitlerHost, ATitleDrawnOnAnotherThreadWhileTheEditorIsOpenLeavesTheEditedTitleAlone) {
    test::StartTestUi();  // this thread is the UI thread that edits
    Type("Harbour Days");
    const std::string path = PathOf("harbour");
    ASSERT_TRUE(host.SaveToFile(path, false));
    host.Clear();
    ASSERT_TRUE(host.SetEditClip(nullptr));
    ASSERT_TRUE(host.StartEditing());
    Type("Over");
    // A graph's picture thread drawing the title clip under the play position.
    bool loaded = true;
    // The thread takes the host's lock as a drawing thread would and gets it while the editor is
    // open, so the editor cannot be holding it: join would never return. The load must therefore
    // be refused because of the edit itself. `loaded` starts as true, so false can only be the
    // load's own answer.
    std::thread graph([&] {
        std::lock_guard guard(host.GetLock());
        loaded = host.LoadFromFile(path);
    });
    // Joining first makes it legal to read `loaded`, a plain bool, without a lock.
    graph.join();
    EXPECT_FALSE(loaded);
    std::string text;
    host.GetControl()->GetTextString(&text);
    EXPECT_EQ(text, "Over") << "the editor still holds what the user typed";
    host.EndEditing(true);
    // With the editor closed the picture is drawn again.
    std::thread after([&] {
        std::lock_guard guard(host.GetLock());
        loaded = host.LoadFromFile(path);
    });
    after.join();
    EXPECT_TRUE(loaded);
}

// The program's own titler, as the title clips ask it.
TEST_F(TitlerHost, ATitleClipAskedAboutOnAnotherThreadWhileTheEditorIsOpenStaysATitle) {
    test::StartTestUi();
    Titler& titler = GetTitler();
    titler.SetDisplayAspect(4.0 / 3.0);
    ASSERT_TRUE(titler.Initialize());
    titler.Clear();
    // Type fills the module's document, which is also the one the program's titler saves, so this
    // line reaches the file although it was not typed through `titler`.
    Type("Harbour Days");
    const std::string path = PathOf("harbour");
    ASSERT_TRUE(titler.SaveToFile(path, false));
    titler.Clear();
    ASSERT_TRUE(titler.SetEditClip(nullptr));
    ASSERT_TRUE(titler.StartEditing());
    // A graph's picture thread meets the clip first while the editor is open.
    RefPtr<GraphicAsset> asset = new GraphicAsset(path);
    bool title = false;
    std::thread graph([&] {
        title = asset->IsTitle();
        // The name is asked for and thrown away. The call is there so that the asset meets the
        // unreadable title once; the last check then shows that it did not remember a poor answer.
        asset->GetDisplayName(nullptr);
    });
    graph.join();
    EXPECT_TRUE(title) << "a title file stays a title though the titler could not read it then";
    titler.EndEditing(true);
    EXPECT_TRUE(asset->IsTitle()) << "and is not taken for a picture once the editor is closed";
    EXPECT_EQ(asset->GetDisplayName(nullptr), "Harbour Days");
}

TEST_F(TitlerHost, ARollLastsFourLinesAFrameAndStillsTakeTheFallback) {
    Type("Hello");
    EXPECT_EQ(host.GetDefaultDuration(150, 576), 150);
    constexpr int kH = 576;
    // The second line runs from -964 down to -1440, well below the frame's lower edge at -288,
    // which makes the title more than one page high.
    Type("END", 188 - 2 * kH, 288 - 3 * kH);
    KGEN_DOC& doc = *KiroModule::Get().PreviewDocument();
    doc.SetRoll(true);
    doc.SetEffectKind(kEffectRoll);
    EXPECT_EQ(host.GetFileType(), 2);
    const float pages = host.GetNumberOfPages();
    EXPECT_GT(pages, 1.0f);
    // One page is 576 lines, and at four lines a frame it takes 144 frames, so 2.5 pages would
    // last 360. The product is cut to a whole number, and the fallback of 150 is ignored for a
    // roll.
    EXPECT_EQ(host.GetDefaultDuration(150, 576), int(pages * 144));
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

TEST_F(TitlerHost, AMenuTitleTellsItsButtonsAndTheirTextsAfterAReload) {
    Type("Play", 200, 100);
    Type("Scenes", -100, -200);
    KGEN_DOC& doc = *KiroModule::Get().PreviewDocument();
    // Each layer gets a BUTTON_INFO of its own. The layers are changed directly in the document,
    // without the host, so the modified flag is set by hand after the loop.
    for (LAYER* layer = doc.GetFirstLayer(); layer; layer = FindNextLayer(layer, false))
        layer->SetButtonInfo(new BUTTON_INFO(kButtonOrdinary, kHighlightBox));
    doc.SetModifiedFlag();
    EXPECT_TRUE(host.HasButtons());
    const std::string path = PathOf("menu");
    ASSERT_TRUE(host.SaveToFile(path, false));
    // With the document emptied and HasButtons false again, the facts read below can only come
    // from the file.
    host.Clear();
    EXPECT_FALSE(host.HasButtons());
    ASSERT_TRUE(host.LoadFromFile(path));
    const TitleFacts facts = host.Facts();
    EXPECT_TRUE(facts.menu);
    ASSERT_EQ(2, facts.buttons);
    ASSERT_EQ(2u, facts.button_texts.size());
    EXPECT_EQ("Play", facts.button_texts[0]) << "the upper button is the first";
    EXPECT_EQ("Scenes", facts.button_texts[1]);
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

// A small uncompressed Targa of one colour; 32 bits carry that alpha.
void WriteTarga(const std::string& path, int width, int height, int bits, std::uint8_t grey, std::uint8_t alpha) {
    // The 18 byte header starts as zeros, so only the fields that matter are set: type 2 for
    // uncompressed true colour, width and height with the low byte first, the bits per pixel, and
    // the number of alpha bits in the descriptor. A width of 64 gives the bytes 64 and 0. The row
    // order does not matter, as all pixels are alike.
    std::vector<std::uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = std::uint8_t(width), bytes[13] = std::uint8_t(width >> 8);
    bytes[14] = std::uint8_t(height), bytes[15] = std::uint8_t(height >> 8);
    bytes[16] = std::uint8_t(bits);
    bytes[17] = bits == 32 ? 8 : 0;
    for (int i = 0; i < width * height; ++i) {
        bytes.insert(bytes.end(), {grey, grey, grey});
        if (bits == 32)
            bytes.push_back(alpha);
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The opaque pixels and the mean green of a row of a 32-bit frame, counted from the top.
struct RowLook { int opaque = 0; int green = 0; };
RowLook RowAt(Dib& frame, int from_top) {
    RowLook look;
    const std::uint8_t* row = frame.RowAddress(from_top);
    long green = 0;
    for (int x = 0; x < frame.Width(); ++x) {
        // Pixels lie as blue, green, red, alpha. Only a full 255 counts as opaque, so a half
        // transparent row gives 0. The mean below is cut to a whole number and needs a frame at
        // least one pixel wide.
        look.opaque += row[4 * x + 3] == 255;
        green += row[4 * x + 1];
    }
    look.green = int(green / frame.Width());
    return look;
}

TEST_F(TitlerHost, APictureBackgroundTravelsWithTheFileAndRemovingItLeavesTheTitleClear) {
    const std::string opaque = (folder / "grey.tga").string();
    const std::string see_through = (folder / "alpha.tga").string();
    WriteTarga(opaque, 64, 48, 24, 200, 0);
    WriteTarga(see_through, 16, 12, 32, 200, 128);

    EXPECT_TRUE(host.GetBackgroundFilename().empty());
    ASSERT_TRUE(host.SetBackgroundFilename(opaque));
    EXPECT_EQ(host.GetBackgroundFilename(), opaque);
    // No text has been typed in this test, so the picture is all the title holds.
    EXPECT_TRUE(host.HasBackgroundOnly());
    EXPECT_FALSE(host.BackgroundHasAlpha());
    const std::string path = PathOf("pictured");
    ASSERT_TRUE(host.SaveToFile(path, false));
    host.Clear();
    EXPECT_TRUE(host.GetBackgroundFilename().empty());
    ASSERT_TRUE(host.LoadFromFile(path));
    EXPECT_EQ(host.GetStoredName(), "pictured" + extension) << "an unnamed title goes by its file's name";
    const TitleFacts facts = host.Facts();
    EXPECT_EQ(facts.background, opaque);
    EXPECT_TRUE(facts.background_only);
    // The picture fills the frame.
    Dib frame(720, 576, 32);
    ASSERT_TRUE(host.Render(&frame, 4.0 / 3.0, 0, 0));
    // Row 432 lies three quarters of the way down the 576 rows. The check allows 20 of its 720
    // pixels to be less than opaque.
    RowLook look = RowAt(frame, 432);
    EXPECT_GE(look.opaque, 700) << "all but the resampled edges";
    EXPECT_NEAR(look.green, 200, 5);

    ASSERT_TRUE(host.SetBackgroundFilename(see_through));
    EXPECT_TRUE(host.BackgroundHasAlpha());

    // Without a background the saved title reads back clear, not as a grey backdrop.
    ASSERT_TRUE(host.SetBackgroundFilename(""));
    EXPECT_TRUE(host.GetBackgroundFilename().empty());
    ASSERT_TRUE(host.SaveToFile(path, false));
    host.Clear();
    ASSERT_TRUE(host.LoadFromFile(path));
    EXPECT_TRUE(host.GetBackgroundFilename().empty());
    // The frame still holds the opaque picture from the first rendering. Finding no opaque pixel
    // in the row shows that the renderer writes the clear alpha too and does not just skip empty
    // places.
    ASSERT_TRUE(host.Render(&frame, 4.0 / 3.0, 0, 0));
    look = RowAt(frame, 432);
    EXPECT_EQ(look.opaque, 0);
}

TEST_F(TitlerHost, AVideoFrameReachesTheControlShapedAsTheMovieAndShowsAsABackground) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.frames = 8;
    const std::string video = test::MakeNumberedVideo(spec).string();

    void* out = nullptr;
    // On success the caller owns the block handed out: it is locked to be read, then unlocked and
    // freed once the pixels have been copied.
    ASSERT_TRUE(TitlerGetFrame(video.c_str(), 5, &out));
    ASSERT_TRUE(out);
    auto block = static_cast<HGLOBAL>(out);
    const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(block));
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof header);
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(header.biWidth, 320);
    // The sign of the height only tells the order of the rows, so the size is compared without it.
    // This must hold before the loop below, which reads 240 rows.
    ASSERT_EQ(std::abs(header.biHeight), 240);
    // The frame asked for, read from its luma.
    const std::size_t stride = (std::size_t(header.biWidth) * 3 + 3) & ~std::size_t(3);
    std::vector<std::uint8_t> luma(std::size_t(header.biWidth) * 240);
    for (int y = 0; y < 240; ++y) {
        // A positive height means the bottom row is stored first, so picture row 0 is found in
        // stored row 239. The pixels follow the header directly, as 24 bits need no palette.
        const int row = header.biHeight > 0 ? 239 - y : y;
        const std::uint8_t* p = bytes + header.biSize + std::size_t(row) * stride;
        for (int x = 0; x < header.biWidth; ++x)
            luma[std::size_t(y) * header.biWidth + x] = std::uint8_t((p[3 * x] + p[3 * x + 1] + p[3 * x + 2]) / 3);
    }
    GlobalUnlock(block);
    GlobalFree(block);
    EXPECT_EQ(test::ReadFrameNumber(luma.data(), header.biWidth, 240, header.biWidth), 5);
    EXPECT_FALSE(TitlerGetFrame((folder / "none.avi").string().c_str(), 0, &out));

    // As a title's background the video's first frame fills the frame: its grey lower half.
    ASSERT_TRUE(host.SetBackgroundFilename(video));
    Dib frame(720, 576, 32);
    ASSERT_TRUE(host.Render(&frame, 4.0 / 3.0, 0, 0));
    const RowLook look = RowAt(frame, 432);
    EXPECT_GE(look.opaque, 700);
    EXPECT_NEAR(look.green, 128, 20);
}

}  // namespace
}  // namespace fw
