/*
 * Owns the toolbox's tools, decides which one suits the clip at the movie position, and switches,
 * slides and zooms their windows. Tools are made on demand by the getters and kept until the
 * toolbox goes; _current_tool and _previous_tool merely point into those owned slots. SelectTool
 * is the central path: ActivateTool records the new tool, the buttons are updated, the old tool is
 * deactivated and the new one activated, and the main view is asked to show the result.
 * FollowSelection enters the same path when the selection moves. The remaining methods forward
 * requests from other panels to whichever tool can answer them.
 */
#include "app/tools/toolbox.h"

#include "app/foundation/app_services.h"
#include "app/tools/kiro_tool.h"
#include "app/tools/menu_tool.h"
#include "app/tools/transition_tool.h"

#include "app/tools/effect_tool.h"

#include <algorithm>
#include <utility>

#include "app/uikit/main_windows.h"
#include "app/uikit/component_installer.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/graphic_asset.h"
#include "app/model/movie.h"
#include "app/uikit/library_panel.h"
#include "app/uikit/movie_panel.h"
#include "app/uikit/playee.h"
#include "app/uikit/player_panel.h"
#include "app/tools/frame_grabber_tool.h"
#include "app/tools/graphic_tool.h"
#include "app/tools/overlay_tool.h"
#include "app/tools/photo_tool.h"
#include "app/uikit/picon_wnd.h"
#include "app/tools/tool.h"
#include "app/tools/toolbox_commands.h"
#include "app/tools/trimmer_tool.h"
#include "app/tools/video_tool.h"
#include "app/tools/audio_tool.h"
#include "app/tools/voiceover_tool.h"
#include "app/tools/volume_tool.h"
#include "app/views/movie_wnd.h"
#include "app/views/timeline/timeline.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"

namespace fw {

namespace {

// Asset types the choice of tool looks at.
constexpr int kTransitionAsset = 1, kGraphicAsset = 3, kWaveAsset = 4, kMidiAsset = 5, kCdAsset = 6,
              kGeneratedMusicAsset = 8, kMp3Asset = 10, kMenuAsset = 12, kChapterAsset = 13, kReturnAsset = 14;
constexpr int kAnyTrack = -1, kAudioTracks = -2, kVideoTracks = -3;
constexpr int kSelectedOrShown = 6;

Timecode MoviePosition() { return ToolboxMoviePosition(); }

}  // namespace

namespace {
// A borrowed pointer, used while there is no main view. Whoever sets it must set it back to null
// before the toolbox is destroyed.
Toolbox* g_standalone = nullptr;
}

Toolbox* GetToolbox(bool create) {
    // Without a main view `create` has no effect: the standalone toolbox, or null, is the answer.
    if (!MainView()) return g_standalone;
    // The cast is unchecked and relies on the main view holding a panel made as a Toolbox, as
    // CreateToolboxPanel does.
    return static_cast<Toolbox*>(MainViewToolbox(create));
}

void SetStandaloneToolbox(Toolbox* toolbox) { g_standalone = toolbox; }

namespace {
// While a maker is null its tool cannot be made: the getter returns null, CanShowTool answers
// false and the selector button is disabled.
ToolMaker g_cd_tool_maker = nullptr;
ToolMaker g_music_video_tool_maker = nullptr;
ToolMaker g_music_generator_tool_maker = nullptr;
}  // namespace

void SetCdToolMaker(ToolMaker maker) { g_cd_tool_maker = maker; }
void SetMusicVideoToolMaker(ToolMaker maker) { g_music_video_tool_maker = maker; }
void SetMusicGeneratorToolMaker(ToolMaker maker) { g_music_generator_tool_maker = maker; }

// The caller owns the result, which is never null. If the window could not be made the getters
// create no tools, since each of them requires m_hWnd.
std::unique_ptr<ToolboxPanel> CreateToolboxPanel(CWnd* parent, int x, int y) {
    auto toolbox = std::make_unique<Toolbox>();
    if (!toolbox->Create(parent, x, y)) TracePrintf("CreateToolboxPanel - the toolbox window cannot be made\n");
    // A toolbox without its window still answers: the getters hand it back as it is.
    return toolbox;
}

Timecode ToolboxMoviePosition() {
    PlayerPanel* player = GetPlayerPanel();
    // While the player is on something other than the movie, such as a tool's own clip, the
    // movie's playee still knows where the movie stands. Otherwise the movie itself is asked, and
    // without a movie the position is 0.
    if (player && player->GetMoviePlayee() && player->GetPlayee() != player->GetMoviePlayee())
        return player->GetMoviePlayee()->GetPosition();
    Movie* movie = Movie::GetCurrent();
    return movie ? movie->GetPosition() : Timecode(0);
}

// Ids run from 0 to kPhotoTool with a gap at 2, which is refused like any number outside the
// range.
bool Toolbox::IsToolId(int id) { return id >= 0 && id <= kPhotoTool && id != 2; }

bool Toolbox::CanShowTool(int id) {
    // The tools of subsystems that are not part of the program cannot be made; every other tool
    // can, once the toolbox has its window.
    switch (id) {
        // Asking is not free of effects: these four cases build the tool if it does not exist yet
        // and keep it. The default case looks at the number alone and makes nothing.
        case kMusicGeneratorTool: return GetMusicGeneratorTool(true) != nullptr;
        case kCdTool: return GetCdTool(true) != nullptr;
        case kMusicVideoTool: return GetMusicVideoTool(true) != nullptr;
        case kMenuTool: return GetMenuTool(true) != nullptr;
        default: return IsToolId(id);
    }
}

Toolbox::Toolbox() = default;

Toolbox::~Toolbox() {
    // The borrowed pointers go first, so nothing called while the tools are torn down can reach a
    // dead one through them. The slots are then emptied here in the body, while this is still a
    // complete Toolbox and its window object is intact, instead of being left to member
    // destruction.
    _current_tool = nullptr;
    _previous_tool = nullptr;
    _buttons.reset();
    _video_tool.reset();
    _graphic_tool.reset();
    _photo_tool.reset();
    _menu_tool.reset();
    _kiro_tool.reset();
    _transition_tool.reset();
    _audio_tool.reset();
    _volume_changer_tool.reset();
    _voiceover_tool.reset();
    _music_generator_tool.reset();
    _cd_tool.reset();
    _frame_grabber_tool.reset();
    _effect_tool.reset();
    _music_video_tool.reset();
    _overlay_tool.reset();
    _zoom_picture.reset();
    _edit_object = nullptr;
}

BOOL Toolbox::Create(CWnd* parent, int x, int y) {
    if (!SkinnedWnd::Create(kWindowId, "Toolbox", parent, x, y, WS_CHILD | WS_CLIPSIBLINGS)) return FALSE;
    EnableToolTips(TRUE);
    return TRUE;
}

bool Toolbox::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("Toolbox::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!SkinnedWnd::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    // Positions in the reference are relative to the whole skin, so the window's own corner is
    // subtracted. With the window at left 100 and a part at left 340, the part's x inside the
    // window is 240. A key that is not found gives (0, 0).
    RECT window{}, r{};
    GetWindowReference(GetReferenceKey(), window);
    auto origin_of = [&](uint32_t key) {
        return GetWindowReference(key, r) ? POINT{r.left - window.left, r.top - window.top} : POINT{0, 0};
    };
    _buttons_origin = origin_of(kButtonsKey);
    _tool_origin = origin_of(kToolKey);
    _title_tool_origin = origin_of(kTitleToolKey);
    // Hides the window without moving or resizing it; the slide or the title editor shows it
    // later.
    SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW);
    // The three origins are copied out by now, so the skin can go before the button column loads
    // its own.
    FreeSkin();
    _buttons = std::make_unique<ToolboxToolButtons>();
    if (!_buttons->Create(this, _buttons_origin.x, _buttons_origin.y)) {
        TracePrintf("Toolbox::InitializeSkin - the tool buttons cannot be made\n");
        // Dropping the failed column keeps _buttons either null or created, and later code tests
        // for null before using it.
        _buttons.reset();
        return false;
    }
    return true;
}

// ---- Access ------------------------------------------------------------------------------------

TrimmerTool* Toolbox::GetTrimmerTool() const { return dynamic_cast<TrimmerTool*>(_current_tool); }

MediaTool* Toolbox::GetMediaTool() const { return dynamic_cast<MediaTool*>(_current_tool); }

bool Toolbox::IsCurrentToolPreviewing() const { return _current_tool && _current_tool->IsPreviewing(); }

// Makes a tool of a known class on first request. Without `create`, or before the toolbox has its
// window, an empty slot simply yields null.
template <class T>
T* Toolbox::GetOwnTool(std::unique_ptr<T>& slot, bool create, POINT origin) {
    if (!slot && create && m_hWnd) {
        auto tool = std::make_unique<T>();
        // A tool whose window failed is kept anyway and is not tried again, so users of a tool
        // have to test m_hWnd before touching its window.
        if (!tool->Create(this, origin.x, origin.y)) TracePrintf("Toolbox - a tool window cannot be made\n");
        // The slot is filled after Create has run, so code called from within Create still finds
        // it empty.
        slot = std::move(tool);
    }
    return slot.get();
}

Tool* Toolbox::GetPendingTool(std::unique_ptr<Tool>& slot, bool create, int id, POINT origin) {
    // Serves the tools that are made by a function and held as plain Tool pointers. An existing
    // tool is returned whatever `id` says, so each slot must always be paired with the same id.
    if (slot || !create || !m_hWnd) return slot.get();
    switch (id) {
        case kMenuTool: slot = CreateMenuTool(this, origin.x, origin.y); break;
        case kTitleEditor: slot = CreateKiroTool(this, origin.x, origin.y); break;
        case kVolumeTool: slot = CreateVolumeChangerTool(this, origin.x, origin.y); break;
        case kVoiceoverTool: slot = CreateVoiceoverTool(this, origin.x, origin.y); break;
        case kMusicGeneratorTool:
            // With no maker installed the slot stays empty and the next request tries again, so a
            // maker installed later still takes effect.
            slot = g_music_generator_tool_maker ? g_music_generator_tool_maker(this, origin.x, origin.y) : nullptr;
            break;
        case kCdTool: slot = g_cd_tool_maker ? g_cd_tool_maker(this, origin.x, origin.y) : nullptr; break;
        case kVideoEffects: slot = CreateEffectTool(this, origin.x, origin.y); break;
        case kMusicVideoTool:
            slot = g_music_video_tool_maker ? g_music_video_tool_maker(this, origin.x, origin.y) : nullptr;
            break;
        default: break;
    }
    return slot.get();
}

VideoTool* Toolbox::GetVideoTool(bool create) { return GetOwnTool(_video_tool, create, _tool_origin); }
GraphicTool* Toolbox::GetGraphicTool(bool create) { return GetOwnTool(_graphic_tool, create, _tool_origin); }
PhotoTool* Toolbox::GetPhotoTool(bool create) { return GetOwnTool(_photo_tool, create, _tool_origin); }
OverlayTool* Toolbox::GetOverlayTool(bool create) { return GetOwnTool(_overlay_tool, create, _tool_origin); }
FrameGrabberTool* Toolbox::GetFrameGrabberTool(bool create) {
    return GetOwnTool(_frame_grabber_tool, create, _tool_origin);
}
Tool* Toolbox::GetMenuTool(bool create) { return GetPendingTool(_menu_tool, create, kMenuTool, _tool_origin); }
// The title editor has an origin of its own in the skin, unlike the other tools, which share
// _tool_origin.
Tool* Toolbox::GetKiroTool(bool create) {
    return GetPendingTool(_kiro_tool, create, kTitleEditor, _title_tool_origin);
}
Tool* Toolbox::GetTransitionTool(bool create) {
    if (!_transition_tool && create && m_hWnd)
        _transition_tool = CreateTransitionTool(this, _tool_origin.x, _tool_origin.y);
    return _transition_tool.get();
}
Tool* Toolbox::GetAudioTool(bool create) {
    if (!_audio_tool && create && m_hWnd) _audio_tool = CreateAudioTool(this, _tool_origin.x, _tool_origin.y);
    return _audio_tool.get();
}
Tool* Toolbox::GetVolumeChangerTool(bool create) {
    return GetPendingTool(_volume_changer_tool, create, kVolumeTool, _tool_origin);
}
Tool* Toolbox::GetVoiceoverTool(bool create) {
    return GetPendingTool(_voiceover_tool, create, kVoiceoverTool, _tool_origin);
}
Tool* Toolbox::GetMusicGeneratorTool(bool create) {
    return GetPendingTool(_music_generator_tool, create, kMusicGeneratorTool, _tool_origin);
}
Tool* Toolbox::GetCdTool(bool create) { return GetPendingTool(_cd_tool, create, kCdTool, _tool_origin); }
Tool* Toolbox::GetEffectTool(bool create) {
    return GetPendingTool(_effect_tool, create, kVideoEffects, _tool_origin);
}
Tool* Toolbox::GetMusicVideoTool(bool create) {
    return GetPendingTool(_music_video_tool, create, kMusicVideoTool, _tool_origin);
}

// ---- Choosing a tool ---------------------------------------------------------------------------

Clip* Toolbox::FindChoiceClip(int track_filter, int kind, int selection_filter) {
    // No open movie means no clip, and the callers then fall back on a default of their own.
    ClipList* list = Movie::GetCurrentClipList();
    if (!list) return nullptr;
    const Timecode position = MoviePosition();
    Clip* clip = list->FindClipAt(position, track_filter, kind, selection_filter);
    // If nothing passes the selection filter, the search is repeated with filter 0.
    // FollowSelection and GetEffectKind skip this second try by calling FindClipAt directly.
    if (!clip && selection_filter != 0) clip = list->FindClipAt(position, track_filter, kind, 0);
    return clip;
}

Tool* Toolbox::GetClipTool(bool create) {
    // The clip's asset type picks the tool: an asset of type 10, for instance, leads to the audio
    // tool. With `create` false the result is null when the fitting tool has not been made yet.
    Clip* clip = FindChoiceClip(kAnyTrack, 0, kSelectedOrShown);
    // The 2 used when there is no clip matches no case below, so an empty position ends in the
    // default branch with the video tool.
    const int type = clip ? clip->GetAssetType() : 2;
    Tool* tool = nullptr;
    switch (type) {
        case kTransitionAsset: tool = GetTransitionTool(create); break;
        case kGraphicAsset:
        case kMenuAsset:
        case kChapterAsset:
        case kReturnAsset: tool = GetGraphicKindTool(create); break;
        case kWaveAsset:
        case kMidiAsset:
        case kMp3Asset: tool = GetAudioTool(create); break;
        case kCdAsset: tool = GetCdTool(create); break;
        case kGeneratedMusicAsset: tool = GetMusicGeneratorTool(create); break;
        default:
            // For the remaining types the track decides: a clip on an audio track gets the audio
            // tool, anything else the video tool.
            tool = clip && clip->MatchesTrack(kAudioTracks) ? GetAudioTool(create) : GetVideoTool(create);
            break;
    }
    return tool;
}

int Toolbox::GetGraphicKind() {
    Clip* clip = FindChoiceClip(kAnyTrack, 0, kSelectedOrShown);
    // Without a clip, or with one that is not graphic, the current id comes back unchanged, so
    // callers can compare the result with _current_id to see whether a switch is due.
    if (!clip) return _current_id;
    switch (clip->GetAssetType()) {
        case kGraphicAsset: {
            auto* asset = dynamic_cast<GraphicAsset*>(clip->GetAsset());
            // A graphic clip whose asset is not a GraphicAsset is treated as a picture rather than
            // a title.
            return asset && asset->IsTitle() ? kGraphicTool : kPhotoTool;
        }
        case kMenuAsset:
        case kChapterAsset:
        case kReturnAsset: return kMenuTool;
        default: return _current_id;
    }
}

Tool* Toolbox::GetGraphicKindTool(bool create) {
    const int kind = GetGraphicKind();
    if (kind == kMenuTool) return GetMenuTool(create);
    if (kind == kPhotoTool) return GetPhotoTool(create);
    // GetGraphicKind may return an id that is not graphic at all, because it falls back on
    // _current_id; such ids end up here too.
    return GetGraphicTool(create);
}

int Toolbox::GetEffectKind(int id) {
    ClipList* list = Movie::GetCurrentClipList();
    // Ids other than the two effect ids pass through untouched, as do all ids when no movie is
    // open.
    if (!list || (id != kVideoEffects && id != kAudioEffects)) return id;
    const Timecode position = MoviePosition();
    const bool video_first = id == kVideoEffects;
    const int first = video_first ? kVideoTracks : kAudioTracks;
    const int second = video_first ? kAudioTracks : kVideoTracks;
    // The requested kind wins when both have a clip. With video effects requested and a matching
    // clip on the audio tracks alone, the answer is audio effects; with no match on either side
    // the request stands.
    if (list->FindClipAt(position, first, 0, kSelectedOrShown)) return id;
    if (list->FindClipAt(position, second, 0, kSelectedOrShown)) return video_first ? kAudioEffects : kVideoEffects;
    return id;
}

// ---- Switching ---------------------------------------------------------------------------------

bool Toolbox::ActivateTool(int id) {
    // Records the choice without telling any tool about it; SelectTool makes the Activate calls.
    // When the tool cannot be made, the current tool and id have already been overwritten, so the
    // caller has to put them back.
    Tool* tool = nullptr;
    switch (id) {
        case kClipTool: tool = GetClipTool(true); break;
        case kVolumeTool: tool = GetVolumeChangerTool(true); break;
        case kVoiceoverTool: tool = GetVoiceoverTool(true); break;
        case kMusicGeneratorTool: tool = GetMusicGeneratorTool(true); break;
        case kCdTool: tool = GetCdTool(true); break;
        case kFrameGrabber: tool = GetFrameGrabberTool(true); break;
        case kMusicVideoTool: tool = GetMusicVideoTool(true); break;
        case kTitleEditor: tool = GetKiroTool(true); break;
        case kMenuTool: tool = GetMenuTool(true); break;
        case kGraphicTool: tool = GetGraphicTool(true); break;
        case kOverlayTool: tool = GetOverlayTool(true); break;
        case kPhotoTool: tool = GetPhotoTool(true); break;
        // One tool serves both effect ids. A change between them therefore leaves the tool pointer
        // equal and shows in the id and in the mode set below.
        case kVideoEffects:
        case kAudioEffects: tool = GetEffectTool(true); break;
        default: break;
    }
    _previous_tool = _current_tool;
    _current_id = id;
    _current_tool = tool;
    // The mode is set before the tool is asked below whether it is a video or an audio tool.
    if (tool && (id == kVideoEffects || id == kAudioEffects)) SetEffectToolAudioMode(*tool, id == kAudioEffects);
    if (!tool) return false;
    // These ids are what OpenPage returns to. The title editor is remembered as the graphic tool,
    // so reopening the video page does not start the editor.
    if (tool->IsVideoTool()) _last_video_id = id == kTitleEditor ? kGraphicTool : id;
    if (tool->IsAudioTool()) _last_audio_id = id;
    return tool->IsAudioTool();
}

void Toolbox::UpdateMovieWindowButtons() {
    // Does nothing when there is no movie panel or when its window is not a MovieWnd.
    MoviePanel* panel = fw::GetMoviePanel();
    if (auto* movie_wnd = panel ? dynamic_cast<MovieWnd*>(panel->Window()) : nullptr)
        movie_wnd->UpdateToolboxButtons(_page);
}

// `page_mode` is either the page to show or 2, which derives the page from the chosen tool.
// `following` is handed on to the tools' Activate.
void Toolbox::SelectTool(int id, bool following, int page_mode) {
    if (!IsToolId(id)) {
        TracePrintf("Toolbox::SelectTool - no tool has the id %d\n", id);
        return;
    }
    if (id == kMusicGeneratorTool) {
        ComponentInstaller installer;
        // QuickTime is checked, installed if absent, and checked again, since an installation that
        // reports success may still not provide the needed version. Leaving here changes no state.
        if (!installer.HasQuickTime(ComponentInstaller::kQuickTimeVersion) &&
            (!installer.InstallQuickTime() || !installer.HasQuickTime(ComponentInstaller::kQuickTimeVersion)))
            return;
    }
    // Pictures are reached through the clip tool, so _current_id becomes kClipTool while
    // GetClipTool picks the photo tool for a picture clip. Following the selection can then move
    // on to the tool of another clip.
    if (id == kPhotoTool) id = kClipTool;
    // With an explicit page the caller has already decided between video and audio; otherwise the
    // clips at the position decide.
    if (page_mode == 2 && (id == kVideoEffects || id == kAudioEffects)) id = GetEffectKind(id);
    // ActivateTool overwrites these values. They serve both to undo a failed switch and to detect
    // one that changes nothing.
    const int old_page = _page;
    const int old_id = _current_id;
    Tool* const old_tool = _current_tool;
    Tool* const old_previous = _previous_tool;
    ActivateTool(id);
    if (!_current_tool) {
        // A tool that cannot be made leaves the toolbox as it was, rather than open on nothing.
        TracePrintf("Toolbox::SelectTool - the tool %d cannot be shown\n", id);
        // _last_video_id and _last_audio_id need no restoring, because ActivateTool returns before
        // it touches them when there is no tool.
        _current_tool = old_tool;
        _previous_tool = old_previous;
        _current_id = old_id;
        _page = old_page;
        UpdateMovieWindowButtons();
        return;
    }
    if (page_mode == 2)
        _page = _current_tool && _current_tool->IsVideoTool() ? kVideoPage : kAudioPage;
    else
        _page = page_mode;
    UpdateMovieWindowButtons();
    // The id is compared as well as the tool, because the two effect ids share one. The menu tool
    // is exempt: choosing it again deactivates and activates it once more.
    if (_current_tool == _previous_tool && _page == old_page && _current_id == old_id &&
        (!_current_tool || _current_tool != _menu_tool.get()))
        return;
    if (_buttons) {
        // _current_id is already the new one here, which the buttons rely on when they ask the
        // toolbox whether the title editor is current.
        _buttons->SetPressed(_current_id);
        _buttons->ShowSet(_page == kVideoPage ? ToolboxToolButtons::kVideoSet : ToolboxToolButtons::kAudioSet);
    }
    // The old tool is released before the new one starts. When both are the same object, as
    // between the two effect ids, it receives false and then true.
    if (_previous_tool) _previous_tool->Activate(false, following);
    // The picture used by the zoom is prepared before the editor is activated and shown.
    if (_current_id == kTitleEditor) UpdateZoomPicture();
    if (_current_tool) _current_tool->Activate(true, following);
    // Without a main view the switch ends with the tools' own state; nobody is asked to show the
    // window.
    if (MainView()) {
        ShowMainViewToolbox(true, true, _current_id == kTitleEditor);
        FocusMainView();
    }
}

void Toolbox::OpenPage(int page) {
    if (page == kVideoPage) {
        // Changing page from audio effects leads to video effects instead of the last video tool,
        // so the user stays with effects. The audio branch mirrors this. Other page values do
        // nothing.
        if (_page == kAudioPage && _current_id == kAudioEffects) _last_video_id = kVideoEffects;
        SelectTool(_last_video_id, false, kVideoPage);
    } else if (page == kAudioPage) {
        if (_page == kVideoPage && _current_id == kVideoEffects) _last_audio_id = kAudioEffects;
        SelectTool(_last_audio_id, false, kAudioPage);
    }
}

void Toolbox::Close(bool animate) {
    if (!_current_tool) return;
    // The tool is still current during this call and the next, because GetFullRect measures
    // _current_tool and returns an empty rectangle without one.
    _current_tool->Activate(false, false);
    if (MainView()) ShowMainViewToolbox(false, animate, _current_id == kTitleEditor);
    if (_current_tool->m_hWnd) _current_tool->ShowWindow(SW_HIDE);
    // _current_id keeps its value after closing, so HasCurrentTool, not the id, tells whether a
    // tool is open.
    _current_tool = nullptr;
    _page = kClosed;
    _previous_tool = nullptr;
    if (LibraryPanel* library = fw::GetLibraryPanel()) library->RefreshAlbums();
    UpdateMovieWindowButtons();
}

void Toolbox::FollowSelection() {
    if (!_current_tool) return;
    Timeline* timeline = Timeline::GetCurrent(false);
    const bool trimming = timeline && timeline->IsTrimming();
    // During a command, a trim or a tool's hold on its clip, the tool must not be exchanged; the
    // selection change then merely refreshes the display at the end.
    if (!_command_running && !_current_tool->KeepsClip() && !trimming) {
        if (_current_id == kClipTool) {
            // The comparison is by tool, not by id, since several tools hide behind kClipTool.
            // Moving from a video clip to an mp3 clip keeps the id but calls for the audio tool.
            if (GetClipTool(true) != _current_tool) {
                SelectTool(kClipTool, true, 2);
                return;
            }
        } else if (_current_id == kVideoEffects || _current_id == kAudioEffects) {
            const int kind = GetEffectKind(_current_id);
            if (kind != _current_id) {
                SelectTool(kind, true, 2);
                return;
            }
        } else if (_current_id == kMenuTool || _current_id == kGraphicTool || _current_id == kPhotoTool) {
            // Only a chosen clip takes the user from the tool they opened: a picture that merely
            // lies under the playhead would swap the titles tool, and its new titles, for an empty
            // picture tool.
            ClipList* list = Movie::GetCurrentClipList();
            const bool chosen = list && list->FindClipAt(MoviePosition(), kAnyTrack, 0, kSelectedOrShown);
            // With a chosen picture while the titles tool is open this yields kPhotoTool, which
            // SelectTool turns into kClipTool and so into the photo tool.
            const int kind = chosen ? GetGraphicKind() : _current_id;
            if (kind != _current_id) {
                SelectTool(kind, true, 2);
                return;
            }
        }
    }
    // Reached when no switch was made; a switch returns earlier, as Activate already has the new
    // tool show its clip.
    _current_tool->UpdateDisplay();
}

// ---- Layout and animation ----------------------------------------------------------------------

RECT Toolbox::GetFullRect() {
    // The rectangle the toolbox takes when fully open, in its parent's client coordinates. It is
    // empty while the tool, the button column or either window is absent, and the slides then have
    // height 0 and finish in one pass.
    RECT full{};
    if (!_current_tool || !_buttons || !_buttons->m_hWnd || !_current_tool->m_hWnd) return full;
    CRect buttons, tool;
    _buttons->GetClientRect(&buttons);
    _current_tool->GetClientRect(&tool);
    full.left = 0;
    full.top = 0;
    full.right = buttons.Width() + tool.Width();
    // The parts stand side by side, so widths add and the taller one sets the height: a 60 by 300
    // column and a 400 by 280 tool need 460 by 300.
    full.bottom = std::max<LONG>(buttons.Height(), tool.Height());
    // The toolbox's origin in the view: where its window lies.
    CRect window;
    GetWindowRect(&window);
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&window);
    // An open toolbox keeps its bottom edge when a tool of another height comes in: bottom 700 and
    // height 300 give top 400. A hidden one is measured from its top.
    const POINT origin = _open || IsWindowVisible() ? POINT{window.left, window.bottom - full.bottom}
                                                    : POINT{window.left, window.top};
    full.left += origin.x;
    full.right += origin.x;
    full.top += origin.y;
    full.bottom += origin.y;
    return full;
}

void Toolbox::ShowCurrentTool() {
    // The previous tool is hidden at this point, not in SelectTool, so it stays on screen until
    // the new one is about to appear.
    if (_previous_tool && _previous_tool != _current_tool && _previous_tool->m_hWnd)
        _previous_tool->ShowWindow(SW_HIDE);
    if (_current_tool && _current_tool->m_hWnd) {
        CRect buttons;
        if (_buttons && _buttons->m_hWnd) _buttons->GetClientRect(&buttons);
        // Moves the tool to the right of the button column without resizing it; its skin has set
        // its size.
        _current_tool->SetWindowPos(nullptr, buttons.Width(), 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        _current_tool->ShowWindow(SW_SHOW);
    }
}

// _open changes after the slide, because GetFullRect reads it at the start to choose the edge it
// measures from.
void Toolbox::Slide(bool open) {
    if (open) {
        SlideOpen(kOpenSlideMs);
        _open = true;
    } else {
        SlideClose(kCloseSlideMs);
        _open = false;
    }
}

void Toolbox::SlideOpen(int duration_ms) {
    const RECT full = GetFullRect();
    const int height = full.bottom - full.top;
    if (_buttons && _buttons->m_hWnd) _buttons->ShowWindow(SW_SHOW);
    ShowCurrentTool();
    // Runs the animation in a loop on the calling thread, so no messages are dispatched from here
    // until the slide ends.
    const int32_t t0 = static_cast<int32_t>(Clock::TickMs());
    const int32_t t1 = t0 + duration_ms;
    int h = 0;
    do {
        const int32_t now = static_cast<int32_t>(Clock::TickMs());
        // Height grows with the time passed: 300 pixels over 200 ms stand at 75 after 50 ms. Once
        // the time is up, or with a duration of 0, the full height is used, which also ends the
        // loop.
        h = now < t1 && t1 != t0 ? height * (now - t0) / (t1 - t0) : height;
        // The top moves while the bottom stays put, so the toolbox rises from its lower edge.
        SetWindowPos(nullptr, full.left, full.bottom - h, full.right - full.left, h, SWP_NOZORDER | SWP_SHOWWINDOW);
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    } while (h < height);
}

void Toolbox::SlideClose(int duration_ms) {
    // Measured before the first step, since the loop shrinks the window and the full size is
    // needed again at the end.
    const RECT full = GetFullRect();
    const int height = full.bottom - full.top;
    const int32_t t0 = static_cast<int32_t>(Clock::TickMs());
    const int32_t t1 = t0 + duration_ms;
    LibraryPanel* library = fw::GetLibraryPanel();
    CWnd* library_window = library ? library->Window() : nullptr;
    int h = height;
    do {
        const int32_t now = static_cast<int32_t>(Clock::TickMs());
        // The reverse of opening: 300 pixels over 200 ms leave 225 after 50 ms. A late tick gives
        // 0, so the loop cannot run on.
        h = now < t1 && t1 != t0 ? height * (t1 - now) / (t1 - t0) : 0;
        SetWindowPos(nullptr, full.left, full.bottom - h, full.right - full.left, h, SWP_NOZORDER);
        // The library window is shown and repainted at each step, so the strip uncovered by the
        // shrinking toolbox has content.
        if (library_window && library_window->m_hWnd) {
            library_window->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
            library_window->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        }
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    } while (h > 0);
    ShowWindow(SW_HIDE);
    // The window keeps its full size for the next opening.
    SetWindowPos(nullptr, full.left, full.top, full.right - full.left, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- Title editor ------------------------------------------------------------------------------

void Toolbox::SetEditObject(RefObject* object) { _edit_object = object; }

void Toolbox::UpdateZoomPicture() {
    // State 0 means that the editor was opened without a zoom, so no picture is needed.
    if (_edit_state == 0) return;
    Tool* kiro = GetKiroTool(false);
    // The picture window is made once and reused. It is a child of the toolbox's parent, not of
    // the toolbox, so it can travel across the view outside the toolbox's bounds.
    if (!_zoom_picture) {
        _zoom_picture = std::make_unique<PiconWnd>();
        CRect rect;
        if (kiro && kiro->m_hWnd) kiro->GetWindowRect(&rect);
        if (CWnd* parent = GetParent()) parent->ScreenToClient(&rect);
        _zoom_picture->Create(kZoomPictureId, GetParent(), rect, POINT{0, 0});
    }
    // Clearing first matters when the edited object is not a clip or is null: the picture is then
    // empty instead of showing the previous clip.
    _zoom_picture->SetClip(nullptr, 0, true);
    // Positions count from 0, so a clip of duration 50 is shown at 49, its last position.
    if (auto* clip = dynamic_cast<Clip*>(_edit_object.Get()))
        _zoom_picture->SetClip(clip, clip->GetDuration(false) - 1, true);
}

void Toolbox::AnimateZoom(const RECT& from, const RECT& to, int duration_ms) {
    // Both rectangles are in the coordinates of the picture's parent. Without a picture window
    // there is nothing to animate and the call returns at once.
    if (!_zoom_picture || !_zoom_picture->m_hWnd) return;
    const int32_t t0 = static_cast<int32_t>(Clock::TickMs());
    const int32_t t1 = t0 + duration_ms;
    for (;;) {
        const int32_t now = static_cast<int32_t>(Clock::TickMs());
        // The last step uses the target values themselves, so rounding leaves no offset. A
        // duration of 0 goes straight there, which also avoids dividing by zero.
        const bool last = now >= t1 || t1 == t0;
        auto lerp = [&](LONG a, LONG b) {
            // The 64-bit product keeps time times distance from overflowing. From 100 to 300 over
            // 200 ms, an edge stands at 150 after 50 ms.
            return last ? b : static_cast<LONG>(a + static_cast<int64_t>(now - t0) * (b - a) / (t1 - t0));
        };
        const RECT r{lerp(from.left, to.left), lerp(from.top, to.top), lerp(from.right, to.right),
                     lerp(from.bottom, to.bottom)};
        _zoom_picture->SetWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_SHOWWINDOW);
        _zoom_picture->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        // Repaints what the moving picture has just uncovered in the view.
        if (CWnd* view = MainView()) view->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        if (last) break;
    }
}

void Toolbox::ZoomTitleEditor(bool zoom_in) {
    Tool* kiro = GetKiroTool(false);
    if (!kiro) return;
    CWnd* view = MainView();
    // Without a zoom the tool is shown in place, and the windows around it are not touched.
    if (_edit_state == 0) {
        ShowCurrentTool();
        return;
    }
    // The picture stands in for the editor during the movement, so it is shown before the editor
    // is hidden.
    if (_zoom_picture && _zoom_picture->m_hWnd) _zoom_picture->ShowWindow(SW_SHOW);
    if (kiro->m_hWnd) kiro->ShowWindow(SW_HIDE);
    // The graphic tool's picture is held still during the zoom; refreshing is switched on again at
    // the end for both directions.
    if (_edit_state == 1 && _graphic_tool) _graphic_tool->SetPictureRefresh(false);
    CRect editor;
    if (kiro->m_hWnd) kiro->GetWindowRect(&editor);
    if (view) view->ScreenToClient(&editor);
    // The stored rectangle is in screen coordinates. A copy is converted, which leaves _edit_rect
    // valid for the zoom back.
    RECT edit = _edit_rect;
    if (view) {
        CRect r(edit);
        view->ScreenToClient(&r);
        edit = r;
    }
    if (zoom_in) {
        AnimateZoom(edit, editor, kZoomInMs);
        // The place is saved once: a second zoom in before a zoom out would otherwise store the
        // editor's own position as the one to return to.
        if (!_place_before_editor) {
            CRect place;
            GetWindowRect(&place);
            if (CWnd* parent = GetParent()) parent->ScreenToClient(&place);
            _place_before_editor = place;
        }
        CRect tool;
        if (_current_tool && _current_tool->m_hWnd) _current_tool->GetClientRect(&tool);
        // The toolbox moves to the tool origin and takes the size of the current tool, giving the
        // editor the area that the player and movie windows leave when hidden below.
        SetWindowPos(nullptr, _tool_origin.x, _tool_origin.y, tool.Width(), tool.Height(), SWP_NOZORDER | SWP_SHOWWINDOW);
        ShowCurrentTool();
        if (PlayerPanel* player = view ? MainViewPlayer() : nullptr) player->Window()->ShowWindow(SW_HIDE);
        if (MoviePanel* panel = fw::GetMoviePanel(); panel && panel->Window()) panel->Window()->ShowWindow(SW_HIDE);
        if (view) view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    } else {
        // The tools show again where they stood before the editor, not at the tool origin.
        if (const std::optional<RECT> place = std::exchange(_place_before_editor, std::nullopt))
            SetWindowPos(nullptr, place->left, place->top, place->right - place->left, place->bottom - place->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        ShowCurrentTool();
        if (PlayerPanel* player = view ? MainViewPlayer() : nullptr) player->Window()->ShowWindow(SW_SHOW);
        if (MoviePanel* panel = fw::GetMoviePanel(); panel && panel->Window()) panel->Window()->ShowWindow(SW_SHOW);
        // In state 2 the zoom returns to the library, so the toolbox is hidden again and the
        // library takes its place.
        if (_edit_state == 2) {
            ShowWindow(SW_HIDE);
            if (LibraryPanel* library = fw::GetLibraryPanel()) library->ShowLibrary(true);
        }
        if (view) view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        // The edited object is read again, so the picture going back shows the clip now held
        // there.
        UpdateZoomPicture();
        Clock::SleepMs(kZoomPauseMs);
        // The same path as the zoom in with its ends exchanged. Player, movie and tools are back
        // by now, so the picture shrinks over the restored view.
        AnimateZoom(editor, edit, kZoomOutMs);
        if (_edit_state == 1) ShowCurrentTool();
    }
    if (_graphic_tool) _graphic_tool->SetPictureRefresh(true);
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (_zoom_picture && _zoom_picture->m_hWnd) _zoom_picture->ShowWindow(SW_HIDE);
}

// ---- Other -------------------------------------------------------------------------------------

void Toolbox::SetAspect(int aspect) {
    // Passing false to the getters means that no tool is made just to be told the aspect; a tool
    // made later reads it from the settings in its constructor.
    const int kind = GetGraphicKind();
    Tool* graphic = kind == kMenuTool    ? GetMenuTool(false)
                    : kind == kPhotoTool ? static_cast<Tool*>(GetPhotoTool(false))
                                         : static_cast<Tool*>(GetGraphicTool(false));
    if (graphic) graphic->SetAspect(aspect);
    // The photo tool may be told twice, once above and once here. The base SetAspect reports no
    // change for a repeated value.
    for (Tool* tool : {static_cast<Tool*>(_video_tool.get()), _transition_tool.get(),
                       static_cast<Tool*>(_frame_grabber_tool.get()), static_cast<Tool*>(_overlay_tool.get()),
                       static_cast<Tool*>(_photo_tool.get())})
        if (tool) tool->SetAspect(aspect);
}

void Toolbox::ApplyDeviceSettings() {
    // The voice-over line and the CD drive belong to the sound tools, which refresh themselves
    // when they are activated again.
    if ((_current_id == kVoiceoverTool || _current_id == kCdTool) && _current_tool) _current_tool->UpdateDisplay();
}

int Toolbox::GetCurrentSelectionState() const { return _current_tool ? _current_tool->GetSelectionState() : -1; }

void Toolbox::StopCurrentMedia() {
    if (_current_tool) _current_tool->StopMedia();
}

void Toolbox::RefreshCurrentTool() {
    if (_current_tool) _current_tool->UpdateDisplay();
}

bool Toolbox::IsMediaToolOpen() const { return GetMediaTool() != nullptr; }

void Toolbox::RefreshMediaTool() {
    if (MediaTool* tool = GetMediaTool()) tool->RefreshAtPosition();
}

bool Toolbox::IsTrimmerToolOpen() const { return GetTrimmerTool() != nullptr; }

void Toolbox::SetTrimmerPosition(Timecode position) {
    if (TrimmerTool* tool = GetTrimmerTool()) tool->SetPosition(position);
}

namespace {

// Accepts null, so callers can pass _current_tool unchecked and test the result alone.
MenuTool* AsMenuTool(Tool* tool) { return dynamic_cast<MenuTool*>(tool); }

}  // namespace

Clip* Toolbox::GetOpenMenuToolClip() const {
    MenuTool* tool = AsMenuTool(_current_tool);
    return tool ? tool->GetCurrentClip() : nullptr;
}

bool Toolbox::MenuToolCanLinkTo(Timecode position) {
    // Linking concerns the menu tool that is open now; with any other tool the answer is false and
    // LinkTo does nothing.
    MenuTool* tool = AsMenuTool(_current_tool);
    return tool && tool->CanLinkTo(position);
}

void Toolbox::MenuToolLinkTo(Timecode position) {
    if (MenuTool* tool = AsMenuTool(_current_tool)) tool->LinkToPosition(position);
}

bool Toolbox::CanSetMenuTrackEnd(Clip* menu) {
    // Unlike linking, this works with any tool open: the menu tool is made if necessary but does
    // not become current.
    MenuTool* tool = AsMenuTool(GetMenuTool(true));
    return tool && tool->CanSetDiscTrackEnd(menu);
}

void Toolbox::SetMenuTrackEnd(Clip* menu) {
    if (MenuTool* tool = AsMenuTool(GetMenuTool(true))) tool->SetDiscTrackEnd(menu);
}

Timecode Toolbox::GetToolMoviePosition() const {
    TrimmerTool* tool = GetTrimmerTool();
    // -1 says that no trimmer tool is open, as 0 is a real position at the start of the movie.
    return tool ? tool->GetMoviePosition() : Timecode(-1);
}

void Toolbox::RebuildPhotoToolClip() {
    // Leaves a mark on the photo tool, which is made if it does not exist yet; nothing is rebuilt
    // during this call.
    if (PhotoTool* tool = GetPhotoTool(true)) tool->_needs_rebuild = true;
}

void Toolbox::OnMovieReplaced() {
    // Tools not made yet are skipped, since they hold nothing from the old movie.
    if (OverlayTool* tool = GetOverlayTool(false)) tool->ResetOverlayTrackButton();
    if (Tool* tool = GetMusicVideoTool(false)) tool->OnMovieReplaced();
}

void Toolbox::OnClipsInserted() {
    if (OverlayTool* tool = GetOverlayTool(false)) tool->ApplyToInsertedClips();
}

bool Toolbox::MediaToolCommand(UINT command) {
    MediaTool* tool = GetMediaTool();
    // False covers both cases, no media tool open and a tool that did not take the command.
    return tool && tool->OnMovieWindowCommand(command);
}

void Toolbox::RunOpenCommand(int page) {
    OpenToolboxCommand command(page);
    command.Execute(true, false);
}

void Toolbox::RunCloseCommand() {
    CloseToolboxCommand command;
    command.Execute(true, false);
}

void Toolbox::RunSelectCommand(int id, int selection_state) {
    SelectToolCommand command(id, selection_state);
    command.Execute(true, false);
}

EffectType* Toolbox::GetShownEffectType() const {
    // The id has to be tested because the same tool also serves audio effects, for which the
    // answer is null.
    if (!HasCurrentTool() || GetCurrentToolId() != kVideoEffects) return nullptr;
    const auto* tool = dynamic_cast<const EffectTool*>(GetCurrentTool());
    return tool != nullptr ? tool->GetShownEffectType() : nullptr;
}

void Toolbox::SetToolTrimmer(Trimmer* trimmer) {
    // The pointer is borrowed for a drag; ReleaseToolTrimmer must be called before the trimmer is
    // destroyed.
    if (TrimmerTool* tool = GetTrimmerTool()) tool->SetTrimmer(trimmer);
}

void Toolbox::ReleaseToolTrimmer(const Trimmer* trimmer) {
    TrimmerTool* tool = GetTrimmerTool();
    if (!tool) return;
    // The tool holds no trimmer past the drag: the track that owns this one may go.
    if (tool->GetTrimmer() == trimmer) tool->ClearTrimmer();
    // The display is refreshed even when the tool held another trimmer, which is left in place.
    tool->UpdateDisplay();
}

void Toolbox::VolumeToolTrackPressed(int32_t track) {
    if (auto* tool = dynamic_cast<VolumeChangerTool*>(GetVolumeChangerTool(false))) tool->TrackPressed(track);
}

void Toolbox::LayOutVolumeTool(int strips) {
    auto* tool = dynamic_cast<VolumeChangerTool*>(GetVolumeChangerTool(false));
    // A volume tool that exists but is not current is not laid out, so the request has no effect
    // on a hidden one.
    if (tool && GetCurrentTool() == tool) tool->ApplyLayout(strips);
}

ToolboxPanel* GetToolboxPanel(bool create) { return GetToolbox(create); }

namespace {

// The movie views run the toolbox's commands through the kit.
class ToolboxCommandRunner final : public ToolboxCommands {
public:
    void SelectTool(int id, int selection_state) override {
        SelectToolCommand(id, selection_state).Execute(true, false);
    }
    bool EditTitle(Timecode position, int32_t track) override {
        EditTitleCommand command(position, track, std::string(), std::string(), 0, 0);
        // Loads the title only when the command is enabled, so false means either that it may not
        // be edited or that loading failed.
        return command.IsEnabled() && command.LoadIntoTitler();
    }
    bool CanMakeTitle(Timecode position, int32_t track) override {
        return NewTitleCommand(position, track, std::string(), std::string(), 0).IsEnabled();
    }
    bool MakeTitle(Timecode position, int32_t track) override {
        // Does not ask IsEnabled itself; CanMakeTitle answers that question separately for the
        // same position and track.
        return NewTitleCommand(position, track, std::string(), std::string(), 0).LoadIntoTitler();
    }
};

ToolboxCommandRunner g_toolbox_commands;
// The initialiser installs the runner during program start, and the comma expression merely
// supplies a value for the constant. The runner is defined above it, because globals in one source
// file are constructed in order of definition.
[[maybe_unused]] const bool kToolboxCommandsInstalled = (InstallToolboxCommands(&g_toolbox_commands), true);

}  // namespace

// ---- The effect tool's selection after effect commands ------------------------------------------

void Toolbox::SetEffectToolPendingSelection(int rebuild, int index) {
    // The three effect methods use the tool if it exists and otherwise do nothing; a selection is
    // not a reason to create it.
    if (auto* tool = dynamic_cast<EffectTool*>(GetEffectTool(false))) tool->SetPendingSelection(rebuild, index);
}

void Toolbox::SelectEffectAfterCommand(int rebuild, EffectType* type) {
    if (auto* tool = dynamic_cast<EffectTool*>(GetEffectTool(false))) tool->SelectEffectByType(rebuild, type);
}

void Toolbox::SelectEffectToolEntry(int index) {
    if (auto* tool = dynamic_cast<EffectTool*>(GetEffectTool(false))) tool->SelectEffect(index);
}

CWnd* Toolbox::GetCurrentToolWindow() const {
    // A tool can exist without a window when its creation failed, and it then counts as no window.
    return _current_tool && _current_tool->GetSafeHwnd() ? _current_tool : nullptr;
}

}  // namespace fw
