#pragma once

// What the preview asks of the movie's segment maker, which renders the stretches of the movie that
// cannot play as they stand while the user edits, and of the make-movie panels whose output format
// that rendering may follow. Both lie with the movie output above the graphs, which installs these
// operations when the program's code is loaded. While none is installed the preview plays the list
// it is given as it stands, and nothing renders in the background.

#include <optional>

#include "app/model/movie_format.h"
#include "platform/object/ref_ptr.h"

class CWnd;

namespace fw {

class ClipList;

class BackgroundRendering {
public:
    virtual ~BackgroundRendering() = default;
    // The copy of `clips` that the preview plays, the rendered segments in place of the stretches
    // they cover.
    virtual RefPtr<ClipList> PreparePreviewList(ClipList* clips, const MovieFormat& format) = 0;
    // What the background rendering works on, in `format`.
    virtual void SetRenderList(ClipList* clips, const MovieFormat& format) = 0;
    // The window told of finished segments.
    virtual void SetNotifyWindow(CWnd* window) = 0;
    // Plans the preview's rendering anew.
    virtual void InitializeForPreview() = 0;
    // The finished segments go into `clips`.
    virtual void SetClipList(ClipList* clips) = 0;
    virtual void Start() = 0;
    virtual bool IsRendering() = 0;
    virtual void Pause() = 0;
    // The output format of the make-movie panel for a device (else the one for a disc), read for
    // `clips`; the panel is made when there is none yet. None when there is no such panel.
    virtual std::optional<MovieFormat> PanelFormat(bool for_device, ClipList* clips) = 0;
};

// The movie output installs its operations; null takes them back. The object stays the caller's.
void SetBackgroundRendering(BackgroundRendering* rendering);
// The installed operations, or null.
BackgroundRendering* GetBackgroundRendering();

}  // namespace fw
