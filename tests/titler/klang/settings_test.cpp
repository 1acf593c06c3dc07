/*
 * Stores the parameters of an object in the registry and applies them to another object. PANEL is
 * a small object with one field per parameter of the panel command; its MakeAction turns the
 * fields back into a call of that command, and WriteObjectSettings stores one text value per
 * parameter. Reading gives entries of the form name=value, and applying them edits the target
 * object. The fixture gives each test its own home directory and collects the messages that would
 * otherwise be shown.
 */
#include "titler/klang/settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/test_home.h"
#include "titler/klang/command_table.h"
#include "titler/klang/edit.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "titler/klang/perform.h"

namespace fw::titler {
namespace settings_testing {

// A settings object made by its command, which it can name again.
class PANEL : public KOBJ {
    DECLARE_SERIAL(PANEL)
    KOBJ_DECLARE_REGISTRATION
public:
    PANEL() : KOBJ(&PANEL::registration) {}
    ACTION* MakeAction() override;
    // Takes over the fields of the other panel and keeps this object, so pointers to the target
    // stay good. The cast is unchecked: other must be a PANEL.
    int EditInPlace(KOBJ* other) override {
        auto* from = static_cast<PANEL*>(other);
        width = from->width;
        title = from->title;
        tone = from->tone;
        docked = from->docked;
        tags = from->tags;
        return 1;
    }
    std::int32_t width = 0;
    std::string title;
    double tone = 0;
    std::int32_t docked = 0;
    std::vector<std::string> tags;
};
KOBJ_IMPLEMENT_REGISTRATION(PANEL, "pnel")
IMPLEMENT_SERIAL(PANEL, KOBJ, 1)

}  // namespace settings_testing

namespace {

using settings_testing::PANEL;

// The list arrives as a count, and each item is fetched with k_next_item in order. A null title
// becomes an empty string.
KOBJ* panel(std::int32_t width, const char* title, double tone, std::int32_t docked, KListCount tags) {
    auto* made = new PANEL;
    made->width = width;
    made->title = title ? title : "";
    made->tone = tone;
    made->docked = docked;
    for (int i = 0; i < tags.count; ++i)
        made->tags.emplace_back(k_text(k_next_item()));
    return made;
}

// The order must match the arguments of panel() and those built in MakeAction. The defaults are
// width 100, an empty title, tone 0 from a function, and docked 0; tone also answers to the name
// shade.
const ParamRecord kPanelParams[] = {
    {"width", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 100, nullptr, 0, nullptr, 0},
    {"title", nullptr, kTypeString | kParConstantDefault, nullptr, nullptr, nullptr, 0, "", 0, nullptr, 0},
    {"tone", nullptr, kTypeReal, nullptr, nullptr, [](KVAL* out) { k_set_real(0.0, out); }, 0, nullptr, 0, "shade",
     0},
    {"docked", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
    {"tags", nullptr, kTypeString | kParList | kParLast, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, 0},
};
CommandRecord kPanelCommand[] = {
    {"panel", nullptr, KUnpack<&panel>, KRoutineOf<&panel>, kPanelParams, kTypeObject | kCmdFunction, 0, 0, 0, 0,
     nullptr},
    {},
};

}  // namespace

ACTION* settings_testing::PANEL::MakeAction() {
    // Same order as kPanelParams, with the number of tags ahead of the tags themselves, as panel()
    // expects. Two tags give seven arguments: four fields, the count 2 and two texts.
    std::vector<KVAL> arguments{KVAL(width), KVAL(title.c_str()), KVAL(tone), KVAL(docked),
                                KVAL(std::int32_t(tags.size()))};
    for (const auto& tag : tags)
        arguments.emplace_back(tag.c_str());
    return k_action_from_c_args(0, FindCommand("panel"), arguments);
}

namespace {

// Keeps every message in the order shown, ordinary and fatal alike, so a test can check both text
// and number.
struct Boxes final : MessageServices {
    std::vector<std::string> shown;
    void ShowMessage(const std::string& text, bool) override { shown.push_back(text); }
    void ShowFatal(const std::string& text) override { shown.push_back(text); }
};

class ObjectSettings : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry is closed before the home directory changes, here and in TearDown, so that
        // no open registry spans two homes.
        fw::CloseRegistry();
        _home = std::make_unique<fw::test::TestHome>();
        k_register_builtins();
        if (!FindCommand("panel"))
            RegisterCommandTable(kPanelCommand);
        SetMessageServices(&_boxes);
        // The titler's own keys, also after an editor chose its host's.
        _host_keys = SetSettingsKeyPath(nullptr);
    }
    void TearDown() override {
        SetSettingsKeyPath(_host_keys);
        // The message services point at a member of this fixture and must be unset before it is
        // destroyed.
        SetMessageServices(nullptr);
        fw::CloseRegistry();
        _home.reset();
    }
    KPTR<PANEL> Make(const char* text) {
        KVAL value = k_execute(text);
        // The pointer is taken while value still holds the object. An object that is not a PANEL
        // gives a null pointer.
        return KPTR<PANEL>(dynamic_cast<PANEL*>(value.u.object));
    }
    std::string Stored(const char* name) {
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Framewell\\Titler\\panel", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return "<no key>";
        char data[256] = {};
        DWORD size = sizeof data, type = 0;
        const LONG result = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(key);
        return result == ERROR_SUCCESS ? std::string(data) : "<none>";
    }

    std::unique_ptr<fw::test::TestHome> _home;
    Boxes _boxes;
    SettingsKeyPath _host_keys = nullptr;
};

TEST_F(ObjectSettings, WritesOneValuePerParameterAndReadsThemBackThroughEdit) {
    // The title has a space so that its quotes must survive the trip; the list is stored as a
    // single value with its items separated by spaces.
    KPTR<PANEL> written = Make("panel 320 \"two words\" 1.5 1 red green blue");
    ASSERT_EQ(WriteObjectSettings(written.get(), "@panel", "", HKEY_CURRENT_USER), 1);
    EXPECT_EQ(Stored("width"), "320");
    EXPECT_EQ(Stored("title"), "\"two words\"");
    EXPECT_EQ(Stored("tone"), "1.5");
    EXPECT_EQ(Stored("docked"), "1");
    EXPECT_EQ(Stored("tags"), "red green blue");

    std::vector<std::string> entries;
    // The object supplies the parameters to look for; the values come from the registry.
    ASSERT_EQ(ReadObjectSettings(written.get(), entries, "@panel", HKEY_CURRENT_USER), 1);
    EXPECT_EQ(entries, (std::vector<std::string>{"width=320", "title=\"two words\"", "tone=1.5", "docked=1",
                                                 "tags=red green blue"}));

    // Starts from the defaults, so each matching field below must have come from the registry.
    KPTR<PANEL> fresh = Make("panel");
    ASSERT_EQ(ApplyRegistryToObject(fresh.get(), "@panel", HKEY_CURRENT_USER), 1);
    EXPECT_EQ(fresh->width, 320);
    EXPECT_EQ(fresh->title, "two words");
    EXPECT_EQ(fresh->tone, 1.5);
    EXPECT_EQ(fresh->docked, 1);
    EXPECT_EQ(fresh->tags, (std::vector<std::string>{"red", "green", "blue"}));
    EXPECT_TRUE(_boxes.shown.empty());
}

TEST_F(ObjectSettings, SkipsWhatItCannotWriteAndReportsWhatItCannotApply) {
    KPTR<PANEL> listed = Make("panel 10 a 0. 0 x y");
    WriteObjectSettings(listed.get(), "@panel", "", HKEY_CURRENT_USER);
    // Confirms there is a stored list, so that its absence after the next write means it was
    // removed.
    ASSERT_EQ(Stored("tags"), "x y");
    // A switch-like integer other than 0 or 1 is a plain integer here; a stale list goes.
    KPTR<PANEL> bare = Make("panel 20 b 0. 2");
    WriteObjectSettings(bare.get(), "@panel", "", HKEY_CURRENT_USER);
    EXPECT_EQ(Stored("docked"), "2");
    EXPECT_EQ(Stored("tags"), "<none>");
    // Only the filtered parameter, found by its second name too.
    KPTR<PANEL> toned = Make("panel 30 c 4.25");
    WriteObjectSettings(toned.get(), "@panel", "SHADE", HKEY_CURRENT_USER);
    EXPECT_EQ(Stored("tone"), "4.25");
    EXPECT_EQ(Stored("width"), "20");

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Framewell\\Titler\\panel", 0, KEY_WRITE, &key), ERROR_SUCCESS);
    const char bad[] = "\"not a number\"";
    // sizeof counts the terminating null, which a REG_SZ value includes.
    RegSetValueEx(key, "width", 0, REG_SZ, reinterpret_cast<const BYTE*>(bad), sizeof bad);
    RegCloseKey(key);
    KPTR<PANEL> target = Make("panel");
    // Entries are applied one by one, so the bad width does not hold back the others.
    ApplyRegistryToObject(target.get(), "@panel", HKEY_CURRENT_USER);
    // The interpreter shows the error itself; the report names key, entry and error.
    ASSERT_EQ(_boxes.shown.size(), 2u);
    EXPECT_EQ(_boxes.shown[0], "Number required");
    // Searching from position 0 makes this a test of the beginning; the error text that follows is
    // left open.
    EXPECT_EQ(_boxes.shown[1].rfind("Error processing registry key:\nHKEY_CURRENT_USER\\Software\\Framewell\\Titler\\"
                                    "panel\n\nwidth=\"not a number\"\n\n",
                                    0),
              0u);
    EXPECT_EQ(target->width, 100);  // the bad entry
    EXPECT_EQ(target->tone, 4.25);  // the others applied
    // From the second write, as the third was limited to the tone.
    EXPECT_EQ(target->title, "b");
}

}  // namespace
}  // namespace fw::titler
