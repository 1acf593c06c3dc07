/*
 * Keeps a text document whose storage is an edit control, and translates between the control's
 * UTF-8 text and the ANSI text that documents and files use. The document's line operations look
 * up the view, pass new text through EditorLines and edit by way of the view's GetSel, SetSel and
 * ReplaceSel, which convert positions and text on the way. Loading decodes and measures the bytes
 * before the control is touched; saving writes back what the view returns. Typing reaches the
 * document as a change notice that sets its modified flag, so opening and saving clear that flag
 * as their last step. Printing splits the control's text into lines once to count pages and again
 * for each page.
 */
#include "titler/klang/kedit.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/system/file.h"
#include "platform/text/code_page.h"
#include "platform/ui/dataobject.h"
#include "platform/ui/dialog.h"
#include "platform/ui/print.h"
#include "resources/string_ids.h"
#include "titler/klang/text_form.h"
#include "titler/ui/frame/doc_template.h"
#include "titler/ui/frame/editor_windows.h"
#include "titler/ui/frame/folio_frame.h"
#include "titler/ui/panels/editor_texts.h"

namespace fw::titler {

IMPLEMENT_DYNCREATE(KEDIT_DOC, FOLIO_DOC)
IMPLEMENT_DYNCREATE(KEDIT_VIEW, CObject)
IMPLEMENT_DYNCREATE(KEDIT_FRAME, CObject)

namespace {


// The edit control keeps lines ended by "\n" in UTF-8 and counts positions in UTF-16 units; the
// documents see ANSI bytes with "\r\n". A line end is two bytes and one unit; every other
// character one byte (a character ANSI lacks becomes '?') and one unit, or two beyond U+FFFF.
std::string AnsiFromControl(const std::string& shown) {
    std::string ansi;
    // The extra thirty-second leaves room for the added "\r" of one line end in every 32 bytes;
    // text with shorter lines merely makes the string grow again.
    ansi.reserve(shown.size() + shown.size() / 32);
    for (std::size_t at = 0; at < shown.size();) {
        if (shown[at] == '\n') {
            ansi += "\r\n";
            ++at;
            continue;
        }
        // DecodeUtf8 moves `at` past one character, so the bytes between `from` and `at` are that
        // character. Converting it alone keeps the output in step with BytesOfUnits, which counts
        // one byte for it.
        const std::size_t from = at;
        text::DecodeUtf8(shown, at);
        ansi += text::Windows1252FromUtf8(shown.substr(from, at - from));
    }
    return ansi;
}

std::string ControlFromAnsi(const std::string& ansi) {
    std::string plain;
    plain.reserve(ansi.size());
    for (std::size_t i = 0; i < ansi.size(); ++i) {
        // Only a "\r" directly before "\n" is dropped; a lone one stays in the text. A bare "\n"
        // passes too, and comes back from AnsiFromControl as "\r\n".
        if (ansi[i] == '\r' && i + 1 < ansi.size() && ansi[i + 1] == '\n')
            continue;
        plain += ansi[i];
    }
    return text::Utf8FromWindows1252(plain);
}

// Byte position in the ANSI text of a control position, and the other way round.
std::size_t BytesOfUnits(const std::string& shown, std::size_t units) {
    // With "a\nb" shown, unit 2 gives 1 + 2 = 3, the place of "b" in "a\r\nb". A position beyond
    // the text gives its full length, and one inside a surrogate pair gives the place after that
    // character.
    std::size_t bytes = 0, counted = 0;
    for (std::size_t at = 0; at < shown.size() && counted < units;) {
        if (shown[at] == '\n') {
            ++at, ++counted, bytes += 2;
            continue;
        }
        const char32_t code = text::DecodeUtf8(shown, at);
        counted += code > 0xFFFF ? 2 : 1;
        ++bytes;
    }
    return bytes;
}

// Steps through the same characters as BytesOfUnits with the two counters exchanged. A byte
// position between "\r" and "\n" moves on past the line end: in "a\r\nb", byte 2 gives unit 2,
// just before "b".
std::size_t UnitsOfBytes(const std::string& shown, std::size_t bytes) {
    std::size_t units = 0, counted = 0;
    for (std::size_t at = 0; at < shown.size() && counted < bytes;) {
        if (shown[at] == '\n') {
            ++at, ++units, counted += 2;
            continue;
        }
        const char32_t code = text::DecodeUtf8(shown, at);
        units += code > 0xFFFF ? 2 : 1;
        ++counted;
    }
    return units;
}

// Tells the user that the file does not fit the edit control and abandons the load.
[[noreturn]] void RefuseTooLarge(CArchive& ar) {
    // Serialize goes straight on after its size checks, so leaving by an exception is what keeps
    // the view's present text from being overwritten.
    AfxMessageBox(LoadTranslatedString(ids::kFileTooLarge));
    CArchiveException::Throw(CArchiveException::genericException, ar.m_strFileName);
}

constexpr LONG kMediumWeight = 500;

}  // namespace

// KEDIT_DOC ----------------------------------------------------------------------------------------

KEDIT_DOC::KEDIT_DOC() {
    kind = kKind;
    kind_name = "Text";
}

KEDIT_VIEW* KEDIT_DOC::View() const {
    // The search ends at the first KEDIT_VIEW. If that one has no window the result is null, even
    // if another view follows.
    for (CView* view : Views())
        if (auto* text = dynamic_cast<KEDIT_VIEW*>(view))
            return text->GetSafeHwnd() != nullptr ? text : nullptr;
    return nullptr;
}

void KEDIT_DOC::DeleteContents() {
    // The base class clears its own part first; then the control is emptied, because the text
    // lives there. With no view there is no text to clear.
    FOLIO_DOC::DeleteContents();
    if (KEDIT_VIEW* view = View())
        view->SetText({});
}

void KEDIT_DOC::InsertLine(const std::string& text, bool add_line_end, bool scroll) {
    KEDIT_VIEW* view = View();
    if (view == nullptr)
        return;
    // Text that comes out empty inserts nothing, not even a line end, and leaves the selection
    // alone.
    std::string line = EditorLines(text);
    if (line.empty())
        return;
    std::size_t start = 0, end = 0;
    view->GetSel(start, end);
    if (add_line_end) {
        // `end` counts bytes of this same ANSI text, so it can index it directly. In "ab\r\ncd" a
        // caret at 2 stands before "\r" and no second line end is added; at 6, the end of the
        // text, one is.
        const std::string all = view->GetText();
        if (end >= all.size() || all[end] != '\r')
            line += "\r\n";
    }
    view->ReplaceSel(line);
    SetModified(true);
    // The new text begins where the old selection began, so `start` is still valid after the
    // replacement. `line` is measured with its line end, which puts the caret behind the whole
    // insertion.
    view->SetSel(start + line.size(), start + line.size());
    if (scroll)
        view->ScrollCaret();
}

// Unlike InsertLine, an empty text with `add_line_end` still adds a blank line. The previous
// selection is given up, and the view is not scrolled.
void KEDIT_DOC::AppendLine(const std::string& text, bool add_line_end) {
    KEDIT_VIEW* view = View();
    if (view == nullptr)
        return;
    std::string line = EditorLines(text);
    if (add_line_end)
        line += "\r\n";
    const std::size_t length = view->TextLength();
    view->SetSel(length, length);
    view->ReplaceSel(line);
    SetModified(true);
}

void KEDIT_DOC::PrependLine(const std::string& text) {
    KEDIT_VIEW* view = View();
    if (view == nullptr)
        return;
    const std::string line = EditorLines(text) + "\r\n";
    std::size_t start = 0, end = 0;
    // The selection has to be read before the caret moves to the top. It is then put back shifted
    // by the inserted bytes: 5 to 9 becomes 12 to 16 after a line of 7 bytes, line end included.
    view->GetSel(start, end);
    view->SetSel(0, 0);
    view->ReplaceSel(line);
    view->SetSel(start + line.size(), end + line.size());
    SetModified(true);
}

void KEDIT_DOC::CaretToEnd() {
    if (KEDIT_VIEW* view = View()) {
        const std::size_t length = view->TextLength();
        view->SetSel(length, length);
        view->ScrollCaret();
    }
}

void KEDIT_DOC::CollapseSelection() {
    if (KEDIT_VIEW* view = View()) {
        std::size_t start = 0, end = 0;
        view->GetSel(start, end);
        // The caret goes to the start of the selection, not to its end.
        view->SetSel(start, start);
        view->ScrollCaret();
    }
}

void KEDIT_DOC::SelectRange(int position, int length) {
    KEDIT_VIEW* view = View();
    if (view == nullptr || position <= 0)
        return;
    // Position 5 with length 3 selects bytes 4 up to 7. A negative length counts as 0 and just
    // places the caret.
    const std::size_t start = std::size_t(position - 1);
    view->SetSel(start, start + std::size_t(std::max(length, 0)));
    view->ScrollCaret();
}

int KEDIT_DOC::TextLength() const {
    KEDIT_VIEW* view = View();
    return view != nullptr ? int(view->TextLength()) : 0;
}

bool KEDIT_DOC::GetText(std::string& text) const {
    KEDIT_VIEW* view = View();
    // On failure `text` keeps what the caller had in it.
    if (view == nullptr)
        return false;
    text = view->GetText();
    return true;
}

bool KEDIT_DOC::DecodeFile(std::string_view bytes, std::string& text) {
    // The bytes FF FE mark little-endian UTF-16. Whatever lacks this mark is taken as ANSI byte
    // for byte, with no attempt to recognise another encoding.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string wide;
        // Starts behind the mark and joins each pair low byte first, so 41 00 becomes 0x0041. An
        // odd byte at the end is dropped.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            wide += char16_t(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
        text = text::Windows1252FromUtf8(text::Utf8FromUtf16(wide));
    } else {
        text.assign(bytes);
    }
    // The limit applies to the decoded ANSI text, not to the file's size, and a text of exactly
    // kMaxTextSize still fits. `text` is filled in even when the answer is false.
    return text.size() <= KEDIT_VIEW::kMaxTextSize;
}

void KEDIT_DOC::Serialize(CArchive& ar) {
    KEDIT_VIEW* view = View();
    if (view == nullptr)
        return;
    if (ar.IsStoring()) {
        const std::string text = view->GetText();
        if (!text.empty())
            ar.Write(text.data(), UINT(text.size()));
        return;
    }
    CFile* file = ar.GetFile();
    // Counts from the file's present position. OnOpenDocument calls this before the archive has
    // read anything, so there it is the whole file. An archive without a file loads as empty text.
    const uint64_t length = file != nullptr ? file->GetLength() - file->GetPosition() : 0;
    // The whole file is read before the edit control's limit is checked on its decoded text;
    // a file far beyond the limit is refused at once.
    if (length > 2 * KEDIT_VIEW::kMaxTextSize + 2) {
        // A UTF-16 file with two bytes for each of kMaxTextSize characters, plus its mark, takes
        // 60000002 bytes. Up to that size only decoding can tell whether the text fits.
        RefuseTooLarge(ar);
    }
    // The check above bounds `length`, so the narrowing to UINT for the read loses nothing.
    std::string bytes(std::size_t(length), '\0');
    const UINT read = length > 0 ? ar.Read(bytes.data(), UINT(length)) : 0;
    // Cuts off the zero bytes left over when the archive delivers less than was asked for.
    bytes.resize(read);
    std::string text;
    if (!DecodeFile(bytes, text))
        RefuseTooLarge(ar);
    view->SetText(text);
}

BOOL KEDIT_DOC::OnOpenDocument(const std::string& path) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return FALSE;
    try {
        CArchive ar(&file, CArchive::load);
        Serialize(ar);
        ar.Close();
    } catch (const std::exception&) {
        return FALSE;
    }
    // Cleared after the control has been filled, so that a change notice sent meanwhile cannot
    // leave a freshly opened document marked as modified.
    SetModified(false);
    return TRUE;
}

BOOL KEDIT_DOC::OnSaveDocument(const std::string& path) {
    CFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive))
        return FALSE;
    try {
        CArchive ar(&file, CArchive::store);
        Serialize(ar);
        // Closing the archive writes out what it still buffers. Both closes stand inside the try
        // so that a failure there also returns FALSE and the document stays marked as modified.
        ar.Close();
        file.Close();
    } catch (const std::exception&) {
        return FALSE;
    }
    SetModified(false);
    return TRUE;
}

// KEDIT_VIEW ---------------------------------------------------------------------------------------

KEDIT_DOC* KEDIT_VIEW::GetDocument() const {
    // Gives null when the view has no document or one of another class; callers check for it.
    return dynamic_cast<KEDIT_DOC*>(CView::GetDocument());
}

int KEDIT_VIEW::OnCreate(CREATESTRUCT* cs) {
    if (CView::OnCreate(cs) == -1)
        return -1;
    CRect area;
    GetClientRect(&area);
    // With ES_AUTOHSCROLL long lines scroll instead of wrapping, so the control's lines are the
    // text's own lines, as StatusText and printing count them. ES_NOHIDESEL keeps the selection
    // visible while another window has the focus.
    if (!_edit.Create(WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL |
                          ES_WANTRETURN | ES_NOHIDESEL,
                      area, this, kEditId))
        return -1;
    _edit.SetLimitText(UINT(kMaxTextSize));
    return 0;
}

void KEDIT_VIEW::OnSize(UINT type, int cx, int cy) {
    CView::OnSize(type, cx, cy);
    // The view can be sized while the control does not exist yet, hence the test of its handle.
    if (_edit.GetSafeHwnd() != nullptr)
        _edit.MoveWindow(0, 0, cx, cy);
}

void KEDIT_VIEW::OnSetFocus(CWnd*) {
    // The view passes the focus on because the typing is done in the control, not in the view's
    // own window.
    if (_edit.GetSafeHwnd() != nullptr)
        _edit.SetFocus();
}

void KEDIT_VIEW::OnInitialUpdate() {
    CView::OnInitialUpdate();
    // The font is made once, even if the view is initialised again. The control uses it without
    // owning it, so it is kept in a member, which printing selects as well.
    if (_font.GetSafeHandle() == nullptr)
        _font.CreateFont(14, 0, 0, 0, kMediumWeight, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Fixedsys");
    _edit.SetFont(&_font);
    _edit.SetTabStops(kTabStep);
}

// ---- printing ----------------------------------------------------------------------------------

namespace {

// The line height (character height plus external leading) of the context's current font.
int PrintLineHeight(CDC* dc, TEXTMETRIC* metrics) {
    dc->GetTextMetrics(metrics);
    // At least 1, because the callers divide the page height by the result.
    return std::max<int>(1, metrics->tmHeight + metrics->tmExternalLeading);
}

// Returns at least one line: empty text gives a single empty line, and "a\nb\n" gives "a", "b" and
// an empty third one. A "\r" left before the line end is removed.
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

}  // namespace

UINT KEDIT_VIEW::PrintedPages(int lines, int lines_per_page) {
    // Also keeps the division below from having a divisor of zero or less.
    if (lines_per_page <= kPrintMarginLines)
        return 0;
    // Rounds up the quotient of the lines and the body height. With 60 lines to a page the body
    // has 52: 52 lines give 103 / 52 = 1 page, 53 give 104 / 52 = 2.
    return UINT(std::max(0, (lines + lines_per_page - (kPrintMarginLines + 1)) / (lines_per_page - kPrintMarginLines)));
}

BOOL KEDIT_VIEW::OnPreparePrinting(CPrintInfo* info) {
    return DoPreparePrinting(info);
}

void KEDIT_VIEW::OnBeginPrinting(CDC* dc, CPrintInfo* info) {
    // The font must be selected before measuring, since the line height, and with it the page
    // count, depends on it. OnPrint does the same, so both arrive at the same number of lines per
    // page.
    if (_font.GetSafeHandle() != nullptr)
        dc->SelectObject(&_font);
    TEXTMETRIC metrics{};
    const int lines_per_page = dc->GetDeviceCaps(VERTRES) / PrintLineHeight(dc, &metrics);
    // TextLines returns at least one line, so a count of 0 can only mean that the page is too
    // small.
    const UINT pages = PrintedPages(int(TextLines(_edit.GetWindowText()).size()), lines_per_page);
    if (pages == 0) {
        // Too small a page for the header and margins: nothing is printed.
        info->m_bContinuePrinting = FALSE;
        return;
    }
    // A range chosen by the user replaces the computed count, with the larger of its two ends as
    // the last page. OnPrint gives a page beyond the text just its header and number.
    if (!info->PageRangeChosen())
        info->SetMaxPage(pages);
    else
        info->SetMaxPage(std::max(info->GetToPage(), info->GetFromPage()));
}

void KEDIT_VIEW::OnPrint(CDC* dc, CPrintInfo* info) {
    // Font, alignment and colours are set for each page, so nothing depends on what an earlier
    // page left in the context.
    if (_font.GetSafeHandle() != nullptr)
        dc->SelectObject(&_font);
    dc->SetTextAlign(TA_LEFT | TA_TOP);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    TEXTMETRIC metrics{};
    const int line_height = PrintLineHeight(dc, &metrics);
    const int width = dc->GetDeviceCaps(HORZRES), height = dc->GetDeviceCaps(VERTRES);
    const int lines_per_page = height / line_height;
    if (lines_per_page <= kPrintMarginLines)
        return;
    const int body = lines_per_page - kPrintMarginLines;
    KEDIT_DOC* document = GetDocument();
    std::string header = document ? document->GetTitle() : std::string();
    if (header.empty() && document)
        header = document->GetPathName();
    if (!header.empty())
        dc->TextOut((width - int(dc->GetTextExtent(header).cx)) / 2, 0, header);
    const std::vector<std::string> lines = TextLines(_edit.GetWindowText());
    const int indent = 8 * int(metrics.tmAveCharWidth);
    // Tab stops every 16 dialog units, four of which make an average character width.
    const int tab = std::max(1, kTabStep * int(metrics.tmAveCharWidth) / 4);
    // Pages count from 1: with a body of 52 lines, page 3 starts at line index 104.
    const std::size_t first = std::size_t(info->m_nCurPage - 1) * std::size_t(body);
    for (int i = 0; i < body && first + std::size_t(i) < lines.size(); ++i)
        dc->TabbedTextOut(indent, (4 + i) * line_height, lines[first + std::size_t(i)], 1, &tab, indent);
    char number[16];
    std::snprintf(number, sizeof number, "%d", int(info->m_nCurPage));
    dc->TextOut((width - int(dc->GetTextExtent(number).cx)) / 2, (lines_per_page - 1) * line_height, number);
}

BOOL KEDIT_VIEW::OnCommand(WPARAM wparam, LPARAM lparam) {
    // The low word names the control and the high word its notice. Changes made by the program
    // mark the document too if the control reports them.
    if (LOWORD(wparam) == kEditId && HIWORD(wparam) == EN_CHANGE) {
        if (KEDIT_DOC* document = GetDocument())
            document->SetModified(true);
        return TRUE;
    }
    return CView::OnCommand(wparam, lparam);
}

BOOL KEDIT_VIEW::PreTranslateMessage(MSG* msg) {
    if (msg->hwnd == nullptr || msg->hwnd != _edit.GetSafeHwnd())
        return CView::PreTranslateMessage(msg);
    switch (msg->message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
        // Returning TRUE swallows the key, so the control never sees it.
        if (EditorIsBusy())
            return TRUE;
        // A key press or a character passes true, a release false. The message then goes on to the
        // control in the normal way.
        NoteKeyboardActivity(msg->message != WM_KEYUP);
        break;
    case WM_LBUTTONDOWN:
        // Posted, so that the frame hears of the click after the control has placed its caret;
        // the point is carried into the frame's own coordinates, where the view lies, so that a
        // click near the view's edge is not taken for one on the frame's caption or border.
        if (CWnd* parent = GetParent(); parent != nullptr && parent->GetSafeHwnd() != nullptr) {
            POINT at{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
            _edit.MapWindowPoints(parent, &at, 1);
            parent->PostMessage(WM_LBUTTONDOWN, msg->wParam, MAKELPARAM(at.x, at.y));
        }
        break;
    default:
        break;
    }
    return CView::PreTranslateMessage(msg);
}

BOOL KEDIT_VIEW::OnCmdMsg(UINT id, int code, void* extra) {
    // `extra` is a CCmdUI only for this code. Below, a non-null `ui` means that the state of the
    // command is being asked for, not that it is to be carried out.
    auto* ui = code == CN_UPDATE_COMMAND_UI ? static_cast<CCmdUI*>(extra) : nullptr;
    std::size_t start = 0, end = 0;
    switch (id) {
    case kUndoCommand: {
        // The editor's own undo, not the edit control's; nothing while the editor is busy.
        FOLIO_FRAME* frame = FOLIO_FRAME::Get();
        if (ui != nullptr) {
            ui->Enable(frame != nullptr && frame->UndoAvailable());
            return TRUE;
        }
        if (code != CN_COMMAND)
            return FALSE;
        // The menu state above does not look at the busy flag, so it is tested here. While busy
        // the command still counts as handled and goes no further.
        if (frame != nullptr && !EditorIsBusy())
            frame->PerformUndo();
        return TRUE;
    }
    case kDisabledCommand:
        if (ui != nullptr) {
            ui->Enable(FALSE);
            return TRUE;
        }
        return FALSE;
    case kStatusCommand:
        if (ui != nullptr) {
            ui->Enable(TRUE);
            ui->SetText(StatusText());
        }
        return TRUE;
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
        // The units do not matter here: the two positions are only compared, to see whether
        // something is selected.
        GetSel(start, end);
        if (ui != nullptr) {
            ui->Enable(start != end);
            return TRUE;
        }
        if (code == CN_COMMAND && start != end) {
            _edit.SendMessage(id == ID_EDIT_CUT ? WM_CUT : WM_COPY);
            return TRUE;
        }
        return FALSE;
    case ID_EDIT_PASTE:
        if (ui != nullptr) {
            // Windows also offers CF_TEXT when the clipboard holds Unicode text, so this one test
            // covers both.
            ui->Enable(::IsClipboardFormatAvailable(CF_TEXT));
            return TRUE;
        }
        if (code == CN_COMMAND) {
            _edit.SendMessage(WM_PASTE);
            return TRUE;
        }
        return FALSE;
    default:
        return CView::OnCmdMsg(id, code, extra);
    }
}

std::string KEDIT_VIEW::GetText() const {
    return _edit.GetSafeHwnd() != nullptr ? AnsiFromControl(_edit.GetWindowText()) : std::string();
}

void KEDIT_VIEW::SetText(const std::string& text) {
    if (_edit.GetSafeHwnd() != nullptr)
        _edit.SetWindowText(ControlFromAnsi(text));
}

// Converts the whole text in order to count it, so the cost grows with the text; a line end counts
// as two bytes.
std::size_t KEDIT_VIEW::TextLength() const {
    return GetText().size();
}

void KEDIT_VIEW::GetSel(std::size_t& start, std::size_t& end) const {
    start = end = 0;
    if (_edit.GetSafeHwnd() == nullptr)
        return;
    int first = 0, last = 0;
    _edit.GetSel(first, last);
    const std::string shown = _edit.GetWindowText();
    // Negative positions are raised to 0 before the cast; as unsigned numbers they would be huge
    // and come out as the end of the text.
    start = BytesOfUnits(shown, std::size_t(std::max(first, 0)));
    end = BytesOfUnits(shown, std::size_t(std::max(last, 0)));
}

void KEDIT_VIEW::SetSel(std::size_t start, std::size_t end) {
    if (_edit.GetSafeHwnd() == nullptr)
        return;
    // Positions are converted against the text as it is now, so a caller that replaces text must
    // do so before setting positions that refer to the new text. The final TRUE suppresses
    // scrolling, which is why callers use ScrollCaret.
    const std::string shown = _edit.GetWindowText();
    _edit.SetSel(int(UnitsOfBytes(shown, start)), int(UnitsOfBytes(shown, end)), TRUE);
}

void KEDIT_VIEW::ReplaceSel(const std::string& text) {
    if (_edit.GetSafeHwnd() != nullptr)
        _edit.ReplaceSel(ControlFromAnsi(text), TRUE);
}

void KEDIT_VIEW::ScrollCaret() {
    if (_edit.GetSafeHwnd() != nullptr)
        _edit.ScrollCaret();
}

std::string KEDIT_VIEW::StatusText() const {
    if (_edit.GetSafeHwnd() == nullptr)
        return {};
    int start = 0, end = 0;
    _edit.GetSel(start, end);
    // The end of the selection stands for the caret. The column counts UTF-16 units from the start
    // of the line: a caret at 12 in a line that starts at 9 shows column 4.
    const int line = _edit.LineFromChar(end);
    const int column = end - _edit.LineIndex(line);
    // The loaded format has to take two integers, line first and then column. Output beyond 127
    // characters is cut off.
    const std::string format = LoadTranslatedString(ids::kMacroLineColumn);
    char text[128];
    std::snprintf(text, sizeof text, format.c_str(), line + 1, column + 1);
    return text;
}

// KEDIT_FRAME --------------------------------------------------------------------------------------

LRESULT KEDIT_FRAME::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
    // The base class handles the activation first, so that the active document and view asked for
    // below are the new ones.
    const LRESULT result = CHILD_FRAME::WindowProc(message, wparam, lparam);
    // The window that loses activation gets this message too; `lparam` names the one being
    // activated, so only that frame goes on.
    if (message == WM_MDIACTIVATE && reinterpret_cast<HWND>(lparam) == m_hWnd) {
        if (DocRegistry* registry = GetDocTemplateList())
            registry->DocumentActivated(dynamic_cast<FOLIO_DOC*>(GetActiveDocument()), false);
        if (auto* view = dynamic_cast<KEDIT_VIEW*>(GetActiveView()); view != nullptr && view->GetSafeHwnd() != nullptr)
            view->Edit().EmptyUndoBuffer();
    }
    return result;
}

}  // namespace fw::titler
