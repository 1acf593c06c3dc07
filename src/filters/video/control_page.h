#pragma once

// The base of the video filters' property pages: numbered controls whose state the page keeps
// (check boxes and radio buttons 0 or 1, edits a number) and shows in its window while it is active.

#include <initializer_list>
#include <map>
#include <string>

#include "platform/graph/property_page.h"

namespace fw::video {

class ControlPage : public CBasePropertyPage {
public:
    // `library`: the compiled resource library that holds the page's dialog.
    ControlPage(const char* name, IUnknown* outer, int dialog, int title, std::string library);

    int Control(int control) const;
    void SetControl(int control, int value) { _controls[control] = value; }
    // Checks one radio button of `group` and clears the others.
    void Check(std::initializer_list<int> group, int chosen);
    int Chosen(std::initializer_list<int> group) const;  // 0 when none
    // A WM_COMMAND after activation marks the page dirty.
    void OnCommand() {
        if (_active && !_writing)
            SetDirty();
    }

    HRESULT OnDeactivate() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

protected:
    // Writes the kept state into the window's controls, and reads what the user set there back.
    // Both do nothing while the page has no window. An edit that holds no number keeps its value.
    void ToWindow();
    void FromWindow();
    void EnableControl(int control, bool enable);

    std::map<int, int> _controls;
    bool _active = false;

private:
    bool _writing = false;
};

}  // namespace fw::video
