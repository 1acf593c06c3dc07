/*
 * Runs the panel that makes an automatic movie from the current clips, a chosen style, credits and
 * a balance between scenes and music. Picking a style loads it and refills untouched credits;
 * making runs ClipweaveCommand and keeps a copy of the outcome in _result, beside the user's own
 * movie in _saved_movie. UpdateControls compares the current movie with these two copies to decide
 * which buttons work, and GetState turns track lengths into the status text, whose link leads to
 * the album or the music choice. Fields hold the state and are pushed to the controls where
 * windows exist, so most logic also runs without them.
 */
#include "app/shell/automovie/music_video_tool.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/foundation/astring.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/commands/album_commands.h"
#include "app/model/commands/pan_commands.h"
#include "app/model/movie.h"
#include "app/model/track_info.h"
#include "app/model/view_state.h"
#include "app/shell/automovie/clipweave_commands.h"
#include "app/shell/player/player_commands.h"
#include "app/tools/toolbox.h"
#include "app/tools/toolbox_commands.h"
#include "app/uikit/fonts.h"
#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// Where the skin places the controls, by their reference colours.
constexpr uint32_t kStyleListKey = 0x006400, kRandomOrderKey = 0xFF1400, kMakeKey = 0xFF1E00, kResetKey = 0xFF2800,
                   kSliderKey = 0xFF3200, kSliderThumbKey = 0xFF3C00, kStatusKey = 0x3C3C3C;
constexpr uint32_t kOpeningEditorKey = 0x5A0000, kClosingEditorKey = 0x5B0000;
// Added to the style list's rectangle, because a combo box's creation height includes its
// dropped-down part.
constexpr int kDropHeight = 100;
// Text, warnings and what is disabled, as every panel has them.
constexpr COLORREF kInk = RGB(0xE8, 0xEA, 0xEE), kWarningInk = RGB(0xFF, 0xD1, 0x66),
                   kDisabledInk = RGB(0x5D, 0x64, 0x72);
// Both line vectors are kept at this size, and each credits editor must have at least this many
// cells, since OpeningLines and ClosingLines copy that many without a check.
constexpr int kCreditLines = 4;
constexpr int kMusicPage = 3, kScenesPage = 0;
constexpr int kCdToolNumber = 5, kMusicGeneratorNumber = 4;

// The tool constructed last, not owned. GetCurrent falls back on it when the toolbox yields no
// tool, which includes the time while the tool is still being created.
MusicVideoTool* g_last = nullptr;

// Names as the style file spells them, with the texts shown to the user. The table is searched in
// both directions, so the texts must differ from each other; the first entry is the fallback of
// StyleOfText.
const struct {
    const char* name;
    UINT text;
} kStyleNames[] = {
    {"Music video", ids::kAutoMovieStyleMusicVideo}, {"Romantic", ids::kAutoMovieStyleRomantic},
    {"Old movie", ids::kAutoMovieStyleOldMovie},     {"Wild", ids::kAutoMovieStyleWild},
    {"Simple", ids::kAutoMovieStyleSimple},          {"Slide show", ids::kAutoMovieStyleSlideShow},
};

// Tells whether a clip counts towards the length of its track: transitions and the asset types 11
// to 14 do not.
bool IsMaterial(const Clip& clip) {
    const int type = clip.GetAssetType();
    return type != asset_type::kTransition && !(type >= 11 && type <= 14);
}

// May be null, so callers test it before use.
ClipList* MovieClips() { return Movie::GetCurrentClipList(); }

// A missing list equals nothing, not even another missing one; without a saved movie the
// comparison with it is therefore false.
bool ListsEqual(const ClipList* a, const ClipList* b) { return a && b && a->Equals(*b); }

}  // namespace

// ---- The music choice ----------------------------------------------------------------------------

AutoReelMusicDlg::AutoReelMusicDlg(CWnd* parent) : TDialog(kTemplate, parent) {}

// DDX_Radio turns the checked button into a zero-based index in _choice, or -1 when none is
// checked.
void AutoReelMusicDlg::DoDataExchange(CDataExchange* dx) {
    TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, _ok);
    DDX_Control(dx, IDCANCEL, _cancel);
    DDX_Radio(dx, kFirstChoice, _choice);
}

bool AutoReelMusicDlg::InitializeSkin() {
    if (!LoadSkin(kDialogSkin)) {
        TracePrintf("TDialog::InitializeSkin - Failed to load skin\n");
        return false;
    }
    TDialog::InitializeSkin();
    const Dib* background = &GetBackgroundDib();
    _ok.AttachSkin(_skin, 0xFF1400, 1, background, 1);
    _cancel.AttachSkin(_skin, 0xFF1400, 1, background, 1);
    FreeSkin();
    return true;
}

// The result of InitializeSkin is ignored, so the dialog still opens, unskinned, when its skin
// cannot be loaded.
BOOL AutoReelMusicDlg::OnInitDialog() {
    TDialog::OnInitDialog();
    InitializeSkin();
    return TRUE;
}

// The choice is read from the buttons before the dialog ends, since GetChoice is asked only after
// DoModal has returned.
void AutoReelMusicDlg::OnOK() {
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void AutoReelMusicDlg::OnCancel() {
    UpdateData(TRUE);
    EndDialog(IDCANCEL);
}

// ---- The tool ------------------------------------------------------------------------------------

MusicVideoTool::MusicVideoTool() : _style(std::make_unique<ClipweaveStyle>()) {
    g_last = this;
    _opening_lines.assign(kCreditLines, std::string());
    _closing_lines.assign(kCreditLines, std::string());
}

// Clears the pointer only if it is still this tool's: a newer tool may already have replaced it.
MusicVideoTool::~MusicVideoTool() {
    if (g_last == this) g_last = nullptr;
}

BOOL MusicVideoTool::Create(CWnd* parent, int x, int y) { return Tool::Create(kWindowId, "Effect Tool", parent, x, y); }

// The result can be null when there is neither a toolbox tool nor a living last one, so callers
// must test it.
MusicVideoTool* MusicVideoTool::GetCurrent(bool create) {
    if (Toolbox* toolbox = GetToolbox(create))
        if (auto* tool = dynamic_cast<MusicVideoTool*>(toolbox->GetMusicVideoTool(create))) return tool;
    return g_last;
}

// Hands out a shared reference, so the movie outlives a ForgetMovies that runs while the caller
// still holds it.
RefPtr<ClipList> MusicVideoTool::GetSavedMovie() {
    MusicVideoTool* tool = GetCurrent(false);
    return tool ? tool->_saved_movie : RefPtr<ClipList>();
}

void MusicVideoTool::SaveCurrentMovie() {
    if (MusicVideoTool* tool = GetCurrent(false)) tool->SaveMovie();
}

// A name outside the table gets the music video text, and StyleOfText then leads back to "Music
// video". A new style in the style file therefore needs an entry in the table to be loaded under
// its own name.
std::string MusicVideoTool::TextOfStyle(const std::string& name) {
    for (const auto& style : kStyleNames)
        if (name == style.name) return AString::LoadResourceString(style.text);
    return AString::LoadResourceString(ids::kAutoMovieStyleMusicVideo);
}

// Compares with the texts as loaded now. An unmatched text, such as the empty one FillStyleList
// passes for an empty list, gives "Music video".
std::string MusicVideoTool::StyleOfText(const std::string& text) {
    for (const auto& style : kStyleNames)
        if (text == AString::LoadResourceString(style.text)) return style.name;
    return kStyleNames[0].name;
}

// Adds up clip lengths rather than measuring from start to end, so gaps between clips do not
// count. A track without material gives 0.
Timecode MusicVideoTool::TrackDuration(const ClipList& movie, int32_t track_id) {
    int32_t total = 0;
    for (const auto& clip : movie.Clips())
        if (clip->GetTrack() == track_id && IsMaterial(*clip)) total += clip->GetDuration(false).GetValue();
    return total;
}

// A third of the scenes' length, rounded down and held between the two bounds; a movie without
// scenes gets the lower bound.
Timecode MusicVideoTool::SuggestedMusicLength(const ClipList& movie) {
    const int32_t third = TrackDuration(movie, track::kVideo1).GetValue() / 3;
    return std::clamp(third, Timecode(0, 5, 0).GetValue(), Timecode(1, 30, 0).GetValue());
}

// Maps -1000 to 1000 onto a quarter circle, so the squares of the two levels add up to 1. At -1000
// the angle is 0: scenes 1, music 0. At 0 it is pi/4: both about 0.707. At 500 it is 67.5 degrees:
// scenes about 0.383, music about 0.924.
void MusicVideoTool::LevelsAt(int position, float& scenes, float& music) {
    constexpr float kStep = 3.14159265358979323846f / 4000.0f;
    const long double angle = static_cast<long double>(position + 1000) * static_cast<long double>(kStep);
    scenes = float(std::cos(angle));
    music = float(std::sin(angle));
}

std::string MusicVideoTool::UserName() {
    // The display name from the account's record, else the log-on name.
    std::string name;
    if (const passwd* account = getpwuid(getuid())) {
        const std::string gecos = account->pw_gecos ? account->pw_gecos : "";
        // The display name ends at the first comma of the field: "Full Name,Room,Phone" gives
        // "Full Name". Without a comma find returns npos and the whole field is taken.
        name = gecos.substr(0, gecos.find(','));
        if (name.empty() && account->pw_name) name = account->pw_name;
    }
    if (name.empty())
        if (const char* login = getlogin()) name = login;
    // Can be empty when neither source has a name; FillCredits has its own closing lines for that.
    return name.substr(0, 260);
}

// Creates the controls while the skin is loaded and frees it on the way out, also when the base
// class fails. False means that the panel's controls were not created.
bool MusicVideoTool::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("MusicVideoTool::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!Tool::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    Fonts* fonts = GetFonts();
    const uint32_t origin = GetReferenceKey();
    const struct {
        XStatic* label;
        UINT id, text;
        uint32_t key;
    } labels[] = {{&_style_label, kStyleLabel, ids::kAutoMovieStyleLabel, 0x000000},
                  {&_volume_label, kVolumeLabel, ids::kAutoMovieVolumeLabel, 0x0A0A0A},
                  {&_opening_label, kOpeningLabel, ids::kAutoMovieOpeningLabel, 0x1E1E1E},
                  {&_closing_label, kClosingLabel, ids::kAutoMovieClosingLabel, 0x282828},
                  {&_music_label, kMusicLabel, ids::kAutoMovieMusicLabel, 0x323232}};
    for (const auto& spec : labels) {
        spec.label->CreateAtWindowReference(spec.id, spec.text, this, _skin, origin, spec.key, &_background_bitmap);
        spec.label->SetFormat(DT_LEFT | DT_SINGLELINE | DT_VCENTER);
        spec.label->SetColors(kInk, kDisabledInk, kNoColor);
        if (fonts) spec.label->SetTextFont(fonts->GetText14());
    }
    _status_line.CreateAtWindowReference(kStatusLine, ids::kAutoMovieNoVideo, this, _skin, origin, kStatusKey,
                                         &_background_bitmap);
    _status_line.SetFormat(DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    _status_line.SetColors(kInk, kDisabledInk, kNoColor);
    _random_box.CreateFromSkin(DibButton::kCheckable, kRandomOrder, ids::kAutoMovieRandomOrder, this, _skin, origin,
                               kRandomOrderKey, &_background_image, DibButton::kNoOffset, false, false);
    _make_button.CreateFromSkin(0, kMakeButton, ids::kAutoMovieMake, this, _skin, origin, kMakeKey, &_background_image,
                                DibButton::kNoOffset, false, false);
    _reset_button.CreateFromSkin(0, kResetButton, ids::kAutoMovieReset, this, _skin, origin, kResetKey,
                                 &_background_image, DibButton::kNoOffset, false, false);
    // There is no movie to go back to yet; UpdateControls decides from then on.
    _reset_button.EnableWindow(FALSE);
    RECT window{}, list{};
    GetWindowReference(origin, window);
    if (GetWindowReference(kStyleListKey, list)) {
        // Turns skin coordinates into the panel's own by subtracting its corner: with the panel at
        // 10 and the list at 30, the list lands at 20.
        RECT placed{list.left - window.left, list.top - window.top, list.right - window.left,
                    list.bottom - window.top + kDropHeight};
        // The handle is tested so that a second run does not create the list again.
        if (!_style_list.m_hWnd)
            _style_list.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, placed, this, kStyleList);
        if (fonts && _style_list.m_hWnd) _style_list.SetFont(fonts->GetDialogFont());
    }
    _opening_editor.Create(_skin, kOpeningEditorKey, this, kOpeningCredits, false);
    _closing_editor.Create(_skin, kClosingEditorKey, this, kClosingCredits, false);
    _slider.CreateFromSkin(kVolumeSlider, this, _skin, kSliderKey, kSliderThumbKey, true, true, false, nullptr);
    // The range has to be set before FillStyleList moves the slider to the style's balance.
    _slider.SetRange(-1000, 1000);
    // The style comes before the credits, whose wording depends on its name, and before
    // UpdateControls, which reports a missing style.
    FillStyleList();
    FreeSkin();
    FillCredits();
    UpdateControls();
    return true;
}

// Rebuilds the list and loads its first style. _style_texts and the combo box must keep the same
// order, because OnStyleChanged uses the box's index in the vector; the box is created without
// sorting for that reason.
void MusicVideoTool::FillStyleList() {
    _style_texts.clear();
    if (_style_list.m_hWnd) _style_list.ResetContent();
    ClipweaveIniFile file;
    if (!file.IsValid()) {
        // An unnamed style makes GetState report kNoStyle and keeps the Make button off.
        _style = std::make_unique<ClipweaveStyle>();
        return;
    }
    // Stops at the first missing or empty key, so the numbering must have no gap: with "Style 1",
    // "Style 2" and "Style 4" only the first two are listed.
    for (int n = 1;; ++n) {
        const std::string name = file.GetIni().GetString("Music Video Styles", "Style " + std::to_string(n), "");
        if (name.empty()) break;
        _style_texts.push_back(TextOfStyle(name));
        if (_style_list.m_hWnd) _style_list.AddString(_style_texts.back());
    }
    _selected_style = 0;
    if (_style_list.m_hWnd) _style_list.SetCurSel(0);
    LoadStyle(StyleOfText(_style_texts.empty() ? std::string() : _style_texts.front()));
    SetSlider(SliderPositionOf(_style->_relative_volume), _style->_relative_volume_enabled != 0);
    SetRandomOrder(_style->_random_scene_ordering != 0);
}

// Clear has to come first, because Load accepts only an unnamed style.
void MusicVideoTool::LoadStyle(const std::string& name) {
    _style->Clear();
    _style->Load(name);
}

// Without a list window the index in _selected_style is used, so the method can also run on a tool
// that has no controls.
void MusicVideoTool::OnStyleChanged() {
    const int index = _style_list.m_hWnd ? _style_list.GetCurSel() : _selected_style;
    // GetCurSel gives -1 when nothing is selected.
    if (index < 0 || size_t(index) >= _style_texts.size()) return;
    _selected_style = index;
    LoadStyle(StyleOfText(_style_texts[size_t(index)]));
    SetRandomOrder(_style->_random_scene_ordering != 0);
    // The slider is reset only when the new style differs in whether it may be used; otherwise the
    // user's position stays. Marking the volume as moved makes OnMake apply the new balance.
    if ((_style->_relative_volume_enabled != 0) != _slider_enabled) {
        SetSlider(SliderPositionOf(_style->_relative_volume), _style->_relative_volume_enabled != 0);
        _volume_moved = true;
    }
    // Editing either credits block keeps both from being refilled.
    const bool edited = _opening_edited || _closing_edited || _opening_editor.IsModified() || _closing_editor.IsModified();
    if (!edited) FillCredits();
    UpdateControls();
}

// Writes default credits into the blocks the user has not changed. The title is the movie file's
// name without folder and extension, so "Trips/Holiday.abc" gives "Holiday"; an unnamed movie or
// one with the default project name gets the default title.
void MusicVideoTool::FillCredits() {
    Movie* movie = Movie::GetCurrent();
    std::string title = movie ? std::filesystem::path(movie->GetPathName()).stem().string() : std::string();
    if (title.empty() || title == AString::LoadResourceString(ids::kDefaultProjectName))
        title = AString::LoadResourceString(ids::kAutoMovieDefaultTitle);
    const std::string user = UserName();
    const bool music_video = _style->GetName() == "Music video";
    if (!_opening_edited && !_opening_editor.IsModified())
        SetOpeningLines({title, music_video ? user : std::string(), "", ""});
    if (!_closing_edited && !_closing_editor.IsModified()) {
        if (music_video)
            SetClosingLines({title, user, "", ""});
        else if (user.empty())
            SetClosingLines({"", title, AString::LoadResourceString(ids::kAutoMovieMadeWith),
                             AString::LoadResourceString(ids::kAppTitle)});
        else
            SetClosingLines({AString::LoadResourceString(ids::kAutoMovieStarring), user,
                             AString::LoadResourceString(ids::kAutoMovieMadeWith),
                             AString::LoadResourceString(ids::kAppTitle)});
    }
    // Filled by the program, not typed by the user.
    _opening_edited = _closing_edited = false;
}

// The editor's cells count once it has a window, since typing changes them and not _opening_lines.
std::vector<std::string> MusicVideoTool::OpeningLines() const {
    if (!_opening_editor.m_hWnd) return _opening_lines;
    return std::vector<std::string>(_opening_editor.Cells().begin(), _opening_editor.Cells().begin() + kCreditLines);
}

std::vector<std::string> MusicVideoTool::ClosingLines() const {
    if (!_closing_editor.m_hWnd) return _closing_lines;
    return std::vector<std::string>(_closing_editor.Cells().begin(), _closing_editor.Cells().begin() + kCreditLines);
}

// Fills up or cuts to the fixed number of lines and marks the block as edited, as if the user had
// typed it. FillCredits clears that mark after its own calls.
void MusicVideoTool::SetOpeningLines(const std::vector<std::string>& lines) {
    _opening_lines = lines;
    _opening_lines.resize(kCreditLines);
    _opening_edited = true;
    for (int i = 0; i < kCreditLines; ++i) _opening_editor.SetCell(i, _opening_lines[size_t(i)]);
}

void MusicVideoTool::SetClosingLines(const std::vector<std::string>& lines) {
    _closing_lines = lines;
    _closing_lines.resize(kCreditLines);
    _closing_edited = true;
    for (int i = 0; i < kCreditLines; ++i) _closing_editor.SetCell(i, _closing_lines[size_t(i)]);
}

void MusicVideoTool::SetRandomOrder(bool on) {
    _random_order = on;
    if (_random_box.m_hWnd) _random_box.SetChecked(on);
}

// Only shows and stores the position: it neither changes track levels nor sets _volume_moved,
// which is left to the caller.
void MusicVideoTool::SetSlider(int position, bool enabled) {
    _slider_position = position;
    _slider_enabled = enabled;
    if (_slider.m_hWnd) {
        _slider.SetPos(position);
        _slider.Enable(enabled);
        _slider.Invalidate(FALSE);
    }
}

void MusicVideoTool::EnableMake(bool on) {
    _make_enabled = on;
    if (_make_button.m_hWnd) _make_button.EnableWindow(on ? TRUE : FALSE);
}

// More than the button's look: GetState and ApplyRelativeVolume read _reset_enabled as the sign
// that a made movie is in place.
void MusicVideoTool::EnableReset(bool on) {
    _reset_enabled = on;
    if (_reset_button.m_hWnd) _reset_button.EnableWindow(on ? TRUE : FALSE);
}

void MusicVideoTool::ForgetMovies() {
    _saved_movie = nullptr;
    _result = nullptr;
}

// Both entering and leaving the tool drop the saved movie, so a reset is not possible across a
// switch. This is done before UpdateControls, which would otherwise enable Reset from the old
// copies.
void MusicVideoTool::Activate(bool active, bool following) {
    ForgetMovies();
    EnableReset(false);
    Tool::Activate(active, following);
    if (active) UpdateControls();
}

LRESULT MusicVideoTool::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COMMAND: {
            const UINT id = LOWORD(wparam), code = HIWORD(wparam);
            // Leaves the switch instead of returning, so that the base class still handles the
            // closing.
            if (id == kCloseButton) {
                ForgetMovies();
                break;
            }
            if (id == kResetButton) return OnReset(), 0;
            if (id == kMakeButton) return OnMake(), 0;
            if (id == kRandomOrder) return SetRandomOrder(!_random_order), 0;
            if (id == kStyleList && code == CBN_SELENDOK) return OnStyleChanged(), 0;
            break;
        }
        case MSG_SLIDER_MOVED: OnSliderMoved(int(lparam)); return 0;
        case MSG_LINK_CLICKED: OnStatusAction(); return 0;
        default: break;
    }
    return Tool::WindowProc(message, wparam, lparam);
}

// The order of the tests decides which message wins. With music of length 60, scenes of 50 give
// kVideoShorter, 100 gives kVideoShort and 120 gives kReady. The length warnings are skipped while
// Reset is enabled, which lets a made movie reach kMade.
int MusicVideoTool::GetState() const {
    ClipList* movie = MovieClips();
    if (_style->GetName().empty()) return kNoStyle;
    const Timecode video = movie ? TrackDuration(*movie, track::kVideo1) : Timecode(0);
    const Timecode music = movie ? TrackDuration(*movie, track::kMusic) : Timecode(0);
    const Timecode effects = movie ? TrackDuration(*movie, track::kSoundEffect) : Timecode(0);
    if (video == 0) return kNoVideo;
    if (music == 0) return effects == 0 ? kNoMusic : kSoundEffectsOnly;
    if (!_reset_enabled && video < music) return kVideoShorter;
    if (!_reset_enabled && video < 2 * music.GetValue()) return kVideoShort;
    if (_result && !_result->IsEmpty()) return kMade;
    return kReady;
}

void MusicVideoTool::UpdateControls() {
    // A hint lasts until the next update, so whoever shows one must do so after anything that may
    // call this method.
    if (_hint_shown) {
        GetViewState().ShowStatusMessage({});
        _hint_shown = false;
    }
    _state = GetState();
    // Indexed by the state's number, so the order must follow the values of the states; ready
    // stands before video short.
    static constexpr UINT kTexts[] = {ids::kAutoMovieNoStyle,   ids::kAutoMovieNoVideo,    ids::kAutoMovieNoMusic,
                                      ids::kAutoMovieSoundEffectsOnly, ids::kAutoMovieVideoShorter,
                                      ids::kAutoMovieReady,     ids::kAutoMovieVideoShort, ids::kAutoMovieMade};
    // These are the states OnStatusAction acts on. Only they turn the status line into a link, so
    // the two must be kept in step.
    const bool highlighted = _state == kNoVideo || _state == kNoMusic || _state == kVideoShorter || _state == kVideoShort;
    _status_text = AString::LoadResourceString(kTexts[_state]);
    if (_status_line.m_hWnd) {
        Fonts* fonts = GetFonts();
        if (fonts) _status_line.SetTextFont(highlighted ? fonts->GetText14Bold() : fonts->GetText14());
        _status_line.SetColors(highlighted ? kWarningInk : kInk, kDisabledInk, kNoColor);
        if (highlighted && fonts)
            _status_line.SetLink(fonts->GetText14Underline());
        else
            _status_line.ClearLink();
        _status_line.SetWindowText(_status_text.c_str());
        _status_line.Invalidate(FALSE);
    }
    ClipList* movie = MovieClips();
    const Timecode video = movie ? TrackDuration(*movie, track::kVideo1) : Timecode(0);
    const Timecode music = movie ? TrackDuration(*movie, track::kMusic) : Timecode(0);
    // The movie is neither the last result nor the saved one: it was changed after the automatic
    // movie was made, and Make stays off until the copies are dropped or match again.
    const bool edited_elsewhere = _result && !ListsEqual(movie, _result.Get()) && !ListsEqual(movie, _saved_movie.Get());
    // Scenes exactly as long as the music are enough, although the status line still warns that
    // they are short.
    EnableMake(movie && video > 0 && music > 0 && !_style->GetName().empty() && video >= music && !edited_elsewhere);
    EnableReset(_saved_movie && !ListsEqual(movie, _saved_movie.Get()));
}

void MusicVideoTool::OnMake() {
    ClipweaveCommand command(*_style, OpeningLines(), ClosingLines(), _random_order);
    command.Execute();
    if (command.IsDone()) {
        // Must come before ApplyRelativeVolume, which does nothing while Reset is disabled.
        EnableReset(true);
        if (_volume_moved) ApplyRelativeVolume(_slider_position);
        if (ClipList* movie = MovieClips()) {
            // A copy taken after the volume is applied, so that it includes the new levels. Later
            // edits then show up as a difference from it.
            _result = new ClipList;
            _result->CopyFrom(*movie, track::kAll, 0, 0);
        }
    }
    UpdateControls();
}

// Keeps the movie that Reset returns to. If the current movie is still the last result, the
// earlier copy stays: after making B from A and then making again, Reset still leads to A and not
// to B. An empty or missing movie does not replace the copy either.
void MusicVideoTool::SaveMovie() {
    ClipList* movie = MovieClips();
    if (_result && ListsEqual(movie, _result.Get())) {
        _result = nullptr;
    } else {
        if (movie && !movie->IsEmpty()) {
            _saved_movie = new ClipList;
            _saved_movie->CopyFrom(*movie, track::kAll, 0, 0);
        }
    }
    _result = nullptr;
    EnableMake(true);
    EnableReset(false);
}

void MusicVideoTool::OnReset() {
    ClipweaveResetCommand().Execute();
    // Only after the command has run, since this drops the saved movie that GetSavedMovie hands
    // out.
    ForgetMovies();
    if (_volume_moved) {
        TrackPanCommand(track::kAudio1, 1.0f).Execute();
        TrackPanCommand(track::kMusic, 1.0f).Execute();
        // A usable slider returns to the middle and counts as untouched, so the next make leaves
        // the levels alone. For a disabled one _volume_moved stays set, and the next make applies
        // the style's balance again.
        if (_slider_enabled) {
            SetSlider(0, true);
            _volume_moved = false;
        }
    }
    EnableMake(true);
    // GetState reads this flag at the start of UpdateControls, so it must be off by then or the
    // length warnings would be skipped.
    EnableReset(false);
    UpdateControls();
    if (m_hWnd) Invalidate(FALSE);
}

// Before a movie is made this only records the position; OnMake applies it later because
// _volume_moved is set.
void MusicVideoTool::OnSliderMoved(int position) {
    _slider_position = position;
    _volume_moved = true;
    ApplyRelativeVolume(position);
}

void MusicVideoTool::ApplyRelativeVolume(int position) {
    if (!_reset_enabled) return;
    float scenes = 1, music = 1;
    LevelsAt(position, scenes, music);
    // The track levels reach the clips' own envelopes: a movie that was the automatic movie's result
    // still is, with its new balance.
    ClipList* movie = MovieClips();
    // Compared before the commands run, because their new levels would make the two lists differ.
    const bool was_result = _result && ListsEqual(movie, _result.Get());
    TrackPanCommand(track::kAudio1, scenes).Execute();
    TrackPanCommand(track::kMusic, music).Execute();
    if (was_result && movie) {
        // Without a fresh copy UpdateControls would take the new balance for an edit made
        // elsewhere and disable Make.
        _result = new ClipList;
        _result->CopyFrom(*movie, track::kAll, 0, 0);
    }
}

// Gives -1 when the dialog is cancelled, which ChooseMusic treats as no choice.
int MusicVideoTool::AskMusicChoice() {
    AutoReelMusicDlg dialog(AfxGetMainWnd());
    return dialog.DoModal() == IDOK ? dialog.GetChoice() : -1;
}

// True once the user has chosen, whether or not the chosen tool could be reached. The toolbox is
// closed before another tool is selected.
bool MusicVideoTool::ChooseMusic() {
    const int choice = AskMusicChoice();
    if (choice < 0) return false;
    CloseToolboxCommand().Execute();
    SeekCommand(0, SeekCommand::kActivePlayee, 2, 1).Execute();
    switch (choice) {
        case AutoReelMusicDlg::kAlbum: SetAlbumTypeCommand(kMusicPage).Execute(); break;
        case AutoReelMusicDlg::kCd: SelectToolCommand(kCdToolNumber).Execute(); break;
        case AutoReelMusicDlg::kGenerated: {
            SelectToolCommand(kMusicGeneratorNumber).Execute();
            ClipList* movie = MovieClips();
            Toolbox* toolbox = GetToolbox(false);
            Tool* generator = toolbox ? toolbox->GetMusicGeneratorTool(false) : nullptr;
            // The suggested length goes only to a generator that already has a window; otherwise
            // the choice still counts, just without a suggestion.
            if (movie && generator && generator->m_hWnd)
                generator->SendMessage(kLengthMessage, kLengthParameter, LPARAM(SuggestedMusicLength(*movie).GetValue()));
            break;
        }
        default: break;
    }
    return true;
}

void MusicVideoTool::ShowHint(const std::string& hint) {
    GetViewState().ShowStatusMessage(hint);
    _hint_shown = true;
}

// Works out the state anew instead of using _state, as the movie may have changed since the last
// update. The hint comes after the commands, because an UpdateControls they set off would clear
// it.
void MusicVideoTool::OnStatusAction() {
    const std::string hint = AString::LoadResourceString(ids::kAutoMovieAlbumHint);
    switch (GetState()) {
        case kNoVideo:
        case kVideoShorter:
        case kVideoShort:
            CloseToolboxCommand().Execute();
            SetAlbumTypeCommand(kScenesPage).Execute();
            ShowHint(hint);
            break;
        case kNoMusic:
            if (ChooseMusic())
                ShowHint(hint);
            else
                UpdateControls();
            break;
        default: break;
    }
}

// Drops everything tied to the previous movie but keeps the chosen style and returns the slider to
// its balance. The edited flags are cleared before FillCredits, which skips edited blocks; without
// refill the credits stay blank.
void MusicVideoTool::ResetForNewMovie(bool refill) {
    ForgetMovies();
    _opening_editor.Clear();
    _closing_editor.Clear();
    _opening_lines.assign(kCreditLines, std::string());
    _closing_lines.assign(kCreditLines, std::string());
    _opening_edited = _closing_edited = false;
    SetSlider(SliderPositionOf(_style->_relative_volume), _style->_relative_volume_enabled != 0);
    _volume_moved = false;
    if (refill) FillCredits();
}

// The caller owns the tool. If its window cannot be created the tool is destroyed here, which also
// clears g_last, and null is returned.
std::unique_ptr<Tool> CreateMusicVideoTool(CWnd* toolbox, int x, int y) {
    auto tool = std::make_unique<MusicVideoTool>();
    if (!tool->Create(toolbox, x, y)) return nullptr;
    return tool;
}

namespace {
// Registers the maker while static objects are initialized, before main; the comma expression only
// gives the call a value to initialize the constant with.
const bool kMakerSet = (SetMusicVideoToolMaker(&CreateMusicVideoTool), true);
}  // namespace

}  // namespace fw
