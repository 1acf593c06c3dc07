#pragma once

// Opening a filter's property pages in the property frame, and working the page's window as a
// user does. For test programs that link the graph runtime; UI thread.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/object/connection.h"
#include "platform/object/memory.h"
#include "platform/ui/app.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/messages.h"
#include "platform/ui/property_frame.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/wnd.h"

namespace fw::test {

// Opens the frame over the pages the object names; false (with a failure recorded) when it cannot.
inline bool OpenPagesOf(IUnknown* object, PropertyFrame& frame, const std::string& caption) {
    ComPtr<ISpecifyPropertyPages> specify;
    if (FAILED(object->QueryInterface(ISpecifyPropertyPages::kIid, specify.ReleaseAndGetVoidAddress())) || !specify) {
        ADD_FAILURE() << "the object names no pages";
        return false;
    }
    CAUUID ids{};
    if (FAILED(specify->GetPages(&ids))) {
        ADD_FAILURE() << "GetPages failed";
        return false;
    }
    const HRESULT hr = frame.Open(nullptr, POINT{20, 20}, caption, std::span(&object, 1),
                                  std::span<const CLSID>(ids.pElems, ids.cElems));
    CoTaskMemFree(ids.pElems);
    EXPECT_EQ(S_OK, hr);
    if (FAILED(hr)) return false;
    PumpPending();  // the windows reach the screen
    return true;
}

inline bool IsButtonChecked(HWND page, int control) {
    return ::SendMessage(::GetDlgItem(page, control), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// A click on a button's box, where radio buttons and check boxes take it.
inline void ClickButton(HWND page, int control) {
    const HWND button = ::GetDlgItem(page, control);
    ASSERT_TRUE(button) << "no control " << control;
    RECT r{};
    ::GetClientRect(button, &r);
    fw::input::Click(button, POINT{6, r.bottom / 2});
    PumpPending();
}

// Closes the frame with a button as the user would, through its modal loop.
inline int CloseFrameWith(PropertyFrame& frame, int button) {
    PropertyFrame* closing = &frame;
    RunOnUiThread([closing, button] { closing->PressButton(button); });
    return frame.RunModal();
}

// Writes a picture of the frame to $FW_PAGE_PICTURES/name.png when that folder is given.
inline void SaveFramePicture(const PropertyFrame& frame, const std::string& name) {
    if (const char* folder = std::getenv("FW_PAGE_PICTURES")) {
        EXPECT_TRUE(ui::SaveWindowPicture(frame.Window(), std::string(folder) + "/" + name + ".png"));
    }
}

}  // namespace fw::test
