#pragma once

// Rolls and crawls in the graphic view: a roll or crawl is longer than the frame, so the view
// becomes a real scrolling view whose range covers the whole roll or crawl, whose visible box
// follows the scroll position, and which scrolls while the user types so that the text cursor
// stays in view.

#include "platform/object/gdi_types.h"
#include "titler/model/geometry/dbox.h"

namespace fw::titler {

class KGEN_DOC;
class KGEN_VIEW;

bool IsRollOrCrawl(const KGEN_DOC* document);
bool IsCrawl(const KGEN_DOC* document);

// The graphic extent of the roll or crawl.
DBOX RollCrawlExtent(KGEN_DOC* document);
// The visible box of the document's view, or the screen box without one.
DBOX ViewBoxOrFrame(KGEN_DOC* document);
// The scroll range in pixels.
SIZE ScrollExtent(KGEN_DOC* document);
void UpdateScrollSizes(KGEN_VIEW* view);
// 1 when the visible box moved.
int ScrollTo(KGEN_VIEW* view, int x, int y);
void ScrollBookkeeping(KGEN_VIEW* view);
void FollowCursor(KGEN_VIEW* view);
void KeepCursorVisible(KGEN_VIEW* view);
int ScrollToGraphicPoint(KGEN_VIEW* view, DPOINT point);
void ScrollToTop(KGEN_VIEW* view);
void ScrollToBottom(KGEN_VIEW* view);

// The `scroll` command: horizontal and vertical, each off 0, on 1, unchanged 2.
void InstallScrollCommand();

}  // namespace fw::titler
