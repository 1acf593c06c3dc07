// The effect editor makes its rows from whatever parameters a plug-in describes, and a slider that
// is let go leaves one undo step.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "app/effects/builtin_plugins.h"
#include "app/effects/effect_control_values.h"
#include "app/effects/effect_manager.h"
#include "app/tools/effect_tool.h"
#include "app/effects/effect_tool_editor.h"
#include "app/foundation/astring.h"
#include "resources/string_ids.h"
#include "app/model/clip_list.h"
#include "app/model/effect_list.h"
#include "app/model/graphic_asset.h"
#include "app/model/movie.h"
#include "app/shell/player/player.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/dib_static.h"
#include "app/uikit/hosted_controls.h"
#include "app/uikit/icon_tray.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/slider.h"
#include "app/uikit/ui_colors.h"
#include "app/uikit/x_static.h"
#include "controls/module.h"
#include "plugins/effect_ids.h"
#include "plugins/module.h"
#include "platform/ui/app.h"
#include "platform/ui/color_dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui_test.h"
#include "../model/model_fixture.h"
#include "../shell/running_program.h"

namespace fw {
namespace {

// GetEffectInfo reports this id, the fixture finds the type by it, and CreateInstance refuses any
// other id, so all three go through this one constant.
constexpr GUID kOddity = MakeGuid("{33333333-0000-0000-0000-000000000001}");

// An effect the editor has never seen: a fraction, a switch, a list, a value with no control,
// under a starred group a whole number, and a knob.
class OddityPlugin : public TalvernePlugin {
public:
    // One parameter as GetParameterInfo hands it out. The kind picks the control: the tests expect
    // a slider for 2, a switch for 10, a list for 7, a knob for 4 and nothing for 6.
    struct Row {
        const char* name;
        const char* group;
        int kind;
        VARTYPE type;
        double minimum, maximum, fallback, step;
        const char* description;
    };
    // A row's place here is the parameter's index, and the tests find it again as the control's
    // id: Glow is 0, Count is 4, Dial is 5. Moving or inserting a row changes the numbers the
    // tests below expect.
    const Row rows[6] = {{"Glow", "", 2, VT_R4, 0, 1, 0.25, 0.1, ""},
                         {"Sparkle", "", 10, VT_I4, 0, 1, 1, 1, ""},
                         {"Mood", "", 7, VT_I4, 0, 2, 1, 1, "Low;;Mid;High"},
                         {"Hidden", "", 6, VT_I4, 0, 9, 0, 1, ""},
                         {"Count", "*Extra", 2, VT_I4, 0, 50, 5, 1, ""},
                         {"Dial", "*Extra", 4, VT_R4, 0, 1, 0.5, 0.01, ""}};

    // Any type other than VT_I4 is written as a float, so callers should pass only VT_I4 or VT_R4.
    // A whole number loses its fraction. The method is static because the tray plug-in further
    // down uses it too.
    static COleVariant Make(VARTYPE type, double value) {
        COleVariant v;
        v.vt = type;
        if (type == VT_I4)
            v.lVal = LONG(value);
        else
            v.fltVal = float(value);
        return v;
    }
    // Only index 0 describes an effect. Every other index fails, so the plug-in has exactly one.
    HRESULT GetEffectInfo(int index, LCID, GUID* id, char* name, char* group, PluginIcon*, int* flags) override {
        if (index != 0)
            return E_FAIL;
        *id = kOddity;
        std::snprintf(name, kPluginTextSize, "Oddity");
        std::snprintf(group, kPluginTextSize, "Fun");
        *flags = 0;
        return S_OK;
    }
    // The description comes from the rows table, but only for a handle whose instance is
    // registered. Past index -1 each output pointer may be null and is then skipped, so a caller
    // can ask for just the parts it wants.
    HRESULT GetParameterInfo(PluginHandle handle, int index, LCID, char* name, char* group, int* kind, VARIANT* minimum,
                             VARIANT* maximum, VARIANT* fallback, VARIANT* step, char* description, int* flags) override {
        if (FindInstance(handle) == nullptr)
            return E_FAIL;
        // Index -1 means the effect itself and not a parameter. Only the description is filled in,
        // with the help reference, and the other outputs stay as they were.
        if (index == -1) {
            FormatHelpReference(description, 3);
            return S_OK;
        }
        // With -1 already answered, this turns away -2 and below as well as 6 and above, which
        // keeps the table access in range.
        if (index < 0 || index >= int(std::size(rows)))
            return E_FAIL;
        const Row& row = rows[index];
        if (name != nullptr)
            std::snprintf(name, kPluginTextSize, "%s", row.name);
        if (group != nullptr)
            std::snprintf(group, kPluginTextSize, "%s", row.group);
        if (kind != nullptr)
            *kind = row.kind;
        // The row's plain number leaves as a VARIANT of the row's own type. VariantInit has to
        // come first, since VariantCopy clears its target before writing and would otherwise act
        // on whatever the caller's memory held.
        auto put = [&](VARIANT* out, double value) {
            if (out == nullptr)
                return;
            VariantInit(out);
            COleVariant made = Make(row.type, value);
            VariantCopy(out, &made);
        };
        // All four numbers share the row's type: Glow gives 0, 1, 0.25 and 0.1 as VT_R4, while
        // Count gives 0, 50, 5 and 1 as VT_I4.
        put(minimum, row.minimum), put(maximum, row.maximum), put(fallback, row.fallback), put(step, row.step);
        if (description != nullptr)
            std::snprintf(description, kPluginTextSize, "%s", row.description);
        if (flags != nullptr)
            *flags = 0;
        return S_OK;
    }
    // The new instance gets its parameters in table order, each at its fallback. That keeps the
    // index in GetParameterInfo equal to the one in GetParamAt, and it is why Glow's slider first
    // stands at 25.
    HRESULT CreateInstance(GUID effect, PluginHandle* handle) override {
        if (!(effect == kOddity))
            return E_FAIL;
        auto* instance = new PluginInstance;
        instance->AddInputPin(kPluginVideo);
        instance->AddOutputPin(kPluginVideo);
        for (const Row& row : rows)
            instance->AddParameter(Make(row.type, row.fallback), 0);
        RegisterInstance(instance);
        *handle = HandleOf(instance);
        return S_OK;
    }
    // Reports success without touching a frame; the tests look at controls and stored values, not
    // at processed pictures.
    HRESULT Process(PluginHandle, int64_t, int64_t, int, int) override { return S_OK; }
};

// The windowing system and the skins of a 1024 x 768 screen.
bool StartScreen(ResourceModules& modules) {
    test::StartTestUi();
    // The size is set before Load, so the resources are chosen for this screen.
    modules.SetScreenSizeForTest(SIZE{1024, 768});
    if (!modules.Load())
        return false;
    // An earlier test may have left skins of another screen size in the cache. Without the flush
    // those would be used again here.
    GetSkinCache()->Flush();
    return true;
}

// Holds a selected clip carrying the oddity effect and an editor already showing that effect's
// rows, so a test can begin with the controls. The controls hang on the effect type and not on the
// editor, which is why the helper below walks the type.
class EffectToolEditorTest : public test::ModelTest {
protected:
    // Each step rests on the ones before it: the screen and control classes, then the manager that
    // knows the effect, then a clip using it, then the windows. ShowEffectControls comes last
    // because it needs both a created editor and a clip.
    void SetUp() override {
        ASSERT_TRUE(StartScreen(_modules));
        // The result is kept so that TearDown unregisters the module only if this registration
        // succeeded, even when a later assertion ends SetUp early.
        _controls = RegisterModule(controls::Module());
        InstallEffectManager(std::make_unique<EffectManager>(std::vector<TalvernePlugin*>{new OddityPlugin}, nullptr));
        _type = GetEffectManager()->FindType(kOddity);
        ASSERT_NE(_type, nullptr);
        _clip = test::MakeClip(asset_type::kScene, 0, 100, track::kVideo1);
        List().AddTail(_clip.Get());
        List().UpdateTimes();
        _clip->SetSelected(true);
        ASSERT_TRUE(_clip->GetEffectList(true)->Add(_type, 999));
        ASSERT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "tool", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 320}, nullptr, 0));
        ASSERT_TRUE(_editor.Create(&_parent, POINT{0, 0}));
        _editor.SetClip(_clip.Get());
        _editor.ShowEffectControls(0);
    }
    // The windows go before the manager is shut down, because the row windows are held by the
    // controls of a type that came from that manager.
    void TearDown() override {
        _editor.DestroyWindow();
        _parent.DestroyWindow();
        ShutDownEffectManager();
        if (_controls)
            UnregisterModule(controls::Module());
    }
    template <class T>
    std::vector<std::pair<int, T*>> Windows() {
        // Pairs each window of class T with its parameter's index, in the order of the type's
        // controls. The cast also accepts classes derived from T and passes over controls with no
        // window. The pointers are borrowed from the controls, so they must not be kept once those
        // are gone.
        std::vector<std::pair<int, T*>> found;
        for (EffectControl& control : _type->Controls())
            if (auto* window = dynamic_cast<T*>(control.window.get()))
                found.emplace_back(control.id, window);
        return found;
    }

    ResourceModules _modules;
    bool _controls = false;
    // Borrowed from the effect manager and not to be used after ShutDownEffectManager.
    EffectType* _type = nullptr;
    RefPtr<Clip> _clip;
    CWnd _parent;
    EffectToolEditor _editor;
};

// Checks the rows against the plug-in's table. Glow has a step of 0.1, so its slider counts in
// hundredths: the maximum 1 becomes 100 and the fallback 0.25 becomes 25. Count has a step of 1
// and keeps its own numbers, with a maximum of 50.
TEST_F(EffectToolEditorTest, MakesARowForEachParameterItKnows) {
    const auto sliders = Windows<EfxSlider>();
    ASSERT_EQ(sliders.size(), 2u);
    EXPECT_EQ(sliders[0].first, 0);
    EXPECT_EQ(sliders[0].second->_scale, 100) << "a step below 1 makes a fraction slider";
    EXPECT_EQ(sliders[0].second->GetMax(), 100);
    EXPECT_EQ(sliders[0].second->GetPos(), 25);
    EXPECT_EQ(sliders[1].first, 4);
    EXPECT_EQ(sliders[1].second->_scale, 1);
    EXPECT_EQ(sliders[1].second->GetMax(), 50);

    const auto lists = Windows<CComboBox>();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].first, 2);
    // The description "Low;;Mid;High" has an empty piece between its first two names, yet the list
    // holds three entries. The fallback 1 selects the second of them.
    EXPECT_EQ(lists[0].second->GetCount(), 3);
    EXPECT_EQ(lists[0].second->GetCurSel(), 1);

    int toggles = 0, headings = 0, hidden = 0;
    for (EffectControl& control : _type->Controls()) {
        if (auto* button = dynamic_cast<DibButton*>(control.window.get()); button && control.id == 1) {
            ++toggles;
            EXPECT_TRUE(button->IsChecked());
        }
        // A heading belongs to no parameter, so it carries -1 where a row's own windows carry the
        // parameter's index.
        if (control.id == -1 && dynamic_cast<XStatic*>(control.window.get()) != nullptr)
            ++headings;
        if (control.id == 3)
            ++hidden;
    }
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(headings, 1) << "only the starred group gets a heading";
    EXPECT_EQ(hidden, 0) << "a kind without a control gets no row";
}

// The ease-in and ease-out fields are named: each has its label just above it.
TEST_F(EffectToolEditorTest, TheEaseFieldsStandUnderTheirLabels) {
    // Each case joins the flag that GetEaseLabel takes, the control id of the field and the string
    // its label should show.
    for (const auto& [in, id, text] : {std::tuple{true, 1259, ids::kEffectEaseInLabel},
                                       std::tuple{false, 1260, ids::kEffectEaseOutLabel}}) {
        const XStatic& label = _editor.GetEaseLabel(in);
        ASSERT_NE(label.m_hWnd, nullptr);
        EXPECT_EQ(label.Text(), AString::LoadResourceString(text));
        // Without this check, a string that loads as empty would match an empty label and the
        // comparison above would pass.
        EXPECT_FALSE(label.Text().empty());
        CWnd* field = _editor.GetDlgItem(id);
        ASSERT_NE(field, nullptr);
        CRect above, under;
        label.GetWindowRect(&above);
        field->GetWindowRect(&under);
        // The two checks together allow a gap of 0 to 10 pixels: a label ending at y 100 accepts a
        // field that starts anywhere from 100 to 110.
        EXPECT_LE(above.bottom, under.top);
        EXPECT_GE(above.bottom, under.top - 10);
        EXPECT_EQ(above.left, under.left);
    }
}

// The effect's name over the rows is wiped before another is written: a short name after a long one
// leaves nothing of the long one behind it.
TEST_F(EffectToolEditorTest, TheEffectsNameLeavesNothingOfTheNameBeforeIt) {
    XStatic* title = nullptr;
    // The title has no accessor used here, so it is found among the editor's children as the first
    // static whose text is the effect's name. This must happen before the test changes that text.
    for (CWnd* child = _editor.GetWindow(GW_CHILD); child && !title; child = child->GetWindow(GW_HWNDNEXT))
        if (auto* label = dynamic_cast<XStatic*>(child); label && label->Text() == _type->GetName()) title = label;
    ASSERT_NE(title, nullptr);
    CRect client;
    title->GetClientRect(&client);
    // Counts the pixels from from_x to the right edge whose red is above 0xA0, which takes light
    // lettering on a darker ground as ink. UpdateWindow makes any pending paint happen first;
    // otherwise the old picture would be read.
    const auto inked = [&](int from_x) {
        title->UpdateWindow();
        CClientDC dc(title);
        int count = 0;
        for (int y = 0; y < client.Height(); ++y)
            for (int x = from_x; x < client.Width(); ++x)
                count += GetRValue(dc.GetPixel(x, y)) > 0xA0 ? 1 : 0;
        return count;
    };
    title->SetWindowText(std::string(40, 'W'));
    // Shows that the count does see ink in the right half. Without it, the zero expected after the
    // short name would prove nothing.
    ASSERT_GT(inked(client.Width() / 2), 20) << "the long name reaches past the middle";
    title->SetWindowText("W");
    EXPECT_EQ(inked(client.Width() / 2), 0);
}

// The rounded buttons of the editor and of the browser stand on the panel: what shows at their
// corners is the panel's own colour, taken from the window's picture where the button lies.
TEST_F(EffectToolEditorTest, TheButtonsCornersShowThePanelBehindThem) {
    EffectToolBrowser browser;
    ASSERT_TRUE(browser.Create(&_parent, POINT{0, 0}));
    const COLORREF panel = GetThemeColor("panel");
    int buttons = 0;
    // Both windows are cast to CWnd* because the braced list needs a single element type. The
    // inner loop then walks the direct children of each.
    for (CWnd* window : {static_cast<CWnd*>(&_editor), static_cast<CWnd*>(&browser)})
        for (CWnd* child = window->GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
            auto* button = dynamic_cast<DibButton*>(child);
            // Other children, and buttons that have no normal picture, have no corners to compare.
            if (button == nullptr || !button->GetStateImage(DibButton::kNormal).IsValid()) continue;
            SCOPED_TRACE(button->GetWindowText());
            ++buttons;
            const Dib& normal = button->GetStateImage(DibButton::kNormal);
            // The top left and bottom right pixels lie outside the rounding, so they show what was
            // taken from behind the button. The last pixel is at width - 1 and height - 1.
            for (const POINT corner : {POINT{0, 0}, POINT{normal.Width() - 1, normal.Height() - 1}}) {
                const BYTE* pixel = normal.PixelAddress(corner.x, corner.y);
                // Pixels are stored as blue, green, red, so byte 2 is compared with the panel's
                // red. Each channel may differ by up to 6.
                EXPECT_NEAR(pixel[2], GetRValue(panel), 6) << corner.x << "," << corner.y;
                EXPECT_NEAR(pixel[1], GetGValue(panel), 6) << corner.x << "," << corner.y;
                EXPECT_NEAR(pixel[0], GetBValue(panel), 6) << corner.x << "," << corner.y;
            }
        }
    // The loop passes over whatever it does not recognise, so this count makes sure that it really
    // compared some buttons.
    EXPECT_GE(buttons, 4) << "Reset, Help, Add and Close";
    browser.DestroyWindow();
}

// The pointer resting on a parameter's slider brings up the parameter's name as its tip.
TEST_F(EffectToolEditorTest, ASliderIsNamedByItsParameterUnderARestingPointer) {
    const auto sliders = Windows<EfxSlider>();
    ASSERT_EQ(sliders.size(), 2u);
    CWnd& view = _editor.GetView();
    // In the order Windows returns the sliders: parameter 0 and then parameter 4.
    const char* const names[] = {"Glow", "Count"};
    for (size_t i = 0; i < sliders.size(); ++i) {
        ASSERT_TRUE(sliders[i].second->IsWindowVisible()) << names[i];
        CRect r;
        sliders[i].second->GetWindowRect(&r);
        CPoint centre = r.CenterPoint();
        // GetWindowRect gives screen coordinates, but the tip is asked of the view that holds the
        // sliders, so the point is moved into the view's own coordinates.
        view.ScreenToClient(&centre);
        EXPECT_EQ(ui::ToolTipAt(view.m_hWnd, centre), names[i]);
    }
}

// Covers a knob's place, the packed message it sends and a real turn with the mouse. The undo
// count is taken once, before the first message, and both later checks are measured against it.
TEST_F(EffectToolEditorTest, AKnobRowSendsItsParameterAndValueAsOneCommand) {
    const auto knobs = Windows<Rotorix>();
    ASSERT_EQ(knobs.size(), 1u);
    EXPECT_EQ(knobs[0].first, 5);
    CRect place;
    knobs[0].second->GetWindowRect(&place);
    knobs[0].second->GetParent()->ScreenToClient(&place);
    EXPECT_EQ(place.left, 20);
    EXPECT_EQ(place.Width(), 32);
    EXPECT_EQ(place.Height(), 32);
    int labels = 0;
    for (EffectControl& control : _type->Controls())
        if (control.id == 5 && dynamic_cast<XStatic*>(control.window.get()) != nullptr)
            ++labels;
    EXPECT_EQ(labels, 0) << "a knob row has no label";

    // The packed form: parameter 3 and 50 hundredths.
    const size_t steps = GetUndoer().GetUndoCount();
    // The high word 3 is the parameter and the low word 0x32 is 50, which gives 50 / 100 = 0.5.
    // The parameter comes from the message and not from the knob named as its sender, which is
    // number 5. So parameter 3 changes, and it then holds a VT_R4 although its row describes a
    // VT_I4.
    _editor.SendMessage(MSG_SLIDER_MOVED, WPARAM(knobs[0].second->GetDlgCtrlID()), 0x00030032);
    EXPECT_EQ(GetUndoer().GetUndoCount(), steps + 1);
    const VARIANT* set = _clip->GetEffectList()->Find(_type)->GetParamAt(3)->GetVariant();
    EXPECT_EQ(set->vt, VT_R4);
    EXPECT_FLOAT_EQ(set->fltVal, 0.5f);

    // Turning the knob itself changes its own parameter.
    const HWND inner = ::GetWindow(knobs[0].second->m_hWnd, GW_CHILD);
    ASSERT_TRUE(inner);
    input::Press(inner, POINT{16, 12});
    // The drag goes 32 pixels up, from y 12 to y -20, and so ends above the window.
    input::MoveTo(inner, POINT{16, -20});
    input::Release(inner, POINT{16, -20});
    // The turn reaches the editor through queued messages, so these must be handled before the
    // value is read.
    PumpPending();
    const VARIANT* turned = _clip->GetEffectList()->Find(_type)->GetParamAt(5)->GetVariant();
    EXPECT_EQ(turned->vt, VT_R4);
    // Dial starts at its fallback of 0.5. The exact result depends on how the knob turns movement
    // into a value, so the test only asks that it moved.
    EXPECT_NE(turned->fltVal, 0.5f);
    // The packed message accounts for one step, so anything beyond that comes from the turn.
    EXPECT_GT(GetUndoer().GetUndoCount(), steps + 1);
}

// Sends the message of a released slider straight to the editor. Position 37 on the slider with
// scale 100 is stored as 0.37, and one undo brings back the fallback of 0.25.
TEST_F(EffectToolEditorTest, ALetGoSliderLeavesOneUndoStep) {
    const auto sliders = Windows<EfxSlider>();
    ASSERT_FALSE(sliders.empty());
    const size_t steps = GetUndoer().GetUndoCount();
    _editor.SendMessage(MSG_SLIDER_MOVED, WPARAM(sliders[0].second->GetDlgCtrlID()), 37);
    EXPECT_EQ(GetUndoer().GetUndoCount(), steps + 1);
    EffectUse* use = _clip->GetEffectList()->Find(_type);
    EXPECT_FLOAT_EQ(use->GetParamAt(0)->GetVariant()->fltVal, 0.37f);
    GetUndoer().OnUndo();
    // The effect's use is looked up again, so that the check does not rest on a pointer taken
    // before the undo.
    EXPECT_FLOAT_EQ(_clip->GetEffectList()->Find(_type)->GetParamAt(0)->GetVariant()->fltVal, 0.25f);
}

// Opens the menu over the second slider, then where there is no row, then over the first slider.
// GetMenuParam should change only when a row was hit. Each call that opens a menu has an Escape
// queued beforehand, because SendMessage does not return while the menu is up.
TEST_F(EffectToolEditorTest, TheParameterMenuBelongsToTheRowUnderThePointer) {
    const auto sliders = Windows<EfxSlider>();
    ASSERT_EQ(sliders.size(), 2u);
    CRect row;
    sliders[1].second->GetWindowRect(&row);
    // The menu is let go at once; what matters is the parameter it was opened for.
    RunOnUiThread([] { input::Key(VK_ESCAPE); });
    // WM_CONTEXTMENU carries screen coordinates, so the window rectangle is used without
    // converting it.
    _editor.SendMessage(WM_CONTEXTMENU, WPARAM(_editor.m_hWnd), MAKELPARAM(row.left + 2, row.top + 1));
    EXPECT_EQ(_editor.GetMenuParam(), 4);
    // No Escape is queued for this point, 200 pixels above the row, because no menu opens to take
    // it.
    _editor.SendMessage(WM_CONTEXTMENU, WPARAM(_editor.m_hWnd), MAKELPARAM(row.left + 2, row.top - 200));
    EXPECT_EQ(_editor.GetMenuParam(), 4) << "no row there: no menu, the last parameter stays";
    sliders[0].second->GetWindowRect(&row);
    RunOnUiThread([] { input::Key(VK_ESCAPE); });
    // A rectangle's bottom lies just past its last line, so bottom - 1 is the lowest point still
    // on the slider.
    _editor.SendMessage(WM_CONTEXTMENU, WPARAM(_editor.m_hWnd), MAKELPARAM(row.left + 2, row.bottom - 1));
    EXPECT_EQ(_editor.GetMenuParam(), 0);
    // The closing menu takes the key's press; its release is sent here so the key is known to be up.
    _editor.SetFocus();
    input::KeyUp(VK_ESCAPE);
    PumpPending();
    // GetAsyncKeyState sets the top bit of its signed result while a key is down, so a value of 0
    // or more means the key is up.
    EXPECT_GE(GetAsyncKeyState(VK_ESCAPE), 0);
}

// The audio display effect shows one spectrum display over the whole view, fed from the preview's
// processing of that effect while an effect tool exists.
class EffectToolSpectrumTest : public test::ModelTest {
protected:
    // Uses the built-in plug-ins in place of a made-up one. No editor is created here, because one
    // test needs the editor inside an EffectTool and the other uses one of its own.
    void SetUp() override {
        ASSERT_TRUE(StartScreen(_modules));
        _controls = RegisterModule(controls::Module());
        _plugins = RegisterModule(plugins::AudioRackModule());
        InstallEffectManager(std::make_unique<EffectManager>(CreateBuiltInEffectPlugins(), nullptr));
        _type = GetEffectManager()->FindType(plugins::kEqualiserEffect);
        ASSERT_NE(_type, nullptr);
        _clip = test::MakeClip(asset_type::kWave, 0, 100, track::kMusic);
        List().AddTail(_clip.Get());
        List().UpdateTimes();
        ASSERT_TRUE(_clip->GetEffectList(true)->Add(_type, 999));
        ASSERT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "tool", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 320}, nullptr, 0));
    }
    // Undoes SetUp from the end: window, manager, then the two modules. Each module is
    // unregistered only if its registration succeeded. The tests destroy their editors themselves
    // before this runs.
    void TearDown() override {
        _parent.DestroyWindow();
        ShutDownEffectManager();
        if (_plugins)
            UnregisterModule(plugins::AudioRackModule());
        if (_controls)
            UnregisterModule(controls::Module());
    }

    ResourceModules _modules;
    bool _controls = false, _plugins = false;
    EffectType* _type = nullptr;
    RefPtr<Clip> _clip;
    CWnd _parent;
};

TEST_F(EffectToolSpectrumTest, TheDisplayFillsTheViewAndThePreviewFeedsItsHistory) {
    // A whole tool is made and not just an editor, since the spectrum history is read from the
    // tool and the feed function takes no tool as an argument.
    auto tool = std::make_unique<EffectTool>();
    EffectToolEditor& editor = tool->Editor();
    ASSERT_TRUE(editor.Create(&_parent, POINT{0, 0}));
    editor.SetClip(_clip.Get());
    editor.ShowEffectControls(0);
    std::vector<SpectrumControl*> displays;
    int other_rows = 0;
    // Sorts the effect's controls into displays and other windows. Controls without a window are
    // left out of both counts.
    for (EffectControl& control : _type->Controls()) {
        if (auto* display = dynamic_cast<SpectrumControl*>(control.window.get()))
            displays.push_back(display);
        else if (control.window)
            ++other_rows;
    }
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(other_rows, 0) << "the bands themselves have no rows";
    CRect shown, view;
    displays[0]->GetClientRect(&shown);
    displays[0]->GetParent()->GetClientRect(&view);
    // One pixel less than the view is still accepted as filling it.
    EXPECT_GE(shown.Width(), view.Width() - 1);
    EXPECT_GE(shown.Height(), view.Height() - 1);

    // A block of the effect's output: a 1 kHz tone, 1024 stereo frames at 48 kHz.
    std::vector<float> block(2048);
    // Left and right samples alternate, and i / 2 is a whole-number division, so samples 0 and 1
    // both belong to frame 0 and the two channels are equal. At 48000 frames a second a 1000 Hz
    // tone repeats every 48 frames, so the block holds a little over 21 periods.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = 0.5f * float(std::sin(2.0 * 3.141592653589793 * 1000.0 * double(i / 2) / 48000.0));
    // The block is fed at time 0 and the history is asked for the same time below.
    FeedEffectToolSpectrum(block.data(), 0);
    float levels[SpectrumFrames::kBands] = {};
    ASSERT_TRUE(tool->GetSpectrumHistory().Get(levels, 0, true)) << "the frame at the block's start is fresh";
    // Only asks that some band rises above 0.1, not which one.
    EXPECT_GT(*std::max_element(std::begin(levels), std::end(levels)), 0.1f);

    // The window is destroyed while the tool that contains the editor still exists. After the
    // reset, the last call has to cope with having no tool.
    editor.DestroyWindow();
    tool.reset();
    FeedEffectToolSpectrum(block.data(), 0);  // with no tool: nothing to feed
}

// The equaliser from SetUp is already on the clip, so adding noise reduction gives two effects to
// switch between. The test shows one, checks the background picture, then shows the other and
// expects the special background to be switched off again.
TEST_F(EffectToolSpectrumTest, TheNoiseReductionRowsStandOnTheViewsClearSpotPicture) {
    EffectType* noise = GetEffectManager()->FindType(kNoiseReductionEffect);
    ASSERT_NE(noise, nullptr);
    ASSERT_TRUE(_clip->GetEffectList()->Add(noise, 999));
    EffectToolEditor editor;
    ASSERT_TRUE(editor.Create(&_parent, POINT{0, 0}));
    editor.SetClip(_clip.Get());
    int index = 0;
    // The loop has no end test of its own; it relies on the Add asserted above having put the
    // effect into the list.
    while (_clip->GetEffectList()->GetAt(index)->GetType() != noise)
        ++index;
    editor.ShowEffectControls(index);
    EffectToolScrollView& view = editor.GetView();
    EXPECT_TRUE(view.UsesClearSpotBackground());
    // The picture covers the view's place and the scroll bar's, in the skin's own colour for it.
    Skin skin;
    ASSERT_TRUE(skin.Load(EffectToolEditor::kSkin));
    RECT place{}, bar{};
    // The skin marks the place of each window with a colour. These two lookups give the rectangles
    // of the view and of the scroll bar beside it.
    ASSERT_TRUE(skin.GetWindowReference(0x00FFFF, place));
    ASSERT_TRUE(skin.GetWindowReference(0x0AFFFF, bar));
    const Dib& picture = view.GetClearSpotPicture();
    ASSERT_TRUE(picture.IsValid());
    // The width runs from the left edge of the view to the right edge of the scroll bar, so the
    // picture carries on behind both. The height is that of the view alone.
    EXPECT_EQ(picture.Width(), bar.right - place.left);
    EXPECT_EQ(picture.Height(), place.bottom - place.top);
    const BYTE* centre = picture.PixelAddress(picture.Width() / 2, picture.Height() / 2);
    EXPECT_EQ(RGB(centre[2], centre[1], centre[0]), RGB(0x20, 0x23, 0x2A));
    editor.ShowEffectControls(index == 0 ? 1 : 0);
    EXPECT_FALSE(view.UsesClearSpotBackground());
    editor.DestroyWindow();
}

// The eyedropper picks from the movie's frame, which the editor puts into the player's video window.
class EffectToolBrowserTest : public test::ModelTest {
protected:
    // The browser lists effect types from the manager, so this fixture needs no clip, only the
    // built-in plug-ins and a parent window.
    void SetUp() override {
        ASSERT_TRUE(StartScreen(_modules));
        InstallEffectManager(std::make_unique<EffectManager>(CreateBuiltInEffectPlugins(), nullptr));
        ASSERT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "tool", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 320}, nullptr, 0));
    }
    void TearDown() override {
        _parent.DestroyWindow();
        ShutDownEffectManager();
    }

    ResourceModules _modules;
    CWnd _parent;
};

// For video and for sound, the browser lists each group of that kind's effects once, never an
// analysis producer, and under a group every effect of it, by name.
TEST_F(EffectToolBrowserTest, ListsEachGroupOfTheKindOnceWithAllItsEffectsByName) {
    auto tool = std::make_unique<EffectTool>();
    EffectToolBrowser& browser = tool->Browser();
    ASSERT_TRUE(browser.Create(&_parent, POINT{0, 0}));
    EffectManager* manager = GetEffectManager();
    // Works out from the manager which groups to expect and how many effects each holds, then
    // walks the browser's two lists and builds the same kind of map from what they show.
    for (const bool audio : {false, true}) {
        SCOPED_TRACE(audio);
        std::map<std::string, size_t> groups;  // and how many effects each holds
        for (int i = 0; i < manager->GetTypeCount(); ++i) {
            const EffectType* type = manager->GetTypeAt(i);
            if ((type->GetFlags() & kEffectAnalysisProducer) == 0 && type->IsAudio() == audio)
                ++groups[type->GetGroup()];
        }
        // Two empty maps would compare as equal, so there has to be something to list for each
        // kind.
        ASSERT_FALSE(groups.empty());
        // The mode decides which kind is listed, so it is set before the categories are filled.
        browser.SetMode(audio ? 1 : 0);
        browser.FillCategories();
        auto& categories = browser.Categories();
        auto& effects = browser.Effects();
        std::map<std::string, size_t> listed;
        for (int row = 0; row < categories.GetCount(); ++row) {
            const std::string group = categories.GetText(row);
            // A second row of the same group would only overwrite its entry in the map, and the
            // comparison at the end would not notice. It has to be caught here.
            EXPECT_EQ(listed.count(group), 0u) << group << " is listed twice";
            // FillEffects lists the effects of the selected category, so the selection comes
            // first.
            categories.SetCurSel(row);
            browser.FillEffects();
            std::vector<std::string> names;
            for (int e = 0; e < effects.GetCount(); ++e) {
                // An effect's row carries the index of its type in the manager as item data, so
                // the type can be found without going by its name.
                const EffectType* type = manager->GetTypeAt(int(effects.GetItemData(e)));
                ASSERT_NE(type, nullptr);
                EXPECT_EQ(type->GetGroup(), group);
                EXPECT_EQ(type->GetName(), effects.GetText(e));
                std::string name = effects.GetText(e);
                // The names are compared in lower case because the order expected of the list
                // ignores case. The parameter is unsigned char because tolower is not defined for
                // negative values.
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return char(std::tolower(c)); });
                names.push_back(name);
            }
            EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << group;
            listed[group] = names.size();
        }
        // One comparison finds a missing group, a group too many and a wrong number of effects in
        // any group.
        EXPECT_EQ(listed, groups);
    }
}

// Runs the whole program in place of the small model fixture, because the test needs a main window
// and a current Player with its video window.
class EffectEyedropperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT inside Start only leaves Start itself. The macro makes SetUp stop as
        // well, before the player is asked for.
        ASSERT_NO_FATAL_FAILURE(_program.Start());
        ASSERT_NE(Player::GetCurrent(), nullptr);
    }
    void TearDown() override { _program.Stop(); }
    test::RunningProgram _program;
};

// Goes from an empty movie, where the grab fails, to a selected still picture, whose frame must
// appear in the player's video window and be hidden again on request.
TEST_F(EffectEyedropperTest, TheFrameUnderThePositionIsShownInThePlayersVideoWindow) {
    EffectToolEditor editor;
    CWnd* main = AfxGetMainWnd();
    ASSERT_TRUE(main && editor.Create(main, POINT{0, 0}));
    EXPECT_FALSE(editor.GrabVideoFrame(true)) << "an empty movie has no frame";
    // The frame is the selected clip's, whose effect the editor shows.
    ClipList* list = Movie::GetCurrent()->GetClipList();
    RefPtr<Clip> still(new Clip(GraphicAsset::FromSkinElement("PLAYER_TRANSITION_B_4x3").Get(), 0, track::kVideo1));
    still->SetDuration(50, false);
    still->SetSelected(true);
    list->AddTail(still.Get());
    list->UpdateTimes();
    // The video window is brought up before the frame is grabbed into it.
    ASSERT_NE(editor.ShowVideoWindow(), nullptr);
    ASSERT_TRUE(editor.GrabVideoFrame(true));
    auto* video = dynamic_cast<DibStatic*>(Player::GetCurrent()->GetVideoWindow());
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->IsWindowVisible());
    const DibSection& shown = video->Picture();
    ASSERT_TRUE(shown.IsValid());
    // The bytes are blue, green, red and are turned round for RGB. The expected value is the
    // colour of the skin picture that was used as the clip.
    const BYTE* p = shown.PixelAddress(2, 2);
    EXPECT_EQ(RGB(p[2], p[1], p[0]), RGB(0x8a, 0x5a, 0x2b));
    editor.HideVideoWindow();
    EXPECT_FALSE(video->IsWindowVisible());
    editor.DestroyWindow();
}

// An icon strip's names and place as the two description forms give them.
// The skins of the other screen sizes draw the category icons larger, and at 1280 x 1024 not by the
// same factor across as down: each category's icon still comes whole from its own cell.
class EffectIconCells : public test::ModelTest {};

TEST_F(EffectIconCells, EachCategorysIconComesFromItsOwnCellAtEveryScreenSize) {
    test::StartTestUi();
    // The mean row of each icon's opaque pixels, by category.
    const auto middles = [](SIZE screen) {
        // Each screen size gets its own modules and its own manager, which go away at the end of
        // the call. The flush between them keeps icons from being cut out of a skin cached for the
        // size before.
        ResourceModules modules;
        modules.SetScreenSizeForTest(screen);
        EXPECT_TRUE(modules.Load());
        GetSkinCache()->Flush();
        // No plug-ins are needed, because the cells come from the skin.
        EffectManager manager({}, nullptr);
        std::vector<double> found;
        // The first category without an icon gives an empty pointer and ends the loop, so the
        // length of the result is the number of categories.
        for (int category = 0; RefPtr<Dib> icon = manager.IconCell(category); ++category) {
            double rows = 0, count = 0;
            // Adds up the row numbers of the opaque pixels and divides by how many there are:
            // equal numbers of pixels in rows 4 and 6 give 5. Byte 3 is the pixel's opacity.
            for (int y = 0; y < icon->Height(); ++y)
                for (int x = 0; x < icon->Width(); ++x)
                    if (icon->PixelAddress(x, y)[3] > 128) rows += y, count += 1;
            // An icon with no opaque pixel still adds an entry, -1, so that positions in the
            // result stay equal to category numbers and nothing is divided by zero.
            found.push_back(count > 0 ? rows / count : -1);
        }
        return found;
    };
    const std::vector<double> base = middles(SIZE{1024, 768});
    ASSERT_EQ(base.size(), 10u);
    for (const SIZE screen : {SIZE{1280, 1024}, SIZE{1600, 1200}, SIZE{800, 600}}) {
        SCOPED_TRACE(screen.cx);
        const std::vector<double> other = middles(screen);
        // The sizes must match before the loop below uses the same index on both lists.
        ASSERT_EQ(other.size(), base.size());
        // A cell cut too high or too low moves its mean row by about as much, so a tolerance of
        // 1.5 rows leaves room for rescaling but not for a slipped cell.
        for (size_t i = 0; i < base.size(); ++i) EXPECT_NEAR(other[i], base[i], 1.5) << "category " << i;
    }
}

// Covers both ways of writing a description: fields parted by semicolons, where the names begin at
// the fourth field, and tagged text, where each name has its own tag.
TEST(EffectIconStrip, TheDescriptionNamesTheStripAndItsIconsAndARelativeStripLiesBelowThePluginsPictures) {
    EXPECT_EQ(IconStripFile("shapes.bmp;3;1;Round;Square"), "shapes.bmp");
    EXPECT_EQ(IconNames("shapes.bmp;3;1;Round;Square"), (std::vector<std::string>{"Round", "Square"}));
    // With only two fields there is nothing at the place of the names, and the result is empty.
    EXPECT_TRUE(IconNames("shapes.bmp;3").empty());
    EXPECT_EQ(IconStripFile("<IconPath>/opt/fx/s.bmp<Name>A<Name>B"), "/opt/fx/s.bmp");
    EXPECT_EQ(IconNames("<IconPath>/opt/fx/s.bmp<Name>A<Name>B"), (std::vector<std::string>{"A", "B"}));
    // The base is the folder above the one holding the help file, so /usr/lib/fw/help leads to
    // /usr/lib/fw. The backslash in the relative path comes out as a forward slash.
    EXPECT_EQ(ResolveIconPath("Icons\\shapes.bmp", "/usr/lib/fw/help/Framewell.chm"),
              "/usr/lib/fw/Plugins/Ovix/XML/Icons/shapes.bmp");
    // An absolute path is returned unchanged, whatever the help file's place.
    EXPECT_EQ(ResolveIconPath("/opt/fx/s.bmp", "/usr/lib/fw/help/Framewell.chm"), "/opt/fx/s.bmp");
}

// The plug-in below reports these three ids at indices 0, 1 and 2, and CreateInstance accepts no
// others.
constexpr GUID kTrays = MakeGuid("{33333333-0000-0000-0000-000000000002}");
constexpr GUID kOwnEditor = MakeGuid("{33333333-0000-0000-0000-000000000003}");
constexpr GUID kTint = MakeGuid("{33333333-0000-0000-0000-000000000004}");

// Effects no shipped plug-in has: one whose shape is picked from an icon tray (and a second tray
// whose strip is missing), one that shows its settings in a window of its own, where the user sets
// the strength to 7, and one with a colour.
class TrayPlugin : public TalvernePlugin {
public:
    // Path of the icon picture, put into the description of parameter 0. The fixture sets it
    // before it builds the manager.
    std::string strip;
    // Gets one entry each time ShowEditor runs, holding the value of parameter 0 at that moment.
    // Its length is therefore the number of times the editor was opened.
    std::vector<LONG> seen_by_editor;
    // Handles of the colour effect's instances. GetParameterInfo is given a handle and no effect
    // id, so it needs this set to tell which effect it is describing.
    std::set<PluginHandle> tints;

    HRESULT GetEffectInfo(int index, LCID, GUID* id, char* name, char* group, PluginIcon*, int* flags) override {
        if (index < 0 || index > 2)
            return E_FAIL;
        *id = index == 0 ? kTrays : index == 1 ? kOwnEditor : kTint;
        std::snprintf(name, kPluginTextSize, index == 0 ? "Shapes" : index == 1 ? "Outside" : "Tint");
        std::snprintf(group, kPluginTextSize, "Fun");
        *flags = index == 1 ? kEffectOwnEditor : 0;
        return S_OK;
    }
    // The first two effects share one description, two icon trays, while the colour effect has a
    // single parameter. Which one applies is decided by looking the handle up in tints.
    HRESULT GetParameterInfo(PluginHandle handle, int index, LCID, char* name, char* group, int* kind, VARIANT* minimum,
                             VARIANT* maximum, VARIANT* fallback, VARIANT* step, char* description, int* flags) override {
        PluginInstance* instance = FindInstance(handle);
        if (instance == nullptr || index < -1 || index >= 2)
            return E_FAIL;
        // Cleared before index -1 returns, so asking about the effect itself gives an empty text
        // and not whatever was in the buffer.
        if (description != nullptr)
            description[0] = '\0';
        if (index == -1)
            return S_OK;
        const bool tint = tints.count(handle) != 0;
        // Every instance is created with two parameters, but the colour effect describes only the
        // first, so index 1 fails for it.
        if (tint && index > 0)
            return E_FAIL;
        if (name != nullptr)
            std::snprintf(name, kPluginTextSize, tint ? "Colour" : index == 0 ? "Shape" : "Frame");
        if (group != nullptr)
            group[0] = '\0';
        // The tests expect a colour swatch for kind 13 and an icon tray for kind 9.
        if (kind != nullptr)
            *kind = tint ? 13 : 9;
        // Compares the pointer itself to see which output is being filled: minimum 0, maximum 2,
        // fallback 1, step 1. The range 0 to 2 matches the three icons of the strip.
        for (VARIANT* out : {minimum, maximum, fallback, step}) {
            if (out == nullptr)
                continue;
            VariantInit(out);
            out->vt = VT_I4;
            out->lVal = out == maximum ? 2 : out == fallback ? 1 : out == step ? 1 : 0;
        }
        // Parameter 0 names the strip that the fixture saved, in the tagged form. Parameter 1 uses
        // the semicolon form and names a file that is not there.
        if (description != nullptr)
            std::snprintf(description, kPluginTextSize, "%s",
                          index == 0 ? ("<IconPath>" + strip + "<Name>Round<Name>Square<Name>Star").c_str()
                                     : "missing-strip.bmp;3;1;Thin;Thick");
        if (flags != nullptr)
            *flags = 0;
        return S_OK;
    }
    // All three effects start with both parameters at 1, the same value GetParameterInfo gives as
    // the fallback. A colour instance is noted in tints once its handle is known.
    HRESULT CreateInstance(GUID effect, PluginHandle* handle) override {
        if (!(effect == kTrays) && !(effect == kOwnEditor) && !(effect == kTint))
            return E_FAIL;
        auto* instance = new PluginInstance;
        instance->AddInputPin(kPluginVideo);
        instance->AddOutputPin(kPluginVideo);
        for (int i = 0; i < 2; ++i)
            instance->AddParameter(OddityPlugin::Make(VT_I4, 1), 0);
        RegisterInstance(instance);
        *handle = HandleOf(instance);
        if (effect == kTint)
            tints.insert(*handle);
        return S_OK;
    }
    // Acts as a user who opens the window, sets parameter 0 to 7 and closes it again. It returns
    // at once, so the test needs no dialog. Parameter 1 is left alone, which lets the test see
    // that unchanged values make no command.
    HRESULT ShowEditor(PluginHandle handle) override {
        COleVariant value;
        if (FAILED(GetParameter(handle, 0, &value, nullptr)))
            return E_FAIL;
        seen_by_editor.push_back(value.lVal);
        return SetParameter(handle, 0, OddityPlugin::Make(VT_I4, 7));
    }
    HRESULT Process(PluginHandle, int64_t, int64_t, int, int) override { return S_OK; }
};

// The clip carries both the tray effect and the effect with its own editor, but no effect is shown
// yet; each test picks one by its index.
class EffectToolTrayTest : public test::ModelTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartScreen(_modules));
        // Three icons of 46 x 35, each its own colour.
        Dib strip(3 * 46, 35, 24);
        // The colours come out as (60, 200, 0), (140, 140, 40) and (220, 80, 80). The tray test
        // looks for the last of them on the third button.
        for (int i = 0; i < 3; ++i) {
            const RECT cell{46 * i, 0, 46 * i + 46, 35};
            strip.Set(RGB(60 + 80 * i, 200 - 60 * i, 40 * i), &cell);
        }
        _plugin->strip = HomePath("shapes.bmp");
        ASSERT_TRUE(strip.SaveToFile(_plugin->strip));
        InstallEffectManager(std::make_unique<EffectManager>(std::vector<TalvernePlugin*>{_plugin}, nullptr));
        _trays = GetEffectManager()->FindType(kTrays);
        _outside = GetEffectManager()->FindType(kOwnEditor);
        ASSERT_TRUE(_trays && _outside);
        _clip = test::MakeClip(asset_type::kScene, 0, 100, track::kVideo1);
        List().AddTail(_clip.Get());
        List().UpdateTimes();
        _clip->SetSelected(true);
        ASSERT_TRUE(_clip->GetEffectList(true)->Add(_trays, 999));
        ASSERT_TRUE(_clip->GetEffectList()->Add(_outside, 999));
        ASSERT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "tool", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 320}, nullptr, 0));
        ASSERT_TRUE(_editor.Create(&_parent, POINT{0, 0}));
        _editor.SetClip(_clip.Get());
    }
    void TearDown() override {
        _editor.DestroyWindow();
        _parent.DestroyWindow();
        ShutDownEffectManager();
    }
    // ShowEffectControls takes a position in the clip's effect list, so tests look it up here and
    // do not count on the order of adding. The result is -1 if the clip lacks the effect.
    int IndexOf(EffectType* type) {
        for (int i = 0; i < _clip->GetEffectList()->GetCount(); ++i)
            if (_clip->GetEffectList()->GetAt(i)->GetType() == type)
                return i;
        return -1;
    }
    // Reads the whole-number member, so it suits only VT_I4 parameters. The use is looked up on
    // every call, which keeps the result right after an undo.
    LONG Value(EffectType* type, int parameter) {
        return _clip->GetEffectList()->Find(type)->GetParamAt(parameter)->GetVariant()->lVal;
    }

    ResourceModules _modules;
    // Kept as a plain pointer beside the one given to the manager, so that a test can read what
    // the plug-in recorded.
    TrayPlugin* _plugin = new TrayPlugin;
    EffectType* _trays = nullptr;
    EffectType* _outside = nullptr;
    RefPtr<Clip> _clip;
    CWnd _parent;
    EffectToolEditor _editor;
};

// Follows a tray from the strip file to its buttons, then to its place in the view, and last to
// the value a press sets.
TEST_F(EffectToolTrayTest, AnIconTrayHasAButtonForEachIconOfItsStripAndAPressPicksThatIcon) {
    _editor.ShowEffectControls(IndexOf(_trays));
    std::vector<IconTray*> trays;
    std::vector<IconTrayButton*> buttons;
    int labels = 0;
    for (EffectControl& control : _trays->Controls()) {
        if (auto* tray = dynamic_cast<IconTray*>(control.window.get()))
            trays.push_back(tray);
        else if (auto* button = dynamic_cast<IconTrayButton*>(control.window.get()))
            buttons.push_back(button);
        else if (dynamic_cast<XStatic*>(control.window.get()) != nullptr)
            ++labels;
    }
    ASSERT_EQ(trays.size(), 2u);
    EXPECT_EQ(labels, 2);
    ASSERT_EQ(trays[0]->Count(), 3) << "a 138-pixel strip holds three icons";
    EXPECT_EQ(trays[1]->Count(), 0) << "a strip that cannot be read leaves its tray empty";
    ASSERT_EQ(buttons.size(), 3u) << "every icon is an entry of its own";
    EXPECT_EQ(buttons[1]->Tooltip(), "Square");
    // A tray's buttons take the ids that follow its own, so the first icon is the tray's id plus
    // 1.
    EXPECT_EQ(buttons[0]->GetDlgCtrlID(), trays[0]->GetDlgCtrlID() + 1);
    // The icon's own colour is in its button's picture.
    const Dib& face = buttons[2]->GetStateImage(DibButton::kNormal);
    const BYTE* pixel = face.PixelAddress(face.Width() / 2, face.Height() / 2);
    EXPECT_EQ(RGB(pixel[2], pixel[1], pixel[0]), RGB(220, 80, 80));
    // The tray stands at its row's mark in the view, as wide as its pieces; the next row starts
    // below it.
    Skin skin;
    ASSERT_TRUE(skin.Load(EffectToolEditor::kSkin));
    RECT view{}, mark{}, top{};
    ASSERT_TRUE(skin.GetWindowReference(0x00FFFF, view));
    ASSERT_TRUE(skin.GetWindowReference(0x646464, mark));
    ASSERT_TRUE(skin.GetWindowReference(0xC8FFFF, top));
    CRect first, second;
    trays[0]->GetWindowRect(&first);
    trays[0]->GetParent()->ScreenToClient(&first);
    // The skin's marks are measured from the skin's corner and the tray from the view's corner, so
    // the view's left edge is subtracted.
    EXPECT_EQ(first.left, mark.left - view.left);
    EXPECT_EQ(first.Width(), top.right - top.left);
    trays[1]->GetWindowRect(&second);
    trays[1]->GetParent()->ScreenToClient(&second);
    EXPECT_GE(second.top, first.bottom + 4);
    EXPECT_TRUE(buttons[1]->IsChecked()) << "the value picks its icon";

    const size_t steps = GetUndoer().GetUndoCount();
    // The press is sent as the button's own command. The third button stands for value 2, and the
    // undo returns to 1.
    _editor.SendMessage(WM_COMMAND, WPARAM(buttons[2]->GetDlgCtrlID()), 0);
    EXPECT_EQ(GetUndoer().GetUndoCount(), steps + 1);
    EXPECT_EQ(Value(_trays, 0), 2);
    EXPECT_TRUE(buttons[2]->IsChecked());
    EXPECT_FALSE(buttons[1]->IsChecked());
    GetUndoer().OnUndo();
    EXPECT_EQ(Value(_trays, 0), 1);
}

// Shows the effect that has its own editor, opens that editor through its button and checks which
// changes reach the undo list.
TEST_F(EffectToolTrayTest, AnEffectWithItsOwnEditorShowsItsButtonAndWhatItsEditorSetsIsOneCommand) {
    _editor.ShowEffectControls(IndexOf(_outside));
    EXPECT_TRUE(_outside->Controls().empty()) << "no rows for an effect that shows its own settings";
    ASSERT_TRUE(_editor.GetEditorButton().m_hWnd);
    EXPECT_TRUE(_editor.GetEditorButton().IsWindowVisible());
    // The button uses the first control id, so a command with that id below counts as pressing it.
    EXPECT_EQ(UINT(_editor.GetEditorButton().GetDlgCtrlID()), EffectToolEditor::kFirstControlId);
    EXPECT_TRUE(_editor.GetEditorNote().IsWindowVisible());
    EXPECT_NE(_editor.GetEditorNote().GetWindowText().find("Outside"), std::string::npos);

    const size_t steps = GetUndoer().GetUndoCount();
    _editor.SendMessage(WM_COMMAND, WPARAM(EffectToolEditor::kFirstControlId), 0);
    ASSERT_EQ(_plugin->seen_by_editor.size(), 1u);
    EXPECT_EQ(_plugin->seen_by_editor[0], 1) << "the editor opens on the use's values";
    // Parameter 0 went from 1 to 7 and parameter 1 stayed at 1, so one command is made and not
    // two.
    EXPECT_EQ(GetUndoer().GetUndoCount(), steps + 1) << "only the changed value becomes a command";
    EXPECT_EQ(Value(_outside, 0), 7);
    EXPECT_EQ(Value(_outside, 1), 1);
    GetUndoer().OnUndo();
    EXPECT_EQ(Value(_outside, 0), 1);

    // Another effect hides the button again.
    _editor.ShowEffectControls(IndexOf(_trays));
    EXPECT_FALSE(_editor.GetEditorButton().IsWindowVisible());
    EXPECT_FALSE(_editor.GetEditorNote().IsWindowVisible());
}

TEST_F(EffectToolTrayTest, TheSwatchsColourDialogSetsTheColourWithOneCommandAndCancellingChangesNothing) {
    EffectType* tint = GetEffectManager()->FindType(kTint);
    ASSERT_NE(tint, nullptr);
    ASSERT_TRUE(_clip->GetEffectList()->Add(tint, 999));
    _editor.ShowEffectControls(IndexOf(tint));
    EfxColorSwatch* swatch = nullptr;
    for (EffectControl& control : tint->Controls())
        if (auto* found = dynamic_cast<EfxColorSwatch*>(control.window.get()))
            swatch = found;
    ASSERT_NE(swatch, nullptr);
    // Queues what a user would do in the dialog. It has to be called before the command that opens
    // the dialog, because that SendMessage does not return until the dialog closes.
    const auto answer = [](const char* red, UINT button) {
        test::Script({[red, button] {
            CWnd* dialog = CWnd::GetActiveWindow();
            ASSERT_NE(dialog, nullptr);
            // Setting the text alone does not stand for leaving the field, so each edit is
            // followed by the kill-focus notice, and only then is the button pressed.
            for (const auto& [id, text] : {std::pair{COLOR_RED, red}, {COLOR_GREEN, "0"}, {COLOR_BLUE, "0"}}) {
                CWnd* edit = dialog->GetDlgItem(id);
                edit->SetWindowText(text);
                ::SendMessage(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), LPARAM(edit->m_hWnd));
            }
            ::SendMessage(dialog->m_hWnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                          LPARAM(dialog->GetDlgItem(int(button))->m_hWnd));
        }});
    };
    const size_t steps = GetUndoer().GetUndoCount();
    answer("255", IDOK);
    _editor.SendMessage(WM_COMMAND, WPARAM(swatch->GetDlgCtrlID()), 0);
    EXPECT_EQ(GetUndoer().GetUndoCount(), steps + 1);
    // Red lies in the highest of the three bytes, so 255, 0, 0 is stored as 0xFF0000. In a
    // COLORREF, red would be the lowest byte.
    EXPECT_EQ(Value(tint, 0), 0xFF0000);
    EXPECT_EQ(swatch->GetColor(), 0xFF0000u);
    // The dialog is given a different red before Cancel, so a value that leaked through would show
    // in the check below.
    answer("128", IDCANCEL);
    _editor.SendMessage(WM_COMMAND, WPARAM(swatch->GetDlgCtrlID()), 0);
    EXPECT_EQ(GetUndoer().GetUndoCount(), steps + 1) << "a cancelled dialog sends nothing";
    EXPECT_EQ(Value(tint, 0), 0xFF0000);
}

// The category list shows each category's icon, cut from the effect tool's skin.
TEST_F(EffectToolTrayTest, EachCategoryHasItsOwnIconFromTheStrip) {
    const RefPtr<Dib>& fun = _trays->GetIcon();
    ASSERT_TRUE(fun && fun->IsValid()) << "the skin's strip holds a cell for the category";
    EXPECT_EQ(fun->Width(), 23);
    EXPECT_EQ(fun->Height(), 18);
    const RefPtr<Dib>& other = GetEffectManager()->GetDefaultIcon();
    ASSERT_TRUE(other && other->IsValid());
    // The plug-in never gives a number for its category, only the group name "Fun", and the type
    // ends up in category 5 with that category's cell as its icon.
    EXPECT_EQ(_trays->GetCategory(), 5);
    EXPECT_NE(std::memcmp(fun->Bits(), other->Bits(), fun->ImageSize()), 0) << "the fun icon is not the default one";
}

}  // namespace
}  // namespace fw
