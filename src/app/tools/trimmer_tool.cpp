/*
 * Presents one clip, found at the movie's playhead or owned by the tool, as source frames with a
 * trimmed part inside, to be renamed, trimmed, sought and played. UpdateDisplay picks the clip,
 * SetClip turns it into frame numbers and a private preview list, and SetPosition puts the tool's
 * own playee on the shared player. Edits to a movie clip run as commands; an owned clip is changed
 * in place and read again. MediaTool adds transport buttons, trim fields and the caliper, whose
 * drags preview through the timeline's Trimmer until release. Create must come before SetClip,
 * which needs the preview list.
 */
#include "app/tools/trimmer_tool.h"

#include <algorithm>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/model/assets/asset.h"
#include "app/model/clip_inserter.h"
#include "app/model/commands/clip_property_commands.h"
#include "app/model/commands/trim_commands.h"
#include "app/model/movie.h"
#include "app/model/view_state.h"
#include "app/tools/toolbox.h"
#include "app/uikit/fonts.h"
#include "app/uikit/main_windows.h"
#include "app/uikit/movie_panel.h"
#include "app/uikit/playee.h"
#include "app/uikit/player_panel.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/ui_colors.h"
#include "app/views/movie_wnd.h"
#include "app/views/timeline/timeline.h"
#include "app/views/timeline/track.h"
#include "app/views/trimmer.h"
#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/tooltip.h"
#include "resources/command_ids.h"

namespace fw {

namespace {

// Values for the player's GetMode and SetMode. The special layout is not replaced by the edit
// layout here: each switch to kEditLayout is skipped while it is on.
constexpr int kToolLayout = 0, kEditLayout = 2, kSpecialLayout = 4;
// Values compared with the player's GetPlayState, a different set from the layouts above although
// 4 occurs in both.
constexpr int kPlaying = 1, kAlbumPreview = 4;
constexpr int kSelectedOrShown = 6;

// Colour keys of the trimming tools' skins, 0xBBGGRR.
constexpr uint32_t kNameLabelKey = 0x000000, kNameEditKey = 0xFFFFFF, kDurationLabelKey = 0x0A0A0A;
constexpr uint32_t kTextColourKey = 0x000A00, kDisabledColourKey = 0x003C00;
constexpr uint32_t kDurationKey = 0x00FFFF, kDurationFieldKey = 0xF5F5F5;
constexpr uint32_t kDurationDownKey = 0xFF0A00, kDurationUpKey = 0xFF1400;
constexpr UINT kDurationFieldId = 3200, kStepDownId = 2208, kStepUpId = 2209;

struct MediaButton {
    UINT id;
    UINT caption;
    uint32_t key;
};
// MediaTool::InitializeSkin pairs these entries by index with its own array of buttons, so the
// order and the count must match there.
constexpr MediaButton kMediaButtons[] = {
    {1068, 2993, 0xFF5A00}, {1069, 2994, 0xFF6400}, {1070, 2995, 0xFF6E00}, {1071, 2996, 0xFF7800}};

// Set while a finished name edit is being applied, so that HandleEditDone cannot enter itself. One
// flag serves all trimming tools.
bool g_in_edit_done = false;

PlayerPanel* CurrentPlayer() { return GetPlayerPanel(); }

Timecode MoviePosition() { return ToolboxMoviePosition(); }

// Moves the movie's position while the player may be showing the tool's playee: with a movie
// playee on the player only its cached position is set, and the movie is asked to seek only when
// there is none.
void SetMoviePosition(Timecode position) {
    if (PlayerPanel* player = CurrentPlayer(); player && player->GetMoviePlayee())
        player->GetMoviePlayee()->SetCachedPosition(position);
    else if (Movie* movie = Movie::GetCurrent())
        movie->SeekPlayee(position);
}

void RepaintPlayer() {
    if (PlayerPanel* player = CurrentPlayer(); player && player->Window()->m_hWnd)
        player->Window()->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Finds the clip by identity, not by content, so a clone of a movie clip gives -1, as does having
// no current list.
int32_t IndexInList(const Clip& clip) {
    ClipList* list = Movie::GetCurrentClipList();
    if (!list) return -1;
    int32_t index = 0;
    for (const auto& c : list->Clips()) {
        if (c.Get() == &clip) return index;
        ++index;
    }
    return -1;
}

// GetKeyState reports a held key in the high bit; the low bit is only the toggle state and is
// masked out.
bool CtrlDown() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }

}  // namespace

// ---- TrimmerTool -------------------------------------------------------------------------------

TrimmerTool::TrimmerTool() = default;

// The player keeps a plain pointer to the playee it shows, so the movie's playee goes back on it
// before the tool's own is destroyed. Otherwise the player would be left with a dangling pointer.
TrimmerTool::~TrimmerTool() {
    if (PlayerPanel* player = CurrentPlayer(); player && _playee && player->GetPlayee() == _playee.get())
        player->SetPlayee(player->GetMoviePlayee());
    _playee.reset();
}

// The caller takes ownership of the result. The playee is built on the preview list, so that list
// has to exist first.
Playee* TrimmerTool::CreatePlayee(int id) { return new Playee(id, _preview_list.Get(), this); }

// The list and the playee are made before the window and kept if the window fails, so a second
// call reuses them instead of making new ones.
BOOL TrimmerTool::Create(UINT id, const char* title, CWnd* parent, int x, int y) {
    if (!_preview_list) _preview_list = new ClipList;
    if (!_playee) _playee.reset(CreatePlayee(static_cast<int>(id)));
    if (!_preview_list || !_playee) return FALSE;
    if (!Tool::Create(id, title, parent, x, y)) {
        TracePrintf("TrimmerTool::Create failed\n");
        return FALSE;
    }
    return TRUE;
}

bool TrimmerTool::InitializeSkin() {
    if (!Tool::InitializeSkin()) return false;
    ResourceModules* modules = GetResourceModules();
    const bool small = modules && modules->GetScreenSizeIndex() == 1;
    Fonts* fonts = GetFonts();
    CFont* label_font = fonts ? (small ? fonts->GetText14() : fonts->GetText16()) : nullptr;
    _name_label.CreateAtWindowReference(kNameLabel, kNameLabelText, this, _skin, GetReferenceKey(), kNameLabelKey,
                                        &_background_bitmap);
    _name_label.SetFormat(DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
    _name_label.SetTextFont(label_font);
    RECT window{}, edit{};
    GetWindowReference(GetReferenceKey(), window);
    if (GetWindowReference(kNameEditKey, edit)) {
        // Skin references share the skin picture's coordinates, while a child window needs its
        // parent's. With the window reference at 10, 20 and the edit at 60, 50, the edit lands at
        // 50, 30.
        const RECT r{edit.left - window.left, edit.top - window.top, edit.right - window.left, edit.bottom - window.top};
        // An existing edit is kept, so running this again for another skin does not create a
        // second window with the same id.
        if (!_name_edit.m_hWnd) _name_edit.Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, r, this, kNameEdit);
        if (fonts) _name_edit.SetFont(fonts->GetDialogFont());
    }
    _duration_label.CreateAtWindowReference(kDurationLabel, kDurationLabelText, this, _skin, GetReferenceKey(),
                                            kDurationLabelKey, &_background_bitmap);
    _duration_label.SetFormat(DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
    _duration_label.SetTextFont(label_font);
    // The labels stand on the panel in the text colour.
    if (const Ui* ui = GetUi())
        for (XStatic* label : {&_name_label, &_duration_label})
            label->SetColors(ui->ColorOf(kTextColourKey), ui->ColorOf(kDisabledColourKey), kNoColor);
    _duration_control.CreateFromSkin(kDurationControl, kDurationFieldId, kStepUpId, kStepDownId, this, _skin,
                                     _background_image, kDurationKey, kDurationFieldKey, RGB(0x06, 0x23, 0x1D),
                                     RGB(0x2F, 0xC6, 0xA8), RGB(0xE8, 0xEA, 0xEE), CLR_NONE, kDurationUpKey,
                                     kDurationDownKey, false, false, 1);
    // A clip cannot be shorter than one frame, so the field does not go down to 0.
    _duration_control.SetMinimum(1);
    return true;
}

bool TrimmerTool::PlayerPlaysOwn() const {
    PlayerPanel* player = CurrentPlayer();
    return player && _playee && player->GetPlayee() == _playee.get();
}

bool TrimmerTool::IsPreviewing() const { return PlayerPlaysOwn(); }

// During a timeline trim the answer is the trimmer's clip, whatever the playhead is on. Otherwise
// the clip is looked up at the movie position, with this tool's clip kind as a filter.
Clip* TrimmerTool::GetCurrentClip() {
    Timeline* timeline = Timeline::GetCurrent(false);
    if (_trimmer && timeline && timeline->IsTrimming()) return _trimmer->GetClip();
    ClipList* list = Movie::GetCurrentClipList();
    if (!list) return nullptr;
    Timecode position = MoviePosition();
    const Timecode length = list->GetDuration();
    // The end of the movie is one past its last frame and holds no clip, so a playhead at 500 in a
    // 500-frame movie is looked up at 499.
    if (position >= length) position = length - 1;
    return list->FindClipAt(position, -1, GetClipKind(), kSelectedOrShown);
}

// The second call matters when the source has become shorter: SetPosition clamps the old position
// to the new length and seeks the player there.
void TrimmerTool::RefreshAtPosition() {
    UpdateDisplay();
    SetPosition(_position);
}

// Records the position and refreshes the controls without seeking the player or touching the
// movie, unlike SetPosition.
void TrimmerTool::SetPositionValue(Timecode position) {
    _position = position;
    OnPositionChanged();
}

// Maps the tool's source frame back to the movie. With the clip at movie frame 100 and the trimmed
// part 20 to 50, position 30 gives 110. Outside that part, or for an owned clip, no such frame
// exists and the movie's own position is returned.
Timecode TrimmerTool::GetMoviePosition() const {
    if (_clip && !_own_clip && _position >= _trimmed_start && _position < _trimmed_end)
        return _clip_start + _position - _trimmed_start;
    return MoviePosition();
}

void TrimmerTool::ShowDuration(Timecode duration, Timecode maximum) {
    // A maximum of 0 or less leaves the upper limit of the field as it was.
    if (maximum > 0) _duration_control.SetMaximum(maximum);
    _duration_control.Enable(true);
    _duration_control.SetTimecode(duration);
    _duration = duration;
    _source_length = maximum;
}

void TrimmerTool::SetPlayerLayout(bool tool_layout) {
    PlayerPanel* player = CurrentPlayer();
    if (!player) return;
    if (tool_layout) {
        player->SetMode(kToolLayout);
        player->Freeze();
    } else if (player->GetMode() != kSpecialLayout) {
        player->SetMode(kEditLayout);
    }
    RepaintPlayer();
}

// Acts only while the tool layout is on, so calling it when another layout has taken over changes
// nothing.
void TrimmerTool::GiveBackPlayerLayout() {
    PlayerPanel* player = CurrentPlayer();
    if (!player || player->GetMode() != kToolLayout) return;
    SetPlayerLayout(false);
    player->RequestUpdate(true);
}

// Turns the clip into frames counted from the asset's in point and scaled by the clip's speed. For
// a 100-frame asset with in point 0, mark-in 20, duration 30 and a speed that changes nothing, the
// trimmed part is 20 to 50 of 100. The end is exclusive: frame 49 is the last one kept.
void TrimmerTool::ExtractClipValues(Clip* clip) {
    if (!clip) return;
    _name = clip->GetDisplayComment();
    _duration = clip->GetDuration(false);
    Asset* asset = clip->GetAsset();
    // A clip without an asset counts its own duration as the source, so there is nothing outside
    // it to extend into.
    const Timecode asset_length = asset ? asset->GetDuration() : Timecode(_duration);
    _source_length = clip->ScaleBySpeed(asset_length);
    _asset_in = asset ? asset->GetInPoint() : Timecode(0);
    _trimmed_start = clip->ScaleBySpeed(clip->GetMarkIn() - _asset_in);
    _trimmed_end = _trimmed_start + _duration;
    // The limits keep at least one frame clear of the transitions at both ends. In the 20 to 50
    // example with 5 transition frames at each end, d is 19, so the start can go up to 39, the end
    // down to 31, and the shortest duration is 11. Without transitions these become 49, 21 and 1.
    const Timecode d = clip->GetEndBeforeTransition() - clip->GetStartAfterTransition() - 1;
    _max_start = _trimmed_start + d;
    _min_end = _trimmed_end - d;
    _min_duration = (clip->GetEnd(false) - clip->GetEndBeforeTransition()) +
                    (clip->GetStartAfterTransition() - clip->GetStart(false)) + 1;
    // With the same asset already on the player under the tool's control, the position is kept, so
    // a refresh after an edit does not throw the user back to the movie's playhead.
    if (asset == _asset.Get() && PlayerPlaysOwn()) return;
    _asset = asset;
    // The inverse of GetMoviePosition: movie frame 110 in a clip that starts at 100 and is trimmed
    // from 20 becomes source frame 30. An owned clip has no place in the movie, so 0 stands in for
    // the movie position.
    _position = (_own_clip ? Timecode(0) : MoviePosition()) + _trimmed_start - clip->GetStart(false);
}

// Takes the baseline that later trims are measured from and clamped to. It must not be renewed in
// the middle of a timeline drag, or the offsets would be counted from values that already moved.
void TrimmerTool::SaveTrimValues() {
    _saved = {_trimmed_start, _max_start, _trimmed_end, _min_end, _duration, _source_length};
}

// Reads the clip, takes the trim baseline and rebuilds the preview list, in that order, because
// the list is cut at the values just read. _own_clip has to be settled beforehand, since it
// decides how the position is worked out.
void TrimmerTool::SetClip(Clip* clip) {
    _clip = clip;
    if (!clip) {
        ClearClip();
        return;
    }
    _clip_start = clip->GetStart(false);
    ExtractClipValues(clip);
    SaveTrimValues();
    _preview_list->RemoveAll();
    BuildPreviewList();
    _preview_list->FixTimes(false);
}

// Lays the whole source out as up to three clones: the part before the trim, the kept part and the
// part after it. For 20 to 50 of 100 they last 20, 30 and 50 frames, so a source position is also
// a position in this list. Only the kept part is marked selected, and an empty outer part is left
// out. Clones keep the movie's own clip untouched.
void TrimmerTool::BuildPreviewList() {
    if (!_clip) return;
    if (_trimmed_start != 0) {
        RefPtr<Clip> lead = _clip->Clone();
        lead->SetSelected(false);
        lead->SetMarkIn(_asset_in);
        lead->SetDuration(_trimmed_start, false);
        _preview_list->AddTail(lead.Get());
    }
    RefPtr<Clip> middle = _clip->Clone();
    middle->SetSelected(true);
    _preview_list->AddTail(middle.Get());
    if (_trimmed_end != _source_length) {
        RefPtr<Clip> tail = _clip->Clone();
        tail->SetSelected(false);
        // The tail's mark-in is first put on the asset's in point and then moved by _trimmed_end,
        // since that value is counted from the in point and not from the clip's current mark-in.
        tail->SetMarkIn(_asset_in);
        tail->MoveMarkIn(_trimmed_end);
        tail->SetDuration(_source_length - _trimmed_end, false);
        _preview_list->AddTail(tail.Get());
    }
    if (ClipList* movie = Movie::GetCurrentClipList()) {
        ClipInserter inserter;
        inserter.AddPartnerAudio(*movie, *_preview_list);
    }
}

// Leaves a source of one frame instead of none, so the ranges stay valid and SetPosition clamps to
// 0. The saved values are reset too, so a later trim cannot be measured against the previous clip.
void TrimmerTool::ClearClip() {
    _clip = nullptr;
    if (_preview_list) _preview_list->RemoveAll();
    _name.clear();
    _duration = 1;
    _source_length = 1;
    _asset_in = 0;
    _trimmed_start = 0;
    _max_start = 0;
    _trimmed_end = 1;
    _min_end = 1;
    _min_duration = 0;
    _asset = nullptr;
    _position = 0;
    SaveTrimValues();
}

void TrimmerTool::UpdateDisplay() {
    // The movie's clip takes precedence. The owned clip is dropped first and fetched again only
    // when no movie clip is found, so a non-null _own_clip tells the edit methods to change it
    // directly instead of running a command.
    _own_clip = nullptr;
    if (Clip* clip = GetCurrentClip()) {
        SetClip(clip);
    } else {
        _own_clip = GetOwnClip();
        if (_own_clip)
            SetClip(_own_clip.Get());
        else
            ClearClip();
    }
    UpdateControls();
    // While the tool's playee is on the player its layout is left alone; otherwise the player goes
    // back to the edit layout.
    if (!PlayerPlaysOwn()) {
        if (PlayerPanel* player = CurrentPlayer(); player && player->GetMode() != kSpecialLayout)
            player->SetMode(kEditLayout);
        RepaintPlayer();
    }
}

void TrimmerTool::UpdateControls() {
    if (!m_hWnd) return;
    const bool has_clip = _clip != nullptr;
    if (_name_edit.m_hWnd) {
        _name_edit.SetReadOnly(!has_clip);
        _name_edit.EnableWindow(has_clip);
    }
    if (_duration_control.m_hWnd) {
        _duration_control.Enable(has_clip);
        if (has_clip) {
            _duration_control.SetMaximum(_source_length);
            _duration_control.SetTimecode(_duration);
        }
    }
    if (_name_edit.m_hWnd) {
        // Writing the text again would move the caret to the start, so an unchanged name is not
        // written.
        if (_name_edit.GetWindowText() != _name) _name_edit.SetWindowText(_name.c_str());
    }
}

// Seeks to a source frame and, if the player was showing something else, takes it over. The layout
// is switched and the player frozen before the playee changes, and the seek comes last so that it
// reaches the tool's playee. Repeated calls skip the takeover and only seek.
void TrimmerTool::SetPosition(Timecode p) {
    PlayerPanel* player = CurrentPlayer();
    // Clip playback runs on a list holding just the clip. The full preview list must be back in
    // place before the seek below, because p counts source frames.
    if (player && player->GetPlayState() == kAlbumPreview) {
        player->UpdateControls();
        if (_playee) _playee->SetClipList(_preview_list.Get(), _position);
        OnPositionChanged();
    }
    // The last valid frame is one below the length, so passing _trimmed_end of a clip that is not
    // trimmed at its end, say 100 of 100, lands on 99.
    p = std::clamp<int32_t>(p, 0, std::max<int32_t>(0, _source_length - 1));
    const bool was_own = PlayerPlaysOwn();
    if (!was_own && player) {
        player->SetMode(kToolLayout);
        player->Freeze();
        RepaintPlayer();
    }
    _position = p;
    OnPositionChanged();
    if (!was_own && player) {
        player->RequestUpdate(false);
        player->SetPlayee(_playee.get());
        if (Timeline* timeline = Timeline::GetCurrent(false)) timeline->UpdatePositionMarker(-1);
    }
    if (player) player->Seek(p);
    // The movie's playhead follows only inside the trimmed part, since frames outside it do not
    // appear in the movie. With the clip at 100 and trimmed from 20, p = 30 moves the movie to
    // 110.
    if (_clip && player && player->GetMoviePlayee() != _playee.get() && p >= _trimmed_start && p < _trimmed_end)
        SetMoviePosition(_clip_start + p - _trimmed_start);
    if (MoviePanel* panel = GetMoviePanel()) panel->UpdateEditButtons();
}

// Raises the length to the minimum that the transitions leave. An owned clip of unchanged length
// returns early; a movie clip is changed by a command that is given only the new length.
void TrimmerTool::SetDuration(Timecode d) {
    d = std::max<int32_t>(d, _min_duration);
    if (_own_clip) {
        if (d == _own_clip->GetDuration(false)) return;
        if (PlayerPanel* player = CurrentPlayer()) player->UpdateControls();
        _own_clip->SetDuration(d, false);
        UpdateDisplay();
        return;
    }
    if (GetCurrentClip()) {
        ChangeDurationCommand command(d);
        command.Execute(true, false);
    }
}

// Text equal to the present comment changes nothing, so leaving the name field without editing it
// runs no command.
void TrimmerTool::SetComment(const std::string& text) {
    if (_own_clip) {
        if (_own_clip->GetComment() == text) return;
        if (PlayerPanel* player = CurrentPlayer()) player->UpdateControls();
        _own_clip->SetComment(text);
        UpdateDisplay();
        return;
    }
    Clip* clip = GetCurrentClip();
    if (clip && clip->GetComment() != text) {
        CommentClipCommand command(text);
        command.Execute(true, true);
    }
}

// Moves the timeline trimmer without changing the clip by command. The distance from the saved
// start is added to the edge's movie position: saved start 20, edge at 100 and v = 25 give 105.
// Limits come from the saved values, as the current ones shift during the drag.
void TrimmerTool::PreviewTrimStart(Timecode v) {
    if (!_trimmer || !_trimmer->GetClip()) return;
    v = std::clamp<int32_t>(v, 0, _saved.max_start);
    _trimmer->Trim(v + _trimmer->GetEdgePosition() - _saved.trimmed_start);
}

void TrimmerTool::PreviewTrimEnd(Timecode v) {
    if (!_trimmer || !_trimmer->GetClip()) return;
    v = std::clamp<int32_t>(v, _saved.min_end, _saved.source_length);
    _trimmer->Trim(v + _trimmer->GetEdgePosition() - _saved.trimmed_end);
}

// Can be called for each mouse move: once the timeline is trimming it returns at once, which keeps
// the baseline from the start of the drag. SetClip takes that baseline before the trimmer starts.
void TrimmerTool::BeginTimelineTrim(bool end_edge) {
    Timeline* timeline = Timeline::GetCurrent(false);
    if (_trimmer && timeline && timeline->IsTrimming()) return;
    Clip* clip = GetCurrentClip();
    if (!clip || !timeline) return;
    Track* track = timeline->GetTrackWnd(clip->GetTrack());
    Trimmer* trimmer = track ? track->GetTrimmer() : nullptr;
    if (!trimmer) return;
    SetTrimmer(trimmer);
    SetClip(clip);
    trimmer->StartFromTool(clip, end_edge ? Trimmer::kTrimEnd : Trimmer::kTrimStart);
}

// ClearTrimmer follows Clear so that GetCurrentClip goes back to looking the clip up and
// MediaTool::UpdateDisplay to its full refresh.
void TrimmerTool::EndTimelineTrim() {
    if (!_trimmer) return;
    _trimmer->Clear();
    ClearTrimmer();
}

// Applying the name can rewrite the edit's text and refresh the controls, so an edit-done message
// arriving in the meantime is dropped.
void TrimmerTool::HandleEditDone(UINT control) {
    if (control != kNameEdit || g_in_edit_done) return;
    g_in_edit_done = true;
    SetComment(_name_edit.GetWindowText());
    g_in_edit_done = false;
}

LRESULT TrimmerTool::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case MSG_EDIT_DONE:
            // This message carries the control's id in lparam, whereas kTimecodeValue below has
            // the id in wparam and the value in lparam.
            HandleEditDone(static_cast<UINT>(lparam));
            return 0;
        case kTimecodeValue:
            if (wparam == kDurationControl) SetDuration(static_cast<int32_t>(lparam));
            return 0;
        case kPlayerPosition: {
            if (GetViewState().IsShuttingDown()) return 0;
            PlayerPanel* player = CurrentPlayer();
            if (!player) return 0;
            // The position is stored directly and not through SetPosition, which would seek the
            // player that has just reported it.
            _position = player->GetPosition();
            // In clip playback the player counts from the start of the clip, so its frame 10 is
            // source frame 30 when the trimmed part begins at 20.
            if (player->GetPlayState() == kAlbumPreview) _position += _trimmed_start;
            OnPositionChanged();
            return 0;
        }
        default: break;
    }
    return Tool::WindowProc(message, wparam, lparam);
}

// ---- MediaTool -----------------------------------------------------------------------------------

MediaTool::MediaTool() = default;

// Read at the moment a start trim is committed, so the key counts on release of a drag, not at its
// beginning.
bool MediaTool::RippleHeld() const { return CtrlDown(); }

bool MediaTool::InitializeSkin() {
    if (!TrimmerTool::InitializeSkin()) return false;
    // The order follows kMediaButtons.
    DibButton* buttons[] = {&_jump_ends_button, &_jump_marks_button, &_play_button, &_play_clip_button};
    for (size_t i = 0; i < std::size(kMediaButtons); ++i) {
        const MediaButton& spec = kMediaButtons[i];
        // Only the two play buttons show a checked state, which OnPositionChanged keeps in step
        // with the player.
        const uint32_t flags = spec.id == kPlay || spec.id == kPlayClip ? DibButton::kCheckable : 0;
        buttons[i]->CreateFromSkin(flags, spec.id, spec.caption, this, _skin, GetReferenceKey(), spec.key,
                                   &_background_image, DibButton::kNoOffset, false, false);
    }
    const COLORREF sel_text = RGB(0x06, 0x23, 0x1D), sel_back = RGB(0x2F, 0xC6, 0xA8), text = RGB(0xE8, 0xEA, 0xEE);
    _position_control.CreateFromSkin(kPositionControl, 3203, 2209, 2208, this, _skin, _background_image, 0x14FFFF,
                                     0xE1E1E1, sel_text, sel_back, text, CLR_NONE, 0xFF3C00, 0xFF3200, false, false, 1);
    if (_trim_controls_on) {
        _set_start_button.CreateFromSkin(0, kSetStart, 2997, this, _skin, GetReferenceKey(), 0xFF8200,
                                         &_background_image, DibButton::kNoOffset, false, false);
        _trim_start_control.CreateFromSkin(kTrimStartControl, 3201, 2703, 2702, this, _skin, _background_image,
                                           0x0AFFFF, 0xEBEBEB, sel_text, sel_back, text, CLR_NONE, 0xFF2800, 0xFF1E00,
                                           false, false, 1);
        _set_end_button.CreateFromSkin(0, kSetEnd, 2998, this, _skin, GetReferenceKey(), 0xFF8C00,
                                       &_background_image, DibButton::kNoOffset, false, false);
        _trim_end_control.CreateFromSkin(kTrimEndControl, 3202, 2705, 2704, this, _skin, _background_image, 0x1EFFFF,
                                         0xD7D7D7, sel_text, sel_back, text, CLR_NONE, 0xFF5000, 0xFF4600, false,
                                         false, 1);
    }
    _caliper.CreateFromSkin(kCaliper, this, _skin, GetReferenceKey(), 0x28FFFF, 0x0000FF, 0xFFA000, 0xFFAA00,
                            0xFF9600);
    auto& table = Commands();
    table.On(kJumpEnds, [this] {
        // Toggles between the two ends: from any frame but 0 it goes to 0, and from 0 to the last
        // frame.
        SetPosition(_position != 0 ? Timecode(0) : Timecode(_source_length - 1));
        FocusMainView();
    });
    table.On(kJumpMarks, [this] {
        // Goes to the trimmed start first, and to the trimmed end only when already standing on
        // the start.
        SetPosition(_position == _trimmed_start ? _trimmed_end : _trimmed_start);
        FocusMainView();
    });
    table.On(kPlay, [this] { OnPlayCommand(); });
    table.On(kPlayClip, [this] { OnPlayClipCommand(); });
    table.On(kSetStart, [this] { SetTrimStart(_position); });
    table.On(kSetEnd, [this] { SetTrimEnd(_position); });
    return true;
}

void MediaTool::OnPlayCommand() {
    PlayerPanel* player = CurrentPlayer();
    if (player && player->GetPlayState() == kPlaying) {
        player->UpdateControls();
        OnPositionChanged();
    } else {
        PreparePlay();
        if (player) player->StartPlayback();
    }
    FocusMainView();
}

// A second click stops clip playback and puts the full preview list back at the current source
// frame. When starting, SetPosition must precede PrepareClipPlay: it seeks by source frame, which
// would be the wrong place in the one-clip list that PrepareClipPlay installs.
void MediaTool::OnPlayClipCommand() {
    PlayerPanel* player = CurrentPlayer();
    if (player && player->GetPlayState() == kAlbumPreview) {
        player->UpdateControls();
        if (_playee) _playee->SetClipList(_preview_list.Get(), _position);
        SetPositionValue(_position);
    } else {
        SetPosition(_position);
        PrepareClipPlay();
        if (player) player->StartAlbumPreview();
    }
    OnPositionChanged();
    FocusMainView();
}

void MediaTool::GoToTrimStart() {
    SetPosition(_trimmed_start);
    FocusMainView();
}

// The trimmed end is exclusive, so this shows the first frame after the kept part, or the source's
// last frame when nothing follows.
void MediaTool::GoToTrimEnd() {
    SetPosition(_trimmed_end);
    FocusMainView();
}

// Returns true for the commands it has carried out and false for others, which are left to the
// caller.
bool MediaTool::OnMovieWindowCommand(UINT command) {
    switch (command) {
        case ids::kCommandMovieGoToClipStart:
            GoToTrimStart();
            return true;
        case ids::kCommandMovieGoToClipEnd:
            GoToTrimEnd();
            return true;
        case ids::kCommandMovieTrimStartToPlayhead:
            SetTrimStart(_position);
            return true;
        case ids::kCommandMovieTrimEndToPlayhead:
            SetTrimEnd(_position);
            return true;
        default: return false;
    }
}

// On leaving, the player is handed back to the movie only if this tool still holds it, so another
// tool's playee is not displaced.
void MediaTool::Activate(bool active, bool following) {
    Tool::Activate(active, following);
    PlayerPanel* player = CurrentPlayer();
    if (!active) {
        if (PlayerPlaysOwn() && player) {
            player->SetPlayee(player->GetMoviePlayee());
            if (player->GetMode() != kSpecialLayout) player->SetMode(kEditLayout);
            RepaintPlayer();
        }
        return;
    }
    // A tool that merely follows the movie's playhead must not take the player away while the
    // movie is playing.
    if (following && player && player->IsPlaying() && player->GetPlayee() == player->GetMoviePlayee()) return;
    UpdateDisplay();
    // Without a clip there is nothing of the tool's own to show: the player stays on the movie.
    if (!_clip) return;
    SetPosition(_position);
    if (player) player->SetMode(kToolLayout);
}

// While a trimmer is attached only the displayed values are read again. The full refresh would go
// through SetClip, renew the saved baseline in mid-drag and rebuild the preview list.
void MediaTool::UpdateDisplay() {
    if (_trimmer && _trimmer->GetClip()) {
        ExtractClipValues(_trimmer->GetClip());
        UpdateControls();
        return;
    }
    TrimmerTool::UpdateDisplay();
}

void MediaTool::UpdateControls() {
    TrimmerTool::UpdateControls();
    if (!m_hWnd) return;
    const bool has_clip = _clip != nullptr;
    for (DibButton* button : {&_jump_ends_button, &_jump_marks_button, &_play_button, &_play_clip_button})
        if (button->m_hWnd) button->EnableWindow(has_clip);
    if (_position_control.m_hWnd) {
        if (!_position_control_on) {
            _position_control.ShowWindow(SW_HIDE);
        } else {
            _position_control.Enable(has_clip);
        }
    }
    if (_trim_controls_on) {
        for (TimecodeCtrl* control : {&_trim_start_control, &_trim_end_control})
            if (control->m_hWnd) control->Enable(has_clip);
        for (DibButton* button : {&_set_start_button, &_set_end_button})
            if (button->m_hWnd) button->EnableWindow(has_clip);
    }
    if (_caliper.m_hWnd) _caliper.EnableWindow(has_clip);
    if (!has_clip) return;
    if (_position_control.m_hWnd) {
        _position_control.SetMaximum(_source_length);
        _position_control.SetTimecode(_position);
    }
    if (_trim_controls_on) {
        if (_trim_start_control.m_hWnd) {
            _trim_start_control.SetMaximum(_trimmed_end);
            _trim_start_control.SetTimecode(_trimmed_start);
        }
        if (_trim_end_control.m_hWnd) {
            // The field shows the last kept frame, not the exclusive end: a trimmed end of 50
            // appears as 49, and WindowProc adds the 1 back.
            _trim_end_control.SetMaximum(_source_length - 1);
            _trim_end_control.SetTimecode(_trimmed_end - 1);
        }
    }
    // During a drag the caliper holds the mouse's values, which must not be overwritten from here.
    if (_caliper.m_hWnd && !_caliper.IsTracking()) {
        _caliper.SetRange(0, _source_length);
        _caliper.SetPosition(_position);
        _caliper.SetInOut(_trimmed_start, _trimmed_end);
        _caliper.Invalidate();
    }
    OnPositionChanged();
}

// Only mirrors the position and play state into the controls, so it can be called after any change
// without causing a seek.
void MediaTool::OnPositionChanged() {
    PlayerPanel* player = CurrentPlayer();
    const bool own = PlayerPlaysOwn();
    const int state = player ? player->GetPlayState() : 0;
    if (_play_button.m_hWnd) _play_button.SetChecked(own && state == kPlaying);
    if (_play_clip_button.m_hWnd) _play_clip_button.SetChecked(own && state == kAlbumPreview);
    if (_position_control.m_hWnd) _position_control.SetTimecode(_position);
    if (_caliper.m_hWnd && !_caliper.IsTracking()) {
        _caliper.SetPosition(_position);
        _caliper.Invalidate();
    }
}

// Commits a new first frame, clamped and measured against the saved baseline; an unchanged value
// does nothing. Saved 20 to 50 with v = 25 gives a difference of 5, and an owned clip then lasts
// 25 frames, so its end stays put.
void MediaTool::SetTrimStart(Timecode v) {
    v = std::clamp<int32_t>(v, 0, _saved.max_start);
    const Timecode diff = v - _saved.trimmed_start;
    if (diff == 0) return;
    if (!PlayerPlaysOwn()) SetPosition(v);
    if (_own_clip) {
        if (PlayerPanel* player = CurrentPlayer()) player->UpdateControls();
        _own_clip->SetMarkIn(_saved.trimmed_start);
        _own_clip->MoveMarkIn(diff);
        _own_clip->SetDuration(_saved.trimmed_end - v, false);
        UpdateDisplay();
        return;
    }
    if (Clip* clip = GetCurrentClip()) {
        TrimStartCommand command(clip->GetStartAfterTransition(), diff, IndexInList(*clip), RippleHeld());
        // A command that reports itself disabled is dropped, leaving the clip as it is.
        if (command.IsEnabled()) command.Execute(true, false);
    }
}

// Takes the exclusive end. With a saved part of 20 to 50, v = 60 makes an owned clip 40 frames
// long, and a movie clip gets a command with the difference of 10.
void MediaTool::SetTrimEnd(Timecode v) {
    v = std::clamp<int32_t>(v, _saved.min_end, _saved.source_length);
    if (v == _saved.trimmed_end) return;
    if (!PlayerPlaysOwn()) SetPosition(v);
    if (_own_clip) {
        if (PlayerPanel* player = CurrentPlayer()) player->UpdateControls();
        _own_clip->SetDuration(v - _saved.trimmed_start, false);
        UpdateDisplay();
        return;
    }
    if (Clip* clip = GetCurrentClip()) {
        TrimEndCommand command(clip->GetEnd(false), v - _saved.trimmed_end, IndexInList(*clip), false);
        if (command.IsEnabled()) command.Execute(true, false);
    }
}

Timecode MediaTool::PreparePlay() {
    MoviePanel* panel = GetMoviePanel();
    if (auto* movie_wnd = panel ? dynamic_cast<MovieWnd*>(panel->Window()) : nullptr;
        movie_wnd && movie_wnd->PrepareClipAssets(false))
        UpdateDisplay();
    // A position one frame short of a boundary starts beyond it, so pressing play again continues
    // with the next section. For 20 to 50 of 100, 19 starts at 20, 49 at 50, and 99 wraps to 0.
    // The source's end is tested before the trimmed end, because with both at 100 the latter would
    // start at 100, past the last frame.
    Timecode s = _position;
    if (_position + 1 == _trimmed_start)
        s = _trimmed_start;
    else if (_position >= _source_length - 1)
        s = 0;
    else if (_position + 1 == _trimmed_end)
        s = _trimmed_end;
    SetPosition(s);
    // Playback runs to the next boundary: from 0 it stops at 20, from 20 at 50, and from 50 at
    // 100.
    const Timecode stop = s < _trimmed_start ? _trimmed_start : s < _trimmed_end ? _trimmed_end : _source_length;
    if (_playee) _playee->SetStopPosition(stop);
    return s;
}

// Gives the playee a temporary list with just the kept part, placed at 0, and returns the starting
// offset in it. Source frame 30 of a part from 20 becomes offset 10; a position outside the part
// starts at its beginning. SetPosition or a second click on the button brings the full list back.
Timecode MediaTool::PrepareClipPlay() {
    const Timecode p = _position >= _trimmed_start && _position < _trimmed_end ? _position : _trimmed_start;
    if (!_clip) return 0;
    RefPtr<ClipList> list = new ClipList;
    RefPtr<Clip> copy = _clip->Clone();
    copy->SetPosition(0);
    copy->SetSelected(true);
    list->AddTail(copy.Get());
    if (ClipList* movie = Movie::GetCurrentClipList()) {
        ClipInserter inserter;
        inserter.AddPartnerAudio(*movie, *list);
    }
    list->FixTimes(false);
    const Timecode offset = p - _trimmed_start;
    if (_playee) _playee->SetClipList(list.Get(), offset);
    return offset;
}

void MediaTool::OnCaliper(int part, int value) {
    PlayerPanel* player = CurrentPlayer();
    switch (part) {
        case Caliper::kSeek:
        case Caliper::kPositionDragged:
            SetPosition(value);
            if (CWnd* main = AfxGetMainWnd()) main->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            break;
        case Caliper::kInDragged:
        case Caliper::kOutDragged: {
            if (player && player->GetPlayState() == kPlaying) player->UpdateControls();
            const bool start = part == Caliper::kInDragged;
            // An owned clip has no timeline to preview on, so each drag step edits it directly,
            // and the refresh that follows renews the baseline for the next step.
            if (_own_clip) {
                if (start) {
                    SetTrimStart(value);
                    if (!_caliper.IsTracking()) SetPosition(value);
                } else {
                    SetTrimEnd(value);
                }
            } else if (_caliper.IsTracking()) {
                if (_clip) {
                    BeginTimelineTrim(!start);
                    if (start)
                        PreviewTrimStart(value);
                    else
                        PreviewTrimEnd(value);
                }
            } else if (_trimmer) {
                // The trimmer is detached before the commit, so the command's clip is looked up in
                // the movie's list and not taken from the trimmer.
                EndTimelineTrim();
                if (start)
                    SetTrimStart(value);
                else
                    SetTrimEnd(value);
            }
            break;
        }
        case Caliper::kDragBegins:
            if (player && player->GetPlayee()) player->GetPlayee()->SetPlayMode(0);
            break;
        case Caliper::kDragEnds:
            if (player && player->GetPlayee()) player->GetPlayee()->SetPlayMode(2);
            break;
        default: break;
    }
    // Paint messages wait until the queue is empty, so during a drag the main window is redrawn at
    // once to keep up with the mouse. The controls are brought up to date after the release.
    if (_caliper.IsTracking()) {
        if (CWnd* main = AfxGetMainWnd()) main->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    } else {
        UpdateControls();
    }
    FocusMainView();
}

std::string MediaTool::ToolTipText(HWND control) {
    const int id = ::GetDlgCtrlID(control);
    if (id == static_cast<int>(kSetStart)) return AString::LoadResourceString(kSetStartTip);
    if (id == static_cast<int>(kSetEnd)) return AString::LoadResourceString(kSetEndTip);
    return TrimmerTool::ToolTipText(control);
}

LRESULT MediaTool::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kTimecodeValue) {
        const Timecode value = static_cast<int32_t>(lparam);
        switch (wparam) {
            case kDurationControl: SetDuration(value); return 0;
            case kTrimStartControl: SetTrimStart(value); return 0;
            // The field holds the last kept frame while SetTrimEnd expects the frame after it: an
            // entered 49 means an end of 50.
            case kTrimEndControl: SetTrimEnd(value + 1); return 0;
            case kPositionControl: SetPosition(value); return 0;
            default: break;
        }
    }
    if (message == Caliper::kMessage) {
        OnCaliper(static_cast<int>(wparam), static_cast<int>(lparam));
        return 0;
    }
    return TrimmerTool::WindowProc(message, wparam, lparam);
}

}  // namespace fw
