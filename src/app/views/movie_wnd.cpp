/*
 * Runs the movie window: it makes the storyboard, timeline and text list on demand, shows one of
 * them, and turns buttons, menu commands and keys into command objects that act on the current
 * clip list at the movie's position. Edits run through a command's Execute, and button states
 * mostly ask the same command's IsEnabled, so both follow one rule. Position messages scroll the
 * current view, while the status line falls back from message to sticky text to movie title. The
 * rest of the program reaches the window through the MoviePanel adapter at the end. Lookups such
 * as the current list, movie or view can give null, and the code checks them at each use.
 */
#include "app/views/movie_wnd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/graph/analysis/metadata.h"
#include "app/model/assets/asset.h"
#include "app/model/audio/waveform_data.h"
#include "app/model/clip_list.h"
#include "app/model/commands/album_commands.h"
#include "app/model/commands/clip_property_commands.h"
#include "app/model/commands/placement_commands.h"
#include "app/model/commands/trim_commands.h"
#include "app/model/effect_list.h"
#include "app/model/movie.h"
#include "app/model/movie_commands.h"
#include "app/model/scene.h"
#include "app/model/view_state.h"
#include "app/uikit/main_windows.h"
#include "app/uikit/player_panel.h"
#include "app/uikit/movie_panel.h"
#include "app/uikit/toolbox_panel.h"
#include "app/uikit/fonts.h"
#include "app/uikit/progress_dialog.h"
#include "app/uikit/ui_colors.h"
#include "app/views/change_time_scale_command.h"
#include "app/views/movie_view.h"
#include "app/views/selection_map.h"
#include "app/views/storyboard/storyboard.h"
#include "app/views/textlist.h"
#include "app/views/timeline/timeline.h"
#include "platform/object/trace.h"
#include "platform/ui/dataobject.h"
#include "resources/command_ids.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// The main view's toolbox, made on first use when `create`.
ToolboxPanel* MainToolbox(bool create) {
    return MainViewToolbox(create);
}

// The window made last; its constructor sets this and its destructor clears it.
MovieWnd* g_current = nullptr;
// Set in a debugger to dump what Copy puts on the clipboard.
bool g_trace_copy = false;
// A position change that arrives while one is being handled (the views scroll) is dropped.
bool g_in_position_change = false;

constexpr uint32_t kWindowKey = 0xFF00, kViewOriginKey = 0xFFFF, kStatusKey = 0x00FF01;
constexpr UINT kStatusFormat = 0x8024;  // single line, vertically centred, end ellipsis
constexpr uint32_t kHighlightColour = 0x001E00, kNormalColour = 0x001400, kStickyColour = 0x002300,
                   kTitleColour = 0x000A00;
// Must stay the same string as kLibraryFormat in dragged_clips.cpp: RegisterClipboardFormat gives
// one id per name, so a different spelling would be a different format.
constexpr char kLibraryClipboardFormat[] = "KestovaLibraryClipList";

// One row per skin button. The pointer to member lets a static table name buttons of whichever
// MovieWnd is being set up.
struct ButtonSpec {
    DibButton MovieWnd::*button;
    UINT id;
    bool check;
    UINT string_id;
    uint32_t key;
};

// Reads the key's state at the moment of the call, not at the time of the message that led here.
bool CtrlHeld() { return (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0; }

ClipList* CurrentList() { return Movie::GetCurrentClipList(); }

Timecode MoviePosition() {
    Movie* movie = Movie::GetCurrent();
    return movie ? movie->GetPosition() : Timecode(0);
}

// The movie's own playee goes to `position`, as a recorded step, whatever the player showed.
void SeekMovie(Timecode position) {
    RunPlayerSeek(position, PlayerPanel::kSeekMoviePlayee, 2, 1);
}

// An empty or absent list gives 0, which the commands below take as nothing to seek or scale.
Timecode ListDuration() {
    ClipList* list = CurrentList();
    return list ? list->GetDuration() : Timecode(0);
}

// Without a known mode the window behaves as in edit mode.
AppMode CurrentMode() { return ApplicationMode().value_or(AppMode::kEdit); }

// Position in the whole clip list, counted over all tracks, as the trim commands take it; -1 when
// the clip is not in the list.
int32_t IndexOf(const ClipList& list, const Clip* clip) {
    int32_t index = 0;
    for (const auto& each : list.Clips()) {
        if (each.Get() == clip) return index;
        ++index;
    }
    return -1;
}

// Where the clip would start if it used all of its source before the mark-in, and end if it used
// all after the mark-out; its last frame.
Timecode EarliestStart(const Clip& clip) { return clip.GetAssetInPosition(); }
Timecode LatestEnd(const Clip& clip) { return clip.GetAssetOutPosition(); }
Timecode LastFrame(const Clip& clip) { return clip.GetMaximumStart(); }

// Trimming to the playhead or to the source needs an asset with a time range of its own; other
// clips are left alone by those commands.
bool HasSourceRange(const Clip& clip) {
    const Asset* asset = clip.GetAsset();
    return asset && asset->HasSourceTimeline();
}

}  // namespace

// Null for a null pointer and for the other two views, so callers can test and cast in one step.
Timeline* AsTimeline(MovieView* view) { return dynamic_cast<Timeline*>(view); }

MovieWnd* MovieWnd::GetCurrent() { return g_current; }

namespace {

// The make-movie panels take the movie window's input away while they make, and hold a make step
// back while the timeline drags.
CWnd* CurrentMovieWnd() { return MovieWnd::GetCurrent(); }

// Looks only at an existing timeline and makes none; without one nothing drags.
bool CurrentTimelineDrags() {
    const Timeline* timeline = Timeline::GetCurrent(false);
    return timeline != nullptr &&
           (timeline->IsTrimming() || timeline->IsMarkerDragging() || timeline->IsRulerZooming());
}

// The comma expression runs the installation while globals are initialised, before any window
// exists. Only function pointers are handed over, and they look up the current window when called.
[[maybe_unused]] const bool kMovieWindowQueriesInstalled =
    (InstallMovieWindowQueries(&CurrentMovieWnd, &CurrentTimelineDrags), true);

}  // namespace

MovieWnd::MovieWnd() {
    g_current = this;
    if (ClipList* list = CurrentList()) {
        // The list is remembered so that the destructor unsubscribes from the one subscribed to
        // here, even if another list has become current since.
        _notifier = list;
        list->Subscribe(this);
    }
    RegisterCommands();
}

// Takes the window out of the shared pointers before its parts go. The current view is cleared
// first, because the rubber band reaches the view through GetCurrentMovieView and would otherwise
// find a destroyed one.
MovieWnd::~MovieWnd() {
    if (GetCurrentMovieView() == _storyboard.get() || GetCurrentMovieView() == _timeline.get() ||
        GetCurrentMovieView() == _textlist.get())
        SetCurrentMovieView(nullptr);
    _current_view = nullptr;
    _storyboard.reset();
    _timeline.reset();
    _textlist.reset();
    // Null when the list went first, see OnNotifierGone.
    if (_notifier) _notifier->Unsubscribe(this);
    // A newer window may have taken the place already; its pointer must survive.
    if (g_current == this) g_current = nullptr;
}

// The timeline is made together with the window, since edit buttons and time scale commands use it
// even while another view shows. The other two views wait for their first use.
bool MovieWnd::Create(CWnd* parent, int x, int y) {
    if (!SkinnedWnd::Create(kControlId, "MovieWnd", parent, x, y, WS_CHILD | WS_CLIPCHILDREN)) return false;
    GetTimeline(true);
    return true;
}

// Cuts the buttons and the status line out of the client skin. A missing skin fails the call,
// while a single button that cannot be made is only traced and the others still appear.
bool MovieWnd::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("MovieWnd::InitializeSkin - Failed to load client skin\n");
        return false;
    }
    if (!SkinnedWnd::InitializeSkin()) return false;
    RECT window{}, origin{};
    GetWindowReference(kWindowKey, window);
    // The skin gives both rectangles in its own coordinates. The difference is the place inside
    // this window: a window at left 10 and an origin at left 14 put the views at x = 4.
    if (GetWindowReference(kViewOriginKey, origin)) _view_origin = {origin.left - window.left, origin.top - window.top};

    static const ButtonSpec kButtons[] = {
        {&MovieWnd::_split, kSplitButton, false, ids::kMovieSplitButton, 0xFF5000},
        {&MovieWnd::_delete, kDeleteButton, false, ids::kMovieDeleteButton, 0xFF5A00},
        {&MovieWnd::_storyboard_button, kStoryboardButton, true, ids::kMovieStoryboardButton, 0xFF6400},
        {&MovieWnd::_timeline_button, kTimelineButton, true, ids::kMovieTimelineButton, 0xFF6E00},
        {&MovieWnd::_textlist_button, kTextlistButton, true, ids::kMovieTextlistButton, 0xFF7800},
        {&MovieWnd::_video_toolbox, kVideoToolboxButton, true, ids::kMovieVideoToolboxButton, 0xFF0A00},
        {&MovieWnd::_audio_toolbox, kAudioToolboxButton, true, ids::kMovieAudioToolboxButton, 0xFF1400},
    };
    for (const ButtonSpec& spec : kButtons) {
        DibButton& button = this->*spec.button;
        if (!button.CreateFromSkin(spec.check ? DibButton::kCheckable : 0, spec.id, spec.string_id, this, _skin,
                                   kWindowKey, spec.key, &_background_image, DibButton::kNoOffset, false, false))
            TracePrintf("MovieWnd::InitializeSkin - no button %u\n", spec.id);
    }
    _status.CreateAtWindowReference(kStatusLine, std::string(), this, _skin, kWindowKey, kStatusKey,
                                    &_background_bitmap);
    if (Fonts* fonts = GetFonts()) _status.SetTextFont(fonts->GetText16());
    _status.SetFormat(kStatusFormat);
    // The buttons and the status line read _skin while they are created, so it is freed only after
    // the last of them.
    FreeSkin();
    return true;
}

// ---- Views ----------------------------------------------------------------------------------------

MovieView* MovieWnd::CreateView(int type) {
    // Makes a view object and, if this window exists, its child window at the skin's view origin.
    // Returns null when the child window fails. The caller owns the result; the getters below put
    // it straight into a unique_ptr.
    if (type == kStoryboard) {
        auto storyboard = std::make_unique<Storyboard>();
        if (m_hWnd && !storyboard->CreateView(this, _view_origin.x, _view_origin.y)) {
            TracePrintf("MovieWnd::CreateView - can't create the Storyboard\n");
            return nullptr;
        }
        // Ownership leaves the unique_ptr only after the window was made, so the failure path
        // above frees the view by itself.
        return storyboard.release();
    }
    if (type == kTextlist) {
        auto textlist = std::make_unique<Textlist>();
        if (m_hWnd && !textlist->CreateView(this, _view_origin.x, _view_origin.y)) {
            TracePrintf("MovieWnd::CreateView - can't create the Textlist\n");
            return nullptr;
        }
        return textlist.release();
    }
    // The remaining type is the timeline. Its control id is 900 plus the type, so 902 for type 2.
    MovieView* view = new Timeline;
    if (view && m_hWnd) {
        const char* names[] = {"", "Storyboard", "Timeline", "Textlist"};
        if (!view->Create(static_cast<UINT>(900 + type), names[type], this, _view_origin.x, _view_origin.y)) {
            TracePrintf("MovieWnd::CreateView - can't create the %s\n", names[type]);
            delete view;
            return nullptr;
        }
    }
    return view;
}

// With create false this only looks. A failed creation leaves the pointer null, so the next call
// with create tries again.
MovieView* MovieWnd::GetStoryboard(bool create) {
    if (!_storyboard && create) _storyboard.reset(CreateView(kStoryboard));
    return _storyboard.get();
}

MovieView* MovieWnd::GetTimeline(bool create) {
    if (!_timeline && create) _timeline.reset(CreateView(kTimeline));
    return _timeline.get();
}

MovieView* MovieWnd::GetTextlist() {
    if (!_textlist) _textlist.reset(CreateView(kTextlist));
    return _textlist.get();
}

// Switches to another view; the present type and types out of range are ignored. The choice also
// goes to the settings.
void MovieWnd::SetViewType(int type) {
    if (type == _view_type || type < kStoryboard || type > kTextlist) return;
    _view_type = type;
    if (Settings* settings = GetSettings()) settings->SetMovieView(type);
    _storyboard_button.SetChecked(type == kStoryboard);
    _timeline_button.SetChecked(type == kTimeline);
    _textlist_button.SetChecked(type == kTextlist);
    // Paints the new button states at once, before the first use of a view spends time on creating
    // it.
    if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    // May be null when the view cannot be made; the code that uses _current_view checks for that.
    _current_view = type == kStoryboard ? GetStoryboard(true) : type == kTimeline ? GetTimeline(true) : GetTextlist();
    SetCurrentMovieView(_current_view);
    ShowCurrentView();
}

void MovieWnd::ShowCurrentView() {
    // Views not made yet are skipped, and so are views without a window.
    for (MovieView* view : {_storyboard.get(), _timeline.get(), _textlist.get()})
        if (view && view->m_hWnd) view->ShowWindow(view == _current_view ? SW_SHOW : SW_HIDE);
    if (_current_view) {
        // The position is set before the refresh, so the relayout already draws the right part.
        // The view was hidden and may have missed moves and edits, hence the full refresh.
        _current_view->ShowPosition(GetViewState().GetPlayPosition(), false);
        _current_view->Refresh();
    }
    InvalidateAll();
}

// With `all` the view lays itself out anew. Otherwise it redraws the clips whose selection bits
// differ and marks them as drawn.
void MovieWnd::RedrawView(bool all) {
    if (!_current_view) return;
    if (all)
        _current_view->Refresh();
    else
        _current_view->RedrawChangedClips(true);
}

void MovieWnd::InvalidateAll() {
    if (m_hWnd) Invalidate(TRUE);
}

// ---- Status line ------------------------------------------------------------------------------

void MovieWnd::SetStatusText(const std::string& text, int highlight, int timeout_ms) {
    if (_status.m_hWnd)
        if (Fonts* fonts = GetFonts()) _status.SetTextFont(fonts->GetText16());
    // A repeat of the last text changes nothing. With a sticky text set the check is passed over,
    // so the line is always rebuilt then.
    if (_sticky_text.empty() && text == _last_text) return;
    _last_text = text;
    std::string shown;
    uint32_t colour = kTitleColour;
    if (!text.empty()) {
        shown = text;
        colour = highlight ? kHighlightColour : kNormalColour;
    } else if (!_sticky_text.empty()) {
        shown = _sticky_text;
        colour = kStickyColour;
        if (_status.m_hWnd)
            if (Fonts* fonts = GetFonts()) _status.SetTextFont(fonts->GetText16Underline());
    } else {
        Movie* movie = Movie::GetCurrent();
        AString title(movie ? movie->GetPathName() : std::string());
        // Reduces the path to the bare title in place.
        title.GetFileTitle();
        shown = title;
        // A movie never saved has no file yet: it goes by its default name, not by a bare mark.
        if (shown.empty() && movie) shown = Movie::GetDefaultProjectName();
        if (movie && movie->IsModified()) shown += " *";
    }
    // Kept even while the status control has no window.
    _shown_text = shown;
    _shown_colour_key = colour;
    // A message longer than the line is set smaller until it fits, rather than cut.
    if (!text.empty() && _status.m_hWnd)
        if (Fonts* fonts = GetFonts()) {
            RECT line{};
            _status.GetClientRect(&line);
            if (CFont* fitting = fonts->GetFontForWidth(shown, line, false)) _status.SetTextFont(fitting);
        }
    if (_status.m_hWnd) {
        const Ui* ui = GetUi();
        // Without a Ui to look the key up in, a fixed light grey serves.
        const COLORREF ink = ui ? ui->ColorOf(colour) : RGB(232, 234, 238);
        _status.SetColors(ink, ink, kNoColor);
        _status.SetWindowText(shown);
        _status.Invalidate(FALSE);
    }
    if (!text.empty() && timeout_ms > 0) {
        // Remembers which message the timer belongs to; OnTimer compares it with the one showing
        // then.
        _armed_text = text;
        if (m_hWnd) _status_timer = SetTimer(kStatusTimer, static_cast<UINT>(timeout_ms), nullptr);
    }
}

void MovieWnd::OnTimer(UINT_PTR id) {
    if (id != kStatusTimer) {
        SkinnedWnd::OnTimer(id);
        return;
    }
    // Windows timers repeat, so this one is stopped on its first tick.
    KillTimer(kStatusTimer);
    _status_timer = 0;
    // Clears only the message that armed the timer. If "A" was shown with a timeout and "B"
    // without one replaced it, the tick finds "B" as the last text and leaves it.
    if (_last_text == _armed_text) SetStatusText({}, 0, 0);
}

void MovieWnd::SetStickyText(const std::string& text) {
    _sticky_text = text;
    // The dummy text makes the last text differ from the empty one. Without it, clearing the
    // sticky text while the last text is empty would return early in SetStatusText and leave the
    // old sticky text on the line.
    SetStatusText("--", 0, 0);
    SetStatusText({}, 1, 0);
}

void MovieWnd::RefreshStatusText() {
    // The same detour through a dummy text forces the title to be built again, for instance after
    // its modified star changed.
    SetStatusText("--", 0, 0);
    SetStatusText({}, 0, 0);
}

void MovieWnd::OnStatusLinkClicked() {
    RefreshStatusText();
    if (ToolboxPanel* toolbox = MainToolbox(true)) {
        // A page other than 2 is closed before the selection below is made.
        if (toolbox->GetPage() != 2) toolbox->RunCloseCommand();
        toolbox->RunSelectCommand(8, toolbox->GetCurrentSelectionState());
    }
}

// ---- Buttons --------------------------------------------------------------------------------------

Timecode MovieWnd::SplitPosition() const { return GetViewState().GetEditPosition(); }

// Decides whether the split and delete buttons are enabled by building the commands and asking
// them, without running them. What Split would cut depends on the player: a scene when the album
// plays, otherwise the clips at the edit position.
void MovieWnd::UpdateEditButtons() {
    bool split = false;
    if (GetViewState().GetCurrentPlayee() == PlayeeOwner::kAlbum) {
        SplitSceneCommand command;
        split = command.IsEnabled();
    } else {
        SplitClipCommand command(SplitPosition(), -1);
        split = command.IsEnabled();
    }
    if (_split.m_hWnd) _split.EnableWindow(split);
    DeleteClipsCommand remove(false);
    if (_delete.m_hWnd) _delete.EnableWindow(remove.IsEnabled());
    // Creates the timeline when it is still missing, so its header buttons are kept right behind
    // another view too.
    if (Timeline* timeline = AsTimeline(GetTimeline(true))) timeline->UpdateHeaderButtons();
}

// Sets both check marks from the side that is open: 0 is video, 1 is audio, and another value
// clears both.
void MovieWnd::UpdateToolboxButtons(int open_side) {
    _toolbox_side = open_side;
    _video_toolbox.SetChecked(open_side == 0);
    _audio_toolbox.SetChecked(open_side == 1);
}

// The toolbox buttons work in edit mode only.
void MovieWnd::OnModeChanged(int mode) {
    if (_video_toolbox.m_hWnd) _video_toolbox.EnableWindow(mode == static_cast<int>(AppMode::kEdit));
    if (_audio_toolbox.m_hWnd) _audio_toolbox.EnableWindow(mode == static_cast<int>(AppMode::kEdit));
}

// Pressing the button of the open side closes the toolbox; pressing the other one switches to that
// side. With side 1 and page 1 open, `close` is true and both marks go; with page 0 open, audio
// becomes checked and RunOpenCommand(1) follows.
void MovieWnd::OnToolboxButton(int side) {
    ToolboxPanel* toolbox = MainToolbox(true);
    // With no toolbox, 2 stands for neither side, so the press counts as opening.
    const int open = toolbox ? toolbox->GetPage() : 2;
    const bool close = side == 0 ? open == 0 : open == 1;
    _video_toolbox.SetChecked(!close && side == 0);
    _audio_toolbox.SetChecked(!close && side == 1);
    // The buttons are painted before the toolbox command runs, so the press shows at once even if
    // opening takes time.
    if (_video_toolbox.m_hWnd) _video_toolbox.UpdateWindow();
    if (_audio_toolbox.m_hWnd) _audio_toolbox.UpdateWindow();
    if (!toolbox) return;
    if (close)
        toolbox->RunCloseCommand();
    else
        toolbox->RunOpenCommand(side);
}

// Must make the same choice between scene and clip as UpdateEditButtons, or the button would be
// enabled for one command and run the other.
void MovieWnd::OnSplit() {
    if (GetViewState().GetCurrentPlayee() == PlayeeOwner::kAlbum) {
        SplitSceneCommand command;
        command.Execute(true);
    } else {
        SplitClipCommand command(SplitPosition(), -1);
        command.Execute(true);
    }
}

// ---- Clipboard ------------------------------------------------------------------------------------

Timecode MovieWnd::PastePosition(Timecode position, Timecode duration) {
    // On the last frame or beyond, a paste goes to the end of the movie. With a duration of 100,
    // position 99 gives 100 and 98 stays 98. In an empty movie 0 gives 0.
    return position.GetValue() >= duration.GetValue() - 1 ? duration : position;
}

// Copies what is shown as selected into a list of its own and offers it under the movie's
// clipboard format, the one OnPaste looks for first.
void MovieWnd::OnEditCopy() {
    ClipList* list = CurrentList();
    if (!list || !list->HasDrawnSelection()) return;
    RefPtr<ClipList> copy = new ClipList;
    copy->CreateSelectedList(*list, false, true);
    if (g_trace_copy) {
        TracePrintf("MovieWnd::OnEditCopy()\n");
        copy->Dump(false);
    }
    copy->SetClipboard(RegisterClipboardFormat(Movie::kClipboardFormat), true);
}

// Builds the same command as OnPaste and asks whether it would run. Position, track and the order
// of the formats must stay alike in both, or the menu would promise something else than the paste
// does.
bool MovieWnd::CanPaste(bool at_insert_track) const {
    // A paste at the insert track takes the exact position and that track. A plain paste moves to
    // the movie's end when on its last frame and passes -1 as the track.
    const Timecode position = at_insert_track ? MoviePosition() : PastePosition(MoviePosition(), ListDuration());
    const int32_t track = at_insert_track ? _insert_track : -1;
    if (IsClipboardFormatAvailable(RegisterClipboardFormat(Movie::kClipboardFormat))) {
        PasteClipsCommand command(position, track);
        return command.IsEnabled();
    }
    if (IsClipboardFormatAvailable(RegisterClipboardFormat(kLibraryClipboardFormat))) {
        PasteAlbumClipsCommand command(position, track);
        return command.IsEnabled();
    }
    return false;
}

void MovieWnd::OnPaste(bool at_insert_track) {
    const Timecode position = at_insert_track ? MoviePosition() : PastePosition(MoviePosition(), ListDuration());
    const int32_t track = at_insert_track ? _insert_track : -1;
    // When the clipboard holds both formats, clips from the movie win over clips from an album.
    if (IsClipboardFormatAvailable(RegisterClipboardFormat(Movie::kClipboardFormat))) {
        PasteClipsCommand command(position, track);
        command.Execute(true);
    } else if (IsClipboardFormatAvailable(RegisterClipboardFormat(kLibraryClipboardFormat))) {
        PasteAlbumClipsCommand command(position, track);
        command.Execute(true);
    }
}

// ---- Navigation and trimming ------------------------------------------------------------------------

Clip* MovieWnd::SelectedPictureAtPosition() const {
    ClipList* list = CurrentList();
    return list ? list->FindClipAt(MoviePosition(), -1, asset_kind::kNotTransition, selection::kSelected) : nullptr;
}

void MovieWnd::SeekToClipEdge(bool end) {
    if (Clip* clip = SelectedPictureAtPosition())
        SeekMovie(end ? Timecode(clip->GetEnd(false).GetValue() - 1) : clip->GetStart(false));
}

// Moves one edge of the selected clip to the playhead. An edge that is already there runs no
// command, so no empty undo step arises.
void MovieWnd::TrimToPosition(bool end) {
    ClipList* list = CurrentList();
    Clip* clip = SelectedPictureAtPosition();
    if (!list || !clip || !HasSourceRange(*clip)) return;
    const Timecode position = MoviePosition();
    const int32_t index = IndexOf(*list, clip);
    if (!end && position != clip->GetStart(false)) {
        // The command names the clip by its start after a leading transition, but the amount is
        // measured from the plain start: start 50 and position 60 give +10.
        TrimStartCommand command(clip->GetStartAfterTransition(),
                                 Timecode(position.GetValue() - clip->GetStart(false).GetValue()), index, false);
        command.Execute(true);
    } else if (end && position != clip->GetEnd(false)) {
        // Here the amount is normally negative: end 80 and position 60 give -20.
        TrimEndCommand command(clip->GetEndBeforeTransition(),
                               Timecode(position.GetValue() - clip->GetEnd(false).GetValue()), index, false);
        command.Execute(true);
    }
}

// Extends one edge as far as the source reaches. With a start at 100 and unused source back to 70,
// the start moves by -30. Nothing runs when the edge is at its limit, and Ctrl is passed on to the
// command.
void MovieWnd::TrimToSource(bool end) {
    ClipList* list = CurrentList();
    Clip* clip = SelectedPictureAtPosition();
    if (!list || !clip || !HasSourceRange(*clip)) return;
    const int32_t index = IndexOf(*list, clip);
    if (!end) {
        const Timecode earliest = EarliestStart(*clip);
        if (earliest == clip->GetStart(false)) return;
        TrimStartCommand command(clip->GetStartAfterTransition(),
                                 Timecode(earliest.GetValue() - clip->GetStart(false).GetValue()), index, CtrlHeld());
        command.Execute(true);
    } else {
        const Timecode latest = LatestEnd(*clip);
        if (latest == clip->GetEnd(false)) return;
        TrimEndCommand command(clip->GetEndBeforeTransition(),
                               Timecode(latest.GetValue() - clip->GetEnd(false).GetValue()), index, CtrlHeld());
        command.Execute(true);
    }
}

// Moves an edge of the selected clip, or in overlap mode the cut between it and the next clip, by
// `delta` frames. The limits are tested first, and a refused step beeps and changes nothing.
void MovieWnd::KeyboardTrim(Edge edge, TrimMode mode, int delta) {
    ClipList* list = CurrentList();
    Clip* clip = SelectedPictureAtPosition();
    // Only when no ordinary selected clip lies at the position is a selected transition taken
    // instead.
    if (!clip && list) clip = list->FindClipAt(MoviePosition(), -1, asset_type::kTransition, selection::kSelected);
    const auto refuse = [] { MessageBeep(0xFFFFFFFF); };
    if (!list || !clip || delta == 0) return refuse();

    // An earlier start needs unused source before the mark-in.
    if (mode == TrimMode::kNormal && edge == Edge::kStart && delta < 0 && !(clip->GetStart(true) > EarliestStart(*clip)))
        return refuse();
    if (mode == TrimMode::kNormal && edge == Edge::kEnd && delta > 0 && !(clip->GetStart(true) < LastFrame(*clip)))
        return refuse();
    if (mode == TrimMode::kOverlap) {
        // Moving a cut takes frames from one clip and gives them to the other, so a next clip is
        // required. An earlier cut needs spare source before the next clip, and a later one needs
        // spare source after this clip.
        Clip* next = clip->GetNextLink();
        if (!next) return refuse();
        if (delta < 0 && !(next->GetStart(true) > EarliestStart(*next))) return refuse();
        if (delta > 0 && !(clip->GetEnd(true) < LatestEnd(*clip))) return refuse();
    }

    const int32_t index = IndexOf(*list, clip);
    // Tested before the mode, so a transition changes its duration whichever mode was asked for.
    if (clip->IsTransition()) {
        // An edge moved outwards lengthens the transition. At the start that is a negative delta,
        // so its sign is turned: start with -1 gives +1, end with +1 gives +1.
        TransitionDurationCommand command(clip->GetStart(false), Timecode(edge == Edge::kStart ? -delta : delta),
                                          index, false);
        command.Execute(true);
    } else if (mode == TrimMode::kOverlap) {
        OverlapTrimCommand command(clip->GetEnd(false), Timecode(delta), index);
        command.Execute(true);
    } else if (edge == Edge::kStart) {
        TrimStartCommand command(clip->GetStartAfterTransition(), Timecode(delta), index, CtrlHeld());
        command.Execute(true);
    } else {
        TrimEndCommand command(clip->GetEndBeforeTransition(), Timecode(delta), index, CtrlHeld());
        command.Execute(true);
    }
}

// ---- Time scale -------------------------------------------------------------------------------

double MovieWnd::FitSpan(Timecode duration) { return std::trunc(duration.GetValue() * 1.04); }

// Changes the scale through a command, so that it can be undone.
void MovieWnd::ChangeScale(double origin, double frames) {
    MovieView* timeline = GetTimeline(true);
    // Comes before the command, because Do archives the left edge and span found in the view state
    // as the values to return to.
    if (Timeline* shown = AsTimeline(timeline)) shown->SaveTimeScale();
    ChangeTimeScaleCommand command(origin, frames);
    command.Execute(true);
}

// ---- Asset preparation --------------------------------------------------------------------------

namespace {

// Without background rendering, the motion an effect of a scene clip needs is worked out here,
// under a progress dialog, before the clip plays or is made.
void ComputeMissingMotion(Clip& clip) {
    EffectList* effects = clip.GetEffectList();
    auto* scene = dynamic_cast<Scene*>(clip.GetAsset());
    MetadataCalculator* calculator = GetMetadataManager()->GetCalculator();
    // Clips without effects and clips whose asset is not a scene need no motion data.
    if (!effects || !scene || !calculator) return;
    // The reference times are brought up to date before the mark-in and duration are read below.
    clip.UpdateRefTimes();
    GUID missing{};
    EffectUse* use = nullptr;
    const int32_t first = Timecode(clip.GetMarkIn()).GetSamples();
    const int32_t length = Timecode(clip.GetSourceDuration()).GetSamples();
    // Any answer but 1 means there is nothing to compute here. On 1, `missing` and `use` name the
    // analysis and the effect that wants it.
    if (effects->FindMissingAnalysis(scene->GetPath(), first, length, &missing, &use) != 1) return;
    // The calculator is told its clip, effect and kind before it goes to the dialog.
    calculator->SetClip(&clip, use);
    calculator->SetMetadataKind(missing, 1);
    ProgressDlg dialog(AString::LoadResourceString(ids::kPreparingMotionData), std::string(), calculator,
                       AfxGetMainWnd());
    // Modal, so the caller goes on only after the dialog has closed.
    dialog.DoModal();
}

}  // namespace

// Prepares the clips whose assets ask for it, one per pass. Each pass searches from the start of
// the list again, until no clip needs work or a preparation fails. The result is true as soon as
// one clip needed preparing, even if that did not succeed; without a clip list it is false.
bool MovieWnd::PrepareClipAssets(bool force) {
    ClipList* list = CurrentList();
    if (!list) return false;
    Settings* settings = GetSettings();
    const bool background = settings && settings->GetBackgroundRendering() != 0;
    bool result = false;
    for (;;) {
        Clip* chosen = nullptr;
        for (const auto& clip : list->Clips()) {
            // With background rendering switched on this is left out, so no dialog gets in the
            // way.
            if (!background) ComputeMissingMotion(*clip);
            Asset* asset = clip->GetAsset();
            if (asset && asset->NeedsPreparation(clip.Get())) {
                chosen = clip.Get();
                break;
            }
        }
        if (!chosen) break;
        result = true;
        Asset* asset = chosen->GetAsset();
        // The clip's waveform and the asset's old preparation state are dropped before the new
        // preparation begins.
        chosen->SetWaveformData(nullptr);
        asset->ResetPreparation();
        const bool prepared = asset->Prepare(chosen, force);
        if (_current_view) _current_view->RedrawClip(chosen);
        // An asset that says it is prepared but still needs it would never end the passes.
        if (!prepared || asset->NeedsPreparation(chosen)) break;
    }
    // Listeners hear of the changes once, after the last pass, and not at all when nothing needed
    // work.
    if (result) list->Notify();
    return result;
}

// ---- Messages ---------------------------------------------------------------------------------

void MovieWnd::OnNotify(Notifier*) {}

void MovieWnd::OnNotifierGone(Notifier* notifier) {
    // Forgetting the list here keeps the destructor from unsubscribing from an object that no
    // longer exists.
    if (notifier == _notifier) _notifier = nullptr;
}

BOOL MovieWnd::OnEraseBkgnd(CDC* dc) { return SkinnedWnd::OnEraseBkgnd(dc); }

// Lets the current view follow the player. Positions of an album's playback are not shown in the
// movie views, but the command states are still updated for them.
LRESULT MovieWnd::OnPositionChanged(WPARAM) {
    if (GetViewState().IsShuttingDown() || g_in_position_change) return 1;
    // A return added between here and the reset below would leave the flag set, and later position
    // changes would be dropped.
    g_in_position_change = true;
    // While the ruler's marker is dragged or clips are dragged over the rows, no view follows.
    if (Timeline* timeline = AsTimeline(_timeline.get());
        !timeline || (!timeline->IsMarkerDragging() && !timeline->IsDragOver())) {
        ViewState& view = GetViewState();
        if (view.GetCurrentPlayee() == PlayeeOwner::kMovie && _current_view)
            _current_view->ShowPosition(view.GetPlayPosition(), view.IsPlaying());
        view.UpdateCommandStates();
    }
    g_in_position_change = false;
    return 1;
}

LRESULT MovieWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case kPositionChanged: return OnPositionChanged(wparam);
        case MSG_LINK_CLICKED: OnStatusLinkClicked(); return 0;
        default: return SkinnedWnd::WindowProc(message, wparam, lparam);
    }
}

// ---- Commands -----------------------------------------------------------------------------------

void MovieWnd::RegisterCommands() {
    auto& table = Commands();
    const auto has_duration = [](CCmdUI* ui) { ui->Enable(ListDuration().GetValue() > 0); };
    // Relies on the three view buttons having consecutive ids in the order storyboard, timeline,
    // text list: type 2 belongs to kStoryboardButton + 1.
    for (int type = kStoryboard; type <= kTextlist; ++type)
        table.On(kStoryboardButton + type - 1, [type] {
            SetMovieViewCommand command(type);
            command.Execute(true);
        });
    table.On(kSplitButton, [this] { OnSplit(); });
    table.On(kDeleteButton, [] {
        // Holding Ctrl while pressing the button chooses the alternate delete, which also has a
        // command id of its own below.
        DeleteClipsCommand command(CtrlHeld());
        command.Execute(true);
    });
    table.On(kVideoToolboxButton, [this] { OnToolboxButton(0); });
    table.On(kAudioToolboxButton, [this] { OnToolboxButton(1); });

    table
        .On(ids::kCommandCut,
            [] {
                ClipList* list = CurrentList();
                // The handler repeats the test of its Update, as a shortcut key may arrive without
                // the menu state having been refreshed.
                if (!list || !list->HasDrawnSelection())
                    return;
                CutClipsCommand command;
                command.Execute(true);
            })
        .Update([](CCmdUI* ui) { ui->Enable(CurrentList() && CurrentList()->HasDrawnSelection()); });
    table.On(ids::kCommandCopy, [this] { OnEditCopy(); }).Update([](CCmdUI* ui) {
        ui->Enable(CurrentList() && CurrentList()->HasDrawnSelection());
    });
    table.On(ids::kCommandPaste, [this] { OnPaste(false); }).Update([this](CCmdUI* ui) {
        ui->Enable(CanPaste(false));
    });
    table.On(ids::kCommandPasteAtInsertTrack, [this] { OnPaste(true); }).Update([this](CCmdUI* ui) {
        ui->Enable(CanPaste(true));
    });
    table
        .On(ids::kCommandSelectAll,
            [] {
                MovieSelectViaKeyboardCommand command(select_key::kAll, 0);
                // Runs as a command like the other selection keys, so the current view applies its
                // own rule.
                command.Execute(true);
            })
        .Update([](CCmdUI* ui) { ui->Enable(CurrentMode() != AppMode::kCapture); });
    table
        .On(ids::kCommandDelete,
            [] {
                DeleteClipsCommand command(false);
                command.Execute(true);
            })
        .Update([](CCmdUI* ui) {
            DeleteClipsCommand command(false);
            ui->Enable(command.IsEnabled());
        });
    table
        .On(ids::kCommandDeleteAlternate,
            [] {
                DeleteClipsCommand command(true);
                command.Execute(true);
            })
        .Update([](CCmdUI* ui) {
            DeleteClipsCommand command(true);
            ui->Enable(command.IsEnabled());
            // The menu text depends on the first selected clip: if its track belongs to a linked
            // pair, the entry speaks of linked clips.
            ClipList* list = CurrentList();
            const Clip* first = list ? list->GetFirstSelected(false) : nullptr;
            const bool linked = first && TrackInfo::IsPairLinked(first->GetTrack(), *list);
            ui->SetText(AString::LoadResourceString(linked ? ids::kDeleteLinkedClips : ids::kDeleteClips));
        });

    struct KeyStep {
        UINT id;
        int32_t kind, extend;
    };
    // The second column is the direction: 0 first, 1 last, 2 previous row, 3 next row, 4 previous
    // clip, 5 next clip. The third is 1 when the selection is extended from the anchor.
    static const KeyStep kKeySteps[] = {
        {ids::kCommandMoviePreviousClip, 4, 0},  {ids::kCommandMovieExtendPrevious, 4, 1},
        {ids::kCommandMovieNextClip, 5, 0},      {ids::kCommandMovieExtendNext, 5, 1},
        {ids::kCommandMoviePreviousRow, 2, 0},   {ids::kCommandMovieExtendPreviousRow, 2, 1},
        {ids::kCommandMovieNextRow, 3, 0},       {ids::kCommandMovieExtendNextRow, 3, 1},
        {ids::kCommandMovieExtendToFirst, 0, 1}, {ids::kCommandMovieExtendToLast, 1, 1}};
    for (const KeyStep& step : kKeySteps)
        table.On(step.id, [step] {
            MovieSelectViaKeyboardCommand command(step.kind, step.extend);
            command.Execute(true);
        });

    const auto seek_first = [] {
        if (ListDuration().GetValue() >= 1) SeekMovie(0);
    };
    const auto seek_last = [] {
        // The last frame is one before the duration, 99 for a duration of 100. The check for at
        // least one frame keeps an empty movie from seeking to -1.
        if (ListDuration().GetValue() >= 1) SeekMovie(Timecode(ListDuration().GetValue() - 1));
    };
    table.On(ids::kCommandMovieGoToStart, seek_first);
    table.On(ids::kCommandMovieGoToStartAlternate, seek_first);
    table.On(ids::kCommandMovieGoToEnd, seek_last);
    table.On(ids::kCommandMovieGoToEndAlternate, seek_last);
    table.On(ids::kCommandMoviePreviousPage, [this] {
        // Tested before the command is built, so no command runs at the first page or without a
        // view.
        if (_current_view && _current_view->CanPageBack()) {
            MoviePrevPageCommand command;
            command.Execute(true);
        }
    });
    table.On(ids::kCommandMovieNextPage, [this] {
        if (_current_view && _current_view->CanPageForward()) {
            MovieNextPageCommand command;
            command.Execute(true);
        }
    });

    // The open media tool takes these first.
    auto tool_first = [](UINT id) {
        ToolboxPanel* toolbox = MainToolbox(false);
        return toolbox && toolbox->MediaToolCommand(id);
    };
    table.On(ids::kCommandMovieGoToClipStart, [this, tool_first] {
        if (!tool_first(ids::kCommandMovieGoToClipStart))
            SeekToClipEdge(false);
    });
    table.On(ids::kCommandMovieGoToClipEnd, [this, tool_first] {
        if (!tool_first(ids::kCommandMovieGoToClipEnd))
            SeekToClipEdge(true);
    });
    table.On(ids::kCommandMovieTrimStartToPlayhead, [this, tool_first] {
        if (!tool_first(ids::kCommandMovieTrimStartToPlayhead))
            TrimToPosition(false);
    });
    table.On(ids::kCommandMovieTrimEndToPlayhead, [this, tool_first] {
        if (!tool_first(ids::kCommandMovieTrimEndToPlayhead))
            TrimToPosition(true);
    });
    table.On(ids::kCommandMovieTrimStartToSource, [this] { TrimToSource(false); });
    table.On(ids::kCommandMovieTrimEndToSource, [this] { TrimToSource(true); });
    table.On(ids::kCommandMovieTrimToSource, [this] {
        // The second call looks the clip up again, since trimming the start may have moved or
        // changed it. These are two commands, each executed by itself.
        TrimToSource(false);
        TrimToSource(true);
    });
    table.On(ids::kCommandMovieStartEarlier, [this] { KeyboardTrim(Edge::kStart, TrimMode::kNormal, -1); });
    table.On(ids::kCommandMovieStartLater, [this] { KeyboardTrim(Edge::kStart, TrimMode::kNormal, +1); });
    table.On(ids::kCommandMovieEndEarlier, [this] { KeyboardTrim(Edge::kEnd, TrimMode::kNormal, -1); });
    table.On(ids::kCommandMovieEndLater, [this] { KeyboardTrim(Edge::kEnd, TrimMode::kNormal, +1); });
    // The overlap entries name the end edge, because the cut is the end of the selected clip.
    table.On(ids::kCommandMovieCutEarlier, [this] { KeyboardTrim(Edge::kEnd, TrimMode::kOverlap, -1); });
    table.On(ids::kCommandMovieCutLater, [this] { KeyboardTrim(Edge::kEnd, TrimMode::kOverlap, +1); });

    table.On(ids::kCommandTimelineScaleFit, [this] { ChangeScale(0.0, FitSpan(ListDuration())); })
        .Update(has_duration);
    struct ScaleStep {
        UINT id;
        int seconds;
    };
    // The seconds the timeline's width shall show. At 25 frames per second the 10-second entry
    // gives a span of 250 frames.
    static const ScaleStep kScales[] = {
        {ids::kCommandTimelineScaleSecond, 1},     {ids::kCommandTimelineScale10Seconds, 10},
        {ids::kCommandTimelineScale30Seconds, 30}, {ids::kCommandTimelineScaleMinute, 60},
        {ids::kCommandTimelineScale5Minutes, 300}, {ids::kCommandTimelineScale20Minutes, 1200},
        {ids::kCommandTimelineScaleHour, 3600}};
    for (const ScaleStep& scale : kScales)
        table.On(scale.id, [this, scale] {
            Timeline* timeline = AsTimeline(GetTimeline(true));
            // The left edge stays where it is and only the span changes. Without a timeline the
            // view state's left edge serves.
            ChangeScale(timeline ? timeline->Scale().GetOrigin() : GetViewState().GetTimelineLeft(),
                        double(Timecode::GetFramesPerSecond()) * scale.seconds);
        }).Update(has_duration);
    table
        .On(ids::kCommandTimelineZoomOut,
            [this] {
                if (Timeline* timeline = AsTimeline(GetTimeline(true)))
                    timeline->ZoomOutStep();
            })
        .Update(has_duration);
    table
        .On(ids::kCommandTimelineZoomIn,
            [this] {
                if (Timeline* timeline = AsTimeline(GetTimeline(true)))
                    timeline->ZoomInStep();
            })
        .Update(has_duration);
    table
        .On(ids::kCommandShowOverlayTrack,
            [this] {
                if (Settings* settings = GetSettings())
                    settings->SetShowOverlayTrack(!settings->GetShowOverlayTrack());
                // Only an existing timeline is refreshed; a later one reads the setting when it is
                // made.
                if (MovieView* timeline = GetTimeline(false))
                    timeline->Refresh();
            })
        .Update([this](CCmdUI* ui) {
            Settings* settings = GetSettings();
            ui->SetCheck(settings && settings->GetShowOverlayTrack());
            ui->Enable(_view_type == kTimeline);
        });
    // Two ids are taken by handlers that do nothing.
    table.On(ids::kCommandMovieIgnored1, [] {});
    table.On(ids::kCommandMovieIgnored2, [] {});
}

// ---- The main view's side ------------------------------------------------------------------------

namespace {

// Not owned; CreateMoviePanel does not set it, so its caller has to register the panel with
// SetMoviePanel.
MoviePanel* g_panel = nullptr;

// Adapter between the main view's panel interface and the window. It holds the window by value, so
// both live and die together. Calls meant for the current view do nothing, or return -1 or 0,
// while no view is chosen.
class MovieWindowPanel : public MoviePanel {
public:
    CWnd* Window() override { return &_window; }
    MovieWnd& Movie() { return _window; }

    int GetViewType() const override { return _window.GetViewType(); }
    void SetViewType(int type) override { _window.SetViewType(type); }
    void SetStatusText(const std::string& text, bool highlight, int timeout_ms) override {
        _window.SetStatusText(text, highlight ? 1 : 0, timeout_ms);
    }
    void RefreshStatusText() override { _window.RefreshStatusText(); }
    void UpdateEditButtons() override { _window.UpdateEditButtons(); }
    void OnModeChanged(int mode) override { _window.OnModeChanged(mode); }
    void RedrawView(bool all) override { _window.RedrawView(all); }
    void RepaintTimeline() override {
        // The timeline reads the new scale from the view state, so that must be written before
        // this is called, as ChangeTimeScaleCommand does.
        if (Timeline* timeline = AsTimeline(_window.GetTimeline(false))) timeline->TakeViewStateScale();
    }
    Timecode SelectByKey(int32_t key, int32_t shift) override {
        MovieView* view = _window.GetCurrentView();
        // Any non-zero `shift` extends the selection.
        return view ? view->SelectViaKeyboard(key, shift != 0) : Timecode(-1);
    }
    Timecode SelectByMouse(int32_t index, int32_t flags) override {
        MovieView* view = _window.GetCurrentView();
        // Called for the finished gesture, so preview is off and the selection is really written.
        return view ? view->SelectViaMouseClick(index, flags, false) : Timecode(-1);
    }
    Timecode SelectByRect(const RECT& rect, int32_t flags) override {
        MovieView* view = _window.GetCurrentView();
        return view ? view->SelectViaRectangle(rect, flags, false) : Timecode(-1);
    }
    void TurnPage(int direction) override {
        MovieView* view = _window.GetCurrentView();
        if (!view) return;
        if (direction > 0)
            view->PageForward();
        else
            view->PageBack();
    }
    void ScrollToClip(int32_t index) override {
        if (MovieView* view = _window.GetCurrentView()) view->ShowClip(index);
    }
    int32_t GetFirstClipIndex() const override {
        const MovieView* view = _window.GetCurrentView();
        return view ? view->GetFirstVisible() : 0;
    }
    int32_t GetAnchorClipIndex() const override {
        const MovieView* view = _window.GetCurrentView();
        return view ? view->GetAnchorIndex() : 0;
    }
    void SetAnchorClipIndex(int32_t index) override {
        if (MovieView* view = _window.GetCurrentView()) view->SetAnchorIndex(index);
    }
    void SetWideScreen(int aspect) override {
        // A storyboard not made yet is not created just to be told the aspect.
        if (auto* board = dynamic_cast<Storyboard*>(_window.GetStoryboard(false))) board->SetWideScreen(aspect);
    }
    void InvalidateThumbnails() override {
        if (auto* board = dynamic_cast<Storyboard*>(_window.GetStoryboard(false))) board->InvalidateThumbnails();
    }
    // The getter is not const because it can create the view; with false it only reads, which
    // makes the cast harmless.
    bool HasStoryboard() const override { return const_cast<MovieWnd&>(_window).GetStoryboard(false) != nullptr; }
    bool HasTimeline() const override { return const_cast<MovieWnd&>(_window).GetTimeline(false) != nullptr; }
    void InvalidateTimelineThumbnails() override {
        if (Timeline* timeline = AsTimeline(_window.GetTimeline(false))) timeline->InvalidateThumbnails();
    }
    void PauseWaveforms(bool paused) override {
        // Makes the timeline first, then looks for the waveform manager; when there is still none,
        // the request is dropped.
        _window.GetTimeline(true);
        if (WaveformManager* waveforms = WaveformManager::GetCurrent()) waveforms->SetPaused(paused);
    }

private:
    MovieWnd _window;
};

}  // namespace

std::unique_ptr<MoviePanel> CreateMoviePanel(CWnd* parent, int x, int y) {
    auto panel = std::make_unique<MovieWindowPanel>();
    // On failure the unique_ptr takes the half-made panel down, and the caller gets null.
    if (!panel->Movie().Create(parent, x, y)) {
        TracePrintf("CreateMoviePanel - the movie window cannot be made\n");
        return nullptr;
    }
    return panel;
}

MoviePanel* GetMoviePanel() { return g_panel; }

void SetMoviePanel(MoviePanel* panel) { g_panel = panel; }

}  // namespace fw
