// Property pages in their windows, alone and in the frame that a caller opens over an object.

#include <gtest/gtest.h>

#include <memory>

#include "platform/graph/property_page.h"
#include "platform/object/module.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/input.h"
#include "platform/ui/messages.h"
#include "platform/ui/ui_test.h"

namespace {

// The template source answers to this id and LoudPage is built with it, so both must use the same
// number; a page built with 7399 finds no template and gets no window. The three control ids below
// likewise tie the template's items to the page's message handler and to the GetDlgItem calls of
// the tests.
constexpr int kDialog = 7301;
constexpr int kLoudBox = 300;
constexpr int kNameField = 301;
constexpr int kRateList = 302;

// The object a page edits: one flag.
struct ILoudness : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{6C1E9D2B-3F0A-4E55-9B1C-6B0C5A7E0301}");
    virtual bool& Loud() = 0;
};

class Clip final : public fw::ComObject<ILoudness, ISpecifyPropertyPages> {
public:
    static constexpr CLSID kPage = fw::MakeGuid("{6C1E9D2B-3F0A-4E55-9B1C-6B0C5A7E0302}");
    bool& Loud() override { return _loud; }
    // The array is allocated with CoTaskMemAlloc because it passes to the caller, who frees it
    // with CoTaskMemFree, as the frame test does once both its rounds are over.
    HRESULT GetPages(CAUUID* pages) override {
        pages->cElems = 1;
        pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
        pages->pElems[0] = kPage;
        return S_OK;
    }

private:
    bool _loud = false;
};

// The flag travels in two steps. OnActivate copies it from the object into the check box, a click
// only marks the page dirty, and OnApplyChanges alone writes the box back. Closing without
// applying therefore leaves the object as it was.
class LoudPage : public CBasePropertyPage {
public:
    LoudPage(IUnknown* outer, HRESULT*) : CBasePropertyPage("LoudPage", outer, kDialog, 0) {
        SetTitle(u"Sound");
        ++alive;
    }
    // Static, because the frame makes its pages through the class factory and the tests there have
    // no pointer to them. The constructor and destructor keep the count, so 0 proves that the last
    // reference to each page was released.
    static inline int alive = 0;
    static inline int messages_seen = 0;
    static inline int timer_ticks = 0;
    static inline int focus_losses = 0;
    ~LoudPage() override { --alive; }

    HRESULT OnConnect(IUnknown* object) override {
        // The result of QueryInterface is handed on unchanged, so an object without ILoudness
        // makes the connection fail. The other overrides use _clip without a null check and rely
        // on this having succeeded.
        return object->QueryInterface(ILoudness::kIid, _clip.ReleaseAndGetVoidAddress());
    }
    HRESULT OnDisconnect() override {
        _clip.Reset();
        return S_OK;
    }
    // BM_SETCHECK sends no BN_CLICKED, so filling in the box does not run the SetDirty branch
    // below, and the page still counts as unchanged right after activation.
    HRESULT OnActivate() override {
        ::SendMessage(::GetDlgItem(m_hwnd, kLoudBox), BM_SETCHECK, _clip->Loud() ? BST_CHECKED : BST_UNCHECKED, 0);
        return S_OK;
    }
    HRESULT OnApplyChanges() override {
        _clip->Loud() = ::SendMessage(::GetDlgItem(m_hwnd, kLoudBox), BM_GETCHECK, 0, 0) == BST_CHECKED;
        return S_OK;
    }
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override {
        ++messages_seen;
        if (message == WM_TIMER) ++timer_ticks;
        // The low word of wparam holds the control id and the high word the notification code.
        // Edit and combo box number their codes separately, so each id is tested with the code of
        // its own class.
        if (message == WM_COMMAND && ((LOWORD(wparam) == kNameField && HIWORD(wparam) == EN_KILLFOCUS) ||
                                      (LOWORD(wparam) == kRateList && HIWORD(wparam) == CBN_KILLFOCUS))) {
            ++focus_losses;
        }
        // Only the click is consumed with TRUE. Timers and focus losses are counted above and
        // still go on to the base class.
        if (message == WM_COMMAND && LOWORD(wparam) == kLoudBox && HIWORD(wparam) == BN_CLICKED) {
            SetDirty();
            return TRUE;
        }
        return CBasePropertyPage::OnReceiveMessage(hwnd, message, wparam, lparam);
    }
    HWND Window() const { return m_hwnd; }

private:
    ComPtr<ILoudness> _clip;
};

HRESULT CreateLoudPage(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<LoudPage>(outer, iid, object);
}

// The CLSID here is the one that Clip::GetPages hands out. That match lets a frame go from the
// object to its page through the registered module, without knowing LoudPage.
const fw::ClassEntry kClasses[] = {{Clip::kPage, "LoudPage", &CreateLoudPage}};
const fw::ModuleRecord kModule{"loudpage.ax", kClasses, {}};

class Templates final : public fw::UiResourceSource {
public:
    Templates() {
        _page.cx = 120;
        _page.cy = 60;
        _page.caption = "Sound";
        // The check box is the first item with WS_TABSTOP, and the modal test relies on it having
        // the focus when it sends Space.
        _page.items.push_back({WC_BUTTON, "Loud", kLoudBox, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 0, 8, 8, 80, 12});
        _page.items.push_back({WC_EDIT, "", kNameField, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 8, 28, 80, 14});
        _page.items.push_back({WC_COMBOBOX, "", kRateList, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, 0, 8, 44, 80, 40});
    }
    // The pointer leads into this object, so the source must outlive its registration. The fixture
    // holds it in a shared_ptr and unregisters it in TearDown.
    const fw::DialogTemplate* FindDialog(int id) const override { return id == kDialog ? &_page : nullptr; }
    const fw::MenuTemplate* FindMenu(int) const override { return nullptr; }
    const std::vector<fw::AcceleratorEntry>* FindAccelerators(int) const override { return nullptr; }

private:
    fw::DialogTemplate _page;
};

class Site final : public fw::ComObject<IPropertyPageSite> {
public:
    HRESULT OnStatusChange(DWORD flags) override {
        // Only calls with the dirty bit count; a call that carries just other flags adds 0.
        dirty += (flags & PROPPAGESTATUS_DIRTY) ? 1 : 0;
        return S_OK;
    }
    int dirty = 0;
};

class PropertyPageWindow : public ::testing::Test {
protected:
    void SetUp() override {
        fw::test::StartTestUi();
        fw::AddUiResources(_templates);
        fw::RegisterModule(kModule);
    }
    void TearDown() override {
        fw::UnregisterModule(kModule);
        fw::RemoveUiResources(_templates.get());
    }
    // On the box itself: a check box takes clicks only on its box and text.
    static POINT Centre(HWND control) {
        RECT r{};
        ::GetClientRect(control, &r);
        // Six pixels from the left lands on the box rather than on the empty space after the text.
        // A control narrower than 12 pixels uses its middle instead: a width of 8 gives x = 4.
        return POINT{std::min<LONG>(6, r.right / 2), r.bottom / 2};
    }
    std::shared_ptr<Templates> _templates = std::make_shared<Templates>();
};

TEST_F(PropertyPageWindow, ActivateMakesTheTemplatesWindowInsideTheParentAndClicksReachThePage) {
    // The counts of this test's page alone, whatever pages ran before it in this process.
    LoudPage::messages_seen = LoudPage::timer_ticks = LoudPage::focus_losses = 0;
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, WC_DIALOG, "Parent", WS_POPUP | WS_VISIBLE, RECT{0, 0, 500, 400}, nullptr, 0));
    ComPtr<Clip> clip(new Clip);
    ComPtr<IPropertyPage> made;
    ASSERT_EQ(S_OK, CreateLoudPage(nullptr, IPropertyPage::kIid, made.ReleaseAndGetVoidAddress()));
    // The cast holds because the page was made without an outer object by the factory for
    // LoudPage, so the interface belongs to a LoudPage itself.
    auto* page = static_cast<LoudPage*>(made.Get());
    ComPtr<Site> site(new Site);
    const RECT area{10, 20, 310, 220};
    EXPECT_EQ(E_UNEXPECTED, page->Activate(parent.m_hWnd, &area, TRUE));  // no object yet
    ASSERT_EQ(S_OK, page->SetPageSite(site.Get()));
    // Clip inherits IUnknown through two interfaces, so a direct conversion would be ambiguous;
    // going through ILoudness picks one of them.
    IUnknown* object = static_cast<ILoudness*>(clip.Get());
    ASSERT_EQ(S_OK, page->SetObjects(1, &object));

    PROPPAGEINFO info{};
    ASSERT_EQ(S_OK, page->GetPageInfo(&info));
    const CSize units = fw::DialogBaseUnits();
    // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
    // base height. With a base of 8 by 16 pixels, the 120 by 60 template gives 240 by 120.
    EXPECT_EQ(120 * units.cx / 4, info.size.cx);
    EXPECT_EQ(60 * units.cy / 8, info.size.cy);
    EXPECT_EQ(std::u16string(u"Sound"), info.pszTitle);
    CoTaskMemFree(info.pszTitle);

    ASSERT_EQ(S_OK, page->Activate(parent.m_hWnd, &area, TRUE));
    const HWND window = page->Window();
    ASSERT_TRUE(::IsWindow(window));
    EXPECT_EQ(parent.m_hWnd, ::GetParent(window));
    EXPECT_TRUE(::IsWindowVisible(window));
    RECT placed{};
    ::GetWindowRect(window, &placed);
    // The area is given in the parent's client coordinates while GetWindowRect answers in screen
    // coordinates, so the parent's client origin is added before comparing. The width, 310 - 10 =
    // 300, comes from the area and not from the template.
    POINT origin{0, 0};
    ::ClientToScreen(parent.m_hWnd, &origin);
    EXPECT_EQ(area.left + origin.x, placed.left);
    EXPECT_EQ(area.top + origin.y, placed.top);
    EXPECT_EQ(300, placed.right - placed.left);
    EXPECT_GT(LoudPage::messages_seen, 0);  // WM_INITDIALOG and the rest went to the page

    const HWND box = ::GetDlgItem(window, kLoudBox);
    ASSERT_TRUE(box);
    EXPECT_EQ(S_FALSE, page->IsPageDirty());
    fw::PumpPending();  // the window reaches the screen
    fw::input::Click(box, Centre(box));
    ASSERT_TRUE(fw::test::PumpUntil([&] { return page->IsPageDirty() == S_OK; }));
    EXPECT_EQ(1, site->dirty);
    ASSERT_EQ(S_OK, page->Apply());
    EXPECT_TRUE(clip->Loud());
    EXPECT_EQ(S_FALSE, page->IsPageDirty());

    // Timers of the page's window and its edits' focus changes reach the page too.
    ::SetTimer(window, 1, 10, nullptr);
    EXPECT_TRUE(fw::test::PumpUntil([&] { return LoudPage::timer_ticks > 0; }));
    ::KillTimer(window, 1);
    ::SetFocus(::GetDlgItem(window, kNameField));
    ::SetFocus(::GetDlgItem(window, kRateList));
    ::SetFocus(box);
    EXPECT_TRUE(fw::test::PumpUntil([&] { return LoudPage::focus_losses == 2; }));

    const RECT moved{0, 0, 200, 100};
    EXPECT_EQ(S_OK, page->Move(&moved));
    ::GetWindowRect(window, &placed);
    EXPECT_EQ(origin.x, placed.left);
    EXPECT_EQ(100, placed.bottom - placed.top);
    EXPECT_EQ(S_OK, page->Show(SW_HIDE));
    EXPECT_FALSE(::IsWindowVisible(window));
    EXPECT_EQ(E_INVALIDARG, page->Show(SW_MAXIMIZE));

    EXPECT_EQ(S_OK, page->Deactivate());
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(E_UNEXPECTED, page->Deactivate());
    // Both references are given back explicitly after the window is gone: no objects releases the
    // clip, and a null site releases the site.
    EXPECT_EQ(S_OK, page->SetObjects(0, nullptr));
    EXPECT_EQ(S_OK, page->SetPageSite(nullptr));
}

TEST_F(PropertyPageWindow, APageWithoutItsTemplateMakesNoWindow) {
    class Orphan : public CBasePropertyPage {
    public:
        Orphan() : CBasePropertyPage("Orphan", nullptr, 7399, 0) {}
        HWND Window() const { return m_hwnd; }
    };
    ComPtr<Orphan> page(new Orphan);
    ComPtr<Clip> clip(new Clip);
    IUnknown* object = static_cast<ILoudness*>(clip.Get());
    ASSERT_EQ(S_OK, page->SetObjects(1, &object));
    const RECT area{0, 0, 100, 100};
    // An object is set here, so the failure is E_FAIL for the missing template and not the
    // E_UNEXPECTED of a page without objects.
    EXPECT_EQ(E_FAIL, page->Activate(nullptr, &area, TRUE));
    EXPECT_EQ(nullptr, page->Window());
    EXPECT_EQ(E_UNEXPECTED, page->Show(SW_SHOW));
}

TEST_F(PropertyPageWindow, TheFrameShowsTheObjectsPagesAndAppliesOnlyOnOkOrApply) {
    ComPtr<Clip> clip(new Clip);
    IUnknown* object = static_cast<ILoudness*>(clip.Get());
    CAUUID ids{};
    ASSERT_EQ(S_OK, clip->GetPages(&ids));
    fw::PropertyFrame frame;  // opened twice: a closed frame can be opened again
    // Cancel must come first. It leaves the flag false, which the OK round needs for its check
    // that a click alone changes nothing; after an OK round the flag would already be true.
    for (const int button : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(button);
        {
            ASSERT_EQ(S_OK, frame.Open(nullptr, POINT{40, 40}, "Clip", std::span(&object, 1),
                                       std::span<const CLSID>(ids.pElems, ids.cElems)));
            EXPECT_EQ(1, frame.PageCount());
            const HWND page = frame.PageWindow();
            ASSERT_TRUE(::IsWindow(page));
            EXPECT_TRUE(::IsChild(frame.Window(), page));
            const HWND apply = ::GetDlgItem(frame.Window(), ID_APPLY_NOW);
            EXPECT_FALSE(::IsWindowEnabled(apply));
            const HWND box = ::GetDlgItem(page, kLoudBox);
            fw::PumpPending();  // the window reaches the screen
    fw::input::Click(box, Centre(box));
            ASSERT_TRUE(fw::test::PumpUntil([&] { return ::IsWindowEnabled(apply) != FALSE; }));
            EXPECT_FALSE(clip->Loud());
            // RunModal blocks until the frame closes, so the press is queued beforehand and
            // carried out from inside the modal loop.
            fw::test::Script({[&] { frame.PressButton(button); }});
            EXPECT_EQ(button, frame.RunModal());
            EXPECT_FALSE(frame.IsOpen());
            EXPECT_FALSE(::IsWindow(page));
        }
        EXPECT_EQ(button == IDOK, clip->Loud());
        EXPECT_EQ(0, LoudPage::alive);  // the frame let its pages go
    }
    CoTaskMemFree(ids.pElems);
}

TEST_F(PropertyPageWindow, OleCreatePropertyFrameRunsModallyOverTheObject) {
    ComPtr<Clip> clip(new Clip);
    IUnknown* object = static_cast<ILoudness*>(clip.Get());
    const CLSID pages[] = {Clip::kPage, fw::MakeGuid("{6C1E9D2B-3F0A-4E55-9B1C-6B0C5A7E03FF}")};  // one unknown
    fw::test::Script({
        [] {},
        [] {
            // The page's box has the focus: Space ticks it, Enter is the frame's OK.
            fw::input::Key(VK_SPACE);
        },
        [] { fw::input::Key(VK_RETURN); },
    });
    // One of the two pages cannot be created, yet the call succeeds with the other. The last call
    // below passes only the unknown one, through pages + 1, and fails because no page is left to
    // show.
    EXPECT_EQ(S_OK, OleCreatePropertyFrame(nullptr, 0, 0, u"Clip", 1, &object, 2, pages, 0, 0, nullptr));
    EXPECT_TRUE(clip->Loud());
    EXPECT_EQ(E_INVALIDARG, OleCreatePropertyFrame(nullptr, 0, 0, u"Clip", 0, nullptr, 1, pages, 0, 0, nullptr));
    EXPECT_EQ(E_FAIL, OleCreatePropertyFrame(nullptr, 0, 0, u"Clip", 1, &object, 1, pages + 1, 0, 0, nullptr));
}

}  // namespace
