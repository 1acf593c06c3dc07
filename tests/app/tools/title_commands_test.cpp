/*
 * Checks how title clips are found, edited, rolled, saved, imported, split from their backgrounds
 * and relinked, against a small clip list and title files written into the test's home folder. One
 * fixture starts the titler and saves two empty titles; a second builds on it with titles that
 * carry a line, a picture or buttons. The tests share one titler and its preview document, so
 * building or loading a title replaces whatever was in it before. Clips refer to titles by file
 * path, which is why a title has to be saved before a clip is made of it, and why results are
 * mostly read back by path or by loading the file again.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../model/titler/white_title_text.h"
#include "app/albums/graphic_album.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/disc_menu.h"
#include "app/model/graphic_asset.h"
#include "app/model/model_fixture.h"
#include "app/model/titler/pal_titler.h"
#include "app/model/titler/titler.h"
#include "app/model/track_info.h"
#include "app/tools/graphic_tool.h"
#include "platform/text/char_class.h"
#include "platform/ui/dialog.h"
#include "platform/ui/file_dialog.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"
#include "support/media_fixtures.h"
#include "support/run_tool.h"
#include "titler/control/control_module.h"
#include "titler/control/kiro_ctrl.h"
#include "titler/model/button_info.h"
#include "titler/model/title_archive.h"
#include "titler/render/size_box.h"

namespace fw {
namespace {

// Saves two titles that are both empty and differ in their paths alone, so a test tells which one
// a clip uses by comparing paths.
struct TitleCommandTest : test::ModelTest {
    void SetUp() override {
        ASSERT_TRUE(test::StartPalTitler());
        // The extension comes from the string resources and is lowered once here, so the paths
        // compared later match letter for letter.
        const std::string extension = text::ToLower(AString::LoadResourceString(ids::kTitleFileExtension, false, true));
        for (const char* name : {"old", "new"}) {
            // Cleared before each save, so nothing left in the shared titler gets into either
            // file.
            GetTitler().Clear();
            ASSERT_TRUE(GetTitler().SaveToFile(HomePath(name + extension), false));
        }
        old_file = HomePath("old" + extension);
        new_file = HomePath("new" + extension);
    }

    // Puts a clip at the end of the movie's list and brings the list's times up to date, so that
    // lookups by position can find it. The length is set before the clip joins the list. The
    // returned reference lets a test compare the clip by address.
    RefPtr<Clip> Add(const std::string& file, int32_t track, Timecode start, Timecode length) {
        RefPtr<Clip> clip = new Clip(RefPtr<Asset>(new GraphicAsset(file)).Get(), start, track);
        clip->SetDuration(length, false);
        List().AddTail(clip.Get());
        List().UpdateTimes();
        return clip;
    }

    std::string old_file, new_file;
};

// The title track holds a title over frames 0 to 99 and a picture over 150 to 249, while a still
// covers 0 to 299 on the main track. Position 10 thus has a title above the still, 160 has a
// picture above it, and 120 falls into the gap. A track of -1 searches both tracks.
TEST_F(TitleCommandTest, AnyTrackFindsATitleOnTheTitleTrackFirstAndElseTheMainTrack) {
    const RefPtr<Clip> still = Add(HomePath("picture.png"), track::kVideo1, 0, 300);
    const RefPtr<Clip> overlay = Add(old_file, track::kGraphic, 0, 100);
    const RefPtr<Clip> picture_overlay = Add(HomePath("picture.png"), track::kGraphic, 150, 100);
    EXPECT_EQ(EditTitleCommand(10, -1, {}, {}, 0, 0).FindTitleClip(), overlay.Get());
    // A picture on the title track is no title there: the main track's clip is edited.
    EXPECT_EQ(EditTitleCommand(160, -1, {}, {}, 0, 0).FindTitleClip(), still.Get());
    // With the track named there is no falling back and no check for a title: the picture itself
    // is the answer.
    EXPECT_EQ(EditTitleCommand(160, track::kGraphic, {}, {}, 0, 0).FindTitleClip(), picture_overlay.Get());
    // Frame 120 lies between the clips ending at 100 and starting at 150. The still below does not
    // count once the title track is named, so nothing is found and the command is disabled.
    EXPECT_EQ(EditTitleCommand(120, track::kGraphic, {}, {}, 0, 0).FindTitleClip(), nullptr);
    EXPECT_FALSE(EditTitleCommand(120, track::kGraphic, {}, {}, 0, 0).IsEnabled());
}

TEST_F(TitleCommandTest, AnEditedTitleTakesTheNewFileEndsBeforeTheNextTitleAndUndoBringsTheOldOneBack) {
    Add(old_file, track::kGraphic, 0, 100);
    Add(old_file, track::kGraphic, 150, 50);
    // Asks for 200 frames from 0, but the next title starts at 150, so the edit may lengthen the
    // clip from 100 to 150 and no further.
    EditTitleCommand edit(10, track::kGraphic, new_file, "edited", 200, 1);
    ASSERT_TRUE(edit.IsEnabled());
    edit.Execute(true, false);
    Clip* edited = EditTitleCommand(10, track::kGraphic, {}, {}, 0, 0).FindTitleClip();
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->GetAsset()->GetPath(), new_file);
    EXPECT_EQ(edited->GetComment(), "edited");
    EXPECT_EQ(edited->GetStart(false), 0);
    EXPECT_EQ(edited->GetDuration(false), 150) << "200 frames would run into the next title";

    GetUndoer().UndoOneCommand();
    // The clip is looked up afresh after the undo instead of reusing the earlier pointer, which
    // may no longer be the clip in the list.
    Clip* restored = EditTitleCommand(10, track::kGraphic, {}, {}, 0, 0).FindTitleClip();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->GetAsset()->GetPath(), old_file);
    EXPECT_EQ(restored->GetDuration(false), 100);
}


// A roll's length follows from its pages, not from the length handed to the command. With more
// than two pages the result is at least 288 frames for 576 lines and 240 for 480, so neither the
// 100 passed in nor the old clip's 100 could pass by accident.
TEST_F(TitleCommandTest, ARollPutInMovesFourLinesAFrameOfItsVideoStandard) {
    Add(old_file, track::kGraphic, 0, 100);
    Titler& titler = GetTitler();
    titler.Clear();
    titler::KGEN_DOC& doc = *titler::KiroModule::Get().PreviewDocument();
    test::AddWhiteLine(doc, "Hello", 100, -100);
    // The last argument comes to 288 - 1728 = -1440, between -1152 and -1728 and so within a third
    // height of 576. This line is what makes the roll longer than two pages.
    test::AddWhiteLine(doc, "END", 188 - 2 * 576, 288 - 3 * 576);
    doc.SetRoll(true);
    doc.SetEffectKind(titler::kEffectRoll);
    doc.SetModifiedFlag();
    ASSERT_TRUE(titler.SaveToFile(new_file, false));
    const float pages = titler.GetNumberOfPages();
    ASSERT_GT(pages, 2.0f);
    const int32_t standard = GetSettings()->GetVideoStandard();
    // PAL first, then NTSC: a page is the frame's height, crossed at 4 lines a frame.
    for (const auto& [pal, lines] : {std::pair{1, 576}, std::pair{0, 480}}) {
        GetSettings()->SetVideoStandard(pal);
        EditTitleCommand edit(10, track::kGraphic, new_file, "roll", 100, 0);
        edit.Execute(true, false);
        Clip* roll = EditTitleCommand(10, track::kGraphic, {}, {}, 0, 0).FindTitleClip();
        ASSERT_TRUE(roll);
        // The cast drops the fraction: 2.51 pages of 576 lines would give 361.44, so 361 frames.
        EXPECT_EQ(roll->GetDuration(false), int(pages * float(lines) / 4)) << "standard " << pal;
        // Brings back the 100-frame clip, so the second standard starts from the same list as the
        // first.
        GetUndoer().UndoOneCommand();
    }
    // The loop ends with the standard at 0, so the value read before it is put back.
    GetSettings()->SetVideoStandard(standard);
}


// A title of a typed line over a picture, saved; a menu when asked.
struct TitleFileTest : TitleCommandTest {
    // Builds the title in the shared titler, saves it and returns its path. The title stays loaded
    // afterwards, which the save test relies on and the import step must clear away.
    std::string MakeTitle(const std::string& name, const std::string& picture, bool menu = false) {
        Titler& titler = GetTitler();
        titler.Clear();
        titler::KGEN_DOC& doc = *titler::KiroModule::Get().PreviewDocument();
        test::AddWhiteLine(doc, "Hello", 100, -100);
        if (menu) {
            // Gives every layer a button, the typed line's included; this is what HasButtons later
            // finds in the saved file.
            for (titler::LAYER* layer = doc.GetFirstLayer(); layer; layer = titler::FindNextLayer(layer, false))
                layer->SetButtonInfo(new titler::BUTTON_INFO(titler::kButtonOrdinary, titler::kHighlightBox));
        }
        if (!picture.empty())
            titler.SetBackgroundFilename(picture);
        doc.SetModifiedFlag();
        const std::string path = HomePath(name + Extension());
        EXPECT_TRUE(titler.SaveToFile(path, false));
        return path;
    }
    std::string Picture(const std::string& name) {
        // A 4 x 4 grey bitmap, bottom-up.
        const std::string path = HomePath(name);
        // 54 bytes of headers, 14 for the file and 40 for the picture, then 4 rows of 4 pixels at
        // 3 bytes. A row is 12 bytes, already a multiple of four, so it needs no padding. The fill
        // of 0x80 is the grey itself; the lines below overwrite it in all 54 header bytes.
        std::vector<std::uint8_t> bytes(54 + 48, 0x80);
        // Writes the low byte first, as the format wants: the file size of 102 becomes 0x66, 0, 0,
        // 0.
        auto put32 = [&](std::size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) bytes[at + i] = std::uint8_t(v >> (8 * i)); };
        bytes[0] = 'B', bytes[1] = 'M';
        put32(2, std::uint32_t(bytes.size()));
        put32(6, 0);
        put32(10, 54);
        put32(14, 40);
        put32(18, 4);
        put32(22, 4);
        // One colour plane and 24 bits a pixel, each a 16-bit value with its low byte first.
        bytes[26] = 1, bytes[27] = 0, bytes[28] = 24, bytes[29] = 0;
        // Zero here means uncompressed, for which the image size may also be left at zero. Without
        // the loop these fields would keep the grey fill.
        for (std::size_t at = 30; at < 54; ++at) bytes[at] = 0;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    static std::string Extension() {
        return text::ToLower(AString::LoadResourceString(ids::kTitleFileExtension, false, true));
    }
    // The answerers hold references to a test's local variables, so they are taken out before
    // anything could call them after the test body has ended.
    void TearDown() override {
        SetFileDialogAnswerer(nullptr);
        SetMessageBoxAnswerer(nullptr);
    }
};

// A clip of 100 frames from 0 covers frames 0 to 99. On 99 the new title starts at 100, unless
// another clip already begins there.
TEST_F(TitleFileTest, TheTitleCommandOnATitlesLastFrameStartsANewTitleOneFrameLater) {
    Add(old_file, track::kGraphic, 0, 100);
    Titler& titler = GetTitler();
    GetMovie().SeekPlayee(50);
    ASSERT_TRUE(titler.OnCommand(ids::kCommandEditTitle, CN_COMMAND, nullptr));
    EXPECT_EQ(titler.EditPosition(), 50) << "inside the title: it is edited";
    GetMovie().SeekPlayee(99);
    ASSERT_TRUE(titler.OnCommand(ids::kCommandEditTitle, CN_COMMAND, nullptr));
    EXPECT_EQ(titler.EditPosition(), 100);
    EXPECT_EQ(titler.EditTrack(), track::kGraphic);
    // With a clip right after it the last frame edits the title again.
    Add(old_file, track::kGraphic, 100, 50);
    // The play position is still 99 from the seek above; the added clip is the one thing that
    // changed.
    ASSERT_TRUE(titler.OnCommand(ids::kCommandEditTitle, CN_COMMAND, nullptr));
    EXPECT_EQ(titler.EditPosition(), 99);
}

TEST_F(TitleFileTest, SaveAsAsksForTheFileSaveThenWritesThereAndImportOpensAChosenTitle) {
    Titler& titler = GetTitler();
    MakeTitle("first", {});
    titler.SetName("A:b/c?d*");
    // The characters a file name can't hold are dropped, not replaced: the colon, slash, question
    // mark and star go and the letters close up.
    EXPECT_EQ(std::filesystem::path(titler.MakeDefaultFileName()).filename().string(), "Abcd" + Extension());
    std::vector<FileDialogRequest> asked;
    std::string answer = HomePath("saved" + Extension());
    // Captures by reference, so each later step changes the reply by assigning to answer, and
    // asked keeps a record of every dialog. The message box answerer below works the same way.
    SetFileDialogAnswerer([&](const FileDialogRequest& request) -> std::optional<FileDialogAnswer> {
        asked.push_back(request);
        return FileDialogAnswer{answer};
    });
    std::vector<MessageBoxRequest> boxes;
    std::optional<int> box_answer = IDCANCEL;
    SetMessageBoxAnswerer([&](const MessageBoxRequest& request) -> std::optional<int> {
        boxes.push_back(request);
        return box_answer;
    });

    // Cancel keeps the edit open; No lets it go unsaved.
    EXPECT_FALSE(titler.AskSaveChanges());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Save changes to Untitled?");
    box_answer = IDNO;
    EXPECT_TRUE(titler.AskSaveChanges());
    EXPECT_TRUE(asked.empty());
    // Yes with no file yet asks for one and saves it there with a thumbnail.
    box_answer = IDYES;
    // MakeTitle has already written this title to a file, yet the titler does not count that file
    // as its own, so a dialog must still come up.
    EXPECT_TRUE(titler.AskSaveChanges());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].open);
    EXPECT_EQ(asked[0].title, "Save title as...");
    EXPECT_TRUE(IsTitleFile(answer));
    ASSERT_TRUE(titler.PreviewPicture());
    // Save now writes to that file without asking.
    const auto written = std::filesystem::last_write_time(answer);
    // Sets the file's time back an hour, so that a rewrite shows even when it comes too soon after
    // the first for the clock to tell them apart.
    std::filesystem::last_write_time(answer, written - std::chrono::hours(1));
    EXPECT_TRUE(titler.Save());
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_GT(std::filesystem::last_write_time(answer), written - std::chrono::hours(1));
    // Cancel, No and Yes brought one box each; Save added none.
    EXPECT_EQ(boxes.size(), 3u);
    // A cancelled Save as writes nothing.
    answer.clear();
    EXPECT_FALSE(titler.SaveAs());

    // Import: the chosen file goes into the control and becomes the title's file.
    const std::string other = MakeTitle("other", {});
    // MakeTitle leaves its own "Hello" in the control. Without clearing it the text check below
    // would pass even if the import had loaded nothing.
    titler.Clear();
    answer = other;
    titler.ImportTitle(false);
    EXPECT_EQ(asked.back().title, "Open title");
    EXPECT_TRUE(asked.back().open);
    EXPECT_EQ(titler.FilePath(), other);
    std::string text;
    titler.GetControl()->GetTextString(&text);
    EXPECT_EQ(text, "Hello");
    EXPECT_EQ(GetSettings()->GetGraphicFile(), other);
    // A file that is no title is refused.
    answer = Picture("not-a-title.bmp");
    // The refusal also drops the path of the title imported before. The argument true selects the
    // disc menu's dialog, as its caption shows.
    titler.ImportTitle(true);
    EXPECT_EQ(titler.FilePath(), "");
    EXPECT_EQ(asked.back().title, "Open disc menu...");
}

// One clip becomes two: the picture takes the main track at the same start, and the original clip
// object moves to the title track above it.
TEST_F(TitleFileTest, ATitleOverItsOwnPictureSplitsIntoThePictureAndTheTitleOverIt) {
    const std::string picture = Picture("under.bmp");
    const std::string file = MakeTitle("pictured", picture);
    RefPtr<ClipList> list = new ClipList;
    RefPtr<Clip> title = new Clip(RefPtr<Asset>(new GraphicAsset(file)).Get(), 10, track::kVideo1);
    title->SetDuration(300, false);
    list->AddTail(title.Get());
    ASSERT_TRUE(GetTitler().SplitBackground(*list));
    ASSERT_EQ(list->Clips().size(), 2u);
    Clip* background = list->Clips().front().Get();
    EXPECT_EQ(background->GetTrack(), track::kVideo1);
    EXPECT_EQ(background->GetAsset()->GetPath(), picture);
    EXPECT_EQ(background->GetStart(false), 10);
    const int second = Timecode::GetFramesPerSecond();
    const int graphic = GetSettings()->GetGraphicDuration();
    // The length comes from the setting, not from the clip's 300 frames, and loses two seconds
    // when it is at least four seconds long. At 25 frames a second a setting of 125 gives 75,
    // while 75 is below 100 and stays 75.
    EXPECT_EQ(int(background->GetDuration(false)), graphic >= 4 * second ? graphic - 2 * second : graphic);
    EXPECT_EQ(list->Clips().back().Get(), title.Get());
    EXPECT_EQ(title->GetTrack(), track::kGraphic);
    EXPECT_EQ(title->GetDuration(false), background->GetDuration(false));
    // Once over the movie, or without a picture, it is left alone.
    EXPECT_FALSE(GetTitler().SplitBackground(*list));
    RefPtr<ClipList> plain = new ClipList;
    plain->AddTail(new Clip(RefPtr<Asset>(new GraphicAsset(old_file)).Get(), 0, track::kVideo1));
    EXPECT_FALSE(GetTitler().SplitBackground(*plain));
}

TEST_F(TitleFileTest, AMenuOnTheTitleTrackLosesItsPictureAndKeepsItsName) {
    const std::string picture = Picture("menu-back.bmp");
    const std::string file = MakeTitle("menu", picture, true);
    RefPtr<Clip> clip = new Clip(RefPtr<Asset>(new DiscMenu(file)).Get(), 0, track::kGraphic);
    clip->SetDuration(100, false);
    // The clip is pointed at a new file without the picture. Its path differs from the old one, so
    // the old file name is kept as the clip's comment.
    ASSERT_TRUE(GetTitler().RemoveBackground(clip.Get()));
    const std::string made = clip->GetAsset()->GetPath();
    EXPECT_NE(made, file);
    EXPECT_EQ(clip->GetComment(), "menu" + Extension());
    Titler& titler = GetTitler();
    ASSERT_TRUE(titler.LoadFromFile(made));
    EXPECT_TRUE(titler.GetBackgroundFilename().empty());
    EXPECT_TRUE(titler.HasButtons());
    // The old file is untouched, and a plain title there is not a menu's case.
    ASSERT_TRUE(titler.LoadFromFile(file));
    EXPECT_EQ(titler.GetBackgroundFilename(), picture);
    // Has a picture and lies on the title track like the menu, but carries no buttons and is a
    // plain graphic asset.
    RefPtr<Clip> plain = new Clip(RefPtr<Asset>(new GraphicAsset(MakeTitle("plain", picture))).Get(), 0, track::kGraphic);
    EXPECT_FALSE(GetTitler().RemoveBackground(plain.Get()));
}

TEST_F(TitleFileTest, AMenuOverAVideoPlaysAsTheVideoWithTheBareMenuOverIt) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    // Shorter than the menu clip's 100 frames, so the pair must be cut to the video's 30.
    spec.frames = 30;
    const std::string video = test::MakeNumberedVideo(spec).string();
    const std::string file = MakeTitle("motion", video, true);
    // Each call starts from a new list and a new clip of the same template. A bare copy found
    // again on the second call can't have come from the first clip.
    auto preview = [&] {
        RefPtr<ClipList> list = new ClipList;
        RefPtr<Clip> menu = new Clip(RefPtr<Asset>(new DiscMenu(file)).Get(), 0, track::kVideo1);
        menu->SetDuration(100, false);
        list->AddTail(menu.Get());
        EXPECT_TRUE(GetTitler().PrepareMenuPlayList(*list));
        return list;
    };
    RefPtr<ClipList> list = preview();
    ASSERT_EQ(list->GetCount(), 2u);
    Clip* scene = list->Clips().front().Get();
    Clip* menu = list->Clips().back().Get();
    EXPECT_EQ(scene->GetAssetType(), asset_type::kScene);
    EXPECT_EQ(scene->GetTrack(), track::kVideo1);
    EXPECT_EQ(scene->GetStart(false), 0);
    EXPECT_EQ(int(scene->GetDuration(false)), 30) << "no longer than its video";
    EXPECT_EQ(menu->GetAssetType(), asset_type::kDiscMenu);
    EXPECT_EQ(menu->GetTrack(), track::kGraphic);
    EXPECT_EQ(menu->GetDuration(false), scene->GetDuration(false));
    const std::string bare = menu->GetAsset()->GetPath();
    ASSERT_NE(bare, file);
    Titler& titler = GetTitler();
    ASSERT_TRUE(titler.LoadFromFile(bare));
    EXPECT_TRUE(titler.GetBackgroundFilename().empty());
    EXPECT_TRUE(titler.HasButtons());
    ASSERT_TRUE(titler.LoadFromFile(file));
    EXPECT_EQ(titler.GetBackgroundFilename(), video) << "the template itself is untouched";
    // The bare copy is made once per template.
    EXPECT_EQ(preview()->Clips().back()->GetAsset()->GetPath(), bare);

    // A menu over a picture shows as the still it is.
    RefPtr<ClipList> still = new ClipList;
    RefPtr<Clip> pictured = new Clip(RefPtr<Asset>(new DiscMenu(MakeTitle("still", Picture("m.bmp"), true))).Get(), 0,
                                     track::kVideo1);
    pictured->SetDuration(100, false);
    still->AddTail(pictured.Get());
    // False tells that the list was left as it was: still one clip, still on the main track.
    EXPECT_FALSE(titler.PrepareMenuPlayList(*still));
    ASSERT_EQ(still->GetCount(), 1u);
    EXPECT_EQ(still->Clips().front()->GetTrack(), track::kVideo1);
}

TEST_F(TitleFileTest, TheMenuAlbumPlaysAChosenMotionMenuAsItsVideoAndTheMenu) {
    FW_REQUIRE_FFMPEG();
    test::VideoSpec spec;
    spec.frames = 30;
    const std::string video = test::MakeNumberedVideo(spec).string();
    // Ends in a slash because file names are appended to it directly, here and in the last check.
    const std::string menus = HomePath("Menus") + "/English/";
    std::filesystem::create_directories(menus);
    // The template is moved in before the album is shown, and it is the folder's one file, hence
    // the count of 1 below.
    std::filesystem::rename(MakeTitle("motion", video, true), menus + "motion" + Extension());
    GetSettings()->SetMenuPath(menus);
    GetSettings()->SetMenuWorkingPath(menus);
    MenuAlbum album;
    album.ShowForAspect(0);
    ASSERT_EQ(album.GetClipList().GetCount(), 1u);
    album.GetClipList().Clips().front()->SetSelected(true);
    album.GetClipList().Clips().front()->SetShownSelected(true);
    // The clip was marked selected directly, so the snapshot is renewed before the play list is
    // asked for. The album has one item, but its play list has two clips.
    album.UpdateSelectionSnapshot();
    ClipList* list = album.GetPlayList();
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(list->Clips().front()->GetAssetType(), asset_type::kScene);
    EXPECT_EQ(list->Clips().back()->GetTrack(), track::kGraphic);
    // The album's own item stays the template.
    EXPECT_EQ(album.GetClipList().Clips().front()->GetAsset()->GetPath(), menus + "motion" + Extension());
}

TEST_F(TitleFileTest, ATitleWhosePictureMovedIsRelinkedIntoANewFile) {
    const std::string picture = Picture("before.bmp");
    const std::string file = MakeTitle("moving", picture);
    const std::string moved = HomePath("after.bmp");
    // The saved title still names the old path, which no longer exists; the map below leads from
    // that path to the new one.
    std::filesystem::rename(picture, moved);
    RefPtr<Clip> clip = Add(file, track::kGraphic, 0, 100);
    std::map<std::string, std::string> replaced{{picture, moved}};
    ASSERT_TRUE(GetTitler().RelinkClip(clip.Get(), replaced, {}));
    const std::string made = clip->GetAsset()->GetPath();
    EXPECT_NE(made, file);
    ASSERT_TRUE(GetTitler().LoadFromFile(made));
    EXPECT_EQ(GetTitler().GetBackgroundFilename(), moved);
    // Nothing missing: nothing to do.
    EXPECT_FALSE(GetTitler().RelinkClip(clip.Get(), replaced, {}));
    EXPECT_EQ(clip->GetAsset()->GetPath(), made);
}

}  // namespace
}  // namespace fw
