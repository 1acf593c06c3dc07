#pragma once

// Typing and the text cursor: letters put into a field at its cursor, the cursor's moves by
// letter, word, row and tab field, and the deletion of letters. The view's keys and mouse reach
// these through the commands `type`, `letter`, `newline`, `text_control`, `text_cursor`,
// `select` and `text_delete`; the entry points here are what those commands run.

#include <cstdint>
#include <string>

#include "titler/model/geometry/dbox.h"
#include "titler/model/geometry/vectors.h"

namespace fw::titler {

class DNODE;
class FIELD;
class KGEN_DOC;
class LETTER;

// Directions of `text_cursor`.
enum : int {
    kCursorHome = 1, kCursorEnd = 2, kCursorLeft = 3, kCursorRight = 4, kCursorUp = 5, kCursorDown = 6,
    kCursorWordBegin = 7, kCursorWordEnd = 8, kCursorRowBegin = 9, kCursorRowEnd = 10, kCursorNextWord = 11,
    kCursorPrevWord = 12, kCursorNextRow = 13, kCursorPrevRow = 14, kCursorNextTab = 15, kCursorPrevTab = 16,
    kCursorInsertRow = 17, kCursorGotoRowColumn = 18, kCursorNearest = 19, kCursorScroll = 41,
    kCursorSetPosition = 42,
};

// Kinds of `select` and `text_delete`.
enum : int {
    kSelectRowEnd = 10, kSelectNone = 20, kSelectLetter = 21, kSelectNode = 22, kSelectWord = 23, kSelectRow = 24,
    kSelectField = 25, kSelectAll = 26, kSelectNoMore = 27, kSelectMore = 28, kSelectClear = 29,
    kSelectPrevious = 30, kSelectSelected = 31, kSelectTabEnd = 33, kSelectFont = 34, kSelectLook = 35,
    kSelectStyle = 36, kSelectLetters = 37, kSelectCursorLetter = 38, kSelectLayers = 43, kScopeWithChildren = 44,
    kScopeChildrenOnly = 45,
};

// Character classes of letter codes, as typing and layout use them.
// Codes 1-16 but 4 and 13 are control codes with fixed meanings; 1, 2, 3, 5, 9 and 11 are tabs;
// separators are the control codes but 4 and 13, and the space.
bool IsControlCode(std::uint16_t code);
bool IsSpacerCode(std::uint16_t code);
bool IsSeparatorCode(std::uint16_t code);
// A character one can type: not a control code nor a control character, and assigned.
bool IsPrintable(std::uint16_t code);
// Katakana, hiragana (the prolonged-sound mark counts) or an ideograph.
bool IsEastAsian(std::uint16_t code);
bool IsFullWidthSymbol(std::uint16_t code);
bool IsLower(std::uint16_t code);
bool IsVowelMark(std::uint16_t code);
// The code itself when it combines with the letter before it, else 0.
std::uint16_t CombiningMark(std::uint16_t code);
// Equal codes, or with `exact` off equal once both are upper-cased.
bool SameChar(std::uint16_t a, std::uint16_t b, bool exact);
// Lam followed by an alef form makes one private-use ligature code; 0 for any other pair.
std::uint16_t ComposePair(std::uint16_t code, std::uint16_t next);

// The text field that editing applies to in the active graphic document: the current layer when
// it is a field, else the field of the current letter, else the document's first field.
FIELD* CurrentTextField();
// The same, making a field over the safe title area when the document has none.
FIELD* CurrentTextField(bool create);

// What a character key types: the `letter` command, recorded while learning.
void TypeCharacter(std::uint16_t code);
// Puts the letter before the cursor letter (or into a field cursor as its last letter); with
// `insert` 0 the cursor letter is overwritten unless it is a control letter.
void InsertLetterAtCursor(LETTER* letter, DNODE* cursor, bool insert);

// The `text_cursor` command; answers the selection-update flag it restored.
int TextCursor(int direction, double x, double y, bool select, bool pixel);
// The `text_delete` command.
void TextDelete(int what);
// Deletes one letter of a field by the letter rule (newlines and positioning tabs may stay).
void DeleteFieldLetter(FIELD* field, LETTER* letter);

// Puts letters of `text` in place of the selected ones (all in one field), in the first one's
// font, look and placement; the first new letter (and the last through `last`), or none after
// telling the user why not.
LETTER* ReplaceSelection(const std::u16string& text, LETTER** last);

// Whether the editor keeps the style of the text at the cursor (preference `auto_select`).
bool GetAutoSelect();
void SetAutoSelect(bool on);
// Set by the view while it scrolls a roll vertically.
bool GetVerticalScrolling();
void SetVerticalScrolling(bool on);

// The safe-title area: the screen box inset by the safe-title preferences.
DBOX SafeTitleBox();
// The style tools' edits, run as the statements a user could type (one undo step each).
void RunLayerEdit(const std::string& parameters);
void RunFontEdit(const std::string& parameters);
void RunLookEdit(const std::string& parameters);

// Gives the typing, cursor, selection and text commands their handlers.
void InstallTextCommands();

}  // namespace fw::titler
