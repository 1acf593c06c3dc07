#pragma once

// Exceptions that a window's handler lets out. They go no further than the window's procedure:
// the loop and the windows that sent the message carry on, and the procedure answers what the
// handler that took the exception says.

#include <exception>
#include <functional>
#include <string>

#include "platform/ui/messages.h"

namespace fw::ui {

// A window that is being created fails its creation, a paint counts as done, and anything else
// is reported in a box and the program goes on, a menu or accelerator command counting as
// carried out. The result is what the window's procedure answers. The report goes through `show`
// when given, else through AfxMessageBox.
LRESULT StandardWndProcException(std::exception_ptr error, const MSG& message,
                                 const std::function<int(const std::string& text, UINT type)>& show = {});

// Who answers for an exception that a window's handler lets out: the handler set on the window
// or on the nearest window it lies in or is owned by, else the standard handling. An empty
// handler takes the window's own away; the handler goes with the window. UI thread only.
using WndProcExceptionHandler = std::function<LRESULT(std::exception_ptr error, const MSG& message)>;
void SetWndProcExceptionHandler(HWND window, WndProcExceptionHandler handler);

// The answer to an exception out of the procedure of `message.hwnd`.
LRESULT HandleWndProcException(std::exception_ptr error, const MSG& message);

}  // namespace fw::ui
