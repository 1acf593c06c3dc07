#pragma once

// A macro-editor text document shown in its view in a window of its own, as the editor keeps the
// learn document.

#include <memory>
#include <string>

#include "platform/ui/ui_test.h"
#include "titler/klang/kedit.h"

namespace fw::titler::testing {

class TextDocument {
public:
    TextDocument() {
        fw::test::StartTestUi();
        _frame.CreateEx(0, WC_DEFAULT, "macro", WS_POPUP | WS_VISIBLE, RECT{0, 0, 500, 300}, nullptr, 0);
        view = new KEDIT_VIEW;
        view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 500, 300}, &_frame, AFX_IDW_PANE_FIRST);
        document.AddView(view);
        view->OnInitialUpdate();
    }
    ~TextDocument() {
        document.RemoveView(view);
        _frame.DestroyWindow();
    }
    std::string Text() const {
        std::string text;
        document.GetText(text);
        return text;
    }
    std::size_t SelectionStart() const {
        std::size_t start = 0, end = 0;
        view->GetSel(start, end);
        return start;
    }

    KEDIT_DOC document;
    KEDIT_VIEW* view = nullptr;  // the window deletes it

private:
    CWnd _frame;
};

}  // namespace fw::titler::testing
