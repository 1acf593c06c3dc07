// The main view's macro commands: recording, loading and playing back a macro step by step, and
// the requests through which the macro file is chosen.

#include <cstring>

#include "app/foundation/settings.h"
#include "app/model/macro.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/shell/kestova_view.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// A macro path handed over by a request longer than this is refused.
constexpr size_t kMaxMacroPathBytes = 4096;
constexpr int kStepDelayMs = 1000;

std::string MacroUrl() {
    Settings* settings = GetSettings();
    return settings ? settings->GetMacroUrl() : std::string();
}

}  // namespace

void KestovaView::RegisterMacroCommands() {
    auto& table = Commands();
    table.On(ids::kCommandMacroRecord, [this] { OnMacroRecord(); });
    table.On(ids::kCommandMacroStop, [this] { OnMacroStop(); });
    table.On(ids::kCommandMacroPlay, [this] { OnMacroPlay(); });
    table.On(ids::kCommandMacroStep, [this] { OnMacroStep(); });
    table.On(ids::kCommandMacroLoad, [this] { OnMacroLoad(); });
}

void KestovaView::OnMacroRecord() {
    MacroRecorder& recorder = MacroRecorder::Get();
    if (recorder.IsRecording()) return;  // the recording under way goes on
    recorder.SetSettings(MacroRecorderSettings{MacroUrl()});
    if (recorder.StartRecording()) SetStatusText(AString::LoadResourceString(ids::kMacroRecording), false, 0);
}

void KestovaView::OnMacroStop() {
    if (MacroRecorder::Get().StopRecording()) SetStatusText(AString::LoadResourceString(ids::kMacroStopped), false, 0);
}

void KestovaView::OnMacroLoad() {
    _macro_path = MacroUrl();
    PostMessage(kMacroLoadFile);
}

LRESULT KestovaView::OnMacroLoadFile() {
    MacroPlayer& player = MacroPlayer::Get();
    MacroPlayerSettings settings;
    settings.path = _macro_path;
    settings.window = this;
    settings.message = kMacroNextStep;
    settings.delay_ms = kStepDelayMs;
    player.SetSettings(settings);
    const bool loaded = player.Load();
    SetStatusText(AString::LoadResourceString(loaded ? ids::kMacroLoaded : ids::kMacroLoadFailed), false, 0);
    return loaded ? 1 : 0;
}

void KestovaView::OnMacroPlay() {
    SetStatusText(AString::LoadResourceString(ids::kMacroPlaying), false, 0);
    MacroPlayer::Get().Notify();
}

void KestovaView::OnMacroStep() { MacroPlayer::Get().PlayNext(); }

LRESULT KestovaView::OnMacroNextStep() {
    MacroPlayer& player = MacroPlayer::Get();
    if (player.PlayNext()) {
        player.NotifyDelayed();
        return 1;
    }
    SetStatusText(AString::LoadResourceString(ids::kMacroDone), false, 0);
    return 0;
}

BOOL KestovaView::OnCopyData(CWnd* /*from*/, COPYDATASTRUCT* data) {
    if (!data || data->dwData != 1 || data->cbData > kMaxMacroPathBytes || (data->cbData && !data->lpData)) return FALSE;
    std::string path(static_cast<const char*>(data->lpData), data->cbData);
    // A path ends at its first NUL, whatever the length says.
    path.resize(std::strlen(path.c_str()));
    _macro_path = std::move(path);
    return TRUE;
}

}  // namespace fw
