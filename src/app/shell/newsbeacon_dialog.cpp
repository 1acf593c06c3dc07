#include "app/shell/newsbeacon_dialog.h"

#include <mutex>
#include <thread>

#include "app/foundation/astring.h"
#include "platform/object/trace.h"
#include "platform/system/internet.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

constexpr uint32_t kButtonKey = 0xFF1400;
constexpr UINT_PTR kReadTimer = 1;
constexpr UINT kReadPollMs = 100;
// A message page is a page of text; anything larger is not one.
constexpr size_t kPageLimit = 512 * 1024;

}  // namespace

// The page being read, shared with the reading thread, which may outlive the dialog.
struct NewsbeaconMessageDlg::Reading {
    std::mutex lock;
    bool done = false;
    bool read = false;
    std::string page;
};

NewsbeaconMessageDlg::NewsbeaconMessageDlg(CWnd* parent, std::string message_url, bool update, bool update_mode,
                                           bool more_follow)
    : TDialog(kTemplate, parent),
      _url(std::move(message_url)),
      _update(update),
      _update_mode(update_mode),
      _more_follow(more_follow) {}

NewsbeaconMessageDlg::~NewsbeaconMessageDlg() = default;

UINT NewsbeaconMessageDlg::DismissTextId() const {
    return _more_follow && !_update ? ids::kNextMessage : ids::kCloseMessage;
}

void NewsbeaconMessageDlg::DoDataExchange(CDataExchange* dx) {
    TDialog::DoDataExchange(dx);
    DDX_Control(dx, kAccept, _accept);
    DDX_Control(dx, kLater, _later);
    DDX_Control(dx, kDismiss, _dismiss);
}

bool NewsbeaconMessageDlg::InitializeSkin() {
    if (!LoadSkin(kDialogSkin)) {
        TracePrintf("NewsbeaconMessageDlg::InitializeSkin - Failed to load skin\n");
        return false;
    }
    TDialog::InitializeSkin();
    const Dib* background = &GetBackgroundDib();
    // The skin has one dialog button look: the accept button takes it as the default button.
    _accept.AttachSkin(_skin, kButtonKey, 1, background, 1);
    _later.AttachSkin(_skin, kButtonKey, 1, background, 2);
    _dismiss.AttachSkin(_skin, kButtonKey, 1, background, 2);
    FreeSkin();
    return true;
}

BOOL NewsbeaconMessageDlg::OnInitDialog() {
    TDialog::OnInitDialog();
    // The caption first: the skin draws the button's pictures with its text.
    SetDlgItemText(kDismiss, AString::LoadResourceString(DismissTextId()));
    InitializeSkin();
    // The page takes the place the template keeps for it, under the placeholder.
    if (CWnd* place = GetDlgItem(kPage)) {
        RECT rect{};
        place->GetWindowRect(&rect);
        ScreenToClient(&rect);
        place->DestroyWindow();
        // Hidden until there is a page: the placeholder stands on the dialog meanwhile.
        if (_page.Create(rect, this, kPage)) _page.ShowWindow(SW_HIDE);
    }
    _reading = std::make_shared<Reading>();
    std::thread([reading = _reading, url = _url] {
        InternetSession session("Framewell");
        std::string page;
        // Only web addresses are read, and the answer is only shown: nothing is stored or run.
        const bool read = session.IsOpen() && session.ReadUrl(url, page, kPageLimit);
        if (!read) TracePrintf("NewsbeaconMessageDlg - can't read <%s>: %s\n", url.c_str(), session.GetLastError().c_str());
        std::lock_guard hold(reading->lock);
        reading->page = std::move(page);
        reading->read = read;
        reading->done = true;
    }).detach();
    SetTimer(kReadTimer, kReadPollMs);
    return TRUE;
}

bool NewsbeaconMessageDlg::ReadingEnded() const {
    if (!_reading) return false;
    std::lock_guard hold(_reading->lock);
    return _reading->done;
}

bool NewsbeaconMessageDlg::TakePage() {
    if (!_reading) return false;
    std::string page;
    {
        std::lock_guard hold(_reading->lock);
        if (!_reading->done) return false;
        if (!_reading->read) return false;
        page = std::move(_reading->page);
        _reading->read = false;
    }
    _page.SetHtml(page);
    if (CWnd* loading = GetDlgItem(kLoading)) loading->ShowWindow(SW_HIDE);
    if (_page.m_hWnd) _page.ShowWindow(SW_SHOW);
    return true;
}

void NewsbeaconMessageDlg::OnTimer(UINT_PTR id) {
    if (id != kReadTimer) {
        TDialog::OnTimer(id);
        return;
    }
    bool done = false;
    {
        std::lock_guard hold(_reading->lock);
        done = _reading->done;
    }
    if (!done) return;
    KillTimer(kReadTimer);
    TakePage();
}

BOOL NewsbeaconMessageDlg::OnCommand(WPARAM wparam, LPARAM lparam) {
    const UINT id = LOWORD(wparam);
    if (id == kAccept || id == kLater || id == kDismiss) {
        KillTimer(kReadTimer);
        EndDialog(static_cast<int>(id));
        return TRUE;
    }
    return TDialog::OnCommand(wparam, lparam);
}

}  // namespace fw
