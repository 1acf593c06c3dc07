#include <gtest/gtest.h>

#include <fstream>

#include "app/model/macro.h"
#include "common/xml/xml_document.h"
#include "model_fixture.h"
#include "platform/archive/archive.h"

namespace fw::test {

int g_deleted = 0;

// A command with an XML form, as the editing commands have; its name is its own, so that it never
// stands in for a real command of the program.
class CountingCommand : public Command {
    DECLARE_SERIAL(CountingCommand)

public:
    explicit CountingCommand(int count = 0) : _count(count) {}
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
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
    ~MacroTest() override { MacroRecorder::Get().StopRecording(); }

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
    EXPECT_FALSE(recorder.StartRecording());
    CountingCommand(2).Execute();
    PlayCommand().Execute();
    CountingCommand(3).Execute(false, false);  // not pushed, still recorded
    ASSERT_TRUE(recorder.StopRecording());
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
    for (const char* body : {"<MacroStep Version=\"1\"><Commands><NoSuchCommand/></Commands></MacroStep>",
                             "<MacroStep Version=\"1\"><Commands><ClipList/></Commands></MacroStep>",
                             "<Other/>"}) {
        SCOPED_TRACE(body);
        std::ofstream(path, std::ios::trunc) << "<FramewellMacro Version=\"9.4.x.x\">" << body << "</FramewellMacro>";
        EXPECT_FALSE(LoadPlayer());
    }
}

}  // namespace fw::test
