/*
 * Runs the size choice that a file dialog carries in its child template and paints that part in
 * the program's colours. OnInitDialog fills the combo box and settles _chosen; OnCommand then
 * keeps _chosen, _width and _height in step with the controls. GetGrabSize works from these
 * members alone, so it can be called after the window is gone. The source size has to be set
 * before the dialog opens, because OnInitDialog may already display it.
 */
#include "app/uikit/grab_dialog.h"

#include <cstdio>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/skinned_dialog.h"
#include "app/uikit/ui_colors.h"
#include "common/bitmap/xbitmap.h"
#include "platform/ui/controls.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr uint32_t kEditFace = 0x000078, kEditText = 0x00006E;
// Height in pixels of the border picture tiled along the lower edge.
constexpr int kBottomStrip = 3;
constexpr int kFirstPatternStatic = 1134, kLastPatternStatic = 1136;

}  // namespace

// The caller's flags are kept and extended: without OFN_ENABLETEMPLATE the system would ignore the
// template name set below.
TGrabDlg::TGrabDlg(BOOL open, const char* default_ext, const char* file_name, DWORD flags, const char* filter,
                   CWnd* parent)
    : TFileDialog(open, default_ext, file_name, flags | OFN_EXPLORER | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK, filter,
                  parent) {
    m_ofn.lpTemplateName = kTemplate;
}

// Every id except the source size loads the stored custom size, so a table size leaves that in the
// hidden fields. Without settings the two values stay as they are.
void TGrabDlg::LoadValuesFor(int id) {
    if (id == kSourceSize) {
        _width = _source_width, _height = _source_height;
    } else if (Settings* settings = GetSettings()) {
        _width = settings->GetFrameGrabCustomWidth(), _height = settings->GetFrameGrabCustomHeight();
    }
}

BOOL TGrabDlg::OnInitDialog() {
    TFileDialog::OnInitDialog();
    Settings* settings = GetSettings();
    _chosen = settings ? settings->GetFrameGrabResolution() : kSourceSize;
    LoadValuesFor(_chosen);

    int selected = -1;
    for (const TableSize& size : kSizes) {
        char text[32];
        std::snprintf(text, sizeof text, "%d x %d", size.width, size.height);
        const int index = static_cast<int>(SendDlgItemMessage(kSizeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
        SendDlgItemMessage(kSizeCombo, CB_SETITEMDATA, static_cast<WPARAM>(index), size.id);
        // A stored custom size that equals a table row is shown as that row: custom 800 x 600
        // selects id 2. Setting _chosen here also stops later rows from matching as custom.
        if (size.id == _chosen || (_chosen == kCustom && size.width == _width && size.height == _height)) {
            selected = index;
            _chosen = size.id;
        }
    }
    const std::string source_text = AString::LoadResourceString(ids::kGrabSourceSize);
    int index = static_cast<int>(
        SendDlgItemMessage(kSizeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(source_text.c_str())));
    // The id travels as item data, so later code never depends on the position of an entry in the
    // list.
    SendDlgItemMessage(kSizeCombo, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(kSourceSize));
    if (_chosen == kSourceSize) selected = index;
    const std::string custom_text = AString::LoadResourceString(ids::kGrabCustomSize);
    index = static_cast<int>(
        SendDlgItemMessage(kSizeCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(custom_text.c_str())));
    SendDlgItemMessage(kSizeCombo, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(kCustom));
    // Reached for a custom size outside the table or a stored id that matches no entry. index
    // still refers to the custom entry, which was added last.
    if (selected < 0) {
        selected = index;
        _chosen = kCustom;
    }
    SendDlgItemMessage(kSizeCombo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    // CB_SETCURSEL sends no notification to the parent, so the fields are updated by a direct
    // call.
    ShowSizeFields();
    return TRUE;
}

// The source size is shown but cannot be edited, a custom size can be, and for a table size the
// fields are hidden because the entry already names the numbers.
void TGrabDlg::ShowSizeFields() {
    const bool shown = _chosen == kCustom || _chosen == kSourceSize;
    for (const int id : {kWidthEdit, kHeightEdit, kSizeLabel}) {
        CWnd* control = GetDlgItem(id);
        if (!control) continue;
        control->ShowWindow(shown ? SW_SHOW : SW_HIDE);
        control->EnableWindow(_chosen == kCustom);
    }
    ShowValues();
}

void TGrabDlg::ShowValues() {
    SetDlgItemInt(kWidthEdit, static_cast<UINT>(_width), TRUE);
    SetDlgItemInt(kHeightEdit, static_cast<UINT>(_height), TRUE);
}

// Acts only while the window exists and the custom entry is chosen, since in the other cases the
// fields hold nothing the user typed. A field that is empty or not a number clears read, and the
// former value stays: with "abc" as width and 480 as height, only _height changes.
void TGrabDlg::ReadValues() {
    if (!m_hWnd || _chosen != kCustom) return;
    BOOL read = FALSE;
    const int width = static_cast<int>(GetDlgItemInt(kWidthEdit, &read, TRUE));
    if (read) _width = width;
    const int height = static_cast<int>(GetDlgItemInt(kHeightEdit, &read, TRUE));
    if (read) _height = height;
}

BOOL TGrabDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    const int id = LOWORD(wparam);
    const UINT code = HIWORD(wparam);
    if (id == kSizeCombo && code == CBN_SELENDOK) {
        ReadValues();
        // No selection gives a negative index, and the choice then stays as it was.
        const int index = static_cast<int>(SendDlgItemMessage(kSizeCombo, CB_GETCURSEL));
        if (index >= 0) {
            _chosen = static_cast<int>(SendDlgItemMessage(kSizeCombo, CB_GETITEMDATA, static_cast<WPARAM>(index)));
            // A table size leaves _width and _height alone; GetGrabSize takes its numbers from
            // kSizes instead.
            if (_chosen == kCustom || _chosen == kSourceSize) LoadValuesFor(_chosen);
            ShowSizeFields();
        }
        return TRUE;
    }
    // A typed size is taken over when the focus leaves its field; OnFileChosen reads once more,
    // for a field that still has the focus.
    if ((id == kWidthEdit || id == kHeightEdit) && code == EN_KILLFOCUS) {
        ReadValues();
        return TRUE;
    }
    return TFileDialog::OnCommand(wparam, lparam);
}

// The custom size is written only when it is the choice, so picking a table size or the source
// size leaves the remembered one intact. For id 3 the result is 1024 x 768.
void TGrabDlg::GetGrabSize(int& width, int& height) {
    Settings* settings = GetSettings();
    if (settings) settings->SetFrameGrabResolution(_chosen);
    if (_chosen == kCustom) {
        width = _width, height = _height;
        if (settings) {
            settings->SetFrameGrabCustomWidth(_width);
            settings->SetFrameGrabCustomHeight(_height);
        }
    } else if (_chosen == kSourceSize) {
        width = _source_width, height = _source_height;
    } else {
        for (const TableSize& size : kSizes)
            if (size.id == _chosen) width = size.width, height = size.height;
    }
}

// Colour messages must return a brush that outlives the call, so the brushes are members, created
// on first need and reused for the life of the window.
LRESULT TGrabDlg::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_ERASEBKGND: {
            CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wparam));
            if (!dc) break;
            CRect client;
            GetClientRect(&client);
            const Dib& background = TDialog::GetBackgroundDib();
            if (background.IsValid()) background.DrawTiled(dc, &client);
            const Dib& bottom = TDialog::GetBottomBorderDib();
            if (bottom.IsValid()) {
                const RECT strip{client.left, client.bottom - kBottomStrip, client.right, client.bottom};
                bottom.DrawTiled(dc, &strip);
            }
            // A nonzero result tells Windows that the background is done, so nothing is painted
            // over it.
            return 1;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX: {
            Ui* ui = GetUi();
            if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wparam))) {
                dc->SetTextColor(ui->ColorOf(kEditText));
                dc->SetBkColor(ui->ColorOf(kEditFace));
            }
            if (!_edit_brush) _edit_brush = new CBrush(ui->ColorOf(kEditFace));
            return reinterpret_cast<LRESULT>(_edit_brush->m_hObject);
        }
        case WM_CTLCOLORSTATIC: {
            if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wparam))) dc->SetBkMode(TRANSPARENT);
            const int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lparam));
            // Controls 1134 to 1136 get a brush made from the background picture; with no valid
            // picture they fall through to the hollow brush like other static controls.
            if (id >= kFirstPatternStatic && id <= kLastPatternStatic) {
                // Displays here are never palette-based: the dialog's picture shows through.
                const Dib& background = TDialog::GetBackgroundDib();
                if (!_pattern && background.IsValid()) {
                    XBitmap picture(background);
                    _pattern = new CBrush;
                    // GDI keeps its own copy of the pattern, so the local bitmap may end with this
                    // block.
                    _pattern->CreatePatternBrush(&picture);
                }
                if (_pattern) return reinterpret_cast<LRESULT>(_pattern->m_hObject);
            }
            // The hollow brush paints nothing, and together with the transparent text mode it lets
            // the dialog's background show behind the label.
            if (!_hollow) {
                _hollow = new CBrush;
                _hollow->CreateStockObject(NULL_BRUSH);
            }
            return reinterpret_cast<LRESULT>(_hollow->m_hObject);
        }
        // This is the last message a window gets, so no control can ask for a brush afterwards.
        // The pointers are cleared so that a new window would build its brushes afresh. The base
        // class still receives the message.
        case WM_NCDESTROY:
            delete _edit_brush;
            delete _hollow;
            delete _pattern;
            _edit_brush = _hollow = _pattern = nullptr;
            break;
        default:
            break;
    }
    return TFileDialog::WindowProc(message, wparam, lparam);
}

}  // namespace fw
