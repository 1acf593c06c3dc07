// The video effect filter in a graph: frames late by the effects' look-ahead, the drain at a clip's
// end, dropping while the renderer is behind, and the frames an effect may ask for again.

#include "app/filters/video/video_process_filter.h"

#include <gtest/gtest.h>

#include "../../model/model_fixture.h"
#include "app/effects/effect_manager.h"
#include "app/foundation/timecode.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/effect_list.h"
#include "app/model/track_info.h"
#include "common/graph/media_type_util.h"
#include "support/audio_test_graph.h"

namespace fw {
namespace {

constexpr GUID kLookAhead = MakeGuid("{22222222-0000-0000-0000-000000000001}");
constexpr GUID kPlain = MakeGuid("{22222222-0000-0000-0000-000000000002}");
constexpr int kWidth = 8, kHeight = 8;
constexpr size_t kFrameBytes = kWidth * kHeight * 3;

// "Look ahead" states that it needs two frames after the current one and leaves frames as they are;
// "Plain" needs none. Both count the frames they see.
class FramePlugin : public TalvernePlugin {
public:
    std::vector<int> seen;  // the first byte of each frame processed

    HRESULT GetEffectInfo(int index, LCID, GUID* id, char* name, char* group, PluginIcon*, int* flags) override {
        if (index > 1)
            return E_FAIL;
        *id = index == 0 ? kLookAhead : kPlain;
        std::snprintf(name, kPluginTextSize, "%s", index == 0 ? "Look ahead" : "Plain");
        group[0] = '\0';
        *flags = 0;
        return S_OK;
    }
    HRESULT GetParameterInfo(PluginHandle, int, LCID, char*, char*, int*, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                             char*, int*) override {
        return E_FAIL;
    }
    HRESULT CreateInstance(GUID effect, PluginHandle* handle) override {
        auto* instance = new PluginInstance;
        instance->AddInputPin(kPluginVideo);
        instance->AddOutputPin(kPluginVideo);
        if (effect == kLookAhead)
            instance->_input_pins[0].values[11] = 2;
        RegisterInstance(instance);
        *handle = HandleOf(instance);
        return S_OK;
    }
    HRESULT Process(PluginHandle handle, int64_t, int64_t, int, int) override {
        PluginInstance* held = FindInstance(handle);
        if (held == nullptr)
            return E_FAIL;
        seen.push_back(static_cast<const BYTE*>(held->_input_pins[0].data)[0]);
        return S_OK;
    }
};

CMediaType Rgb24() {
    CMediaType type;
    MediaTypeUtil::SetVideoTypeFromDib(type, kWidth, kHeight, 24, BI_RGB, 0);
    return type;
}

class VideoProcess : public test::ModelTest {
protected:
    VideoProcess() {
        _plugin = new FramePlugin;
        _manager = std::make_unique<EffectManager>(std::vector<TalvernePlugin*>{_plugin}, nullptr);
        _frame = REFERENCE_TIME(10000000 / Timecode::GetVideoRate() + 0.5);
    }
    ~VideoProcess() override {
        _chain.reset();
        _manager.reset();
    }

    // One clip of `frames` frames on the main video track carrying `effect`, in a filter's graph.
    VideoProcessFilter* Start(const GUID& effect, int frames) {
        _clips = new ClipList;
        _clip = test::MakeClip(asset_type::kScene, 0, frames, track::kVideo1);
        _clip->GetEffectList(true)->Add(_manager->FindType(effect), 0);
        _clips->AddTail(_clip.Get());
        HRESULT hr = S_OK;
        auto* filter = new VideoProcessFilter(nullptr, nullptr, track::kVideo1, &hr);
        filter->SetClipList(_clips.Get());
        _chain = std::make_unique<test::Chain>(filter, Rgb24(), LONG(kFrameBytes));
        EXPECT_TRUE(_chain->Connected());
        EXPECT_EQ(_chain->Pause(), S_OK);
        return filter;
    }
    // Frames 0, 1, ... of the clip, each filled with its number.
    void Feed(int from, int count) {
        for (int n = from; n < from + count; ++n) {
            std::vector<BYTE> frame(kFrameBytes, BYTE(n));
            EXPECT_EQ(_chain->feeder->Send(frame, n * _frame, (n + 1) * _frame), S_OK);
        }
    }

    FramePlugin* _plugin;
    std::unique_ptr<EffectManager> _manager;
    REFERENCE_TIME _frame = 400000;
    RefPtr<ClipList> _clips;
    RefPtr<Clip> _clip;
    std::unique_ptr<test::Chain> _chain;
};

TEST_F(VideoProcess, DelaysByTheLookAheadAndDrainsTheWholeClip) {
    Start(kLookAhead, 10);
    Feed(0, 10);
    const auto out = _chain->recorder->Samples();
    // The first two frames wait; from the third on each frame goes out two frames late, and at the
    // clip's last frame the two held ones follow, the last frame of the clip included.
    ASSERT_EQ(out.size(), 10u);
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i].data.front(), BYTE(i));
        EXPECT_EQ(out[i].data.size(), kFrameBytes);
    }
    EXPECT_EQ(out[8].start, out[7].stop);
    EXPECT_EQ(out[9].start, out[8].stop);
    EXPECT_EQ(out[9].stop - out[9].start, _frame);
    // The effect saw every frame once, in order.
    ASSERT_EQ(_plugin->seen.size(), 10u);
    for (size_t i = 0; i < _plugin->seen.size(); ++i)
        EXPECT_EQ(_plugin->seen[i], int(i));
}

TEST_F(VideoProcess, AFrameThatLeftTheRingIsGone) {
    VideoProcessFilter* filter = Start(kLookAhead, 10);
    Feed(0, 6);
    EffectType* type = _manager->FindType(kLookAhead);
    BOOL found = FALSE;
    void* pixels = nullptr;
    LONG size = 0;
    LONG format[VideoProcessFilter::kFormatWords] = {};
    EXPECT_EQ(filter->GetCachedFrame(type, 0, &found, &size, format, &pixels), E_FAIL);
    ASSERT_EQ(filter->GetCachedFrame(type, 5, &found, &size, format, &pixels), S_OK);
    EXPECT_TRUE(found);
    EXPECT_EQ(size, VideoProcessFilter::kFormatWords);
    EXPECT_EQ(format[1], kWidth);
    EXPECT_EQ(format[9], 0);
    EXPECT_EQ(static_cast<BYTE*>(pixels)[0], 5);
}

TEST_F(VideoProcess, DropsWhileTheRendererIsFarBehind) {
    VideoProcessFilter* filter = Start(kPlain, 40);
    Quality late{};
    late.Late = 5000000;
    EXPECT_EQ(filter->AlterQuality(late), S_FALSE);
    Feed(0, 20);
    // 0.5 s late with 40 ms frames: frames go until the lateness left is 0.2 s or less.
    const auto out = _chain->recorder->Samples();
    const size_t dropped = size_t((5000000 - 2000000 + _frame - 1) / _frame);
    ASSERT_EQ(out.size(), 20u - dropped);
    EXPECT_EQ(out.front().data.front(), BYTE(dropped));
}

}  // namespace
}  // namespace fw
