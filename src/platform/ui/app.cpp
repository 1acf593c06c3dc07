// The application object: start-up of the windowing system, the message loop and idle work.

#include "platform/ui/app.h"

#include <algorithm>

#include "platform/ui/dialog.h"
#include "platform/ui/docview.h"
#include "platform/ui/system_events.h"
#include "platform/ui/window_record.h"

namespace {
CWinApp* g_app = nullptr;

// Brings the interface elements of the main window's command route up to date when idle.
void UpdateIdleElements(CWinApp* app) {
    CWnd* main = app->m_pMainWnd;
    if (!main || !main->m_hWnd) return;
    main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE);
}
}  // namespace

CWinApp::CWinApp(const char* app_name) : m_pszAppName(app_name ? app_name : "") { g_app = this; }

CWinApp::~CWinApp() {
    if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

BOOL CWinApp::Start(int argc, char** argv) {
    if (!fw::StartUi(argc, argv)) return FALSE;
    if (!m_systemEvents) m_systemEvents = std::make_unique<fw::ui::SystemEventWatch>();
    m_args.clear();
    for (int i = 1; i < argc; ++i) m_args.emplace_back(argv[i]);
    return InitInstance();
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

int CWinApp::Run() {
    long idle_count = 0;
    int exit_code = 0;
    for (;;) {
        MSG msg;
        if (::PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            idle_count = 0;
            if (!fw::PumpMessage()) {
                ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
                exit_code = static_cast<int>(msg.wParam);
                break;
            }
            continue;
        }
        if (OnIdle(idle_count++)) continue;
        idle_count = 0;
        if (!fw::PumpMessage()) {
            ::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
            exit_code = static_cast<int>(msg.wParam);
            break;
        }
    }
    const int result = ExitInstance();
    return result ? result : exit_code;
}

BOOL CWinApp::OnIdle(long count) {
    if (count == 0) UpdateIdleElements(this);
    return FALSE;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) {
    // From the window the message is for up to its top-level window, then the main window.
    bool main_seen = false, dialog_seen = false;
    for (HWND h = msg->hwnd; h; h = ::GetParent(h)) {
        CWnd* wnd = CWnd::FromHandlePermanent(h);
        if (wnd && m_pMainWnd && wnd == m_pMainWnd) main_seen = true;
        if (wnd && wnd->PreTranslateMessage(msg)) return TRUE;
        // A dialog's keys go to its controls, not to the accelerators of the window that owns it.
        if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && EndsKeyWalk(h)) {
            dialog_seen = true;
            break;
        }
    }
    if (!main_seen && !dialog_seen && m_pMainWnd && m_pMainWnd->m_hWnd && ::IsWindow(m_pMainWnd->m_hWnd)) {
        // A modal dialog's messages do not reach the main window's accelerators.
        const HWND active = ::GetActiveWindow();
        if (!active || active == m_pMainWnd->m_hWnd) return m_pMainWnd->PreTranslateMessage(msg);
    }
    return FALSE;
}

BOOL CWinApp::OnCmdMsg(UINT id, int code, void* extra) {
    if (CCmdTarget::OnCmdMsg(id, code, extra)) return TRUE;
    // The standard file commands.
    auto& documents = fw::Documents();
    if (code == CN_COMMAND) {
        if (id == ID_FILE_NEW && documents.Template()) {
            documents.OpenDocumentFile({});
            return TRUE;
        }
        if (id == ID_FILE_OPEN && documents.Template() && documents.choose_path) {
            const std::string path = documents.choose_path(false, {});
            if (!path.empty()) OpenDocumentFile(path);
            return TRUE;
        }
        if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST && documents.RecentFiles()) {
            const auto& files = documents.RecentFiles()->Files();
            const std::size_t index = id - ID_FILE_MRU_FILE1;
            if (index < files.size()) {
                const std::string path = files[index];
                if (!OpenDocumentFile(path)) RemoveFromRecentFileList(path);
            }
            return TRUE;
        }
        if (id == ID_APP_EXIT) {
            if (documents.SaveAllModified() && m_pMainWnd && m_pMainWnd->m_hWnd) {
                m_pMainWnd->DestroyWindow();
                ::PostQuitMessage(0);
            }
            return TRUE;
        }
    } else if (code == CN_UPDATE_COMMAND_UI && id == ID_FILE_MRU_FILE1 && documents.RecentFiles()) {
        // The first entry stands for the list: the others are put in with it.
        documents.RecentFiles()->UpdateMenu(static_cast<CCmdUI*>(extra));
        return TRUE;
    } else if (code == CN_UPDATE_COMMAND_UI && id == ID_APP_EXIT && extra) {
        // The program can always be left: an entry that a busy time greyed is enabled again.
        static_cast<CCmdUI*>(extra)->Enable(TRUE);
        return TRUE;
    }
    return FALSE;
}

CDocument* CWinApp::OpenDocumentFile(const std::string& path) { return fw::Documents().OpenDocumentFile(path); }

void CWinApp::AddToRecentFileList(const std::string& path) {
    if (auto* recent = fw::Documents().RecentFiles()) {
        recent->Add(path);
        recent->WriteList();
    }
}

void CWinApp::RemoveFromRecentFileList(const std::string& path) {
    auto* recent = fw::Documents().RecentFiles();
    if (!recent) return;
    const auto& files = recent->Files();
    const auto found = std::find(files.begin(), files.end(), path);
    if (found == files.end()) return;
    recent->Remove(static_cast<int>(found - files.begin()));
    recent->WriteList();
}
