#pragma once

// Dialogs built from templates, their data exchange, property sheets and message boxes.
// A template lays its controls out in dialog units: a quarter of the dialog font's average
// character width across and an eighth of its height down.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/wnd.h"

// Standard command ids of dialogs and message boxes.
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7,
              IDCLOSE = 8, IDHELP = 9, IDC_STATIC = -1;
// Dialog styles.
constexpr DWORD DS_SETFONT = 0x40, DS_MODALFRAME = 0x80, DS_CONTROL = 0x400, DS_CENTER = 0x800;

namespace fw {

// One control of a template. `class_name` is one of the standard classes (WC_BUTTON, ...) or a
// window class of the program's own.
struct DialogItemTemplate {
    std::string class_name;
    std::string text;
    int id = -1;
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD ex_style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogTemplate {
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    DWORD ex_style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    std::string caption;
    std::vector<DialogItemTemplate> items;
};

// Where templates, menus and accelerator tables are found by id. Sources are searched newest
// first; the program adds its resource libraries at start-up, a test its own templates.
struct MenuTemplate;
struct AcceleratorEntry;
class UiResourceSource {
public:
    virtual ~UiResourceSource() = default;
    virtual const DialogTemplate* FindDialog(int id) const = 0;
    virtual const MenuTemplate* FindMenu(int id) const = 0;
    virtual const std::vector<AcceleratorEntry>* FindAccelerators(int id) const = 0;
};
void AddUiResources(std::shared_ptr<const UiResourceSource> source);
void RemoveUiResources(const UiResourceSource* source);
const DialogTemplate* FindDialogTemplate(int id);

// The pixel size of one dialog unit across (x) and down (y), as a fraction: units * x / 4 and
// units * y / 8.
CSize DialogBaseUnits();

}  // namespace fw

class CDialog;

// The direction and state of one UpdateData run. A DDX or DDV function that finds bad input
// tells the user, puts the focus on the control and calls Fail, which ends the exchange.
class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL save_and_validate) : m_pDlgWnd(dialog), m_bSaveAndValidate(save_and_validate) {}
    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    [[noreturn]] void Fail();

    int m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;
};

void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Text(CDataExchange* dx, int id, float& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
// The index of the checked button of the group that starts at `id`, or -1.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, std::string& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBString(CDataExchange* dx, int id, std::string& value);
void DDX_Slider(CDataExchange* dx, int id, int& value);
void DDX_Scroll(CDataExchange* dx, int id, int& value);
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDV_MaxChars(CDataExchange* dx, const std::string& value, int max);
void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT min, UINT max);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double min, double max);

class CPropertySheet;

class CDialog : public CWnd {
public:
    CDialog();
    CDialog(UINT template_id, CWnd* parent = nullptr);
    ~CDialog() override;

    // Modal: runs a nested loop until EndDialog; the result is EndDialog's, or -1 when the
    // template is missing or the window cannot be made.
    virtual INT_PTR DoModal();
    // Modeless.
    virtual BOOL Create(UINT template_id, CWnd* parent = nullptr);
    BOOL CreateIndirect(const fw::DialogTemplate& dialog_template, CWnd* parent = nullptr);
    BOOL InitModalIndirect(const fw::DialogTemplate& dialog_template, CWnd* parent = nullptr);
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* dx);
    // Control values to members (save) or back; false when a value was refused.
    BOOL UpdateData(BOOL save_and_validate = TRUE);

    void GotoDlgCtrl(CWnd* control);
    void NextDlgCtrl();
    void PrevDlgCtrl();
    void SetDefID(UINT id);
    DWORD GetDefID() const;
    void MapDialogRect(RECT* rect) const;
    // Dialog keyboard handling of one message (Tab, Shift+Tab, arrows in a group, Enter,
    // Escape, mnemonics), as a dialog and any window that asks for it use it.
    BOOL IsDialogMessage(MSG* msg);

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    LRESULT DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;

    UINT m_nIDHelp = 0;
    bool IsModal() const { return _modal; }

protected:
    friend class CPropertySheet;
    BOOL CreateFromTemplate(const fw::DialogTemplate& dialog_template, CWnd* parent, bool modal);
    UINT _template_id = 0;
    std::optional<fw::DialogTemplate> _indirect;
    CWnd* _parent = nullptr;
    bool _modal = false;
    bool _ended = false;
    int _result = 0;
};

// Dialog keyboard handling for any window.
BOOL IsDialogMessage(HWND dialog, MSG* msg);
// Whether a key message's walk up the windows ends at this window: a dialog or property sheet that
// stands on its own keeps its keys from its owner, whose accelerators would take them from the
// dialog's controls.
bool EndsKeyWalk(HWND window);

class CPropertySheet;

// One page of a property sheet: a child dialog from a template.
class CPropertyPage : public CDialog {
public:
    CPropertyPage(UINT template_id, UINT caption_id = 0);
    explicit CPropertyPage(const fw::DialogTemplate& dialog_template);
    // A page that goes before its sheet leaves the sheet's pages.
    ~CPropertyPage() override;

    virtual BOOL OnSetActive();
    // The page's values are checked and saved (UpdateData); false keeps the page active.
    virtual BOOL OnKillActive();
    virtual BOOL OnApply();
    virtual void OnReset();
    void OnOK() override;
    void OnCancel() override;
    virtual BOOL OnQueryCancel();
    void SetModified(BOOL changed = TRUE);
    bool IsModified() const { return _modified; }
    LRESULT QuerySiblings(WPARAM wparam, LPARAM lparam);
    void CancelToClose();
    CPropertySheet* GetSheet() const { return _sheet; }
    // Keys of a page are the sheet's: Enter is its OK, Escape its Cancel.
    BOOL PreTranslateMessage(MSG* msg) override;

    std::string m_strCaption;

private:
    friend class CPropertySheet;
    CPropertySheet* _sheet = nullptr;
    bool _modified = false;
    bool _created = false;
};

// A dialog of tabs, one per page, with OK, Cancel and Apply below.
constexpr int ID_APPLY_NOW = 0x3021;
constexpr int AFX_IDC_TAB_CONTROL = 0x3020;
constexpr UINT PSM_QUERYSIBLINGS = WM_USER + 108;
class CPropertySheet : public CWnd {
public:
    explicit CPropertySheet(const std::string& caption = {}, CWnd* parent = nullptr, UINT select_page = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* page);
    void RemovePage(CPropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const;
    CPropertyPage* GetPage(int index) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page);
    int GetPageIndex(const CPropertyPage* page) const;
    CTabCtrl* GetTabControl() const;
    void SetTitle(const std::string& title);
    // IDOK or IDCANCEL.
    virtual INT_PTR DoModal();
    virtual BOOL Create(CWnd* parent = nullptr, DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU);
    void EndDialog(int result);
    // Acts as if a sheet button (IDOK, IDCANCEL, ID_APPLY_NOW) were pressed.
    BOOL PressButton(int button);

    virtual BOOL OnInitDialog();
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void PageChanged();

protected:
    void OnClose() override;
    // The object of a sheet button (IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP) that a derived sheet
    // keeps itself; null lets the sheet make a plain one.
    virtual CButton* SheetButton(int) { return nullptr; }
    // Extra styles of the tab control, such as TCS_OWNERDRAWFIXED; read when the sheet is made.
    DWORD _tab_style = 0;

private:
    friend class CPropertyPage;
    // Drops a page that is going away, without touching its window.
    void ForgetPage(CPropertyPage* page);
    bool Apply();
    void LayOut();
    std::string _caption;
    CWnd* _parent;
    std::vector<CPropertyPage*> _pages;
    int _active = -1;
    int _initial;
    bool _modal = false;
    bool _ended = false;
    int _result = IDCANCEL;
    std::unique_ptr<CTabCtrl> _tabs;
    // The buttons in their row; the Help button stays hidden until someone shows it.
    std::unique_ptr<CButton> _own_ok, _own_cancel, _own_apply, _own_help;
    CButton* _ok = nullptr;
    CButton* _cancel = nullptr;
    CButton* _apply = nullptr;
    CButton* _help = nullptr;
};

// Message boxes.
constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
               MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF, MB_ICONHAND = 0x10, MB_ICONERROR = 0x10,
               MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30,
               MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0, MB_USERICON = 0x80, MB_DEFBUTTON1 = 0x0,
               MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00, MB_APPLMODAL = 0x0,
               MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000, MB_SETFOREGROUND = 0x10000, MB_TOPMOST = 0x40000;
// Shows a modal box and answers the button pressed (IDOK, IDYES...). From a thread other than
// the UI thread it waits for the UI thread to show it. Closing the box answers IDCANCEL, or
// IDOK/IDNO where the box has no Cancel.
int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);
int AfxMessageBox(const std::string& text, UINT type = MB_OK, UINT help_id = 0);

namespace fw {

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    UINT type = MB_OK;
};
// Lets a driver or a test answer message boxes: the answerer gives a button id, or nothing to
// show the box as usual. Empty restores the usual behaviour.
void SetMessageBoxAnswerer(std::function<std::optional<int>(const MessageBoxRequest&)> answerer);
// The answerer's answer for a box of the program's own, or nothing when it is to be shown.
std::optional<int> AnswerMessageBox(const MessageBoxRequest& request);

}  // namespace fw
