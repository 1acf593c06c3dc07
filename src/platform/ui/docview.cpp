// Document and view: one document type, its frame and view, the standard file commands and
// the recent-file list.

#include "platform/ui/docview.h"

#include <algorithm>
#include <vector>

#include <QWidget>

#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/system/registry.h"
#include "platform/ui/dialog.h"
#include "platform/ui/print.h"
#include "platform/ui/window_record.h"

namespace fw::ui {
int MenuBarHeight(HWND hwnd);
void UpdateMenuEntries(HMENU menu, CCmdTarget* target);
void RebuildMenuBar(HWND hwnd);
}  // namespace fw::ui

namespace {

std::string FileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr const char* kUntitled = "Untitled";

}  // namespace

// --- Document -----------------------------------------------------------------------------

CDocument::CDocument() : _title(kUntitled) {}

CDocument::~CDocument() {
    for (CView* view : _views) view->_document = nullptr;
}

void CDocument::SetPathName(const std::string& path, BOOL add_to_recent) {
    _path = path;
    SetTitle(path.empty() ? std::string(kUntitled) : FileNameOf(path));
    if (add_to_recent && !path.empty() && AfxGetApp()) AfxGetApp()->AddToRecentFileList(path);
}

namespace {

// The caption of the window a view lies in, after its document's title changed.
void RetitleTopWindow(CView* view, const std::string& title) {
    CWnd* top = view->GetTopLevelParent();
    if (auto* frame = dynamic_cast<CFrameWnd*>(top); frame && frame->m_hWnd) {
        frame->OnUpdateFrameTitle(TRUE);
    } else if (top && top->m_hWnd) {
        const std::string app = AfxGetApp() ? AfxGetApp()->m_pszAppName : std::string();
        top->SetWindowText(app.empty() ? title : title + " - " + app);
    }
}

}  // namespace

void CDocument::SetTitle(const std::string& title) {
    _title = title;
    if (fw::UiStarted() && !fw::IsUiThread()) {
        // A document changed on another thread (a title loaded to be drawn on a graph's thread)
        // renames its windows once the UI thread's loop turns: a caption read or written from here
        // waits for the UI thread, which may itself be waiting for a lock this thread holds.
        std::vector<HWND> views;
        for (CView* view : _views)
            if (view->m_hWnd) views.push_back(view->m_hWnd);
        if (!views.empty())
            fw::RunOnUiThread([views, title] {
                for (HWND hwnd : views)
                    if (auto* view = dynamic_cast<CView*>(CWnd::FromHandlePermanent(hwnd))) RetitleTopWindow(view, title);
            });
        return;
    }
    for (CView* view : _views) RetitleTopWindow(view, title);
}

void CFrameWnd::OnUpdateFrameTitle(BOOL) {
    CDocument* document = GetActiveDocument();
    if (!document) return;
    const std::string app = AfxGetApp() ? AfxGetApp()->m_pszAppName : std::string();
    const std::string& title = document->GetTitle();
    SetWindowText(app.empty() ? title : title + " - " + app);
}

void CDocument::SetModifiedFlag(BOOL modified) { _modified = modified != FALSE; }

void CDocument::DeleteContents() {}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    _path.clear();
    SetTitle(kUntitled);
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument() {
    DeleteContents();
    SetModifiedFlag(FALSE);
}

BOOL CDocument::SaveModified() {
    if (!_modified) return TRUE;
    const std::string name = _path.empty() ? _title : FileNameOf(_path);
    const int answer = AfxMessageBox("Save changes to " + name + "?", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return FALSE;
    if (answer == IDYES) return DoFileSave();
    return TRUE;
}

BOOL CDocument::CanCloseFrame(CFrameWnd*) { return SaveModified(); }

BOOL CDocument::DoFileSave() { return DoSave(_path, TRUE); }

BOOL CDocument::DoSave(const std::string& path, BOOL replace) {
    std::string target = path;
    if (target.empty()) {
        auto& documents = fw::Documents();
        if (!documents.choose_path) return FALSE;
        target = documents.choose_path(true, _path.empty() ? _title : _path);
        if (target.empty()) return FALSE;
    }
    // A failed save keeps the document modified and its old name.
    if (!OnSaveDocument(target)) return FALSE;
    if (replace) SetPathName(target);
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::AddView(CView* view) {
    if (!view || std::find(_views.begin(), _views.end(), view) != _views.end()) return;
    _views.push_back(view);
    view->_document = this;
}

void CDocument::RemoveView(CView* view) {
    std::erase(_views, view);
    if (view && view->_document == this) view->_document = nullptr;
}

void CDocument::UpdateAllViews(CView* sender, LPARAM hint, void* hint_object) {
    for (CView* view : std::vector<CView*>(_views)) {
        if (view != sender) view->OnUpdate(sender, hint, hint_object);
    }
}

BOOL CDocument::OnCmdMsg(UINT id, int code, void* extra) {
    if (CCmdTarget::OnCmdMsg(id, code, extra)) return TRUE;
    if (code == CN_COMMAND) {
        if (id == ID_FILE_SAVE) {
            DoFileSave();
            return TRUE;
        }
        if (id == ID_FILE_SAVE_AS) {
            DoSave({}, TRUE);
            return TRUE;
        }
    }
    return FALSE;
}

// --- Views --------------------------------------------------------------------------------

CView::~CView() {
    if (_document) _document->RemoveView(this);
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, void*) { Invalidate(TRUE); }

void CView::OnActivateView(BOOL, CView*, CView*) {}

void CView::OnPrepareDC(CDC*) {}

BOOL CView::OnCmdMsg(UINT id, int code, void* extra) {
    if (CWnd::OnCmdMsg(id, code, extra)) return TRUE;
    if (code == CN_COMMAND && (id == ID_FILE_PRINT || id == ID_FILE_PRINT_DIRECT || id == ID_FILE_PRINT_PREVIEW)) {
        if (id == ID_FILE_PRINT_PREVIEW)
            OnFilePrintPreview();
        else
            OnFilePrint();
        return TRUE;
    }
    return _document ? _document->OnCmdMsg(id, code, extra) : FALSE;
}

void CView::OnPaint() {
    CPaintDC dc(this);
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

int CView::OnCreate(CREATESTRUCT* cs) { return CWnd::OnCreate(cs); }

BOOL CView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}

void CView::OnPrint(CDC* dc, CPrintInfo*) { OnDraw(dc); }

void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

BOOL CView::DoPreparePrinting(CPrintInfo* info) {
    if (info->Printer()) return TRUE;  // the preview's printer
    auto printer = std::make_unique<CPrinterDC>();
    const BOOL ready = !info->output_file.empty() ? printer->CreateForFile(info->output_file)
                                                  : printer->CreateFromDialog(info);
    if (!ready) return FALSE;
    info->SetPrinter(std::move(printer));
    return TRUE;
}

BOOL CView::PrintDocument(CPrintInfo* info) {
    CPrinterDC* dc = info->Printer();
    if (!dc) return FALSE;
    std::string name = _document ? _document->GetTitle() : std::string();
    if (name.empty() && _document) name = _document->GetPathName();
    OnBeginPrinting(dc, info);
    if (dc->StartDoc(name) <= 0) {
        OnEndPrinting(dc, info);
        return FALSE;
    }
    bool failed = false;
    const CSize page = dc->PageSize();
    for (UINT number = info->GetFromPage(); number <= info->GetToPage(); ++number) {
        info->m_nCurPage = number;
        info->m_rectDraw.SetRect(0, 0, page.cx, page.cy);
        // With an unknown page count the view decides after each page; by default one is printed.
        if (info->GetMaxPage() == 0xFFFF && number > info->GetFromPage()) info->m_bContinuePrinting = FALSE;
        if (!info->m_bContinuePrinting) break;
        if (dc->StartPage() <= 0) {
            failed = true;
            break;
        }
        OnPrepareDC(dc);
        OnPrint(dc, info);
        if (dc->EndPage() <= 0) {
            failed = true;
            break;
        }
    }
    failed = failed ? (dc->AbortDoc(), true) : dc->EndDoc() <= 0;
    OnEndPrinting(dc, info);
    return failed ? FALSE : TRUE;
}

void CView::OnFilePrint() {
    CPrintInfo info;
    if (OnPreparePrinting(&info)) PrintDocument(&info);
}

void CView::OnFilePrintPreview() {
    RunPrintPreview([this](CPrinterDC* printer) {
        CPrintInfo info;
        info.m_bPreview = TRUE;
        info.UsePrinter(printer);
        if (OnPreparePrinting(&info)) PrintDocument(&info);
    });
}

void CView::PostNcDestroy() { delete this; }

void CScrollView::SetScrollSizes(const SIZE& total, const SIZE& page, const SIZE& line) {
    _total = total;
    _page = page;
    _line = line;
    UpdateBars();
}

CPoint CScrollView::GetScrollPosition() const { return _position; }

void CScrollView::ScrollToPosition(POINT position) {
    CRect client;
    GetClientRect(&client);
    const int max_x = std::max(0, static_cast<int>(_total.cx) - client.Width());
    const int max_y = std::max(0, static_cast<int>(_total.cy) - client.Height());
    const CPoint next(std::clamp<int>(position.x, 0, max_x), std::clamp<int>(position.y, 0, max_y));
    if (next == _position) return;
    _position = next;
    UpdateBars();
    Invalidate(TRUE);
}

BOOL CScrollView::PreCreateWindow(CREATESTRUCT& cs) {
    cs.style |= static_cast<LONG>(WS_HSCROLL | WS_VSCROLL);
    return CView::PreCreateWindow(cs);
}

void CScrollView::OnPrepareDC(CDC* dc) { dc->SetViewportOrg(-_position.x, -_position.y); }

void CScrollView::UpdateBars() {
    // The bars are chosen from the room the view has without them: a bar shows only when the extent
    // does not fit that room, or no longer fits once the other bar takes its part of it.
    CRect client, outer;
    GetClientRect(&client);
    GetWindowRect(&outer);
    const int thickness = ::GetSystemMetrics(SM_CXVSCROLL);
    const int width = client.Width() + (outer.Width() - client.Width() == thickness ? thickness : 0);
    const int height = client.Height() + (outer.Height() - client.Height() == thickness ? thickness : 0);
    bool horizontal = _total.cx > width, vertical = _total.cy > height;
    if (horizontal && !vertical) vertical = _total.cy > height - thickness;
    if (vertical && !horizontal) horizontal = _total.cx > width - thickness;
    const SIZE page{width - (vertical ? thickness : 0), height - (horizontal ? thickness : 0)};
    for (int bar : {SB_HORZ, SB_VERT}) {
        SCROLLINFO info;
        info.fMask = SIF_ALL;
        info.nMin = 0;
        info.nMax = (bar == SB_HORZ ? _total.cx : _total.cy) - 1;
        info.nPage = static_cast<UINT>(std::max<LONG>(0, bar == SB_HORZ ? page.cx : page.cy));
        info.nPos = bar == SB_HORZ ? _position.x : _position.y;
        ::SetScrollInfo(m_hWnd, bar, &info, TRUE);
    }
}

void CScrollView::ScrollBy(int dx, int dy) { ScrollToPosition(CPoint(_position.x + dx, _position.y + dy)); }

namespace {

int ScrollStep(UINT code, UINT pos, int current, int line, int page) {
    switch (static_cast<int>(code)) {
        case SB_LINEUP: return -line;
        case SB_LINEDOWN: return line;
        case SB_PAGEUP: return -page;
        case SB_PAGEDOWN: return page;
        case SB_TOP: return -current;
        case SB_BOTTOM: return 1 << 28;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: return static_cast<int>(pos) - current;
        default: return 0;
    }
}

}  // namespace

void CScrollView::OnHScroll(UINT code, UINT pos, CScrollBar*) {
    CRect client;
    GetClientRect(&client);
    const int line = _line.cx > 0 ? _line.cx : std::max(1, static_cast<int>(_total.cx) / 100);
    const int page = _page.cx > 0 ? _page.cx : client.Width();
    ScrollBy(ScrollStep(code, pos, _position.x, line, page), 0);
}

void CScrollView::OnVScroll(UINT code, UINT pos, CScrollBar*) {
    CRect client;
    GetClientRect(&client);
    const int line = _line.cy > 0 ? _line.cy : std::max(1, static_cast<int>(_total.cy) / 100);
    const int page = _page.cy > 0 ? _page.cy : client.Height();
    ScrollBy(0, ScrollStep(code, pos, _position.y, line, page));
}

void CScrollView::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    ScrollToPosition(_position);
    UpdateBars();
}

BOOL CScrollView::OnMouseWheel(UINT, short delta, CPoint) {
    const int line = _line.cy > 0 ? _line.cy : std::max(1, static_cast<int>(_total.cy) / 100);
    ScrollBy(0, -delta / 120 * 3 * line);
    return TRUE;
}

// --- Frame --------------------------------------------------------------------------------

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::LoadFrame(UINT id, DWORD style, CWnd* parent) {
    const std::string title = AfxGetApp() ? AfxGetApp()->m_pszAppName : std::string();
    const int w = std::min(1024, ::GetSystemMetrics(SM_CXSCREEN));
    const int h = std::min(720, ::GetSystemMetrics(SM_CYSCREEN));
    const RECT rect{(::GetSystemMetrics(SM_CXSCREEN) - w) / 2, (::GetSystemMetrics(SM_CYSCREEN) - h) / 2, 0, 0};
    RECT placed = rect;
    placed.right = placed.left + w;
    placed.bottom = placed.top + h;
    if (!CreateEx(0, WC_DEFAULT, title.c_str(), style & ~WS_VISIBLE, placed, parent, 0)) return FALSE;
    if (_menu.LoadMenu(id)) SetMenu(&_menu);
    if (HACCEL table = ::LoadAccelerators(id)) m_hAccelTable = table;
    return TRUE;
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
    CView* old = _active_view;
    if (old == view) return;
    _active_view = view;
    if (notify) {
        if (old) old->OnActivateView(FALSE, view, old);
        if (view) view->OnActivateView(TRUE, view, old);
    }
}

CDocument* CFrameWnd::GetActiveDocument() { return _active_view ? _active_view->GetDocument() : nullptr; }

void CFrameWnd::RecalcLayout(BOOL) {
    CRect client;
    GetClientRect(&client);
    client.top += fw::ui::MenuBarHeight(m_hWnd);
    CWnd* pane = _active_view ? static_cast<CWnd*>(_active_view) : GetDlgItem(static_cast<int>(AFX_IDW_PANE_FIRST));
    if (pane && pane->m_hWnd) pane->MoveWindow(client.left, client.top, client.Width(), std::max(0, client.Height()));
}

void CFrameWnd::SetMessageText(const std::string& text) { _message_text = text; }

void CFrameWnd::UpdateMenuEntries(CMenu* menu) {
    if (menu) fw::ui::UpdateMenuEntries(menu->m_hMenu, this);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
    if (m_hAccelTable && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        return ::TranslateAccelerator(m_hWnd, m_hAccelTable, msg) ? TRUE : FALSE;
    }
    return FALSE;
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra) {
    if (_active_view && _active_view->OnCmdMsg(id, code, extra)) return TRUE;
    if (CWnd::OnCmdMsg(id, code, extra)) return TRUE;
    return AfxGetApp() ? AfxGetApp()->OnCmdMsg(id, code, extra) : FALSE;
}

int CFrameWnd::OnCreate(CREATESTRUCT* cs) { return CWnd::OnCreate(cs); }

void CFrameWnd::OnClose() {
    if (CDocument* document = GetActiveDocument(); document && !document->CanCloseFrame(this)) return;
    const bool main = AfxGetApp() && AfxGetApp()->m_pMainWnd == this;
    DestroyWindow();
    if (main) ::PostQuitMessage(0);
}

void CFrameWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    fw::ui::RebuildMenuBar(m_hWnd);
    RecalcLayout();
}

// A frame that is given the focus hands it on to its active view, which takes the keys.
void CFrameWnd::OnSetFocus(CWnd* old) {
    if (_active_view && _active_view->m_hWnd && ::IsChild(m_hWnd, _active_view->m_hWnd)) {
        _active_view->SetFocus();
        return;
    }
    CWnd::OnSetFocus(old);
}

void CFrameWnd::OnInitMenuPopup(CMenu* popup, UINT, BOOL system) {
    if (!system) UpdateMenuEntries(popup);
}

void CFrameWnd::PostNcDestroy() {
    if (AfxGetApp() && AfxGetApp()->m_pMainWnd == this) AfxGetApp()->m_pMainWnd = nullptr;
    if (auto* doc_template = dynamic_cast<CSingleDocTemplate*>(fw::Documents().Template()); doc_template && doc_template->GetFrame() == this) {
        doc_template->CloseAllDocuments(FALSE);
    }
    delete this;
}

// --- Recent files -------------------------------------------------------------------------

CRecentFileList::CRecentFileList(UINT base_id, const std::string& section, const std::string& entry_format, int size)
    : _base_id(base_id), _section(section), _entry_format(entry_format), _size(std::clamp(size, 1, 16)) {}

void CRecentFileList::Add(const std::string& path) {
    if (path.empty()) return;
    std::erase(_files, path);
    _files.insert(_files.begin(), path);
    if (static_cast<int>(_files.size()) > _size) _files.resize(static_cast<std::size_t>(_size));
}

void CRecentFileList::Remove(int index) {
    if (index >= 0 && index < static_cast<int>(_files.size())) _files.erase(_files.begin() + index);
}

namespace {

std::string RecentKey(const std::string& section) {
    const std::string app = AfxGetApp() && !AfxGetApp()->m_pszAppName.empty() ? AfxGetApp()->m_pszAppName : "Framewell";
    return "Software\\" + app + "\\" + section;
}

std::string EntryName(const std::string& format, int index) {
    char name[64];
    std::snprintf(name, sizeof(name), format.find("%d") != std::string::npos ? format.c_str() : "File%d", index);
    return name;
}

}  // namespace

void CRecentFileList::ReadList() {
    _files.clear();
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, RecentKey(_section).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    for (int i = 1; i <= _size; ++i) {
        std::vector<BYTE> buffer(4096);
        DWORD size = static_cast<DWORD>(buffer.size());
        DWORD type = 0;
        LONG result = RegQueryValueEx(key, EntryName(_entry_format, i).c_str(), nullptr, &type, buffer.data(), &size);
        if (result == ERROR_MORE_DATA) {
            buffer.resize(size);
            result = RegQueryValueEx(key, EntryName(_entry_format, i).c_str(), nullptr, &type, buffer.data(), &size);
        }
        if (result != ERROR_SUCCESS || type != REG_SZ) continue;
        std::string path(reinterpret_cast<const char*>(buffer.data()), size);
        while (!path.empty() && path.back() == 0) path.pop_back();
        if (!path.empty()) _files.push_back(path);
    }
    RegCloseKey(key);
}

void CRecentFileList::WriteList() const {
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, RecentKey(_section).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                       nullptr, &key, nullptr) != ERROR_SUCCESS) {
        fw::TracePrintf("CRecentFileList - the recent files cannot be stored\n");
        return;
    }
    for (int i = 1; i <= _size; ++i) {
        const std::string name = EntryName(_entry_format, i);
        if (i <= static_cast<int>(_files.size())) {
            const std::string& path = _files[static_cast<std::size_t>(i - 1)];
            RegSetValueEx(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()), static_cast<DWORD>(path.size() + 1));
        } else {
            RegDeleteValue(key, name.c_str());
        }
    }
    RegCloseKey(key);
}

std::string CRecentFileList::DisplayName(std::size_t index) const {
    const std::string& path = _files[index];
    const std::string name = FileNameOf(path);
    const bool shared = std::any_of(_files.begin(), _files.end(),
                                    [&](const std::string& other) { return other != path && FileNameOf(other) == name; });
    if (!shared) return name;
    // Two files of one name are told apart by their folders: the nearest, and as many more as fit.
    if (path.size() <= kDisplayLength) return path;
    std::string shown = name;
    std::size_t end = path.size() - name.size();  // just past the slash before what is shown
    while (end > 1) {
        const std::size_t slash = path.rfind('/', end - 2);
        const std::size_t from = slash == std::string::npos ? 0 : slash + 1;
        const std::string longer = path.substr(from, end - from) + shown;
        if (shown != name && longer.size() + 4 > kDisplayLength) break;
        shown = longer;
        if (slash == std::string::npos) return shown;
        end = from;
    }
    return end <= 1 ? "/" + shown : ".../" + shown;
}

void CRecentFileList::UpdateMenu(CCmdUI* ui) {
    if (!ui || !ui->m_pMenu) {
        if (ui) ui->Enable(!_files.empty());
        return;
    }
    CMenu* menu = ui->m_pMenu;
    // The old entries go, the current ones take their place.
    for (UINT id = _base_id; id < _base_id + static_cast<UINT>(_size); ++id) menu->DeleteMenu(id, MF_BYCOMMAND);
    if (_files.empty()) {
        menu->InsertMenu(ui->m_nIndex, MF_BYPOSITION | MF_STRING | MF_GRAYED, _base_id, "No recent files");
        return;
    }
    for (std::size_t i = 0; i < _files.size(); ++i) {
        std::string text = "&";
        text += std::to_string(i + 1);
        text += ' ';
        text += DisplayName(i);
        menu->InsertMenu(ui->m_nIndex + static_cast<UINT>(i), MF_BYPOSITION | MF_STRING, _base_id + static_cast<UINT>(i), text);
    }
}

// --- Templates ----------------------------------------------------------------------------

CDocTemplate::CDocTemplate(UINT resource_id, DocumentFactory document, FrameFactory frame, ViewFactory view)
    : _resource_id(resource_id), _make_document(std::move(document)), _make_frame(std::move(frame)), _make_view(std::move(view)) {}

CDocTemplate::~CDocTemplate() = default;

CFrameWnd* CDocTemplate::LoadNewFrame() {
    auto frame = _make_frame ? _make_frame() : std::make_unique<CFrameWnd>();
    if (!frame || !frame->LoadFrame(_resource_id)) {
        fw::TracePrintf("CDocTemplate - the frame cannot be made\n");
        return nullptr;
    }
    return frame.release();  // the frame deletes itself with its window
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* document, CFrameWnd*) {
    CFrameWnd* raw = LoadNewFrame();
    if (!raw) return nullptr;
    auto view = _make_view ? _make_view() : nullptr;
    if (view) {
        CRect client;
        raw->GetClientRect(&client);
        CView* view_raw = view.release();  // the view deletes itself with its window
        if (!view_raw->CreateEx(0, WC_DEFAULT, "", WS_CHILD | WS_VISIBLE, client, raw, AFX_IDW_PANE_FIRST)) {
            delete view_raw;
        } else {
            document->AddView(view_raw);
            raw->SetActiveView(view_raw);
        }
    }
    raw->RecalcLayout();
    return raw;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* document, BOOL make_visible) {
    frame->SetWindowText(document->GetTitle());
    for (CView* view : std::vector<CView*>(document->Views())) view->OnInitialUpdate();
    if (make_visible && !frame->IsWindowVisible()) frame->ShowWindow(SW_SHOW);
}

CSingleDocTemplate::~CSingleDocTemplate() {
    if (_frame && _frame->m_hWnd) _frame->DestroyWindow();
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const std::string& path, BOOL make_visible) {
    if (_document && !_document->SaveModified()) return nullptr;
    auto fresh = _make_document ? _make_document() : nullptr;
    if (!fresh) return nullptr;
    fresh->_template = this;
    if (path.empty()) {
        if (!fresh->OnNewDocument()) return nullptr;
    } else if (!fresh->OnOpenDocument(path)) {
        // The document that was open stays open.
        return nullptr;
    }
    if (_document) {
        for (CView* view : std::vector<CView*>(_document->Views())) {
            _document->RemoveView(view);
            fresh->AddView(view);
        }
        _document->OnCloseDocument();
    }
    _document = std::move(fresh);
    if (!_frame) {
        _frame = MakeFrame(_document.get());
        if (!_frame) return nullptr;
        if (AfxGetApp() && !AfxGetApp()->m_pMainWnd) AfxGetApp()->m_pMainWnd = _frame;
    }
    _document->SetPathName(path, !path.empty());
    _document->SetModifiedFlag(FALSE);
    for (CView* view : std::vector<CView*>(_document->Views())) view->OnInitialUpdate();
    if (make_visible && !_frame->IsWindowVisible()) _frame->ShowWindow(SW_SHOW);
    return _document.get();
}

void CSingleDocTemplate::CloseAllDocuments(BOOL) {
    if (_document) {
        for (CView* view : std::vector<CView*>(_document->Views())) _document->RemoveView(view);
        _document->OnCloseDocument();
        _document.reset();
    }
    _frame = nullptr;
}

BOOL CSingleDocTemplate::SaveAllModified() { return _document ? _document->SaveModified() : TRUE; }

namespace fw {

void DocManager::SetTemplate(std::unique_ptr<CDocTemplate> doc_template) { _template = std::move(doc_template); }

void DocManager::EnableRecentFiles(int size) {
    _recent = std::make_unique<CRecentFileList>(ID_FILE_MRU_FILE1, "Recent File List", "File%d", size);
    _recent->ReadList();
}

CDocument* DocManager::OpenDocumentFile(const std::string& path) {
    return _template ? _template->OpenDocumentFile(path) : nullptr;
}

BOOL DocManager::SaveAllModified() { return _template ? _template->SaveAllModified() : TRUE; }

DocManager& Documents() {
    static DocManager manager;
    return manager;
}

}  // namespace fw
