/*
 * Checks how a compound asset lays out, compares, stores, deletes and renders the files made from
 * a clip list. Mpeg and Clips build the format and the clips for its constructor. The render tests
 * hand the asset one or two plain objects as makers and call Continue until it returns false.
 * PolledMakers, installed through SetCompoundRenderer for the length of a test, answers for those
 * objects by counting polls instead of encoding. A failed render has to leave the file list empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/model/assets/compound_asset.h"
#include "app/model/assets/compound_renderer.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/disc_menu.h"
#include "app/foundation/x_mem_file.h"
#include "common/xml/xml_document.h"
#include "platform/archive/archive.h"
#include "app/model/assets/asset_fixture.h"
#include "support/test_home.h"

namespace fw::test {
namespace {

namespace fs = std::filesystem;

MovieFormat Mpeg(bool video, bool audio, int32_t disc_type, int32_t mpeg_type = MovieFormat::kMpeg2) {
    MovieFormat format;
    format.SetVideoCompression("MPEG");
    format.SetVideoEnabled(video);
    format.SetAudioEnabled(audio);
    format.SetAudioCompression("MPEG");
    format.SetDiscType(disc_type);
    format.SetMpegType(mpeg_type);
    return format;
}

// A clip list of one scene and, when `pages` is above 0, a disc menu of six buttons a page with
// enough moving buttons to fill that many pages.
RefPtr<ClipList> Clips(int pages, int32_t menu_track = 5) {
    RefPtr<ClipList> list = new ClipList;
    list->AddTail(new Clip(new Scene(new SourceTape("/v/a.avi", 0), 0, 100), 0, 0));
    if (pages > 0) {
        XmlDocument document;
        EXPECT_TRUE(document.LoadXml("<Menu><ItemsPerPage>6</ItemsPerPage><Motion>true</Motion></Menu>"));
        RefPtr<DiscMenu> menu = new DiscMenu;
        menu->ReadFromXml(document.root.Get());
        RefPtr<MenuButtonList> buttons = new MenuButtonList;
        // The loop makes the fewest buttons that reach the last page: for 3 pages, 6 * 2 + 1 = 13
        // buttons fill two pages and put one on the third.
        for (int i = 0; i < 6 * (pages - 1) + 1; ++i) buttons->SetAt(i, new MenuButton(i + 1, i + 1, 0, 0, true));
        menu->SetButtonList(buttons.Get());
        list->AddTail(new Clip(menu.Get(), 0, menu_track));
    }
    list->UpdateTimes(false);
    return list;
}

TEST(CompoundAsset, LaysOutOneFileOrThreeAPage) {
    CompoundAsset movie(Clips(0).Get(), Mpeg(true, true, MovieFormat::kNoDisc), 0);
    EXPECT_EQ(movie.GetPages(), 1);
    EXPECT_EQ(movie.GetStreamsPerPage(), 1);
    EXPECT_EQ(CompoundAsset::GetExtension(movie.GetFormat()), ".mpg");
    EXPECT_EQ(CompoundAsset::GetExtension(Mpeg(true, true, 0, MovieFormat::kMpeg4)), ".mp4");
    EXPECT_EQ(movie.GetFileIndex(CompoundAsset::kAudioStream, 0), movie.GetFileIndex(CompoundAsset::kVideoStream, 0))
        << "the sound goes with the video";

    CompoundAsset disc(Clips(3).Get(), Mpeg(true, true, MovieFormat::kDvd), 0);
    EXPECT_EQ(disc.GetPages(), 3);
    ASSERT_EQ(disc.GetStreamsPerPage(), 3);
    EXPECT_EQ(disc.GetStreamKind(0), CompoundAsset::kVideoStream);
    EXPECT_EQ(disc.GetStreamKind(1), CompoundAsset::kHighlightStream);
    EXPECT_EQ(disc.GetStreamKind(2), CompoundAsset::kAudioStream);
    EXPECT_EQ(disc.GetStreamKind(3), CompoundAsset::kNoStream);
    // A file's index is its page times the streams per page, plus the stream's place in the page,
    // with pages counted from 0: 2 * 3 + 1 = 7 here, and 1 * 3 + 2 = 5 for the audio below.
    EXPECT_EQ(disc.GetFileIndex(CompoundAsset::kHighlightStream, 2), 7);
    EXPECT_EQ(disc.GetFileIndex(CompoundAsset::kAudioStream, 1), 5);
    EXPECT_EQ(CompoundAsset::GetExtension(Mpeg(true, false, 3)), ".m2v");
    EXPECT_EQ(CompoundAsset::GetExtension(Mpeg(true, false, 3, MovieFormat::kMpeg1)), ".m1v");
    EXPECT_EQ(CompoundAsset::GetExtension(Mpeg(false, true, 3)), ".mpa");
    EXPECT_FALSE(disc.NeedsStillMenuPage()) << "the menu's buttons move";
    EXPECT_NE(disc.GetDiscMenu(), nullptr);
}

TEST(CompoundAsset, ComparesClipsAndFormatsButNotOutputPaths) {
    RefPtr<ClipList> clips = Clips(0);
    MovieFormat first = Mpeg(true, true, 0), second = first;
    first.SetName("/out/a.mpg");
    second.SetName("/out/b.mpg");
    // The list in b is a clone, so equality has to come from what the clips hold, not from the
    // list's address. c repeats a's list and format and differs only in the last argument.
    CompoundAsset a(clips.Get(), first, 0), b(clips->Clone(), second, 0), c(clips.Get(), first, 1);
    EXPECT_TRUE(a.IsEqual(&b));
    EXPECT_FALSE(a.IsEqual(&c)) << "a pre-rendered clip is another piece";
}

TEST(CompoundAsset, RoundTripsAndReadsTheFirstSchema) {
    CompoundAsset compound(Clips(0).Get(), Mpeg(true, true, 0), 1);
    compound.SetFile("/project/_z1.mpg", 0);
    XMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(&compound);
        ar.Close();
    }
    std::vector<uint8_t> bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    // The vector is taken by value, so the memory file's buffer lives until the load is over and
    // the caller's bytes stay unchanged for the second load.
    auto load = [](std::vector<uint8_t> data) {
        XMemFile in(data.data(), static_cast<uint32_t>(data.size()));
        CArchive ar(&in, CArchive::load);
        RefPtr<CompoundAsset> loaded;
        SerializeRefPtr(ar, loaded);
        return loaded;
    };
    RefPtr<CompoundAsset> back = load(bytes);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsEqual(&compound));
    EXPECT_EQ(back->GetFile(0), "/project/_z1.mpg");
    EXPECT_TRUE(back->IsPrerendered());

    // Schema 1 ends after the format: no files, one page of one stream.
    const size_t tail = 2 + 1 + std::string("/project/_z1.mpg").size() + 12;
    // The path has 16 characters, so the tail is 2 + 1 + 16 + 12 = 31 bytes. The sum has to match
    // what the asset stores after its format: with a field added there, the cut would fall in the
    // wrong place.
    std::vector<uint8_t> old(bytes.begin(), bytes.end() - long(tail));
    // The schema number lies at offset 2 of the stored object. Set to 1, it makes the loader stop
    // after the format and use the defaults checked below.
    old[2] = 1;
    RefPtr<CompoundAsset> first = load(old);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetFileCount(), 0);
    EXPECT_EQ(first->GetPages(), 1);
    EXPECT_EQ(first->GetStreamsPerPage(), 1);
    // The asset was stored with this flag at 1, so false shows that the flag belongs to the part
    // cut off.
    EXPECT_FALSE(first->IsPrerendered());
}

class CompoundAssetFiles : public AssetFixture {};

// CheckFiles(false) is content with files that exist, while CheckFiles(true) also has to open
// them. One bad file drops the whole list, and the failed opening check removes the video from the
// disk too.
TEST_F(CompoundAssetFiles, ForgetsItsFilesWhenOneIsMissingOrUnusable) {
    const fs::path folder = Manager().GetProjectFolder({});
    const std::string video = (folder / "_z1.m2v").string();
    const std::string audio = (folder / "_z2.mpa").string();
    std::ofstream(video) << "not a stream";
    std::ofstream(audio) << "not a stream";
    CompoundAsset compound(Clips(0).Get(), Mpeg(true, true, MovieFormat::kDvd), 0);
    compound.SetFile(video, 0);
    compound.SetFile(audio, 1);
    EXPECT_TRUE(compound.CheckFiles(false));
    EXPECT_FALSE(compound.CheckFiles(true)) << "files that do not open are no render";
    EXPECT_EQ(compound.GetFileCount(), 0);
    EXPECT_FALSE(fs::exists(video));

    compound.SetFile((folder / "_z9.m2v").string(), 0);
    EXPECT_FALSE(compound.CheckFiles(false));
    EXPECT_EQ(compound.GetFileCount(), 0);
}

// A stored file list may name any path: only the auxiliary folder's files are deleted.
TEST_F(CompoundAssetFiles, DeletesOnlyFilesOfTheAuxiliaryFolder) {
    const std::string own = Manager().GetProjectFolder({}) + "_z1.m2v";
    const fs::path elsewhere = ProcessHome().MakeFolder("mine");
    const std::string outside = (elsewhere / "holiday.m2v").string();
    // This path begins with the auxiliary folder and leaves it again through "..", so comparing
    // the start of the path alone would take the file for one of the asset's own.
    const std::string climbing = Manager().GetAuxiliaryFolder() + "../mine/holiday.m2v";
    for (const std::string& path : {own, outside}) std::ofstream(path) << "not a stream";
    for (const std::string& listed : {outside, climbing}) {
        SCOPED_TRACE(listed);
        CompoundAsset compound(Clips(0).Get(), Mpeg(true, false, MovieFormat::kDvd), 0);
        compound.SetFile(listed, 0);
        EXPECT_FALSE(compound.CheckFiles(true));
        // A failed check empties the list, so the path is set again to put DeleteFiles itself to
        // the test.
        compound.SetFile(listed, 0);
        compound.DeleteFiles();
        EXPECT_EQ(compound.GetFileCount(), 0);
        EXPECT_TRUE(fs::exists(outside));
    }
    // The counterpart: a DeleteFiles that never deleted anything would pass the loop above, but
    // not this.
    CompoundAsset compound(Clips(0).Get(), Mpeg(true, false, MovieFormat::kDvd), 0);
    compound.SetFile(own, 0);
    compound.DeleteFiles();
    EXPECT_FALSE(fs::exists(own));
}

TEST(CompoundAsset, AFileThatCannotStartEndsTheRenderForGood) {
    CompoundAsset compound(Clips(0).Get(), Mpeg(true, true, 0), 0);
    RefPtr<RefObject> maker = new RefObject;
    ASSERT_TRUE(compound.SetRenderer(maker.Get()));
    EXPECT_FALSE(compound.Continue()) << "no file maker can run here";
    EXPECT_TRUE(compound.HasFailed());
    EXPECT_EQ(compound.GetFileCount(), 0) << "the failed file is not listed";
    EXPECT_FALSE(compound.SetRenderer(maker.Get()));
}

// Makers that each run for a number of polls once started, refuse to start when told to, and end
// on an error when told to.
class PolledMakers final : public CompoundRenderer {
public:
    // The state of one maker, found by its object's address. A polls_left of 0 means idle, whether
    // never started, finished or stopped; runs counts the successful starts and is not reset by
    // Stop.
    struct Maker {
        std::string file;
        int polls_left = 0;
        int runs = 0;
    };
    // SetCompoundRenderer returns the renderer in force before, which the destructor puts back.
    // The tests declare this object ahead of their sections, so it is destroyed after them.
    PolledMakers() : _before(SetCompoundRenderer(this)) {}
    ~PolledMakers() override { SetCompoundRenderer(_before); }

    // The output name is kept because Start gets only the object and picks the number of polls by
    // the name's extension. Another call for the same object replaces the name but leaves runs
    // alone, so one maker can make two files in turn.
    bool Initialize(RefObject& renderer, const MovieFormat& format, ClipList&) override {
        _makers[&renderer].file = format.GetName();
        return true;
    }
    bool Start(RefObject& renderer) override {
        Maker& maker = _makers[&renderer];
        // Searching for an empty string succeeds at position 0, so without the second condition a
        // maker told to refuse nothing would never start.
        if (maker.file.find(_refused) != std::string::npos && !_refused.empty()) return false;
        maker.polls_left = maker.file.find(".mpa") != std::string::npos ? sound_polls : picture_polls;
        ++maker.runs;
        return true;
    }
    void Stop(RefObject& renderer) override { _makers[&renderer].polls_left = 0; }
    // Each question uses up one poll, and the one that brings the count to 0 already gets false.
    // From 2 the answers are true, false; from 5 they are true four times, then false.
    bool IsRunning(RefObject& renderer) override {
        Maker& maker = _makers[&renderer];
        if (maker.polls_left == 0) return false;
        --maker.polls_left;
        return maker.polls_left > 0;
    }
    // An error shows only when no polls are left. Stop leaves 0 as well, so a stopped maker whose
    // name matches also reports failure.
    bool HasFailed(RefObject& renderer) override {
        Maker& maker = _makers[&renderer];
        return maker.polls_left == 0 && !_failing.empty() && maker.file.find(_failing) != std::string::npos;
    }
    Timecode Position(RefObject& renderer) override { return _makers[&renderer].polls_left > 0 ? 10 : -1; }

    // Asking for an unknown object adds an idle entry, so a test may look at a maker that its
    // section never used.
    Maker& Of(RefObject* renderer) { return _makers[renderer]; }
    void Refuse(const std::string& extension) { _refused = extension; }
    void FailAtTheEnd(const std::string& extension) { _failing = extension; }
    int picture_polls = 2;
    int sound_polls = 5;

private:
    CompoundRenderer* _before;
    std::map<RefObject*, Maker> _makers;
    std::string _refused;
    std::string _failing;
};

TEST_F(CompoundAssetFiles, ASectionsSoundIsMadeBesideItsPicturesAndTheSectionEndsWithTheLonger) {
    PolledMakers makers;
    RefPtr<RefObject> pictures = new RefObject, sound = new RefObject;
    CompoundAsset section(Clips(0).Get(), Mpeg(true, true, MovieFormat::kDvd), 0);
    ASSERT_TRUE(section.SetRenderer(pictures.Get(), sound.Get()));
    ASSERT_TRUE(section.Continue());
    // Both files are under way at once, each through its own maker.
    EXPECT_EQ(makers.Of(pictures.Get()).runs, 1);
    EXPECT_EQ(makers.Of(sound.Get()).runs, 1);
    EXPECT_EQ(section.GetStreamFile(CompoundAsset::kVideoStream, 0), makers.Of(pictures.Get()).file);
    EXPECT_EQ(section.GetStreamFile(CompoundAsset::kAudioStream, 0), makers.Of(sound.Get()).file);
    EXPECT_NE(makers.Of(sound.Get()).file.find(".mpa"), std::string::npos);
    // The pictures are through first: the section goes on until its sound is.
    int polls = 1;
    // The count starts at 1 for the Continue that started both makers. The sound's polls then fall
    // from 5 to 1 in four steps that return true, and the fifth ends the loop: 1 + 4 = 5. The
    // pictures finish at the second step and must not end the section.
    while (section.Continue()) {
        EXPECT_TRUE(section.HasRenderer());
        ++polls;
    }
    EXPECT_EQ(polls, makers.sound_polls);
    EXPECT_FALSE(section.HasRenderer());
    EXPECT_FALSE(section.HasFailed());
    EXPECT_EQ(makers.Of(pictures.Get()).runs, 1) << "nothing was made twice";
    EXPECT_EQ(makers.Of(sound.Get()).runs, 1);

    // Without a sound maker the sound follows the pictures on the one maker, as before.
    CompoundAsset alone(Clips(0).Get(), Mpeg(true, true, MovieFormat::kDvd), 0);
    RefPtr<RefObject> one = new RefObject;
    ASSERT_TRUE(alone.SetRenderer(one.Get()));
    while (alone.Continue()) {
    }
    EXPECT_EQ(makers.Of(one.Get()).runs, 2);
    EXPECT_NE(alone.GetStreamFile(CompoundAsset::kAudioStream, 0).find(".mpa"), std::string::npos);
}

TEST_F(CompoundAssetFiles, ASoundThatCannotStartFailsTheSectionAndStopsItsPictures) {
    PolledMakers makers;
    makers.Refuse(".mpa");
    RefPtr<RefObject> pictures = new RefObject, sound = new RefObject;
    CompoundAsset section(Clips(0).Get(), Mpeg(true, true, MovieFormat::kDvd), 0);
    ASSERT_TRUE(section.SetRenderer(pictures.Get(), sound.Get()));
    EXPECT_FALSE(section.Continue());
    EXPECT_TRUE(section.HasFailed());
    EXPECT_EQ(section.GetFileCount(), 0);
    // Had the section merely given up, a started picture maker would still hold polls; Stop is
    // what sets them to 0.
    EXPECT_EQ(makers.Of(pictures.Get()).polls_left, 0) << "the pictures were stopped";
    EXPECT_FALSE(section.IsMakingFile());
}

// A file whose maker stops on an error is not whole: the section fails and lists nothing, whether
// the pictures or the sound beside them failed, and with one maker as with two.
TEST_F(CompoundAssetFiles, AFileWhoseMakerEndsOnAnErrorFailsTheSection) {
    // With 2 polls for pictures and 5 for sound, failing pictures leave a sound beside them still
    // running, which must be stopped. A failing sound comes after the pictures are complete, and
    // their finished file must leave the list as well.
    const struct {
        const char* failing;
        bool sound_beside;
    } cases[] = {{".m2v", true}, {".mpa", true}, {".m2v", false}, {".mpa", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + (c.sound_beside ? " beside" : " alone"));
        PolledMakers makers;
        makers.FailAtTheEnd(c.failing);
        RefPtr<RefObject> pictures = new RefObject, sound = new RefObject;
        CompoundAsset section(Clips(0).Get(), Mpeg(true, true, MovieFormat::kDvd), 0);
        ASSERT_TRUE(section.SetRenderer(pictures.Get(), c.sound_beside ? sound.Get() : nullptr));
        int polls = 0;
        // The limit turns a section that never ends into a failed test instead of a hang.
        while (section.Continue())
            ASSERT_LT(++polls, 100);
        EXPECT_TRUE(section.HasFailed());
        EXPECT_EQ(section.GetFileCount(), 0) << "no half-made file is listed";
        EXPECT_FALSE(section.IsMakingFile());
        EXPECT_EQ(makers.Of(pictures.Get()).polls_left, 0) << "the pictures were stopped";
        EXPECT_EQ(makers.Of(sound.Get()).polls_left, 0) << "the sound was stopped";
        EXPECT_FALSE(section.SetRenderer(pictures.Get())) << "a failed section is not made again";
    }
}

}  // namespace
}  // namespace fw::test
