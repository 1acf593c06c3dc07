#pragma once

// The modeless find and replace dialog: a text to find, for the replace box a text to put in its
// place, "Match whole word only", "Match case", the direction (find box only), and the buttons
// Find Next, Replace, Replace All, Cancel and Help. Each button tells the owner through
// OnFindReplace, whose default sends kFindReplaceMessage to the owner window with the request in
// m_fr; closing tells it with FR_DIALOGTERM and destroys the window.

#include <string>

#include "platform/ui/dialog.h"

constexpr DWORD FR_DOWN = 0x1, FR_WHOLEWORD = 0x2, FR_MATCHCASE = 0x4, FR_FINDNEXT = 0x8, FR_REPLACE = 0x10,
                FR_REPLACEALL = 0x20, FR_DIALOGTERM = 0x40, FR_SHOWHELP = 0x80, FR_NOUPDOWN = 0x400,
                FR_NOMATCHCASE = 0x800, FR_NOWHOLEWORD = 0x1000, FR_HIDEUPDOWN = 0x4000,
                FR_HIDEMATCHCASE = 0x8000, FR_HIDEWHOLEWORD = 0x10000;

// Control ids of the dialog.
constexpr int FIND_TEXT_ID = 1152, REPLACE_TEXT_ID = 1153, FIND_WHOLE_WORD = 1040, FIND_MATCH_CASE = 1041,
              FIND_UP = 1056, FIND_DOWN = 1057, FIND_REPLACE = 1024, FIND_REPLACE_ALL = 1025, FIND_HELP = 1038;

class CFindReplaceDialog;

struct FINDREPLACE {
    CFindReplaceDialog* dialog = nullptr;  // the dialog that owns the request
    DWORD Flags = FR_DOWN;
    std::string find_what;
    std::string replace_with;
};

// The message the owner receives; lParam points at the dialog's m_fr.
inline constexpr UINT kFindReplaceMessage = 0xC010;

class CFindReplaceDialog : public CDialog {
public:
    CFindReplaceDialog();
    ~CFindReplaceDialog() override;

    // Makes the modeless window owned by `parent`; false when it cannot be made.
    BOOL Create(BOOL find_only, const char* find_what, const char* replace_with = nullptr, DWORD flags = FR_DOWN,
                CWnd* parent = nullptr);

    std::string GetFindString() const { return m_fr.find_what; }
    std::string GetReplaceString() const { return m_fr.replace_with; }
    BOOL SearchDown() const { return (m_fr.Flags & FR_DOWN) != 0; }
    BOOL MatchCase() const { return (m_fr.Flags & FR_MATCHCASE) != 0; }
    BOOL MatchWholeWord() const { return (m_fr.Flags & FR_WHOLEWORD) != 0; }
    // What the request asks for.
    BOOL IsFindNext() const { return (m_fr.Flags & FR_FINDNEXT) != 0; }
    BOOL IsReplaceCurrent() const { return (m_fr.Flags & FR_REPLACE) != 0; }
    BOOL IsReplaceAll() const { return (m_fr.Flags & FR_REPLACEALL) != 0; }
    BOOL IsTerminating() const { return (m_fr.Flags & FR_DIALOGTERM) != 0; }
    bool IsFindOnly() const { return _find_only; }

    // The dialog whose request `lparam` of kFindReplaceMessage points at.
    static CFindReplaceDialog* GetNotifier(LPARAM lparam);

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void OnOK() override;
    void OnCancel() override;

    FINDREPLACE m_fr;

protected:
    // A request is ready in m_fr; the default sends it to the owner.
    virtual void OnFindReplace();

private:
    void ReadControls();
    void Request(DWORD what);

    bool _find_only = true;
    CWnd* _owner = nullptr;
};
