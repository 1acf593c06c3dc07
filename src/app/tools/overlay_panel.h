#pragma once

class CWnd;

namespace fw {

class Clip;

// A page of the overlay tool that another part of the program makes (the chroma-key page lives
// with the effects).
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

}  // namespace fw
