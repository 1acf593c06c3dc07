#pragma once

#include <cstdint>

#include "app/foundation/timecode.h"
#include "app/views/snapshot.h"
#include "common/bitmap/dib.h"

class CDC;

namespace fw {

class Storyboard;

// The storyboard's cell of one clip of the movie: the storyboard's frame picture with the clip's
// thumbnail in it, and a strip with the clip's number, which on the drawn-selected clip that holds
// the play position becomes a progress bar. A click selects clips of the movie, a drag moves them
// inside the movie (copies them with the control key), a middle click plays. The storyboard owns the
// skin pictures that the cells share. UI thread.
class ClipSnapshot : public Snapshot {
public:
    explicit ClipSnapshot(Storyboard& owner) : _owner(owner) {}

    // The window and an empty thumbnail buffer of the thumbnail rectangle's size.
    bool CreateWithThumbnail(const RECT& rect, CWnd* parent, UINT id, const RECT& thumbnail);
    // `number` is the clip's number in the view, from 0.
    void SetClipAndNumber(int32_t index, int32_t number, const ClipList& list);
    void ClearClipAndNumber();
    int32_t GetNumber() const { return _number; }

    // Paste and insert go to the clip's start on the main track, or to the play position.
    virtual void SetInsertTarget();

    bool IsComposedUpToDate(const Dib* thumbnail) const;
    void ComposeImage(const RefPtr<Dib>& thumbnail);
    // The progress bar's width in pixels at `position`; 0 when it is not drawn.
    int PlayPositionWidth(Timecode position) const;
    const Dib& GetImage() const { return _image; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMButtonUp(UINT flags, CPoint point) override;
    void OnContextMenu(CWnd* wnd, CPoint point) override;

private:
    void DrawNumber(CDC& dc, POINT centre);
    void DrawPlayPosition(CDC& dc);

    Storyboard& _owner;
    int32_t _number = -1;
    Dib _image;
    bool _composed = false;
    int _composed_selected = -1;
    // The thumbnail the picture was composed with; a new one composes again.
    const Dib* _composed_thumbnail = nullptr;
};

}  // namespace fw
