#pragma once

#include <memory>
#include <mutex>

#include "app/uikit/picon_wnd.h"
#include "app/tools/trimmer_tool.h"
#include "app/uikit/dib_button.h"
#include "app/uikit/x_button.h"
#include "resources/skin_ids.h"

namespace fw {

class QfxTransition;

// The tool of the transition selected in the movie: its length, its direction, the last frame of
// the outgoing clip, the first of the incoming one and the transition's own picture, and for the
// transition-effects engine's transitions the engine's editor. Every change is an undoable command.
// UI thread.
class TransitionTool : public TrimmerTool {
public:
    static constexpr UINT kWindowId = 10010;
    static constexpr uint32_t kSkin = ids::kSkinToolTransition;
    static constexpr UINT kEditButton = 2372, kReverseBox = 1118;
    static constexpr UINT kOutgoingPicture = 1077, kIncomingPicture = 1078, kTransitionPicture = 1079;

    TransitionTool();
    ~TransitionTool() override;

    virtual BOOL Create(CWnd* parent, int x, int y);
    using TrimmerTool::Create;
    virtual bool UpdateSkin(bool reload);

    int GetClipKind() const override { return 1; }
    bool IsVideoTool() const override { return true; }
    bool SetAspect(int aspect) override;
    bool InitializeSkin() override;
    void UpdateControls() override;
    // A length below two frames becomes two.
    void SetDuration(Timecode duration) override;
    std::string GetReferenceLayerName() override { return AspectLayerName("Window reference", _aspect == 1); }
    std::string GetBackgroundLayerName() override { return AspectLayerName("Background", _aspect == 1); }

    // The reverse box's click: the transition runs the other way.
    void OnReverse();
    // Opens the engine's editor on an engine transition and, when accepted, edits the movie.
    void OnEdit();

    DibButton& EditButton() { return _edit_button; }
    XCheckbox& ReverseBox() { return _reverse_box; }

    // The frame the engine's editor asks for while it runs: source 1 the outgoing clip, 2 the
    // incoming one, the frame counted from the transition's start.
    static bool DrawEditorFrame(const Clip& transition, int source, int frame, Dib& into);

private:
    PiconWnd _outgoing, _incoming, _transition;
    DibButton _edit_button;
    XCheckbox _reverse_box;
    std::mutex _tool_lock;
};

// Makes the tool and its window in `toolbox` at x, y; null when the window cannot be made.
std::unique_ptr<Tool> CreateTransitionTool(CWnd* toolbox, int x, int y);

}  // namespace fw
