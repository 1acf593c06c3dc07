// The sliders of the toolbox's tools and panels and the timeline's scroll bar bring up their tips
// under a resting pointer: a slider once had tips of its own switched on, for children it does not
// have, and so answered for the pointer over it with nothing.

#include <gtest/gtest.h>

#include <memory>

#include "app/audio/audio_mixer.h"
#include "app/effects/builtin_plugins.h"
#include "app/tools/chroma_panel.h"
#include "app/effects/effect_manager.h"
#include "app/foundation/app_services.h"
#include "app/modules.h"
#include "app/tools/photo_tool.h"
#include "app/tools/pip_panel.h"
#include "app/tools/tools_fixture.h"
#include "app/tools/voiceover_tool.h"
#include "app/tools/volume_tool.h"
#include "app/views/movie_view.h"
#include "app/views/movie_wnd.h"
#include "platform/ui/snapshot.h"
#include "plugins/module.h"
#include "support/simulated_sound.h"

namespace fw::test {
namespace {

class SliderTips : public ToolsTest {
protected:
    SliderTips() {
        RegisterShippedModules();
        SetVoiceoverRecorder(&_recorder);
        _registered = RegisterModule(plugins::VideoRackModule());
        InstallEffectManager(std::make_unique<EffectManager>(CreateBuiltInEffectPlugins(), nullptr));
    }
    ~SliderTips() override {
        ShutDownEffectManager();
        if (_registered) UnregisterModule(plugins::VideoRackModule());
        SetVoiceoverRecorder(nullptr);
        GetAudioMixers()->RemoveAll();
    }

    VoiceoverRecorder _recorder;
    bool _registered = false;
};

TEST_F(SliderTips, ThePointerRestingOnASliderBringsItsTip) {
    // Sound on the overlay track, so that the volume tool shows its fourth strip.
    List().AddTail(MakeClip(4, 0, 100, track::kAudio1, "/media/sound.wav").Get());
    List().AddTail(MakeClip(4, 0, 50, track::kVideo2, "/media/sound.wav").Get());
    List().UpdateTimes();
    SimulatedMixer card;
    SimulatedToneInput tone;
    GetAudioMixers()->Refresh();

    MovieWnd timeline;
    ASSERT_TRUE(timeline.Create(&_parent, 8, 372));
    timeline.SetViewType(MovieWnd::kTimeline);
    std::unique_ptr<Tool> volume = CreateVolumeChangerTool(&_parent, 0, 0);
    ASSERT_NE(volume, nullptr);
    volume->Activate(true, false);
    std::unique_ptr<Tool> voice = CreateVoiceoverTool(&_parent, 0, 0);
    ASSERT_NE(voice, nullptr);
    voice->Activate(true, false);
    PhotoTool photo;
    ASSERT_TRUE(photo.Create(&_parent, 0, 0));
    photo.Activate(true, false);
    PipPanel pip;
    ASSERT_TRUE(pip.Create(&_parent, POINT{0, 0}, 0));
    ChromaPanel chroma;
    ASSERT_TRUE(chroma.Create(&_parent, POINT{0, 0}, 0));

    const struct {
        CWnd* owner;
        UINT slider;
        const char* tip;
    } sliders[] = {
        {volume.get(), VolumeChangerTool::kFirstSlider + 0, "Volume of the video's sound"},
        {volume.get(), VolumeChangerTool::kFirstSlider + 1, "Volume of the sound effects"},
        {volume.get(), VolumeChangerTool::kFirstSlider + 2, "Volume of the music"},
        {volume.get(), VolumeChangerTool::kFirstSlider + 3, "Volume of the overlay video's sound"},
        {voice.get(), VoiceoverRecorderTool::kLevelSlider, "Recording level"},
        {&photo, PhotoTool::kZoomSlider, "Zoom into the picture"},
        {&pip, 1338, "The border's width"},
        {&pip, 1341, "The border's softness"},
        {&pip, 1344, "The border's transparency"},
        {&pip, 1347, "How far the shadow falls"},
        {&pip, 1365, "The shadow's transparency"},
        {&pip, 1350, "The picture's transparency"},
        {timeline.GetTimeline(false), 1040, "Drag to scroll along the movie"},
        // The chroma key's sliders are named by their parameters.
        {&chroma, 1373, "Colour tolerance"},
        {&chroma, 1376, "Minimum saturation"},
        {&chroma, 1379, "Softness"},
        {&chroma, 1370, "Transparency"},
        {&chroma, 1389, "Colour spill"},
    };
    for (const auto& s : sliders) {
        ASSERT_TRUE(s.owner) << s.slider;
        s.owner->ShowWindow(SW_SHOW);  // as the toolbox shows the tool it opens
        CWnd* slider = s.owner->GetDlgItem(int(s.slider));
        ASSERT_TRUE(slider && slider->IsWindowVisible()) << s.slider;
        CRect r;
        slider->GetWindowRect(&r);
        CPoint centre = r.CenterPoint();
        s.owner->ScreenToClient(&centre);
        EXPECT_EQ(ui::ToolTipAt(s.owner->m_hWnd, centre), s.tip) << s.slider;
    }
}

}  // namespace
}  // namespace fw::test
