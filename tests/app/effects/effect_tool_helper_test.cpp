// The effect panels' table of parameter records: what a stored table must pass, live changes that
// stay out of the undo history, and the commands that the panels' controls end in.

#include <gtest/gtest.h>

#include <memory>

#include "app/effects/builtin_plugins.h"
#include "app/effects/effect_control_values.h"
#include "app/effects/effect_manager.h"
#include "app/effects/effect_tool_helper.h"
#include "app/foundation/settings.h"
#include "app/model/effect_list.h"
#include "app/model/track_info.h"
#include "plugins/effect_ids.h"
#include "plugins/module.h"
#include "../model/model_fixture.h"

namespace fw {
namespace {

// Fixture tests drive a panel built on EffectToolHelper against a real overlay clip, and two plain
// tests check the free value and description functions. InitEffect first builds the record table
// from the plug-in, SetClip and Refresh then tie the panel to the clip, and SetParam or
// OnPresetChosen carries a record or preset back to it. The tests compare three places where a
// value can differ: the panel's record, its working use and the use stored on the clip. The effect
// manager, settings and undoer are reached through global accessors.
COleVariant Int(int32_t value) {
    COleVariant v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

class Panel : public EffectToolHelper {
public:
    // Reads the clip's state before updating the controls, so that UpdateControls sees the new
    // records. The tests call it by hand after a change to the clip.
    void Refresh() override {
        RefreshFromClip();
        UpdateControls();
    }
    void UpdateControls() override { ++updates; }
    int updates = 0;
};

class EffectToolHelperTest : public test::ModelTest {
protected:
    EffectToolHelperTest() {
        // The plug-in module has to be registered before the manager is asked for the type in it;
        // the destructor undoes the two steps in reverse.
        _registered = RegisterModule(plugins::VideoRackModule());
        InstallEffectManager(std::make_unique<EffectManager>(CreateBuiltInEffectPlugins(), nullptr));
        _key = GetEffectManager()->FindType(plugins::kChromaKeyEffect);
        _overlay = test::MakeClip(asset_type::kScene, 0, 100, track::kVideo2);
        List().AddTail(_overlay.Get());
        List().UpdateTimes();
        _overlay->SetSelected(true);
    }
    ~EffectToolHelperTest() override {
        ShutDownEffectManager();
        // Unregisters only what this fixture registered itself, so a registration that was already
        // there stays. _overlay is released after this body, hence after the manager is shut down.
        if (_registered)
            UnregisterModule(plugins::VideoRackModule());
    }

    bool _registered = false;
    EffectType* _key = nullptr;
    RefPtr<Clip> _overlay;
};

TEST_F(EffectToolHelperTest, BuildsItsTableFromThePlugin) {
    ASSERT_NE(_key, nullptr);
    Panel panel;
    ASSERT_TRUE(panel.InitEffect(_key, 8));
    EXPECT_EQ(panel.GetRecordCount(), 8);
    EXPECT_EQ(ControlValueToInt(panel.Record(0).current), 0x00FF00);
    EXPECT_EQ(ControlValueToInt(panel.Record(1).maximum), 100);
    // Records past the plug-in's parameters stay zero: a step of 1.0, values of 0.
    EXPECT_EQ(panel.Record(7).current.vt, VT_EMPTY);
    EXPECT_DOUBLE_EQ(ControlStepToDouble(panel.Record(7).step), 1.0);
    std::string name;
    ASSERT_TRUE(panel.GetParamLabel(1, name));
    EXPECT_EQ(name, "Colour tolerance");
    panel.FillPresetList();
    ASSERT_GE(panel.PresetNames().size(), 2u);

    Panel missing;
    // Without an effect type the call reports failure, yet the table still gets the requested 6
    // records, so indexing it stays within bounds.
    EXPECT_FALSE(missing.InitEffect(nullptr, 6));
    EXPECT_EQ(missing.GetRecordCount(), 6);
}

TEST_F(EffectToolHelperTest, AStoredTableIsRebuiltFromItsFirstBadRecord) {
    Panel panel;
    ASSERT_TRUE(panel.InitEffect(_key, 6));
    int valid = -1;
    EXPECT_TRUE(panel.VerifyControlData(true, &valid));
    EXPECT_EQ(valid, 1) << "the plug-in's own table passes";

    // Record 2's value lies outside its range; record 0's value was changed and stays until then.
    panel.Record(0).current = Int(0x123456);
    panel.Record(2).current = Int(500);
    panel.Record(4).current = Int(99);
    // The return value is true for a rebuilt table as well; only the out parameter tells the cases
    // apart, 1 for passed as it was and 0 for rebuilt.
    EXPECT_TRUE(panel.VerifyControlData(true, &valid));
    EXPECT_EQ(valid, 0);
    // All current values come from a fresh use, which starts from the first preset.
    EXPECT_EQ(ControlValueToInt(panel.Record(0).current), 0x00FF00);
    EXPECT_EQ(ControlValueToInt(panel.Record(2).current), 30);
    EXPECT_EQ(ControlValueToInt(panel.Record(4).current), 0);

    // A tag other than a number, as a damaged registry value may hold, fails the table too.
    panel.Record(3).current.vt = VT_BSTR | VT_BYREF;
    // VT_BYREF matters here: the payload is still a number, and clearing a variant tagged as a
    // plain VT_BSTR would free that number as a string pointer.
    EXPECT_TRUE(panel.VerifyControlData(true, &valid));
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(panel.Record(3).current.vt, VT_I4);
}

TEST_F(EffectToolHelperTest, LiveChangesLeaveNoUndoStepAndTheReleaseLeavesOne) {
    Panel panel;
    ASSERT_TRUE(panel.InitEffect(_key, 6));
    panel.SetClip(_overlay.Get());
    panel.Refresh();
    panel.SetEffectEnabled(true);
    ASSERT_NE(_overlay->GetEffectList()->Find(_key), nullptr);
    EXPECT_EQ(GetSettings()->GetShowOverlayTrack(), 2);
    panel.Refresh();
    // Switch the use off, as if by its editor, so that the commit must enable it first.
    _overlay->GetEffectList()->Find(_key)->SetEnabled(false);
    panel.Refresh();
    // Taken after the setup, so that steps left by enabling the effect do not count below.
    const size_t steps = GetUndoer().GetUndoCount();

    panel.Record(1).current = Int(70);
    // With true as last argument the value goes to the working use only: 70 and then 75 arrive
    // there while the clip keeps 40.
    panel.SetParam(1, panel.Record(1).current, true);
    panel.Record(1).current = Int(75);
    panel.SetParam(1, panel.Record(1).current, true);
    EXPECT_EQ(GetUndoer().GetUndoCount(), steps);
    EXPECT_EQ(panel.GetWorkingUse()->GetParamAt(1)->GetVariant()->lVal, 75);
    EXPECT_EQ(_overlay->GetEffectList()->Find(_key)->GetParamAt(1)->GetVariant()->lVal, 40) << "the clip waits";

    panel.SetParam(1, panel.Record(1).current, false);
    EXPECT_EQ(GetUndoer().GetUndoCount(), steps + 2) << "the enable command, then all values in one";
    EffectUse* use = _overlay->GetEffectList()->Find(_key);
    EXPECT_TRUE(use->IsEnabled());
    EXPECT_EQ(use->GetParamAt(1)->GetVariant()->lVal, 75);
    // One undo takes back the values command alone, 75 to 40; the enable command before it is a
    // step of its own.
    GetUndoer().OnUndo();
    EXPECT_EQ(_overlay->GetEffectList()->Find(_key)->GetParamAt(1)->GetVariant()->lVal, 40);
}

TEST_F(EffectToolHelperTest, PresetsAndTheOverlayTracks) {
    Panel panel;
    ASSERT_TRUE(panel.InitEffect(_key, 6));
    panel.FillPresetList();
    panel.SetClip(_overlay.Get());
    panel.Refresh();
    panel.SelectCurrentPreset();
    EXPECT_EQ(panel.GetPresetSelection(), -1) << "no use, no preset";
    // Setting the selection only marks the entry; OnPresetChosen applies it to the clip, and
    // Refresh then brings the new use and its values into the panel.
    panel.SetPresetSelection(1);
    panel.OnPresetChosen();
    panel.Refresh();
    ASSERT_NE(panel.GetCurrentUse(), nullptr);
    EXPECT_EQ(ControlValueToInt(panel.Record(0).current), 0x0000FF);
    panel.SelectCurrentPreset();
    EXPECT_EQ(panel.GetPresetSelection(), 1);
    // The record values stay as the preset set them, so the selection that is lost next shows that
    // the match goes by name.
    panel.GetCurrentUse()->SetPresetName("");
    panel.SelectCurrentPreset();
    EXPECT_EQ(panel.GetPresetSelection(), -1);

    // Hiding the overlay tracks waits until no clip lies on them.
    EXPECT_EQ(GetSettings()->GetShowOverlayTrack(), 2);
    // The fixture's clip lies on kVideo2, so the request to hide is refused and the setting keeps
    // its 2.
    panel.ShowOverlayTrack(false);
    EXPECT_EQ(GetSettings()->GetShowOverlayTrack(), 2);
}

TEST(EffectControlValues, ConvertAndDescribe) {
    COleVariant real;
    real.vt = VT_R4;
    real.fltVal = 2.75f;
    // Conversion to an integer drops the fraction, so 2.75 gives 2 and not 3.
    EXPECT_EQ(ControlValueToInt(real), 2);
    SetControlValueFromDouble(real, 0.37);
    EXPECT_FLOAT_EQ(real.fltVal, 0.37f);
    EXPECT_EQ(DescribeControlValue(real), "VT_R4 0.3700");
    COleVariant other;
    // VT_BOOL stands for a tag the helpers do not handle: reading gives 0.0, or 1.0 for a step,
    // the description is empty, and writing leaves both tag and value alone.
    other.vt = VT_BOOL;
    other.boolVal = VARIANT_TRUE;
    EXPECT_EQ(ControlValueToDouble(other), 0.0);
    EXPECT_EQ(ControlStepToDouble(other), 1.0);
    EXPECT_EQ(DescribeControlValue(other), "");
    SetControlValueFromInt(other, 4);
    EXPECT_EQ(other.vt, VT_BOOL);
    EXPECT_EQ(other.boolVal, VARIANT_TRUE);
    // The index goes above the low 16 bits and the position below as whole hundredths: 3 * 65536 +
    // 50 = 196658.
    EXPECT_EQ(PackKnobChange(3, 0.505f), 196658);
}

TEST(EffectControlValues, DropDownEntriesRepeatAndSkipEmptyOnes) {
    EXPECT_EQ(DropDownEntries("Low;;Mid;High", 3), (std::vector<std::string>{"Low", "Mid", "High"}));
    // Asking for more entries than the text holds starts again from the first: entries 4 and 5 are
    // Low and Mid. The empty one between the semicolons takes no place in the cycle.
    EXPECT_EQ(DropDownEntries("Low;;Mid;High", 5), (std::vector<std::string>{"Low", "Mid", "High", "Low", "Mid"}));
    // Entries may also be split by a repeated tag, and a count below the number of entries cuts
    // the list, here before Three.
    EXPECT_EQ(DropDownEntries("<Name>One<Name>Two<Name>Three", 2), (std::vector<std::string>{"One", "Two"}));
    // A tag's text runs to the next tag or to the end of the string; an absent tag gives an empty
    // string.
    EXPECT_EQ(DescriptionTag("<HelpPath>a/b.html<HelpID>12", "HelpID"), "12");
    EXPECT_EQ(DescriptionTag("<Label>half", "Label"), "half");
    EXPECT_EQ(DescriptionTag("nothing", "Label"), "");
}

}  // namespace
}  // namespace fw
