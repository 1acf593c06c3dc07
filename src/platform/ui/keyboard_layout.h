#pragma once

// The keyboard layout the user types with: the language of the input method, as a layout
// handle whose low word is the language identifier (primary language in the low 10 bits). A
// switch of the layout reaches the active window as WM_INPUTLANGCHANGEREQUEST, lParam the new
// layout.

#include <cstdint>
#include <string>

#include "platform/ui/win_types.h"

struct HKL__;
using HKL = HKL__*;

inline WORD LanguageOfLayout(HKL layout) { return WORD(reinterpret_cast<std::uintptr_t>(layout) & 0xFFFF); }
inline HKL LayoutOfLanguage(WORD language) { return reinterpret_cast<HKL>(std::uintptr_t(language)); }

// The layout now in force (the thread is ignored: there is one input method).
HKL GetKeyboardLayout(DWORD thread = 0);
// Its name: the language identifier as eight upper-case hexadecimal digits, "0000040D" for
// Hebrew. `name` holds at least 9 characters.
BOOL GetKeyboardLayoutName(char* name);

namespace fw::ui {

// The language identifier of a locale name such as "he_IL" or "ar-EG"; US English (0x0409) for
// a language this table does not know.
WORD LanguageIdOfLocale(const std::string& name);
// Starts passing the input method's layout switches on to the active window. UI thread.
void WatchKeyboardLayout();

}  // namespace fw::ui
