// Finding and replacing text in the graphic's text fields: `text_find` walks the letters in
// document order across fields, wrapping round once; `text_replace` puts new letters in place
// of the selected ones, in the font, look and placement of the first of them.

#include <cwctype>
#include <string>
#include <vector>

#include "platform/object/utf.h"
#include "titler/klang/command_table.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/kerror.h"
#include "titler/klang/utils.h"
#include "titler/model/geometry/user_messages.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/title_archive.h"
#include "titler/model/undoer.h"

namespace fw::titler {

namespace {

struct Search {
    std::u16string text;
    bool match_case = false, whole_word = false;

    bool Same(std::uint16_t code, char16_t c) const {
        if (match_case)
            return code == c;
        return std::towlower(wint_t(code)) == std::towlower(wint_t(c));
    }
    // Whether the letters from `at` on spell the text (within one field).
    bool MatchesAt(const std::vector<LETTER*>& letters, std::size_t at) const {
        // An empty text matches nowhere, so the index of the last letter below cannot fall before
        // `at`. The not-found value of IndexOf, letters.size(), fails here too, before letters[at]
        // is read.
        if (text.empty() || at + text.size() > letters.size())
            return false;
        FIELD* field = letters[at]->GetField();
        for (std::size_t i = 0; i < text.size(); ++i) {
            LETTER* letter = letters[at + i];
            if (letter->GetField() != field || !Same(letter->Code(), text[i]))
                return false;
        }
        // Only the two ends are tested, so the text may span several words: "late news" passes
        // when its first letter starts a word and its last one ends a word.
        if (whole_word) {
            LETTER* first = letters[at];
            LETTER* last = letters[at + text.size() - 1];
            if (first->WordStart() != first || last->WordEnd() != last)
                return false;
        }
        return true;
    }
};

// Letters without a field are left out, so users of the list call GetField() without a null test.
// It holds plain pointers in document order and must be built again after letters are replaced.
std::vector<LETTER*> AllLetters(KGEN_DOC* document) {
    std::vector<LETTER*> letters;
    for (KNODE* at = document->GetRoot(); at; at = KNODE::NextInOrder(at, false))
        if (auto* letter = dynamic_cast<LETTER*>(at); letter && letter->GetField())
            letters.push_back(letter);
    return letters;
}

std::size_t IndexOf(const std::vector<LETTER*>& letters, const LETTER* letter) {
    for (std::size_t i = 0; i < letters.size(); ++i)
        if (letters[i] == letter)
            return i;
    return letters.size();
}

// The match starts in search order from `start`, wrapping round once; matches do not overlap.
std::vector<std::size_t> Matches(const std::vector<LETTER*>& letters, const Search& search, std::size_t start,
                                 bool reverse, bool all) {
    std::vector<std::size_t> found;
    const std::size_t n = letters.size(), m = search.text.size();
    std::vector<bool> used(n, false);
    for (std::size_t step = 0; step < n; ++step) {
        // Forward: matches starting at start, start + 1, ...; reverse: matches ending just before start.
        std::size_t at;
        if (!reverse) {
            at = (start + step) % n;
        } else {
            // `end` is the last letter of a candidate and runs backwards from start - 1. With n =
            // 10, m = 3, start = 5 the first end is 4, giving letters 2 to 4; an end of 1 is
            // skipped because the match would begin before letter 0.
            const std::size_t end = (start + n - 1 - step % n) % n;
            if (end + 1 < m)
                continue;
            at = end + 1 - m;
        }
        if (!search.MatchesAt(letters, at))
            continue;
        // A later candidate may not reuse a letter: "aa" in "aaa", forward from 0, gives index 0
        // and drops index 1.
        bool overlaps = false;
        for (std::size_t i = at; i < at + m; ++i)
            overlaps = overlaps || used[i];
        if (overlaps)
            continue;
        for (std::size_t i = at; i < at + m; ++i)
            used[i] = true;
        found.push_back(at);
        if (!all)
            break;
    }
    return found;
}

// The old selection is cleared first, since ReplaceSelection removes whatever letters of the field
// are selected. The range must lie inside `letters`; callers pass one that MatchesAt has accepted.
void SelectLetters(KGEN_DOC* document, const std::vector<LETTER*>& letters, std::size_t at, std::size_t count) {
    document->SelectAll(0);
    for (std::size_t i = at; i < at + count; ++i)
        letters[i]->SetSelected(true);
    document->RecountSelection();
}

// A message from the language library that stops the command.
void Report(unsigned id) { ReportText(ModelMessage(id).c_str()); }

}  // namespace

// Returns the first new letter and hands out the last through last_out, which may be null. Both
// results are null when a check turns the selection away, and also for an empty text, where the
// selected letters are still removed.
LETTER* ReplaceSelection(const std::u16string& text, LETTER** last_out) {
    if (last_out)
        *last_out = nullptr;
    KGEN_DOC* document = ActiveGraphicDoc();
    if (!document)
        return nullptr;
    // Recorded before any letter is touched, and also for calls that the checks below turn away.
    RecordDocModified(document);
    DNODE* first_node = document->GetFirstSelected();
    auto* first = dynamic_cast<LETTER*>(first_node);
    FIELD* field = first ? first->GetField() : nullptr;
    if (!first_node || (first && !field)) {
        Report(kMsgReplaceNoField);
        return nullptr;
    }
    if (!first) {
        Report(kMsgReplaceNotText);
        return nullptr;
    }
    auto* last = dynamic_cast<LETTER*>(document->GetLastSelected());
    if (!last || last->GetField() != field) {
        Report(kMsgReplaceTwoFields);
        return nullptr;
    }
    // Taken before anything is detached; the KPTRs hold font and look while the letter they came
    // from goes.
    KPTR<FONT> font(first->GetFont());
    KPTR<LOOK> look(first->GetLook(false));
    const double tx = first->tx, ty = first->ty;
    // The letters go; the caret stands where they stood.
    LETTER* after = last->NextLetter();
    while (after && after->IsSelected())
        after = after->NextLetter();
    // Collected first and detached afterwards, because the walk steps by NextLetter from letters
    // that must still be in the field.
    std::vector<KPTR<LETTER>> doomed;
    for (LETTER* letter = field->FirstLetter(); letter; letter = letter->NextLetter())
        if (letter->IsSelected())
            doomed.emplace_back(letter);
    for (KPTR<LETTER>& letter : doomed)
        letter->Detach();
    // Letters that ended a field without a closing newline are followed by nothing: the new ones
    // go after the rest of the field, not before its last letter.
    const bool append = !after && field->LastLetter() && !text.empty();
    if (!after && !append)
        after = field->LastLetter(true);
    if (after)
        after->MakeCursor(false);
    document->RecountSelection();
    LETTER* made_first = nullptr;
    LETTER* made_last = nullptr;
    for (char16_t c : text) {
        // The whole character code is kept.
        auto* letter = new LETTER(static_cast<std::uint16_t>(c), font.get(), look.get(), tx, ty);
        InsertLetterAtCursor(letter, append ? static_cast<DNODE*>(field) : after, true);
        if (!made_first)
            made_first = letter;
        made_last = letter;
    }
    // With append no letter was made the cursor above, so the last new one takes it; append
    // requires a non-empty text, so made_last is set.
    if (append)
        made_last->MakeCursor(false);
    field->MarkForLayout();
    field->LayoutIfNeeded();
    if (last_out)
        *last_out = made_last;
    return made_first;
}

namespace {

// Finds the next match and selects it. With `replace`, a selection that already matches is
// replaced first and the search then moves on, so repeated calls step through the graphic; a call
// without such a selection only selects. With `all` as well, the matches found are replaced in one
// go. Returns the last letter of the match or of the last replacement.
LETTER* text_find(const char* find, const char* replace, std::int32_t match_case, std::int32_t whole_word,
                  std::int32_t reverse, std::int32_t all, std::int32_t quiet) {
    KGEN_DOC* document = ActiveGraphicDoc();
    FIELD* field = document ? document->GetTextField(0) : nullptr;
    std::vector<LETTER*> letters = document ? AllLetters(document) : std::vector<LETTER*>{};
    if (!field || letters.empty()) {
        Report(kMsgFindNoText);
        return nullptr;
    }
    RecordDocModified(document);
    Search search;
    search.text = Utf8ToUtf16(find ? find : "");
    // A flag is on only for exactly 1; 2 or -1 counts as off.
    search.match_case = match_case == 1;
    search.whole_word = whole_word == 1;
    const bool backward = reverse == 1;
    const std::u16string replacement = Utf8ToUtf16(replace ? replace : "");
    // Null means find only, whereas "" still counts as replacing, with nothing.
    const bool replacing = replace != nullptr;
    LETTER* result = nullptr;
    bool replaced = false;

    // Where the search starts: past a matching selection, else at the caret.
    LETTER* caret = document->GetCursorLetter();
    LETTER* first_selected = nullptr;
    LETTER* last_selected = nullptr;
    const std::u16string selected = document->SelectedText(true, &first_selected, &last_selected);
    Search exact = search;
    exact.whole_word = false;
    const std::size_t selected_at = IndexOf(letters, first_selected);
    const bool selection_matches = first_selected && selected.size() == search.text.size() &&
                                   exact.MatchesAt(letters, selected_at);
    // A caret that is not in the list gives letters.size(), which the modulo below turns into 0,
    // the start of the document.
    std::size_t start = IndexOf(letters, caret);
    if (selection_matches && (replacing || caret == first_selected)) {
        if (replacing) {
            LETTER* made_last = nullptr;
            LETTER* made = ReplaceSelection(replacement, &made_last);
            if (made) {
                replaced = true;
                result = made_last;
                // The old list still points to letters just detached. Starting after made_last
                // keeps a forward search from beginning inside the new text.
                letters = AllLetters(document);
                start = IndexOf(letters, made_last) + 1;
            }
        } else {
            // With a selection at 4, three letters long, forward goes on at 7 and backward at 4,
            // so that the match ends at 3 or earlier.
            start = backward ? selected_at : selected_at + search.text.size();
        }
    }
    if (start > letters.size())
        start = letters.size();
    if (letters.empty())
        return result;
    start %= letters.size();

    const std::vector<std::size_t> found = Matches(letters, search, start, backward, all == 1 && replacing);
    if (replacing && all == 1) {
        // Every occurrence once: the matches were found before any was replaced.
        std::vector<KPTR<LETTER>> starts;
        // Kept as pointers because a replacement shifts the indices behind it: three letters put
        // in place of one move later matches by 2.
        for (std::size_t at : found)
            starts.emplace_back(letters[at]);
        for (KPTR<LETTER>& begin : starts) {
            std::vector<LETTER*> now = AllLetters(document);
            const std::size_t at = IndexOf(now, begin.get());
            // A start may have left the document or stopped matching through an earlier
            // replacement.
            if (at == now.size() || !search.MatchesAt(now, at))
                continue;
            SelectLetters(document, now, at, search.text.size());
            LETTER* made_last = nullptr;
            if (ReplaceSelection(replacement, &made_last)) {
                replaced = true;
                result = made_last;
            }
        }
    } else if (!found.empty()) {
        const std::size_t at = found.front();
        SelectLetters(document, letters, at, search.text.size());
        LETTER* end = letters[at + search.text.size() - 1];
        LETTER* after = end->NextLetter() ? end->NextLetter() : end->GetField()->LastLetter(true);
        // The caret stands after the match; the selection stays.
        document->SetCurrentNode(after);
        after->GetField()->SetCursorLetter(after);
        result = end;
    }
    // With quiet equal to 1 the selection is also left as it is, since clearing it belongs to the
    // message.
    if (!result && !replaced && quiet != 1) {
        document->SelectAll(0);
        std::string format;
        if (!LoadStringRes(format, kMsgFindNotFound))
            format = "\"%s\" was not found in the title.";
        k_error(format.c_str(), find ? find : "");
    }
    return result;
}

// Returns the first new letter, where text_find returns a last one. A null argument works like an
// empty text.
LETTER* text_replace(const char* replace) {
    if (!ActiveGraphicDoc())
        return nullptr;
    return ReplaceSelection(Utf8ToUtf16(replace ? replace : ""), nullptr);
}

}  // namespace

void InstallFindCommands() {
    InstallHandler<&text_find>("text_find");
    InstallHandler<&text_replace>("text_replace");
}

}  // namespace fw::titler
