#pragma once

// Property pages of objects, and the frame that shows them: one tab for each page, with OK, Cancel
// and Apply below. A page is an object of its own, made by class id, that puts its window into
// the frame when it is activated and tells the frame through its site when it has changes.

#include <memory>
#include <span>
#include <string>

#include "platform/object/com_ptr.h"
#include "platform/object/guid.h"
#include "platform/object/unknown.h"
#include "platform/ui/win_types.h"

struct IPropertyPageSite : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{B196B28C-BAB4-101A-B69C-00AA00341D07}");
    // PROPPAGESTATUS_DIRTY: the page has changes that Apply would make.
    virtual HRESULT OnStatusChange(DWORD flags) = 0;
};

inline constexpr DWORD PROPPAGESTATUS_DIRTY = 0x01;
inline constexpr DWORD PROPPAGESTATUS_VALIDATE = 0x02;

struct PROPPAGEINFO {
    ULONG cb;
    LPOLESTR pszTitle;  // task memory, freed by the caller
    SIZE size;          // pixels
    LPOLESTR pszDocString;
    LPOLESTR pszHelpFile;
    DWORD dwHelpContext;
};

struct IPropertyPage : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{B196B28D-BAB4-101A-B69C-00AA00341D07}");
    virtual HRESULT SetPageSite(IPropertyPageSite* site) = 0;
    // Makes the page's window as a child of `parent` (a window of its own when null) over `rect`,
    // in the parent's client coordinates, and shows it.
    virtual HRESULT Activate(HWND parent, const RECT* rect, BOOL modal) = 0;
    // Destroys the window; the page keeps its objects.
    virtual HRESULT Deactivate() = 0;
    virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
    virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
    virtual HRESULT Show(UINT command) = 0;
    virtual HRESULT Move(const RECT* rect) = 0;
    // S_OK when there are changes to apply, S_FALSE when not.
    virtual HRESULT IsPageDirty() = 0;
    virtual HRESULT Apply() = 0;
    virtual HRESULT Help(LPCOLESTR help_dir) = 0;
    virtual HRESULT TranslateAccelerator(void* message) = 0;
};
inline constexpr const IID& IID_IPropertyPage = IPropertyPage::kIid;
inline constexpr const IID& IID_IPropertyPageSite = IPropertyPageSite::kIid;

// Shows the pages `page_ids` over the objects, modally, at (x, y) of `owner`'s client area (of the
// screen when there is no owner), and returns when the user closes the frame. Pages that cannot be
// made or refuse the objects are left out. S_OK however the frame was closed; E_INVALIDARG without
// objects or pages; E_FAIL when no page could be shown; E_UNEXPECTED off the UI thread.
HRESULT OleCreatePropertyFrame(HWND owner, UINT x, UINT y, LPCOLESTR caption, ULONG object_count, IUnknown** objects,
                               ULONG page_count, const CLSID* page_ids, DWORD locale, DWORD reserved,
                               void* reserved_too);

namespace fw {

// The frame itself, for callers that need it modeless or want to drive it. UI thread only.
class PropertyFrame {
public:
    PropertyFrame();
    ~PropertyFrame();
    PropertyFrame(const PropertyFrame&) = delete;
    PropertyFrame& operator=(const PropertyFrame&) = delete;

    // Makes the pages, hands them the objects and opens the frame, visible, with the first page
    // shown. Answers as OleCreatePropertyFrame does for its failures.
    HRESULT Open(HWND owner, POINT at, const std::string& caption, std::span<IUnknown* const> objects,
                 std::span<const CLSID> page_ids);
    // Runs a nested loop until the frame is closed: IDOK when it was closed by OK, else IDCANCEL.
    int RunModal();
    bool IsOpen() const;

    HWND Window() const;
    int PageCount() const;
    // The title on a page's tab, as the page gave it.
    std::string PageTitle(int index) const;
    int ActivePage() const;
    // Hides the page shown and shows that one, activating it the first time.
    bool SelectPage(int index);
    // The window of the page shown, or null.
    HWND PageWindow() const;
    // As if the button were pressed: IDOK applies every page with changes and closes, ID_APPLY_NOW
    // applies them, IDCANCEL closes without applying.
    void PressButton(int button);

private:
    class FrameWindow;
    std::unique_ptr<FrameWindow> _window;
};

}  // namespace fw
