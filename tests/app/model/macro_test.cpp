/*
 * Records test commands into a macro file through the MacroRecorder singleton, then loads the file
 * into the MacroPlayer singleton and replays it. The commands add to a shared counter, so a test
 * can tell from the total whether a step really ran. Because recorder and player outlive each
 * test, the fixture points them at a file in its own home folder and resets them afterwards. The
 * last test swaps in recording shell services to see which window message the player posts.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/app_services.h"
#include "app/model/macro.h"
#include "common/xml/xml_document.h"
#include "model_fixture.h"
#include "platform/archive/archive.h"

namespace fw::test {

// Sum of the counts of executed commands. It is global because playback runs command objects the
// test has no pointer to; the fixture sets it back to 0 for each test.
int g_deleted = 0;

// A command with an XML form, as the editing commands have; its name is its own, so that it never
// stands in for a real command of the program.
class CountingCommand : public Command {
    DECLARE_SERIAL(CountingCommand)

public:
    // The default argument also makes this the default constructor, which DECLARE_SERIAL needs to
    // create an object before its count is read.
    explicit CountingCommand(int count = 0) : _count(count) {}
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            // The count travels as a LONG, and the loading branch must read the same type to stay
            // in step with the archive.
            ar << static_cast<LONG>(_count);
        } else {
            LONG count = 0;
            ar >> count;
            _count = count;
        }
    }
    void Do(CArchive&) override { g_deleted += _count; }
    bool SerializeToXml(XmlElement& parent) override {
        RefPtr<XmlElement> element;
        // The attribute is set only after the element was created, so a failed append returns
        // false without touching the null element.
        return parent.AppendChildElement("CountingCommand", &element, true) && element->SetAttribute("Count", _count);
    }
    bool SerializeFromXml(XmlElement& element) override { return element.GetAttribute("Count", _count); }

private:
    int _count;
};
IMPLEMENT_SERIAL(CountingCommand, Command, VERSIONABLE_SCHEMA | 1)

// A command without one, as the player's transport commands.
class PlayCommand : public Command {
    DECLARE_SERIAL(PlayCommand)

public:
    bool IsUndoable() const override { return false; }
};
IMPLEMENT_SERIAL(PlayCommand, Command, VERSIONABLE_SCHEMA | 1)

class MacroTest : public ModelTest {
protected:
    MacroTest() {
        g_deleted = 0;
        path = HomePath("Macro.xml");
        MacroRecorder::Get().SetSettings({path});
    }
    ~MacroTest() override {
        // A test that stops at a failed ASSERT may still be recording; without this the next test
        // could not start its own recording.
        MacroRecorder::Get().StopRecording();
        // The player is left as a start finds it: nothing loaded, nothing playing.
        MacroPlayer::Get().SetSettings({HomePath("none.xml")});
        // Load takes its path from the settings, so the other path has to be set before it and the
        // settings cleared after it.
        MacroPlayer::Get().Load();
        MacroPlayer::Get().SetSettings({});
    }

    // Sets the path again and reloads, so each call reads what the file holds now. The result is
    // false when the file is refused.
    bool LoadPlayer() {
        MacroPlayerSettings settings;
        settings.path = path;
        MacroPlayer::Get().SetSettings(settings);
        return MacroPlayer::Get().Load();
    }

    std::string path;
};

TEST_F(MacroTest, ARecordedMacroWritesItsStepsAndPlaysThemBack) {
    MacroRecorder& recorder = MacroRecorder::Get();
    ASSERT_TRUE(recorder.StartRecording());
    // A second start is refused while a recording is running.
    EXPECT_FALSE(recorder.StartRecording());
    CountingCommand(2).Execute();
    PlayCommand().Execute();
    CountingCommand(3).Execute(false, false);  // not pushed, still recorded
    ASSERT_TRUE(recorder.StopRecording());
    // Recording does not hold the commands back: 2 + 3 have been added already, and the play
    // command adds nothing.
    EXPECT_EQ(g_deleted, 5);

    XmlDocument document;
    ASSERT_TRUE(document.Load(path));
    RefPtr<XmlNodeList> steps;
    ASSERT_TRUE(document.SelectNodes("/FramewellMacro/MacroStep/Commands/CountingCommand", steps));
    EXPECT_EQ(steps->GetLength(), 2) << "the play step has no XML form";
    std::string version;
    document.root->GetAttribute("Version", version);
    EXPECT_EQ(version, "9.4.x.x");

    ASSERT_TRUE(LoadPlayer());
    MacroPlayer& player = MacroPlayer::Get();
    EXPECT_TRUE(player.PlayNext());
    // Each call plays one step on top of the 5 from recording: 5 + 2 = 7, then 7 + 3 = 10. The
    // call at the end plays nothing, and the one after it starts over with the first step, 10 + 2
    // = 12.
    EXPECT_EQ(g_deleted, 7);
    EXPECT_TRUE(player.PlayNext());
    EXPECT_EQ(g_deleted, 10);
    EXPECT_FALSE(player.PlayNext()) << "the end rewinds";
    EXPECT_TRUE(player.PlayNext());
    EXPECT_EQ(g_deleted, 12);
}

TEST_F(MacroTest, AnEmptyMacroLoadsAndAnUnknownStepFailsTheWholeFile) {
    std::ofstream(path) << "<FramewellMacro Version=\"9.4.x.x\"/>";
    ASSERT_TRUE(LoadPlayer());
    EXPECT_FALSE(MacroPlayer::Get().PlayNext());
    // Three ways to be refused: a command name that does not exist, a model class that is not a
    // command, and an element that is not a step.
    for (const char* body : {"<MacroStep Version=\"1\"><Commands><NoSuchCommand/></Commands></MacroStep>",
                             "<MacroStep Version=\"1\"><Commands><ClipList/></Commands></MacroStep>",
                             "<Other/>"}) {
        SCOPED_TRACE(body);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the player loads it.
        std::ofstream(path, std::ios::trunc) << "<FramewellMacro Version=\"9.4.x.x\">" << body << "</FramewellMacro>";
        EXPECT_FALSE(LoadPlayer());
    }
}

// The window the player names is reached through the shell's services: with none installed nothing
// is posted, with them the player's message goes to its window.
class PostingServices final : public AppServices {
public:
    bool ShowHelpTopic(unsigned) override { return false; }
    void CloseSplashScreen() override {}
    bool FocusMainView() override { return false; }
    std::optional<AppMode> Mode() const override { return std::nullopt; }
    void AddToRecentFiles(const std::string&) override {}
    void RemoveFromRecentFiles(const std::string&) override {}
    bool CaptureWindowIsCapturing() override { return false; }
    bool SendToCaptureWindow(unsigned) override { return false; }
    bool PostToWindow(void* window, unsigned message) override {
        // Keeps the window and message instead of posting them, for the test to compare.
        posted.emplace_back(window, message);
        return true;
    }
    bool ShowNotice(const std::string& text, const std::string& caption) override {
        notices.push_back(caption + ": " + text);
        return true;
    }
    bool AltKeyIsDown() const override { return alt; }
    std::vector<std::pair<void*, unsigned>> posted;
    std::vector<std::string> notices;
    bool alt = false;
};

TEST_F(MacroTest, ThePlayerPostsItsMessageToItsWindowThroughTheShell) {
    // Only the address of this variable matters; it serves as the window handle.
    int window = 0;
    MacroPlayerSettings settings;
    settings.path = path;
    settings.message = 0x8123;
    settings.window = &window;
    settings.delay_ms = 0;
    MacroPlayer& player = MacroPlayer::Get();
    ASSERT_TRUE(player.SetSettings(settings));
    EXPECT_TRUE(player.Notify());  // no shell: nothing to post to, and no crash

    PostingServices services;
    InstallAppServices(&services);
    EXPECT_TRUE(player.Notify());
    // The services object is a local, so it is uninstalled before the ASSERT below can leave the
    // test early.
    InstallAppServices(nullptr);
    ASSERT_EQ(services.posted.size(), 1u);
    EXPECT_EQ(services.posted[0].first, &window);
    EXPECT_EQ(services.posted[0].second, 0x8123u);
    player.SetSettings({});
}

}  // namespace fw::test
