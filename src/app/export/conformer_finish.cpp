// What a make-movie panel offers around the finished file: opening it in a media player, the
// stream player or the e-mail program, and the web address of a panel. Every outside program gets
// the file path as one argument of its own; no shell reads it. Also the play-back volume and level
// of a panel that plays to a device.

#include <sys/stat.h>

#include <algorithm>

#include "app/export/conformer.h"
#include "app/audio/audio_mixer.h"
#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/file_dialogs.h"
#include "app/uikit/message_box.h"
#include "platform/object/trace.h"
#include "platform/system/paths.h"
#include "platform/system/process.h"
#include "platform/system/registry.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

// Looks for the extension in the file name alone, so a dot in a folder name does not count, and
// cuts it off the end by its length. ext must therefore have the same form that ExtensionOf
// returns: with ".avi" and ".mpg", "/a.b/film.avi" becomes "/a.b/film.mpg".
std::string ReplaceExtension(const std::string& path, const std::string& ext) {
    const std::string_view old_ext = ExtensionOf(FileNameOf(path));
    return path.substr(0, path.size() - old_ext.size()) + ext;
}

// The exit code of a program run to its end; nothing when it could not be started.
std::optional<DWORD> Run(const std::vector<std::string>& argv) {
    // Without this test argv[0] and begin() + 1 below would reach past the end of an empty list.
    if (argv.empty()) {
        return std::nullopt;
    }
    Process::Options options;
    options.quiet = true;
    return RunProcess(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()), options);
}

bool ReadRegistryString(HKEY root, const char* key, const char* value, std::string& text) {
    HKEY opened = nullptr;
    if (RegOpenKeyEx(root, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return false;
    }
    char buffer[4096] = {};
    // One byte is held back, so the zeroed buffer stays terminated whatever is read. A value
    // longer than 4095 bytes makes the query fail, and the caller gets false.
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    const LONG result = RegQueryValueEx(opened, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(opened);
    if (result != ERROR_SUCCESS) {
        return false;
    }
    // The size reported by the registry may count the closing zero; measuring up to the first zero
    // keeps it out of the string.
    text.assign(buffer, strnlen(buffer, sizeof buffer));
    return true;
}

}  // namespace

// Splits at spaces and tabs outside double quotes and drops the quotes themselves: "/opt/my
// player/play" in quotes followed by -f gives two words. There is no escape character, and a quote
// left open takes the rest of the command into one word.
std::vector<std::string> Conformer::SplitCommand(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : command) {
        if (c == '"') {
            quoted = !quoted;
            // A pair of quotes with nothing between them still counts as a word, an empty one; a
            // run of blanks does not, since any is cleared after the first.
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

// With "/usr/bin/play" "%1" the mark stands at index 17, so the first 16 characters are kept and
// split into one word, to which the path is added. What follows the mark is dropped, and a command
// without a mark is kept whole.
std::vector<std::string> Conformer::StreamPlayerCommand(const std::string& open_command, const std::string& path) {
    // The registered command up to the character before its first "%1" (the opening quote).
    std::string program = open_command;
    const auto at = program.find("%1");
    if (at != std::string::npos) {
        program = program.substr(0, at == 0 ? 0 : at - 1);
    }
    std::vector<std::string> argv = SplitCommand(program);
    argv.push_back(path);
    return argv;
}

// Proposes the panel's output file with the current extension. path is written only when the user
// confirms, so a cancelled dialog leaves the caller's value as it was.
bool Conformer::AskFinishedFile(UINT title_id, std::string& path) {
    const std::string ext = GetFileExtension();
    const std::string initial = ReplaceExtension(GetOutputFileName(), ext);
    const std::string filter = GetFileFilter();
    // The default extension is passed without its first character, the dot; an extension of one
    // character or none is passed as null.
    TFileDialog dialog(TRUE, ext.size() > 1 ? ext.c_str() + 1 : nullptr, std::string(FileNameOf(initial)).c_str(),
                       OFN_HIDEREADONLY, filter.c_str(), this);
    dialog.m_ofn.lpstrInitialDir = ParentOf(initial);
    dialog.m_ofn.lpstrTitle = Text(title_id);
    if (dialog.DoModal() != IDOK) {
        return false;
    }
    path = dialog.GetPathName();
    return true;
}

bool Conformer::OpenInMediaPlayer(const std::string& path) {
    const auto opened = Run({"xdg-open", path});
    // Two failures are told apart by Run, no value for a program that could not start and a
    // non-zero code for one that ran and failed. Both lead on to the registered player.
    if (opened && *opened == 0) {
        return true;
    }
    // A player registered by path takes the file as its one argument.
    std::string player;
    if (!ReadRegistryString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Multimedia\\MPlayer2", "Player.Path", player) ||
        player.empty()) {
        return false;
    }
    std::vector<std::string> argv = SplitCommand(player);
    argv.push_back(path);
    Process process;
    Process::Options options;
    options.quiet = true;
    // Reports only whether the player started, not how it ended, unlike the first attempt through
    // Run.
    return !argv.empty() &&
           process.Start(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()), options);
}

void Conformer::OnMediaPlayer() {
    std::string path;
    if (AskFinishedFile(ids::kChooseFileForPlayer, path)) {
        OpenInMediaPlayer(path);
    }
}

void Conformer::OnRealPlayer() {
    std::string path;
    if (!AskFinishedFile(ids::kChooseFileForStreamPlayer, path)) {
        return;
    }
    std::string command;
    // An empty value name reads the default value of the key.
    if (!ReadRegistryString(HKEY_CLASSES_ROOT, "RealPlayer.RV.6\\shell\\open\\command", "", command)) {
        TracePrintf("Conformer::OnRealPlayer:: could not open registry key\n");
        return;
    }
    const std::vector<std::string> argv = StreamPlayerCommand(command, path);
    Process process;
    Process::Options options;
    options.quiet = true;
    // StreamPlayerCommand adds the path in every case, so a single entry means that no program was
    // found, and argv[0] would be the media file itself.
    if (argv.size() < 2 || !process.Start(argv[0], std::vector<std::string>(argv.begin() + 1, argv.end()), options)) {
        TracePrintf("Conformer::OnRealPlayer - can't start the player\n");
    }
}

bool Conformer::MailFile(const std::string& path) {
    struct stat st {};
    // Tested first, so that a file gone since it was chosen is reported by its name and not as a
    // general mail failure.
    if (::stat(path.c_str(), &st) != 0) {
        std::string text = Text(ids::kFileNotFound);
        const auto at = text.find("%s");
        if (at != std::string::npos) text.replace(at, 2, path);
        ShowMessageBox(text, std::string(), MB_OK, this);
        return false;
    }
    const auto result = Run({"xdg-email", "--attach", path});
    if (!result || *result != 0) {
        ShowMessageBox(Text(ids::kMailFailed), std::string(), MB_OK, this);
        return false;
    }
    return true;
}

void Conformer::OnMail() {
    std::string path;
    if (AskFinishedFile(ids::kChooseFileToMail, path)) {
        MailFile(path);
    }
}

bool Conformer::OpenWebAddress(const std::string& address) {
    // Only a web address goes to the desktop's opener.
    if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0) {
        return false;
    }
    const auto result = Run({"xdg-open", address});
    return result && *result == 0;
}

void Conformer::OnWeb() {
    const std::string address = GetWebAddress();
    TracePrintf("Conformer::OnWeb: Opening URL <%s>\n", address.c_str());
    OpenWebAddress(address);
}

// ---- Play-back volume ------------------------------------------------------------------------------------

AudioMixer* Conformer::GetPlaybackMixer() {
    return GetPlaybackAudioMixer();
}

// The volume is remembered and stored even if there is no slider or no mixer, so the setting
// outlives a missing device.
void Conformer::SetMasterVolume(int volume) {
    _master_volume = volume;
    if (_volume_slider.GetSafeHwnd()) {
        _volume_slider.SetPos(volume);
    }
    if (Settings* settings = GetSettings()) {
        settings->SetInt(HKEY_CURRENT_USER, "Make Video", "Master volume", volume);
    }
    ApplyVolume(volume);
}

// The panel's scale is ten times the mixer's. 755 is sent as 75, which GetVolume reads back as
// 750, and a negative volume is sent as 0.
bool Conformer::ApplyVolume(int volume) {
    AudioMixer* mixer = GetPlaybackMixer();
    return mixer && mixer->SetOutputVolume(static_cast<DWORD>(std::max(volume, 0) / 10));
}

// Leaves level untouched when it returns false, so callers must test the result before using it.
// GetVolume follows the same rule.
bool Conformer::GetLevel(int& level) {
    if (!HasPlaybackControls()) {
        return false;
    }
    AudioMixer* mixer = GetPlaybackMixer();
    int value = 0;
    if (!mixer || !mixer->GetOutputLevel(&value)) {
        return false;
    }
    level = value * 10;
    return true;
}

bool Conformer::GetVolume(int& volume) {
    if (!HasPlaybackControls()) {
        return false;
    }
    AudioMixer* mixer = GetPlaybackMixer();
    DWORD value = 0;
    if (!mixer || !mixer->GetOutputVolume(&value)) {
        return false;
    }
    volume = static_cast<int>(value) * 10;
    return true;
}

void Conformer::UpdateVolumeDisplay() {
    int level = 0;
    if (GetLevel(level) && _level_meter.GetSafeHwnd()) {
        _level_meter.SetPos(level);
    }
    int volume = 0;
    // While the user drags the slider its position is not overwritten, and thanks to the order of
    // the tests the mixer is not even asked.
    if (_volume_slider.GetSafeHwnd() && !_volume_slider.IsDragging() && GetVolume(volume)) {
        _volume_slider.SetPos(volume);
    }
}

void Conformer::ShowPlaybackControls() {
    if (!HasPreviewPlayee()) {
        return;
    }
    if (_play_button.GetSafeHwnd()) {
        _play_button.ShowWindow(SW_SHOW);
    }
    const bool controls = HasPlaybackControls();
    int level = 0;
    if (_volume_slider.GetSafeHwnd()) {
        _volume_slider.ShowWindow(controls ? SW_SHOW : SW_HIDE);
    }
    if (_level_meter.GetSafeHwnd()) {
        // The meter appears only if a level can really be read, whereas the slider needs just the
        // playback controls. The value read here is not used.
        _level_meter.ShowWindow(controls && GetLevel(level) ? SW_SHOW : SW_HIDE);
    }
}

}  // namespace fw
