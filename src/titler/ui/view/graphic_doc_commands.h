#pragma once

// The graphic document's answers to the editor's menu, tool-bar and accelerator commands: most
// become recorded, undoable commands of the title language; the rest switch the editor-wide tool
// words. Each document gets its table once, when its view is made.

#include <cstdint>
#include <string>

#include "titler/model/font.h"
#include "titler/model/geometry/dbox.h"

namespace fw::titler {

class KGEN_DOC;
class KOBJ;
class TEXTURE;

void InstallGraphicDocumentCommands(KGEN_DOC* document);

// The justification index of the numeric keypad for a horizontal and a vertical value: 7 8 9 on
// the top row, 4 5 6 in the middle, 1 2 3 at the bottom; 0 for any other pair.
int JustifyIndex(int horizontal, int vertical);
// The current justification index: with several layers selected, or a selected layer that is no
// text field, from where the box around them stands in the safe title box; otherwise from the
// current text field's second justification pair; 0 without one.
int CurrentJustifyIndex(KGEN_DOC* document);

// What the style bars ask of a title. The styled fonts are those of the selected layers and
// letters (a selected text field's letters, or its own font when it has none), or the style's
// font when nothing is selected or the text cursor stands on an unselected letter.
// A font setting (`&FONT::bold`, `&FONT::italic`, `&FONT::small_cap`) over them: 0 when none has
// it, 1 when every one has it, 2 when some have it and some not; none gives 0.
int TextStyleState(KGEN_DOC* document, std::uint8_t FONT::*setting);
// Whether the first styled font's typeface has a bold (otherwise an italic) face.
bool TypefaceOffersStyle(KGEN_DOC* document, bool bold);

// The status line's text cursor place: "Ln y, Col x" in frame-buffer pixels, or "X: x Y: y" in
// screen units rounded to a thousandth of their power-of-ten step, by the preference.
std::string CursorPositionText(KGEN_DOC* document);

// A rectangle layer half the size of the safe title box, in the visible part of a scrolled title;
// with a texture, the picture fills its face and the layer takes the picture's proportions.
void CreateRectangleLayer(KGEN_DOC* document, TEXTURE* texture = nullptr);
// The picture file as a textured rectangle layer; a missing file or one that is no usable
// picture is reported in a message box and adds nothing.
bool PlacePictureFile(KGEN_DOC* document, const std::string& path);
// Gives `full_screen` its handler.
void InstallFullScreenCommand();
// An ellipse layer a quarter of the safe title box high.
void CreateEllipseLayer(KGEN_DOC* document);

}  // namespace fw::titler
