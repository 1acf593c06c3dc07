/*
 * Takes a voice-over from standby to a clip in the movie. Prepare puts the preview in standby and
 * opens a renderer on a new file, StartRecording switches to recording mode and starts the player,
 * and the stop command turns the file into a clip before Reset restores normal preview and sound.
 * The preview graph's mode, not the recorder's state, decides which commands are enabled and
 * whether a take may start or be placed. Each change of state also refreshes the tool, if there is
 * one.
 */
#include "app/tools/voiceover_recorder.h"

#include "app/audio/audio_mixer.h"
#include "app/foundation/settings.h"
#include "app/graph/preview_graph.h"
#include "app/model/assets/asset_manager.h"
#include "app/model/assets/wave_asset.h"
#include "app/audio/wave_renderer.h"
#include "app/model/clip.h"
#include "app/model/movie.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/player_panel.h"
#include "app/tools/tool.h"
#include "app/tools/toolbox.h"
#include "app/tools/toolbox_commands.h"
#include "platform/object/trace.h"
#include "platform/multimedia/sound_input.h"
#include "resources/string_ids.h"

namespace fw {

// Serialization creates these objects by class, which needs a constructor without arguments; the
// volume command's default level provides one.
IMPLEMENT_SERIAL(VoiceoverRecordCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(VoiceoverStopCommand, ClipListCommand, VERSIONABLE_SCHEMA | 1)
IMPLEMENT_SERIAL(VoiceoverVolumeCommand, Command, VERSIONABLE_SCHEMA | 1)

namespace {

// Not owned: whoever installs the recorder keeps it alive, and its destructor clears this pointer.
VoiceoverRecorder* g_recorder = nullptr;

// Null when there is no toolbox or voice-over tool, so every caller tests the result and the
// recorder works without its user interface.
VoiceoverToolHooks* ToolHooks() {
    Toolbox* toolbox = GetToolbox(false);
    return toolbox ? dynamic_cast<VoiceoverToolHooks*>(toolbox->GetVoiceoverTool(false)) : nullptr;
}

ClipList* CurrentList() {
    return Movie::GetCurrentClipList();
}

bool VoiceoverClipAt(Timecode position) {
    ClipList* list = CurrentList();
    return list && list->FindClipAt(position, VoiceoverRecorder::kVoiceoverTrack) != nullptr;
}

Timecode PlayerPosition() {
    PlayerPanel* player = GetPlayerPanel();
    return player ? player->GetPosition() : Timecode(0);
}

}  // namespace

VoiceoverRecorder* GetVoiceoverRecorder() {
    return g_recorder;
}

void SetVoiceoverRecorder(VoiceoverRecorder* recorder) {
    g_recorder = recorder;
}

VoiceoverRecorder::VoiceoverRecorder() {
    Settings* settings = GetSettings();
    // The setting is a tenth of the recorder's own scale: 100 in the settings becomes 1000 here.
    _record_level = 10 * (settings ? settings->GetMicrophoneRecordLevel() : 100);
    Commands()
        .On(kVoiceoverCommand, [this] {
            if (GetPreviewMode() == kStandbyPreview)
                SelectToolCommand(Toolbox::kVoiceoverTool, -1).Execute();
            else
                CloseToolboxCommand().Execute();
        })
        .Update([this](CCmdUI* ui) {
            // Disabled during a take, and also when there is no preview graph, since the mode is
            // then 0.
            const int mode = GetPreviewMode();
            ui->Enable(mode == kNormalPreview || mode == kStandbyPreview);
            ui->SetCheck(mode == kStandbyPreview || mode == kRecordingPreview);
        });
    Commands()
        .On(kRecordCommand, [] { VoiceoverRecordCommand().Execute(); })
        .Update([this](CCmdUI* ui) {
            // A take may start only where it cannot run into a clip of its track.
            ui->Enable(GetPreviewMode() == kStandbyPreview && !VoiceoverClipAt(PlayerPosition()));
            ui->SetCheck(GetPreviewMode() == kRecordingPreview);
        });
    Commands()
        .On(kStopCommand, [] { VoiceoverStopCommand().Execute(); })
        .Update([this](CCmdUI* ui) {
            ui->Enable(GetPreviewMode() == kRecordingPreview);
            ui->SetCheck(GetPreviewMode() == kStandbyPreview);
        });
}

VoiceoverRecorder::~VoiceoverRecorder() {
    // A recorder installed later in this one's place stays installed.
    if (g_recorder == this)
        g_recorder = nullptr;
}

BOOL VoiceoverRecorder::OnCmdMsg(UINT id, int code, void* extra) {
    return CCmdTarget::OnCmdMsg(id, code, extra);
}

void VoiceoverRecorder::SetState(int state) {
    // Stored before the refresh, so the tool reads the new state.
    _state = state;
    if (VoiceoverToolHooks* tool = ToolHooks())
        tool->Refresh();
}

int VoiceoverRecorder::GetPreviewMode() const {
    PlayerPanel* player = GetPlayerPanel();
    PreviewGraph* graph = player ? player->GetGraph() : nullptr;
    // 0 equals none of the PreviewMode values, so without a player or graph every test for a mode
    // fails.
    return graph ? graph->GetMode() : 0;
}

void VoiceoverRecorder::SetPreviewMode(int mode) {
    PlayerPanel* player = GetPlayerPanel();
    if (!player)
        return;
    // The mode is meant for the movie, so a player that shows another playee gets the movie back
    // first; one that already shows it is left alone.
    if (Playee* movie = player->GetMoviePlayee(); movie && movie != player->GetPlayee())
        player->SetPlayee(movie);
    // The graph's playback mode (not its picture quality) switches between playback, standby and
    // recording.
    player->SetGraphMode(mode);
}

// Without settings the format is 22050 Hz, 16 bits, mono, which makes 22050 * 2 = 44100 bytes a
// second.
WAVEFORMATEX VoiceoverRecorder::RecordingFormat() const {
    Settings* settings = GetSettings();
    return PcmWaveFormat(DWORD(settings ? settings->GetVoiceoverRate() : 22050),
                         WORD(settings ? settings->GetVoiceoverBits() : 16),
                         WORD(settings ? settings->GetVoiceoverChannels() : 1));
}

// Each call makes a new renderer and file name, replacing those of an earlier Prepare or Arm. File
// name and format are set before the renderer is built.
bool VoiceoverRecorder::Prepare() {
    SetState(kBusy);
    SetPreviewMode(kStandbyPreview);
    _renderer = std::make_unique<WaveRenderer>();
    _file_path = GetAssetManager().MakeAuxiliaryFileName(AString::LoadResourceString(ids::kWaveFileExtension));
    _renderer->SetFileName(_file_path);
    const WAVEFORMATEX format = RecordingFormat();
    _renderer->SetWaveFormat(&format);
    _last_error.clear();
    if (!GetVoiceoverAudioMixer())
        _last_error = "There is no sound input on this computer.";
    else if (!_renderer->PrepareVoiceover() || !_renderer->Build())
        _last_error = SoundInput::Available() ? "The sound input could not be opened." : "There is no sound input on this computer.";
    // Reset does not touch _last_error, so the reason can still be read afterwards; the next
    // Prepare clears it.
    if (!_last_error.empty()) {
        TracePrintf("VoiceoverRecorder::Prepare - %s\n", _last_error.c_str());
        Reset();
        return false;
    }
    // Opened, the input runs for its level meter until the take starts capturing.
    _renderer->Preview(true);
    SetState(kReady);
    return true;
}

bool VoiceoverRecorder::Arm() {
    // An input that could not be opened leaves the recorder off, so the tool says so and offers
    // no take.
    if (!Prepare())
        return false;
    SetState(kArmed);
    return true;
}

// Drops the renderer only; the preview mode and the mixer's mutes are Reset's part.
void VoiceoverRecorder::Disarm() {
    _renderer.reset();
    SetState(kOff);
}

// Usable from any state, also after a failed Prepare: it sets normal preview and lifts both mutes,
// whether or not a take had set them. The renderer stays until the next Prepare or Disarm.
void VoiceoverRecorder::Reset() {
    SetState(kBusy);
    SetPreviewMode(kNormalPreview);
    if (AudioMixer* mixer = GetPlaybackAudioMixer()) {
        mixer->MuteOutput(false);
        mixer->MuteVoiceoverMonitor(false);
    }
    SetState(kOff);
}

void VoiceoverRecorder::StartRecording() {
    // This check also covers a failed Prepare, which has put the preview back to normal mode, so
    // no take starts.
    if (GetPreviewMode() != kStandbyPreview)
        return;
    SetState(kBusy);
    SetPreviewMode(kRecordingPreview);
    if (AudioMixer* mixer = GetPlaybackAudioMixer()) {
        mixer->MuteOutput(true);
        mixer->MuteVoiceoverMonitor(true);
    }
    if (_renderer)
        _renderer->Record();
    // Read before playback is started here, so the clip will begin where the player stood.
    _start_position = PlayerPosition();
    if (PlayerPanel* player = GetPlayerPanel(); player && !player->IsPlaying())
        player->StartPlayback();
    SetState(kRecording);
}

bool VoiceoverRecorder::StopRenderer() {
    return _renderer && _renderer->Stop();
}

int VoiceoverRecorder::GetLevel() {
    LONG level = 0;
    if (!_renderer || !_renderer->GetInputLevel(&level))
        return 0;
    return int(level);
}

// Mixer and settings take a tenth of the level, rounded down: 755 is kept as 755 here but passed
// on as 75, so a recorder made later from the settings starts at 750.
void VoiceoverRecorder::SetRecordLevel(int32_t level) {
    _record_level = level;
    if (VoiceoverToolHooks* tool = ToolHooks())
        tool->SetLevelSlider(level);
    if (AudioMixer* mixer = GetVoiceoverAudioMixer())
        mixer->SetInputVolume(DWORD(level / 10), DWORD(level / 10));
    if (Settings* settings = GetSettings())
        settings->SetMicrophoneRecordLevel(level / 10);
}

// ---- Commands -----------------------------------------------------------------------------------

void VoiceoverRecordCommand::Do(CArchive& ar) {
    ClipListCommand::Do(ar);
    VoiceoverRecorder* recorder = GetVoiceoverRecorder();
    if (!recorder)
        return;
    recorder->Prepare();
    // Countdown blocks, so recording begins only when it has finished.
    if (VoiceoverToolHooks* tool = ToolHooks())
        tool->Countdown();
    recorder->StartRecording();
}

void VoiceoverRecordCommand::Undo(CArchive& ar) {
    if (VoiceoverRecorder* recorder = GetVoiceoverRecorder())
        recorder->Reset();
    ClipListCommand::Undo(ar);
}

void VoiceoverStopCommand::Do(CArchive& ar) {
    ClipListCommand::Do(ar);
    VoiceoverRecorder* recorder = GetVoiceoverRecorder();
    if (!recorder)
        return;
    if (recorder->GetPreviewMode() == VoiceoverRecorder::kRecordingPreview) {
        // Read before the renderer stops and before Reset changes the preview mode, so it marks
        // where the take ended.
        const Timecode end = PlayerPosition();
        if (recorder->StopRenderer()) {
            RefPtr<WaveAsset> asset = new WaveAsset(recorder->GetFilePath());
            asset->SetTemporaryWorkingFile(recorder->GetFilePath());
            RefPtr<Clip> clip = new Clip(asset.Get(), recorder->GetStartPosition(), VoiceoverRecorder::kVoiceoverTrack);
            // The clip is no longer than the recorded file or the span played, counting both end
            // frames. From 100 to 149 is 50 frames; a file of 48 gives 48. An end before the
            // start, say 98, gives -1 and no clip.
            const int32_t length = std::min(asset->GetDuration().GetValue(),
                                            end.GetValue() - recorder->GetStartPosition().GetValue() + 1);
            if (length > 0) {
                clip->SetDuration(Timecode(length), false);
                InsertClip(clip.Get(), true);
            }
        }
    }
    // Runs even when no clip was placed, so the normal preview and the sound come back.
    recorder->Reset();
}

void VoiceoverVolumeCommand::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << DWORD(_level);
    else {
        DWORD level = 0;
        ar >> level;
        _level = int32_t(level);
    }
}

void VoiceoverVolumeCommand::Do(CArchive& ar) {
    VoiceoverRecorder* recorder = GetVoiceoverRecorder();
    // Writes the level in force before changing it, for Undo to read. Without a recorder it still
    // writes one value, so the archive keeps the same layout.
    ar << DWORD(recorder ? recorder->GetRecordLevel() : _level);
    if (recorder)
        recorder->SetRecordLevel(_level);
}

void VoiceoverVolumeCommand::Undo(CArchive& ar) {
    DWORD level = 0;
    // Read even when there is no recorder, to consume exactly what Do wrote.
    ar >> level;
    if (VoiceoverRecorder* recorder = GetVoiceoverRecorder())
        recorder->SetRecordLevel(int32_t(level));
}

}  // namespace fw

namespace fw {
int VoiceoverRecordCommand::GetNameId() const { return ids::kVoiceoverRecordCommand; }
int VoiceoverStopCommand::GetNameId() const { return ids::kVoiceoverStopCommand; }
int VoiceoverVolumeCommand::GetNameId() const { return ids::kVoiceoverVolumeCommand; }
}  // namespace fw
