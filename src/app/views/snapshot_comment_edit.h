#pragma once

#include <functional>

#include "platform/ui/controls.h"
#include "resources/command_ids.h"

class CFont;

namespace fw {

// The field a comment cell of an album opens over its text so that the user can type the comment:
// Enter or leaving the field keeps it, Escape drops the edit. Either way it tells its owner, which
// then takes the text and destroys the field; the field does nothing after telling it.
//
// UI thread.
class SnapshotCommentEdit : public CEdit {
public:
    static constexpr UINT kControlId = 2302;
    static constexpr UINT kCommitCommand = ids::kCommandCommentEditCommit,
                          kCancelCommand = ids::kCommandCommentEditCancel;
    static constexpr UINT kAccelerators = 840;
    using EndEdit = std::function<void(bool commit)>;

    // Creates the field in `owner` at `rect`, with the font, shown and with the focus.
    SnapshotCommentEdit(CWnd* owner, const RECT& rect, CFont* font, EndEdit end_edit);
    ~SnapshotCommentEdit() override;

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

protected:
    void OnKillFocus(CWnd* next) override;
    UINT OnGetDlgCode() override;

private:
    void Finish(bool commit);

    EndEdit _end_edit;
    bool _ended = false;
};

}  // namespace fw
