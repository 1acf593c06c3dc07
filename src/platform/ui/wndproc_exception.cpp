#include "platform/ui/wndproc_exception.h"

#include <new>

#include "platform/ui/dialog.h"
#include "platform/ui/window_record.h"

namespace fw::ui {

namespace {

// The exception's own text, empty when it has none.
std::string TextOf(const std::exception_ptr& error, bool* out_of_memory) {
    *out_of_memory = false;
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        *out_of_memory = true;
    } catch (const std::exception& known) {
        return known.what();
    } catch (...) {
    }
    return {};
}

}  // namespace

LRESULT StandardWndProcException(std::exception_ptr error, const MSG& message,
                                 const std::function<int(const std::string& text, UINT type)>& show) {
    if (message.message == WM_CREATE) return -1;
    if (message.message == WM_PAINT) {
        // A paint that failed must not be asked for again and again.
        ::ValidateRect(message.hwnd, nullptr);
        return 0;
    }
    // A command from a menu or an accelerator comes from no control window.
    const bool command = message.message == WM_COMMAND && message.lParam == 0;
    bool out_of_memory = false;
    std::string text = error ? TextOf(error, &out_of_memory) : std::string();
    if (out_of_memory)
        text = "There is not enough memory to carry this out.";
    else if (text.empty())
        text = command ? "This command could not be carried out." : "An internal error stopped this operation.";
    const UINT type = MB_OK | (out_of_memory ? MB_ICONEXCLAMATION : MB_ICONSTOP);
    if (show)
        show(text, type);
    else
        AfxMessageBox(text, type);
    return command ? TRUE : 0;
}

void SetWndProcExceptionHandler(HWND window, WndProcExceptionHandler handler) {
    if (auto record = Find(window)) record->exception_handler = std::move(handler);
}

LRESULT HandleWndProcException(std::exception_ptr error, const MSG& message) {
    // The window's own, then those of the windows it lies in or belongs to.
    for (HWND at = message.hwnd; at;) {
        auto record = Find(at);
        if (!record) break;
        if (record->exception_handler) {
            const auto handler = record->exception_handler;
            return handler(std::move(error), message);
        }
        at = record->parent ? record->parent : record->owner;
    }
    return StandardWndProcException(std::move(error), message);
}

}  // namespace fw::ui
