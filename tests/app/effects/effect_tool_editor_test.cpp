// The effect editor makes its rows from whatever parameters a plug-in describes, and a slider that
// is let go leaves one undo step.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "app/effects/builtin_plugins.h"
#include "app/effects/effect_manager.h"
#include "app/effects/effect_tool.h"
#include "app/effects/effect_tool_editor.h"
#include "app/model/effect_list.h"
#include "app/uikit/hosted_controls.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "app/uikit/slider.h"
#include "app/uikit/x_static.h"
#include "controls/module.h"
#include "plugins/effect_ids.h"
#include "plugins/module.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"
#include "../model/model_fixture.h"

namespace fw {
namespace {

constexpr GUID kOddity = MakeGuid("{33333333-0000-0000-0000-000000000001}");

// An effect the editor has never seen: a fraction, a switch, a list, a value with no control,
// under a starred group a whole number, and a knob.
class OddityPlugin : public TalvernePlugin {
public:
    struct Row {
        const char* name;
        const char* group;
        int kind;
        VARTYPE type;
        double minimum, maximum, fallback, step;
        const char* description;
    };
    const Row rows[6] = {{"Glow", "", 2, VT_R4, 0, 1, 0.25, 0.1, ""},
                         {"Sparkle", "", 10, VT_I4, 0, 1, 1, 1, ""},
                         {"Mood", "", 7, VT_I4, 0, 2, 1, 1, "Low;;Mid;High"},
                         {"Hidden", "", 6, VT_I4, 0, 9, 0, 1, ""},
                         {"Count", "*Extra", 2, VT_I4, 0, 50, 5, 1, ""},
                         {"Dial", "*Extra", 4, VT_R4, 0, 1, 0.5, 0.01, ""}};

    static COleVariant Make(VARTYPE type, double value) {
        COleVariant v;
        v.vt = type;
        if (type == VT_I4)
            v.lVal = LONG(value);
        else
            v.fltVal = float(value);
        return v;
    }
    HRESULT GetEffectInfo(int index, LCID, GUID* id, char* name, char* group, PluginIcon*, int* flags) override {
        if (index != 0)
            return E_FAIL;
        *id = kOddity;
        std::snprintf(name, kPluginTextSize, "Oddity");
        std::snprintf(group, kPluginTextSize, "Fun");
        *flags = 0;
        return S_OK;
    }
    HRESULT GetParameterInfo(PluginHandle handle, int index, LCID, char* name, char* group, int* kind, VARIANT* minimum,
                             VARIANT* maximum, VARIANT* fallback, VARIANT* step, char* description, int* flags) override {
        if (FindInstance(handle) == nullptr)
            return E_FAIL;
        if (index == -1) {
            FormatHelpReference(description, 3);
            return S_OK;
        }
        if (index < 0 || index >= int(std::size(rows)))
            return E_FAIL;
        const Row& row = rows[index];
        if (name != nullptr)
            std::snprintf(name, kPluginTextSize, "%s", row.name);
        if (group != nullptr)
            std::snprintf(group, kPluginTextSize, "%s", row.group);
        if (kind != nullptr)
            *kind = row.kind;
        auto put = [&](VARIANT* out, double value) {
            if (out == nullptr)
                return;
            VariantInit(out);
            COleVariant made = Make(row.type, value);
            VariantCopy(out, &made);
        };
        put(minimum, row.minimum), put(maximum, row.maximum), put(fallback, row.fallback), put(step, row.step);
        if (description != nullptr)
            std::snprintf(description, kPluginTextSize, "%s", row.description);
        if (flags != nullptr)
            *flags = 0;
        return S_OK;
    }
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
    HRESULT Process(PluginHandle, int64_t, int64_t, int, int) override { return S_OK; }
};

// The windowing system and the skins of a 1024 x 768 screen.
bool StartScreen(ResourceModules& modules) {
    test::StartTestUi();
    modules.SetScreenSizeForTest(SIZE{1024, 768});
    if (!modules.Load())
        return false;
    GetSkinCache()->Flush();
    return true;
}

class EffectToolEditorTest : public test::ModelTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartScreen(_modules));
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
    void TearDown() override {
        _editor.DestroyWindow();
        _parent.DestroyWindow();
        ShutDownEffectManager();
        if (_controls)
            UnregisterModule(controls::Module());
    }
    template <class T>
    std::vector<std::pair<int, T*>> Windows() {
        std::vector<std::pair<int, T*>> found;
        for (EffectControl& control : _type->Controls())
            if (auto* window = dynamic_cast<T*>(control.window.get()))
                found.emplace_back(control.id, window);
        return found;
    }

    ResourceModules _modules;
    bool _controls = false;
    EffectType* _type = nullptr;
    RefPtr<Clip> _clip;
    CWnd _parent;
    EffectToolEditor _editor;
};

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
    EXPECT_EQ(lists[0].second->GetCount(), 3);
    EXPECT_EQ(lists[0].second->GetCurSel(), 1);

    int toggles = 0, headings = 0, hidden = 0;
    for (EffectControl& control : _type->Controls()) {
        if (auto* button = dynamic_cast<DibButton*>(control.window.get()); button && control.id == 1) {
            ++toggles;
            EXPECT_TRUE(button->IsChecked());
        }
        if (control.id == -1 && dynamic_cast<XStatic*>(control.window.get()) != nullptr)
            ++headings;
        if (control.id == 3)
            ++hidden;
    }
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(headings, 1) << "only the starred group gets a heading";
    EXPECT_EQ(hidden, 0) << "a kind without a control gets no row";
}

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
    _editor.SendMessage(MSG_SLIDER_MOVED, WPARAM(knobs[0].second->GetDlgCtrlID()), 0x00030032);
    EXPECT_EQ(GetUndoer().GetUndoCount(), steps + 1);
    const VARIANT* set = _clip->GetEffectList()->Find(_type)->GetParamAt(3)->GetVariant();
    EXPECT_EQ(set->vt, VT_R4);
    EXPECT_FLOAT_EQ(set->fltVal, 0.5f);

    // Turning the knob itself changes its own parameter.
    const HWND inner = ::GetWindow(knobs[0].second->m_hWnd, GW_CHILD);
    ASSERT_TRUE(inner);
    input::Press(inner, POINT{16, 12});
    input::MoveTo(inner, POINT{16, -20});
    input::Release(inner, POINT{16, -20});
    PumpPending();
    const VARIANT* turned = _clip->GetEffectList()->Find(_type)->GetParamAt(5)->GetVariant();
    EXPECT_EQ(turned->vt, VT_R4);
    EXPECT_NE(turned->fltVal, 0.5f);
    EXPECT_GT(GetUndoer().GetUndoCount(), steps + 1);
}

TEST_F(EffectToolEditorTest, ALetGoSliderLeavesOneUndoStep) {
    const auto sliders = Windows<EfxSlider>();
    ASSERT_FALSE(sliders.empty());
    const size_t steps = GetUndoer().GetUndoCount();
    _editor.SendMessage(MSG_SLIDER_MOVED, WPARAM(sliders[0].second->GetDlgCtrlID()), 37);
    EXPECT_EQ(GetUndoer().GetUndoCount(), steps + 1);
    EffectUse* use = _clip->GetEffectList()->Find(_type);
    EXPECT_FLOAT_EQ(use->GetParamAt(0)->GetVariant()->fltVal, 0.37f);
    GetUndoer().OnUndo();
    EXPECT_FLOAT_EQ(_clip->GetEffectList()->Find(_type)->GetParamAt(0)->GetVariant()->fltVal, 0.25f);
}

TEST_F(EffectToolEditorTest, TheParameterMenuBelongsToTheRowUnderThePointer) {
    const auto sliders = Windows<EfxSlider>();
    ASSERT_EQ(sliders.size(), 2u);
    CRect row;
    sliders[1].second->GetWindowRect(&row);
    // The menu is let go at once; what matters is the parameter it was opened for.
    RunOnUiThread([] { input::Key(VK_ESCAPE); });
    _editor.SendMessage(WM_CONTEXTMENU, WPARAM(_editor.m_hWnd), MAKELPARAM(row.left + 2, row.top + 1));
    EXPECT_EQ(_editor.GetMenuParam(), 4);
    _editor.SendMessage(WM_CONTEXTMENU, WPARAM(_editor.m_hWnd), MAKELPARAM(row.left + 2, row.top - 200));
    EXPECT_EQ(_editor.GetMenuParam(), 4) << "no row there: no menu, the last parameter stays";
    sliders[0].second->GetWindowRect(&row);
    RunOnUiThread([] { input::Key(VK_ESCAPE); });
    _editor.SendMessage(WM_CONTEXTMENU, WPARAM(_editor.m_hWnd), MAKELPARAM(row.left + 2, row.bottom - 1));
    EXPECT_EQ(_editor.GetMenuParam(), 0);
    // The closing menu takes the key's press; its release is sent here so the key is known to be up.
    _editor.SetFocus();
    input::KeyUp(VK_ESCAPE);
    PumpPending();
    EXPECT_GE(GetAsyncKeyState(VK_ESCAPE), 0);
}

// The audio display effect shows one spectrum display over the whole view, fed from the preview's
// processing of that effect while an effect tool exists.
class EffectToolSpectrumTest : public test::ModelTest {
protected:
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
    auto tool = std::make_unique<EffectTool>();
    EffectToolEditor& editor = tool->Editor();
    ASSERT_TRUE(editor.Create(&_parent, POINT{0, 0}));
    editor.SetClip(_clip.Get());
    editor.ShowEffectControls(0);
    std::vector<SpectrumControl*> displays;
    int other_rows = 0;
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
    EXPECT_GE(shown.Width(), view.Width() - 1);
    EXPECT_GE(shown.Height(), view.Height() - 1);

    // A block of the effect's output: a 1 kHz tone, 1024 stereo frames at 48 kHz.
    std::vector<float> block(2048);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = 0.5f * float(std::sin(2.0 * 3.141592653589793 * 1000.0 * double(i / 2) / 48000.0));
    FeedEffectToolSpectrum(block.data(), 0);
    float levels[SpectrumFrames::kBands] = {};
    ASSERT_TRUE(tool->GetSpectrumHistory().Get(levels, 0, true)) << "the frame at the block's start is fresh";
    EXPECT_GT(*std::max_element(std::begin(levels), std::end(levels)), 0.1f);

    editor.DestroyWindow();
    tool.reset();
    FeedEffectToolSpectrum(block.data(), 0);  // with no tool: nothing to feed
}


}  // namespace
}  // namespace fw
