// The undoable effect commands on a movie's clips, with a small plug-in of worked values.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/effects/builtin_plugins.h"
#include "app/effects/effect_manager.h"
#include "app/model/commands/effect_commands.h"
#include "app/model/effect_list.h"
#include "app/model/graphic_asset.h"
#include "app/model/track_info.h"
#include "../model/model_fixture.h"

namespace fw {
namespace {

// Puts two video clips and a music clip into a movie, runs the effect commands on them and
// compares the clips' effect lists after each command, undo and redo. CommandPlugin offers four
// effects whose defaults and presets are fixed numbers, and an EffectManager turns them and the
// built-in plug-ins into the types that the commands name. Tests either go through a command,
// which leaves an undo step, or write to a list or use directly to prepare a state. The order of
// commands therefore matters: each OnUndo takes back the latest step still standing.
constexpr GUID kTint = MakeGuid("{22222222-0000-0000-0000-000000000001}");
constexpr GUID kFrame = MakeGuid("{22222222-0000-0000-0000-000000000002}");
constexpr GUID kEcho = MakeGuid("{22222222-0000-0000-0000-000000000003}");
// The pan-and-zoom commands find their effect by this identifier, so it must stay as it is, while
// the three above only have to differ from one another.
constexpr GUID kPanZoom = MakeGuid("{FD2EED86-A94A-4231-8D97-860268981181}");

// Sets the tag and the member by hand, so the variant is exactly VT_I4 and can be read back
// through lVal.
COleVariant Int(int32_t value) {
    COleVariant v;
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}
COleVariant Real(double value) {
    COleVariant v;
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}
// VARIANT_TRUE is -1, not 1, so a plain bool must not be stored in boolVal.
COleVariant Bool(bool on) {
    COleVariant v;
    v.vt = VT_BOOL;
    v.boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

// "Tint": an integer (default 5) and a double (default 0.5), presets "Strong" and "Plain";
// "Frame": pinned, one integer; "Echo": a sound effect; "Pan": six doubles under the pan-and-zoom
// identifier.
class CommandPlugin : public TalvernePlugin {
public:
    // Bit 0 of flags marks a sound effect and gives it audio pins; 0x100 marks a pinned one. The
    // params count also selects the defaults, since six means the pan-and-zoom doubles.
    struct Offer {
        GUID id;
        const char* name;
        int flags;
        int params;
    };
    const Offer offers[4] = {{kTint, "Tint", 0, 2}, {kFrame, "Frame", 0x100, 1}, {kEcho, "Echo", 1, 1},
                             {kPanZoom, "Pan", 0, 6}};

    // Goes from handle to instance to table row. The index is within the table because
    // CreateInstance takes it from its own loop; an unknown handle gives null, which callers must
    // check.
    const Offer* OfferOf(PluginHandle handle) {
        PluginInstance* held = FindInstance(handle);
        return held != nullptr ? &offers[held->_effect_index] : nullptr;
    }
    // "Frame" and "Echo" have a single parameter, so they reach only the Int(5) case; Real(0.5) is
    // for the second parameter of "Tint".
    static COleVariant Default(const Offer& offer, int index) {
        if (offer.params == 6)
            return Real(0);
        return index == 0 ? Int(5) : Real(0.5);
    }

    // An index outside 0 to 3 fails before anything is written. The name, group and flags are
    // written without a null check, so the caller must supply all of them.
    HRESULT GetEffectInfo(int index, LCID, GUID* id, char* name, char* group, PluginIcon*, int* flags) override {
        if (index < 0 || index >= 4)
            return E_FAIL;
        *id = offers[index].id;
        std::snprintf(name, kPluginTextSize, "%s", offers[index].name);
        std::snprintf(group, kPluginTextSize, "Style");
        *flags = offers[index].flags;
        return S_OK;
    }
    HRESULT GetParameterInfo(PluginHandle handle, int index, LCID, char*, char*, int*, VARIANT*, VARIANT*,
                             VARIANT* fallback, VARIANT*, char*, int*) override {
        const Offer* offer = OfferOf(handle);
        if (offer == nullptr || index < 0 || index >= offer->params)
            return E_FAIL;
        if (fallback != nullptr) {
            // VariantCopy clears its target first, so the caller's possibly uninitialised variant
            // has to be made empty before the copy.
            VariantInit(fallback);
            COleVariant value = Default(*offer, index);
            VariantCopy(fallback, &value);
        }
        return S_OK;
    }
    // Builds the instance from the table row with the same identifier: one input and one output
    // pin of the row's kind, then the parameters in index order, so that parameter p starts at
    // Default(offer, p). It is registered before its handle is given out, so FindInstance can
    // resolve that handle. An identifier that matches no row gives E_FAIL and leaves the handle
    // alone.
    HRESULT CreateInstance(GUID effect, PluginHandle* handle) override {
        for (int i = 0; i < 4; ++i) {
            if (!(offers[i].id == effect))
                continue;
            auto* instance = new PluginInstance;
            instance->_effect_index = i;
            instance->AddInputPin((offers[i].flags & 1) ? kPluginAudio : kPluginVideo);
            instance->AddOutputPin((offers[i].flags & 1) ? kPluginAudio : kPluginVideo);
            for (int p = 0; p < offers[i].params; ++p)
                instance->AddParameter(Default(offers[i], p), 0);
            RegisterInstance(instance);
            *handle = HandleOf(instance);
            return S_OK;
        }
        return E_FAIL;
    }
    // Succeeds without touching a frame, as these tests judge lists and values and not pictures.
    HRESULT Process(PluginHandle, int64_t, int64_t, int, int) override { return S_OK; }
    // Only "Tint" has presets, at indices 0 and 1. With a null name the call just tells whether
    // the preset exists.
    HRESULT GetPresetName(PluginHandle handle, int index, char* name, int, int) override {
        const Offer* offer = OfferOf(handle);
        if (offer == nullptr || offer->id != kTint || index < 0 || index > 1)
            return E_FAIL;
        if (name != nullptr)
            std::snprintf(name, kPluginTextSize, "%s", index == 0 ? "Plain" : "Strong");
        return S_OK;
    }
    // The name is checked before any value is set, so an unknown preset changes nothing. "Plain"
    // writes the defaults 5 and 0.5, "Strong" writes 9 and 0.9.
    HRESULT ApplyPreset(PluginHandle handle, const char* name) override {
        const bool strong = std::strcmp(name, "Strong") == 0;
        if (!strong && std::strcmp(name, "Plain") != 0)
            return E_FAIL;
        SetParameter(handle, 0, Int(strong ? 9 : 5));
        SetParameter(handle, 1, Real(strong ? 0.9 : 0.5));
        return S_OK;
    }
};

// All three clips start out selected, so a command reaches both video clips at once and must
// itself keep video effects off the music clip. Tests for a single clip narrow the selection
// first.
class EffectCommands : public test::ModelTest {
protected:
    EffectCommands() {
        std::vector<TalvernePlugin*> plugins = CreateBuiltInEffectPlugins();
        plugins.push_back(new CommandPlugin);
        // The manager takes over the raw plug-in pointers, so nothing here deletes them.
        _manager = std::make_unique<EffectManager>(plugins, nullptr);
        // No manager is installed for the whole program; the types come from the one the fixture
        // owns.
        InstallEffectManager(nullptr);
        _a = Add(test::MakeClip(asset_type::kScene, 0, 100, track::kVideo1));
        _b = Add(test::MakeClip(asset_type::kScene, 100, 100, track::kVideo1));
        _sound = Add(test::MakeClip(asset_type::kWave, 0, 100, track::kMusic));
        List().UpdateTimes();
        for (Clip* clip : {_a.Get(), _b.Get(), _sound.Get()})
            clip->SetSelected(true);
    }
    // Ends the manager while the clips and the base fixture's movie still stand. Left to the
    // members' own reverse order, the three clip references would be dropped before the manager.
    ~EffectCommands() override { _manager.reset(); }

    RefPtr<Clip> Add(RefPtr<Clip> clip) {
        List().AddTail(clip.Get());
        return clip;
    }
    EffectType* Type(const GUID& id) { return _manager->FindType(id); }
    // Asks for the list without creating one, so a clip that has had no effects gives null just
    // like a list without this type.
    EffectUse* UseOf(Clip& clip, const GUID& id) {
        return clip.GetEffectList() != nullptr ? clip.GetEffectList()->Find(Type(id)) : nullptr;
    }
    // Dereferences the use unchecked and reads lVal, so the clip must have the effect and the
    // parameter must hold an integer.
    int32_t IntOf(Clip& clip, const GUID& id, int index) { return UseOf(clip, id)->GetParamAt(index)->GetVariant()->lVal; }

    std::unique_ptr<EffectManager> _manager;
    RefPtr<Clip> _a, _b, _sound;
};

TEST_F(EffectCommands, AddGoesOnlyToSelectedClipsOfItsKindThatLackIt) {
    // Position 999 lies past the end of the list, which appends the effect.
    _b->GetEffectList(true)->Add(Type(kTint), 999);
    IntOf(*_b, kTint, 0);
    // 7 differs from the default 5, so a command that replaced the existing use would be noticed.
    _b->GetEffectList()->SetValue(*UseOf(*_b, kTint), nullptr, 0, Int(7), nullptr);
    AddEffectCommand(Type(kTint)).Execute(true, false);
    ASSERT_NE(UseOf(*_a, kTint), nullptr);
    EXPECT_EQ(IntOf(*_b, kTint, 0), 7) << "a clip that had it keeps its use";
    EXPECT_EQ(UseOf(*_sound, kTint), nullptr) << "no video effect on a sound track";
    AddEffectCommand(Type(kEcho)).Execute(true, false);
    EXPECT_NE(UseOf(*_sound, kEcho), nullptr);
    EXPECT_EQ(UseOf(*_a, kEcho), nullptr);

    GetUndoer().OnUndo();
    EXPECT_EQ(UseOf(*_sound, kEcho), nullptr);
    GetUndoer().OnUndo();
    EXPECT_EQ(UseOf(*_a, kTint), nullptr);
    // The command added nothing to this clip, so undoing it must not take away the use that was
    // there before.
    ASSERT_NE(UseOf(*_b, kTint), nullptr);
    EXPECT_EQ(IntOf(*_b, kTint, 0), 7);
    // After two undos the first redo brings back the older step, "Tint", and not "Echo".
    GetUndoer().OnRedo();
    EXPECT_NE(UseOf(*_a, kTint), nullptr);
}

TEST_F(EffectCommands, ModifyChangesOneValueAndUndoPutsItBack) {
    AddEffectCommand(Type(kTint)).Execute(true, false);
    EffectUse* use = UseOf(*_a, kTint);
    // Names a preset without applying its values, only so that the next change has a name to
    // clear.
    use->SetPresetName("Strong");
    ModifyEffectCommand(Type(kTint), 0, 0, 0, Int(42)).Execute(true, false);
    EXPECT_EQ(IntOf(*_a, kTint, 0), 42);
    EXPECT_EQ(IntOf(*_b, kTint, 0), 42);
    EXPECT_TRUE(use->GetPresetName().empty()) << "a changed value ends the preset";

    // The fourth argument selects what is changed: a plain number is a parameter index, 0x80000000
    // the enabled state, 0x40000000 the ease-in, and 0x10000000 plus an index the eased flag of
    // that parameter. The cast is needed because the top bit does not fit a positive int32_t.
    ModifyEffectCommand(Type(kTint), 0, 0, int32_t(0x80000000u), Bool(false)).Execute(true, false);
    EXPECT_FALSE(use->IsEnabled());
    ModifyEffectCommand(Type(kTint), 0, 0, 0x40000000, Int(25)).Execute(true, false);
    EXPECT_EQ(use->GetEaseIn(), 25);
    ModifyEffectCommand(Type(kTint), 0, 0, 0x10000001, Int(1)).Execute(true, false);
    EXPECT_EQ(use->GetParamAt(1)->GetFlags() & 1u, 1u);

    // Four commands were run on this use after it was added, and the undos unwind them from the
    // last: eased flag, ease-in, enabled state, value.
    GetUndoer().OnUndo();
    EXPECT_EQ(use->GetParamAt(1)->GetFlags() & 1u, 0u);
    GetUndoer().OnUndo();
    EXPECT_EQ(use->GetEaseIn(), 0);
    GetUndoer().OnUndo();
    EXPECT_TRUE(use->IsEnabled());
    GetUndoer().OnUndo();
    EXPECT_EQ(IntOf(*_a, kTint, 0), 5);
}

TEST_F(EffectCommands, RemoveAndUndoPutTheWholeUseBackInItsPlace) {
    AddEffectCommand(Type(kFrame)).Execute(true, false);
    AddEffectCommand(Type(kTint)).Execute(true, false);
    ASSERT_EQ(_a->GetEffectList()->IndexOf(Type(kTint)), 1);
    EffectUse* use = UseOf(*_a, kTint);
    use->SetEaseOut(12);
    use->SetPresetName("Strong");
    _a->GetEffectList()->SetValue(*use, nullptr, 0, Int(9), nullptr);
    // A change of value ends a preset, so the name is set again to give the removal something to
    // record.
    use->SetPresetName("Strong");
    RemoveEffectCommand(Type(kTint)).Execute(true, false);
    EXPECT_EQ(UseOf(*_a, kTint), nullptr);
    EXPECT_EQ(UseOf(*_b, kTint), nullptr);
    GetUndoer().OnUndo();
    ASSERT_NE(UseOf(*_a, kTint), nullptr);
    // "Frame" is still in front, so a use put back at the head of the list would show as 0 here.
    EXPECT_EQ(_a->GetEffectList()->IndexOf(Type(kTint)), 1);
    EXPECT_EQ(IntOf(*_a, kTint, 0), 9);
    EXPECT_EQ(UseOf(*_a, kTint)->GetEaseOut(), 12);
    EXPECT_EQ(UseOf(*_a, kTint)->GetPresetName(), "Strong");
    // Each clip gets its own values back: 9 was set on the first clip only, and the second still
    // had the default.
    EXPECT_EQ(IntOf(*_b, kTint, 0), 5);
}

TEST_F(EffectCommands, MoveRespectsAPinnedEffect) {
    AddEffectCommand(Type(kFrame)).Execute(true, false);
    AddEffectCommand(Type(kTint)).Execute(true, false);
    EffectList& list = *_a->GetEffectList();
    MoveEffectCommand(Type(kTint), -1).Execute(true, false);
    EXPECT_EQ(list.IndexOf(Type(kTint)), 1) << "nothing moves forward onto a pinned effect";
    MoveEffectCommand(Type(kFrame), 1).Execute(true, false);
    EXPECT_EQ(list.IndexOf(Type(kFrame)), 0) << "a pinned effect does not move back";

    // Builds a list without a pinned effect, so "Tint" can move from 0 to 1. The first clip's
    // "Tint" already stands last and has nowhere to go.
    _b->GetEffectList()->RemoveAll();
    _b->GetEffectList()->Add(Type(kTint), 999);
    _b->GetEffectList()->Add(Type(kEcho), 999);
    _b->GetEffectList()->Add(Type(kPanZoom), 999);
    MoveEffectCommand(Type(kTint), 1).Execute(true, false);
    EXPECT_EQ(_b->GetEffectList()->IndexOf(Type(kTint)), 1);
    GetUndoer().OnUndo();
    EXPECT_EQ(_b->GetEffectList()->IndexOf(Type(kTint)), 0);
}

TEST_F(EffectCommands, ResetAndPresetsRecordEveryValueTheyChange) {
    AddEffectCommand(Type(kTint)).Execute(true, false);
    EffectUse* use = UseOf(*_a, kTint);
    EffectList& list = *_a->GetEffectList();
    // These changes go straight to the list and the use and leave no undo step, so one undo of the
    // reset must return to exactly this state: 3, 0.1 and ease-in 10.
    list.SetValue(*use, nullptr, 0, Int(3), nullptr);
    list.SetValue(*use, nullptr, 1, Real(0.1), nullptr);
    list.SetValue(*use, nullptr, 0x10000000, Int(1), nullptr);
    use->SetEaseIn(10);
    ResetEffectCommand(Type(kTint), 0).Execute(true, false);
    EXPECT_EQ(IntOf(*_a, kTint, 0), 5);
    EXPECT_DOUBLE_EQ(use->GetParamAt(1)->GetVariant()->dblVal, 0.5);
    EXPECT_EQ(use->GetEaseIn(), 0);
    // The default of parameter 0 is non-zero, so its eased flag is set.
    EXPECT_EQ(use->GetParamAt(0)->GetFlags() & 1u, 1u);
    GetUndoer().OnUndo();
    EXPECT_EQ(IntOf(*_a, kTint, 0), 3);
    EXPECT_DOUBLE_EQ(use->GetParamAt(1)->GetVariant()->dblVal, 0.1);
    EXPECT_EQ(use->GetEaseIn(), 10);

    ApplyEffectPresetCommand(Type(kTint), 0, "Strong").Execute(true, false);
    EXPECT_EQ(IntOf(*_a, kTint, 0), 9);
    EXPECT_EQ(use->GetPresetName(), "Strong");
    // The same preset again changes no value and still names the preset.
    use->SetPresetName("");
    ApplyEffectPresetCommand(Type(kTint), 0, "Strong").Execute(true, false);
    EXPECT_EQ(use->GetPresetName(), "Strong");
    // Two undos for two preset commands: the second recorded a step although no value changed, and
    // undoing the first brings back 3.
    GetUndoer().OnUndo();
    GetUndoer().OnUndo();
    EXPECT_EQ(IntOf(*_a, kTint, 0), 3);
}

TEST_F(EffectCommands, WithParamsCommandsSetAllValuesInOneStep) {
    const COleVariant values[2] = {Int(8), Real(0.75)};
    // The track mask leaves out the music clip, though it is selected too.
    AddEffectWithParamsCommand(Type(kTint), values, 2, track::kAnyVideo).Execute(true, false);
    EXPECT_EQ(IntOf(*_a, kTint, 0), 8);
    EXPECT_DOUBLE_EQ(UseOf(*_b, kTint)->GetParamAt(1)->GetVariant()->dblVal, 0.75);
    const COleVariant changed[2] = {Int(1), Real(0.25)};
    ModifyEffectWithParamsCommand(Type(kTint), changed, 2, track::kAnyVideo).Execute(true, false);
    EXPECT_EQ(IntOf(*_b, kTint, 0), 1);
    GetUndoer().OnUndo();
    EXPECT_EQ(IntOf(*_b, kTint, 0), 8);
    EXPECT_DOUBLE_EQ(UseOf(*_b, kTint)->GetParamAt(1)->GetVariant()->dblVal, 0.75);
    // Adding the effect and setting its values was a single step, so one undo removes the whole
    // use.
    GetUndoer().OnUndo();
    EXPECT_EQ(UseOf(*_a, kTint), nullptr);
}

TEST_F(EffectCommands, ABlobValueIsUndoneAndRedoneByItsBytes) {
    AddEffectCommand(Type(kTint)).Execute(true, false);
    using Bytes = std::vector<uint8_t>;
    // Looks the use up anew on every call, so the bytes read are those of the parameter as it
    // stands after the latest undo or redo.
    auto bytes_of = [&](Clip& clip) { return EffectParam::BlobBytes(*UseOf(clip, kTint)->GetParamAt(1)->GetVariant()); };
    // Each maker lets its blob go at once: only the parameters and the steps hold it then.
    ModifyEffectCommand(Type(kTint), 0, 0, 1, EffectParam::MakeBlob({1, 2, 3})->Value()).Execute(true, false);
    ModifyEffectCommand(Type(kTint), 0, 0, 1, EffectParam::MakeBlob({4, 5})->Value()).Execute(true, false);
    EXPECT_EQ(bytes_of(*_a), (Bytes{4, 5}));
    GetUndoer().OnUndo();
    EXPECT_EQ(bytes_of(*_a), (Bytes{1, 2, 3}));
    EXPECT_EQ(bytes_of(*_b), (Bytes{1, 2, 3}));
    GetUndoer().OnUndo();
    // Parameter 1 was a double before the first blob, so undo has to restore the type along with
    // the value.
    EXPECT_DOUBLE_EQ(UseOf(*_a, kTint)->GetParamAt(1)->GetVariant()->dblVal, 0.5);
    GetUndoer().OnRedo();
    EXPECT_EQ(bytes_of(*_a), (Bytes{1, 2, 3}));
    GetUndoer().OnRedo();
    EXPECT_EQ(bytes_of(*_b), (Bytes{4, 5}));

    RefPtr<EffectParamOpaqueValue> seven = EffectParam::MakeBlob({7});
    const COleVariant values[2] = {Int(8), seven->Value()};
    ModifyEffectWithParamsCommand(Type(kTint), values, 2, track::kAnyVideo).Execute(true, false);
    // The maker's reference goes before undo and redo run, so the recorded step cannot lean on it.
    seven = nullptr;
    EXPECT_EQ(bytes_of(*_a), (Bytes{7}));
    GetUndoer().OnUndo();
    EXPECT_EQ(bytes_of(*_a), (Bytes{4, 5}));
    GetUndoer().OnRedo();
    EXPECT_EQ(bytes_of(*_a), (Bytes{7}));
    EXPECT_EQ(IntOf(*_b, kTint, 0), 8);
}

TEST_F(EffectCommands, MotionPanZoomMovesAStillsFramingIntoTheEffectAndBack) {
    RefPtr<GraphicAsset> still = new GraphicAsset(HomePath("still.png"));
    still->SetOffset(0.1, 0.2);
    still->SetScale(1.5);
    RefPtr<Clip> clip = new Clip(still.Get(), 200, track::kVideo1);
    clip->SetDuration(100, false);
    List().AddTail(clip.Get());
    List().UpdateTimes();
    // Leaves only the still selected. It covers 200 to 299, so the position 220 set below falls
    // inside it.
    for (auto& held : List().Clips())
        held->SetSelected(held.Get() == clip.Get());
    GetMovie().SeekPlayee(220);

    ModifyGraphicMotionPanZoomCommand().Execute(true, true);
    // Finds the clip by time instead of using the pointer from above, so the checks hold even if
    // the command puts another clip in its place.
    Clip* now = List().FindClipAt(220, track::kAll);
    ASSERT_NE(now, nullptr);
    EffectUse* use = UseOf(*now, kPanZoom);
    ASSERT_NE(use, nullptr);
    // Scale, x and y of the still, twice over.
    const double expected[6] = {1.5, 0.1, 0.2, 1.5, 0.1, 0.2};
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(use->GetParamAt(i)->GetVariant()->dblVal, expected[i]) << i;
    EXPECT_FALSE(static_cast<GraphicAsset*>(now->GetAsset())->HasOffsetOrScale());

    GetUndoer().OnUndo();
    now = List().FindClipAt(220, track::kAll);
    EXPECT_EQ(UseOf(*now, kPanZoom), nullptr);
    EXPECT_TRUE(static_cast<GraphicAsset*>(now->GetAsset())->HasOffsetOrScale());

    // Brings the effect back first, so the static command has something to remove when it writes
    // its framing to the asset.
    GetUndoer().OnRedo();
    ModifyGraphicStaticPanZoomCommand(0.3, 0.4, 2.0).Execute(true, true);
    now = List().FindClipAt(220, track::kAll);
    EXPECT_EQ(UseOf(*now, kPanZoom), nullptr);
    double x = 0, y = 0, scale = 0;
    ASSERT_TRUE(static_cast<GraphicAsset*>(now->GetAsset())->GetOffset(x, y));
    static_cast<GraphicAsset*>(now->GetAsset())->GetScale(scale);
    EXPECT_DOUBLE_EQ(x, 0.3);
    EXPECT_DOUBLE_EQ(scale, 2.0);
}

TEST_F(EffectCommands, TheSpeedEffectRetimesItsClip) {
    for (auto& held : List().Clips())
        held->SetSelected(held.Get() == _a.Get());
    EffectType* speed = Type(kSpeedEffect);
    AddEffectCommand(speed).Execute(true, false);
    COleVariant half;
    // The speed parameter is a float, and a variant of another type would not match it.
    half.vt = VT_R4;
    half.fltVal = 0.5f;
    ModifyEffectCommand(speed, 0, 0, 0, half).Execute(true, false);
    EXPECT_FLOAT_EQ(_a->GetSpeed(), 0.5f);
    // Disabling the effect returns the clip to normal speed, while the parameter keeps 0.5.
    ModifyEffectCommand(speed, 0, 0, int32_t(0x80000000u), Bool(false)).Execute(true, false);
    EXPECT_FLOAT_EQ(_a->GetSpeed(), 1.0f);
    EXPECT_FLOAT_EQ(UseOf(*_a, kSpeedEffect)->GetParamAt(0)->GetVariant()->fltVal, 0.5f) << "kept for later";
}

}  // namespace
}  // namespace fw
