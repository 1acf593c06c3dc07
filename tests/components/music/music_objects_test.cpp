// The music engine's objects: the engine answers only once started, its grouping lists name their
// styles and kinds, a song gives versions for a length that export to a file of exactly that many
// seconds with progress, a sink can stop the export without leaving a file, and the library mode and
// content kind change what the lists offer.

#include "components/music/music_objects.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/object/com_ptr.h"
#include "platform/object/utf.h"
#include "support/test_home.h"

namespace fw::music {
namespace {

namespace fs = std::filesystem;

// Reads a list in its own order, from position 0 up to the count, so tests can compare both the
// names and their places.
std::vector<std::string> Names(IMusicList* list) {
    std::vector<std::string> names;
    int16_t count = 0;
    EXPECT_EQ(list->GetCount(&count), S_OK);
    for (int16_t i = 0; i < count; ++i) {
        BSTR name = nullptr;
        EXPECT_EQ(list->GetName(i, &name, 0), S_OK);
        // The text is copied into a std::string before the BSTR is freed. The caller owns each
        // name that GetName hands out.
        names.push_back(Utf16ToUtf8(std::u16string_view(name)));
        SysFreeString(name);
    }
    return names;
}

// Records what an export reports and can ask it to stop. Tests hold it in a ComPtr, so its fields
// can still be read after Export returns.
class Sink final : public ComObject<IProcessNotify> {
public:
    HRESULT Progress(float done) override {
        last = done;
        ++calls;
        // A stop_at of 0 never stops. With 0.3, a report of 0.29 returns S_OK and the first one at
        // 0.3 or more returns E_ABORT.
        return stop_at > 0 && done >= stop_at ? E_ABORT : S_OK;
    }
    HRESULT Status(int32_t status) override {
        this->status = status;
        return S_OK;
    }
    float last = 0, stop_at = 0;
    int calls = 0, status = 0;
};

// Gives each test a fresh engine that is created but not started. A test has to call Start itself
// before it uses the helpers, since the groupings are refused until then.
class MusicObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The module is registered first so that CoCreateInstance can find the engine's class.
        RegisterModule(MusicEngineModule());
        ASSERT_EQ(CoCreateInstance(CLSID_MusicEngine, nullptr, CLSCTX_INPROC_SERVER, IMusicEngine::kIid,
                                   static_cast<void**>(&engine)),
                  S_OK);
    }
    ComPtr<IMusicStyle> StyleNamed(IMusicGrouping* list, const std::string& name) {
        int16_t position = -1;
        EXPECT_EQ(list->Find(Utf8ToUtf16(name).c_str(), &position), S_OK);
        ComPtr<IMusicStyle> style;
        EXPECT_EQ(list->GetStyle(position, &style, 0), S_OK);
        return style;
    }
    // Takes the versions of the style's first song, looking only in the first grouping. The
    // grouping is fetched anew on each call, so the result follows the library mode and content
    // kind set at that moment.
    ComPtr<IMusicVersionList> Versions(const std::string& style_name, float seconds) {
        ComPtr<IMusicGrouping> first;
        engine->GetFirstGrouping(&first, 0);
        ComPtr<IMusicStyle> style = StyleNamed(first.Get(), style_name);
        ComPtr<IMusicSong> song;
        EXPECT_EQ(style->GetSong(0, &song), S_OK);
        ComPtr<IMusicVersionList> versions;
        EXPECT_EQ(song->GetVersions(seconds, &versions, 0), S_OK);
        return versions;
    }

    // Declared before the engine, so it is destroyed after it.
    test::TestHome home;
    ComPtr<IMusicEngine> engine;
};

TEST_F(MusicObjectsTest, TheGroupingsNameTheirStylesOnceTheEngineIsStarted) {
    ComPtr<IMusicGrouping> first, second;
    EXPECT_EQ(engine->GetFirstGrouping(&first, 0), E_UNEXPECTED);
    EXPECT_EQ(engine->Start(nullptr, 1), E_INVALIDARG);
    EXPECT_EQ(engine->Start(u"", 1), E_INVALIDARG);
    EXPECT_EQ(engine->Start(u"TLVFRMWELL", 1), S_OK);
    ASSERT_EQ(engine->GetFirstGrouping(&first, 0), S_OK);
    ASSERT_EQ(engine->GetSecondGrouping(&second, 0), S_OK);
    int32_t first_kind = 0, second_kind = 0;
    first->GetKind(&first_kind);
    second->GetKind(&second_kind);
    EXPECT_NE(first_kind, kMusicSecondGroupingKind);
    EXPECT_EQ(second_kind, kMusicSecondGroupingKind);
    EXPECT_GE(Names(first.Get()).size() + Names(second.Get()).size(), 8u);
    EXPECT_EQ(Names(second.Get()).front(), "Talverne 1");
    // Starts at 0 so that the -1 below proves Find wrote it. A miss returns S_FALSE, which
    // SUCCEEDED accepts, so callers must compare with S_OK or look at the position.
    int16_t position = 0;
    EXPECT_EQ(first->Find(u"Talverne 1", &position), S_FALSE);
    EXPECT_EQ(position, -1);

    // A style knows its grouping and place; a song its style.
    ComPtr<IMusicStyle> style = StyleNamed(second.Get(), "Talverne 1");
    ComPtr<IMusicPosition> where;
    // The same style object is asked for a second interface, the one that leads back to its
    // parent.
    ASSERT_EQ(Query(style.Get(), static_cast<IMusicPosition**>(&where)), S_OK);
    ComPtr<IMusicGrouping> parent;
    EXPECT_EQ(where->GetGrouping(&parent, &position), S_OK);
    EXPECT_EQ(position, 0);
    parent->GetKind(&second_kind);
    EXPECT_EQ(second_kind, kMusicSecondGroupingKind);
}

TEST_F(MusicObjectsTest, AnItemExportsExactlyItsSecondsWithProgressAndAStoppedExportLeavesNoFile) {
    ASSERT_EQ(engine->Start(u"TLVFRMWELL", 1), S_OK);
    ComPtr<IMusicVersionList> versions = Versions("Calm Piano", 5);
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // two macro arguments.
    EXPECT_EQ(Names(versions.Get()), (std::vector<std::string>{"Sting", "Soft Sting"}));
    ComPtr<IMusicItem> item;
    ASSERT_EQ(versions->GetItem(0, &item), S_OK);
    EXPECT_EQ(item->CanExport(), S_OK);

    const std::string path = (home.Root() / "five.wav").string();
    // Export takes the address of the BSTR, but the string stays with the test, which frees it
    // before reusing the variable.
    BSTR wide = SysAllocString(Utf8ToUtf16(path).c_str());
    ComPtr<Sink> sink = new Sink;
    EXPECT_EQ(item->Export(&wide, 0, sink.Get(), 0), S_OK);
    // For 5 seconds this comes to 882044 bytes, header included.
    EXPECT_EQ(fs::file_size(path), 44u + 5u * 44100u * 4u);
    EXPECT_FLOAT_EQ(sink->last, 1.0f);
    // More than one report is needed, so a lone call at the end would not count as progress.
    EXPECT_GT(sink->calls, 1);
    EXPECT_EQ(sink->status, kMusicProcessDone);

    const std::string stopped = (home.Root() / "stopped.wav").string();
    SysFreeString(wide);
    wide = SysAllocString(Utf8ToUtf16(stopped).c_str());
    ComPtr<Sink> stopper = new Sink;
    stopper->stop_at = 0.3f;
    // The sink's own E_ABORT comes back as the result of the export.
    EXPECT_EQ(item->Export(&wide, 0, stopper.Get(), 0), E_ABORT);
    EXPECT_FALSE(fs::exists(stopped));
    SysFreeString(wide);

    // The item knows its version list; a length out of range offers no versions.
    ComPtr<IMusicPosition> where;
    ASSERT_EQ(Query(item.Get(), static_cast<IMusicPosition**>(&where)), S_OK);
    ComPtr<IMusicVersionList> own;
    // Starts at -1 so that the 0 below must come from the call. It matches the index the item was
    // taken from.
    int16_t position = -1;
    EXPECT_EQ(where->GetVersionList(&own, &position), S_OK);
    EXPECT_EQ(position, 0);
    EXPECT_TRUE(Names(Versions("Calm Piano", 2).Get()).empty());
}

TEST_F(MusicObjectsTest, LibraryModeAndContentKindChangeWhatTheListsOffer) {
    ASSERT_EQ(engine->Start(u"TLVFRMWELL", 1), S_OK);
    EXPECT_EQ(Names(Versions("Rock Drive", 60).Get()), (std::vector<std::string>{"Full", "Light", "Rhythm"}));
    // The kind is set on the engine and narrows the version lists fetched afterwards.
    ASSERT_EQ(engine->SetContentKind(kContentRhythm), S_OK);
    EXPECT_EQ(Names(Versions("Rock Drive", 60).Get()), (std::vector<std::string>{"Rhythm"}));
    EXPECT_EQ(engine->SetContentKind(7), E_INVALIDARG);

    ComPtr<IMusicGrouping> first;
    ASSERT_EQ(engine->SetLibraryMode(kStylesToAcquire), S_OK);
    engine->GetFirstGrouping(&first, 0);
    EXPECT_TRUE(Names(first.Get()).empty());
    EXPECT_EQ(engine->SetLibraryMode(9), E_INVALIDARG);
    // Switching the mode back brings the styles back, even though the rhythm kind set earlier is
    // still in force.
    ASSERT_EQ(engine->SetLibraryMode(kStylesOnMachine), S_OK);
    engine->GetFirstGrouping(&first, 0);
    EXPECT_FALSE(Names(first.Get()).empty());
}

TEST_F(MusicObjectsTest, ThePlayerPlaysALoadedItemUntilStopped) {
    ASSERT_EQ(engine->Start(u"TLVFRMWELL", 1), S_OK);
    ComPtr<IMusicPlayer> player;
    ASSERT_EQ(CoCreateInstance(CLSID_MusicPlayer, nullptr, CLSCTX_INPROC_SERVER, IMusicPlayer::kIid,
                               static_cast<void**>(&player)),
              S_OK);
    // Nothing has been loaded yet, so Play is refused.
    EXPECT_EQ(player->Play(), E_UNEXPECTED);
    ComPtr<IMusicItem> item;
    // The version list is a temporary released at the end of this statement, so the item has to
    // stay usable without the test holding its list.
    ASSERT_EQ(Versions("Jazz Lounge", 20)->GetItem(1, &item), S_OK);
    ASSERT_EQ(player->Load(item.Get()), S_OK);
    ASSERT_EQ(player->Play(), S_OK);
    // The answer is in the HRESULT: S_OK for playing, S_FALSE for not. Both pass SUCCEEDED, so
    // they must be compared exactly.
    EXPECT_EQ(player->IsPlaying(), S_OK);
    EXPECT_EQ(player->Stop(), S_OK);
    EXPECT_EQ(player->IsPlaying(), S_FALSE);
    // A null item is accepted here, once playback has stopped.
    EXPECT_EQ(player->Load(nullptr), S_OK);
}

}  // namespace
}  // namespace fw::music
