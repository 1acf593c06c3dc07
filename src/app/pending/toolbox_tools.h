#pragma once

#include <memory>

class CWnd;

namespace fw {
class Clip;
class Tool;
}

// The tools that live with other parts of the program (effects, transitions,
// disc menus, the sound tools) have not arrived yet. Until they do none can be made: the toolbox
// shows nothing for their ids and the clip tool falls back to the video tool.
namespace fw::pending {

// Each makes its tool and creates its window in `toolbox` at x, y; null while there is none.
std::unique_ptr<Tool> CreateMenuTool(CWnd* toolbox, int x, int y);
std::unique_ptr<Tool> CreateCdTool(CWnd* toolbox, int x, int y);
std::unique_ptr<Tool> CreateMusicGeneratorTool(CWnd* toolbox, int x, int y);
std::unique_ptr<Tool> CreateMusicVideoTool(CWnd* toolbox, int x, int y);


// The overlay tool's pages that live elsewhere (the chroma-key page lives with the effects).
class OverlayPanel {
public:
    virtual ~OverlayPanel() = default;
    virtual bool Create(CWnd* parent, int x, int y, int aspect) = 0;
    virtual bool InitializeSkin(int aspect) = 0;
    virtual CWnd* Window() = 0;
    virtual void ResetOverlayTrackButton() = 0;
    virtual bool ApplyToInsertedClips() = 0;
    virtual void SetClip(Clip* clip) = 0;
    virtual void Refresh() = 0;
};

}  // namespace fw::pending
