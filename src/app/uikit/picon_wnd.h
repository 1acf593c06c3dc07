#pragma once

#include <cstdint>

#include "app/foundation/ref_object.h"
#include "app/foundation/timecode.h"
#include "common/bitmap/dib_section.h"
#include "platform/ui/controls.h"

namespace fw {

class Asset;
class Clip;
class Skin;

// The small picture window of the tools and the output panels: a static child that shows one frame
// of a clip's asset as a still, optionally inside a black border. The asset renders into a 24-bit
// buffer of the window's client size once per change of clip or frame; painting only copies the
// buffer. UI thread.
class PiconWnd : public CStatic {
public:
    static constexpr int kEmptyGrey = 64;
    static constexpr const char* kClassName = "KestovaPicon";

    PiconWnd();
    ~PiconWnd() override;

    // Creates the window (unless it exists) and places it at `rect` moved by minus `origin` (the
    // rectangle in the parent skin's coordinates, the origin the parent's skin origin); the shown
    // asset is dropped. `notify`: the window takes mouse input.
    BOOL Create(UINT id, CWnd* parent, const RECT& rect, POINT origin, bool notify = false);
    using CStatic::Create;
    BOOL CreateFromSkin(UINT id, CWnd* parent, Skin& skin, uint32_t origin_key, uint32_t rect_key, bool notify = false);
    void SetBorder(const RECT& rect, int width);
    // Shows the frame `offset` frames behind the clip's mark-in; a null clip shows plain grey.
    // Renders only when the asset or the frame changed, or when forced.
    void SetClip(Clip* clip, Timecode offset, bool force = false);
    void Fill(COLORREF colour);

    const DibSection& Picture() const { return _dib; }
    DibSection& Picture() { return _dib; }
    int32_t GetFrame() const { return _frame; }
    // How many times the asset was asked to render (for the tools' refresh rules).
    int RenderCount() const { return _render_count; }

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

    DibSection _dib;
    RefPtr<Asset> _asset;
    int32_t _frame = -1;
    int32_t _border = 0;
    int _render_count = 0;
};

}  // namespace fw
