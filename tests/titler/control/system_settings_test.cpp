/*
 * Checks the editor's settings objects in the three places they live: as live objects reached
 * through script variables, as the command text they write of themselves, and as values in the
 * registry. The fixture tests run script commands and then look at the C++ objects behind them,
 * while the placement and registry tests call the functions directly. Stored presets, registry
 * keys and the shared control settings outlast a single test, so tests that need a known start
 * delete old values first, and the one that rebuilds the shared control settings rebuilds them
 * again at its end.
 */
#include "titler/control/system_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/color_dialog.h"
#include "titler/control/control_settings.h"
#include "titler/control/editor_fixture.h"
#include "titler/effects/hardware.h"
#include "titler/model/font.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/look.h"
#include "titler/model/presets_doc.h"
#include "titler/klang/text_form.h"

namespace fw::titler {
namespace {

using Settings = testing::Editor;

// Gives null when the result is an object of another type, because dynamic_cast then yields null;
// callers assert on that. The KPTR is made while the local KVAL still exists, as the KVAL is
// destroyed on return.
template <class T>
KPTR<T> Value(const char* expression) {
    KVAL value = k_execute(expression);
    return KPTR<T>(dynamic_cast<T*>(k_object_or_null(&value)));
}

// Sets a registry value as a test's fixture.
void Store(HKEY root, const std::string& path, const char* name, DWORD type, const std::string& text) {
    HKEY key = nullptr;
    // Opens the key if it exists and creates it otherwise, so repeated calls can replace one
    // value. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    // The size counts the terminating null, as registry strings need: "DE" is stored as 3 bytes.
    RegSetValueEx(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(text.size() + 1));
    RegCloseKey(key);
}

// A missing key and a missing value both give REG_NONE, so a comparison with REG_SZ or
// REG_EXPAND_SZ fails cleanly in either case.
DWORD StoredType(HKEY root, const std::string& path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return REG_NONE;
    DWORD type = REG_NONE, size = 0;
    // With a null data pointer the call gives just type and size, so a text of any length can be
    // asked about without a buffer.
    if (RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        type = REG_NONE;
    RegCloseKey(key);
    return type;
}

TEST_F(Settings, TheSettingsCommandWithNoArgumentGivesTheDefaultParts) {
    KPTR<SETTINGS> made = Value<SETTINGS>("settings");
    ASSERT_TRUE(made && made->windows && made->toolbars && made->styles && made->files);
    const WINDOWS& w = *made->windows;
    for (const std::int32_t state : {w.startup_window, w.graphic_window, w.styles_window, w.browser_window})
        EXPECT_EQ(kWindowRestored, state);
    KPTR<WINDOWS> fresh = Value<WINDOWS>("windows");
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->restore_box) << "the editor frame's own box";
    EXPECT_FALSE(w.graphic_box);
    const TOOLBARS& t = *made->toolbars;
    EXPECT_EQ(1, t.tooltips);
    EXPECT_EQ(1, t.save_settings_on_exit);
    EXPECT_EQ(1, t.undo_enabled);
    // A newly made object holds 0 here; the width is filled in when the settings are read through
    // @settings, as a later test shows.
    EXPECT_EQ(0, t.cxscreen);
    // 16777215 is 0xFFFFFF, white as a COLORREF.
    for (const std::int32_t colour : made->styles->colors)
        EXPECT_EQ(16777215, colour);
    EXPECT_FALSE(made->styles->fonts[0]);
    const FILES& f = *made->files;
    HARDWARE* hardware = PeekCurrentHardware();
    // There may be no current hardware, and the default standard is then 19; with hardware present
    // the files part takes its standard.
    EXPECT_EQ(hardware ? hardware->standard.standard : 19, f.video_standard);
    EXPECT_EQ(640, f.custom_hz_res);
    EXPECT_EQ(480, f.custom_vt_res);
    EXPECT_EQ(kExportStill, f.vii_export_type);

    // Run gives an empty text on success and a message on failure. A width of 1001 and a height of
    // 0 are refused, while the width of 1000 below is accepted.
    EXPECT_NE("", Run("files custom_hz_res=1001"));
    EXPECT_NE("", Run("files custom_vt_res=0"));
    KPTR<FILES> custom = Value<FILES>("files custom_hz_res=1000 vii_export_type=crawl");
    ASSERT_TRUE(custom);
    EXPECT_EQ(1000, custom->custom_hz_res);
    EXPECT_EQ(kExportCrawl, custom->vii_export_type);
}

TEST_F(Settings, ObjectsWriteThemselvesAsTheirCommandAndReadBack) {
    KPTR<WINDOWS> windows = Value<WINDOWS>("windows startup_window=maximized graphic_box=(box 1 2 3 4)");
    ASSERT_TRUE(windows);
    // The written text is run again unchanged, so it must be a complete command, including the
    // nested box expression.
    const std::string written = ObjectText(windows.get());
    EXPECT_NE(std::string::npos, written.find("windows")) << written;
    KPTR<WINDOWS> again = Value<WINDOWS>(written.c_str());
    ASSERT_TRUE(again) << written;
    EXPECT_EQ(kWindowMaximized, again->startup_window);
    ASSERT_TRUE(again->graphic_box);
    // Reading back makes a new box, so the two are compared by content and not by pointer.
    EXPECT_TRUE(again->graphic_box->IsEqual(windows->graphic_box.get()));
}

TEST_F(Settings, APartReadThroughItsVariableIsTheLiveOneAndAssigningOnlyChecksItsType) {
    SETTINGS* current = SETTINGS::Get();
    ASSERT_TRUE(current);
    // The show command singles out the maximized state: the initial state and the minimized one
    // set below both give SW_SHOW.
    EXPECT_EQ(SW_SHOW, SETTINGS::GetStartupShowCommand());
    ASSERT_EQ("", Run("edit @windows startup_window=maximized"));
    EXPECT_EQ(kWindowMaximized, current->windows->startup_window);
    EXPECT_EQ(SW_SHOWMAXIMIZED, SETTINGS::GetStartupShowCommand());
    ASSERT_EQ("", Run("edit @windows startup_window=minimized"));
    EXPECT_EQ(SW_SHOW, SETTINGS::GetStartupShowCommand());

    {
        // The pointer check would catch the part being replaced, and the state check would catch
        // its values being copied: the live part must stay minimized from the edit above, although
        // the assigned object says maximized.
        WINDOWS* before = current->windows.get();
        EXPECT_EQ("", Run("@windows = windows startup_window=maximized"));
        EXPECT_EQ(before, current->windows.get()) << "assigning a part changes nothing";
        EXPECT_EQ(kWindowMinimized, current->windows->startup_window);
    }
    // The number 5 is no settings object, so the assignment reports an error and the current
    // object stays in place.
    EXPECT_NE("", Run("@settings = 5"));
    EXPECT_EQ(current, SETTINGS::Current());

    // A copy has no files part: reading @files then gives new default ones.
    KPTR<SETTINGS> copy(static_cast<SETTINGS*>(current->Duplicate()));
    EXPECT_FALSE(copy->files);
    // The duplicate holds the same windows object as the original, so a change to that part is
    // seen through both.
    EXPECT_EQ(current->windows.get(), copy->windows.get());
    // Makes the copy current so that @files is read from an object whose files part is null.
    SETTINGS::SetCurrent(copy.get());
    KPTR<FILES> files = Value<FILES>("@files");
    ASSERT_TRUE(files);
    EXPECT_EQ(640, files->custom_hz_res);
}

TEST_F(Settings, AssigningSettingsPushesTheStylesIntoThePresetsAndTheColourDialog) {
    PRESETS_DOC* presets = GetPresetsDoc(true);
    ASSERT_EQ("", Run("$look = look (face (rgb 100. 0. 0.))\n"
                      "@settings = settings styles=(styles look2=$look color3=255)"));
    // Script names count from 1 and the arrays from 0: color3 lands in entry 2 and look2 is
    // looks[1] further down, while GetLook takes the script's own number. Entry 0 was not named in
    // the command and stays white.
    EXPECT_EQ(255u, CColorDialog::GetSavedCustomColors()[2]);
    EXPECT_EQ(16777215u, CColorDialog::GetSavedCustomColors()[0]);
    KPTR<LOOK> look = Value<LOOK>("$look");
    EXPECT_TRUE(presets->GetLook(2)->IsEqual(look.get()));
    EXPECT_FALSE(presets->IsModified());

    KPTR<SETTINGS> read = Value<SETTINGS>("@settings");
    ASSERT_TRUE(read && read->toolbars);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), read->toolbars->cxscreen) << "reading refreshes the tool bars";
    EXPECT_EQ(576, read->toolbars->resolution);

    // Capture works the other way round, collecting the dialog's colours and the presets' looks
    // into a styles object.
    STYLES captured;
    captured.Capture();
    EXPECT_EQ(255, captured.colors[2]);
    // Equal pointers: the captured styles refer to the presets' own look, not to a copy.
    EXPECT_EQ(presets->GetLook(2), captured.looks[1].get());
}

TEST_F(Settings, StylePresetsAreKeptAsTheirTextBetweenRunsAndABadTextLosesNoOtherPreset) {
    PRESETS_DOC* presets = GetPresetsDoc(true);
    // Starts from the six defaults, so replacing preset 3 keeps the count and setting preset 7
    // raises it to 7.
    presets->LoadDefaults();
    KPTR<FONT> font = Value<FONT>("font \"Times New Roman\" size=60 kerning=2.5 -italic");
    KPTR<LOOK> look = Value<LOOK>("look (face (rgb 100. 50. 0.)) (edge (rgb 0. 0. 100.) size=6.)");
    ASSERT_TRUE(font && look);
    presets->SetFont(3, font.get());
    presets->SetLook(3, look.get());
    presets->SetPreset(7, font.get(), look.get());
    ASSERT_EQ(7, presets->GetCount());
    const ControlSettings& settings = GetControlSettings();
    // Number 8 has neither a font nor a look, so the clean-up after the seven saved presets stops
    // there and never reaches 9.
    settings.WriteStyle("font9", "font");
    settings.WriteStyle("look9", "look");
    ASSERT_EQ(1, SETTINGS::SavePresets());
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this prefix.
    EXPECT_EQ(0u, settings.ReadStyle("font3").rfind("font \"Times New Roman\"", 0)) << settings.ReadStyle("font3");
    EXPECT_EQ(0u, settings.ReadStyle("look3").rfind("look (face", 0)) << settings.ReadStyle("look3");
    EXPECT_TRUE(settings.HasStyle("font9")) << "saving deletes only up to the first number with neither";
    settings.DeleteStyle("font9");
    settings.DeleteStyle("look9");

    // The next run: a new presets document reads the same presets back.
    PRESETS_DOC next;
    next.LoadPresets();
    ASSERT_EQ(7, next.GetCount());
    EXPECT_FALSE(next.IsModified());
    // Preset 3 replaced a default and preset 7 was added after the defaults, so both ways of
    // storing one are read back.
    for (int n : {3, 7}) {
        EXPECT_TRUE(next.GetFont(n)->IsEqual(font.get())) << n;
        EXPECT_TRUE(next.GetLook(n)->IsEqual(look.get())) << n;
    }
    EXPECT_TRUE(next.GetLook(1)->IsEqual(presets->GetLook(1)));

    // A stored text that is no font or look expression is not run: its preset takes the built-in
    // one and the presets after it stay.
    Run("$ran = 0");
    // Each text is bad in its own way: an assignment hidden inside an argument, a second statement
    // after the look, a command that makes no font, and a font with an argument it cannot take.
    settings.WriteStyle("font2", "font size=(@object = 5)");
    settings.WriteStyle("look4", "look (face)\n$ran = 1");
    settings.WriteStyle("font5", "fbox 1 0 0 1");
    settings.WriteStyle("font6", "font (type x)");
    PRESETS_DOC damaged;
    damaged.LoadPresets();
    ASSERT_EQ(7, damaged.GetCount());
    KVAL ran = k_execute("$ran");
    EXPECT_EQ(0, k_int(&ran)) << "the second statement did not run";
    EXPECT_TRUE(damaged.GetFont(2)->IsEqual(PRESETS_DOC::DefaultFont(2).get()));
    EXPECT_TRUE(damaged.GetLook(4)->IsEqual(damaged.DefaultLook(4).get()));
    EXPECT_TRUE(damaged.GetFont(7)->IsEqual(font.get()));
    // Saving writes the repaired set back: the text under font5 begins with font again, and look7
    // still has its edge.
    EXPECT_EQ(1, damaged.SavePresets());
    EXPECT_EQ(0u, settings.ReadStyle("font5").rfind("font", 0));
    EXPECT_NE(std::string::npos, settings.ReadStyle("look7").find("edge"));
}

TEST_F(Settings, AnEmptyRegistryGivesTheSixDefaultPresetsEachOfItsOwnLook) {
    const ControlSettings& settings = GetControlSettings();
    // Clears every number up to the limit and not just the first six, because other tests store
    // presets in the same place.
    for (int n = 1; n <= PRESETS_DOC::kMaxPresets; ++n) {
        settings.DeleteStyle("font" + std::to_string(n));
        settings.DeleteStyle("look" + std::to_string(n));
    }
    PRESETS_DOC fresh;
    fresh.LoadPresets();
    ASSERT_EQ(6, fresh.GetCount());
    EXPECT_FALSE(fresh.IsModified());
    for (int n = 1; n <= 6; ++n) {
        EXPECT_TRUE(fresh.GetFont(n)->IsEqual(PRESETS_DOC::DefaultFont(n).get())) << n;
        EXPECT_TRUE(fresh.GetLook(n)->IsEqual(fresh.DefaultLook(n).get())) << n;
        // Compares each look with those before it, 15 pairs for six presets, so no two defaults
        // may be alike.
        for (int other = 1; other < n; ++other)
            EXPECT_FALSE(fresh.GetLook(n)->IsEqual(fresh.GetLook(other))) << other << " and " << n;
    }
    EXPECT_FALSE(settings.HasStyle("font1")) << "reading the defaults stores nothing";
}

TEST(SettingsPlacement, AMaximizedWindowKeepsItsOldBoxAndANormalOneStoresItsBox) {
    fw::test::StartTestUi();
    KPTR<SETTINGS> settings = new SETTINGS;
    settings->windows = new WINDOWS;
    CWnd window;
    ASSERT_TRUE(window.CreateEx(0, WC_DEFAULT, "graphic", WS_POPUP | WS_VISIBLE, RECT{10, 20, 110, 220}, nullptr, 0));
    // The second argument starts the tracking: with false nothing is recorded until one call has
    // passed true, and after that false records as well.
    EXPECT_EQ(0, settings->RecordGraphicPlacement(&window, false)) << "nothing before tracking starts";
    EXPECT_FALSE(settings->windows->graphic_box);
    EXPECT_EQ(0, settings->RecordGraphicPlacement(&window, true));
    ASSERT_TRUE(settings->windows->graphic_box);
    EXPECT_EQ(kWindowRestored, settings->windows->graphic_window);
    // The right edge of the rectangle the window was created with, 10 to 110.
    EXPECT_EQ(110, settings->windows->graphic_box->right);
    KBOX* kept = settings->windows->graphic_box.get();

    window.ShowWindow(SW_SHOWMAXIMIZED);
    EXPECT_EQ(0, settings->RecordGraphicPlacement(&window, false));
    EXPECT_EQ(kWindowMaximized, settings->windows->graphic_window);
    // The same box object is still there: maximizing changes the recorded state but leaves the
    // last normal box for a later restore.
    EXPECT_EQ(kept, settings->windows->graphic_box.get());
    window.DestroyWindow();
}

TEST(SettingsRegistry, KeysAreNamedAfterTheVariablesAndTheStartUpStateIsRead) {
    EXPECT_EQ("Software\\Talverne Systems\\TitleKiro\\styles", ObjectKeyPath("@styles"));
    // The leading @ is dropped, so a variable's name and the bare name lead to one key.
    EXPECT_EQ(ObjectKeyPath("@styles"), ObjectKeyPath("styles"));
    EXPECT_EQ("HKEY_CURRENT_USER", RegistryRootName(HKEY_CURRENT_USER));
    EXPECT_EQ("HKEY_USERS", RegistryRootName(HKEY_USERS));
    EXPECT_EQ("", RegistryRootName(nullptr));

    const std::string path = ObjectKeyPath("@windows");
    // What an earlier run of this test stored.
    RegDeleteTree(HKEY_CURRENT_USER, path.c_str());
    // A missing key and a missing value give different answers: restored without the key,
    // maximized once the key exists but holds no usable value.
    EXPECT_EQ(kWindowRestored, ReadStartupWindowState()) << "no key";
    Store(HKEY_CURRENT_USER, path, "other", REG_SZ, "x");
    EXPECT_EQ(kWindowMaximized, ReadStartupWindowState()) << "a key without the value";
    struct Case {
        const char* text;
        int state;
    };
    // The text with two words gives 0, so a restored further along does not decide the state.
    for (const Case& c : {Case{"restored", 1}, Case{"minimized restored", 0}, Case{"maximized", 2}}) {
        Store(HKEY_CURRENT_USER, path, "startup_window", REG_SZ, c.text);
        EXPECT_EQ(c.state, ReadStartupWindowState()) << c.text;
    }
    Store(HKEY_CURRENT_USER, path, "startup_window", REG_EXPAND_SZ, "restored");
    EXPECT_EQ(kWindowMaximized, ReadStartupWindowState()) << "only a plain text counts";

    // With a host name set, the per-user keys move below a key of that name; the open call further
    // down checks the full path.
    GetControlSettings().Rebuild("Framewell 9");
    HKEY key = CreatePerUserKey(HKEY_CURRENT_USER, "@windows");
    ASSERT_TRUE(key);
    RegCloseKey(key);
    HKEY opened = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Talverne Systems\\Framewell 9\\windows", 0,
                                          KEY_READ, &opened));
    RegCloseKey(opened);
    // The control settings are shared, so the host name is cleared again; otherwise later tests
    // would use the host's keys.
    GetControlSettings().Rebuild({});
}

TEST(ControlSettingsValues, TextsKeepTheirTypeAndLengthAndTheLanguageFollowsTheHost) {
    // What an earlier run of this test stored.
    if (HKEY kiro = nullptr;
        RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Talverne Systems\\TitleKiro", 0, KEY_ALL_ACCESS, &kiro) ==
        ERROR_SUCCESS) {
        // A leftover Host value, together with a stored language, would give DE where the first
        // language check expects US.
        RegDeleteValue(kiro, "Host");
        RegCloseKey(kiro);
    }
    RegDeleteTree(HKEY_LOCAL_MACHINE, "Software\\Talverne Systems\\Framewell 9\\Install");
    // A local object, so naming a host here leaves the shared control settings alone.
    ControlSettings settings;
    settings.Rebuild("Framewell 9");
    // The text decides the stored type: one with percent signs becomes REG_EXPAND_SZ, a plain one
    // REG_SZ. Reading gives the text back with %HOME% unexpanded.
    settings.WriteString(HKEY_CURRENT_USER, "TitleKiro", "With", "%HOME%/x");
    settings.WriteString(HKEY_CURRENT_USER, "TitleKiro", "Without", "/x");
    const std::string key = "Software\\Talverne Systems\\Framewell 9\\TitleKiro";
    EXPECT_EQ(REG_EXPAND_SZ, StoredType(HKEY_CURRENT_USER, key, "With"));
    EXPECT_EQ(REG_SZ, StoredType(HKEY_CURRENT_USER, key, "Without"));
    EXPECT_EQ("%HOME%/x", settings.ReadString(HKEY_CURRENT_USER, "TitleKiro", "With", "d"));
    const std::string long_text(3000, 'k');
    settings.WriteString(HKEY_CURRENT_USER, "TitleKiro", "Long", long_text);
    EXPECT_EQ(long_text, settings.ReadString(HKEY_CURRENT_USER, "TitleKiro", "Long", "d"));
    // A machine-wide default, however long, is what a user without the value reads and keeps.
    const std::string machine_text(5000, 'm');
    Store(HKEY_USERS, ".DEFAULT\\" + key, "Machine", REG_SZ, machine_text);
    EXPECT_EQ(machine_text, settings.ReadString(HKEY_CURRENT_USER, "TitleKiro", "Machine", "d"));
    // The read itself wrote the default into the user's key, which is why changing the
    // machine-wide value below no longer has an effect.
    EXPECT_EQ(REG_SZ, StoredType(HKEY_CURRENT_USER, key, "Machine"));
    Store(HKEY_USERS, ".DEFAULT\\" + key, "Machine", REG_SZ, "changed");
    EXPECT_EQ(machine_text, settings.ReadString(HKEY_CURRENT_USER, "TitleKiro", "Machine", "d"))
        << "the user's own value holds once written";

    EXPECT_EQ("US", settings.GetHostLanguage());
    // The language is found in two steps: Host names the host, then that host's Install key holds
    // Language. If either is missing the answer is US.
    Store(HKEY_CURRENT_USER, "Software\\Talverne Systems\\TitleKiro", "Host", REG_SZ, "Framewell 9");
    EXPECT_EQ("US", settings.GetHostLanguage()) << "the host names no language";
    Store(HKEY_LOCAL_MACHINE, "Software\\Talverne Systems\\Framewell 9\\Install", "Language", REG_SZ, "DE");
    EXPECT_EQ("DE", settings.GetHostLanguage());
    EXPECT_EQ(0, settings.GetDisplayTextFields());
    EXPECT_EQ(0, settings.GetUseFileSkins());
}

}  // namespace
}  // namespace fw::titler

namespace fw::titler {
namespace {

TEST_F(Settings, ASettingsObjectIsStoredUnderTheKeyNamedAfterItsVariable) {
    // Written under the name with @ and opened below without it, which works because both give the
    // same key path.
    ASSERT_EQ(1, WriteSysvarSettingsAll("@toolbars", HKEY_CURRENT_USER));
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_CURRENT_USER, ObjectKeyPath("toolbars").c_str(), 0, KEY_READ, &key));
    // Starts at 0, so a failed query also fails the check at the end.
    DWORD values = 0;
    RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                    nullptr);
    RegCloseKey(key);
    EXPECT_GT(values, 0u);
}

}  // namespace
}  // namespace fw::titler
