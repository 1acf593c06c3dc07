// fw-drive SCRIPT: starts the whole program, runs the script's steps in it and shuts it down in
// order. Each step prints "STEP MILLISECONDS [RESULT]"; the first step that fails prints one line
// to standard error and ends the run with exit code 1.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <atomic>
#include <string>
#include <vector>

#include "app/albums/album.h"
#include "app/albums/album_tab.h"
#include "app/albums/library.h"
#include "app/albums/tape_album.h"
#include "app/model/render/compressor.h"
#include "app/model/render/compressor_list.h"
#include "app/export/conformer.h"
#include "app/export/disc_conformer.h"
#include "app/export/mpg2_conformer.h"
#include "app/export/options_make_mpeg_page.h"
#include "app/capture/output_manager.h"
#include "app/capture/outputter.h"
#include "app/export/movie_maker_wnd.h"
#include "app/shell/output/video_conformer.h"
#include "app/export/realmedia_conformer.h"
#include "app/export/window_media_conformer.h"
#include "app/export/render/file_maker.h"
#include "app/export/render/made_file.h"
#include "app/export/render/segment_concatenator.h"
#include "app/export/render/segment_maker.h"
#include "app/foundation/settings.h"
#include "app/model/assets/mp3_asset.h"
#include "app/media/audio/mci_device.h"
#include "platform/multimedia/cd_drive.h"
#include "support/pattern.h"
#include "support/simulated_cd.h"
// Before the capture devices, whose medium helper shares the recorder medium's name.
#include "support/simulated_recorder.h"
#include "support/simulated_devices.h"
#include "disc/producer/disc_recorder.h"
#include "app/model/midi_asset.h"
#include "app/model/assets/wave_asset.h"
#include "app/media/files/media_file.h"
#include "app/albums/transition_album.h"
#include "app/effects/effect_manager.h"
#include "app/model/commands/album_commands.h"
#include "app/model/commands/effect_commands.h"
#include "app/model/drop_rules.h"
#include "app/model/source_check.h"
#include "app/model/transitions/qfx_manager.h"
#include "app/model/transitions/qfx_transition.h"
#include "app/model/transitions/transition.h"
#include "app/shell/automovie/music_video_tool.h"
#include "app/capture/camcorder_ctrl.h"
#include "app/shell/capture/capture_wnd.h"
#include "app/shell/capture/capture_wnd_dv.h"
#include "app/uikit/progress_dialog.h"
#include "app/shell/player/video_playee.h"
#include "resources/command_ids.h"
#include "app/uikit/library_panel.h"
#include "app/model/commands/disc_menu_commands.h"
#include "app/model/disc_menu.h"
#include "app/model/undoer.h"
#include "app/albums/graphic_album.h"
#include "app/model/graphic_asset.h"
#include "app/model/commands/placement_commands.h"
#include "app/model/commands/trim_commands.h"
#include "app/model/movie.h"
#include "app/model/scene.h"
#include "app/model/movie_commands.h"
#include "app/model/clip_list.h"
#include "app/model/track_info.h"
#include "app/model/titler/titler.h"
#include "app/tools/graphic_tool.h"
#include "app/tools/tool.h"
#include "app/tools/toolbox.h"
#include "app/tools/toolbox_commands.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/slider.h"
#include "app/uikit/timecode_ctrl.h"
#include "app/model/view_state.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/shell/kestova_app.h"
#include "app/shell/kestova_view.h"
#include "app/uikit/onscreen_target.h"
#include "app/graph/preview_graph.h"
#include "app/uikit/playee.h"
#include "app/shell/player/player.h"
#include "app/shell/player/player_commands.h"
#include "app/views/snapshot_view.h"
#include "app/views/movie_wnd.h"
#include "app/views/storyboard/storyboard.h"
#include "app/views/timeline/ruler.h"
#include "app/views/timeline/timeline.h"
#include "app/views/timeline/track.h"
#include "app/views/timeline/volume_changer.h"
#include "app/views/trimmer.h"
#include "platform/graph/interfaces.h"
#include "platform/system/clock.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/popup_menu_chooser.h"
#include "platform/ui/snapshot.h"
#include "titler/klang/frame.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/panels/editor_commands.h"
#include "titler/ui/view/kgen_view.h"
#include "resources/string_ids.h"
#include <mutex>
#include <new>

#include <execinfo.h>
#include <unistd.h>

#include "support/simulated_sound.h"

namespace {

using Words = std::vector<std::string>;

struct DriveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Splits a line as a shell splits words: blanks separate, quotes group, "#" starts a comment.
Words SplitWords(const std::string& line) {
    Words words;
    std::string word;
    bool in_word = false;
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else if (c == '\\' && quote == '"' && i + 1 < line.size()) {
                word += line[++i];
            } else {
                word += c;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            in_word = true;
        } else if (c == '#' && !in_word) {
            break;
        } else if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(std::exchange(word, {}));
            in_word = false;
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
            in_word = true;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (quote) throw DriveError("an unclosed quote");
    if (in_word) words.push_back(word);
    return words;
}

const std::string& Arg(const Words& words, size_t index, const char* what) {
    if (index >= words.size()) throw DriveError(std::string("missing ") + what);
    return words[index];
}

// The file in which the simulated recorder keeps the disc that a make-disc step into `folder` writes.
std::string SimulatedDiscFile(const std::string& folder) {
    return (std::filesystem::absolute(folder) / "recorded.disc").string();
}

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Lets the program run for `ms` milliseconds of the real clock.
void RunFor(uint32_t ms, const std::function<bool()>& until = {}) {
    CWnd* main = AfxGetMainWnd();
    constexpr UINT_PTR kWakeTimer = 0x7D1E;
    if (main && main->m_hWnd) main->SetTimer(kWakeTimer, std::max<uint32_t>(1, ms));
    const uint32_t start = timeGetTime();
    fw::RunLoopUntil([&] { return (until && until()) || timeGetTime() - start >= ms; });
    if (main && main->m_hWnd) main->KillTimer(kWakeTimer);
}

// Runs the program for up to `ms` while the panel makes, ending at the message after which it
// stopped: a failed make rests in ERROR_STATE only until the panel's next step, which may well come
// within the same stretch.
void RunWhileMaking(fw::Conformer* panel, uint32_t ms) {
    RunFor(ms, [panel] { return !fw::Conformer::IsWorkingState(panel->GetState()); });
}

// Moves the pointer to the middle of a button and presses and releases it there, as a user clicks.
void PressAtCentre(CWnd& button) {
    CRect client;
    button.GetClientRect(&client);
    const POINT at{client.Width() / 2, client.Height() / 2};
    fw::input::MoveTo(button.m_hWnd, at);
    fw::input::Press(button.m_hWnd, at);
    fw::input::Release(button.m_hWnd, at);
}

// A file dialog that no step answers is cancelled, as Escape would, and fails the step with its
// title: the program goes on as for a user who declined, and nothing waits for an answer.
std::string g_unanswered_dialog;
void AnswerUnexpectedFileDialogs() {
    fw::SetFileDialogAnswerer([](const fw::FileDialogRequest& request) -> std::optional<fw::FileDialogAnswer> {
        if (!g_unanswered_dialog.empty()) return fw::FileDialogAnswer{};
        std::string what = request.folder ? "to choose a folder" : request.open ? "to open a file" : "to save a file";
        if (!request.title.empty()) what += ", \"" + request.title + "\"";
        if (!request.file_name.empty()) what += ", proposing " + request.file_name;
        g_unanswered_dialog = "a file dialog that no step answers, " + what;
        return fw::FileDialogAnswer{};
    });
}

class Driver {
public:
    Driver() {
        AnswerUnexpectedFileDialogs();
        fw::SetMessageBoxAnswerer([this](const fw::MessageBoxRequest& request) -> std::optional<int> {
            if (_box_texts) {
                _box_texts->push_back("box: " + request.text);
            }
            // The make step's Yes to the panel's question before it replaces an older file.
            if (!_replace_yes.empty() && (request.type & MB_TYPEMASK) == MB_YESNOCANCEL &&
                request.text.size() >= _replace_yes.size() &&
                request.text.compare(request.text.size() - _replace_yes.size(), _replace_yes.size(), _replace_yes) == 0) {
                _told.push_back(request.text);
                return IDYES;
            }
            if (_answers.empty()) {
                if (_unexpected.empty()) _unexpected = request.text;
                return (request.type & MB_TYPEMASK) == MB_OK ? IDOK : IDCANCEL;
            }
            const int answer = _answers.front();
            _answers.pop_front();
            _told.push_back(request.text);
            return answer;
        });
    }
    ~Driver() {
        fw::SetMessageBoxAnswerer({});
        fw::SetFileDialogAnswerer({});
    }

    // No box and no file dialog is answered from here on: each one shows and waits for the user.
    void HandOver() {
        fw::SetMessageBoxAnswerer({});
        fw::SetFileDialogAnswerer({});
    }

    // Message boxes from here on show and wait for the keyboard or the mouse; a step that opens one
    // returns once it is answered and the step's work is over.
    std::string BoxesForTheUser() {
        fw::SetMessageBoxAnswerer({});
        return {};
    }

    // Runs one step; its result, or nothing.
    std::string Run(const Words& words) {
        const std::string& step = words[0];
        if (step == "answer") return Answer(Arg(words, 1, "an answer"));
        if (step == "user-boxes") return BoxesForTheUser();
        if (step == "messages") return Messages();
        if (step == "type") return Type(Arg(words, 1, "a text"));
        if (step == "open") return Open(Arg(words, 1, "a file"));
        if (step == "save") return Save(Arg(words, 1, "a file"));
        if (step == "export-xml") return ExportXml(Arg(words, 1, "a file"));
        if (step == "command")
            return CommandAnswered(Arg(words, 1, "a command id"), words.size() > 2 ? words[2] : "", words.size() > 3 ? words[3] : "");
        if (step == "menu")
            return Menu(Arg(words, 1, "a command id"), words.size() > 2 ? words[2] : "", words.size() > 3 ? words[3] : "");
        if (step == "menu-ids") return MenuIds();
        if (step == "press-all") return PressAll();
        if (step == "menu-all") return MenuAll();
        if (step == "context-all") return ContextAll(words);
        if (step == "undo") return Command("37000");
        if (step == "redo") return Command("37001");
        if (step == "album") return Album(Arg(words, 1, "a video file"));
        if (step == "add-scenes") return AddScenes(words);
        if (step == "transition")
            return AddTransition(Arg(words, 1, "a transition"), Arg(words, 2, "a scene number"), Arg(words, 3, "frames"));
        if (step == "title")
            return Title(Arg(words, 1, "a text"), Arg(words, 2, "a frame"), words.size() > 3 ? words[3] : "",
                         words.size() > 4 ? words[4] : "", words.size() > 5 ? words[5] : "",
                         words.size() > 6 ? words[6] : "");
        if (step == "edit-title")
            return EditTitle(Arg(words, 1, "a text"), Arg(words, 2, "a frame"), words.size() > 3 ? words[3] : "");
        if (step == "open-title") return OpenTitle(Arg(words, 1, "a frame"));
        if (step == "command-title") return CommandTitle(Arg(words, 1, "a command id"), Arg(words, 2, "a text"));
        if (step == "double-click-title")
            return EditTitle(Arg(words, 1, "a text"), Arg(words, 2, "a frame"), words.size() > 3 ? words[3] : "", true);
        if (step == "add") return Add(Arg(words, 1, "a file"), Arg(words, 2, "a track"), Arg(words, 3, "a frame"));
        if (step == "disc-menu") return DiscMenuStep(Arg(words, 1, "a menu name or -"), Arg(words, 2, "a frame"));
        if (step == "drag-scene") return DragScene(Arg(words, 1, "a scene number"));
        if (step == "drop-scene")
            return DropScene(Arg(words, 1, "a scene number"), Arg(words, 2, "a track"), Arg(words, 3, "a frame"),
                             words.size() > 4 ? words[4] : "");
        if (step == "drag-clip")
            return DragClip(Arg(words, 1, "a track"), Arg(words, 2, "a clip number"), Arg(words, 3, "a frame"),
                            words.size() > 4 ? words[4] : "");
        if (step == "board-drop")
            return BoardDrop(Arg(words, 1, "album or board"), Arg(words, 2, "a cell number"), Arg(words, 3, "a storyboard cell"),
                             Arg(words, 4, "middle or side"), Words(words.begin() + std::min<size_t>(5, words.size()), words.end()));
        if (step == "album-page") return AlbumPage(Arg(words, 1, "next or prev"));
        if (step == "album-tab") return AlbumTabStep(Arg(words, 1, "an album type"));
        if (step == "album-select") return AlbumSelect(Arg(words, 1, "a scene number"), words.size() > 2 ? words[2] : "");
        if (step == "comment") return Comment(Arg(words, 1, "a scene number"), Arg(words, 2, "a text"));
        if (step == "find-comment") return FindComment(Arg(words, 1, "words"), Arg(words, 2, "any or all"));
        if (step == "view") return View(Arg(words, 1, "storyboard, timeline or text"));
        if (step == "select") return Select(Arg(words, 1, "a track"), Arg(words, 2, "a clip number"));
        if (step == "trim" && words.size() == 4 && AllDigits(words[1]))
            return TrimScene(words[1], Arg(words, 2, "a source frame"), Arg(words, 3, "a source frame"));
        if (step == "trim") return Trim(Arg(words, 1, "start or end"), Arg(words, 2, "frames"));
        if (step == "effect") return Effect(Arg(words, 1, "an effect name"));
        if (step == "effects") return EffectNames(Arg(words, 1, "video or audio"));
        if (step == "capture")
            return CaptureStep(Arg(words, 1, "seconds"), words.size() > 2 ? words[2] : "", words.size() > 3 ? words[3] : "");
        if (step == "capture-format") return CaptureFormat(Arg(words, 1, "dv, mpeg or proxy"));
        if (step == "capture-counters") return CaptureCounters();
        if (step == "transport") return Transport(Arg(words, 1, "a transport button"), Arg(words, 2, "seconds"));
        if (step == "automovie") return AutoMovie(Arg(words, 1, "a style name"), Arg(words, 2, "a sound file"));
        if (step == "effect-value")
            return EffectValue(Arg(words, 1, "an effect name"), Arg(words, 2, "a parameter number"), Arg(words, 3, "a value"));
        if (step == "duration") return std::to_string(CurrentMovie().GetDuration());
        if (step == "wait") return Wait(Arg(words, 1, "seconds"));
        if (step == "screenshot") return Screenshot(Arg(words, 1, "a file"));
        if (step == "window") return WindowState(Arg(words, 1, "maximize, minimize or restore"));
        if (step == "create") return Create(Arg(words, 1, "a file"), Words(words.begin() + std::min<size_t>(2, words.size()), words.end()));
        if (step == "make-disc") {
            // The recorder, and `cancel=MILLISECONDS`: the panel's Cancel pressed that long after the start.
            // `progress`: the result ends with the player's bar and time left as they changed.
            std::string recorder;
            int cancel_ms = -1;
            bool progress = false;
            for (size_t i = 3; i < words.size(); ++i) {
                if (words[i].rfind("cancel=", 0) == 0)
                    cancel_ms = ParseMilliseconds(words[i].substr(7));
                else if (words[i] == "progress")
                    progress = true;
                else
                    recorder = words[i];
            }
            return MakeDisc(Arg(words, 1, "dvd, vcd or svcd"), Arg(words, 2, "a folder"), recorder, cancel_ms, progress);
        }
        if (step == "panel-size") return PanelSize();
        if (step == "make") return Make(Arg(words, 1, "dv, mjpeg, divx, mpeg:PRESET, wmv or rm"), Arg(words, 2, "a file"));
        if (step == "output") return Output(Arg(words, 1, "dv or screen"), words.size() > 2 ? words[2] : std::string());
        if (step == "seek") return Seek(Arg(words, 1, "a frame"));
        if (step == "picture") return Picture(Arg(words, 1, "a file"));
        if (step == "play") return Play(Arg(words, 1, "seconds"));
        if (step == "play-file") return PlayFile(Arg(words, 1, "a file"));
        if (step == "position") return std::to_string(ThePlayer().GetPosition());
        if (step == "caption") return Caption();
        if (step == "tool") return ToolStep(words);
        if (step == "key") return Key(words);
        if (step == "slider") return SliderStep(Arg(words, 1, "a control id"), Arg(words, 2, "a value"));
        if (step == "click") return Click(Arg(words, 1, "a control id"), words.size() > 2 ? words[2] : "");
        if (step == "video-click") return VideoClick(Arg(words, 1, "a fraction of the width"), Arg(words, 2, "a fraction of the height"));
        if (step == "line-drag")
            return LineDrag(Arg(words, 1, "a track"), Arg(words, 2, "a frame"), Arg(words, 3, "a frame"),
                            Arg(words, 4, "a value"));
        if (step == "edge-drag")
            return EdgeDrag(words);
        if (step == "timeline-step")
            return TimelineStep(Arg(words, 1, "scroll-left, scroll-right, zoom-in or zoom-out"), words.size() > 2 ? words[2] : "1");
        if (step == "pointer-sweep") return PointerSweep(Arg(words, 1, "a track"), Arg(words, 2, "a number of moves"));
        if (step == "set" || step == "sound" || step == "recorder") throw DriveError(step + " comes before every other step");
        throw DriveError("the step \"" + step + "\" is not available in this program");
    }

    // The simulated devices plugged in before the start; main owns them.
    using Devices = std::vector<std::unique_ptr<fw::test::SimulatedDevice>>;
    static Devices& PluggedDevices() { return *_devices; }
    static void SetDevices(Devices* devices) { _devices = devices; }

    // A box that no answer expected since the last step; empty when there was none.
    std::string TakeUnexpectedBox() {
        std::string box = std::exchange(_unexpected, {});
        if (!g_unanswered_dialog.empty()) box += (box.empty() ? "" : " | ") + std::exchange(g_unanswered_dialog, {});
        return box;
    }
    bool AnswersLeft() const { return !_answers.empty(); }

private:
    static fw::Movie& CurrentMovie() {
        fw::Movie* movie = fw::Movie::GetCurrent();
        if (!movie) throw DriveError("there is no movie");
        return *movie;
    }

    std::string Answer(const std::string& answer) {
        static const std::map<std::string, int> kAnswers = {{"yes", IDYES}, {"no", IDNO}, {"ok", IDOK}, {"cancel", IDCANCEL}};
        const auto found = kAnswers.find(answer);
        if (found == kAnswers.end()) throw DriveError("answer yes, no, ok or cancel, not \"" + answer + "\"");
        _answers.push_back(found->second);
        return {};
    }

    // The texts of the message boxes that `answer` steps answered since the last look, one line.
    std::string Messages() {
        std::string texts;
        for (std::string text : std::exchange(_told, {})) {
            for (char& c : text)
                if (c == '\n' || c == '\r') c = ' ';
            texts += (texts.empty() ? "" : " | ") + text;
        }
        return texts;
    }

    // The text goes into the field that has the focus in the next dialog a step answers.
    std::string Type(const std::string& text) {
        _typed = text;
        return {};
    }

    // A path as the program is given it: relative ones are taken from the folder the driver started in.
    static std::string FullPath(const std::string& path) {
        if (path.empty()) return path;
        std::error_code error;
        const std::filesystem::path full = std::filesystem::absolute(path, error);
        return error ? path : full.lexically_normal().string();
    }

    std::string Open(const std::string& given) {
        const std::string path = FullPath(given);
        fw::KestovaApp* app = fw::GetApp();
        app->OpenDocumentFile(path);
        if (CurrentMovie().GetPathName() != path && !path.empty()) throw DriveError("the movie " + given + " did not open");
        return {};
    }

    std::string Save(const std::string& path) {
        if (!CurrentMovie().DoSave(path, TRUE)) throw DriveError("the movie could not be saved as " + path);
        return {};
    }

    std::string ExportXml(const std::string& path) {
        if (!CurrentMovie().SaveToXml(path, false, false)) throw DriveError("the movie could not be written as XML to " + path);
        return {};
    }

    std::string Command(const std::string& id_text) {
        if (!AllDigits(id_text)) throw DriveError("a command id is a number: " + id_text);
        CWnd* main = AfxGetMainWnd();
        if (!main || !main->m_hWnd) throw DriveError("there is no main window");
        main->SendMessage(WM_COMMAND, static_cast<WPARAM>(std::stoul(id_text)), 0);
        fw::PumpPending();
        return {};
    }

    // Opens the menu of the menu bar that holds command `id`, which brings its entries up to date,
    // and chooses the entry unless it is grey; false when it is. `text` is the entry as it showed.
    // With PUMP_AFTER false the command's own messages are left queued, so that the state it leaves
    // can be read before a timer moves it on.
    static bool ChooseMenuEntry(UINT id, std::string* text = nullptr, bool pump_after = true) {
        CWnd* main = AfxGetMainWnd();
        if (!main || !main->m_hWnd) throw DriveError("there is no main window");
        CMenu* bar = main->GetMenu();
        if (!bar) throw DriveError("the main window has no menu bar");
        for (UINT index = 0; index < bar->GetMenuItemCount(); ++index) {
            CMenu* popup = bar->GetSubMenu(static_cast<int>(index));
            if (!popup || popup->GetMenuState(id, MF_BYCOMMAND) == UINT(-1)) continue;
            main->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup->m_hMenu), MAKELPARAM(static_cast<int>(index), FALSE));
            fw::PumpPending();
            if (text) *text = popup->GetMenuString(id, MF_BYCOMMAND);
            if (popup->GetMenuState(id, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) return false;
            main->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), 0);
            if (pump_after) fw::PumpPending();
            return true;
        }
        throw DriveError("no menu of the menu bar holds the command " + std::to_string(id));
    }

    // The commands of the main menu bar as it is now, menu by menu, its submenus in their place.
    static std::string MenuIds() {
        CWnd* main = AfxGetMainWnd();
        if (!main || !main->m_hWnd) throw DriveError("there is no main window");
        CMenu* bar = main->GetMenu();
        if (!bar) throw DriveError("the main window has no menu bar");
        std::string ids;
        std::function<void(const CMenu&)> walk = [&](const CMenu& menu) {
            for (UINT index = 0; index < menu.GetMenuItemCount(); ++index) {
                if (CMenu* popup = menu.GetSubMenu(static_cast<int>(index))) {
                    walk(*popup);
                } else if (const UINT id = menu.GetMenuItemID(static_cast<int>(index)); id != 0 && id != UINT(-1)) {
                    ids += (ids.empty() ? "" : " ") + std::to_string(id);
                }
            }
        };
        walk(*bar);
        return ids;
    }

    // Runs `work` while a dialog that it opens is answered with BUTTON (ok or cancel), once it is the
    // active window, from the loop it runs; a file dialog is cancelled. With SHOT, the picture of the
    // dialog is saved there before the answer. Result: what `work` returned; the captions of the
    // windows answered are added to `captions`.
    static bool Answering(const std::string& button, const std::string& shot, const std::function<bool()>& work,
                          std::vector<std::string>& captions,
                          std::shared_ptr<std::vector<std::string>> texts = nullptr) {
        if (!button.empty() && button != "ok" && button != "cancel")
            throw DriveError("a dialog is answered with ok or cancel, not " + button);
        if (!shot.empty() && button.empty()) throw DriveError("a dialog's picture is saved only when it is answered");
        if (button.empty()) return work();
        // A check still queued when the work is over answers nothing.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        auto seen = std::make_shared<std::vector<std::string>>();
        const WPARAM answer = button == "ok" ? IDOK : IDCANCEL;
        const std::string typed = std::exchange(_typed, {});
        std::jthread answerer([answer, answered, seen, shot, typed, texts](std::stop_token stop) {
            while (!stop.stop_requested() && !answered->load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                fw::RunOnUiThread([answered, answer, seen, shot, typed, texts] {
                    CWnd* active = CWnd::GetActiveWindow();
                    if (answered->load() || !active || active == AfxGetMainWnd()) return;
                    answered->store(true);
                    if (texts) {
                        texts->push_back(active->GetWindowText());
                        ::EnumChildWindows(active->m_hWnd, [&texts](HWND h) {
                            if (::IsWindowVisible(h)) texts->push_back(CWnd::FromHandle(h)->GetWindowText());
                            return true;
                        });
                    }
                    if (CWnd* field = typed.empty() ? nullptr : CWnd::GetFocus(); field && field != active)
                        field->SetWindowText(typed);
                    if (!shot.empty()) {
                        seen->push_back(active->GetWindowText());
                        fw::ui::SaveWindowPicture(active->m_hWnd, shot);
                    }
                    active->PostMessage(WM_COMMAND, answer, 0);
                });
            }
        });
        fw::SetFileDialogAnswerer([seen](const fw::FileDialogRequest& request) -> std::optional<fw::FileDialogAnswer> {
            seen->push_back("file: " + request.title);
            return fw::FileDialogAnswer{};
        });
        bool result = false;
        try {
            result = work();
        } catch (...) {
            AnswerUnexpectedFileDialogs();
            throw;
        }
        answerer = {};
        answered->store(true);
        AnswerUnexpectedFileDialogs();
        captions.insert(captions.end(), seen->begin(), seen->end());
        return result;
    }

    // Chooses an entry of the main menu bar as a user does: its menu opens, which brings its entries
    // up to date, and a grey entry cannot be chosen. A dialog that the entry opens is answered with
    // BUTTON (ok or cancel), and a file dialog is cancelled; with SHOT, the picture of the dialog is
    // saved there before the answer. Result: "grey", or the clips of the movie and
    // the scenes of the scenes album after the command; then the entry's text as it showed; with
    // SHOT, the caption of each window answered.
    std::string Menu(const std::string& id_text, const std::string& button, const std::string& shot) {
        if (!AllDigits(id_text)) throw DriveError("a command id is a number: " + id_text);
        const UINT id = static_cast<UINT>(std::stoul(id_text));
        std::string text;
        std::vector<std::string> captions;
        const bool chosen = Answering(button, shot, [id, &text] { return ChooseMenuEntry(id, &text); }, captions);
        if (!chosen) return "grey | " + text;
        const fw::ClipList* scenes = fw::GetViewState().GetSceneList();
        std::string result = "clips " + std::to_string(CurrentMovie().GetClipList()->GetCount()) + " scenes " +
                             std::to_string(scenes ? scenes->GetCount() : 0) + " | " + text;
        if (!shot.empty())
            for (const std::string& caption : captions) result += " | " + caption;
        return result;
    }

    // Sends a command to the main window as a key or a button does; a dialog it opens is answered
    // with BUTTON and pictured in SHOT as the menu step does. Result, with SHOT: the captions of the
    // windows answered.
    std::string CommandAnswered(const std::string& id_text, const std::string& button, const std::string& shot) {
        std::vector<std::string> captions;
        Answering(button, shot, [this, &id_text] { return Command(id_text), true; }, captions);
        std::string result;
        for (const std::string& caption : captions) result += (result.empty() ? "" : " | ") + caption;
        return result;
    }

    // Moves the start or the end of the selected clip by a number of frames, as a drag of its edge
    // does; result: the clip's mark-in and duration.
    std::string Trim(const std::string& edge, const std::string& frames_text) {
        if (edge != "start" && edge != "end") throw DriveError("trim takes start or end, not " + edge);
        const bool negative = !frames_text.empty() && frames_text[0] == '-';
        const std::string digits = negative ? frames_text.substr(1) : frames_text;
        if (digits.empty() || !AllDigits(digits)) throw DriveError("trim takes a number of frames: " + frames_text);
        const fw::Timecode delta = std::stoi(frames_text);
        fw::ClipList& list = *CurrentMovie().GetClipList();
        fw::Clip* clip = list.GetFirstSelected(false);
        if (!clip) throw DriveError("no clip is selected");
        int32_t index = 0;
        for (const fw::RefPtr<fw::Clip>& c : list.Clips()) {
            if (c.Get() == clip) break;
            ++index;
        }
        if (edge == "start") {
            fw::TrimStartCommand command(clip->GetStart(false), delta, index, false);
            if (!command.IsEnabled()) throw DriveError("the clip's start cannot move by " + frames_text);
            command.Execute(true);
        } else {
            fw::TrimEndCommand command(clip->GetEnd(false), delta, index, false);
            if (!command.IsEnabled()) throw DriveError("the clip's end cannot move by " + frames_text);
            command.Execute(true);
        }
        fw::PumpPending();
        // A trim may put a new clip, selected, in the place of the old one, which is gone.
        clip = list.GetFirstSelected(false);
        if (!clip) throw DriveError("no clip is selected after the trim");
        return std::to_string(clip->GetMarkIn().GetValue()) + " " + std::to_string(clip->GetDuration(false).GetValue());
    }

    // Keeps source frames IN up to, not including, OUT of main-track scene N, as drags of its two
    // edges do; result: the scene's mark-in and duration.
    std::string TrimScene(const std::string& number_text, const std::string& in_text, const std::string& out_text) {
        if (!AllDigits(in_text) || !AllDigits(out_text)) throw DriveError("trim takes source frames: " + in_text + " " + out_text);
        const long wanted = std::stol(number_text);
        const int32_t in = std::stoi(in_text), out = std::stoi(out_text);
        if (in < 0 || out <= in) throw DriveError("trim keeps at least one frame: " + in_text + " up to " + out_text);
        // The scene and its index over all tracks, found again after each edge has moved.
        auto scene = [&](int32_t* index) -> fw::Clip* {
            long on_track = 0;
            *index = 0;
            for (const fw::RefPtr<fw::Clip>& clip : CurrentMovie().GetClipList()->Clips()) {
                if (clip->GetTrack() == fw::track::kVideo1 && !clip->IsTransition() && on_track++ == wanted) return clip.Get();
                ++*index;
            }
            throw DriveError("the main track has no scene " + number_text);
        };
        // A drag of an edge starts with a press on the scene, which selects it alone: the end's
        // trim takes the selected clip as the one it moves.
        auto press = [](fw::Clip* clip, int32_t index) {
            if (CurrentMovie().GetClipList()->GetFirstSelected(false) == clip) return;
            fw::MovieSelectViaMouseCommand(index, 0, -1).Execute(true);
            fw::PumpPending();
        };
        auto move_start = [&] {
            int32_t index = 0;
            fw::Clip* clip = scene(&index);
            press(clip, index);
            const fw::Timecode delta = in - clip->GetMarkIn().GetValue();
            if (delta == 0) return;
            fw::TrimStartCommand command(clip->GetStart(false), delta, index, false);
            if (!command.IsEnabled()) throw DriveError("scene " + number_text + " cannot start at source frame " + in_text);
            command.Execute(true);
            fw::PumpPending();
        };
        auto move_end = [&] {
            int32_t index = 0;
            fw::Clip* clip = scene(&index);
            press(clip, index);
            const fw::Timecode delta = out - (clip->GetMarkIn().GetValue() + clip->GetDuration(false).GetValue());
            if (delta == 0) return;
            fw::TrimEndCommand command(clip->GetEnd(false), delta, index, false);
            if (!command.IsEnabled()) throw DriveError("scene " + number_text + " cannot end at source frame " + out_text);
            command.Execute(true);
            fw::PumpPending();
        };
        int32_t index = 0;
        const fw::Clip* before = scene(&index);
        // The end moves first when the kept frames lie beyond the scene's end, so that the start never passes it.
        if (out > before->GetMarkIn().GetValue() + before->GetDuration(false).GetValue()) {
            move_end();
            move_start();
        } else {
            move_start();
            move_end();
        }
        const fw::Clip* after = scene(&index);
        const int32_t mark_in = after->GetMarkIn().GetValue(), duration = after->GetDuration(false).GetValue();
        if (mark_in != in || mark_in + duration != out)
            throw DriveError("scene " + number_text + " keeps source frames " + std::to_string(mark_in) + " up to " +
                             std::to_string(mark_in + duration));
        return std::to_string(mark_in) + " " + std::to_string(duration);
    }

    // The registered effect of that name.
    static fw::EffectType* EffectNamed(const std::string& name) {
        fw::EffectType* type = fw::GetEffectManager()->FindTypeByName(name);
        if (type == nullptr) throw DriveError("no effect is called " + name);
        return type;
    }

    // Adds the effect to the selected clips, as the effect browser's Add does.
    std::string Effect(const std::string& name) {
        fw::AddEffectCommand(EffectNamed(name)).Execute(true, false);
        fw::PumpPending();
        return {};
    }

    // The effects that the effect browser offers for video or for sound, in the manager's order,
    // separated by "|".
    static std::string EffectNames(const std::string& kind) {
        if (kind != "video" && kind != "audio") throw DriveError("effects are video or audio: " + kind);
        std::string names;
        fw::EffectManager* manager = fw::GetEffectManager();
        for (int index = 0; index < manager->GetTypeCount(); ++index) {
            const fw::EffectType* type = manager->GetTypeAt(index);
            if ((type->GetFlags() & fw::kEffectAnalysisProducer) != 0 || type->IsAudio() != (kind == "audio")) continue;
            names += (names.empty() ? "" : "|") + type->GetName();
        }
        return names;
    }

    // Sets one parameter of the effect on the selected clips, keeping its type.
    std::string EffectValue(const std::string& name, const std::string& index_text, const std::string& value_text) {
        fw::EffectType* type = EffectNamed(name);
        if (!AllDigits(index_text)) throw DriveError("a parameter number is a number: " + index_text);
        const int index = std::stoi(index_text);
        auto info = fw::GetEffectParameterInfo(*type, index);
        if (!info) throw DriveError(name + " has no parameter " + index_text);
        COleVariant value(info->fallback);
        const double number = std::strtod(value_text.c_str(), nullptr);
        if (value.vt == VT_I4)
            value.lVal = LONG(std::strtol(value_text.c_str(), nullptr, 0));
        else if (value.vt == VT_R4)
            value.fltVal = float(number);
        else
            value.dblVal = number;
        fw::ModifyEffectCommand(type, 0, 0, index, value).Execute(true, false);
        fw::PumpPending();
        return {};
    }

    // Selects the clip with that number (from 0) on the track, as a click on it does. A clip that the
    // shown view does not draw (an overlay or sound clip in the storyboard) is clicked in the timeline.
    std::string Select(const std::string& track_name, const std::string& number_text) {
        int32_t track = 0;
        if (!fw::TrackInfo::ParseTrackName(track_name, track)) throw DriveError("no such track: " + track_name);
        if (!AllDigits(number_text)) throw DriveError("a clip number is a number: " + number_text);
        const long wanted = std::stol(number_text);
        fw::ClipList* list = CurrentMovie().GetClipList();
        int32_t index = 0, on_track = 0;
        for (const auto& each : list->Clips()) {
            if (each->GetTrack() == track && on_track++ == wanted) {
                fw::RefPtr<fw::Clip> clip = each.Get();
                for (int attempt = 0; attempt < 2; ++attempt) {
                    fw::MovieSelectViaMouseCommand command(index, 0, -1);
                    command.Execute(true);
                    fw::PumpPending();
                    if (clip->IsSelected()) return {};
                    if (attempt == 0) View("timeline");
                }
                throw DriveError("the clip " + number_text + " on " + track_name + " cannot be selected");
            }
            ++index;
        }
        throw DriveError("the track " + track_name + " has no clip " + number_text);
    }

    // The main menu's three view commands.
    // Opens a video in the scenes album as the program's open does; the number of its scenes.
    // Captures through the capture window: into `file`, or the name the window offers, for so many
    // seconds; the scenes album's scenes of the capture.
    // With `cancel`, the rendering that follows the capture of a transcoded format is cancelled in its
    // progress dialog as soon as that shows, as its Cancel button does.
    std::string CaptureStep(const std::string& seconds_text, const std::string& file, const std::string& option) {
        if (!AllDigits(seconds_text) || seconds_text.empty()) throw DriveError("capture takes whole seconds: " + seconds_text);
        // "unplug:S": the device is pulled out S seconds after the capture began; "stop:MS": the capture
        // window's Stop button, pressed as the pointer presses it, that many milliseconds after it began
        // (the menus are locked while a capture runs).
        const bool unplug = option.rfind("unplug:", 0) == 0 && AllDigits(option.substr(7)) && option.size() > 7;
        const bool stop = option.rfind("stop:", 0) == 0 && AllDigits(option.substr(5)) && option.size() > 5;
        if (!option.empty() && option != "cancel" && !unplug && !stop)
            throw DriveError("capture takes cancel, unplug:SECONDS or stop:MILLISECONDS after the file, not " + option);
        const uint32_t unplug_ms = unplug ? uint32_t(std::stoul(option.substr(7))) * 1000 : 0;
        const uint32_t stop_ms = stop ? uint32_t(std::stoul(option.substr(5))) : 0;
        const int seconds = std::stoi(seconds_text);
        fw::KestovaApp* app = fw::GetApp();
        fw::KestovaView* view = app ? app->GetMainView() : nullptr;
        if (!view) throw DriveError("there is no main view");
        if (app->GetMode() != fw::KestovaApp::kCaptureMode) Command(std::to_string(fw::ids::kCommandCaptureMode));
        fw::CaptureWnd* window = view->GetCaptureWnd(true);
        if (!window || !window->GetSafeHwnd()) throw DriveError("there is no capture window");
        const uint32_t opened = timeGetTime();
        while (!window->IsDeviceAllocated() && timeGetTime() - opened < 10000) RunFor(50);
        if (!window->IsDeviceAllocated()) throw DriveError("the capture device did not open");
        struct Answer : fw::CaptureWnd::Questions {
            bool AskCapture(fw::CaptureWnd&, std::string& path, int& max_seconds) override {
                if (!file.empty()) path = file;
                max_seconds = seconds;
                return true;
            }
            std::string file;
            int seconds = 0;
        } answer;
        answer.file = file;
        answer.seconds = seconds;
        window->SetQuestions(&answer);
        const bool started = window->BeginCapture();
        window->SetQuestions(nullptr);
        if (!started || window->GetState() != fw::CaptureWnd::kCapturing) throw DriveError("the capture did not start");
        auto cancelled = std::make_shared<bool>(option != "cancel");
        if (!*cancelled) CancelProgress(cancelled);
        const uint32_t start = timeGetTime();
        bool unplugged = false, stopped = false;
        while (window->GetState() == fw::CaptureWnd::kCapturing || window->GetState() == fw::CaptureWnd::kStopped) {
            if (timeGetTime() - start > static_cast<uint32_t>(seconds + 60) * 1000) throw DriveError("the capture did not end");
            if (unplug && !unplugged && timeGetTime() - start >= unplug_ms) {
                for (const auto& device : PluggedDevices()) device->Unplug();
                unplugged = true;
            }
            if (stop && !stopped && timeGetTime() - start >= stop_ms && window->GetState() == fw::CaptureWnd::kCapturing) {
                PressStopCapture(*window);
                stopped = true;
            }
            RunFor(stop && !stopped ? 10 : 50);
        }
        if (unplug && !unplugged) throw DriveError("the capture ended before the device was unplugged");
        if (stop && !stopped) throw DriveError("the capture ended before Stop capture was chosen");
        RunFor(200);
        if (!*cancelled) {
            *cancelled = true;
            throw DriveError("the capture showed no progress to cancel");
        }
        fw::ClipList* scenes = fw::GetViewState().GetSceneList();
        if (!scenes) throw DriveError("there is no scenes album");
        return std::to_string(scenes->GetCount());
    }

    // Presses the capture window's Stop button as the pointer does; a window without one (a capture
    // card's) is given its Stop capture command as that button gives it.
    static void PressStopCapture(fw::CaptureWnd& window) {
        auto* dv = dynamic_cast<fw::CaptureWndDV*>(&window);
        fw::SpaceGauge* gauge = dv ? dv->GetSpaceGauge() : nullptr;
        CWnd* button = gauge && gauge->m_hWnd ? gauge->GetDlgItem(static_cast<int>(fw::SpaceGauge::kStopButton)) : nullptr;
        if (!button || !button->m_hWnd) {
            window.SendMessage(WM_COMMAND, fw::ids::kCommandStopCapture, 0);
            return;
        }
        if (!button->IsWindowVisible() || !button->IsWindowEnabled())
            throw DriveError("the capture window's Stop button cannot be pressed while the capture runs");
        PressAtCentre(*button);
    }

    // The capture window's counters as the player last showed them during the capture: the frames
    // and the frames dropped.
    std::string CaptureCounters() {
        fw::KestovaApp* app = fw::GetApp();
        fw::KestovaView* view = app ? app->GetMainView() : nullptr;
        fw::CaptureWnd* window = view ? view->GetCaptureWnd(false) : nullptr;
        if (!window) throw DriveError("there is no capture window");
        return std::to_string(window->GetCapturedShown()) + " " + std::to_string(window->GetDroppedShown());
    }

    // Presses Cancel of the progress dialog that is shown next, in whichever loop runs then; sets
    // `done` once pressed. Setting it from outside ends the watch.
    static void CancelProgress(std::shared_ptr<bool> done) {
        fw::RunOnUiThread([done] {
            if (*done) return;
            CWnd* active = CWnd::FromHandlePermanent(::GetActiveWindow());
            if (auto* dialog = dynamic_cast<fw::ProgressDlg*>(active)) {
                CWnd* button = dialog->GetDlgItem(IDCANCEL);
                if (button && button->m_hWnd && button->IsWindowEnabled()) {
                    CRect client;
                    button->GetClientRect(&client);
                    const POINT at{client.Width() / 2, client.Height() / 2};
                    fw::input::Press(button->m_hWnd, at);
                    fw::input::Release(button->m_hWnd, at);
                } else {
                    dialog->PostMessage(WM_COMMAND, IDCANCEL, 0);
                }
                *done = true;
                return;
            }
            Sleep(5);  // the watch yields to the capture's threads between two looks
            CancelProgress(done);
        });
    }

    // Presses the DV capture window's format button of that kind (dv, mpeg or proxy) as the pointer
    // does; the result: 1 when it is then checked.
    std::string CaptureFormat(const std::string& kind) {
        static const std::map<std::string, UINT> kFormatIds{{"dv", fw::SpaceGauge::kDvButton},
                                                           {"mpeg", fw::SpaceGauge::kMpegButton},
                                                           {"proxy", fw::SpaceGauge::kPreviewButton}};
        const auto found = kFormatIds.find(kind);
        if (found == kFormatIds.end()) throw DriveError("no capture format " + kind);
        fw::KestovaApp* app = fw::GetApp();
        fw::KestovaView* view = app ? app->GetMainView() : nullptr;
        if (!view) throw DriveError("there is no main view");
        if (app->GetMode() != fw::KestovaApp::kCaptureMode) Command(std::to_string(fw::ids::kCommandCaptureMode));
        auto* window = dynamic_cast<fw::CaptureWndDV*>(view->GetCaptureWnd(true));
        fw::SpaceGauge* gauge = window ? window->GetSpaceGauge() : nullptr;
        if (!gauge || !gauge->m_hWnd) throw DriveError("the capture window shows no format buttons");
        const uint32_t opened = timeGetTime();
        while (!window->IsDeviceAllocated() && timeGetTime() - opened < 10000) RunFor(50);
        CWnd* button = gauge->GetDlgItem(static_cast<int>(found->second));
        if (!button || !button->m_hWnd || !button->IsWindowVisible() || !button->IsWindowEnabled())
            throw DriveError("the " + kind + " format button cannot be pressed");
        PressAtCentre(*button);
        RunFor(500);
        auto* dib = dynamic_cast<fw::DibButton*>(button);
        return dib && dib->IsChecked() ? "1" : "0";
    }

    // Presses a button of the capture window's camcorder control as the pointer does (stop, play,
    // pause, rewind or forward) and lets the program run for so many seconds; the time code the
    // control then shows.
    std::string Transport(const std::string& button_name, const std::string& seconds_text) {
        static const std::map<std::string, UINT> kButtonIds{{"stop", fw::CamcorderCtrl::kStop},
                                                           {"play", fw::CamcorderCtrl::kPlay},
                                                           {"pause", fw::CamcorderCtrl::kPause},
                                                           {"rewind", fw::CamcorderCtrl::kRewind},
                                                           {"forward", fw::CamcorderCtrl::kFastForward}};
        const auto found = kButtonIds.find(button_name);
        if (found == kButtonIds.end()) throw DriveError("no transport button " + button_name);
        if (!AllDigits(seconds_text) || seconds_text.empty()) throw DriveError("transport takes whole seconds: " + seconds_text);
        fw::KestovaApp* app = fw::GetApp();
        fw::KestovaView* view = app ? app->GetMainView() : nullptr;
        if (!view) throw DriveError("there is no main view");
        if (app->GetMode() != fw::KestovaApp::kCaptureMode) Command(std::to_string(fw::ids::kCommandCaptureMode));
        auto* window = dynamic_cast<fw::CaptureWndDV*>(view->GetCaptureWnd(true));
        fw::CamcorderCtrl* camcorder = window ? window->GetCamcorder() : nullptr;
        if (!camcorder || !camcorder->m_hWnd) throw DriveError("the capture window shows no camcorder control");
        CWnd* button = camcorder->GetDlgItem(static_cast<int>(found->second));
        if (!button || !button->m_hWnd || !button->IsWindowEnabled()) throw DriveError("the " + button_name + " button cannot be pressed");
        PressAtCentre(*button);
        RunFor(static_cast<uint32_t>(std::stoi(seconds_text)) * 1000 + 300);
        return camcorder->ShownTimecode();
    }

    std::string Album(const std::string& path) {
        if (!std::filesystem::is_regular_file(path)) throw DriveError("there is no video " + path + " for the scenes album");
        fw::TapeAlbumOpenCommand command(path);
        command.Execute(true, false);
        fw::ViewState& view = fw::GetViewState();
        fw::ClipList* scenes = view.GetSceneList();
        if (!scenes) throw DriveError("there is no scenes album");
        if (view.GetTapeName() != path) throw DriveError("the video " + path + " did not open in the scenes album");
        return std::to_string(scenes->GetCount());
    }

    static fw::TapeAlbum& TheTapePage() {
        auto* library = dynamic_cast<fw::Library*>(fw::GetLibraryPanel());
        fw::TapeAlbum* page = library ? library->GetTapeAlbum() : nullptr;
        if (!page || !page->m_hWnd) throw DriveError("there is no scenes album");
        return *page;
    }

    // Runs the steps one for each turn of whichever loop runs, a drag's own loop included.
    static void Queue(std::vector<std::function<void()>> steps, std::shared_ptr<bool> done) {
        auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
        auto index = std::make_shared<size_t>(0);
        auto next = std::make_shared<std::function<void()>>();
        *next = [shared, index, next, done] {
            if (*index >= shared->size()) {
                *done = true;
                *next = nullptr;
                return;
            }
            (*shared)[(*index)++]();
            fw::RunOnUiThread(*next);
        };
        fw::RunOnUiThread(*next);
    }

    // Drags album scene N (from 0) with the pointer from its cell on the album page shown onto the
    // storyboard, after its last cell, as a user does; the number of clips on the main track.
    std::string DragScene(const std::string& number) {
        if (!AllDigits(number)) throw DriveError("a scene number is a number: " + number);
        fw::TapeAlbum& page = TheTapePage();
        const int scene = std::stoi(number);
        fw::AlbumSnapshot* cell = nullptr;
        for (int i = 0; i < fw::Album::kMostCells && !cell; ++i)
            if (fw::AlbumSnapshot* c = page.GetCell(i); c && c->GetClip() && c->GetIndex() == scene) cell = c;
        if (!cell || !cell->m_hWnd || !cell->IsWindowVisible())
            throw DriveError("scene " + number + " is not on the album page shown");
        fw::SnapshotView* board = fw::GetCurrentSnapshotView();
        if (!board || !board->m_hWnd || !board->IsWindowVisible()) throw DriveError("the storyboard is not shown");
        const RECT from_cell = cell->GetThumbnailRect();
        const POINT from{(from_cell.left + from_cell.right) / 2, (from_cell.top + from_cell.bottom) / 2};
        const int shown = board->GetItemCount() - board->GetFirstVisible();
        const RECT to_cell = board->GetCellRect(std::clamp(shown, 0, std::max(0, board->GetCellCount() - 1)));
        const POINT to{(to_cell.left + to_cell.right) / 2, (to_cell.top + to_cell.bottom) / 2};
        const HWND source = cell->m_hWnd, target = board->m_hWnd;
        fw::Movie& movie = CurrentMovie();
        const size_t before = movie.GetClipList()->GetCount();
        auto done = std::make_shared<bool>(false);
        // Past the start rectangle, then in steps over the storyboard, then the release.
        std::vector<std::function<void()>> gesture{[=] { fw::input::MoveTo(source, POINT{from.x + 12, from.y + 12}); }};
        for (int step = 1; step <= 4; ++step)
            gesture.push_back([=] {
                fw::input::MoveTo(target, POINT{to.x, to.y - (4 - step) * 6});
            });
        gesture.push_back([=] { fw::input::Release(target, to); });
        fw::input::MoveTo(source, from);
        fw::PumpPending();
        Queue(std::move(gesture), done);
        fw::input::Press(source, from);
        const uint32_t start = timeGetTime();
        while (!*done && timeGetTime() - start < 5000) RunFor(20);
        RunFor(100);
        if (!*done) throw DriveError("the drag did not end");
        if (movie.GetClipList()->GetCount() == before) throw DriveError("the storyboard took nothing from the drag");
        size_t on_main = 0;
        for (const fw::RefPtr<fw::Clip>& clip : movie.GetClipList()->Clips())
            if (clip->GetTrack() == fw::track::kVideo1) ++on_main;
        return std::to_string(on_main);
    }

    // The timeline's row of a track, shown.
    static fw::Track& ShownRow(const std::string& track_name, int32_t& track) {
        if (!fw::TrackInfo::ParseTrackName(track_name, track)) throw DriveError("no such track: " + track_name);
        fw::Timeline* timeline = fw::Timeline::GetCurrent(false);
        fw::Track* row = timeline ? timeline->GetTrackWnd(track) : nullptr;
        if (!row || !row->m_hWnd || !row->IsWindowVisible()) throw DriveError("the timeline does not show " + track_name);
        return *row;
    }

    // Runs a drag that a press at `from` in `source` starts: past the start rectangle, in steps
    // to `to` in `target`, then the release; with `picture` the window is saved before the release,
    // and `seen` runs then.
    void Drag(HWND source, POINT from, HWND target, POINT to, const std::string& picture, bool copy,
              std::function<void()> seen = {}) {
        auto done = std::make_shared<bool>(false);
        CWnd* main = AfxGetMainWnd();
        const HWND main_window = main ? main->m_hWnd : nullptr;
        std::vector<std::function<void()>> gesture{[=] { fw::input::MoveTo(source, POINT{from.x + 14, from.y + 14}); }};
        for (int step = 1; step <= 4; ++step)
            gesture.push_back([=] { fw::input::MoveTo(target, POINT{to.x - (4 - step) * 6, to.y}); });
        if (!picture.empty())
            gesture.push_back([=] {
                if (main_window) fw::ui::SaveWindowPicture(main_window, picture);
                if (seen) seen();
            });
        gesture.push_back([=] { fw::input::Release(target, to); });
        fw::input::MoveTo(source, from);
        fw::PumpPending();
        Queue(std::move(gesture), done);
        if (copy) fw::input::KeyDown(VK_CONTROL);
        fw::input::Press(source, from);
        const uint32_t start = timeGetTime();
        while (!*done && timeGetTime() - start < 5000) RunFor(20);
        if (copy) fw::input::KeyUp(VK_CONTROL);
        RunFor(100);
        if (!*done) throw DriveError("the drag did not end");
    }

    // A track's clips in order, each as START@MARK-IN.
    static std::string Starts(int32_t track) {
        std::string starts;
        for (const fw::RefPtr<fw::Clip>& clip : CurrentMovie().GetClipList()->Clips())
            if (clip->GetTrack() == track)
                starts += (starts.empty() ? "" : " ") + std::to_string(clip->GetStart(false).GetValue()) + "@" +
                          std::to_string(clip->GetMarkIn().GetValue());
        return starts;
    }

    // Drags a scene of the album page shown onto a timeline row at a frame; with PICTURE the window
    // is saved while the drop marks show. Result: the row's clips as START@MARK-IN, then the movie's
    // picture-size and frame-rate notice states (0 none, 1 pending, 2 shown).
    std::string DropScene(const std::string& number, const std::string& track_name, const std::string& frame,
                          const std::string& picture) {
        if (!AllDigits(number) || !AllDigits(frame)) throw DriveError("drop-scene takes a scene number, a track and a frame");
        fw::TapeAlbum& page = TheTapePage();
        fw::AlbumSnapshot* cell = nullptr;
        for (int i = 0; i < fw::Album::kMostCells && !cell; ++i)
            if (fw::AlbumSnapshot* c = page.GetCell(i); c && c->GetClip() && c->GetIndex() == std::stoi(number)) cell = c;
        if (!cell || !cell->m_hWnd || !cell->IsWindowVisible())
            throw DriveError("scene " + number + " is not on the album page shown");
        int32_t track = 0;
        fw::Track& row = ShownRow(track_name, track);
        const RECT from_cell = cell->GetThumbnailRect();
        const POINT from{(from_cell.left + from_cell.right) / 2, (from_cell.top + from_cell.bottom) / 2};
        RECT client{};
        row.GetClientRect(&client);
        const POINT to{row.TimeToX(std::stoi(frame)), client.bottom / 2};
        Drag(cell->m_hWnd, from, row.m_hWnd, to, picture, false);
        fw::Movie& movie = CurrentMovie();
        return Starts(track) + " notices " + std::to_string(movie.GetWarningState(0)) + " " +
               std::to_string(movie.GetWarningState(1));
    }

    // Drags clip N of a timeline row, by its middle, so that it starts at a frame (on the same
    // row); "ctrl" holds Control (a copy). Result: the row's clips as START@MARK-IN.
    std::string DragClip(const std::string& track_name, const std::string& number, const std::string& frame,
                         const std::string& modifier) {
        if (!AllDigits(number) || !AllDigits(frame) || (!modifier.empty() && modifier != "ctrl"))
            throw DriveError("drag-clip takes a track, a clip number, a frame and maybe ctrl");
        int32_t track = 0;
        fw::Track& row = ShownRow(track_name, track);
        fw::Clip* clip = nullptr;
        int on_track = 0;
        for (const fw::RefPtr<fw::Clip>& each : CurrentMovie().GetClipList()->Clips())
            if (each->GetTrack() == track && on_track++ == std::stoi(number)) clip = each.Get();
        if (!clip) throw DriveError("the track " + track_name + " has no clip " + number);
        const RECT r = row.GetClipRect(*clip);
        const POINT from{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        const POINT to{from.x + row.TimeToX(std::stoi(frame)) - r.left, from.y};
        Drag(row.m_hWnd, from, row.m_hWnd, to, "", modifier == "ctrl");
        return Starts(track);
    }

    // Drags a cell onto storyboard cell TO: from the album page shown ("album", its item N) or from the
    // storyboard ("board", its cell N), to the cell's middle or to its side (inside the outer sixth on
    // the left). Then "ctrl" holds Control (a copy) and a file name saves the window while the drop
    // mark shows. Result: the clips of Video_1 and of Graphic as START@MARK-IN; with a picture, then
    // the middle of the drop mark's left edge in it, as X,Y.
    std::string BoardDrop(const std::string& from_what, const std::string& number, const std::string& to_cell,
                          const std::string& where, const Words& rest) {
        if (!AllDigits(number) || !AllDigits(to_cell) || (from_what != "album" && from_what != "board") ||
            (where != "middle" && where != "side"))
            throw DriveError("board-drop takes album or board, a number, a storyboard cell, middle or side");
        bool copy = false;
        std::string picture;
        for (const std::string& word : rest) {
            if (word == "ctrl") copy = true;
            else picture = word;
        }
        fw::SnapshotView* board = fw::GetCurrentSnapshotView();
        if (!board || !board->m_hWnd || !board->IsWindowVisible()) throw DriveError("the storyboard is not shown");
        HWND source = nullptr;
        POINT from{};
        if (from_what == "album") {
            auto* library = dynamic_cast<fw::Library*>(fw::GetLibraryPanel());
            fw::Album* album = library ? library->GetCurrentAlbum() : nullptr;
            fw::AlbumSnapshot* cell = nullptr;
            for (int i = 0; album && i < fw::Album::kMostCells && !cell; ++i)
                if (fw::AlbumSnapshot* c = album->GetCell(i); c && c->GetClip() && c->GetIndex() == std::stoi(number)) cell = c;
            if (!cell || !cell->m_hWnd || !cell->IsWindowVisible())
                throw DriveError("item " + number + " is not on the album page shown");
            const RECT r = cell->GetThumbnailRect();
            source = cell->m_hWnd;
            from = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        } else {
            fw::Snapshot* cell = std::stoi(number) < board->GetCellCount() ? board->GetCell(std::stoi(number)) : nullptr;
            if (!cell || !cell->m_hWnd || !cell->IsWindowVisible() || !board->GetCellClip(std::stoi(number)))
                throw DriveError("the storyboard shows no clip in cell " + number);
            RECT r{};
            cell->GetClientRect(&r);
            source = cell->m_hWnd;
            from = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        }
        if (std::stoi(to_cell) >= board->GetCellCount()) throw DriveError("the storyboard has no cell " + to_cell);
        const RECT c = board->GetCellRect(std::stoi(to_cell));
        const POINT to{where == "middle" ? (c.left + c.right) / 2 : c.left + (c.right - c.left) / 12, (c.top + c.bottom) / 2};
        POINT mark{-1, -1};
        Drag(source, from, board->m_hWnd, to, picture, copy, [board, &mark] {
            auto* storyboard = dynamic_cast<fw::Storyboard*>(board);
            if (!storyboard) return;
            const RECT larva = storyboard->GetLarvaRect();
            if (larva.right <= larva.left) return;
            mark = POINT{larva.left + 1, (larva.top + larva.bottom) / 2};
            storyboard->MapWindowPoints(AfxGetMainWnd(), &mark, 1);
        });
        std::string result = "Video_1 " + Starts(fw::track::kVideo1) + " | Graphic " + Starts(fw::track::kGraphic);
        if (!picture.empty()) result += " | mark " + std::to_string(mark.x) + "," + std::to_string(mark.y);
        return result;
    }

    // Clicks the album's next or previous page button; result: the page shown, from 1.
    std::string AlbumPage(const std::string& which) {
        if (which != "next" && which != "prev") throw DriveError("album-page takes next or prev, not " + which);
        fw::TapeAlbum& page = TheTapePage();
        CWnd* button = page.GetDlgItem(which == "next" ? fw::Album::kNextPageButton : fw::Album::kPrevPageButton);
        if (!button || !button->m_hWnd || !button->IsWindowVisible())
            throw DriveError("the album shows no " + which + " page button");
        RECT r{};
        button->GetClientRect(&r);
        fw::input::Click(button->m_hWnd, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        RunFor(50);
        return std::to_string(page.GetPage() + 1);
    }

    // Clicks the library's tab of an album type (0-5) as the pointer does; result: the album type
    // shown, then the items of a file album's page and the cells it shows.
    std::string AlbumTabStep(const std::string& type_text) {
        if (!AllDigits(type_text) || std::stoi(type_text) > 5) throw DriveError("album-tab takes 0 to 5");
        auto* library = dynamic_cast<fw::Library*>(fw::GetLibraryPanel());
        fw::AlbumTab* tabs = library ? library->GetTabs() : nullptr;
        if (!tabs || !tabs->m_hWnd) throw DriveError("the library has no tabs");
        fw::DibButton& tab = tabs->Tab(std::stoi(type_text));
        if (!tab.m_hWnd || !tab.IsWindowVisible()) throw DriveError("the tab " + type_text + " is not shown");
        RECT r{};
        tab.GetClientRect(&r);
        fw::input::Click(tab.m_hWnd, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
        RunFor(300);
        std::string result = std::to_string(library->GetAlbumType());
        if (fw::Album* album = library->GetCurrentAlbum()) {
            int shown = 0;
            for (int i = 0; i < fw::Album::kMostCells; ++i)
                if (fw::AlbumSnapshot* cell = album->GetCell(i); cell && cell->m_hWnd && cell->IsWindowVisible()) ++shown;
            result += " " + std::to_string(album->GetClipList().GetCount()) + " " + std::to_string(shown);
        }
        return result;
    }

    // Gives scene N (from 0) of the scenes album a comment, as the comment box does; result: the
    // comments of all the album's scenes in order, each in quotes.
    std::string Comment(const std::string& number, const std::string& text) {
        fw::ClipList* scenes = fw::GetViewState().GetSceneList();
        if (!AllDigits(number) || !scenes || std::stoul(number) >= scenes->GetCount())
            throw DriveError("the scenes album has no scene " + number);
        fw::CommentAlbumCommand(std::stoi(number), text).Execute(true);
        fw::PumpPending();
        std::string comments;
        for (const fw::RefPtr<fw::Clip>& clip : scenes->Clips())
            comments += (comments.empty() ? "\"" : " \"") + clip->GetComment() + "\"";
        return comments;
    }

    // Searches the scenes album's comments for any or all of the words, as the find dialog does;
    // result: the numbers of the scenes selected, or "none".
    std::string FindComment(const std::string& text, const std::string& how) {
        if (how != "any" && how != "all") throw DriveError("find-comment takes any or all, not " + how);
        fw::ClipList* scenes = fw::GetViewState().GetSceneList();
        if (!scenes) throw DriveError("no scenes album is open");
        fw::CommentAlbumFindCommand(text, how == "any" ? 1 : 0, 0).Execute(true);
        fw::PumpPending();
        std::string selected;
        int n = 0;
        for (const fw::RefPtr<fw::Clip>& clip : scenes->Clips()) {
            if (clip->IsSelected()) selected += (selected.empty() ? "" : " ") + std::to_string(n);
            ++n;
        }
        return selected.empty() ? "none" : selected;
    }

    // Selects scene N (from 0) of the scenes album as a click on its cell does, with Shift held
    // when asked (which extends the selection); result: the number of scenes selected.
    std::string AlbumSelect(const std::string& number, const std::string& modifier) {
        if (!AllDigits(number)) throw DriveError("a scene number is a number: " + number);
        if (!modifier.empty() && modifier != "shift") throw DriveError("album-select takes shift, not " + modifier);
        fw::ClipList* scenes = fw::GetViewState().GetSceneList();
        if (!scenes || std::stoul(number) >= scenes->GetCount())
            throw DriveError("the scenes album has no scene " + number);
        fw::AlbumSelectViaMouseCommand(std::stoi(number), modifier.empty() ? 0 : MK_SHIFT).Execute(true);
        fw::PumpPending();
        size_t selected = 0;
        for (const fw::RefPtr<fw::Clip>& clip : scenes->Clips())
            if (clip->IsSelected()) ++selected;
        return std::to_string(selected);
    }

    // The automatic movie tool with that style on the album's scenes (those of the movie when it
    // has some) and that sound file as its music, made as the Make button makes it; the frames
    // where one picture gives way to the next.
    std::string AutoMovie(const std::string& style, const std::string& music) {
        fw::Movie& movie = CurrentMovie();
        const auto count = [&](int32_t track) {
            size_t n = 0;
            for (const fw::RefPtr<fw::Clip>& clip : movie.GetClipList()->Clips())
                n += clip->GetTrack() == track && !clip->IsTransition();
            return n;
        };
        if (count(fw::track::kVideo1) == 0) AddScenes({"add-scenes"});
        if (count(fw::track::kMusic) == 0) Add(music, "Music", "0");
        fw::SelectToolCommand(fw::Toolbox::kMusicVideoTool).Execute(true, false);
        fw::PumpPending();
        fw::Toolbox* toolbox = fw::GetToolbox(false);
        auto* tool = dynamic_cast<fw::MusicVideoTool*>(toolbox ? toolbox->GetCurrentTool() : nullptr);
        if (!tool || !tool->m_hWnd) throw DriveError("the automatic movie tool does not open");
        auto* list = dynamic_cast<CComboBox*>(tool->GetDlgItem(fw::MusicVideoTool::kStyleList));
        const int index = list ? list->FindStringExact(-1, fw::MusicVideoTool::TextOfStyle(style)) : -1;
        if (index < 0 || fw::MusicVideoTool::StyleOfText(fw::MusicVideoTool::TextOfStyle(style)) != style)
            throw DriveError("the style file has no style " + style);
        list->SetCurSel(index);
        tool->SendMessage(WM_COMMAND, MAKEWPARAM(fw::MusicVideoTool::kStyleList, CBN_SELENDOK),
                          reinterpret_cast<LPARAM>(list->m_hWnd));
        fw::PumpPending();
        if (!tool->IsMakeEnabled()) throw DriveError("the tool cannot make a movie: " + tool->GetStatusText());
        CWnd* make = tool->GetDlgItem(fw::MusicVideoTool::kMakeButton);
        if (!make) throw DriveError("the tool has no Make button");
        tool->SendMessage(WM_COMMAND, MAKEWPARAM(fw::MusicVideoTool::kMakeButton, BN_CLICKED),
                          reinterpret_cast<LPARAM>(make->m_hWnd));
        fw::PumpPending();
        if (!tool->IsResetEnabled()) throw DriveError("no automatic movie was made: " + tool->GetStatusText());
        std::string cuts;
        bool first = true;
        for (const fw::RefPtr<fw::Clip>& clip : movie.GetClipList()->Clips()) {
            if (clip->GetTrack() != fw::track::kVideo1 || clip->IsTransition()) continue;
            if (!first) cuts += (cuts.empty() ? "" : " ") + std::to_string(clip->GetStart(false).GetValue());
            first = false;
        }
        return cuts;
    }

    // Appends scenes of the album (from 0; all without numbers) to the main track, as a drop of
    // album scenes after the last clip does; the number of clips on the main track.
    std::string AddScenes(const Words& words) {
        fw::ClipList* scenes = fw::GetViewState().GetSceneList();
        if (!scenes || scenes->GetCount() == 0) throw DriveError("the scenes album shows no scenes");
        std::vector<size_t> wanted;
        for (size_t i = 1; i < words.size(); ++i) {
            if (!AllDigits(words[i])) throw DriveError("a scene number is a number: " + words[i]);
            const size_t n = std::stoul(words[i]);
            if (n >= scenes->GetCount()) throw DriveError("there is no scene " + words[i]);
            wanted.push_back(n);
        }
        if (words.size() == 1)
            for (size_t n = 0; n < scenes->GetCount(); ++n) wanted.push_back(n);
        std::vector<fw::Clip*> all;
        for (const fw::RefPtr<fw::Clip>& clip : scenes->Clips()) all.push_back(clip.Get());
        fw::RefPtr<fw::ClipList> list = new fw::ClipList;
        for (size_t n : wanted) {
            fw::Clip* copy = all[n]->Clone();
            copy->SetSelected(true);
            copy->SetShownSelected(true);
            list->AddTail(copy);
        }
        // One after another, as a drag of album scenes carries them, on no track yet: the insert
        // puts each scene's sound beside it, as the album's add-to-movie command does.
        list->FixTimes();
        list->SetTrackOfAll(fw::track::kAll);
        fw::Movie& movie = CurrentMovie();
        fw::InsertClipsCommand command(*list, movie.GetDuration(), fw::track::kVideo1, true);
        if (!command.IsEnabled()) throw DriveError("the movie refuses these scenes");
        command.Execute(true);
        fw::PumpPending();
        size_t on_main = 0;
        for (const fw::RefPtr<fw::Clip>& clip : movie.GetClipList()->Clips())
            if (clip->GetTrack() == fw::track::kVideo1) ++on_main;
        return std::to_string(on_main);
    }

    // Drops a picture, a title or a sound file on a track at a frame, as a drop from the albums
    // does (a title with buttons goes in as a disc menu, as from the menus album, with the menu's
    // duration); the clip's number on its track (from 0).
    // A MIDI clip as a project brings it: the file and its whole length.
    static fw::RefPtr<fw::Asset> MidiClipAsset(const std::string& path) {
        fw::MciDevice device(path);
        const double seconds = device.Open() ? device.GetLengthSeconds() : 0;
        if (seconds <= 0) throw DriveError("the MIDI file " + path + " does not play");
        fw::RefPtr<fw::MidiAsset> asset = new fw::MidiAsset;
        asset->SetWorkingFile(path);
        asset->SetDuration(fw::Timecode(int32_t(std::lround(seconds * fw::Timecode::GetFramesPerSecond()))));
        return fw::RefPtr<fw::Asset>(asset.Get());
    }

    // The menu album's menu of that name (its file's name without extension, case aside; "-" the
    // first) goes on the main track at the frame, and its buttons lead to the scenes that follow it,
    // as the menu tool's link on the menu itself makes them. Result: the buttons linked.
    std::string DiscMenuStep(const std::string& name, const std::string& frame_text) {
        if (!AllDigits(frame_text)) throw DriveError("a frame is a number: " + frame_text);
        auto* library = dynamic_cast<fw::Library*>(fw::GetLibraryPanel());
        fw::MenuAlbum* album = library ? library->GetMenuPage(true) : nullptr;
        if (!album) throw DriveError("the library has no menu album");
        const auto lower = [](std::string text) {
            for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return text;
        };
        fw::Clip* found = nullptr;
        for (const fw::RefPtr<fw::Clip>& clip : album->GetClipList().Clips()) {
            auto* menu = dynamic_cast<fw::DiscMenu*>(clip->GetAsset());
            if (!menu) continue;
            if (name == "-" || lower(std::filesystem::path(menu->GetPath()).stem().string()) == lower(name)) {
                found = clip.Get();
                break;
            }
        }
        if (!found) throw DriveError("the menu album has no menu " + name);
        fw::RefPtr<fw::Clip> clip = found->Clone();
        clip->SetAsset(static_cast<fw::Asset*>(found->GetAsset()->Clone()));
        clip->SetTrack(fw::track::kVideo1);
        fw::Settings* settings = fw::GetSettings();
        clip->SetDuration(settings ? fw::Timecode(settings->GetMenuDuration()) : fw::Timecode(100), false);
        clip->SetSelected(true);
        clip->SetShownSelected(true);
        fw::RefPtr<fw::ClipList> list = new fw::ClipList;
        list->AddTail(clip.Get());
        list->FixTimes();
        const int32_t frame = std::stoi(frame_text);
        fw::InsertClipsCommand insert(*list, frame, fw::track::kVideo1, true);
        if (!insert.IsEnabled()) throw DriveError("the movie refuses the menu at " + frame_text);
        insert.Execute(true);
        fw::PumpPending();
        fw::MenuSetLinkCommand link(frame, fw::DiscMenuCommand::kFirstFreeButton, frame);
        if (!link.IsEnabled()) throw DriveError("the menu finds no scenes to link after it");
        link.Execute(true);
        fw::PumpPending();
        fw::Clip* placed = CurrentMovie().GetClipList()->FindClipAt(frame, fw::track::kVideo1, fw::asset_type::kDiscMenu);
        auto* menu = placed ? dynamic_cast<fw::DiscMenu*>(placed->GetAsset()) : nullptr;
        if (!menu) throw DriveError("the menu is not in the movie");
        return std::to_string(menu->GetLinkedCount());
    }

    std::string Add(const std::string& path, const std::string& track_name, const std::string& frame_text) {
        if (!std::filesystem::is_regular_file(path)) throw DriveError("there is no file " + path);
        if (!AllDigits(frame_text)) throw DriveError("a frame is a number: " + frame_text);
        int32_t track = 0;
        if (!fw::TrackInfo::ParseTrackName(track_name, track)) throw DriveError("no such track: " + track_name);
        std::string extension = std::filesystem::path(path).extension().string();
        for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        fw::RefPtr<fw::Asset> asset;
        fw::RefPtr<fw::Clip> clip;
        if (fw::MediaFile::IsMpegExtension(path) || fw::MediaFile::IsAviExtension(path)) {
            // A whole video file, as one scene.
            clip = fw::Scene::CreateClipForFile(path, track);
            if (!clip) {
                // The reason the program gives for a video it refuses, where it gives one.
                std::string reason;
                fw::RefPtr<fw::MediaFile> file = fw::MediaFile::Create(path, fw::kVideoStream, 0);
                if (file && file->IsOpen() && !file->CheckUsable(reason))
                    throw DriveError("the video " + path + " cannot be read. " + reason);
                throw DriveError("the video " + path + " cannot be read");
            }
            asset = clip->GetAsset();
        } else {
            if (extension == ".wav")
                asset = new fw::WaveAsset(path);
            else if (extension == ".mp3")
                asset = new fw::MP3Asset(path);
            else if (extension == ".mid" || extension == ".rmi")
                asset = MidiClipAsset(path);
            else if (fw::IsTitleFile(path) && fw::RefPtr<fw::DiscMenu>(new fw::DiscMenu(path))->GetItemsPerPage() > 0)
                asset = new fw::DiscMenu(path);
            else
                asset = new fw::GraphicAsset(path);
            clip = new fw::Clip(asset.Get(), 0, track);
        }
        if (dynamic_cast<fw::DiscMenu*>(asset.Get())) {
            fw::Settings* settings = fw::GetSettings();
            clip->SetDuration(settings ? fw::Timecode(settings->GetMenuDuration()) : fw::Timecode(100), false);
        } else if (dynamic_cast<fw::GraphicAsset*>(asset.Get())) {
            fw::Settings* settings = fw::GetSettings();
            clip->SetDuration(settings ? fw::Timecode(settings->GetGraphicDuration()) : fw::Timecode(100), false);
        }
        clip->SetSelected(true);
        clip->SetShownSelected(true);
        fw::RefPtr<fw::ClipList> list = new fw::ClipList;
        list->AddTail(clip.Get());
        list->FixTimes();
        fw::InsertClipsCommand command(*list, std::stoi(frame_text), track, true);
        if (!command.IsEnabled()) {
            // As a drop from the album: a sound that no reader takes is told in a message box.
            fw::TellUnreadSounds(*list);
            throw DriveError("the movie refuses " + path + " on " + track_name);
        }
        command.Execute(true);
        fw::PumpPending();
        int index = 0;
        for (const fw::RefPtr<fw::Clip>& c : CurrentMovie().GetClipList()->Clips()) {
            if (c->GetTrack() != track) continue;
            // A copy of a music clip whose song is not prepared yet has its own copy of the asset.
            fw::Asset* placed = c->GetAsset();
            const bool music = placed && (placed->GetType() == fw::asset_type::kMp3 ||
                                          placed->GetType() == fw::asset_type::kMidi);
            if (placed == asset.Get() || (music && placed->GetPath() == asset->GetPath()))
                return std::to_string(index);
            ++index;
        }
        throw DriveError(path + " did not go into the movie");
    }

    // Puts a transition after main-track scene N, as a drop of an album transition there does;
    // result: the movie's length in frames.
    std::string AddTransition(const std::string& name, const std::string& number_text, const std::string& frames_text) {
        if (!AllDigits(number_text)) throw DriveError("a scene number is a number: " + number_text);
        if (!AllDigits(frames_text) || std::stol(frames_text) < 2) throw DriveError("a transition lasts 2 frames or more");
        fw::RefPtr<fw::Asset> transition;
        if (name == "dissolve") {
            transition = new fw::Transition(fw::Transition::kDissolve, 0);
        } else if (name == "fade-black") {
            transition = new fw::Transition(fw::Transition::kFadeBlack, 0);
        } else {
            fw::TransitionAlbum* album = fw::GetLibraryPanel() ? fw::GetLibraryPanel()->GetTransitionAlbum() : nullptr;
            if (album) album->Fill();
            fw::Transition* found = album ? album->FindByName(name) : nullptr;
            // An effect of the transition-effects engine, as the album's engine pages list it.
            int category = 0, effect = 0;
            std::string category_name;
            if (fw::QfxManager* engine = fw::GetQfxManager(true);
                !found && engine && engine->FindEffect(name, category, category_name, effect))
                transition = new fw::QfxTransition(category, category_name, effect, name);
            else if (!found)
                throw DriveError("the transition album has no transition \"" + name + "\"" +
                                 (album ? " among " + std::to_string(album->Items() ? album->Items()->GetCount() : 0) +
                                              " items"
                                        : " (there is no album)"));
            else
                transition = static_cast<fw::Asset*>(found->Clone());
        }
        fw::Movie& movie = CurrentMovie();
        const long wanted = std::stol(number_text);
        long on_track = 0;
        fw::Clip* scene = nullptr;
        for (const fw::RefPtr<fw::Clip>& clip : movie.GetClipList()->Clips()) {
            if (clip->GetTrack() != fw::track::kVideo1 || clip->IsTransition()) continue;
            if (on_track++ == wanted) {
                scene = clip.Get();
                break;
            }
        }
        if (!scene) throw DriveError("the main track has no scene " + number_text);
        // A drop from the album comes with the movie's selection let go.
        for (const fw::RefPtr<fw::Clip>& clip : movie.GetClipList()->Clips()) {
            clip->SetSelected(false);
            clip->SetShownSelected(false);
        }
        fw::RefPtr<fw::ClipList> list = new fw::ClipList;
        fw::RefPtr<fw::Clip> clip = new fw::Clip(transition.Get(), 0, fw::track::kVideo1);
        clip->SetDuration(static_cast<int32_t>(std::stol(frames_text)), false);
        clip->SetSelected(true);
        list->AddTail(clip.Get());
        list->FixTimes();
        fw::InsertClipsCommand command(*list, scene->GetEnd(false), fw::track::kVideo1, true);
        if (!command.IsEnabled()) {
            const auto refusal = fw::DropRules(*movie.GetClipList()).CanDrop(fw::track::kVideo1, *list, scene->GetEnd(false));
            throw DriveError("the movie refuses the transition there" + (refusal ? ": " + refusal->text : std::string()));
        }
        command.Execute(true);
        fw::PumpPending();
        return std::to_string(movie.GetDuration());
    }

    std::string View(const std::string& name) {
        const char* names[] = {"storyboard", "timeline", "text"};
        for (int i = 0; i < 3; ++i)
            if (name == names[i]) return Command(std::to_string(33060 + i));
        throw DriveError("view takes storyboard, timeline or text: " + name);
    }

    std::string Wait(const std::string& seconds) {
        double value = 0;
        try {
            value = std::stod(seconds);
        } catch (const std::exception&) {
            throw DriveError("wait takes seconds: " + seconds);
        }
        if (value < 0) throw DriveError("wait takes seconds: " + seconds);
        RunFor(static_cast<uint32_t>(value * 1000));
        return {};
    }

    std::string Screenshot(const std::string& path) {
        CWnd* main = AfxGetMainWnd();
        if (!main || !main->m_hWnd) throw DriveError("there is no main window");
        fw::PumpPending();
        if (!fw::ui::SaveWindowPicture(main->m_hWnd, path)) throw DriveError("the picture could not be written to " + path);
        return {};
    }

    // Presses the create button of the make-movie panel shown, answers its save dialog with FILE and
    // lets the panel make the movie on its own timer until it rests (or, with "abort-after=SECONDS",
    // presses abort once it has shown its progress that long); with "menu", the Make menu's Create
    // and Stop entries take the place of the buttons, and "Stop grey" leads the result when Stop
    // could not be chosen. Result: the state it rests in, the status line of the first working
    // state past its start, and the status line it rests with.
    // The make-movie panel's size line as the user reads it: its caption, a tab and its value.
    std::string PanelSize() {
        fw::Conformer* panel = fw::GetCurrentConformer(false);
        if (!panel || !panel->m_hWnd) throw DriveError("no make-movie panel is shown");
        panel->RefreshDiskInfo();
        fw::PumpPending();
        CWnd* caption = panel->GetDlgItem(fw::Conformer::kSizeCaption);
        CWnd* value = panel->GetDlgItem(fw::Conformer::kSizeValue);
        if (!caption || !value) throw DriveError("the make-movie panel shows no size");
        return caption->GetWindowText() + "\t" + value->GetWindowText();
    }

    std::string Create(const std::string& path, const Words& options) {
        fw::Conformer* panel = fw::GetCurrentConformer(false);
        if (!panel || !panel->m_hWnd) throw DriveError("no make-movie panel is shown");
        double abort_seconds = -1;
        bool through_menu = false;
        for (const std::string& option : options) {
            const auto at = option.find('=');
            if (option == "menu") {
                through_menu = true;
            } else if (option.rfind("abort-after=", 0) == 0 && at != std::string::npos) {
                abort_seconds = std::stod(option.substr(at + 1));
            } else {
                throw DriveError("create takes a file, abort-after=SECONDS and menu, not " + option);
            }
        }
        fw::SetFileDialogAnswerer([path](const fw::FileDialogRequest& request) -> std::optional<fw::FileDialogAnswer> {
            if (request.open || request.folder) return fw::FileDialogAnswer{};
            return fw::FileDialogAnswer{path};
        });
        const bool created = through_menu ? ChooseMenuEntry(fw::MovieMakerWnd::kCreateCommand)
                                          : (panel->SendMessage(WM_COMMAND, fw::Conformer::kCreateCommand, 0), true);
        AnswerUnexpectedFileDialogs();
        if (!created) throw DriveError("the Make menu's Create entry is grey");
        fw::PumpPending();
        std::string progress;
        const uint32_t start = timeGetTime();
        uint32_t progress_start = 0;
        bool aborted = false, stop_grey = false;
        while (fw::Conformer::IsWorkingState(panel->GetState())) {
            if (progress.empty() && panel->GetState() != fw::INITIALIZE) {
                progress = panel->GetStatusText();
                progress_start = timeGetTime();
            }
            if (abort_seconds >= 0 && !aborted && !progress.empty() &&
                timeGetTime() - progress_start >= abort_seconds * 1000) {
                aborted = true;
                // The program locks its menus while a make works: then only the panel's own
                // button stops it.
                if (!through_menu || !ChooseMenuEntry(fw::MovieMakerWnd::kAbortCommand, nullptr, false)) {
                    stop_grey = through_menu;
                    panel->SendMessage(WM_COMMAND, fw::Conformer::kAbortCommand, 0);
                }
                // A stopped make rests in ERROR_STATE only until the panel's next tick, which may
                // be due by the time the stop has ended: its state is read before messages run.
                if (!fw::Conformer::IsWorkingState(panel->GetState())) break;
                fw::PumpPending();
                continue;
            }
            if (timeGetTime() - start > 1800 * 1000) throw DriveError("the make did not end in half an hour");
            RunWhileMaking(panel, 100);
        }
        // A failure rests in ERROR_STATE until the next tick. A make that failed fails the step with
        // the panel's reason; one stopped as the step asked ends it with what the panel says.
        if (panel->GetState() == fw::ERROR_STATE && !aborted) throw DriveError(panel->GetStatusText());
        return std::string(stop_grey ? "Stop grey | " : "") + fw::Conformer::GetStateName(panel->GetState()) + " | " +
               progress + " | " + panel->GetStatusText();
    }

    // Makes the disc through the make-disc panel: its image in the folder, and burnt to the recorder
    // when one is named. The result: the panel's state, the worker's first and last status. With
    // `cancel=MS` the result, or the failure's line, also says whether Cancel was pressed before the
    // make ended: "cancel pressed at N ms" (with ", as the disc was built" when it came as the disc
    // was built, which the worker may finish first), or "cancel not pressed: the make ended at N ms".
    static int ParseMilliseconds(const std::string& text) {
        if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos)
            throw DriveError("cancel= takes milliseconds, not \"" + text + "\"");
        return std::stoi(text);
    }

    // With `progress` the result ends with what the player showed while the make ran, each change
    // once: the share of its bar filled and the time left as its caption tells it ("45% 0:12").
    std::string MakeDisc(const std::string& kind, const std::string& folder, const std::string& recorder,
                         int cancel_ms = -1, bool progress = false) {
        const int type = kind == "vcd" ? fw::DiscConformer::kVcd : kind == "svcd" ? fw::DiscConformer::kSvcd
                         : kind == "dvd" ? fw::DiscConformer::kDvd : 0;
        if (!type) throw DriveError("make-disc takes dvd, vcd or svcd, not " + kind);
        fw::Settings* settings = fw::GetSettings();
        if (!settings) throw DriveError("the program has no settings");
        settings->SetDiscType(type);
        settings->SetDiscBurnOption(recorder.empty() ? 1 : 0);
        // `sim:MEDIUM`: the simulated recorder, plugged in when the program started; the disc it
        // writes is kept in a file beside the folder's images, whose path ends the result.
        std::string written;
        if (recorder.rfind("sim:", 0) == 0) {
            written = SimulatedDiscFile(folder);
            settings->SetBurnerDevice("/dev/sim0");
        } else if (!recorder.empty()) {
            settings->SetBurnerDevice(recorder);
        }
        // The panel is in the make-movie view, which a user chooses first.
        fw::KestovaApp* app = fw::GetApp();
        if (app && app->GetMode() != fw::KestovaApp::kMakeMovieMode) Command(std::to_string(fw::ids::kCommandMakeMovieMode));
        fw::MovieMakerWnd* window = fw::GetMovieMakerWnd(false);
        if (!window || !window->m_hWnd) throw DriveError("the make-movie view is not shown");
        window->SelectConformer(fw::kOutputDisc);
        auto* panel = dynamic_cast<fw::DiscConformer*>(window->GetConformer());
        if (!panel || !panel->m_hWnd) throw DriveError("no make-disc panel is shown");
        std::filesystem::create_directories(folder);
        panel->SetTemporaryFolder(folder);
        // A folder the panel cannot use is told at once, and nothing is made elsewhere in its place.
        if (!_unexpected.empty()) throw DriveError(std::exchange(_unexpected, {}));
        panel->LoadPanelSettings();
        panel->SendMessage(WM_COMMAND, fw::Conformer::kCreateCommand, 0);
        fw::PumpPending();
        const uint32_t start = timeGetTime();
        std::string first;
        uint32_t waiting_since = 0;
        std::string waiting_for;
        bool cancelled = false;
        uint32_t cancelled_at = 0;
        bool late = false;
        std::string shown, last_shown;
        auto sample = [&] {
            fw::Player* player = fw::Player::GetCurrent();
            if (!progress || !player || !player->IsProgressShown()) return;
            std::string caption = player->GetProgressCaption();
            const std::string left = "Time left: ";
            const auto at = caption.find(left);
            // The bar's range is the panel's whole make, as the panel gives it to the bar.
            const int64_t total = std::max<int64_t>(1, panel->GetTotal());
            const int64_t percent = std::clamp<int64_t>(int64_t(player->GetProgress()) * 100 / total, 0, 100);
            const std::string now = std::to_string(percent) + "% " +
                                    (at == std::string::npos ? std::string("-") : caption.substr(at + left.size()));
            if (now == last_shown) return;
            shown += (shown.empty() ? "" : ", ") + now;
            last_shown = now;
        };
        while (fw::Conformer::IsWorkingState(panel->GetState())) {
            sample();
            if (first.empty() && panel->GetState() == fw::BURNING_DISC) first = panel->GetStatusText();
            if (cancel_ms >= 0 && !cancelled && timeGetTime() - start >= uint32_t(cancel_ms)) {
                // As the user does: Cancel, and Yes to the panel's question whether to stop.
                cancelled = true;
                cancelled_at = timeGetTime() - start;
                const auto pressed_in = panel->GetState();
                const size_t answers = _answers.size();
                _answers.push_front(IDYES);
                panel->SendMessage(WM_COMMAND, fw::Conformer::kAbortCommand, 0);
                if (_answers.size() > answers) _answers.pop_front();
                // The make goes on while the panel asks, and a disc being built is stopped by its
                // worker when it next looks: a make that ended first was rightly not stopped.
                const auto after = panel->GetState();
                late = pressed_in == fw::BURNING_DISC ||
                       (!fw::Conformer::IsWorkingState(after) && after != fw::ERROR_STATE);
                continue;
            }
            if (timeGetTime() - start > 1800 * 1000) throw DriveError("the disc was not made in half an hour");
            // No step puts a disc into a recorder while a make runs: once the panel has looked for
            // one for longer than its watch takes, the make waits for the user, and the step ends with
            // what the panel tells them, stopping the make as their Cancel would.
            if (!panel->IsWaitingForDisc()) {
                waiting_since = 0;
            } else if (waiting_since == 0) {
                waiting_since = timeGetTime();
            } else if (timeGetTime() - waiting_since > 8000 && _unexpected.empty()) {
                waiting_for = panel->GetStatusText();
                _answers.push_front(IDYES);
                panel->SendMessage(WM_COMMAND, fw::Conformer::kAbortCommand, 0);
                for (const uint32_t asked = timeGetTime();
                     fw::Conformer::IsWorkingState(panel->GetState()) && timeGetTime() - asked < 10000;)
                    RunFor(100);
                break;
            }
            if (!_unexpected.empty()) {
                // The program told the user something no step expected (a disc it cannot write, say)
                // and waits for them: the step stops the make as the user's Cancel does, answering
                // its question, and fails with what the program said.
                _answers.push_front(IDYES);
                panel->SendMessage(WM_COMMAND, fw::Conformer::kAbortCommand, 0);
                for (const uint32_t asked = timeGetTime();
                     fw::Conformer::IsWorkingState(panel->GetState()) && timeGetTime() - asked < 10000;)
                    RunFor(100);
                break;
            }
            RunWhileMaking(panel, 100);
        }
        // One line: the texts' line breaks become blanks.
        auto flat = [](std::string text) {
            for (char& c : text)
                if (c == '\n' || c == '\r') c = ' ';
            return text;
        };
        const uint32_t ended_at = timeGetTime() - start;
        std::string cancel;
        if (cancel_ms >= 0)
            cancel = !cancelled ? "cancel not pressed: the make ended at " + std::to_string(ended_at) + " ms"
                     : "cancel pressed at " + std::to_string(cancelled_at) + " ms" +
                           (late ? ", as the disc was built" : "");
        if (!waiting_for.empty()) throw DriveError("the disc waits for the user: " + flat(waiting_for));
        if (panel->GetState() == fw::ERROR_STATE)
            throw DriveError(flat(panel->GetStatusText()) + (cancel.empty() ? "" : " (" + cancel + ")"));
        return std::string(fw::Conformer::GetStateName(panel->GetState())) + " | " + flat(first) + " | " +
               flat(panel->GetStatusText()) + (cancel.empty() ? "" : " | " + cancel) +
               (written.empty() ? "" : " | " + written) + (progress ? " | shown: " + shown : "");
    }

    // Maximises, minimises or restores the main window, as its title bar's buttons do.
    std::string WindowState(const std::string& state) {
        CWnd* main = AfxGetMainWnd();
        if (!main || !main->m_hWnd) throw DriveError("there is no main window");
        int how = 0;
        if (state == "maximize") how = SW_SHOWMAXIMIZED;
        else if (state == "minimize") how = SW_MINIMIZE;
        else if (state == "restore") how = SW_RESTORE;
        else throw DriveError("the window can be maximized, minimized or restored, not \"" + state + "\"");
        main->ShowWindow(how);
        fw::PumpPending();
        return {};
    }

    // The movie in an output format through the make-movie panel, as a user makes it: the panel of
    // the format's kind in the make-movie view, its format as its options page stores it, its
    // create button with the save dialog answered with the file (the panel gives it its kind's
    // extension, and an older file of that name is replaced), its disk-space check and its make on
    // its own timer. A make the panel refuses or fails ends the step with what the panel told the
    // user. Result: the movie's frames, then "rendered" and the number of segments rendered for it
    // (0 when every stretch is copied or was rendered before).
    std::string Make(const std::string& kind, const std::string& path) {
        fw::Settings* settings = fw::GetSettings();
        if (!settings) throw DriveError("the program has no settings");
        const int32_t standard = settings->GetVideoStandard();
        // The file panel's format, as its options page stores it.
        fw::MovieFormat format;
        format.SetDefaults();
        format.SetVideoStandard(standard);
        int panel_kind = fw::kOutputAvi;
        int preset = 0;
        if (kind == "dv") {
            format.SetFrameSize(720, standard ? 576 : 480);
            format.SetVideoCompression("DV Video Encoder");
            format.SetPcm(48000, 16, 2);
        } else if (kind == "mjpeg") {
            format.SetFrameSize(standard ? 384 : 320, standard ? 288 : 240);
            format.SetVideoCompression("PICVIDEO MJPEG");
        } else if (kind == "divx") {
            // A size of the DivX table, at the encoder's default rate, as the make-file page leaves it.
            format.SetFrameSize(standard ? 384 : 320, standard ? 288 : 240);
            format.SetVideoCompression("DivX Encoder");
            if (fw::Compressor* divx = fw::GetCompressors().FindDivX()) {
                int rate = 0;
                format.SetVideoDataRate(divx->GetDefaultDataRate(rate, standard, false));
                divx->ConformFormat(format);
            }
        } else if (kind == "wmv") {
            // The web panel in its streaming-media mode fills the format from the chosen profile.
            settings->SetMakeWebMedia(0);
            panel_kind = fw::kOutputWindowsMedia;
        } else if (kind == "rm") {
            panel_kind = fw::kOutputRealMedia;
        } else if (kind.rfind("mpeg:", 0) == 0 && AllDigits(kind.substr(5)) && kind.size() > 5) {
            preset = std::stoi(kind.substr(5));
            if (preset < 1 || preset > fw::MovieFormat::kCustomPreset)
                throw DriveError("an MPEG preset is 1 to " + std::to_string(fw::MovieFormat::kCustomPreset) + ": " + kind);
            panel_kind = fw::kOutputMpeg;
        } else {
            throw DriveError("make takes dv, mjpeg, divx, mpeg:PRESET, wmv or rm, not \"" + kind + "\"");
        }
        if (panel_kind == fw::kOutputAvi && !fw::GetCompressors().FindByName(format.GetVideoCompression(false)) &&
            kind != "dv")
            throw DriveError("this program cannot make " + kind + " files");

        // The panel is in the make-movie view, which a user chooses first; there the preview renders
        // nothing in the background, which shares the segment maker with the make.
        fw::KestovaApp* app = fw::GetApp();
        if (app && app->GetMode() != fw::KestovaApp::kMakeMovieMode) Command(std::to_string(fw::ids::kCommandMakeMovieMode));
        fw::MovieMakerWnd* window = fw::GetMovieMakerWnd(false);
        if (!window || !window->m_hWnd) throw DriveError("the make-movie view is not shown");
        window->SelectConformer(panel_kind);
        fw::Conformer* panel = window->GetConformer();
        if (!panel || !panel->m_hWnd) throw DriveError("no make-movie panel is shown for " + kind);
        if (fw::Conformer::IsWorkingState(panel->GetState())) throw DriveError("the make-movie panel is busy");
        // The format chosen on the options page and confirmed with OK, after which the idle panel
        // reloads itself; the streaming panels keep what their own pages hold.
        if (panel_kind == fw::kOutputMpeg) {
            fw::OptionsMakeMpg2Page page;
            page.LoadOptions();
            page.OnPresetChosen(fw::AString::LoadResourceString(fw::OptionsMakeMpg2Page::PresetNameId(preset)));
            page.StoreOptions(IDOK);
            panel->Reload();
        } else if (panel_kind == fw::kOutputAvi) {
            format.SetName(settings->GetMovieOutputFile());
            settings->SaveMakeMovieFormat(format);
            panel->Reload();
        }

        auto flat = [](std::string text) {
            for (char& c : text)
                if (c == '\n' || c == '\r') c = ' ';
            while (text.find("  ") != std::string::npos) text.replace(text.find("  "), 2, " ");
            return text;
        };
        // A grey create button cannot be pressed: the panel's status line says why once it has
        // looked at the movie on its next step.
        if (!panel->IsCreateEnabled()) {
            for (const uint32_t asked = timeGetTime(); timeGetTime() - asked < 3 * fw::Conformer::kStepPeriod;) {
                RunFor(100);
                if (panel->IsCreateEnabled()) break;
            }
            if (!panel->IsCreateEnabled()) {
                const std::string status = panel->GetStatusText();
                throw DriveError(status.empty() ? "the make-movie panel's create button is grey" : flat(status));
            }
        }

        // What earlier makes and the preview rendered: the make reuses it, and it does not count.
        std::set<const fw::Asset*> rendered_before;
        for (int slot = 0; slot < fw::Movie::kPreserveSlots; ++slot)
            if (fw::ClipList* kept = CurrentMovie().GetPreserveList(slot))
                for (const fw::RefPtr<fw::Clip>& segment : kept->Clips())
                    if (!fw::SegmentMaker::NeedsRendering(segment.Get())) rendered_before.insert(segment->GetAsset());

        // The save dialog gets the file, and the panel's question whether an older file of that
        // name is to be replaced gets Yes; any other box is the program's to tell.
        const std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
        fw::SetFileDialogAnswerer([absolute](const fw::FileDialogRequest& request) -> std::optional<fw::FileDialogAnswer> {
            if (request.open || request.folder) return fw::FileDialogAnswer{};
            return fw::FileDialogAnswer{absolute};
        });
        _unexpected.clear();
        _replace_yes = fw::AString::LoadResourceString(fw::ids::kReplaceQuestion);
        panel->SendMessage(WM_COMMAND, fw::Conformer::kCreateCommand, 0);
        _replace_yes.clear();
        AnswerUnexpectedFileDialogs();
        fw::PumpPending();
        const uint32_t start = timeGetTime();
        while (fw::Conformer::IsWorkingState(panel->GetState())) {
            const bool too_long = timeGetTime() - start > 1800 * 1000;
            if (!_unexpected.empty() || too_long) {
                // The program told the user something no step expected and waits for them, or the
                // make takes too long: the step stops it as the user's Cancel does, with Yes to the
                // panel's question, and fails with what was said.
                const size_t answers_before = _answers.size();
                _answers.push_front(IDYES);
                panel->SendMessage(WM_COMMAND, fw::Conformer::kAbortCommand, 0);
                for (const uint32_t asked = timeGetTime();
                     fw::Conformer::IsWorkingState(panel->GetState()) && timeGetTime() - asked < 10000;)
                    RunWhileMaking(panel, 100);
                if (_answers.size() > answers_before) _answers.pop_front();
                if (too_long && _unexpected.empty()) throw DriveError("the make did not end in half an hour");
                break;
            }
            RunWhileMaking(panel, 100);
        }
        // What the panel refused with before it started (a full disk, a folder that cannot be
        // written) or what it said when the make failed.
        if (const std::string box = TakeUnexpectedBox(); !box.empty()) throw DriveError(flat(box));
        if (!panel->IsResultMade() || panel->IsStatusHighlighted()) {
            const std::string status = panel->GetStatusText();
            throw DriveError(status.empty() ? "the make-movie panel made nothing" : flat(status));
        }
        fw::ClipList* made = panel->GetMakeList();
        const int32_t frames = made ? made->GetDuration().GetValue() : CurrentMovie().GetDuration().GetValue();
        // The segments of the panel's plan that this make rendered; a movie rendered in one piece
        // joins none.
        int rendered = 0;
        fw::SegmentMaker* segments = fw::GetSegmentMaker();
        if (fw::Conformer::JoinsSegments(segments, panel->GetFormat()))
            if (fw::ClipList* planned = segments->GetSegmentList())
                for (const fw::RefPtr<fw::Clip>& segment : planned->Clips())
                    if (!fw::SegmentMaker::NeedsRendering(segment.Get()) && !rendered_before.count(segment->GetAsset()))
                        ++rendered;
        return std::to_string(frames) + " rendered " + std::to_string(rendered);
    }

    static fw::Player& ThePlayer() {
        fw::Player* player = fw::Player::GetCurrent();
        if (!player || !player->m_hWnd || !player->GetPlayee()) throw DriveError("the player shows nothing");
        return *player;
    }

    std::string Seek(const std::string& frame_text) {
        if (!AllDigits(frame_text)) throw DriveError("seek takes a frame number: " + frame_text);
        fw::Player& player = ThePlayer();
        const fw::Timecode frame = std::stoi(frame_text);
        if (player.GetPlayee() == player.GetFilePlayee())
            player.Seek(frame);
        else
            player.GetPlayee()->ExecuteSeek(frame, 2, 1);
        ShowOrFail(player, frame);
        return std::to_string(player.GetPosition());
    }

    // A player standing still has its graph paused, and a paused graph completes its pause only
    // once its renderer holds the first picture of the place it was sent to; the renderer hands that
    // picture to this thread before, so it is drawn in the loop's next turn. Until then the renderer
    // answers the place it was sent to as its position, while the picture from before is still on
    // the screen. A playing graph has no pause to complete: its position is its picture's.
    static bool Cued(fw::Player& player) {
        fw::PreviewGraph* graph = player.GetGraph();
        if (player.IsPlaying() || !graph) return true;
        OAFilterState state = 0;
        return graph->GetState(0, &state) != VFW_S_STATE_INTERMEDIATE;
    }

    // However slowly the picture is made (a photo of forty megapixels takes a while to decode), the
    // wait ends on the picture; the limit only guards against a graph that never cues.
    static constexpr uint32_t kShowLimitMs = 60000;

    static void ShowOrFail(fw::Player& player, fw::Timecode frame) {
        if (WaitForShown(player, frame, kShowLimitMs)) return;
        if (!Cued(player))
            throw DriveError("the player did not show frame " + std::to_string(frame) + " within " +
                             std::to_string(kShowLimitMs / 1000) + " seconds: its graph never cued a picture");
        throw DriveError("the player did not show frame " + std::to_string(frame) + "; it stands at " +
                         std::to_string(player.GetPosition()) + " and shows " + std::to_string(ShownFrame(player)));
    }

    // Waits, with the program running, until the player shows `frame`: it stands there, its graph
    // has cued the picture and drawn it, that picture is the frame's and its time box reads it (the
    // player's tick has told the movie's views too). The step's time is then the time a user waits
    // for the frame; no more.
    static bool WaitForShown(fw::Player& player, fw::Timecode frame, uint32_t limit_ms) {
        const auto shown = [&] {
            if (player.GetPosition() != frame || !Cued(player)) return false;
            fw::PumpPending();
            const fw::Timecode pictured = ShownFrame(player);
            if (pictured >= 0 && pictured != frame) return false;
            auto* time_box = dynamic_cast<fw::TimecodeCtrl*>(player.GetDlgItem(fw::Player::kTimecodeControl));
            const fw::Timecode offset = player.GetPlayee() ? player.GetPlayee()->GetTimecodeOffset() : 0;
            return !time_box || !time_box->m_hWnd || time_box->GetTimecode() == frame + offset;
        };
        const uint32_t start = timeGetTime();
        while (!shown()) {
            if (timeGetTime() - start >= limit_ms) return false;
            RunFor(5);
        }
        fw::PumpPending();
        return true;
    }

    // Opens a new overlay title at the frame in the title editor, as the title tool's overlay
    // button does, types the text into its view and presses the editor's accept button; result:
    // the new clip's number on the title track. With a picture, the picture becomes the title's
    // background as the background album makes it; with a picture file, the main window is
    // pictured before the title is accepted.
    // With an editor command (37011 looks, 37013 menu buttons, 37014 pictures, 37015 backgrounds,
    // 33221 roll, 33222 crawl), the frame runs it before the picture is taken; a command that is not
    // a number is a statement of the title language, run on the typed title ("select all" and
    // "look_replace (look ...)"), and a statement after a number runs after the frame's command.
    // With a number of seconds after it, the editor stays open that long first, for a person or a
    // script to work in it.
    std::string Title(const std::string& text, const std::string& frame_text, const std::string& background = {},
                      const std::string& shot = {}, const std::string& editor_command = {},
                      const std::string& hold_seconds = {}) {
        if (!AllDigits(frame_text)) throw DriveError("a frame is a number: " + frame_text);
        const int32_t track = fw::track::kGraphic;
        const fw::Timecode frame = std::stoi(frame_text);
        const std::vector<fw::RefPtr<fw::Clip>> before = TitleClips(track);
        fw::NewTitleCommand command(frame, track, {}, {}, 0);
        if (!command.LoadIntoTitler()) throw DriveError("the title editor does not open here");
        fw::titler::KGEN_VIEW* view = WaitForTitleView();
        fw::input::Type(text);
        fw::PumpPending();
        if (!background.empty()) {
            // The album's own command: the current title, padded to the frame's shape.
            fw::titler::KVAL done = fw::titler::IssueCommand(
                "replace_background", {fw::titler::TextArgument(background), fw::titler::IntArgument(-1),
                                       fw::titler::IntArgument(2), fw::titler::IntArgument(0)});
            if (done.kind != fw::titler::kInt || done.u.i != 1)
                throw DriveError("the title editor refused the background " + background);
        }
        (void)view;
        // A leading number is the frame's command; what follows it is a statement.
        const size_t number_end = editor_command.find_first_not_of("0123456789");
        const std::string frame_command = editor_command.substr(0, number_end);
        std::string statement = number_end == std::string::npos ? std::string() : editor_command.substr(number_end);
        statement.erase(0, statement.find_first_not_of(' '));
        if (!frame_command.empty()) {
            fw::titler::FOLIO_FRAME* editor = fw::titler::FOLIO_FRAME::Get();
            if (!editor || !editor->m_hWnd) throw DriveError("there is no title editor frame");
            editor->SendMessage(WM_COMMAND, WPARAM(std::stoul(frame_command)), 0);
            fw::PumpPending();
        }
        if (!statement.empty()) {
            // A statement of the title language, as a title's own text or the album gives it.
            std::string error;
            fw::titler::k_execute_safe(statement.c_str(), error);
            if (!error.empty()) throw DriveError("the title editor refused \"" + statement + "\": " + error);
            fw::PumpPending();
        }
        if (!hold_seconds.empty()) {
            if (!AllDigits(hold_seconds)) throw DriveError("a hold is a number of seconds: " + hold_seconds);
            RunFor(std::stoi(hold_seconds) * 1000);
        }
        if (!shot.empty()) {
            RunFor(1500);
            Screenshot(shot);
        }
        // The new clip may take the place of a title it was put over, so the track's clip count
        // need not change: the title is in when the track holds a clip that it did not hold before.
        const auto new_clip = [&]() -> std::optional<size_t> {
            const std::vector<fw::RefPtr<fw::Clip>> now = TitleClips(track);
            for (size_t i = 0; i < now.size(); ++i)
                if (std::find(before.begin(), before.end(), now[i]) == before.end()) return i;
            return std::nullopt;
        };
        AcceptTitle([&] { return new_clip().has_value(); });
        return std::to_string(*new_clip());
    }

    // Opens the title at the frame on the title track in the editor, as the graphic tool's edit
    // button does or, with `double_click`, by a double click on the clip in the timeline; types
    // the text at the end of the title and accepts; result: the edited clip's name. With a picture
    // file, the main window is pictured before accepting.
    std::string EditTitle(const std::string& text, const std::string& frame_text, const std::string& shot = {},
                          bool double_click = false) {
        if (!AllDigits(frame_text)) throw DriveError("a frame is a number: " + frame_text);
        const fw::Timecode frame = std::stoi(frame_text);
        fw::EditTitleCommand command(frame, fw::track::kGraphic, {}, {}, 0, 0);
        fw::RefPtr<fw::Clip> held(command.FindTitleClip());
        if (!held) throw DriveError("there is no title at frame " + frame_text);
        if (double_click) {
            fw::Timeline* timeline = fw::Timeline::GetCurrent();
            fw::Track* row = timeline ? timeline->GetTrackWnd(fw::track::kGraphic) : nullptr;
            if (!row || !row->m_hWnd || !row->IsWindowVisible()) throw DriveError("the timeline shows no title row");
            const RECT r = row->GetClipRect(*held);
            CRect client;
            row->GetClientRect(&client);
            const int x = std::clamp<int>(row->TimeToX(frame), r.left, r.right - 1);
            if (x < 0 || x >= client.right) throw DriveError("the title at frame " + frame_text + " is out of view");
            fw::input::DoubleClick(row->m_hWnd, POINT{x, client.Height() / 2});
            fw::PumpPending();
            // A press on the clip's edge starts a trim, and letting go without moving puts back
            // copies of every clip: the editor has the one now at that frame.
            held = command.FindTitleClip();
            if (!held) throw DriveError("the double click took the title away from frame " + frame_text);
        } else if (!command.LoadIntoTitler()) {
            throw DriveError("the title editor does not open on the title");
        }
        WaitForTitleView();
        fw::input::Type(text);
        fw::PumpPending();
        if (!shot.empty()) {
            RunFor(1500);
            Screenshot(shot);
        }
        AcceptTitle([&] { return command.FindTitleClip() != held.Get(); });
        fw::Clip* edited = command.FindTitleClip();
        return edited ? edited->GetComment() : std::string();
    }

    // Opens the title at the frame on the title track in the editor, as the graphic tool's edit
    // button does, and leaves the editor open for the steps that follow; result: "open".
    std::string OpenTitle(const std::string& frame_text) {
        if (!AllDigits(frame_text)) throw DriveError("a frame is a number: " + frame_text);
        fw::EditTitleCommand command(std::stoi(frame_text), fw::track::kGraphic, {}, {}, 0, 0);
        if (!command.FindTitleClip()) throw DriveError("there is no title at frame " + frame_text);
        if (!command.LoadIntoTitler()) throw DriveError("the title editor does not open on the title");
        WaitForTitleView();
        fw::PumpPending();
        return "open";
    }

    // Sends a main-view command that opens the title editor (33105, 33106, 33035), as its menu
    // item does, at the play position; types the text at the end of the title and accepts; result:
    // the comment of the selected clip, the one the command put into the movie.
    std::string CommandTitle(const std::string& id_text, const std::string& text) {
        std::vector<fw::RefPtr<fw::Clip>> before(CurrentMovie().GetClipList()->Clips().begin(),
                                                 CurrentMovie().GetClipList()->Clips().end());
        Command(id_text);
        WaitForTitleView();
        fw::input::Type(text);
        fw::PumpPending();
        AcceptTitle([&] {
            const auto& now = CurrentMovie().GetClipList()->Clips();
            return !std::equal(now.begin(), now.end(), before.begin(), before.end(),
                               [](const auto& a, const auto& b) { return a.Get() == b.Get(); });
        });
        fw::Clip* made = CurrentMovie().GetClipList()->GetFirstSelected(false);
        return made ? made->GetComment() : std::string();
    }

    fw::titler::KGEN_VIEW* WaitForTitleView() {
        fw::titler::KGEN_VIEW* view = nullptr;
        const uint32_t start = timeGetTime();
        while (!(view = OpenTitleView())) {
            if (timeGetTime() - start >= 10000) throw DriveError("the title editor did not open");
            RunFor(20);
        }
        view->SetFocus();
        return view;
    }

    // Presses the editor's accept button and waits until the editor is closed and `done` holds.
    template <typename Done>
    void AcceptTitle(Done done) {
        fw::titler::FOLIO_FRAME* frame_window = fw::titler::FOLIO_FRAME::Get();
        CWnd& accept = frame_window->Client().AcceptButton();
        if (!accept.m_hWnd || !accept.IsWindowVisible()) throw DriveError("the title editor has no accept button");
        CRect r;
        accept.GetClientRect(&r);
        fw::input::Click(accept.m_hWnd, POINT{r.Width() / 2, r.Height() / 2});
        const uint32_t closing = timeGetTime();
        while (fw::IsTitleEditorActive() || !done()) {
            if (timeGetTime() - closing >= 10000) throw DriveError("the accepted title did not go into the movie");
            RunFor(20);
        }
    }

    static std::vector<fw::RefPtr<fw::Clip>> TitleClips(int32_t track) {
        std::vector<fw::RefPtr<fw::Clip>> clips;
        for (const fw::RefPtr<fw::Clip>& c : CurrentMovie().GetClipList()->Clips())
            if (c->GetTrack() == track) clips.push_back(c);
        return clips;
    }

    // The title editor's view once it is open and shown with the focus.
    static fw::titler::KGEN_VIEW* OpenTitleView() {
        if (!fw::IsTitleEditorActive() || !fw::GetTitler().IsEditing()) return nullptr;
        fw::titler::FOLIO_FRAME* frame = fw::titler::FOLIO_FRAME::Get();
        if (!frame) return nullptr;
        fw::titler::KGEN_DOC* document = frame->CurrentGraphicDoc();
        fw::titler::KGEN_VIEW* view = document ? fw::titler::GetDocumentView(document) : nullptr;
        return view && view->IsWindowVisible() ? view : nullptr;
    }

    // The main window's title, which ends in " *" while the movie has unsaved changes.
    static fw::Tool& CurrentTool() {
        fw::Toolbox* toolbox = fw::GetToolbox(false);
        fw::Tool* tool = toolbox ? toolbox->GetCurrentTool() : nullptr;
        if (!tool || !tool->m_hWnd) throw DriveError("no tool is open");
        return *tool;
    }

    // "tool": the id of the open tool. "tool ID": opens that tool for the selected clip, as a
    // double click on the clip does.
    std::string ToolStep(const Words& words) {
        if (words.size() > 1) {
            if (!AllDigits(words[1])) throw DriveError("a tool id is a number: " + words[1]);
            fw::SelectToolCommand command(std::stoi(words[1]));
            if (!command.IsEnabled()) throw DriveError("the tool " + words[1] + " cannot open now");
            command.Execute(true, false);
            fw::PumpPending();
        }
        fw::Toolbox* toolbox = fw::GetToolbox(false);
        return toolbox && toolbox->GetCurrentTool() ? std::to_string(toolbox->GetCurrentToolId()) : "none";
    }

    // Presses an arrow key in the open tool, "shift" or "ctrl" held when named after it.
    std::string Key(const Words& words) {
        static const std::map<std::string, UINT> keys{
            {"right", VK_RIGHT}, {"left", VK_LEFT}, {"up", VK_UP}, {"down", VK_DOWN}};
        const auto key = keys.find(Arg(words, 1, "a key"));
        if (key == keys.end()) throw DriveError("key takes right, left, up or down, not " + words[1]);
        UINT modifiers = 0;
        for (size_t i = 2; i < words.size(); ++i) {
            if (words[i] == "shift") modifiers |= fw::input::kShift;
            else if (words[i] == "ctrl") modifiers |= fw::input::kControl;
            else throw DriveError("a key is held with shift or ctrl, not " + words[i]);
        }
        CurrentTool().SetFocus();
        // The modifiers stay held until the tool has taken the key, as the user's fingers do.
        fw::input::KeyDown(key->second, modifiers);
        fw::PumpPending();
        fw::input::KeyUp(key->second, modifiers);
        fw::PumpPending();
        return {};
    }

    // Drags the thumb of the open tool's slider with that control id to the place of the value, as
    // the pointer does; result: the value the slider took.
    std::string SliderStep(const std::string& id_text, const std::string& value_text) {
        if (!AllDigits(id_text) || !AllDigits(value_text)) throw DriveError("slider takes a control id and a value");
        auto* slider = dynamic_cast<fw::Slider*>(CurrentTool().GetDescendantWindow(std::stoi(id_text)));
        if (!slider || !slider->m_hWnd) throw DriveError("the tool has no slider " + id_text);
        const int value = std::stoi(value_text);
        if (value < slider->GetMin() || value > slider->GetMax()) throw DriveError("the slider does not reach " + value_text);
        const RECT thumb = slider->ThumbRect();
        const POINT from{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
        CRect client;
        slider->GetClientRect(&client);
        const bool horizontal = client.Width() >= client.Height();
        const long long range = static_cast<long long>(slider->GetMax()) - slider->GetMin();
        // The thumb's leading edge for the value; upright sliders have their maximum at the top.
        const long long offset = range == 0 ? 0 : (static_cast<long long>(value) - slider->GetMin()) * slider->Travel() / range;
        POINT to = from;
        if (horizontal) to.x += static_cast<LONG>(offset - thumb.left);
        else to.y += static_cast<LONG>(slider->Travel() - offset - thumb.top);
        fw::input::MoveTo(slider->m_hWnd, from);
        fw::input::Press(slider->m_hWnd, from);
        fw::input::MoveTo(slider->m_hWnd, to);
        fw::input::Release(slider->m_hWnd, to);
        fw::PumpPending();
        return std::to_string(slider->GetPos());
    }

    // Clicks the open tool's button with that control id, as the pointer does; result: whether the
    // button is checked afterwards (1 or 0).
    // With "player" after the id, the button is the player panel's (its disc-menu preview and the
    // menu's arrows among them).
    std::string Click(const std::string& id_text, const std::string& owner) {
        if (!AllDigits(id_text)) throw DriveError("click takes a control id");
        if (!owner.empty() && owner != "player") throw DriveError("click takes \"player\" after the id, not " + owner);
        CWnd& parent = owner.empty() ? static_cast<CWnd&>(CurrentTool()) : static_cast<CWnd&>(ThePlayer());
        CWnd* button = parent.GetDescendantWindow(std::stoi(id_text));
        if (!button || !button->m_hWnd || !button->IsWindowVisible())
            throw DriveError((owner.empty() ? "the tool has no control " : "the player shows no control ") + id_text);
        if (!button->IsWindowEnabled()) throw DriveError("the control " + id_text + " is disabled");
        PressAtCentre(*button);
        fw::PumpPending();
        auto* dib = dynamic_cast<fw::DibButton*>(button);
        return dib && dib->IsChecked() ? "1" : "0";
    }

    // Clicks the player's picture at that place (fractions of its width and height from the top
    // left), as the pointer does: moves there, presses and releases.
    std::string VideoClick(const std::string& x_text, const std::string& y_text) {
        const auto fraction = [](const std::string& text) {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !(value >= 0.0 && value <= 1.0))
                throw DriveError("video-click takes two fractions from 0 to 1, not " + text);
            return value;
        };
        const double x = fraction(x_text), y = fraction(y_text);
        fw::Player& player = ThePlayer();
        CWnd* video = player.GetGraph() ? &player.GetGraph()->GetTarget() : nullptr;
        if (!video || !video->m_hWnd || !video->IsWindowVisible()) throw DriveError("the player shows no video");
        CRect client;
        video->GetClientRect(&client);
        const POINT at{LONG(x * (client.Width() - 1) + 0.5), LONG(y * (client.Height() - 1) + 0.5)};
        fw::input::MoveTo(video->m_hWnd, at);
        fw::PumpPending();
        fw::input::Press(video->m_hWnd, at);
        fw::PumpPending();
        fw::input::Release(video->m_hWnd, at);
        fw::PumpPending();
        return {};
    }

    // A text that shows a resource's name or an unfilled format in place of its words.
    static bool LooksUnfilled(const std::string& text) {
        static const fw::test::Pattern kName("^(IDS|IDC|IDD|IDM|IDR|ID)_[A-Z0-9_]+$|^#[0-9]+$");
        static const fw::test::Pattern kFormat("%(l?[sdu]|[0-9])");
        return kName.Search(text) || kFormat.Search(text);
    }

    // Chooses every entry of the main menu bar once, as a user does, but the one that ends the
    // program, and then those that the entries bring up; a dialog an entry opens is cancelled, a file dialog too, and a box is answered as no
    // answer was given. Result: the entries chosen, those grey and the dialogs cancelled; then the
    // texts (of an entry, a dialog's window or a box) that show no words; then the boxes the entries
    // brought up.
    std::string MenuAll() {
        // The next entry to choose: the first of the menu bar as it is now not chosen yet, for an
        // entry can change the menus.
        std::set<UINT> done{ID_APP_EXIT};
        auto next = [&done]() -> UINT {
            std::istringstream ids(MenuIds());
            for (UINT id = 0; ids >> id;)
                if (!done.count(id)) return id;
            return 0;
        };
        int chosen = 0, grey = 0, dialogs = 0;
        std::string unfilled, boxes;
        auto note = [&unfilled](UINT id, const std::string& text) {
            if (text == "box: ") unfilled += (unfilled.empty() ? "" : ",") + std::to_string(id) + ":(a box without text)";
            else if (LooksUnfilled(text.starts_with("box: ") ? text.substr(5) : text)) unfilled += (unfilled.empty() ? "" : ",") + std::to_string(id) + ":" + text;
        };
        constexpr size_t kMostEntries = 1000;
        for (UINT id = next(); id && done.size() < kMostEntries; id = next()) {
            done.insert(id);
            std::string text;
            std::vector<std::string> captions;
            auto texts = std::make_shared<std::vector<std::string>>();
            _box_texts = texts;
            const bool done = Answering("cancel", "", [id, &text] { return ChooseMenuEntry(id, &text); }, captions, texts);
            _box_texts.reset();
            ++(done ? chosen : grey);
            dialogs += static_cast<int>(captions.size()) +
                       static_cast<int>(std::count_if(texts->begin(), texts->end(), [](const std::string& t) { return !t.starts_with("box: "); }) > 0);
            if (text.empty()) unfilled += (unfilled.empty() ? "" : ",") + std::to_string(id) + ":(no entry text)";
            note(id, text);
            for (const std::string& shown : *texts) note(id, shown);
            if (const std::string box = TakeUnexpectedBox(); !box.empty()) boxes += " | " + std::to_string(id) + ": " + box;
            if (fw::Player* player = fw::Player::GetCurrent(); player && player->IsPlaying()) {
                fw::StopCommand stop;
                stop.Execute(true, false);
                fw::PumpPending();
            }
        }
        if (done.size() == kMostEntries) throw DriveError("the menus bring up ever new entries");
        if (!AfxGetMainWnd() || !AfxGetMainWnd()->m_hWnd) throw DriveError("the main window closed");
        return std::to_string(chosen) + " grey " + std::to_string(grey) + " dialogs " + std::to_string(dialogs) + " | unfilled " +
               (unfilled.empty() ? "none" : unfilled) + boxes;
    }

    // The window and the point (its client coordinates) that a context menu target names: "cell N"
    // (cell N of the storyboard or the text list shown), "album N" (cell N of the scenes album
    // page), "player", "track TRACK N" (the middle of clip N of a timeline row), "track TRACK end"
    // (the row past its last clip) or "ruler".
    std::pair<HWND, POINT> ContextTarget(const Words& words) {
        const std::string kind = Arg(words, 1, "a context menu's place");
        auto middle = [](CWnd* wnd) {
            CRect r;
            wnd->GetClientRect(&r);
            return std::pair<HWND, POINT>{wnd->m_hWnd, POINT{r.Width() / 2, r.Height() / 2}};
        };
        auto shown = [](CWnd* wnd) { return wnd && wnd->m_hWnd && wnd->IsWindowVisible(); };
        if (kind == "cell" || kind == "album") {
            const std::string number = Arg(words, 2, "a cell number");
            if (!AllDigits(number)) throw DriveError("a cell number is a number: " + number);
            CWnd* cell = nullptr;
            if (kind == "cell") {
                fw::SnapshotView* view = fw::GetCurrentSnapshotView();
                cell = view && view->m_hWnd ? view->GetCell(std::stoi(number)) : nullptr;
            } else {
                cell = TheTapePage().GetCell(std::stoi(number));
            }
            if (!shown(cell))
                throw DriveError("no " + kind + " cell " + number + " is shown" +
                                 (cell && cell->m_hWnd ? std::string(" (the cell is there, hidden)") : std::string()));
            return middle(cell);
        }
        if (kind == "player") {
            fw::Player& player = ThePlayer();
            CWnd* video = player.GetGraph() ? &player.GetGraph()->GetTarget() : nullptr;
            return middle(shown(video) ? video : static_cast<CWnd*>(&player));
        }
        if (kind == "ruler") {
            fw::Timeline* timeline = fw::Timeline::GetCurrent(false);
            CWnd* ruler = timeline ? timeline->GetRuler() : nullptr;
            if (!shown(ruler)) throw DriveError("the timeline's ruler is not shown");
            return middle(ruler);
        }
        if (kind == "track") {
            int32_t track = 0;
            fw::Track& row = ShownRow(Arg(words, 2, "a track"), track);
            const std::string which = Arg(words, 3, "a clip number or end");
            CRect r;
            row.GetClientRect(&r);
            if (which == "end") {
                const int end = row.TimeToX(CurrentMovie().GetDuration());
                if (end >= r.right - 4) throw DriveError("the row shows no room past its clips");
                return {row.m_hWnd, POINT{std::max<int>(end + 4, (end + r.right) / 2), r.Height() / 2}};
            }
            if (!AllDigits(which)) throw DriveError("a clip number is a number: " + which);
            int on_track = 0;
            for (const fw::RefPtr<fw::Clip>& each : CurrentMovie().GetClipList()->Clips())
                if (each->GetTrack() == track && on_track++ == std::stoi(which)) {
                    const RECT c = row.GetClipRect(*each);
                    return {row.m_hWnd, POINT{(c.left + c.right) / 2, (c.top + c.bottom) / 2}};
                }
            throw DriveError("the row has no clip " + which);
        }
        throw DriveError("a context menu's place is cell, album, player, track or ruler, not " + kind);
    }

    // Opens the context menu at a place (see ContextTarget) with the right button, again and
    // again, and chooses each of its enabled entries once, as a user chooses it; a dialog that an
    // entry opens is cancelled, the title editor closed. Result as menu-all's: entries chosen,
    // greyed, dialogs, and the entries, dialogs and boxes that show no words or unfilled ones.
    std::string ContextAll(const Words& words) {
        std::set<UINT> done, greyed;
        int dialogs = 0;
        std::string unfilled, boxes;
        auto note = [&unfilled](const std::string& where, const std::string& text) {
            if (text.empty() || text == "box: " || LooksUnfilled(text.starts_with("box: ") ? text.substr(5) : text))
                unfilled += (unfilled.empty() ? "" : ",") + where + ":" + (text.empty() ? "(no text)" : text);
        };
        // Each entry meets the movie as it was: after an entry that edited it, the movie kept here
        // is opened again.
        const std::filesystem::path kept = std::filesystem::temp_directory_path() /
                                           ("fw-drive-context-" + std::to_string(::getpid()) + ".fwm");
        struct Remove {
            std::filesystem::path path;
            ~Remove() {
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
            }
        } remove_kept{kept};
        Save(kept.string());
        // An entry may change the mode or the movie's view; the next one meets them as they were.
        fw::KestovaApp* app = fw::GetApp();
        const int mode = app ? app->GetMode() : 0;
        fw::MovieWnd* movie_window = fw::MovieWnd::GetCurrent();
        const int view = movie_window ? movie_window->GetViewType() : 0;
        constexpr int kMostEntries = 200;
        UINT last = 0;
        for (int round = 0; round < kMostEntries; ++round) {
            const size_t edits = fw::GetUndoer().GetUndoCount();
            std::pair<HWND, POINT> target;
            try {
                target = ContextTarget(words);
            } catch (const DriveError& error) {
                if (last == 0) throw;
                throw DriveError(std::string(error.what()) + " after the entry " + std::to_string(last));
            }
            const auto [window, point] = target;
            bool opened = false;
            UINT pick = 0;
            fw::SetPopupMenuChooser([&](CMenu& menu) -> UINT {
                opened = true;
                std::function<void(CMenu&)> walk = [&](CMenu& level) {
                    for (UINT i = 0; i < level.GetMenuItemCount(); ++i) {
                        if (CMenu* sub = level.GetSubMenu(static_cast<int>(i))) {
                            note("submenu", level.GetMenuString(i, MF_BYPOSITION));
                            walk(*sub);
                            continue;
                        }
                        const UINT id = level.GetMenuItemID(static_cast<int>(i));
                        if (id == 0 || id == UINT(-1)) continue;
                        note(std::to_string(id), level.GetMenuString(i, MF_BYPOSITION));
                        if (level.GetMenuState(i, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED)) {
                            greyed.insert(id);
                        } else if (!pick && !done.count(id)) {
                            pick = id;
                        }
                    }
                };
                walk(menu);
                return pick;
            });
            std::vector<std::string> captions;
            auto texts = std::make_shared<std::vector<std::string>>();
            _box_texts = texts;
            try {
                Answering("cancel", "", [window, point] {
                    fw::input::Click(window, point, fw::input::Button::kRight);
                    fw::PumpPending();
                    return true;
                }, captions, texts);
            } catch (...) {
                fw::SetPopupMenuChooser({});
                _box_texts.reset();
                throw;
            }
            fw::SetPopupMenuChooser({});
            _box_texts.reset();
            if (!opened) throw DriveError("no menu opened at the " + words[1] + (last ? " after the entry " + std::to_string(last) : ""));
            if (!pick) break;
            done.insert(pick);
            greyed.erase(pick);
            last = pick;
            dialogs += static_cast<int>(captions.size()) +
                       static_cast<int>(std::count_if(texts->begin(), texts->end(), [](const std::string& t) { return !t.starts_with("box: "); }) > 0);
            for (const std::string& shown : *texts)
                if (!shown.empty()) note(std::to_string(pick), shown);
            if (const std::string box = TakeUnexpectedBox(); !box.empty()) boxes += " | " + std::to_string(pick) + ": " + box;
            if (fw::Player* player = fw::Player::GetCurrent(); player && player->IsPlaying()) {
                fw::StopCommand stop;
                stop.Execute(true, false);
            }
            if (fw::IsTitleEditorActive()) {
                // Closed with its Cancel button, as a user closes it.
                fw::titler::FOLIO_FRAME* editor = fw::titler::FOLIO_FRAME::Get();
                CWnd* cancel = editor ? &editor->Client().CancelButton() : nullptr;
                if (!cancel || !cancel->m_hWnd || !cancel->IsWindowVisible())
                    throw DriveError("the title editor that the entry " + std::to_string(pick) + " opened has no cancel button");
                CRect r;
                cancel->GetClientRect(&r);
                fw::input::Click(cancel->m_hWnd, POINT{r.Width() / 2, r.Height() / 2});
                const uint32_t closing = timeGetTime();
                while (fw::IsTitleEditorActive() && timeGetTime() - closing < 10000) RunFor(20);
                RunFor(300);
            }
            fw::PumpPending();
            if (fw::GetUndoer().GetUndoCount() != edits) {
                CurrentMovie().SetModifiedFlag(FALSE);
                Open(kept.string());
                fw::PumpPending();
            }
            if (app && app->GetMode() != mode) app->SetMode(mode);
            if (fw::MovieWnd* now = fw::MovieWnd::GetCurrent(); now && now->GetViewType() != view) now->SetViewType(view);
            fw::PumpPending();
            if (!AfxGetMainWnd() || !AfxGetMainWnd()->m_hWnd) throw DriveError("the main window closed");
        }
        for (const UINT id : done) greyed.erase(id);
        return std::to_string(done.size()) + " grey " + std::to_string(greyed.size()) + " dialogs " + std::to_string(dialogs) +
               " | unfilled " + (unfilled.empty() ? "none" : unfilled) + boxes;
    }

    // Presses every shown, enabled button of the main window once, as the pointer does, and then
    // those that the presses bring up, the top bar's (which change the mode) each only when no
    // other is left; a dialog that a press opens is cancelled, a box answered as no answer was
    // given. A button is known by its place among the windows and its caption. Result: the buttons
    // pressed; then the ids of those that show neither a caption nor a tip; then the messages the
    // presses brought up.
    std::string PressAll() {
        CWnd* main = AfxGetMainWnd();
        if (!main || !main->m_hWnd) throw DriveError("there is no main window");
        auto in_top_bar = [](HWND h) {
            for (; h; h = ::GetParent(h))
                if (::GetDlgCtrlID(h) == fw::KestovaView::kTopBarId) return true;
            return false;
        };
        auto name_of = [](HWND h) {
            std::string name = CWnd::FromHandle(h)->GetWindowText();
            for (HWND w = h; w; w = ::GetParent(w)) name.append("/").append(std::to_string(::GetDlgCtrlID(w)));
            return name;
        };
        std::set<std::string> done;
        // The next button to press: the first shown and enabled one not pressed yet.
        auto next = [&]() -> HWND {
            HWND found = nullptr, top = nullptr;
            ::EnumChildWindows(main->m_hWnd, [&](HWND h) {
                if (::GetClassName(h) != "Button" || (::GetWindowLongPtr(h, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX)
                    return true;
                if (!::IsWindowVisible(h) || !::IsWindowEnabled(h) || done.count(name_of(h))) return true;
                if (!in_top_bar(h)) {
                    found = h;
                    return false;
                }
                if (!top) top = h;
                return true;
            });
            return found ? found : top;
        };
        int pressed = 0;
        std::string untitled, boxes;
        constexpr int kMostPresses = 500;
        for (HWND h = next(); h && pressed < kMostPresses; h = next()) {
            done.insert(name_of(h));
            CWnd* button = CWnd::FromHandle(h);
            CRect client;
            button->GetClientRect(&client);
            const POINT at{client.Width() / 2, client.Height() / 2};
            if (button->GetWindowText().empty() && fw::ui::ToolTipAt(h, at).empty())
                untitled += (untitled.empty() ? "" : ",") + std::to_string(::GetDlgCtrlID(h));
            std::vector<std::string> captions;
            Answering("cancel", "", [&] {
                fw::input::MoveTo(h, at);
                fw::input::Press(h, at);
                if (::IsWindow(h)) fw::input::Release(h, at);
                fw::PumpPending();
                return true;
            }, captions);
            ++pressed;
            if (const std::string box = TakeUnexpectedBox(); !box.empty()) boxes += " | " + box;
            // A press that started the player: it stops before the next press.
            if (fw::Player* player = fw::Player::GetCurrent(); player && player->IsPlaying()) {
                fw::StopCommand stop;
                stop.Execute(true, false);
                fw::PumpPending();
            }
        }
        if (pressed == kMostPresses) throw DriveError("the presses bring up ever new buttons");
        return std::to_string(pressed) + " | untitled " + (untitled.empty() ? "none" : untitled) + boxes;
    }

    // Presses the shown key-frame line of a track at a frame, where the line is, and lets go at
    // another frame and value (0-1000; "out" lets go 9 pixels below the track), as the pointer
    // does; result: the track's volume key frames afterwards, as "position:value" pairs.
    std::string LineDrag(const std::string& track_name, const std::string& from_text, const std::string& to_text,
                         const std::string& value_text) {
        int32_t track = 0;
        if (!fw::TrackInfo::ParseTrackName(track_name, track)) throw DriveError("no such track: " + track_name);
        if (!AllDigits(from_text) || !AllDigits(to_text) || (value_text != "out" && !AllDigits(value_text)))
            throw DriveError("line-drag takes a track, two frames and a value or out");
        fw::Timeline* timeline = fw::Timeline::GetCurrent(false);
        fw::Track* wnd = timeline ? timeline->GetTrackWnd(track) : nullptr;
        if (!wnd || !wnd->m_hWnd || !wnd->IsWindowVisible()) throw DriveError("the timeline does not show " + track_name);
        fw::VolumeChanger& changer = wnd->GetVolumeChanger();
        CRect client;
        wnd->GetClientRect(&client);
        const int h = client.Height();
        const int kind = changer.GetKeyframeListKind();
        auto y_of = [&](int32_t value) {
            const int row = fw::VolumeChanger::Row(kind, value, h);
            return kind == fw::pan_kind::kVolume ? h - row : row;
        };
        fw::PanList* line = kind == fw::pan_kind::kVolume ? changer.GetScaledVolumeList() : changer.GetList(kind);
        if (!line) throw DriveError("the track has no line");
        const POINT from{wnd->TimeToX(std::stoi(from_text)), y_of(line->GetValueAt(std::stoi(from_text)))};
        const POINT to{wnd->TimeToX(std::stoi(to_text)), value_text == "out" ? h + 9 : y_of(std::stoi(value_text))};
        fw::input::MoveTo(wnd->m_hWnd, from);
        fw::input::Press(wnd->m_hWnd, from);
        fw::PumpPending();
        if (!changer.IsEditing()) {
            fw::input::Release(wnd->m_hWnd, from);
            fw::Clip* clip = wnd->HitTestClip(from.x, from.y);
            throw DriveError("the press did not take the line (" +
                             std::string(!clip ? "no clip there" : !clip->IsShownSelected() ? "the clip is not selected"
                                                                                            : "off the line by " + std::to_string(changer.GetDistance(from.x, from.y)) + " pixels") +
                             ")");
        }
        fw::input::MoveTo(wnd->m_hWnd, to);
        fw::PumpPending();
        fw::input::Release(wnd->m_hWnd, to);
        fw::PumpPending();
        changer.Invalidate();
        std::string keys;
        fw::PanList* volume = changer.GetVolumeList();
        for (int i = 0; volume && i < volume->GetCount(); ++i) {
            const fw::PanSetting key = volume->GetSetting(i);
            keys.append(keys.empty() ? "" : " ")
                .append(std::to_string(key.GetPosition().GetValue()))
                .append(":")
                .append(std::to_string(key.GetValue(fw::pan_kind::kVolume)));
        }
        return keys;
    }

    // Presses the start or end edge of clip N of a track on the timeline, moves it by FRAMES and,
    // with a file, saves the main window while the button is still down; then lets go. Result: the
    // clip's start and duration afterwards.
    std::string EdgeDrag(const Words& words) {
        const std::string track_name = Arg(words, 1, "a track"), number_text = Arg(words, 2, "a clip number"),
                          edge = Arg(words, 3, "start or end"), frames_text = Arg(words, 4, "frames");
        int32_t track = 0;
        if (!fw::TrackInfo::ParseTrackName(track_name, track)) throw DriveError("no such track: " + track_name);
        if (!AllDigits(number_text) || (edge != "start" && edge != "end"))
            throw DriveError("edge-drag takes a track, a clip number, start or end and frames");
        const int frames = std::stoi(frames_text);
        const auto nth = [&]() -> fw::Clip* {
            long on_track = 0;
            for (const auto& each : CurrentMovie().GetClipList()->Clips())
                if (each->GetTrack() == track && on_track++ == std::stol(number_text)) return each.Get();
            throw DriveError("the track " + track_name + " has no clip " + number_text);
        };
        fw::Timeline* timeline = fw::Timeline::GetCurrent(false);
        fw::Track* wnd = timeline ? timeline->GetTrackWnd(track) : nullptr;
        if (!wnd || !wnd->m_hWnd || !wnd->IsWindowVisible()) throw DriveError("the timeline does not show " + track_name);
        fw::Clip* clip = nth();
        const fw::Timecode at = edge == "start" ? clip->GetStartAfterTransition() : clip->GetEndBeforeTransition();
        CRect client;
        wnd->GetClientRect(&client);
        // Pressed two pixels inside the clip, where the pointer finds it.
        const int inside = edge == "end" ? -2 : 2;
        const POINT from{wnd->TimeToX(at) + inside, client.Height() / 2};
        const POINT to{wnd->TimeToX(at + frames) + inside, client.Height() / 2};
        // A press off the edge would start a rubber band, which waits for a real pointer.
        fw::Trimmer* trimmer = wnd->GetTrimmer();
        const bool on_edge = trimmer && wnd->HitTestClip(from.x, from.y) == clip && trimmer->CanTrimAt(clip, 0, from.x, from.y);
        if (trimmer) trimmer->Clear();
        if (!on_edge) throw DriveError("the timeline shows no edge to drag there (x " + std::to_string(from.x) + ")");
        fw::input::MoveTo(wnd->m_hWnd, from);
        fw::input::Press(wnd->m_hWnd, from);
        fw::PumpPending();
        fw::input::MoveTo(wnd->m_hWnd, to);
        fw::PumpPending();
        if (words.size() > 5) Screenshot(words[5]);
        fw::input::Release(wnd->m_hWnd, to);
        fw::PumpPending();
        clip = nth();
        return std::to_string(clip->GetStart(false).GetValue()) + " " + std::to_string(clip->GetDuration(false).GetValue());
    }

    // The timeline as the user sees it, or a failure.
    static fw::Timeline& ShownTimeline() {
        fw::Timeline* timeline = fw::Timeline::GetCurrent(false);
        if (!timeline || !timeline->m_hWnd || !timeline->IsWindowVisible()) throw DriveError("the timeline is not shown");
        return *timeline;
    }

    // Presses a step button of the timeline (scroll-left, scroll-right, zoom-in, zoom-out) COUNT
    // times, each press drawn on the screen before the next; result: the slowest press with its
    // drawing in milliseconds, then the shown origin and span in frames.
    std::string TimelineStep(const std::string& button, const std::string& count_text) {
        static const std::map<std::string, UINT> kButtons = {{"scroll-left", fw::Timeline::kScrollLeft},
                                                             {"scroll-right", fw::Timeline::kScrollRight},
                                                             {"zoom-in", fw::Timeline::kZoomIn},
                                                             {"zoom-out", fw::Timeline::kZoomOut}};
        const auto found = kButtons.find(button);
        if (found == kButtons.end() || !AllDigits(count_text) || std::stoi(count_text) < 1)
            throw DriveError("timeline-step takes scroll-left, scroll-right, zoom-in or zoom-out and a count");
        fw::Timeline& timeline = ShownTimeline();
        fw::PumpPending();
        timeline.RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        double slowest = 0;
        for (int i = std::stoi(count_text); i > 0; --i) {
            const auto start = std::chrono::steady_clock::now();
            timeline.SendMessage(fw::MSG_STEP, found->second, 0);
            timeline.RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            fw::PumpPending();
        }
        char text[96];
        std::snprintf(text, sizeof(text), "%.1f %.0f %.0f", slowest, timeline.Scale().GetOrigin(),
                      timeline.Scale().GetVisibleDuration());
        return text;
    }

    // Moves the pointer over a row of the timeline from its left to its right end in MOVES steps,
    // each handled before the next, while the thumbnail worker goes on; result: the slowest move in
    // milliseconds.
    std::string PointerSweep(const std::string& track_name, const std::string& moves_text) {
        int32_t track = 0;
        if (!fw::TrackInfo::ParseTrackName(track_name, track)) throw DriveError("no such track: " + track_name);
        if (!AllDigits(moves_text) || std::stoi(moves_text) < 1) throw DriveError("pointer-sweep takes a track and a number of moves");
        fw::Track* row = ShownTimeline().GetTrackWnd(track);
        if (!row || !row->m_hWnd || !row->IsWindowVisible()) throw DriveError("the timeline does not show " + track_name);
        CRect client;
        row->GetClientRect(&client);
        const int moves = std::stoi(moves_text);
        double slowest = 0;
        for (int i = 0; i < moves; ++i) {
            const POINT at{client.Width() * i / moves, client.Height() / 2};
            const auto start = std::chrono::steady_clock::now();
            fw::input::MoveTo(row->m_hWnd, at);
            fw::PumpPending();
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        char text[32];
        std::snprintf(text, sizeof(text), "%.1f", slowest);
        return text;
    }

    static std::string Caption() {
        CWnd* main = AfxGetMainWnd();
        if (!main || !main->m_hWnd) throw DriveError("there is no main window");
        return main->GetWindowText();
    }

    // The frame whose sample the video renderer holds now; -1 when it cannot tell.
    static fw::Timecode ShownFrame(fw::Player& player) {
        fw::PreviewGraph* graph = player.GetGraph();
        IBaseFilter* renderer = graph ? graph->GetTarget().GetRenderer().Get() : nullptr;
        ComPtr<IMediaSeeking> seeking;
        LONGLONG at = 0;
        if (!renderer || FAILED(renderer->QueryInterface(IMediaSeeking::kIid, reinterpret_cast<void**>(seeking.GetAddressOf()))) ||
            !seeking || FAILED(seeking->GetCurrentPosition(&at)))
            return -1;
        return fw::Timecode::FromReferenceTime(at);
    }

    std::string Picture(const std::string& path) {
        fw::Player& player = ThePlayer();
        fw::PumpPending();
        CWnd* video = player.GetGraph() ? &player.GetGraph()->GetTarget() : nullptr;
        if (!video || !video->m_hWnd) throw DriveError("the player shows no video");
        // A player standing still may still be on its way to the frame it was sent to (a step, the
        // end of a play).
        if (!player.IsPlaying()) ShowOrFail(player, player.GetPosition());
        if (!fw::ui::SaveWindowPicture(video->m_hWnd, path)) throw DriveError("the picture could not be written to " + path);
        return {};
    }

    // Plays for a while; the result is the frames the renderer drew and dropped meanwhile.
    // The movie played out through a device as the make-movie panel's tape road plays it: the device
    // made the output manager's current one, the movie playee loaded with the movie and played until
    // the device stops. The result is the frames the device was sent. With "unplug:S" the device is
    // pulled out S seconds after the movie began to go out.
    std::string Output(const std::string& kind, const std::string& option) {
        const int type = kind == "dv" ? fw::Outputter::kDv1394 : kind == "screen" ? fw::Outputter::kScreen : -1;
        if (type < 0) throw DriveError("output takes dv or screen, not " + kind);
        const bool unplug = option.rfind("unplug:", 0) == 0 && option.size() > 7 && AllDigits(option.substr(7));
        if (!option.empty() && !unplug) throw DriveError("output takes unplug:SECONDS after the device, not " + option);
        const uint32_t unplug_ms = unplug ? uint32_t(std::stoul(option.substr(7))) * 1000 : 0;
        fw::OutputManager* manager = fw::GetOutputManager();
        fw::Outputter* outputter = manager->FindByType(type);
        if (!outputter) throw DriveError("there is no " + kind + " device to play the movie out to");
        const fw::Timecode duration = CurrentMovie().GetDuration();
        if (duration <= 0) throw DriveError("the movie is empty");
        manager->SetCurrent(outputter);
        // Through the make-movie panel's tape road: the video output panel makes what the device
        // cannot play and then plays the movie out, as its Record button does.
        // The panel is in the make-movie view, which a user chooses first: leaving the capture
        // window lets the device go, which the play-out takes and gives back when it ends.
        fw::KestovaApp* app = fw::GetApp();
        if (app && app->GetMode() != fw::KestovaApp::kMakeMovieMode) Command(std::to_string(fw::ids::kCommandMakeMovieMode));
        fw::MovieMakerWnd* window = fw::GetMovieMakerWnd(false);
        if (!window || !window->m_hWnd) throw DriveError("the make-movie view is not shown");
        window->SelectConformer(fw::kOutputTape);
        auto* panel = dynamic_cast<fw::VideoConformer*>(window->GetConformer());
        if (!panel || !panel->m_hWnd) throw DriveError("no video output panel is shown");
        panel->SendMessage(WM_COMMAND, fw::Conformer::kCreateCommand, 0);
        fw::PumpPending();
        // The prerolls of a tape deck come first, then the movie at its own speed.
        fw::Settings* settings = fw::GetSettings();
        const uint32_t prerolls = settings ? static_cast<uint32_t>(settings->GetCueUpPreroll() + settings->GetIntoPausePreroll() +
                                                                   settings->GetPausePlayPreroll())
                                           : 0;
        const uint32_t limit = prerolls + static_cast<uint32_t>(duration.ToReferenceTime() / 10000) + 600000;
        const uint32_t started = timeGetTime();
        uint32_t playing_since = 0;
        bool unplugged = false;
        while (fw::Conformer::IsWorkingState(panel->GetState()) || panel->GetState() == fw::START_PLAYING_VIDEO ||
               panel->GetState() == fw::PLAYING_VIDEO) {
            if (timeGetTime() - started > limit) throw DriveError("the device does not come to the end of the movie");
            if (!playing_since && panel->GetState() == fw::PLAYING_VIDEO) playing_since = timeGetTime();
            if (unplug && !unplugged && playing_since && timeGetTime() - playing_since >= unplug_ms) {
                for (const auto& device : PluggedDevices()) device->Unplug();
                unplugged = true;
            }
            RunFor(50);
        }
        if (unplug && !unplugged) throw DriveError("the movie went out whole before the device was unplugged");
        if (panel->GetFramesSent() < 0) throw DriveError("nothing was sent: " + panel->GetStatusText());
        // The count is of the frame going out last: one more frame than it counts was sent.
        const std::string sent = std::to_string(std::min<int32_t>(panel->GetFramesSent() + 1, duration.GetValue()));
        // A play-out that ended in trouble (a tape too short) says so in the panel's status.
        if (panel->IsStatusHighlighted()) throw DriveError(panel->GetStatusText() + " (" + sent + " frames sent)");
        return sent;
    }

    std::string Play(const std::string& seconds) {
        double value = 0;
        try {
            value = std::stod(seconds);
        } catch (const std::exception&) {
            throw DriveError("play takes seconds: " + seconds);
        }
        fw::Player& player = ThePlayer();
        auto counts = [&player](int& drawn, int& dropped) {
            drawn = dropped = 0;
            fw::PreviewGraph* graph = player.GetGraph();
            IBaseFilter* renderer = graph ? graph->GetTarget().GetRenderer().Get() : nullptr;
            ComPtr<IQualProp> quality;
            if (renderer && SUCCEEDED(renderer->QueryInterface(IID_IQualProp, reinterpret_cast<void**>(quality.GetAddressOf()))) && quality) {
                quality->get_FramesDrawn(&drawn);
                quality->get_FramesDroppedInRenderer(&dropped);
            }
        };
        if (!player.IsPlaying()) {
            fw::PlayCommand play;
            play.Execute(true, false);
        }
        if (!player.IsPlaying()) throw DriveError("the player does not play");
        // The seconds count from when the position starts to move: a busy machine may take a while
        // to cue the graph. Two minutes only guard against a player that never starts.
        const auto from = player.GetPosition();
        const uint32_t asked = timeGetTime();
        while (player.GetPosition() == from && timeGetTime() - asked < 120000) RunFor(fw::Player::kTimerMs);
        if (player.GetPosition() == from) throw DriveError("the position does not move");
        int drawn_before = 0, dropped_before = 0;
        counts(drawn_before, dropped_before);
        RunFor(static_cast<uint32_t>(value * 1000));
        int drawn = 0, dropped = 0;
        counts(drawn, dropped);
        if (player.IsPlaying()) {
            fw::StopCommand stop;
            stop.Execute(true, false);
        }
        fw::PumpPending();
        return std::to_string(drawn - drawn_before) + " " + std::to_string(dropped - dropped_before);
    }

    // The player plays a file of its own, outside the movie; the result is its length in frames.
    std::string PlayFile(const std::string& path) {
        fw::Player* player = fw::Player::GetCurrent();
        if (!player || !player->m_hWnd) throw DriveError("there is no player");
        player->PlayFile(path);
        RunFor(2 * fw::Player::kTimerMs);
        if (player->GetDuration() <= 0) throw DriveError("the player cannot play " + path);
        return std::to_string(player->GetDuration());
    }

    std::deque<int> _answers;
    std::vector<std::string> _told;
    std::string _unexpected;
    std::string _replace_yes;
    // While every menu entry is chosen: the texts of the boxes shown.
    std::shared_ptr<std::vector<std::string>> _box_texts;
    // What `type` gave, for the next dialog answered.
    inline static std::string _typed;
    inline static Devices* _devices = nullptr;
};

// Closes a modal window that a step left open for longer than a step may take, so that the run
// fails with its title instead of hanging. The limit only guards against a hang: a progress window
// (scene detection, a make) stays open as long as its work takes, which a busy machine stretches.
class Watchdog {
public:
    static constexpr int kStepLimitMs = 120000;

    Watchdog() : _thread([this](std::stop_token stop) { Watch(stop); }) {}

    void Arm() {
        _step.fetch_add(1);
        _armed_at.store(timeGetTime());
        _armed.store(true);
    }
    void Disarm() { _armed.store(false); }
    std::string TakeClosed() {
        std::lock_guard lock(_mutex);
        return std::exchange(_closed, {});
    }

private:
    void Watch(std::stop_token stop) {
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (!_armed.load() || timeGetTime() - _armed_at.load() < static_cast<uint32_t>(kStepLimitMs)) continue;
            const int step = _step.load();
            _armed.store(false);
            fw::RunOnUiThread([this, step] {
                if (_step.load() != step) return;
                CWnd* active = CWnd::GetActiveWindow();
                if (!active || active == AfxGetMainWnd()) return;
                {
                    std::lock_guard lock(_mutex);
                    _closed = active->GetWindowText();
                    if (_closed.empty()) _closed = active->GetClassName();
                }
                // As the user would: Escape's command, which every dialog answers.
                active->PostMessage(WM_COMMAND, IDCANCEL, 0);
            });
        }
    }

    std::atomic<bool> _armed{false};
    std::atomic<uint32_t> _armed_at{0};
    std::atomic<int> _step{0};
    std::mutex _mutex;
    std::string _closed;
    std::jthread _thread;
};

// Writes a setting before the program starts: all digits make a number.
void WriteSetting(const Words& words) {
    const std::string& section = Arg(words, 1, "a section");
    const std::string& name = Arg(words, 2, "a value name");
    const std::string& value = Arg(words, 3, "a value");
    fw::Settings settings;
    settings.Load();
    // Loading recorded this version as installed; the program's own start must still find its first
    // start, when it registers the modules and the codecs.
    if (settings.IsFirstStartOfVersion())
        settings.SetString(HKEY_LOCAL_MACHINE, fw::Settings::GetInstallSection(), "Update Version", "0");
    // Installation values live under the local machine, the user's under the current user.
    const bool machine = section == "Install" && (name == "Status" || name == "Guided tour run" || name == "Language");
    const HKEY root = machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    if (AllDigits(value)) {
        settings.SetInt(root, section, name, std::stoi(value));
    } else {
        settings.SetString(root, section, name, value);
    }
}

}  // namespace

namespace {

// An allocation the system refuses means a size read wrong: the first one prints where it was
// asked for on standard error before the program's own handler decides (retry or std::bad_alloc).
std::new_handler g_program_new_handler = nullptr;

void ReportRefusedAllocation() {
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
        static const char kText[] = "fw-drive: an allocation was refused, asked for at:\n";
        (void)!::write(STDERR_FILENO, kText, sizeof kText - 1);
        void* frames[48];
        ::backtrace_symbols_fd(frames, ::backtrace(frames, 48), STDERR_FILENO);
    }
    if (g_program_new_handler) {
        g_program_new_handler();
        return;
    }
    throw std::bad_alloc();
}

}  // namespace

int main(int argc, char** argv) {
    g_program_new_handler = std::set_new_handler(ReportRefusedAllocation);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fw-drive SCRIPT\n");
        return 1;
    }
    std::ifstream script(argv[1]);
    if (!script) {
        std::fprintf(stderr, "fw-drive: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<std::pair<int, Words>> steps;
    std::string line;
    for (int number = 1; std::getline(script, line); ++number) {
        try {
            Words words = SplitWords(line);
            if (!words.empty()) steps.emplace_back(number, std::move(words));
        } catch (const DriveError& error) {
            std::fprintf(stderr, "fw-drive: line %d: %s\n", number, error.what());
            return 1;
        }
    }

    // A make-disc step onto the simulated recorder, or "recorder sim:MEDIUM FOLDER": the recorder is
    // there before the program starts, as a drive is, holding a blank disc of the kind named; the disc
    // it writes is kept in FOLDER.
    for (const auto& [number, words] : steps) {
        const bool named = words[0] == "recorder" && words.size() == 3;
        if (!named && (words[0] != "make-disc" || words.size() < 4)) continue;
        const std::string& recorder = named ? words[1] : words[3];
        const std::string& folder = words[2];
        if (recorder.rfind("sim:", 0) != 0) {
            if (!named) continue;
            std::fprintf(stderr, "fw-drive: line %d: recorder takes sim:MEDIUM, not %s\n", number, recorder.c_str());
            return 1;
        }
        struct fw::test::SimulatedMedium medium;
        if (!fw::test::ParseMedium(recorder.substr(4), &medium)) {
            std::fprintf(stderr, "fw-drive: line %d: unknown medium %s\n", number, recorder.substr(4).c_str());
            return 1;
        }
        std::filesystem::create_directories(folder);
        const std::string written = SimulatedDiscFile(folder);
        std::filesystem::remove(written);
        ComPtr<fw::test::SimulatedDrive> drive(new fw::test::SimulatedDrive("/dev/sim0", written));
        drive->Insert(medium);
        // "recorder-fail COMMAND N": the recorder's Nth call of that command fails as a bad medium does.
        for (const auto& [line, failure] : steps)
            if (failure[0] == "recorder-fail" && failure.size() == 3 && AllDigits(failure[2]) && !failure[2].empty())
                drive->FailAt(failure[1], std::stoi(failure[2]), fw::disc::kDevMediumError);
        // "recorder-pace MS": each write the recorder takes lasts that long, as on a slow drive, so
        // that a stop can land while it writes.
        for (const auto& [line, pace] : steps)
            if (pace[0] == "recorder-pace" && pace.size() == 2 && AllDigits(pace[1]) && !pace[1].empty() &&
                pace[1].size() <= 5)
                drive->OnWrite([ms = std::stoi(pace[1])](size_t) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                });
        ComPtr<fw::test::SimulatedDeviceManager> manager(new fw::test::SimulatedDeviceManager);
        manager->Add(drive.Detach());
        fw::DiscRecorder::UseDeviceManager(ComPtr<fw::disc::IDiscMgr>(manager.Get()));
        break;
    }

    // Settings and the sound card first, as the program reads them when it starts.
    size_t first = 0;
    std::unique_ptr<fw::test::SimulatedMixer> mixer;
    std::unique_ptr<fw::test::SimulatedToneInput> tone;
    std::unique_ptr<fw::test::SimulatedCdDrive> cd_drive;
    Driver::Devices devices;
    Driver::SetDevices(&devices);
    try {
        for (; first < steps.size() && (steps[first].second[0] == "set" || steps[first].second[0] == "sound" ||
                                        steps[first].second[0] == "cd" || steps[first].second[0] == "device" ||
                                        steps[first].second[0] == "recorder-fail" ||
                                        steps[first].second[0] == "recorder-pace" ||
                                        steps[first].second[0] == "recorder");
             ++first) {
            const auto started = std::chrono::steady_clock::now();
            const Words& words = steps[first].second;
            if (words[0] == "recorder") {
                // Plugged in above, with the other recorders.
                std::printf("recorder 0\n");
                continue;
            }
            if (words[0] == "recorder-fail") {
                // Given to the simulated recorder of the make-disc step when it was made.
                if (words.size() != 3 || !AllDigits(words[2]) || words[2].empty())
                    throw DriveError("recorder-fail takes a command and a call number");
                std::printf("recorder-fail 0\n");
                continue;
            }
            if (words[0] == "recorder-pace") {
                // Given to the simulated recorder of the make-disc step when it was made.
                if (words.size() != 2 || !AllDigits(words[1]) || words[1].empty() || words[1].size() > 5)
                    throw DriveError("recorder-pace takes the milliseconds each write lasts");
                std::printf("recorder-pace 0\n");
                continue;
            }
            if (words[0] == "device") {
                // "device MODEL [SOURCE]": a simulated capture device plugged in before the program
                // starts, so that its capture engine lists it; a camcorder plays SOURCE as its tape.
                const std::string& model = Arg(words, 1, "a device model");
                const fw::test::SimulatedModel* found = fw::test::FindSimulatedModel(model);
                if (!found)
                    throw DriveError("no simulated device model \"" + model + "\"");
                const std::string source =
                    words.size() > 2 ? std::filesystem::absolute(words[2]).string() : std::string();
                // A camcorder's tape that does not exist yet is a blank one, made there.
                if (!source.empty() && found->kind == fw::test::StreamKind::kDvTape && !std::filesystem::exists(source))
                    std::ofstream(source, std::ios::binary).flush();
                devices.push_back(std::make_unique<fw::test::SimulatedDevice>(*found, source));
                const auto ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
                std::printf("device %lld\n", static_cast<long long>(ms.count()));
                continue;
            }
            if (words[0] == "cd") {
                // "cd CUE": the simulated drive, holding that disc image, is the computer's CD drive.
                const std::string cue = std::filesystem::absolute(Arg(words, 1, "a cue sheet")).string();
                if (!fw::OpenCdImage(cue))
                    throw DriveError("the disc image " + cue + " does not open");
                if (!cd_drive)
                    cd_drive = std::make_unique<fw::test::SimulatedCdDrive>();
                cd_drive->Insert(cue);
                const auto ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
                std::printf("cd %lld\n", static_cast<long long>(ms.count()));
                continue;
            }
            if (words[0] == "sound") {
                // "sound tone HZ AMPLITUDE": a simulated card whose input plays a steady tone;
                // "sound none": a computer without a sound card.
                const std::string& kind = Arg(words, 1, "tone or none");
                if (kind == "none") {
                    mixer = std::make_unique<fw::test::SimulatedMixer>(std::vector<fw::MixerDeviceInfo>{});
                } else if (kind == "tone") {
                    mixer = std::make_unique<fw::test::SimulatedMixer>();
                    tone = std::make_unique<fw::test::SimulatedToneInput>(std::stod(Arg(words, 2, "a frequency")),
                                                                          std::stod(Arg(words, 3, "an amplitude")));
                } else {
                    throw DriveError("sound takes tone or none, not " + kind);
                }
                std::printf("sound 0\n");
                continue;
            }
            WriteSetting(words);
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
            std::printf("set %lld\n", static_cast<long long>(ms.count()));
        }
    } catch (const DriveError& error) {
        std::fprintf(stderr, "fw-drive: line %d: %s: %s\n", steps[first].first, steps[first].second[0].c_str(),
                     error.what());
        return 1;
    }

    Driver driver;
    fw::KestovaApp app;
    fw::StartOptions options;
    options.splash_minimum_ms = 0;
    app.SetStartOptions(options);
    char* program_args[] = {argv[0], nullptr};
    Watchdog watchdog;
    watchdog.Arm();
    const bool started = app.Start(1, program_args);
    watchdog.Disarm();
    if (!started) {
        app.ExitInstance();
        const std::string closed = watchdog.TakeClosed();
        std::fprintf(stderr, "fw-drive: the program did not start%s%s\n",
                     app.HandedOver() ? ": another instance runs for this user" : "",
                     closed.empty() ? "" : (": a window stayed open: " + closed).c_str());
        return 1;
    }
    if (const std::string box = driver.TakeUnexpectedBox(); !box.empty()) {
        std::fprintf(stderr, "fw-drive: start: an unexpected message: %s\n", box.c_str());
        app.ExitInstance();
        return 1;
    }
    int exit_code = 0;
    bool handed_over = false;
    for (size_t i = first; i < steps.size(); ++i) {
        const auto& [number, words] = steps[i];
        if (words[0] == "user") {
            // The program is the user's from here on, as if it had been started on its own: its
            // boxes show and wait for an answer, nothing watches a step, and the run ends when the
            // user closes the main window.
            if (i + 1 != steps.size()) {
                std::fprintf(stderr, "fw-drive: line %d: user: no step can follow it\n", number);
                exit_code = 1;
                break;
            }
            driver.HandOver();
            handed_over = true;
            std::printf("user 0\n");
            std::fflush(stdout);
            break;
        }
        const auto started = std::chrono::steady_clock::now();
        std::string result;
        std::string failure;
        try {
            if (words[0] == "set") throw DriveError("set comes before every other step");
            // A step's work ends before a step's time is over; a wait takes what it asks for.
            if (words[0] != "wait") watchdog.Arm();
            result = driver.Run(words);
            fw::PumpPending();
            watchdog.Disarm();
            if (const std::string closed = watchdog.TakeClosed(); !closed.empty())
                throw DriveError("a window stayed open: " + closed);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        // A step that failed after the program told the user why names what it said.
        if (const std::string box = driver.TakeUnexpectedBox(); !box.empty())
            failure = failure.empty() ? "an unexpected message: " + box : failure + " (the message: " + box + ")";
        if (!failure.empty()) {
            // One line: a message's own line breaks read as spaces.
            std::replace(failure.begin(), failure.end(), '\n', ' ');
            std::fprintf(stderr, "fw-drive: line %d: %s: %s\n", number, words[0].c_str(), failure.c_str());
            exit_code = 1;
            break;
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        std::printf("%s %lld%s%s\n", words[0].c_str(), static_cast<long long>(ms.count()), result.empty() ? "" : " ",
                    result.c_str());
        std::fflush(stdout);
    }
    // An orderly shut-down: the main window closes as the user would close it, without asking.
    if (!handed_over) {
        if (fw::Movie* movie = fw::Movie::GetCurrent()) movie->SetModifiedFlag(FALSE);
        if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) main->PostMessage(WM_CLOSE);
    }
    const int run = app.Run();
    return exit_code != 0 ? exit_code : run;
}
