// The effect engine: the in-process plug-in base, registration and pooling in the effect manager,
// and the effect chain with its ramps, judged by worked values.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>
#include <vector>

#include "app/effects/effect_chain.h"
#include "app/effects/effect_manager.h"
#include "common/interfaces/talverne_plugin.h"
#include "app/model/clip.h"
#include "app/model/effect_list.h"
#include "app/model/graphic_asset.h"
#include "app/model/scene.h"
#include "app/model/source_tape.h"
#include "app/model/track_info.h"
#include "common/bitmap/dib.h"
#include "../model/model_fixture.h"

namespace fw {
namespace {

// Drives the effect engine from the bottom up: the plug-in base class alone, then the manager that
// registers types and pools instances, then the processing of a clip's effect list on frames and
// sound buffers. TestPlugin and its relatives do arithmetic simple enough to predict each output
// byte or float. In most tests a fixture owns an EffectManager, which owns the plug-in; a test
// adds uses to a clip's list, calls Process on a buffer and reads the result from that buffer or
// from the spare one. The analysis test installs its manager for the whole program instead and
// receives the measured data through a host.
constexpr GUID kBrighten = MakeGuid("{11111111-0000-0000-0000-000000000001}");
constexpr GUID kHidden = MakeGuid("{11111111-0000-0000-0000-000000000002}");
constexpr GUID kVst = MakeGuid("{11111111-0000-0000-0000-000000000003}");
constexpr GUID kLoud = MakeGuid("{11111111-0000-0000-0000-000000000004}");

// A plug-in of the in-process kind: "Brighten" adds its parameter to every byte of a frame, "Loud"
// writes 1.0 into every float of an audio buffer.
class TestPlugin : public TalvernePlugin {
public:
    struct Offer {
        GUID id;
        const char* name;
        const char* group;
        int flags;
    };
    // The table can grow: StillPlugin appends a row in its constructor, before a manager reads it.
    // The empty group of "Loud" and the flag on "Hidden" are there for the registration test.
    std::vector<Offer> offers = {{kBrighten, "Brighten", "Style", 0},
                                 {kHidden, "Hidden", "Style", kEffectNotOffered},
                                 {kVst, "Reverb", "VST", 0},
                                 {kSpeedEffect, "Speed", "Time", 0},
                                 {kLoud, "Loud", "", kEffectAudio}};
    int processed = 0;
    int created = 0;

    // An index past the table fails without writing. All text and flag pointers are used
    // unchecked, so this serves a caller that passes every one of them.
    HRESULT GetEffectInfo(int index, LCID, GUID* id, char* name, char* group, PluginIcon* icon, int* flags) override {
        if (index < 0 || index >= int(offers.size()))
            return E_FAIL;
        // Whoever asks must hand in an icon whose pixels are already null; this plug-in does not
        // fill it, so a leftover pointer would pass for a picture.
        EXPECT_EQ(icon->pixels, nullptr);
        *id = offers[size_t(index)].id;
        std::snprintf(name, kPluginTextSize, "%s", offers[size_t(index)].name);
        std::snprintf(group, kPluginTextSize, "%s", offers[size_t(index)].group);
        *flags = offers[size_t(index)].flags;
        return S_OK;
    }
    HRESULT GetParameterInfo(PluginHandle instance, int index, LCID, char* name, char*, int* kind, VARIANT*, VARIANT*,
                             VARIANT* fallback, VARIANT*, char* description, int* flags) override {
        // Index -1 asks for the help reference of the effect. It is answered before the handle is
        // looked up, so it works even with handle 0.
        if (index == -1) {
            FormatHelpReference(description, 7);
            return S_OK;
        }
        PluginInstance* held = FindInstance(instance);
        if (held == nullptr || index < 0 || index >= int(held->_parameters.size()))
            return E_FAIL;
        if (name != nullptr)
            std::snprintf(name, kPluginTextSize, "Amount");
        if (kind != nullptr)
            *kind = kControlContinuous;
        if (fallback != nullptr) {
            // The caller's variant may hold garbage, and VariantCopy would try to clear it, so it
            // is made empty first.
            VariantInit(fallback);
            // The default is read from the instance's current value, so it is 0 only until
            // SetParameter changes it.
            VariantCopy(fallback, &held->_parameters[size_t(index)].value);
        }
        if (flags != nullptr)
            *flags = int(0x80000000u);
        return S_OK;
    }
    // Accepts every identifier: "Loud" gets audio pins and index 1, anything else video pins and
    // index 0. Each instance has one integer parameter that starts at 0. StillPlugin depends on
    // this by letting the base build the instance and then changing its index.
    HRESULT CreateInstance(GUID effect, PluginHandle* handle) override {
        auto* instance = new PluginInstance;
        const bool audio = effect == kLoud;
        instance->AddInputPin(audio ? kPluginAudio : kPluginVideo);
        instance->AddOutputPin(audio ? kPluginAudio : kPluginVideo);
        COleVariant amount;
        amount.vt = VT_I4;
        amount.lVal = 0;
        instance->AddParameter(amount, 0);
        instance->_effect_index = audio ? 1 : 0;
        RegisterInstance(instance);
        *handle = HandleOf(instance);
        ++created;
        return S_OK;
    }
    // Works from the first input and output pin, whose buffers and formats must have been set
    // before the call. The kind of the input pin selects the branch.
    HRESULT Process(PluginHandle handle, int64_t, int64_t, int, int) override {
        PluginInstance* held = FindInstance(handle);
        if (held == nullptr)
            return E_FAIL;
        ++processed;
        const PluginInstance::Pin& in = held->_input_pins[0];
        const PluginInstance::Pin& out = held->_output_pins[0];
        if (in.kind == kPluginAudio) {
            auto* floats = static_cast<float*>(out.data);
            // Frames times channels, as the samples are interleaved: 4096 stereo frames make 8192
            // floats. The input is not read, so any blending with it has to come from the chain.
            const size_t count = size_t(in.values[0]) * size_t(in.values[1]);
            std::fill_n(floats, count, 1.0f);
            return S_OK;
        }
        const int amount = held->_parameters[0].value.lVal;
        const auto* source = static_cast<const BYTE*>(in.data);
        auto* target = static_cast<BYTE*>(out.data);
        // Bytes in a row times the height, so padding at the end of a row is brightened too. An 8
        // x 4 frame of 24-byte rows gives 96 bytes.
        const size_t bytes = size_t(in.values[4]) * size_t(in.values[2]);
        // Each byte is read before it is written, so input and output may be the same buffer. Sums
        // wrap at 256: 250 plus 10 gives 4.
        for (size_t i = 0; i < bytes; ++i)
            target[i] = BYTE(source[i] + amount);
        return S_OK;
    }
};

// Keeps a raw pointer to the plug-in beside the manager that owns it, so the pointer is good only
// until the manager is reset.
class EffectEngine : public test::ModelTest {
protected:
    EffectEngine() {
        _plugin = new TestPlugin;
        _manager = std::make_unique<EffectManager>(std::vector<TalvernePlugin*>{_plugin}, nullptr);
    }
    // Ends the manager before the base fixture takes the movie down.
    ~EffectEngine() override { _manager.reset(); }

    EffectType* Type(const GUID& id) { return _manager->FindType(id); }
    // The asset is a scene on every track, so whether the clip counts as picture or sound depends
    // on the track alone.
    RefPtr<Clip> ClipOn(int32_t track, Timecode length = 100) {
        return test::MakeClip(asset_type::kScene, 0, length, track);
    }

    TestPlugin* _plugin;  // owned by the manager
    std::unique_ptr<EffectManager> _manager;
};

TEST(TalvernePluginBase, RefusesWhatItDoesNotHold) {
    // Lives on the stack, as no manager is involved that would delete it.
    TestPlugin plugin;
    PluginHandle handle = 0;
    ASSERT_EQ(plugin.CreateInstance(kBrighten, &handle), S_OK);

    int kind = 0;
    int count = kVideoFormatValues;
    int32_t values[kVideoFormatValues] = {};
    EXPECT_EQ(plugin.GetInputInfo(handle, 0, 0, &kind, nullptr, &count, values), S_OK);
    EXPECT_EQ(kind, kPluginVideo);
    // The instance has one input, at stream 0 and pin 0, so raising either number by one must
    // fail.
    EXPECT_EQ(plugin.GetInputInfo(handle, 1, 0, &kind, nullptr, &count, values), E_FAIL);
    EXPECT_EQ(plugin.GetInputInfo(handle, 0, 1, &kind, nullptr, &count, values), E_FAIL);

    // A value of another type leaves the stored one.
    COleVariant text(u"bright");
    EXPECT_EQ(plugin.SetParameter(handle, 0, text), E_FAIL);
    COleVariant ten;
    ten.vt = VT_I4;
    ten.lVal = 10;
    EXPECT_EQ(plugin.SetParameter(handle, 0, ten), S_OK);
    // There is a single parameter, so index 1 is the first one out of range.
    EXPECT_EQ(plugin.SetParameter(handle, 1, ten), E_FAIL);
    COleVariant read;
    ASSERT_EQ(plugin.GetParameter(handle, 0, &read, nullptr), S_OK);
    EXPECT_EQ(read.lVal, 10);

    // A handle it never gave out changes nothing.
    EXPECT_EQ(plugin.DestroyInstance(handle + 8), S_OK);
    EXPECT_NE(plugin.FindInstance(handle), nullptr);
    EXPECT_EQ(plugin.DestroyInstance(handle), S_OK);
    EXPECT_EQ(plugin.FindInstance(handle), nullptr);

    char help[kPluginTextSize] = {};
    // No instance is left at this point, and handle 0 is passed; the help reference needs neither.
    EXPECT_EQ(plugin.GetParameterInfo(0, -1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, help,
                                      nullptr),
              S_OK);
    EXPECT_STREQ(help, "<HelpID>7<\\HelpID>");
    // A null description is accepted as well and still reports success.
    EXPECT_EQ(plugin.GetParameterInfo(0, -1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr),
              S_OK);
}

TEST_F(EffectEngine, RegistersTheOfferedEffects) {
    // Five offers less the hidden one.
    EXPECT_EQ(_manager->GetTypeCount(), 4);
    EXPECT_EQ(Type(kHidden), nullptr);
    ASSERT_NE(Type(kVst), nullptr);
    // The group text decides the category: "VST" gives 9 and "Style" gives 1.
    EXPECT_EQ(Type(kVst)->GetCategory(), 9);
    EXPECT_EQ(Type(kBrighten)->GetCategory(), 1);
    // The plug-in passes flags 0 for both effects, so the listed bit is the manager's own
    // addition, and it leaves the speed effect out.
    EXPECT_NE(Type(kBrighten)->GetFlags() & kEffectListed, 0);
    EXPECT_EQ(Type(kSpeedEffect)->GetFlags() & kEffectListed, 0);
    // A plug-in that gives no group gets the default one.
    EXPECT_FALSE(Type(kLoud)->GetGroup().empty());
    // The hidden effect takes no place in the count, so "Reverb" comes straight after "Brighten".
    EXPECT_EQ(_manager->IndexOfType(kVst), 1);
    EXPECT_EQ(_manager->FindTypeByName("Reverb"), Type(kVst));
    // The model finds them through the registry.
    EXPECT_EQ(FindEffectType(kBrighten), Type(kBrighten));
}

TEST_F(EffectEngine, PoolsInstancesByOwnerAndFrameSize) {
    EffectType* type = Type(kBrighten);
    // Only the addresses of these two serve as owners; their values play no part.
    int owner_a = 0, owner_b = 0;
    const int32_t small[kVideoFormatValues] = {0, 320, 240};
    const int32_t large[kVideoFormatValues] = {0, 720, 576};
    EffectInst* a = type->GetInstance(&owner_a, kPluginVideo, kVideoFormatValues, small, small);
    ASSERT_NE(a, nullptr);
    // Taken by A: B gets a second one, even for the same size.
    EffectInst* b = type->GetInstance(&owner_b, kPluginVideo, kVideoFormatValues, small, small);
    EXPECT_NE(a, b);
    // The same owner asking with the same formats gets its instance back instead of a new one.
    EXPECT_EQ(type->GetInstance(&owner_a, kPluginVideo, kVideoFormatValues, small, small), a);
    // Another output size is another instance.
    EffectInst* c = type->GetInstance(&owner_a, kPluginVideo, kVideoFormatValues, small, large);
    EXPECT_NE(c, a);
    // One each for a, b and c; the repeated request above added none.
    EXPECT_EQ(type->InstanceCount(), 3);
    // Once A lets go, B may take A's instance.
    _manager->ReleaseOwner(&owner_a);
    EXPECT_EQ(type->GetInstance(&owner_b, kPluginVideo, kVideoFormatValues, small, small), a);
}

TEST_F(EffectEngine, PreviewsOneEffectAtATimeAndAppliesAClipsEffectsToAPicture) {
    _manager->SetPreviewEffect(Type(kBrighten));
    ASSERT_EQ(_manager->GetPreviewList()->GetCount(), 1);
    EXPECT_EQ(_manager->GetPreviewList()->GetAt(0)->GetType(), Type(kBrighten));
    _manager->SetPreviewEffect(Type(kVst));
    // Choosing another effect replaces the preview use, so the list does not grow to two.
    ASSERT_EQ(_manager->GetPreviewList()->GetCount(), 1);
    EXPECT_EQ(_manager->GetPreviewUse()->GetType(), Type(kVst));
    // Null clears the preview.
    _manager->SetPreviewEffect(nullptr);
    EXPECT_EQ(_manager->GetPreviewList()->GetCount(), 0);

    RefPtr<Clip> clip = ClipOn(track::kVideo1);
    // The list holds the reference to the use, so the raw pointer is good for as long as the clip
    // keeps it.
    EffectUse* use = clip->GetEffectList(true)->Add(Type(kBrighten), 0).Get();
    COleVariant five;
    five.vt = VT_I4;
    five.lVal = 5;
    use->GetParamAt(0)->SetValue(five);
    RefPtr<Dib> picture = new Dib(8, 6, 24);
    std::memset(picture->Bits(), 20, picture->ImageSize());
    _manager->ApplyEffectsToPicture(picture.Get(), clip.Get());
    // 20 plus the parameter's 5.
    EXPECT_EQ(picture->Bits()[0], 25);
    // Without the program's host a plug-in's questions about the movie are refused.
    COleVariant value;
    // The fixture builds its manager with a null host.
    EXPECT_EQ(_manager->GetParameterValue(kBrighten, -1, 0, 0, &value), E_FAIL);
}

TEST_F(EffectEngine, CollectingUnusedInstancesWaitsForTheEffectLock) {
    EffectType* type = Type(kBrighten);
    // Asked for without an owner, so nobody claims the instance and it may be collected.
    ASSERT_NE(type->GetInstance(nullptr, 0, 0, nullptr, nullptr), nullptr);
    // Written by the collector thread and read by this one while both run, hence atomic.
    std::atomic<bool> collected{false};
    // Must be taken before the thread starts, or the collection could finish before the check.
    GetEffectLock().Lock();
    std::thread collector([&] {
        _manager->CollectUnusedInstances();
        collected = true;
    });
    // Gives the collector time to start and reach the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A frame being processed still holds its instance.
    EXPECT_FALSE(collected.load());
    EXPECT_EQ(type->InstanceCount(), 1);
    // The lock has to go before the join: the collector cannot finish while it is held, and this
    // thread would wait for ever.
    GetEffectLock().Unlock();
    collector.join();
    // Read after the join, so the collection is known to be complete.
    EXPECT_EQ(type->InstanceCount(), 0);
}

TEST_F(EffectEngine, RampsAtTheClipsEnds) {
    // Engine time counts units of 100 nanoseconds, ten million to the second.
    const int64_t second = 10000000;
    EXPECT_FLOAT_EQ(FloatLerp(0, 1, 0, second, second / 2), 0.5f);
    // A range of no length, from 5 to 5, gives the start value 3 rather than dividing by zero.
    EXPECT_FLOAT_EQ(FloatLerp(3, 9, 5, 5, 7), 3.0f);

    // An audio effect with ease-in 1 s: half strength at 0.5 s.
    RefPtr<Clip> clip = ClipOn(track::kAudio1);
    EffectUse* use = clip->GetEffectList(true)->Add(Type(kLoud), 0).Get();
    ASSERT_NE(use, nullptr);
    use->SetEaseIn(Timecode(1, 0));
    const int64_t length = 20 * second;
    EXPECT_FLOAT_EQ(EffectUse::EaseLevel(clip.Get(), nullptr, nullptr, use, second / 2, length), 0.5f);
    // With the same effect easing out over 1 s on the clip before, the ramp starts inside it.
    RefPtr<Clip> before = ClipOn(track::kAudio1);
    EffectUse* previous = before->GetEffectList(true)->Add(Type(kLoud), 0).Get();
    previous->SetEaseOut(Timecode(1, 0));
    // The ease-out of 1 s and the ease-in of 1 s join into one ramp of 2 s across the cut. At the
    // start of this clip 1 of 2 s has passed, which gives 0.5; half a second later it is 1.5 of 2,
    // or 0.75.
    EXPECT_FLOAT_EQ(EffectUse::EaseLevel(clip.Get(), before.Get(), nullptr, use, 0, length), 0.5f);
    EXPECT_FLOAT_EQ(EffectUse::EaseLevel(clip.Get(), before.Get(), nullptr, use, second / 2, length), 0.75f);

    // A video parameter eased from its default 0 to 100 over 10 frames reads 50 at frame 5.
    RefPtr<Clip> picture = ClipOn(track::kVideo1);
    EffectUse* brighten = picture->GetEffectList(true)->Add(Type(kBrighten), 0).Get();
    ASSERT_NE(brighten, nullptr);
    brighten->SetEaseIn(10);
    EffectParam* amount = brighten->GetParamAt(0);
    // The eased flag is what lets a parameter follow the ramp, so the halfway value below depends
    // on it.
    ASSERT_NE(amount->GetFlags() & EffectParam::kEased, 0u);
    COleVariant hundred;
    hundred.vt = VT_I4;
    hundred.lVal = 100;
    amount->SetValue(hundred);
    // 0 + (100 - 0) * 5 / 10 is 50, and the result keeps the parameter's integer type. Frame 50 of
    // 100 lies past the ramp, and no ease-out is set, so the full 100 is read there.
    const COleVariant halfway = EffectUse::EasedValue(picture.Get(), nullptr, nullptr, brighten, 0, 5, 100);
    EXPECT_EQ(halfway.vt, VT_I4);
    EXPECT_EQ(halfway.lVal, 50);
    EXPECT_EQ(EffectUse::EasedValue(picture.Get(), nullptr, nullptr, brighten, 0, 50, 100).lVal, 100);
}

TEST_F(EffectEngine, ProcessesAFrameUnlessStoppedOrOnTheWrongTrack) {
    RefPtr<Clip> clip = ClipOn(track::kVideo1);
    EffectUse* use = clip->GetEffectList(true)->Add(Type(kBrighten), 0).Get();
    COleVariant three;
    three.vt = VT_I4;
    three.lVal = 3;
    use->GetParamAt(0)->SetValue(three);
    // 8 x 4 pixels of 3 bytes, in rows of 24 bytes as the format's value 4 says.
    std::vector<BYTE> frame(8 * 4 * 3, 10);
    int32_t format[kVideoFormatValues] = {0, 8, 4, 0, 24};
    // Length 0: the plain values, no ramps.
    clip->GetEffectList()->Process(0, 0, 0, 0, frame.data(), nullptr, nullptr, clip.Get(), kVideoFormatValues, format);
    // The frame is processed in place, so later runs start from 13. If one of the cases below did
    // run the effect, the bytes would read 16.
    EXPECT_EQ(frame.front(), 13);
    EXPECT_EQ(frame.back(), 13);
    // A stop at the first use's type processes nothing.
    clip->GetEffectList()->Process(0, 0, 0, 0, frame.data(), nullptr, Type(kBrighten), clip.Get(), kVideoFormatValues,
                                   format);
    EXPECT_EQ(frame.front(), 13);
    // A video effect on a sound clip is not run.
    RefPtr<Clip> sound = ClipOn(track::kAudio1);
    // The list itself accepts a video effect on a sound clip; it is Process that passes it over.
    sound->GetEffectList(true)->Add(Type(kBrighten), 0);
    sound->GetEffectList()->Process(0, 0, 0, 0, frame.data(), nullptr, nullptr, sound.Get(), kVideoFormatValues, format);
    EXPECT_EQ(frame.front(), 13);
    // A disabled use is passed over.
    use->SetEnabled(false);
    clip->GetEffectList()->Process(0, 0, 0, 0, frame.data(), nullptr, nullptr, clip.Get(), kVideoFormatValues, format);
    EXPECT_EQ(frame.front(), 13);
}

TEST_F(EffectEngine, BlendsTheWholeAudioBufferAsItsStrengthRamps) {
    const int64_t second = 10000000;
    RefPtr<Clip> clip = ClipOn(track::kAudio1, Timecode(20, 0));
    EffectUse* use = clip->GetEffectList(true)->Add(Type(kLoud), 0).Get();
    use->SetEaseIn(Timecode(4, 0));
    // A block of 4096 stereo frames, twice the usual length.
    const int32_t frames = 4096;
    // Left and right samples alternate, hence twice the number of frames. The spare buffer starts
    // at -1, a value that no blend of 0 and 1 can give, so samples left unwritten would stand out.
    std::vector<float> input(size_t(frames) * 2, 0.0f), spare(input.size(), -1.0f);
    int32_t format[kAudioFormatValues] = {frames, 2, 4, 48000};
    // Tells which buffer holds the result after the call: true for the spare one, false for the
    // input.
    bool in_spare = false;
    clip->GetEffectList()->Process(second, 20 * second, 0, 0, input.data(), nullptr, nullptr, clip.Get(),
                                   kAudioFormatValues, format, nullptr, spare.data(), &in_spare);
    ASSERT_TRUE(in_spare);
    // Strength a quarter at 1 s: every value is blended with the silent input, the last ones too.
    EXPECT_NEAR(spare.front(), 0.25f, 1e-3);
    // 4096 frames at 48000 a second last about 0.085 s, so the strength at the end is about 1.085
    // / 4, or 0.271. The last value lies between the two bounds only if the ramp runs on through
    // the whole block.
    EXPECT_GT(spare.back(), 0.25f);
    EXPECT_LT(spare.back(), 0.3f);

    // Fully faded out over the whole buffer (before an instant ramp): the input stays the result.
    use->SetEaseIn(0);
    std::fill(spare.begin(), spare.end(), -1.0f);
    // A start time of one second before the clip puts the whole buffer ahead of its first moment,
    // where the strength is 0.
    clip->GetEffectList()->Process(-second, 20 * second, 0, 0, input.data(), nullptr, nullptr, clip.Get(),
                                   kAudioFormatValues, format, nullptr, spare.data(), &in_spare);
    // The flag was still true from the first call, so Process has to write false itself.
    EXPECT_FALSE(in_spare);
}

// Pan and zoom over a still: fills its output with the first byte of the picture's second row in
// memory, found through the row length it was told.
class StillPlugin : public TestPlugin {
public:
    // The base class uses 0 and 1, so 2 marks the pan-and-zoom instances without a clash.
    static constexpr int kPanZoomIndex = 2;
    StillPlugin() { offers.push_back({kPanZoomEffect, "Pan and zoom", "Style", 0}); }

    // The base builds and registers the instance, and the index is then changed through the
    // handle. Process tells the two kinds of instance apart by that index.
    HRESULT CreateInstance(GUID effect, PluginHandle* handle) override {
        const HRESULT hr = TestPlugin::CreateInstance(effect, handle);
        if (SUCCEEDED(hr) && effect == kPanZoomEffect)
            FindInstance(*handle)->_effect_index = kPanZoomIndex;
        return hr;
    }
    // Instances of other effects go on to the base class, so "Brighten" works in the same chain.
    HRESULT Process(PluginHandle handle, int64_t time, int64_t length, int d, int e) override {
        PluginInstance* held = FindInstance(handle);
        if (held == nullptr || held->_effect_index != kPanZoomIndex)
            return TestPlugin::Process(handle, time, length, d, e);
        const PluginInstance::Pin& in = held->_input_pins[0];
        const PluginInstance::Pin& out = held->_output_pins[0];
        seen_width = in.values[1];
        // Value 4 is the row length in bytes, so this offset is the start of the second row, and
        // the input must have at least two. Were the length given without the padding, the byte
        // read would be padding.
        const BYTE second_row = static_cast<const BYTE*>(in.data)[in.values[4]];
        // The size comes from the output pin, since the picture read and the frame written differ
        // in size: 24 * 4 = 96 bytes for the test frame.
        std::memset(out.data, second_row, size_t(out.values[4]) * size_t(out.values[2]));
        return S_OK;
    }
    // Stays 0 until a pan-and-zoom instance is processed, which is how a test can tell that it was
    // passed over.
    int32_t seen_width = 0;
};

// Sets up a clip showing a saved bitmap, with pan and zoom first in its list and "Brighten" after
// it, so the second effect works on what the first one wrote.
class StillUnderPanAndZoom : public test::ModelTest {
protected:
    StillUnderPanAndZoom() {
        _plugin = new StillPlugin;
        _manager = std::make_unique<EffectManager>(std::vector<TalvernePlugin*>{_plugin}, nullptr);
        // Six pixels a row: 18 bytes of 24-bit pixels in a row of 20. Each row has a value of its own.
        const std::string path = HomePath("rows.bmp");
        Dib rows(6, 4, 24);
        // Clears the padding along with the pixels, so it reads 0 and differs from every row
        // value: 60, 80, 100 and 120.
        std::memset(rows.Bits(), 0, rows.ImageSize());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                std::memset(rows.PixelAddress(x, y), 60 + 20 * y, 3);
        EXPECT_TRUE(rows.SaveToFile(path));
        _clip = new Clip(new GraphicAsset(path), 0, track::kVideo1);
        _list = _clip->GetEffectList(true);
        _pan_zoom = _list->Add(_manager->FindType(kPanZoomEffect), 0).Get();
        _brighten = _list->Add(_manager->FindType(kBrighten), 1).Get();
        COleVariant three;
        three.vt = VT_I4;
        three.lVal = 3;
        _brighten->GetParamAt(0)->SetValue(three);
    }
    // Ends the manager while the clip and its uses are still held.
    ~StillUnderPanAndZoom() override { _manager.reset(); }

    // An 8 x 4 frame of 24-bit pixels, all 10.
    void Run() {
        _frame.assign(8 * 3 * 4, 10);
        // With length 0 the parameters take their plain values, without ramps.
        _list->Process(0, 0, 0, 0, _frame.data(), nullptr, nullptr, _clip.Get(), kVideoFormatValues, _format);
    }

    StillPlugin* _plugin;  // owned by the manager
    std::unique_ptr<EffectManager> _manager;
    RefPtr<Clip> _clip;
    EffectList* _list = nullptr;
    EffectUse* _pan_zoom = nullptr;
    EffectUse* _brighten = nullptr;
    std::vector<BYTE> _frame;
    int32_t _format[kVideoFormatValues] = {0, 8, 4, 0, 24};
};

TEST_F(StillUnderPanAndZoom, ThePanAndZoomUseReadsTheWholePictureRowByRow) {
    ASSERT_NE(_pan_zoom, nullptr);
    ASSERT_NE(_brighten, nullptr);
    Run();
    ASSERT_GE(_plugin->seen_width, 6) << "the picture at its own size, not the frame's";
    // The start of the picture's second row, not the padding at the end of its first; then
    // brightened.
    RefPtr<Dib> picture = static_cast<GraphicAsset*>(_clip->GetAsset())->GetNaturalDib(24);
    ASSERT_TRUE(picture && picture->IsValid());
    // The test tells a right row length from a wrong one only if rows are padded, so an unpadded
    // picture stops it here.
    ASSERT_NE(picture->Stride(), size_t(picture->Width()) * 3) << "rows without padding show nothing";
    // Taken from the loaded picture and not from the numbers in the fixture, because whether the
    // second row in memory is y = 1 or y = 2 depends on the order in which rows are stored.
    const BYTE second_row = picture->Bits()[picture->Stride()];
    EXPECT_NE(second_row, picture->Bits()[picture->Width() * 3]) << picture->Width() << "x" << picture->Height();
    // The value of the row plus the 3 that "Brighten" adds; a row of 80, for example, gives 83.
    EXPECT_EQ(_frame.front(), second_row + 3);
    EXPECT_EQ(_frame.back(), second_row + 3);
}

TEST_F(StillUnderPanAndZoom, WithPanAndZoomPassedOverTheNextEffectWorksOnTheFrame) {
    ASSERT_NE(_pan_zoom, nullptr);
    _pan_zoom->SetEnabled(false);
    Run();
    EXPECT_EQ(_plugin->seen_width, 0);
    // 10 plus 3: the second effect gets the frame itself when the first did not replace it.
    EXPECT_EQ(_frame.front(), 13);
    EXPECT_EQ(_frame.back(), 13);
}

constexpr GUID kAnalyser = MakeGuid("{11111111-0000-0000-0000-000000000005}");
constexpr GUID kShakeKind = MakeGuid("{22222222-1111-2222-3333-444455556666}");
constexpr GUID kPathKind = MakeGuid("{22222222-1111-2222-3333-444455557777}");

// Measures a clip into two kinds of analysis data, one a pin; each covers the whole clip.
class AnalysisPlugin : public TalvernePlugin {
public:
    HRESULT GetEffectInfo(int index, LCID, GUID* id, char* name, char* group, PluginIcon*, int* flags) override {
        if (index != 0)
            return E_FAIL;
        *id = kAnalyser;
        std::snprintf(name, kPluginTextSize, "Analyse");
        std::snprintf(group, kPluginTextSize, "Cleaning");
        *flags = kEffectAnalysisProducer;
        return S_OK;
    }
    // The effect has no parameters, so every index is refused.
    HRESULT GetParameterInfo(PluginHandle, int, LCID, char*, char*, int*, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                             char*, int*) override {
        return E_FAIL;
    }
    // There is one effect to create, so the identifier is not looked at. Output pin 0 carries the
    // picture, pin 1 the shake data and pin 2 the path data.
    HRESULT CreateInstance(GUID, PluginHandle* handle) override {
        auto* instance = new PluginInstance;
        instance->AddInputPin(kPluginVideo);
        instance->AddOutputPin(kPluginVideo);
        for (const GUID& kind : {kShakeKind, kPathKind}) {
            instance->AddOutputPin(kPluginAnalysis);
            // The 16 bytes of the identifier fill values 1 to 4 of the pin, the same place where
            // CaptureHost compares them.
            std::memcpy(instance->_output_pins.back().values.data() + 1, &kind, sizeof kind);
        }
        RegisterInstance(instance);
        *handle = HandleOf(instance);
        return S_OK;
    }
    HRESULT Process(PluginHandle handle, int64_t, int64_t length, int, int) override {
        PluginInstance* held = FindInstance(handle);
        // Starts at 1 to leave the picture pin alone, so pin n reports row n - 1 of the measured
        // data. The pins point into the plug-in's own memory, which must outlive their use.
        for (size_t pin = 1; pin < held->_output_pins.size(); ++pin) {
            held->_output_pins[pin].data = measured[pin - 1];
            held->_output_pins[pin].values[6] = int32_t(length);
        }
        return S_OK;
    }
    // Value 4 of what a pin produced is the size of its data.
    HRESULT GetOutputFormat(PluginHandle handle, int stream, int pin, int* kind, void** data, int count,
                            int32_t* values) override {
        const HRESULT hr = TalvernePlugin::GetOutputFormat(handle, stream, pin, kind, data, count, values);
        // Value 4 also holds the last quarter of the kind's identifier. The size goes into the
        // caller's array, so the kind stored in the pin stays whole. Pin 0 is left as it is, and
        // the count is checked so that a short array is not overrun.
        if (SUCCEEDED(hr) && pin > 0 && count > 4)
            values[4] = int32_t(sizeof measured[0]);
        return hr;
    }
    // Four characters a row without a closing zero, so a reader has to go by the size.
    char measured[2][4] = {{'s', 'h', 'k', '!'}, {'p', 'a', 't', 'h'}};
};

// The motion store as the chain sees it: one capture of one kind is pending.
class CaptureHost : public EffectHost {
public:
    HWND GetEffectToolWindow() override { return nullptr; }
    Clip* GetEffectToolClip() override { return nullptr; }
    bool PreviewGraphLacksEffect(Clip*, EffectType*) override { return false; }
    void ModifySelectedEffect(EffectType*, int32_t, const VARIANT&) override {}
    EffectType* CaptureRequestType() override { return nullptr; }
    // Reports that nothing has been measured yet.
    std::optional<AnalysisData> FindAnalysis(const std::string&, const GUID&, int32_t, int32_t,
                                             const std::vector<COleVariant>&) override {
        return std::nullopt;
    }
    // Wants a capture only while none has been stored and only if the identifier from value 1 on
    // is the pending one.
    bool AnalysisCaptureWanted(const int32_t* values) override {
        return !done && std::memcmp(values + 1, &pending, sizeof pending) == 0;
    }
    void StoreAnalysis(const int32_t*, int32_t first, int32_t length, const void* data, int32_t size,
                       const std::vector<COleVariant>&, const std::string& path) override {
        // Copies the bytes at once, by their size, because the pointer leads into the plug-in's
        // memory and the text has no closing zero.
        stored.push_back({first, length, std::string(static_cast<const char*>(data), size_t(size)), path});
        done = true;
    }
    struct Stored {
        int32_t first, length;
        std::string data, path;
    };
    // The kind made by the second analysis pin, so a chain that looked no further than the first
    // one would store nothing.
    GUID pending = kPathKind;
    bool done = false;
    std::vector<Stored> stored;
};

class EffectAnalysis : public test::ModelTest {};

TEST_F(EffectAnalysis, TheLastFrameOfAClipStoresThePendingKindFromWhicheverPinMakesIt) {
    // Declared before the manager is made, as the manager keeps a pointer to it until it is shut
    // down.
    CaptureHost host;
    InstallEffectManager(std::make_unique<EffectManager>(std::vector<TalvernePlugin*>{new AnalysisPlugin}, &host));
    {
        RefPtr<Clip> clip = new Clip(new Scene(new SourceTape("/v/a.avi", 0), 0, 100), 0, track::kVideo1);
        ASSERT_NE(clip->GetEffectList(true)->Add(GetEffectManager()->FindType(kAnalyser), 0).Get(), nullptr);
        std::vector<BYTE> frame(8 * 3 * 4, 10);
        int32_t format[kVideoFormatValues] = {0, 8, 4, 0, 24};
        format[9] = 99;
        // Time 99 of length 100 is the last frame.
        clip->GetEffectList()->Process(99, 100, 0, 0, frame.data(), nullptr, nullptr, clip.Get(), kVideoFormatValues,
                                       format);
        // The second pin's kind was asked for: its data covers frames 0 to 99 of the clip.
        ASSERT_EQ(host.stored.size(), 1u);
        EXPECT_EQ(host.stored[0].data, "path");
        EXPECT_EQ(host.stored[0].first, 0);
        EXPECT_EQ(host.stored[0].length, 100);
        EXPECT_EQ(host.stored[0].path, "/v/a.avi");
        // Once made, the capture is not made again.
        clip->GetEffectList()->Process(99, 100, 0, 0, frame.data(), nullptr, nullptr, clip.Get(), kVideoFormatValues,
                                       format);
        // The plug-in measures again, but the host has stopped asking, so no second entry appears.
        EXPECT_EQ(host.stored.size(), 1u);
    }
    // The clip and its uses went with the inner scope, so none of them outlives the effect types
    // that end here.
    ShutDownEffectManager();
}

}  // namespace
}  // namespace fw
