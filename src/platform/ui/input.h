#pragma once

// Input made by the program itself: a test or the script driver presses keys and moves and
// clicks the pointer, and the windows receive it as they would from the user (through the
// toolkit, the accelerators, dialog keys, capture and hooks). Runs on the UI thread.

#include <string>

#include "platform/ui/win_types.h"

namespace fw::input {

enum class Button { kLeft, kRight, kMiddle };
// Modifier keys held for one key press.
constexpr UINT kShift = 0x1, kControl = 0x2, kAlt = 0x4;

// Pointer positions are in `hwnd`'s client coordinates; the event goes to whatever window lies
// there (or holds the capture).
void MoveTo(HWND hwnd, POINT point);
void Press(HWND hwnd, POINT point, Button button = Button::kLeft);
void Release(HWND hwnd, POINT point, Button button = Button::kLeft);
void Click(HWND hwnd, POINT point, Button button = Button::kLeft);
void DoubleClick(HWND hwnd, POINT point);
void Wheel(HWND hwnd, POINT point, int delta);

// Keys go to the window with the focus.
void KeyDown(UINT virtual_key, UINT modifiers = 0);
void KeyUp(UINT virtual_key, UINT modifiers = 0);
void Key(UINT virtual_key, UINT modifiers = 0);
// Types UTF-8 text character by character.
void Type(const std::string& text);

}  // namespace fw::input
