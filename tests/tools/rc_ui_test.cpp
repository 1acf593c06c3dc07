/*
 * Compiles YAML sources with dialogs, menus, commands and accelerators, then reads the records
 * back through ReadUiResources and compares them with the source. Compile runs the compiler and
 * keeps its output in a member that the assertions print; Load opens the resulting Lib.fwres, so
 * it needs a successful Compile before it. The other tests feed the compiler one fault at a time
 * and expect a message with its place, or damage a good library and expect the reader to refuse
 * it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/text/resource_library.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui_resources.h"
#include "tools/rc_fixture.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

class InterfaceResources : public test::RcFixture {
protected:
    // The compiler's exit status; its messages land in `errors`.
    int Compile(const std::vector<std::string>& sources) {
        const auto run = Run(sources);
        errors = run.output;
        return run.status;
    }

    // Returns null when the library does not open as well as when its records cannot be read; both
    // steps get the same error pointer. The file name is fixed, so a source must declare `library:
    // Lib`.
    std::shared_ptr<const UiResourceSource> Load(std::string* error = nullptr) {
        auto library = ResourceLibrary::Open((_dir / "out" / "Lib.fwres").string(), error);
        return library ? ReadUiResources(*library, error) : nullptr;
    }

    // Each Compile overwrites this, so it describes the latest run only.
    std::string errors;
};

// One source that covers the ways to define a command: kCommandOpen and kCommandHelp get their
// numbers in the menu and are used by name in the key table, kCommandRedo is defined by a key
// itself, and kCommandPasteHere comes from the commands list. In this raw string the \t stays two
// characters until YAML reads it as a tab.
constexpr const char* kSource = R"(library: Lib
dialogs:
  - name: kDialogName
    number: 127
    caption: "Name the scene"
    size: [200, 90]
    controls:
      - { type: label, text: "&Name:", rect: [8, 8, 40, 10] }
      - { type: edit, name: kControlName, id: 1000, rect: [50, 6, 140, 14], style: [group] }
      - { type: radio, name: kControlBest, id: 1001, rect: [8, 30, 60, 12], style: [group, tabstop] }
      - { type: custom, class: FwTimeEdit, id: 1002, rect: [8, 46, 60, 12], style: [hidden] }
      - { type: default-button, text: "OK", id: 1, rect: [90, 68, 50, 14] }
menus:
  - name: kMenuMain
    number: 128
    items:
      - text: "&File"
        items:
          - { text: "&Open...\tCtrl+O", name: kCommandOpen, command: 0xE101 }
          - separator
          - text: "Recent"
            items:
              - { text: "None", command: 0xE110, grayed: true }
      - { text: "&Help", command: 0xE146, name: kCommandHelp }
commands:
  - { name: kCommandPasteHere, command: 33043 }
accelerators:
  - name: kAcceleratorsMain
    number: 119
    keys:
      - { key: "Ctrl+O", command: kCommandOpen }
      - { key: "Ctrl+Shift+Z", command: 0xE12C, name: kCommandRedo }
      - { key: "F1", command: kCommandHelp }
      - { key: "Delete", command: 0xE120 }
      - { key: "Ctrl+Shift+V", command: kCommandPasteHere }
)";

TEST_F(InterfaceResources, CompileIntoRecordsTheLayerReadsBack) {
    ASSERT_EQ(Compile({Source("ui.yaml", kSource)}), 0) << errors;
    std::string error;
    auto source = Load(&error);
    ASSERT_NE(source, nullptr) << error;

    const DialogTemplate* dialog = source->FindDialog(127);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->caption, "Name the scene");
    EXPECT_EQ(dialog->cx, 200);
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so the test compares with the
    // whole mask; a plain non-zero test would accept a mere border.
    EXPECT_EQ(dialog->style & WS_CAPTION, WS_CAPTION);
    ASSERT_EQ(dialog->items.size(), 5u);
    EXPECT_EQ(dialog->items[0].class_name, WC_STATIC);
    // The label gives no id and gets -1.
    EXPECT_EQ(dialog->items[0].id, -1);
    EXPECT_EQ(dialog->items[1].class_name, WC_EDIT);
    // The source asks only for group; the tab stop, visible and child bits are defaults for an
    // edit control.
    EXPECT_EQ(dialog->items[1].style & (WS_TABSTOP | WS_GROUP | WS_VISIBLE | WS_CHILD), WS_TABSTOP | WS_GROUP | WS_VISIBLE | WS_CHILD);
    // Button types are values within BS_TYPEMASK and not separate bits: BS_AUTORADIOBUTTON is 9
    // and BS_DEFPUSHBUTTON is 1, so testing the bit of the second would also match the first.
    EXPECT_EQ(dialog->items[2].style & BS_TYPEMASK, BS_AUTORADIOBUTTON);
    EXPECT_EQ(dialog->items[3].class_name, "FwTimeEdit");
    EXPECT_EQ(dialog->items[3].style & WS_VISIBLE, 0u);
    EXPECT_EQ(dialog->items[4].style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(dialog->items[4].x, 90);

    const MenuTemplate* menu = source->FindMenu(128);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items.size(), 2u);
    ASSERT_EQ(menu->items[0].items.size(), 3u);
    EXPECT_EQ(menu->items[0].items[0].text, "&Open...\tCtrl+O");
    EXPECT_EQ(menu->items[0].items[0].id, 0xE101u);
    EXPECT_EQ(menu->items[0].items[1].flags & MF_SEPARATOR, MF_SEPARATOR);
    // The path goes through the File menu and its third entry, Recent, to show that nesting
    // survives; at() throws if the submenu came back empty.
    EXPECT_EQ(menu->items[0].items[2].items.at(0).flags & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(menu->items[1].id, 0xE146u);

    const auto* keys = source->FindAccelerators(119);
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->size(), 5u);
    EXPECT_EQ((*keys)[0].flags, FVIRTKEY | FCONTROL);
    // With FVIRTKEY set the key is a virtual key code, which for a letter equals its upper-case
    // character.
    EXPECT_EQ((*keys)[0].key, 'O');
    // The key table names only kCommandOpen; the number 0xE101 was resolved from the menu.
    EXPECT_EQ((*keys)[0].cmd, 0xE101);
    EXPECT_EQ((*keys)[1].flags, FVIRTKEY | FCONTROL | FSHIFT);
    EXPECT_EQ((*keys)[2].key, VK_F1);
    EXPECT_EQ((*keys)[3].key, VK_DELETE);
    EXPECT_EQ((*keys)[4].cmd, 33043);
    // 128 is the menu's number, so a lookup among dialogs must not find it.
    EXPECT_EQ(source->FindDialog(128), nullptr);

    // Code names every id through the headers.
    EXPECT_NE(Read(_dir / "include" / "dialog_ids.h").find("kDialogName = 127;"), std::string::npos);
    EXPECT_NE(Read(_dir / "include" / "control_ids.h").find("kControlName = 1000;"), std::string::npos);
    // The header holds decimal numbers: 0xE12C in the source is 57644.
    EXPECT_NE(Read(_dir / "include" / "command_ids.h").find("kCommandRedo = 57644;"), std::string::npos);
    EXPECT_NE(Read(_dir / "include" / "accelerator_ids.h").find("kAcceleratorsMain = 119;"), std::string::npos);
    // A command that no menu or key carries is named all the same.
    EXPECT_NE(Read(_dir / "include" / "command_ids.h").find("kCommandPasteHere = 33043;"), std::string::npos);
}

TEST_F(InterfaceResources, FaultsInTheSourcesStopTheBuildWithTheirPlace) {
    struct Case {
        const char* what;
        const char* text;
        const char* message;
    };
    // These texts omit the library line, which the loop puts in front. The clashing control ids
    // belong to an edit and a check box, since an id must be unique in its dialog whatever the
    // control's type.
    const Case cases[] = {
        {"dialog number twice", "dialogs:\n  - {name: kA, number: 5, size: [1, 1]}\n  - {name: kB, number: 5, size: [1, 1]}\n",
         "number 5 is already kA"},
        {"control id twice", "dialogs:\n  - name: kA\n    number: 5\n    size: [1, 1]\n    controls:\n"
                             "      - {type: edit, id: 7, rect: [0, 0, 1, 1]}\n      - {type: check, id: 7, rect: [0, 0, 1, 1]}\n",
         "control id 7 is used twice"},
        {"unknown control", "dialogs:\n  - name: kA\n    number: 5\n    size: [1, 1]\n    controls:\n      - {type: knob, rect: [0, 0, 1, 1]}\n",
         "unknown control type 'knob'"},
        {"unknown key", "accelerators:\n  - name: kA\n    number: 1\n    keys:\n      - {key: \"Ctrl+Bogus\", command: 5}\n",
         "unknown key 'Bogus'"},
        {"same key twice", "accelerators:\n  - name: kA\n    number: 1\n    keys:\n      - {key: \"Ctrl+S\", command: 5}\n"
                           "      - {key: \"Ctrl+S\", command: 6}\n",
         "is in this table twice"},
        {"undefined command", "menus:\n  - name: kA\n    number: 1\n    items:\n      - {text: X, command: kNowhere}\n",
         "kNowhere is not defined"},
        {"unnamed command", "commands:\n  - {command: 5}\n", "missing text 'name'"},
        {"command out of range", "commands:\n  - {name: kC, command: 70000}\n", "a command is a number from 1 to 65535"},
        {"one name, two numbers", "menus:\n  - name: kA\n    number: 1\n    items:\n      - {text: X, name: kC, command: 5}\n"
                                  "      - {text: Y, name: kC, command: 6}\n",
         "kC is 6 here but 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = "library: Lib\n";
        text.append(c.text);
        const auto path = Source("bad.yaml", text);
        EXPECT_NE(Compile({path}), 0);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        EXPECT_NE(errors.find("bad.yaml:"), std::string::npos) << errors;
    }
}

TEST_F(InterfaceResources, ADamagedRecordIsRefused) {
    ASSERT_EQ(Compile({Source("ui.yaml", kSource)}), 0) << errors;
    std::string bytes = Read(_dir / "out" / "Lib.fwres");
    // Find the dialog's caption length and make it claim more than the record holds.
    const std::string caption = "Name the scene";
    // The caption is 14 bytes long. If its length is a 32-bit number stored low byte first right
    // before the text, the two changed bytes turn 14 into 0x7F7F, or 32639.
    const auto at = bytes.find(caption);
    ASSERT_NE(at, std::string::npos);
    bytes[at - 4] = '\x7F';
    bytes[at - 3] = '\x7F';
    std::string error;
    auto library = ResourceLibrary::FromBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()), "damaged", &error);
    // The damage changes no size or offset of the container, so the library itself must still
    // open; the refusal has to come from ReadUiResources.
    ASSERT_NE(library, nullptr) << error;
    EXPECT_EQ(ReadUiResources(*library, &error), nullptr);
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}

}  // namespace
}  // namespace fw
