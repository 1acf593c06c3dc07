/*
 * Shows a transition between pictures of its outgoing and incoming clips, and lets the user change
 * its duration, reverse it or open the effect engine's editor. The tool may hold a copy of the
 * clip, so the methods that read or change the transition first go through LiveClip to reach the
 * movie's own one, whose neighbours and index they need. Changes to the movie are made by
 * executing commands, after which the display is updated. While the engine's editor is open, it
 * calls back through EditorFrame for pictures of the neighbouring clips, found through g_edited.
 */
#include "app/tools/transition_tool.h"

#include <algorithm>

#include "app/uikit/background_work.h"
#include "app/albums/transition_album.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/commands/clip_property_commands.h"
#include "app/model/commands/trim_commands.h"
#include "app/model/movie.h"
#include "app/model/scene.h"
#include "app/model/transitions/qfx_manager.h"
#include "app/model/transitions/qfx_transition.h"
#include "app/foundation/app_services.h"
#include "app/uikit/main_windows.h"
#include "app/uikit/library_panel.h"
#include "app/tools/toolbox.h"
#include "platform/object/memory.h"
#include "platform/object/trace.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

// Colours that mark areas in the skin's layers, with red in the lowest byte: 0x32FFFF is (255,
// 255, 50), and the next two differ from it only in blue, 60 and 70.
constexpr uint32_t kFrameKey = 0x00FF00;
constexpr uint32_t kOutgoingKey = 0x32FFFF;
constexpr uint32_t kIncomingKey = 0x3CFFFF;
constexpr uint32_t kTransitionKey = 0x46FFFF;
constexpr uint32_t kEditKey = 0xFFB400;
constexpr uint32_t kReverseKey = 0xFFAA00;
// The smallest duration, in frames, that SetDuration asks for.
constexpr Timecode kShortest = 2;

// Gives the position in the current clip list, compared by identity, so a copy of a clip gives -1,
// as does a missing list.
int32_t IndexInMovie(const Clip& clip) {
    ClipList* list = Movie::GetCurrentClipList();
    if (!list) return -1;
    int32_t index = 0;
    for (const auto& c : list->Clips()) {
        if (c.Get() == &clip) return index;
        ++index;
    }
    return -1;
}

// The lookup with false is only a fallback for when the one with true finds no neighbour; After
// does the same in the other direction.
Clip* Before(const Clip& transition) {
    Clip* clip = transition.GetPrevious(true);
    return clip ? clip : transition.GetPrevious(false);
}

Clip* After(const Clip& transition) {
    Clip* clip = transition.GetNext(true);
    return clip ? clip : transition.GetNext(false);
}

// The movie's own clip of the tool's transition (the tool may hold a copy): the one at the same
// place on the same track.
Clip* LiveClip(Clip* shown) {
    // The clip itself is searched for first, so a clip already in the movie is never swapped for
    // another at the same place. If no transition matches either, the shown clip comes back, and
    // IndexInMovie then gives -1 for it.
    ClipList* list = Movie::GetCurrentClipList();
    if (!shown || !list) return shown;
    for (const auto& c : list->Clips()) {
        if (c.Get() == shown) return shown;
    }
    for (const auto& c : list->Clips()) {
        if (c->IsTransition() && c->GetTrack() == shown->GetTrack() && c->GetStart(false) == shown->GetStart(false))
            return c.Get();
    }
    return shown;
}

// The transition whose engine editor is open, for the frame callback.
const Clip* g_edited = nullptr;

// The engine calls this for each picture its editor needs; 0 means that nothing was drawn. It has
// no tool pointer to work with, hence g_edited, which is set only while EditEffect runs.
int32_t EditorFrame(int32_t, int32_t source, int32_t frame, transition_engine::FrameRequest* request) {
    if (!g_edited || !request || !request->pixels || request->width <= 0 || request->height <= 0) return 0;
    // The request gives no depth, so it is derived from the row length. The integer division drops
    // row padding: 5 pixels in a 16-byte row give 3 bytes each, so 24 bits.
    const int bits = request->row_bytes / request->width * 8;
    if (bits != 24 && bits != 32) return 0;
    // A picture laid over the engine's buffer.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = request->width;
    info.bmiHeader.biHeight = request->height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bits);
    Dib over;
    if (!over.Attach(&info, request->pixels)) return 0;
    const bool drawn = TransitionTool::DrawEditorFrame(*g_edited, source, frame, over);
    // Lets go of the engine's pixels before the Dib is destroyed, since the buffer belongs to the
    // engine.
    over.Attach(nullptr, nullptr);
    return drawn ? 1 : 0;
}

}  // namespace

TransitionTool::TransitionTool() = default;
TransitionTool::~TransitionTool() = default;

BOOL TransitionTool::Create(CWnd* parent, int x, int y) {
    return TrimmerTool::Create(kWindowId, "Transition Tool", parent, x, y);
}

// The skin is loaded here and stays loaded across the base class's setup, the buttons and
// UpdateSkin(false), all of which come before the final FreeSkin. The failure path after loading
// frees it too.
bool TransitionTool::InitializeSkin() {
    if (!LoadSkin(kSkin)) {
        TracePrintf("TransitionTool::InitializeSkin - Failed to load skin\n");
        return false;
    }
    if (!TrimmerTool::InitializeSkin()) {
        FreeSkin();
        return false;
    }
    _edit_button.CreateFromSkin(0, kEditButton, ids::kTransitionToolEdit, this, _skin, kFrameKey, kEditKey,
                                &_background_image, DibButton::kNoOffset, true, false);
    _reverse_box.CreateFromSkin(kReverseBox, ids::kTransitionReverse, this, _skin, kFrameKey, kReverseKey,
                                &_background_bitmap);
    auto& table = Commands();
    table.On(kEditButton, [this] { OnEdit(); });
    table.On(kReverseBox, [this] { OnReverse(); });
    const bool ok = UpdateSkin(false);
    FreeSkin();
    return ok;
}

// With reload the method loads and frees the skin itself; without it the caller must have the skin
// loaded already. Success means that all three pictures were placed.
bool TransitionTool::UpdateSkin(bool reload) {
    if (reload && !LoadSkin(kSkin)) {
        TracePrintf("TransitionTool::UpdateSkin - Failed to load skin\n");
        return false;
    }
    const std::string reference = GetReferenceLayerName();
    RECT frame{};
    bool ok = _skin.GetLayerRect(reference, kFrameKey, frame);
    struct Picture {
        PiconWnd& window;
        UINT id;
        uint32_t key;
    };
    const Picture pictures[] = {{_outgoing, kOutgoingPicture, kOutgoingKey},
                                {_incoming, kIncomingPicture, kIncomingKey},
                                {_transition, kTransitionPicture, kTransitionKey}};
    // The first missing area or failed window ends the loop, and the pictures after it are left as
    // they were.
    for (const Picture& p : pictures) {
        RECT rect{};
        if (!ok || !_skin.GetLayerRect(reference, p.key, rect)) {
            ok = false;
            break;
        }
        // A picture window from an earlier layout is destroyed first, since the same object is
        // created again at the new place.
        if (p.window.m_hWnd) p.window.DestroyWindow();
        ok = p.window.Create(p.id, this, rect, POINT{frame.left, frame.top}) != FALSE;
    }
    if (!ok) TracePrintf("TransitionTool::UpdateSkin - the pictures cannot be placed\n");
    if (reload) {
        FreeSkin();
        if (m_hWnd) {
            UpdateControls();
            Invalidate();
        }
    }
    return ok;
}

// The pictures are laid out again only if the base class reports true for the aspect.
bool TransitionTool::SetAspect(int aspect) {
    if (!Tool::SetAspect(aspect)) return false;
    UpdateSkin(true);
    return true;
}

void TransitionTool::UpdateControls() {
    TrimmerTool::UpdateControls();
    if (!m_hWnd) return;
    // The movie's own clip, whose neighbours are the outgoing and the incoming clip.
    Clip* clip = LiveClip(_clip.Get());
    const Transition* transition = clip ? TransitionOfAsset(clip->GetAsset()) : nullptr;
    // With no transition to show, the pictures are emptied and both controls hidden, so nothing of
    // the previous clip stays visible.
    if (!transition) {
        for (PiconWnd* p : {&_outgoing, &_incoming, &_transition}) p->SetClip(nullptr, 0);
        _edit_button.ShowWindow(SW_HIDE);
        _reverse_box.ShowWindow(SW_HIDE);
        return;
    }
    ShowDuration(clip->GetDuration(false), transition->GetMaxDuration());
    const Timecode start = clip->GetStart(false);
    // Picks the outgoing clip's frame where the transition starts, counted from that clip's start
    // and held to its last frame. For a clip from 0 to 100, a transition starting at 90 shows
    // frame 90, and one starting at 100 shows 99.
    if (Clip* before = Before(*clip))
        _outgoing.SetClip(before, std::min<int32_t>(before->GetEnd(false) - 1, start) - before->GetStart(false));
    else
        _outgoing.SetClip(nullptr, 0);
    // Picks the incoming clip's last frame under the transition: if the transition ends at 110 and
    // the clip starts at 90, that is frame 19.
    if (Clip* after = After(*clip))
        _incoming.SetClip(after, clip->GetEnd(false) - after->GetStart(false) - 1);
    else
        _incoming.SetClip(nullptr, 0);
    // The reverse flag as the frame: a change of direction draws the picture again.
    _transition.SetClip(clip, clip->IsReversed() ? 1 : 0);
    // The command is built only to ask whether it would be enabled and is not executed. The button
    // also needs a QfxTransition, the one kind OnEdit can open.
    const bool editable = EditTransitionCommand(IndexInMovie(*clip), const_cast<Transition*>(transition)).IsEnabled() &&
                          dynamic_cast<const QfxTransition*>(transition) != nullptr;
    _edit_button.ShowWindow(editable ? SW_SHOW : SW_HIDE);
    _reverse_box.ShowWindow(SW_SHOW);
    _reverse_box.SetCheck(clip->IsReversed() ? 1 : 0);
    _reverse_box.EnableWindow(transition->CanReverse(clip));
}

void TransitionTool::SetDuration(Timecode n) {
    Clip* clip = LiveClip(_clip.Get());
    if (!clip || !clip->IsTransition()) return;
    // Raised to the minimum before the comparison, so asking for 1 on a transition of 2 frames
    // changes nothing.
    n = std::max(n, kShortest);
    const Timecode old = clip->GetDuration(false);
    if (n == old) return;
    // Taken before the command runs, so that the clip can be looked up again by its place
    // afterwards.
    const int32_t index = IndexInMovie(*clip);
    TransitionDurationCommand(clip->GetStart(false), n - old, index, false).Execute(true, false);
    // A step of one frame that the movie rounds away is taken as two.
    if (n - old == 1) {
        // The command takes a change, not a length. Going from 10 to 11, if the clip still
        // measures 10 afterwards, a change of 2 is sent to reach 12.
        ClipList* list = Movie::GetCurrentClipList();
        Clip* now = list ? list->GetClipByIndex(index, false) : nullptr;
        if (now && now->GetDuration(false) == old)
            TransitionDurationCommand(now->GetStart(false), 2, index, false).Execute(true, false);
    }
    UpdateDisplay();
}

void TransitionTool::OnReverse() {
    Clip* clip = LiveClip(_clip.Get());
    if (!clip) return;
    // The new direction is the opposite of what the box shows; the box is then set here, ahead of
    // the command.
    const bool reverse = _reverse_box.GetCheck() == 0;
    _reverse_box.SetCheck(reverse ? 1 : 0);
    ReverseTransitionCommand(reverse).Execute(true, false);
    UpdateDisplay();
}

// Source 1 is the outgoing clip and 2 the incoming one; any other value draws nothing and gives
// false.
bool TransitionTool::DrawEditorFrame(const Clip& transition, int source, int frame, Dib& into) {
    Clip* clip = nullptr;
    int64_t index = frame;
    if (source == 1) {
        clip = Before(transition);
        // The engine counts frames from the start of the transition, so the outgoing clip needs an
        // offset: with the clip starting at 0 and the transition at 90, frame 5 becomes 95. The
        // incoming clip's frames are used as they come.
        if (clip)
            index += std::min<int32_t>(clip->GetEnd(false) - 1, transition.GetStart(false)) - clip->GetStart(false);
    } else if (source == 2) {
        clip = After(transition);
    }
    if (!clip || !clip->GetAsset()) return false;
    if (auto* scene = dynamic_cast<Scene*>(clip->GetAsset()))
        return scene->CreatePicon(&into, clip, static_cast<int32_t>(index));
    // An asset that is not a scene is drawn without a frame number, so the index has no effect on
    // it.
    return clip->GetAsset()->CreatePicon(&into, clip);
}

void TransitionTool::OnEdit() {
    // If the lock is already held, the click is dropped instead of waiting on the UI thread.
    std::unique_lock lock(_tool_lock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    Clip* clip = LiveClip(_clip.Get());
    auto* engine = clip ? dynamic_cast<QfxTransition*>(clip->GetAsset()) : nullptr;
    QfxManager* manager = GetQfxManager(true);
    if (!engine || !manager) return;
    // Every early return lies above this call, so the matching call near the end is always reached
    // on a normal run.
    SuspendBackgroundWork(true);
    size_t size = 0;
    const uint8_t* data = engine->GetEffectData(&size);
    HGLOBAL block = nullptr;
    if (data && size) {
        // The editor gets a copy of the effect data in a global block owned by this method. It is
        // freed only at the end, after SetEffectData has used it.
        block = GlobalAlloc(GMEM_ZEROINIT, size);
        if (void* memory = GlobalLock(block)) std::memcpy(memory, data, size);
        GlobalUnlock(block);
    }
    // Length in seconds: 60 frames at 30 per second give 2.0. The lower bound of 1 prevents a
    // division by zero.
    const double seconds = static_cast<double>(clip->GetDuration(false)) / std::max(1, Timecode::GetFramesPerSecond());
    std::string name = engine->GetEffectName();
    g_edited = clip;
    const bool accepted =
        manager->EditEffect(m_hWnd, name, block, Timecode::GetVideoRate(), seconds, &EditorFrame);
    g_edited = nullptr;
    if (accepted) {
        // The accepted settings go into a clone, which the command then puts in the movie; the
        // current transition is not modified here.
        RefPtr<QfxTransition> edited(static_cast<QfxTransition*>(engine->Clone()));
        edited->SetEffectData(block);
        edited->SetEffectName(name.c_str());
        int category = 0, effect = 0;
        std::string category_name;
        if (manager->FindEffect(name, category, category_name, effect)) edited->SetCategory(category, category_name, effect);
        EditTransitionCommand(IndexInMovie(*clip), edited.Get()).Execute(true, false);
    }
    // The album is reloaded whether or not the edit was accepted.
    if (LibraryPanel* library = GetLibraryPanel())
        if (TransitionAlbum* album = library->GetTransitionAlbum()) album->ReloadAll();
    SuspendBackgroundWork(false);
    if (block) GlobalFree(block);
    UpdateDisplay();
}

// A tool whose window cannot be created is destroyed here, and the caller gets null.
std::unique_ptr<Tool> CreateTransitionTool(CWnd* toolbox, int x, int y) {
    auto tool = std::make_unique<TransitionTool>();
    if (!tool->Create(toolbox, x, y)) return nullptr;
    return tool;
}

}  // namespace fw
