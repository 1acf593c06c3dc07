#pragma once

// The end of a preview graph's chains that shows its video in a window of the player and plays its
// sound: the window kit's onscreen target. The window kit installs its maker when the program's code
// is loaded; while none is installed a preview graph has no target, and a graph that needs one to
// show its video cannot be built.

#include <memory>

#include "platform/object/gdi_types.h"

class CWnd;

namespace fw {

class EGraphBuilder;
class EPin;

class PreviewTarget {
public:
    virtual ~PreviewTarget() = default;
    // Sends the audio to the program's own audio renderer instead of the system's.
    virtual void SetOwnAudioRenderer(bool own) = 0;
    // Builds the video chain into a child window of `owner` over `rect` and the audio renderer;
    // false when the video chain cannot be built.
    virtual bool Connect(CWnd* owner, const RECT& rect, EGraphBuilder& graph, const EPin& video_pin,
                         const EPin& audio_pin) = 0;
    // Moves and shows the window over `rect` (the owner's coordinates) and sets the aspect.
    virtual bool SetWindowPosition(const RECT& rect, int aspect_x, int aspect_y) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Disconnect() = 0;
};

using PreviewTargetMaker = std::unique_ptr<PreviewTarget> (*)();
// The window kit installs its maker; null takes it back.
void SetPreviewTargetMaker(PreviewTargetMaker maker);
// A new target, or null while no maker is installed.
std::unique_ptr<PreviewTarget> MakePreviewTarget();

}  // namespace fw
