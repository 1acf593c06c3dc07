#pragma once

// The editor's find and replace box: the modeless find/replace dialog, wrapped so that every
// search and replacement runs the command `text_find` on the current title. Its texts, options and
// place are kept for the process between openings; Ctrl+F, Ctrl+G and Ctrl+H work inside it.

#include <string>

#include "platform/ui/find_dialog.h"

namespace fw::titler {

class FindReplaceBox : public CFindReplaceDialog {
public:
    // What is kept between openings.
    struct Kept {
        std::string find_text, replace_text;
        bool match_case = false, whole_word = false, search_down = true;
        int x = 0, y = 0;  // both 0: never placed
    };
    static Kept& KeptState();
    // The open box, or none.
    static FindReplaceBox* Current();

    // Deselects the title's nodes and opens the box (the replace box unless `find_only`), owned by
    // `owner` (the title's view); an open box is closed first. Null when it cannot be made.
    static FindReplaceBox* Open(bool find_only, CWnd* owner);

    // 0 when the find text is empty; else searches and answers whether something was found.
    int FindNext();
    void ReplaceCurrent();
    void ReplaceAll();
    bool LastSearchSucceeded() const { return _last_succeeded; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnFindReplace() override;
    void PostNcDestroy() override;

private:
    FindReplaceBox() = default;
    bool Search();
    void StoreFromDialog();

    bool _last_succeeded = false;
};

}  // namespace fw::titler
