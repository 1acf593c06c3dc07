// The voice-over recorder on the sound card's twins: arming needs an input, and the record level
// reaches the mixer and the preferences.

#include <gtest/gtest.h>

#include "app/audio/audio_mixer.h"
#include "app/foundation/settings.h"
#include "app/model/model_fixture.h"
#include "app/modules.h"
#include "app/tools/voiceover_recorder.h"
#include "support/simulated_sound.h"

namespace fw {
namespace {

// Runs a VoiceoverRecorder against a simulated mixer, so the results do not depend on the sound
// hardware of the computer. Tests that arm it choose the input themselves.
class VoiceoverRecorderTest : public test::ModelTest {
protected:
    VoiceoverRecorderTest() {
        RegisterShippedModules();
        // The members are built before this body runs, so the refresh already finds _mixer.
        GetAudioMixers()->Refresh();
        SetVoiceoverRecorder(&_recorder);
    }
    ~VoiceoverRecorderTest() override {
        // The recorder is withdrawn and the mixer list emptied while _recorder and _mixer still
        // exist.
        SetVoiceoverRecorder(nullptr);
        GetAudioMixers()->RemoveAll();
    }
    test::SimulatedMixer _mixer;
    VoiceoverRecorder _recorder;
};

TEST_F(VoiceoverRecorderTest, ArmsOnlyWithAnInput) {
    {
        // An opener that returns null plays the part of an input that cannot be opened.
        SoundInput::SetOpener([](const WAVEFORMATEX&) { return std::unique_ptr<SoundInput>(); });
        EXPECT_FALSE(_recorder.Arm());
        EXPECT_EQ(_recorder.GetState(), VoiceoverRecorder::kOff);
        EXPECT_FALSE(_recorder.GetLastError().empty());
        // Takes the failing opener away again, so that it does not reach the successful case below
        // or later tests.
        SoundInput::SetOpener({});
    }
    test::SimulatedToneInput tone;
    ASSERT_TRUE(_recorder.Arm());
    EXPECT_EQ(_recorder.GetState(), VoiceoverRecorder::kArmed);
    EXPECT_NE(_recorder.GetFilePath().find(".wav"), std::string::npos);
    _recorder.Disarm();
    EXPECT_EQ(_recorder.GetState(), VoiceoverRecorder::kOff);
}

TEST_F(VoiceoverRecorderTest, WithNoSoundCardThereIsNoInputToArm) {
    test::SimulatedMixer no_card(std::vector<MixerDeviceInfo>{});
    // The mixer list has to be read again, as the fixture filled it before no_card existed.
    GetAudioMixers()->Refresh();
    EXPECT_FALSE(_recorder.Arm());
    EXPECT_EQ(_recorder.GetLastError(), "There is no sound input on this computer.");
}

TEST_F(VoiceoverRecorderTest, RecordLevelGoesToTheMixerInTenths) {
    EXPECT_EQ(_recorder.GetRecordLevel(), 1000);
    _recorder.SetRecordLevel(600);
    DWORD left = 0, right = 0;
    ASSERT_TRUE(GetVoiceoverAudioMixer()->GetInputVolume(&left, &right));
    EXPECT_EQ(left, 60u);
    EXPECT_EQ(right, 60u);
    EXPECT_EQ(_settings.GetMicrophoneRecordLevel(), 60);
    // The preference holds whole tenths: 735 / 10 is cut to 73, and a new recorder reads that back
    // as 730.
    _recorder.SetRecordLevel(735);
    EXPECT_EQ(_settings.GetMicrophoneRecordLevel(), 73);
    EXPECT_EQ(VoiceoverRecorder().GetRecordLevel(), 730);
}

}  // namespace
}  // namespace fw
