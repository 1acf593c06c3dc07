#pragma once

// The macro editor's text documents and their view: the learn document that the recorder writes
// into, and K text files the user opens. The document holds no text of its own: its text is that
// of its view's edit control, seen as ANSI bytes with "\r\n" line ends; every line that goes in
// is wrapped at 72 columns first. UI thread.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/ui/controls.h"
#include "platform/ui/gdi.h"
#include "resources/command_ids.h"
#include "titler/klang/recorder.h"
#include "titler/model/folio_doc.h"
#include "titler/ui/frame/folio_frame.h"

namespace fw::titler {

class KEDIT_VIEW;


class KEDIT_DOC : public FOLIO_DOC, public LearnDocument {
    DECLARE_DYNCREATE(KEDIT_DOC)
public:
    // The kind by which the editor's document manager finds its text documents.
    static constexpr int kKind = 2;
    static constexpr const char* kFileFilter = "Text (*.TXT)|*.txt|All Files|*.*|";

    KEDIT_DOC();

    // The first view, or none. Every operation below does nothing without one.
    KEDIT_VIEW* View() const;

    void DeleteContents() override;
    void InsertLine(const std::string& text, bool add_line_end, bool scroll) override;
    void AppendLine(const std::string& text, bool add_line_end);
    void PrependLine(const std::string& text) override;
    void CaretToEnd() override;
    void CollapseSelection();
    // A 1-based position above 0 selects `length` bytes from there.
    void SelectRange(int position, int length);
    int TextLength() const override;
    bool GetText(std::string& text) const;

    // Loading reads the whole file (UTF-16 after a byte order mark is converted) into the view;
    // a file too large for the edit control is refused and the text kept. Saving writes the
    // view's text as it stands, ANSI bytes without byte order mark or terminating zero.
    void Serialize(CArchive& ar) override;
    BOOL OnOpenDocument(const std::string& path) override;
    BOOL OnSaveDocument(const std::string& path) override;
    // Text of a file's bytes as the view shows it; false when it would not fit the edit control.
    static bool DecodeFile(std::string_view bytes, std::string& text);

    // The editor asks whether a document holds a graphic; a text document does not.
    virtual int HoldsGraphic() const { return 0; }

};

class KEDIT_VIEW : public CView {
    DECLARE_DYNCREATE(KEDIT_VIEW)
public:
    static constexpr UINT kEditId = 1;
    static constexpr UINT kUndoCommand = ids::kCommandUndo;
    static constexpr UINT kDisabledCommand = ids::kCommandTitleFindNext;
    static constexpr UINT kStatusCommand = ids::kCommandTitleCursorPosition;
    // The edit control's limit on the text it holds, in bytes.
    static constexpr std::size_t kMaxTextSize = 30000000;
    static constexpr int kTabStep = 16;  // dialog units

    KEDIT_DOC* GetDocument() const;
    CEdit& Edit() { return _edit; }

    // The text as ANSI bytes with "\r\n" line ends, and its selection in bytes of that text.
    std::string GetText() const;
    void SetText(const std::string& text);
    std::size_t TextLength() const;
    void GetSel(std::size_t& start, std::size_t& end) const;
    void SetSel(std::size_t start, std::size_t end);
    void ReplaceSel(const std::string& text);
    void ScrollCaret();
    // The caret's line and column, both from 1, in the language library's format.
    std::string StatusText() const;

    void OnDraw(CDC*) override {}
    void OnInitialUpdate() override;
    BOOL OnCmdMsg(UINT id, int code, void* extra) override;
    // Input to the edit control: keys are ignored while the editor is busy and otherwise count as
    // keyboard activity; a left click, once the control has it, goes on to the frame.
    BOOL PreTranslateMessage(MSG* msg) override;

    // Printing: the text in the view's font, under the document's title, with page numbers.
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;
    // Lines of text on a page of `lines_per_page` lines: the header and margins take 8.
    static constexpr int kPrintMarginLines = 8;
    static UINT PrintedPages(int lines, int lines_per_page);

protected:
    int OnCreate(CREATESTRUCT* cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnSetFocus(CWnd* old) override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

private:
    CEdit _edit;
    CFont _font;
};

// The child frame of a text document: when it becomes the active window, the edit control's undo
// history starts afresh.
class KEDIT_FRAME : public CHILD_FRAME {
    DECLARE_DYNCREATE(KEDIT_FRAME)
public:
    std::string title_text;

    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override;
};

}  // namespace fw::titler
