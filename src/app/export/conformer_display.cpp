// What every make-movie panel shows: its labels and buttons placed on the skin's marks, the status
// line, the format lines, the working drive's room with its pie, the size estimate, and the tool
// tips of its controls.
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "app/export/conformer.h"
#include "app/export/render/render_jobs.h"
#include "app/foundation/settings.h"
#include "app/uikit/player_panel.h"
#include "app/model/assets/asset_manager.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/fonts.h"
#include "app/uikit/message_box.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/ui_colors.h"
#include "platform/object/trace.h"
#include "platform/system/registry.h"
#include "platform/ui/file_dialog.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

// Passed along with each label's and button's own key when it is created from the skin; the volume
// slider, the level meter and the pie are created from their own keys without it.
constexpr uint32_t kWindowKey = 0x00FF00;
constexpr uint32_t kPieKey = 0x00FFFF;
// The play-back volume slider with its thumb, and the level meter.
constexpr uint32_t kVolumeSliderKey = 0xFF3200;
constexpr uint32_t kVolumeThumbKey = 0xFF3300;
constexpr uint32_t kLevelMeterKey = 0xFF00FF;
// Counted in bytes, and applied by ToolTipFromString after it has joined the lines.
constexpr size_t kMaxToolTip = 299;

std::string Text(UINT id) {
    return AString::LoadResourceString(id);
}

// Without resource modules the index is 1, for which FormatMegabytes writes whole megabytes and
// DrawFreeSpace takes the control font for its values.
int ScreenSizeIndex() {
    ResourceModules* modules = GetResourceModules();
    return modules ? modules->GetScreenSizeIndex() : 1;
}

// Empty when there are no settings, which matches none of the language codes that DrawFreeSpace
// tests, so the fonts there then depend on the screen size alone.
std::string Language() {
    Settings* settings = GetSettings();
    return settings ? settings->GetLanguage() : std::string();
}

// The height of a font's letters, in pixels, whichever way its height was given.
LONG LetterHeight(CFont* font) {
    // A LOGFONT height is negative when it gives the character height, so the sign is dropped to
    // let FitStatus compare sizes; a missing or unreadable font counts as 0.
    LOGFONT face{};
    if (!font || !font->GetLogFont(&face)) return 0;
    return face.lfHeight < 0 ? -face.lfHeight : face.lfHeight;
}

// Whether the text, wrapped at the box's width in the font, lies within the box.
bool FitsIn(Fonts& fonts, const std::string& text, CFont* font, const RECT& box) {
    const LONG width = box.right - box.left, height = box.bottom - box.top;
    // The measuring box has the label's width but a height of 32767, so the wrapped text can grow
    // downwards freely and its true height is then held against the label's.
    const RECT measured = fonts.MeasureText(text, font, RECT{0, 0, width, 0x7FFF}, true);
    return measured.right - measured.left <= width && measured.bottom - measured.top <= height;
}

// The status as its line can show it: in the panel's font, or a smaller one, where the whole text
// fits; otherwise in the smallest, with the middle of its longest paragraph left out (for a folder
// that it names, the middle of the folder's path), so that its start, its end and the advice after
// it stay in view.
std::pair<CFont*, std::string> FitStatus(const std::string& text, CFont* font, const RECT& box) {
    Fonts* fonts = GetFonts();
    // With no fonts, no area or no text there is nothing to measure, so text and font go back
    // unchanged; the font may be null here.
    if (!fonts || !font || box.right <= box.left || box.bottom <= box.top || text.empty()) return {font, text};
    CFont* smallest = font;
    for (CFont* candidate : {font, fonts->GetText13(), fonts->GetText12()}) {
        // The panel's own font is tried first, whatever its size; a later one only if its letters
        // are lower than those of the smallest tried so far. With a panel font 14 high, a
        // candidate of 16 is skipped and one of 12 is tried.
        if (!candidate || (candidate != font && LetterHeight(candidate) >= LetterHeight(smallest))) continue;
        smallest = candidate;
        if (FitsIn(*fonts, text, candidate, box)) return {candidate, text};
    }
    // The longest paragraph loses more and more of its middle, on the letters' own bounds.
    size_t start = 0, first = 0, size = 0;
    // Finds the longest run between line feeds, the first one on a tie. For "ab\nabcdef\nx" the
    // runs begin at 0, 3 and 10 with sizes 2, 6 and 1, so first is 3 and size is 6. A search that
    // finds nothing is capped at the text's end, and the next start then lies beyond it and ends
    // the loop.
    while (start <= text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (end - start > size) first = start, size = end - start;
        start = end + 1;
    }
    // In UTF-8 the bytes 10xxxxxx continue a letter, so a cut that falls on one moves back to the
    // letter's first byte. Without this, half a letter could stand next to the dots. It does not
    // move back past the paragraph's start.
    auto letter_start = [&](size_t at) {
        while (at > first && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
        return at;
    };
    std::string shown = text;
    // The cut grows by 4 bytes around the middle and is taken from the full text each time, so the
    // dots do not pile up. For a paragraph of 20 bytes the cuts 4, 8 and 12 keep 8, 6 and 4 bytes
    // on each side. A paragraph under 12 bytes is not cut at all, and if no cut fits, the last and
    // shortest text is returned.
    for (size_t cut = 4; cut + 8 <= size; cut += 4) {
        const size_t from = letter_start(first + (size - cut) / 2);
        const size_t to = letter_start(first + (size - cut) / 2 + cut);
        shown = text.substr(0, from) + "..." + text.substr(to);
        if (FitsIn(*fonts, shown, smallest, box)) break;
    }
    return {smallest, shown};
}

// Null only when there are no fonts or the font asked for is itself null; DrawStatus passes the
// result through FitStatus, which copes with that.
CFont* PlainFont() {
    Fonts* fonts = GetFonts();
    if (!fonts) return nullptr;
    return ScreenSizeIndex() == 4 ? fonts->GetText16() : fonts->GetControlFont();
}

CFont* BoldFont() {
    Fonts* fonts = GetFonts();
    if (!fonts) return nullptr;
    return ScreenSizeIndex() == 4 ? fonts->GetText16Bold() : fonts->GetDialogBoldFont();
}

// The fixed colour stands in while there is no Ui, so that labels can be drawn without one.
COLORREF TextColour() {
    Ui* ui = GetUi();
    return ui ? ui->GetColor30() : RGB(232, 234, 238);
}

COLORREF HighlightColour() {
    Ui* ui = GetUi();
    return ui ? ui->GetColor20480() : RGB(255, 107, 94);
}

// The labels the base makes, with their skin keys; the format lines are the panels' own.
struct LabelMark {
    UINT id;
    uint32_t key;
};
// The ids index _display_labels by their distance from kFolderLabel, and InitializeSkin does so
// without a range test, so an id added here must lie within that array.
constexpr LabelMark kBaseLabels[] = {
    {Conformer::kFolderLabel, 0x000000},   {Conformer::kFreeCaption, 0x0A0A0A}, {Conformer::kFreeValue, 0x1E1E1E},
    {Conformer::kUsedCaption, 0x141414},   {Conformer::kUsedValue, 0x282828},   {Conformer::kSizeCaption, 0x323232},
    {Conformer::kSizeValue, 0x3C3C3C},     {Conformer::kStatusCaption, 0x8C8C8C}, {Conformer::kStatusLabel, 0x969696},
};
// Made by CreateFormatLabels rather than InitializeSkin; the same rule on the ids' range holds.
constexpr LabelMark kFormatLabels[] = {{Conformer::kVideoCaption, 0x464646},
                                       {Conformer::kAudioCaption, 0x505050},
                                       {Conformer::kVideoDescription, 0x5A5A5A},
                                       {Conformer::kAudioDescription, 0x646464}};

// The mount point that holds a path: the drive as the panel names it.
std::string MountOf(const std::string& path) {
    namespace fs = std::filesystem;
    // The overloads that take an error code report a failure here instead of throwing, so an
    // unreadable path cannot end the drawing with an exception.
    std::error_code error;
    fs::path at = fs::absolute(path.empty() ? fs::path("/") : fs::path(path), error);
    // A folder that does not exist yet still has a drive: the path is shortened to its nearest
    // existing ancestor. If only /media/disk exists, /media/disk/new/sub becomes /media/disk. The
    // root is its own parent, which is why that comparison is needed to stop.
    while (!at.empty() && !fs::exists(at, error) && at.has_parent_path() && at != at.parent_path())
        at = at.parent_path();
    struct stat here{};
    if (stat(at.c_str(), &here) != 0) return "/";
    // Climbs while the parent is on the same device; the last folder before the device number
    // changes is the mount point. If /media/disk/work and /media/disk share a device and /media
    // has another, the answer is /media/disk. A parent that cannot be read ends the climb too.
    while (at.has_parent_path() && at != at.parent_path()) {
        struct stat up{};
        if (stat(at.parent_path().c_str(), &up) != 0 || up.st_dev != here.st_dev) break;
        at = at.parent_path();
    }
    return at.string();
}

}  // namespace

// ---- Controls ------------------------------------------------------------------------------------------

XStatic* Conformer::Label(UINT id) {
    // The lower bound is tested first because the ids are unsigned, and a smaller one would wrap
    // in the subtraction. Null also stands for a label whose window was not created, so the
    // drawing methods can skip labels that a panel lacks.
    if (id < kFolderLabel || id >= kFolderLabel + _display_labels.size()) return nullptr;
    XStatic& label = _display_labels[id - kFolderLabel];
    return label.GetSafeHwnd() ? &label : nullptr;
}

// Can be called again: a control that already has a window is left as it is, and only those still
// without one are created.
bool Conformer::InitializeSkin() {
    if (!_skin.IsLoaded() || !SkinnedWnd::InitializeSkin()) return false;
    for (const LabelMark& mark : kBaseLabels) {
        XStatic& label = _display_labels[mark.id - kFolderLabel];
        if (label.GetSafeHwnd()) continue;
        // Labels start empty and hidden; the drawing methods give them font, colours and text
        // before they show them.
        if (label.CreateAtWindowReference(mark.id, std::string(), this, _skin, kWindowKey, mark.key,
                                          &_background_bitmap))
            label.ShowWindow(SW_HIDE);
    }

    constexpr uint32_t kCreateKey = 0xFF1E00;
    // The create button starts disabled and the abort button, below, starts hidden. The abort
    // button has its own key for its look but is given the create button's key as its place, so
    // the two share one spot.
    if (!_create_button.GetSafeHwnd() &&
        _create_button.CreateFromSkin(0, kCreateCommand, GetCreateTextId(), this, _skin, kWindowKey, kCreateKey,
                                      &_background_image, DibButton::kNoOffset, true, false))
        _create_button.EnableWindow(FALSE);
    if (!_abort_button.GetSafeHwnd() &&
        _abort_button.CreateFromSkin(0, kAbortCommand, ids::kSheetCancel, this, _skin, kWindowKey, 0xFF2800,
                                     &_background_image, kCreateKey, true, false))
        _abort_button.ShowWindow(SW_HIDE);
    struct ButtonMark {
        DibButton* button;
        bool present;
        UINT command;
        UINT caption;
        uint32_t key;
        uint32_t place;
    };
    const bool real_player = HasRealPlayerButton();
    // The registry is asked only for a panel that has this button; on other panels the flag keeps
    // its value.
    if (real_player) _realplayer_available = IsRealPlayerInstalled();
    // A caption of 0 means a button without text. The last column is the key of another control
    // whose place the button takes: the RealPlayer button is given the media player button's key
    // there, and the others use their own marks.
    const ButtonMark buttons[] = {
        {&_folder_button, HasFolderButton(), kFolderCommand, 0, 0xFF1400, DibButton::kNoOffset},
        {&_options_button, HasOptionsButton(), kOptionsCommand, ids::kPanelOptionsButton, 0xFF0A00,
         DibButton::kNoOffset},
        {&_media_player_button, HasMediaPlayerButton(), kMediaPlayerCommand, 0, 0xFF4600, DibButton::kNoOffset},
        {&_real_player_button, real_player, kRealPlayerCommand, 0, 0xFF6E00, 0xFF4600},
        {&_mail_button, HasMailButton(), kMailCommand, 0, 0xFF5000, DibButton::kNoOffset},
        {&_web_button, HasWebButton(), kWebCommand, 0, 0xFF3C00, DibButton::kNoOffset},
    };
    for (const ButtonMark& mark : buttons) {
        if (!mark.present || mark.button->GetSafeHwnd()) continue;
        // A button that fails is only traced and the panel goes on without it, whereas playback
        // controls that fail end the whole set-up with false.
        if (!mark.button->CreateFromSkin(0, mark.command, mark.caption, this, _skin, kWindowKey, mark.key,
                                         &_background_image, mark.place, mark.caption != 0, false))
            TracePrintf("Conformer::InitializeSkin - no button %u\n", mark.command);
    }
    if (HasPlayButton() && !CreatePlaybackControls()) return false;
    ShowPlaybackControls();
    CreateDiskMeter();
    EnableToolTips(TRUE);
    // Drawing comes last because it silently passes over labels and a pie that have no window yet;
    // called earlier, it would leave them blank or hidden.
    RefreshDiskInfo();
    DrawTitles();
    return true;
}

// Returns false at the first control that fails. Those already made keep their windows, so a later
// call takes up where this one stopped.
bool Conformer::CreatePlaybackControls() {
    if (!_skin.IsLoaded()) return false;
    if (!_play_button.GetSafeHwnd() &&
        !_play_button.CreateFromSkin(0, kPlayCommand, GetPlayTextId(), this, _skin, kWindowKey, 0xFF3C00,
                                     &_background_image, DibButton::kNoOffset, true, false))
        return false;
    // The controls are hidden on every call, even when they existed before; InitializeSkin calls
    // ShowPlaybackControls straight afterwards to settle which are seen.
    _play_button.ShowWindow(SW_HIDE);
    if (!_volume_slider.GetSafeHwnd()) {
        if (!_volume_slider.CreateFromSkin(kVolumeSlider, this, _skin, kVolumeSliderKey, kVolumeThumbKey, true, false,
                                           false, nullptr))
            return false;
        // Range and position are set only when the slider is made, so a repeated call does not
        // move it. _master_volume is on the same scale of 0 to 1000.
        _volume_slider.SetRange(0, 1000);
        _volume_slider.SetPos(_master_volume);
    }
    _volume_slider.ShowWindow(SW_HIDE);
    if (!_level_meter.GetSafeHwnd()) {
        if (!_level_meter.CreateFromSkin(_skin, kLevelMeterKey, this, 0, 0, false, 0)) return false;
        _level_meter.SetRange(0, 1000);
        _level_meter.SetPos(0);
    }
    _level_meter.ShowWindow(SW_HIDE);
    // Taken straight from the array, since Label() gives null for a label that has no window yet.
    XStatic& title = _display_labels[kResultTitle - kFolderLabel];
    if (!title.GetSafeHwnd() &&
        !title.CreateAtWindowReference(kResultTitle, std::string(), this, _skin, kWindowKey, 0xA0A0A0,
                                       &_background_bitmap))
        return false;
    title.ShowWindow(SW_HIDE);
    return true;
}

void Conformer::CreateFormatLabels() {
    for (const LabelMark& mark : kFormatLabels) {
        XStatic& label = _display_labels[mark.id - kFolderLabel];
        if (label.GetSafeHwnd()) continue;
        // A label that cannot be made is simply left out, and DrawFormat skips it.
        if (label.CreateAtWindowReference(mark.id, std::string(), this, _skin, kWindowKey, mark.key,
                                          &_background_bitmap))
            label.ShowWindow(SW_HIDE);
    }
}

bool Conformer::CreateLabel(UINT id, uint32_t key) {
    if (id < kFolderLabel || id >= kFolderLabel + _display_labels.size()) return false;
    XStatic& label = _display_labels[id - kFolderLabel];
    // An existing label counts as success, and the key passed in is then not used.
    if (label.GetSafeHwnd()) return true;
    if (!label.CreateAtWindowReference(id, std::string(), this, _skin, kWindowKey, key, &_background_bitmap))
        return false;
    label.ShowWindow(SW_HIDE);
    return true;
}

void Conformer::CreateDiskMeter() {
    // The result is not checked here; DrawFreeSpace tests for the pie's window before it sets the
    // shares.
    if (!_pie.GetSafeHwnd()) _pie.Create(kPieId, this, _skin, kPieKey, false);
}

bool Conformer::IsRealPlayerInstalled() {
    HKEY key = nullptr;
    // Only the presence of the key counts. The command stored under it is not read, and the handle
    // is closed at once.
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, "RealPlayer.RV.6\\shell\\open\\command", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// ---- Status and titles ---------------------------------------------------------------------------------

void Conformer::SetStatus(const std::string& text, bool highlight, bool redraw) {
    // An empty text, or the one shown, leaves the line as it is.
    if (text.empty() || text == _status_text) return;
    // DrawStatus reads the text and the highlight from these members, so both are set before it
    // runs. A status given before the labels exist is kept here and appears when InitializeSkin
    // calls DrawTitles.
    _status_text = text;
    _status_highlight = highlight;
    DrawStatus();
    if (GetSafeHwnd()) {
        if (XStatic* label = Label(kStatusLabel)) label->Invalidate(FALSE);
        // UpdateWindow paints without waiting for the message loop, so the line can change in the
        // middle of long work that handles no messages.
        if (redraw) UpdateWindow();
    }
    TracePrintfTimed("Status: %s\n", text.c_str());
}

void Conformer::DrawStatus() {
    if (XStatic* caption = Label(kStatusCaption)) {
        caption->SetTextFont(BoldFont());
        caption->SetColors(TextColour(), TextColour(), kNoColor);
        caption->SetWindowText(Text(ids::kStatusCaption));
        caption->ShowWindow(SW_SHOW);
    }
    if (XStatic* label = Label(kStatusLabel)) {
        const COLORREF ink = _status_highlight ? HighlightColour() : TextColour();
        RECT box{};
        label->GetClientRect(&box);
        // The fitting needs the label's real size, so the client area is read first. _status_text
        // keeps the full wording; only the label gets the shortened one, and SetStatus goes on
        // comparing against the full text.
        const auto [font, shown] = FitStatus(_status_text, PlainFont(), box);
        label->SetTextFont(font);
        label->SetColors(ink, ink, kNoColor);
        label->SetWindowText(shown);
        label->ShowWindow(SW_SHOW);
        label->Invalidate(FALSE);
    }
}

void Conformer::DrawTitles() {
    DrawStatus();
    DrawResultTitle();
}

void Conformer::DrawResultTitle() {
    // The title belongs to panels with a preview, and its label is made by CreatePlaybackControls.
    // Only the file name is shown, so /movies/trip.avi reads as trip.avi; with no result yet, a
    // text from the resources stands there.
    if (!HasPreviewPlayee()) return;
    XStatic* label = Label(kResultTitle);
    if (!label) return;
    const std::string shown = _result_title.empty() ? Text(ids::kNoResultTitle)
                                                    : std::filesystem::path(_result_title).filename().string();
    label->SetTextFont(PlainFont());
    label->SetColors(TextColour(), TextColour(), kNoColor);
    label->SetWindowText(shown);
    label->ShowWindow(SW_SHOW);
}

void Conformer::DrawMediaTitles() {
    const struct {
        UINT id;
        UINT text;
    } titles[] = {{kWindowsMediaTitle, ids::kWindowsMediaLabel}, {kRealMediaTitle, ids::kRealMediaLabel}};
    for (const auto& title : titles) {
        // These two labels are in neither of the label tables above, so a panel that has not
        // created them is passed over.
        XStatic* label = Label(title.id);
        if (!label) continue;
        label->SetTextFont(PlainFont());
        label->SetColors(TextColour(), TextColour(), kNoColor);
        label->SetWindowText(Text(title.text));
        label->ShowWindow(SW_SHOW);
        label->Invalidate(FALSE);
    }
}

void Conformer::SetResultTitle(const std::string& name) {
    _result_title = name;
    DrawResultTitle();
}

void Conformer::DrawFormat() {
    const std::string video = GetVideoDescription(), audio = GetAudioDescription();
    const struct {
        UINT id;
        std::string text;
        bool bold;
    } lines[] = {{kVideoCaption, Text(ids::kVideoSummaryLabel), true},
                 {kAudioCaption, Text(ids::kAudioSummaryLabel), true},
                 {kVideoDescription, video, false},
                 {kAudioDescription, audio, false}};
    // One font for both descriptions, the largest in which both fit.
    CFont* description_font = PlainFont();
    XStatic* video_label = Label(kVideoDescription);
    XStatic* audio_label = Label(kAudioDescription);
    if (Fonts* fonts = GetFonts(); fonts && video_label && audio_label) {
        CRect video_rect, audio_rect;
        video_label->GetClientRect(&video_rect);
        audio_label->GetClientRect(&audio_rect);
        // The choice weighs both texts against both boxes, so it is made only when both labels
        // exist; if no font comes back, the plain font stays.
        if (CFont* fitting = fonts->GetFontForTwoTexts(video, video_rect, audio, audio_rect, false)) description_font = fitting;
    }
    for (const auto& line : lines) {
        XStatic* label = Label(line.id);
        if (!label) continue;
        label->SetTextFont(line.bold ? BoldFont() : description_font);
        label->SetColors(TextColour(), TextColour(), kNoColor);
        label->SetWindowText(line.text);
        label->ShowWindow(SW_SHOW);
        label->Invalidate(FALSE);
    }
}

std::string Conformer::GetVideoDescription() {
    if (!_format.IsVideoEnabled()) return Text(ids::kStreamOffSummary);
    std::string name = _format.GetVideoCompression(true);
    std::string upper = name;
    // The search below ignores case by working on an upper-case copy. The cast to unsigned char is
    // required, as toupper is undefined for negative values other than EOF.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A name with JPEG in it and also MZQ or VR is shown as MJPEG: "Mzq-Jpeg" becomes "MJPEG",
    // while plain "JPEG" stays as it is.
    if (upper.find("JPEG") != std::string::npos &&
        (upper.find("MZQ") != std::string::npos || upper.find("VR") != std::string::npos))
        name = "MJPEG";
    const std::string rate = MovieFormat::FormatFrameRate(_format.GetVideoRate(), _format.GetVideoScale());
    char text[256];
    // Without a compression name the line starts at the frame size, so no stray comma leads it. A
    // text longer than 255 bytes is cut off by snprintf.
    if (name.empty())
        std::snprintf(text, sizeof text, "%dx%d, %s %s", _format.GetWidth(), _format.GetHeight(), rate.c_str(),
                      Text(ids::kFramesPerSecondUnit).c_str());
    else
        std::snprintf(text, sizeof text, "%s, %dx%d, %s %s", name.c_str(), _format.GetWidth(), _format.GetHeight(),
                      rate.c_str(), Text(ids::kFramesPerSecondUnit).c_str());
    return text;
}

std::string Conformer::GetAudioDescription() {
    if (!_format.IsAudioEnabled()) return Text(ids::kStreamOffSummary);
    const std::string& name = _format.GetAudioCompression();
    const std::string text = MovieFormat::ChannelsText(_format.GetChannels(), _format.GetBitsPerSample()) + ", " +
                             MovieFormat::SampleRateText(_format.GetSampleRate());
    // As in the video line, an empty compression name drops its comma too.
    return name.empty() ? text : name + ", " + text;
}

// ---- Tool tips -----------------------------------------------------------------------------------------

std::string Conformer::GetToolTipText(int control_id) {
    int id = control_id;
    // The mapping works on a local copy of the control's id; a result of zero or less means that
    // the control has no tip.
    MapTooltipId(id);
    if (id <= 0) return std::string();
    return ToolTipFromString(Text(static_cast<UINT>(id)));
}

std::string Conformer::ToolTipFromString(std::string text) {
    // Each CR LF pair becomes one space: the CR is overwritten and the LF erased, so
    // "Save\r\nmovie" shrinks from 11 bytes to the 10 of "Save movie". A line feed on its own is
    // kept.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text[at] = ' ';
        text.erase(at + 1, 1);
    }
    // The length is limited after the joining, so a line break costs one byte of it, not two.
    if (text.size() > kMaxToolTip) text.resize(kMaxToolTip);
    return text;
}

// ---- Disk display --------------------------------------------------------------------------------------

std::string Conformer::FormatMegabytes(double free_mb, double used_mb, double value, int screen_size_index) {
    char text[64];
    const std::string unit = Text(ids::kMegabyteUnit);
    // Both totals decide the format, whichever of them is being written, so the free and used
    // figures match. With 12000.4 free and 350.6 used they read 12000 and 351; with 800.4 free,
    // the used figure stays 350.6, except on screen size 1, where both are whole.
    if (screen_size_index != 1 && free_mb < 10000 && used_mb < 10000)
        std::snprintf(text, sizeof text, "%.1f %s", value, unit.c_str());
    else
        std::snprintf(text, sizeof text, "%d %s", static_cast<int>(std::lround(value)), unit.c_str());
    return text;
}

void Conformer::RefreshDiskInfo() {
    DrawFreeSpace();
    DrawSizeEstimate();
    DrawTemporaryFolder();
}

void Conformer::DrawFreeSpace() {
    if (!_temp_space) return;
    // The count in KB is divided by 1000, so 2500000 KB is shown as 2500 MB.
    const double free_mb = static_cast<double>(_temp_space->GetFreeKB()) * 0.001;
    const double used_mb = static_cast<double>(_temp_space->GetUsedKB()) * 0.001;
    const int screen = ScreenSizeIndex();
    const std::string language = Language();
    CFont* caption_font = BoldFont();
    if (Fonts* fonts = GetFonts()) {
        // The language is tested before the screen size, so NL and CN get the control font even on
        // sizes 1 and 2, where other languages get the smaller caption font.
        if (language == "NL" || language == "CN")
            caption_font = fonts->GetControlFont();
        else if (language == "KR" || screen == 1 || screen == 2)
            caption_font = fonts->GetText12();
    }
    CFont* value_font = screen == 1 && GetFonts() ? GetFonts()->GetControlFont() : PlainFont();
    const struct {
        UINT id;
        std::string text;
        CFont* font;
    } lines[] = {{kFreeCaption, Text(ids::kFreeSpaceCaption), caption_font},
                 {kFreeValue, FormatMegabytes(free_mb, used_mb, free_mb, screen), value_font},
                 {kUsedCaption, Text(ids::kUsedSpaceCaption), caption_font},
                 {kUsedValue, FormatMegabytes(free_mb, used_mb, used_mb, screen), value_font}};
    for (const auto& line : lines) {
        XStatic* label = Label(line.id);
        if (!label) continue;
        label->SetTextFont(line.font);
        label->SetColors(TextColour(), TextColour(), kNoColor);
        // The text is set only when it differs, so a refresh that finds the same figures does not
        // set them again.
        if (label->Text() != line.text) label->SetWindowText(line.text);
        label->ShowWindow(SW_SHOW);
    }
    // A drive that reports no room at all shows an empty pie.
    const double total = used_mb + free_mb;
    // The shares are fractions of the whole: 300 used and 100 free give 0.75 and 0.25. The test on
    // the total avoids dividing zero by zero.
    if (_pie.GetSafeHwnd()) _pie.SetShares(total > 0 ? used_mb / total : 0, total > 0 ? free_mb / total : 0);
}

void Conformer::DrawSizeEstimate() {
    if (!_temp_space) return;
    // The time left is passed on here as well, so whoever refreshes the estimate also updates the
    // player panel, provided it has a window.
    if (PlayerPanel* player = GetPlayerPanel(); player != nullptr && player->Window()->m_hWnd)
        player->SetSecondsRemaining(GetSecondsRemaining());
    const bool measured = IsResultMade();
    // Made, the size is the file's; the estimate before counts the working files too.
    const double size = measured ? MeasureOutputSize() : EstimateTotalSize();
    char value[64];
    // The size is in bytes and is divided by 1024 times 1024, so 5242880 bytes read as 5.0.
    std::snprintf(value, sizeof value, "%.1f %s", size / 1048576.0, Text(ids::kMegabyteUnit).c_str());
    const struct {
        UINT id;
        std::string text;
        CFont* font;
    } lines[] = {{kSizeCaption, Text(measured ? ids::kMeasuredSizeCaption : ids::kEstimatedSizeCaption), BoldFont()},
                 {kSizeValue, value, PlainFont()}};
    for (const auto& line : lines) {
        XStatic* label = Label(line.id);
        if (!label) continue;
        label->SetTextFont(line.font);
        label->SetColors(TextColour(), TextColour(), kNoColor);
        if (label->Text() != line.text) label->SetWindowText(line.text);
        label->ShowWindow(SW_SHOW);
    }
}

void Conformer::DrawTemporaryFolder() {
    XStatic* label = Label(kFolderLabel);
    if (!label) return;
    const std::string text = Text(ids::kWorkingFolderLabel) + " (" + GetTemporaryDrive() + ")";
    CFont* font = BoldFont();
    if (Fonts* fonts = GetFonts()) {
        CRect rect;
        label->GetClientRect(&rect);
        // Long mount points make this text's width vary, so a font is chosen to suit the label; if
        // none is returned, the bold font stays.
        if (CFont* fitting = fonts->GetFontForWidth(text, rect, false)) font = fitting;
    }
    label->SetTextFont(font);
    label->SetColors(TextColour(), TextColour(), kNoColor);
    if (label->Text() != text) label->SetWindowText(text);
    label->ShowWindow(SW_SHOW);
}

std::string Conformer::GetTemporaryDrive() {
    // The folder need not exist yet, as MountOf falls back on its nearest existing ancestor.
    return MountOf(GetAssetManager().GetAuxiliaryFolder());
}

void Conformer::OnBrowseFolder() {
    const std::string start = GetAssetManager().GetAuxiliaryFolder();
    // The working folder lies inside the one the user picks, so the dialog opens at the parent,
    // which is the earlier choice. If nothing is chosen, the setting stays as it was.
    const std::string parent = std::filesystem::path(start).parent_path().string();
    if (std::optional<std::string> chosen = BrowseForFolder(this, Text(ids::kChooseWorkingFolder), parent))
        SetTemporaryFolder(*chosen);
}

void Conformer::SetTemporaryFolder(const std::string& path) {
    AssetManager& assets = GetAssetManager();
    assets.SetAuxiliaryFolder(path);
    // The folder is read back because the asset manager may settle on another than the one asked
    // for. The space object must be pointed at it before the refresh, or the room shown would be
    // that of the former drive.
    const std::string used = assets.GetAuxiliaryFolder();
    if (_temp_space) _temp_space->SetPath(used);
    RefreshDiskInfo();
    // A folder that cannot take the working files leaves them elsewhere: the user is told where,
    // and why, rather than finding the make's files in another folder.
    std::string chosen = path;
    while (chosen.size() > 1 && chosen.back() == '/') chosen.pop_back();
    // The added slash makes this a test for a folder inside the chosen one: with /data/mov chosen,
    // /data/movies/x does not pass. Trailing slashes were removed above so that just one is
    // compared.
    if (used.rfind(chosen + "/", 0) == 0) return;
    std::error_code error;
    // Creating the folder is tried here to learn the reason: an error means that the place refused
    // it, and its message is quoted; no error, which includes a folder that already exists, leads
    // to the text about length.
    std::filesystem::create_directories(std::filesystem::path(chosen) / AssetManager::kAuxiliaryFolderName, error);
    char text[4096];
    if (error)
        std::snprintf(text, sizeof text, Text(ids::kWorkingFolderRefused).c_str(), chosen.c_str(),
                      error.message().c_str(), used.c_str());
    else
        std::snprintf(text, sizeof text, Text(ids::kWorkingFolderTooLong).c_str(), chosen.c_str(), used.c_str());
    TracePrintf("Conformer::SetTemporaryFolder - %s\n", text);
    ShowMessageBox(text, std::string(), MB_OK | MB_ICONEXCLAMATION, this);
}

double Conformer::MeasureTotalSize() {
    const double output = MeasureOutputSize();
    SegmentJob* maker = GetSegmentMaker();
    // The segments rendered so far are added to the output file's size; without a segment maker
    // they count as 0.
    return output + (maker ? maker->GetRenderedSize() : 0);
}

}  // namespace fw
