#pragma once

// What the graphic view needs of the editor around it: the argument lists of the commands it
// issues, the screen-unit rounding, the window colour preference, and the document steps it
// drives (layout, hold-off after reading a picture, drawing suppression, registered messages).

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/ui/win_types.h"
#include "titler/klang/kval.h"
#include "titler/model/geometry/vectors.h"

class CDC;

namespace fw::titler {

class DNODE;
class KGEN_DOC;

// A command's arguments in parameter order.
inline std::vector<KVAL> Args(std::initializer_list<KVAL> values) { return std::vector<KVAL>(values); }

// The value rounded to 1/divisions of the largest power of ten not above the screen height.
double RoundToScreenStep(double value, int divisions);

// The preference `window_color` as 0xRRGGBB.
std::uint32_t WindowColourPreference();
void SetWindowColourPreference(std::uint32_t rgb);

// The document's pending changes reach its views (the layout step), and whether any wait.
void RunLayoutStep(KGEN_DOC* document);
bool HasPendingLayout(KGEN_DOC* document);
// The tick count before which a partially rendered picture is not shown (a picture was read).
std::uint64_t PictureHoldOff(KGEN_DOC* document);
// Lets the document finish its pending work: layout, and every view's render to the end.
void IdleUntilDone(KGEN_DOC* document);
// Set while the document must not be drawn.
bool SuppressesDrawing(KGEN_DOC* document);
void SetSuppressDrawing(KGEN_DOC* document, bool on);
// Hands a registered window message to the frame's message target; 0 when there is none.
LRESULT ForwardRegisteredMessage(KGEN_DOC* document, UINT message, WPARAM wparam, LPARAM lparam);

// The node's outline in client pixels, for the wireframe: its box through its matrix and the
// view's; the first pass draws layers, the second their letters.
void DrawNodeOutline(CDC* dc, DNODE* node, const MAT4& graphic_to_screen, bool first_pass);

}  // namespace fw::titler
