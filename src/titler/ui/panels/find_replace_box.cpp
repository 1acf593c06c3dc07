/*
 * Keeps one modeless box open at a time and turns its buttons and shortcut keys into `text_find`
 * commands. Each action first copies the controls into the kept state, and the search and replace
 * methods take their texts and options from there, so StoreFromDialog has to run before them. The
 * command's arguments decide whether it finds, replaces once or replaces all. The box lives on the
 * heap and deletes itself when its window is gone.
 */
#include "titler/ui/panels/find_replace_box.h"

#include "platform/ui/input.h"
#include "resources/string_ids.h"
#include "titler/klang/kobj.h"
#include "titler/model/dnode.h"
#include "titler/model/kgen_doc.h"
#include "titler/ui/panels/editor_commands.h"
#include "titler/ui/panels/editor_texts.h"

namespace fw::titler {
namespace {

// Does not own the box: Open sets it once Create has succeeded, and the box clears it when it
// ends, so that Current() does not hand out a deleted box.
FindReplaceBox* g_box = nullptr;

// Walks the tree with its own stack instead of recursion. Nodes that are not a DNODE have no flag
// to clear here but are still walked for their children. The document's selection is recounted
// once, after all flags are down.
void DeselectAll(KGEN_DOC* document) {
    ROOT* root = document ? document->GetRoot() : nullptr;
    if (!root)
        return;
    std::vector<KNODE*> pending{root};
    while (!pending.empty()) {
        KNODE* node = pending.back();
        pending.pop_back();
        if (auto* d = dynamic_cast<DNODE*>(node); d && d->IsSelected())
            d->SetSelected(false);
        for (KNODE* child = node->FirstChild(); child; child = child->Next())
            pending.push_back(child);
    }
    document->CountSelection();
}

}  // namespace

FindReplaceBox::Kept& FindReplaceBox::KeptState() {
    static Kept kept;
    return kept;
}

FindReplaceBox* FindReplaceBox::Current() { return g_box; }

FindReplaceBox* FindReplaceBox::Open(bool find_only, CWnd* owner) {
    // Destroying the window ends in PostNcDestroy, which deletes the old box and clears g_box.
    if (g_box)
        g_box->DestroyWindow();
    DeselectAll(ActiveGraphicDoc());
    const Kept& kept = KeptState();
    DWORD flags = 0;
    if (kept.search_down)
        flags |= FR_DOWN;
    if (kept.whole_word)
        flags |= FR_WHOLEWORD;
    if (kept.match_case)
        flags |= FR_MATCHCASE;
    auto* box = new FindReplaceBox;
    if (!box->Create(find_only, kept.find_text.c_str(), kept.replace_text.c_str(), flags, owner)) {
        delete box;
        return nullptr;
    }
    g_box = box;
    return box;
}

BOOL FindReplaceBox::OnInitDialog() {
    Kept& kept = KeptState();
    RECT box{};
    GetWindowRect(&box);
    const int width = box.right - box.left, height = box.bottom - box.top;
    // A first opening centres the box on the owner's top-level window, or on the screen without
    // one. With a frame from 100 to 1100 and a box 400 wide, x is 1000 / 2 + 100 - 200 = 400.
    if (kept.x == 0 && kept.y == 0) {
        RECT frame{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (CWnd* owner = GetParent())
            if (CWnd* top = owner->GetTopLevelParent())
                top->GetWindowRect(&frame);
        kept.x = (frame.right - frame.left) / 2 + frame.left - width / 2;
        kept.y = frame.top + 4;
        _last_succeeded = false;
    }
    MoveWindow(kept.x, kept.y, width, height);
    ShowWindow(SW_SHOW);
    CFindReplaceDialog::OnInitDialog();
    if (CWnd* help = GetDlgItem(FIND_HELP))
        help->ShowWindow(SW_HIDE);
    return FALSE;
}

// Sends the default argument in place of a replacement text, and 0 for down or 1 for up. Only an
// answer that holds a non-null object counts as found.
bool FindReplaceBox::Search() {
    const Kept& kept = KeptState();
    KVAL found = IssueCommand("text_find", {TextArgument(kept.find_text), DefaultArgument(),
                                            IntArgument(kept.match_case), IntArgument(kept.whole_word),
                                            IntArgument(kept.search_down ? 0 : 1), IntArgument(0), IntArgument(1)});
    return found.kind == kObject && k_object_or_null(&found) != nullptr;
}

// The result also moves the default button, and so what Enter does. In the replace box a match
// makes Enter replace and a miss makes it cancel; in the find box it stays on IDOK.
int FindReplaceBox::FindNext() {
    if (KeptState().find_text.empty())
        return 0;
    const bool find_only = IsFindOnly();
    if (Search()) {
        _last_succeeded = true;
        SetDefID(find_only ? IDOK : FIND_REPLACE);
        return 1;
    }
    const std::string text = FormatTranslatedString(find_only ? ids::kTitlerFindNotFound : ids::kTitlerReplaceNotFound,
                                                    KeptState().find_text);
    ::MessageBox(m_hWnd, text, GetWindowText(), MB_OK | MB_ICONWARNING);
    _last_succeeded = false;
    SetDefID(find_only ? IDOK : IDCANCEL);
    if (auto* edit = static_cast<CEdit*>(GetDlgItem(FIND_TEXT_ID))) {
        const int end = int(edit->GetWindowTextLength());
        edit->SetSel(end, end);
        edit->ScrollCaret();
    }
    return 0;
}

void FindReplaceBox::ReplaceCurrent() {
    const Kept& kept = KeptState();
    IssueCommand("text_find", {TextArgument(kept.find_text), TextArgument(kept.replace_text),
                               IntArgument(kept.match_case), IntArgument(kept.whole_word), IntArgument(0),
                               IntArgument(0), IntArgument(0)});
}

// Differs from ReplaceCurrent only in the sixth argument, 1 instead of 0.
void FindReplaceBox::ReplaceAll() {
    const Kept& kept = KeptState();
    IssueCommand("text_find", {TextArgument(kept.find_text), TextArgument(kept.replace_text),
                               IntArgument(kept.match_case), IntArgument(kept.whole_word), IntArgument(0),
                               IntArgument(1), IntArgument(0)});
}

void FindReplaceBox::StoreFromDialog() {
    Kept& kept = KeptState();
    kept.find_text = GetFindString();
    kept.replace_text = GetReplaceString();
    kept.match_case = MatchCase() != 0;
    kept.whole_word = MatchWholeWord() != 0;
    kept.search_down = SearchDown() != 0;
}

void FindReplaceBox::OnFindReplace() {
    // The closing notice only records the place for the next opening; texts and options were
    // stored by the last action.
    if (IsTerminating()) {
        RECT place{};
        GetWindowRect(&place);
        KeptState().x = place.left, KeptState().y = place.top;
        if (g_box == this)
            g_box = nullptr;
        return;
    }
    StoreFromDialog();
    if (IsFindNext())
        FindNext();
    else if (IsReplaceCurrent())
        ReplaceCurrent();
    else if (IsReplaceAll())
        ReplaceAll();
}

BOOL FindReplaceBox::PreTranslateMessage(MSG* msg) {
    const bool key = msg->message == WM_KEYDOWN || msg->message == WM_CHAR || msg->message == WM_SYSKEYDOWN;
    if (key && (GetKeyState(VK_CONTROL) & 0x8000)) {
        // With Ctrl held, WM_CHAR carries a control code, not the letter: Ctrl+F arrives as 6, and
        // 6 + 65 - 1 = 70 is 'F'. Key-down messages already carry the letter's key code.
        const UINT k = msg->message == WM_CHAR ? UINT(msg->wParam) + 'A' - 1 : UINT(msg->wParam);
        if (k == 'F' || k == 'G') {
            // The key-down does the work; the WM_CHAR that follows is swallowed, so one press
            // searches once and leaves no control character in the edit.
            if (msg->message != WM_CHAR) {
                StoreFromDialog();
                FindNext();
            }
            return TRUE;
        }
        if (k == 'H') {
            if (msg->message != WM_CHAR && !IsFindOnly()) {
                StoreFromDialog();
                ReplaceCurrent();
            }
            return TRUE;
        }
    }
    // Any key but Enter that gets this far may change the search, so the last success no longer
    // stands.
    if (key && msg->wParam != VK_RETURN)
        _last_succeeded = false;
    return CFindReplaceDialog::PreTranslateMessage(msg);
}

void FindReplaceBox::PostNcDestroy() {
    if (g_box == this)
        g_box = nullptr;
    delete this;
}

}  // namespace fw::titler
