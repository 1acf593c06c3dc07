#pragma once

#include <memory>
#include <string>

#include "app/uikit/dib_button.h"
#include "app/uikit/skinned_dialog.h"
#include "platform/ui/html_view.h"
#include "resources/dialog_ids.h"

namespace fw {

// The window that shows one online message: the message's web page, read from its http or https
// address and shown as a page that runs no scripts and fetches nothing more, with the three answers
// the message component takes. A placeholder stands over the page until it has been read; a page
// that cannot be read leaves it, and the user can still answer. Modal; UI thread.
class NewsbeaconMessageDlg : public TDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogOnlineMessage, kPage = 2556, kLoading = 2652;
    static constexpr UINT kAccept = 2714, kLater = 2715, kDismiss = 2716;

    // The answer: kAccept, kLater, kDismiss or IDCANCEL.
    NewsbeaconMessageDlg(CWnd* parent, std::string message_url, bool update, bool update_mode, bool more_follow);
    ~NewsbeaconMessageDlg() override;

    void DoDataExchange(CDataExchange* dx) override;
    bool InitializeSkin() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

    // Takes the page once it has been read; true when it is shown.
    bool TakePage();
    const ui::HtmlView& Page() const { return _page; }
    // Whether the page's address has been read, or could not be.
    bool ReadingEnded() const;
    // The text string of the dismiss button: "next" while more offers follow, else "close".
    UINT DismissTextId() const;

protected:
    void OnTimer(UINT_PTR id) override;

private:
    struct Reading;

    std::string _url;
    bool _update, _update_mode, _more_follow;
    ui::HtmlView _page;
    DibButton _accept, _later, _dismiss;
    std::shared_ptr<Reading> _reading;
};

}  // namespace fw
