#pragma once

// The editor's clipboard: items of the title's own formats (an archive image behind a length
// word) and plain text, by kind. Cut, copy and paste go to the active graphic document.

#include <span>
#include <string>

#include "platform/object/gdi_types.h"

namespace fw::titler {

class KOBJ;

enum : int {
    kClipText = 1, kClipGraphic = 2, kClipStyle = 3, kClipFont = 4, kClipLook = 5, kClipTablist = 6,
    kClipDetail = 7, kClipColor = 10, kClipShader = 11, kClipFileName = 12,
};

// The clipboard format of a kind (the standard text format for kind 1), 0 for a kind without one.
unsigned ClipboardFormatFor(int kind);
// The kinds of the clipboard table in the order they are searched, ending with 0.
const int* ClipboardKinds();
// Nested opening: the clipboard opens once and closes with the last close.
bool ClipboardOpen();
void ClipboardClose();
// Whether the clipboard holds an item of one of the title's own formats.
bool ClipboardHasOwnFormat();
// An own-format item's archive bytes, when its length word fits the data it came in.
bool ClipboardItem(int kind, std::string* bytes);

// `cut` and `copy`: 1 when the item went to the clipboard.
int CopyToClipboard(int kind, bool cut);
// `paste`: 1 when something was pasted.
int PasteFromClipboard(const std::string& text);

// Gives `cut`, `copy` and `paste` their handlers.
void InstallClipboardCommands();

}  // namespace fw::titler
