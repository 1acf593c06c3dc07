/*
 * Exercises the album library window: its background thumbnail worker, the background album's
 * paths, kinds and file scan, and picture choices that end up in a title. The worker tests drive
 * pause, resume and stop from several threads and watch the result through atomics. The album
 * tests use real windows and a real document set as the active one, because the album reads and
 * changes the title through that shared pointer. The picture tests go further, from a list
 * selection or mouse messages to the rendered centre pixel, and then back through undo.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <utility>

#include "editor_documents.h"
#include "panel_skins.h"
#include "components/imaging/file_dib.h"
#include "titler/model/texture.h"
#include "titler/render/fbuf.h"
#include "titler/render/glyph.h"
#include "titler/klang/frame.h"
#include "platform/system/registry.h"
#include "platform/ui/ui_test.h"
#include "support/test_home.h"
#include "titler/control/control_settings.h"
#include "titler/klang/kcommand.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/button_info.h"
#include "titler/model/geometry/ellipse.h"
#include "titler/model/look.h"
#include "titler/model/dnode.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/ramp.h"
#include "titler/ui/albums/background_album.h"
#include "titler/ui/albums/kiro_library.h"
#include "titler/ui/albums/picture_album.h"

namespace fw::titler {
namespace {

// A waiting pause has to return even though no worker has run yet. If it blocked, the join below
// would hang instead of failing an expectation. The second half repeats the waiting pause after a
// resume, then stops the worker for good.
TEST(AlbumLibrary, AWaitingPauseReturnsBeforeTheWorkerWasEverResumed) {
    fw::test::StartTestUi();
    KiroLibrary library(nullptr);
    std::atomic<bool> returned{false};
    std::thread pauser([&] {
        library.PauseWorker(true);
        returned = true;
    });
    pauser.join();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(library.IsWorkerIdle());
    library.ResumeWorker();
    library.PauseWorker(true);
    library.StopWorker();
    EXPECT_TRUE(library.WorkerEnded());
}

// A file album that counts its steps and can be held inside one.
struct CountingAlbum : KiroAlbum {
    BOOL CreateContents() override { return TRUE; }
    BOOL Show(bool) override { return TRUE; }
    int ThumbnailStep() override {
        // Returning 0 tells the worker there is nothing left to do, and 1 that a step was done.
        // The callback is swapped out before it is called, so it runs once, however many empty
        // passes follow.
        if (left.load() == 0) {
            // Work that arrives while the worker is in the pass that found none.
            if (auto arrive = std::exchange(on_empty, nullptr))
                arrive();
            return 0;
        }
        // Raised before the hold loop, so the test can see that the worker is parked in here. The
        // counters move only after the hold ends, which means a parked step is not yet in steps.
        inside = true;
        while (hold)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --left;
        ++steps;
        inside = false;
        return 1;
    }
    // Not atomic, unlike the other fields: the test sets it before resuming the worker, and from
    // then on only the worker's step touches it.
    std::function<void()> on_empty;
    std::atomic<int> left{0}, steps{0};
    std::atomic<bool> hold{false}, inside{false};
};

TEST(AlbumLibrary, ClosingWhileTheWorkerIsInsideAStepWaitsForTheStep) {
    fw::test::StartTestUi();
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "Frame", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 200), nullptr, 0));
    auto library = std::make_unique<KiroLibrary>(&parent);
    CountingAlbum album;
    album.CreateFromTemplate(WS_CHILD | WS_VISIBLE, false, &parent);
    KiroLibrary::SetFontPopup(nullptr);
    // The library steps only what it shows; here the album is made the current one by hand.
    library->SetCurrentAlbumForTest(&album);
    album.left = 300;
    // Each wait has a deadline of its own, far beyond what a loaded machine needs: it only bounds a failure.
    const auto wait_for = [](const auto& done) {
        const auto start = std::chrono::steady_clock::now();
        while (!done() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // Once the worker has run out of steps, a pause, new work and its resume come before it falls
    // idle: the resume, the later call, is not lost.
    album.on_empty = [&] {
        // This runs on the worker's own thread, inside its step, so the pause must not wait: the
        // worker would be waiting for itself.
        library->PauseWorker(false);
        // Work and hold are both set before the resume, so the first of the five new steps is sure
        // to park.
        album.left = 5;
        album.hold = true;
        library->ResumeWorker();
    };
    library->ResumeWorker();
    wait_for([&] { return album.inside.load(); });
    // The 300 first steps are counted, while step 301 is held before its increment. Reading
    // exactly 300 therefore shows that the first batch ran out and that the worker came back for
    // more.
    EXPECT_EQ(300, album.steps.load()) << "hundreds of steps run one per pass";
    ASSERT_TRUE(album.inside) << "the worker stepped again after the resume that came in its last pass";
    // StopWorker blocks this thread until the held step ends, so another thread has to drop the
    // hold. The 50 ms give the stop time to begin while the step is still held.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        album.hold = false;
    });
    library->StopWorker();
    EXPECT_FALSE(album.inside) << "the step was finished before the worker left";
    release.join();
    // The album is a local of this test, so the library lets go of it before being destroyed
    // itself.
    library->SetCurrentAlbumForTest(nullptr);
    library.reset();
    parent.DestroyWindow();
}

// Background album on a bare parent window with a new, empty title. Commands and handlers are
// registered before the document is set up, and the document becomes the active one before the
// album exists.
struct BackgroundAlbum : ::testing::Test {
    void SetUp() override {
        fw::test::StartTestUi();
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        graphic.OnNewDocument();
        SetActiveGraphicDoc(&graphic);
        ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "Library", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 300), nullptr,
                                    0));
        album = std::make_unique<KiroBgdAlbum>(&parent);
    }
    void TearDown() override {
        // The album goes before its parent window, and the active document pointer is cleared
        // before the graphic member it points to is destroyed.
        album.reset();
        parent.DestroyWindow();
        SetActiveGraphicDoc(nullptr);
    }
    KGEN_DOC graphic;
    CWnd parent;
    std::unique_ptr<KiroBgdAlbum> album;
};

TEST_F(BackgroundAlbum, ThePathFollowsTheAspectBothWays) {
    album->SetPath("/content/Backgrounds/sky.jpg");
    GetControlSettings().SetBackgroundPath(album->GetPath());
    // The result says whether the path lies in a known background folder, not whether it changed:
    // here it is 1 with the path left as it was, while the path under /elsewhere gives 0.
    EXPECT_EQ(1, album->AdjustPathForAspect());
    EXPECT_EQ("/content/Backgrounds/sky.jpg", album->GetPath()) << "4:3 keeps the 4:3 folder";
    album->SetPath("/content/Backgrounds 16x9/sky.jpg");
    EXPECT_EQ(1, album->AdjustPathForAspect());
    EXPECT_EQ("/content/Backgrounds/sky.jpg", album->GetPath()) << "from 16:9 back to 4:3";
    album->SetPath("/elsewhere/sky.jpg");
    EXPECT_EQ(0, album->AdjustPathForAspect());
}

TEST_F(BackgroundAlbum, TheKindFollowsTheTitlesBackground) {
    EXPECT_EQ(KiroBgdAlbum::kTransparent, KiroBgdAlbum::DocumentBackgroundKind()) << "a new title shows none";
    // The temporary pointer is gone at the end of this statement, so the next check relies on the
    // document holding the colour itself.
    graphic.SetBackgroundShader(KPTR<KCOLOR>(new KCOLOR(kSpaceRgb, 0, 50, 0, 100)).get(), 0);
    EXPECT_EQ(KiroBgdAlbum::kSolid, KiroBgdAlbum::DocumentBackgroundKind());
    KPTR<RAMP> ramp = new RAMP;
    graphic.SetBackgroundShader(ramp.get(), 0);
    EXPECT_EQ(KiroBgdAlbum::kGradient, KiroBgdAlbum::DocumentBackgroundKind());
    // The gradient is still set here, but the mode takes precedence over it.
    graphic.SetBackgroundMode(1);
    EXPECT_EQ(KiroBgdAlbum::kTransparent, KiroBgdAlbum::DocumentBackgroundKind()) << "whatever the shader";
    SetActiveGraphicDoc(nullptr);
    // With no active title there is no kind to report, and -1 stands apart from the real kinds.
    EXPECT_EQ(-1, KiroBgdAlbum::DocumentBackgroundKind());
}

TEST_F(BackgroundAlbum, VideoFilesBelongHereAndNamesWithoutADotNever) {
    // Extensions match in upper or lower case, and both videos and stills count as album files.
    EXPECT_TRUE(album->IsAlbumFile("Clouds.AVI"));
    EXPECT_TRUE(album->IsAlbumFile("waves.mpg"));
    EXPECT_TRUE(album->IsAlbumFile("IMAGE.BMP"));
    EXPECT_FALSE(album->IsAlbumFile("notes.txt"));
    const auto folder = fw::test::ProcessHome().MakeFolder("bgd_scan");
    // Five files, three of which qualify: readme has no dot and d.txt has the wrong extension. The
    // content is a lone x, so the scan can judge by name only.
    for (const char* name : {"a.jpg", "B.TGA", "c.avi", "readme", "d.txt"})
        std::ofstream(folder / name) << "x";
    album->SetPath((folder / "*.*").string());
    std::vector<std::string> found;
    EXPECT_EQ(3, album->ScanFolder(&found));
    // Sorted so the check does not depend on the order the folder is read in. Comparison is by
    // byte, which puts the capital B ahead of the lower-case a.
    std::sort(found.begin(), found.end());
    EXPECT_EQ((std::vector<std::string>{"B.TGA", "a.jpg", "c.avi"}), found);
    EXPECT_EQ(1, KiroAlbum::SameLists(&found, &found));
    std::vector<std::string> other{"a.jpg"};
    EXPECT_EQ(0, KiroAlbum::SameLists(&found, &other));
    // A missing list counts as different, not as an empty one.
    EXPECT_EQ(0, KiroAlbum::SameLists(&found, nullptr));
}

// The album on a small skin of its own, choosing pictures for a title that records undo.
struct BackgroundPictures : test::EditorDocuments {
    void SetUp() override {
        OpenDocuments(true);
        skins = fw::test::ProcessHome().MakeFolder("bgd_album_skins");
        auto layers = test::PanelBase(240, 200, SkinColor(150, 255, 0));
        layers[0].Fill(RECT{0, 0, 1, 1}, SkinColor(0, 255, 0));
        // The seven buttons' markers: three buttons, then the four kinds.
        test::AddButtons(layers, 240, 200, 4,
                         {SkinColor(0, 160, 255), SkinColor(0, 140, 255), SkinColor(0, 110, 255),
                          SkinColor(0, 170, 255), SkinColor(0, 150, 255), SkinColor(0, 130, 255),
                          SkinColor(0, 120, 255)});
        test::AddGrid(layers, 240, 200, 4, 30, 4, 2);
        test::WriteSkin(skins, kSkinBackground, 240, 200, layers);
        auto picture_layers = test::PanelBase(240, 200, SkinColor(150, 255, 0));
        picture_layers[0].Fill(RECT{0, 0, 1, 1}, SkinColor(0, 255, 0));
        test::AddButtons(picture_layers, 240, 200, 4, {SkinColor(0, 110, 255)});
        test::AddGrid(picture_layers, 240, 200, 4, 30, 4, 2);
        test::WriteSkin(skins, kSkinPicture, 240, 200, picture_layers);
        // The skin folder and file-skin switch are set, and the manager reset, before the album
        // builds its contents, so that it is laid out from the two skins just written.
        GetSkinManager()->SetSkinFolderForTest(skins.string());
        GetSkinManager()->SetFileSkinsForTest(1);
        GetSkinManager()->Reset();
        ASSERT_TRUE(parent.CreateEx(0, WC_DEFAULT, "Library", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr,
                                    0));
        album = std::make_unique<KiroBgdAlbum>(&parent);
        album->CreateFromTemplate(WS_CHILD | WS_VISIBLE, false, &parent);
        ASSERT_TRUE(album->CreateContents());
        pictures = fw::test::ProcessHome().MakeFolder("bgd_album_pictures");
        // Two pictures of one colour each.
        const std::pair<const char*, BYTE> colours[] = {{"green.bmp", 1}, {"blue.bmp", 0}};
        for (const auto& [name, channel] : colours) {
            fw::imaging::FileDib dib;
            ASSERT_TRUE(dib.Create(64, 48, 24));
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) {
                    BYTE* p = dib.RowAddress(y) + 3 * x;
                    p[0] = p[1] = p[2] = 0;
                    p[channel] = 255;
                }
            ASSERT_TRUE(dib.SaveToFile((pictures / name).string()));
        }
    }
    void TearDown() override {
        // The album and its window go first, while the test skin is still in force. Then the skin
        // override is lifted and the glyph cache emptied, and the documents close last.
        album.reset();
        parent.DestroyWindow();
        GetSkinManager()->SetFileSkinsForTest(-1);
        GetSkinManager()->Reset();
        GetGlyphCache().Clear();
        CloseDocuments();
    }
    // Renders the whole screen box into 720 by 576 and returns the pixel at half of each, column
    // 360 of row 288. The value reads as alpha, red, green, blue: opaque green is 0xFF00FF00.
    std::uint32_t RenderedCentre() {
        const ScreenBox& s = GetScreenBox();
        KPTR<FBUF> out = RenderToBuffer(&graphic, DBOX{s.left, s.top, s.right, s.bottom}, RECT{0, 0, 720, 576},
                                        kClientOutput, kRenderFull);
        return out->Row(288)[360];
    }
    // Finds a picture's index by its file name, so the tests need not assume a list order; -1 if
    // it is absent.
    int Item(const std::string& name) {
        for (int i = 0; i < album->List().GetItemCount(); ++i)
            if (album->List().GetItemText(i) == name)
                return i;
        return -1;
    }

    std::filesystem::path skins, pictures;
    CWnd parent;
    std::unique_ptr<KiroBgdAlbum> album;
};

TEST_F(BackgroundPictures, APictureChosenInTheAlbumIsTheTitlesBackgroundAndUndoTakesItBack) {
    album->SetPath((pictures / "*.*").string());
    album->Refill(nullptr);
    ASSERT_EQ(2, album->List().GetItemCount());
    // Selecting is enough to apply the picture: no further command is issued before the document's
    // shader is read.
    album->List().SelectItem(Item("green.bmp"), true);
    auto* texture = dynamic_cast<TEXTURE*>(graphic.GetBackgroundShader());
    ASSERT_TRUE(texture) << "the album's choice went through replace_background";
    EXPECT_EQ((pictures / "green.bmp").string(), texture->Name());
    EXPECT_EQ(kAspectPad, texture->nonnative_aspect);
    EXPECT_EQ(0xFF00FF00u, RenderedCentre());
    // The album's shown kind is refreshed from the document by this call, which is why it is
    // repeated after the undos below.
    album->UpdateFromDocument();
    EXPECT_EQ(KiroBgdAlbum::kPicture, album->ShownKind());

    album->List().SelectItem(Item("blue.bmp"), true);
    EXPECT_EQ(0xFF0000FFu, RenderedCentre());
    k_execute("undo");
    EXPECT_EQ(0xFF00FF00u, RenderedCentre()) << "one undo step per choice";
    // The first undo returned from blue to green; this one removes green as well and leaves the
    // new title's empty background.
    k_execute("undo");
    album->UpdateFromDocument();
    EXPECT_EQ(KiroBgdAlbum::kTransparent, album->ShownKind()) << "the radio follows undo";
}

TEST_F(BackgroundPictures, ADoubleClickInThePictureAlbumPlacesThePictureAsANewObject) {
    KiroPictureAlbum pictures_album(&parent);
    pictures_album.CreateFromTemplate(WS_CHILD | WS_VISIBLE, false, &parent);
    ASSERT_TRUE(pictures_album.CreateContents());
    pictures_album.SetPath((pictures / "*.*").string());
    pictures_album.Refill(nullptr);
    int blue = -1;
    for (int i = 0; i < pictures_album.List().GetItemCount(); ++i)
        if (pictures_album.List().GetItemText(i) == "blue.bmp")
            blue = i;
    ASSERT_GE(blue, 0);
    // Aims at the middle of the cell, so the click hits the picture whatever margins the skin
    // gives the grid.
    const RECT cell = pictures_album.List().CellRect(blue);
    const LPARAM where = MAKELPARAM((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    const int layers = graphic.GetLayerCount();
    // Sends the messages Windows delivers for a double click, in which a plain click comes first.
    // That click must not place anything itself: the layer count may grow by one only, and a
    // single undo has to restore it.
    pictures_album.List().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, where);
    pictures_album.List().SendMessage(WM_LBUTTONUP, 0, where);
    pictures_album.List().SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, where);
    ASSERT_EQ(layers + 1, graphic.GetLayerCount());
    auto* shape = dynamic_cast<RECTANGLE*>(graphic.GetCurrentLayer());
    ASSERT_TRUE(shape);
    auto* texture = dynamic_cast<TEXTURE*>(shape->GetLook(false)->GetDetail(0)->shader.get());
    ASSERT_TRUE(texture);
    EXPECT_EQ((pictures / "blue.bmp").string(), texture->Name());
    auto* record = dynamic_cast<BUTTON_INFO*>(shape->GetButtonInfo());
    // Either no button record or one of type none is accepted, since both mean a plain picture.
    EXPECT_TRUE(!record || record->GetButtonType() == kButtonNone) << "a picture, not a menu button";
    EXPECT_EQ(0xFF0000FFu, RenderedCentre()) << "it shows at the centre";
    k_execute("undo");
    EXPECT_EQ(layers, graphic.GetLayerCount()) << "one undo step";
}

TEST_F(BackgroundPictures, APictureChosenInThePictureAlbumFillsTheSelectedShape) {
    const std::string green = (pictures / "green.bmp").string();
    const std::string make = "rectangle look=(look (face (texture \"" + green + "\")))";
    k_execute_learned(make.c_str());
    auto* shape = static_cast<DNODE*>(graphic.GetRoot()->LastChild());
    ASSERT_TRUE(shape);
    // Clears the selection, then marks just this shape. The flag is set on the node directly, so
    // the document's selection count is brought up to date afterwards.
    graphic.SelectAll(0);
    shape->SetSelected(true);
    graphic.RecountSelection();
    // Fetches the last node afresh on each call, so the answer holds even if a change or an undo
    // puts another node in its place. A shader that is not a texture gives an empty name, which
    // fails the comparison instead of crashing.
    auto picture_of = [&] {
        auto* node = static_cast<DNODE*>(graphic.GetRoot()->LastChild());
        auto* texture = dynamic_cast<TEXTURE*>(node->GetLook(false)->GetDetail(0)->shader.get());
        return texture ? texture->Name() : std::string{};
    };
    KiroPictureAlbum pictures_album(&parent);
    pictures_album.CreateFromTemplate(WS_CHILD | WS_VISIBLE, false, &parent);
    ASSERT_TRUE(pictures_album.CreateContents());
    pictures_album.SetPath((pictures / "*.*").string());
    pictures_album.Refill(nullptr);
    int blue = -1;
    for (int i = 0; i < pictures_album.List().GetItemCount(); ++i)
        if (pictures_album.List().GetItemText(i) == "blue.bmp")
            blue = i;
    ASSERT_GE(blue, 0);
    // With a shape selected, the same kind of choice that set the background in the other album
    // goes to the shape's face.
    pictures_album.List().SelectItem(blue, true);
    EXPECT_EQ((pictures / "blue.bmp").string(), picture_of()) << "the shape's picture was replaced";
    EXPECT_EQ(0xFF0000FFu, RenderedCentre()) << "and the shape shows it";
    // One undo brings back the green picture, in the shape's look as well as in the rendered
    // pixel.
    k_execute("undo");
    EXPECT_EQ(green, picture_of());
    EXPECT_EQ(0xFF00FF00u, RenderedCentre());
}
}  // namespace
}  // namespace fw::titler
