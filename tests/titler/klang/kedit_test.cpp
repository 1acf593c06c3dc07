/*
 * Drives the macro editor's text document, its view and its frame through real windows. Text goes
 * in through the document, which works on the edit control of its view, and is read back as bytes
 * with CR LF line ends; keys and clicks are posted and pumped through the message loop. Further
 * tests cover files, printing, and the routing of commands through the view and the main frame.
 * The busy query and the typing deadline are global, so tests that change them put them back to
 * nothing. A view is removed from its document before its window is destroyed.
 */
#include "titler/klang/kedit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "kedit_fixture.h"
#include "platform/system/clock.h"
#include "platform/ui/mdi.h"
#include "platform/ui/print.h"
#include "support/file_bytes.h"
#include "support/test_home.h"
#include "titler/control/editor_fixture.h"
#include "titler/klang/text_form.h"
#include "titler/ui/frame/doc_template.h"
#include "titler/ui/frame/editor_windows.h"
#include "titler/ui/frame/folio_frame.h"

namespace fw::titler {
namespace {

using testing::TextDocument;

std::string ReadFile(const std::filesystem::path& path) {
    return fw::test::ReadFileBytes(path);
}

// Makes the editor busy, or not, while it lives.
struct BusyEditor {
    // The flag is captured by value. The destructor clears the query and does not bring back an
    // earlier one, so two of these must not overlap.
    explicit BusyEditor(bool busy) { SetEditorBusyQuery([busy] { return busy; }); }
    ~BusyEditor() { SetEditorBusyQuery(nullptr); }
};

struct StateProbe : CCmdUI {
    // -1 means that Enable was never called, which tells an untouched state apart from both TRUE
    // and FALSE.
    BOOL enabled = -1;
    std::string shown;
    void Enable(BOOL on) override { enabled = on; }
    void SetText(const std::string& t) override { shown = t; }
};

// Input for the edit control, through the message loop as the user's would come.
void Deliver(CWnd& edit, UINT message, WPARAM wparam, LPARAM lparam = 0) {
    // Posted, not sent: a sent message would go directly to the window procedure and pass by the
    // message loop. The queue is emptied before returning, so callers can check the effect at
    // once.
    ASSERT_TRUE(::PostMessage(edit.GetSafeHwnd(), message, wparam, lparam));
    fw::PumpPending();
}

TEST(KeditDocument, InsertsLinesWhereTheSelectionIsAndKeepsLineEndsAsBytes) {
    TextDocument text;
    text.document.InsertLine("first", true, false);
    text.document.InsertLine("second", true, true);
    EXPECT_EQ(text.Text(), "first\r\nsecond\r\n");
    // 5 + 2 + 6 + 2 = 15: the caret stands after the second line end.
    EXPECT_EQ(text.SelectionStart(), 15u);
    EXPECT_TRUE(text.document.IsModified());
    // In the middle of a line whose rest does not start with a carriage return.
    text.document.SelectRange(3, 0);
    text.document.InsertLine("XY", true, false);
    EXPECT_EQ(text.Text(), "fiXY\r\nrst\r\nsecond\r\n");
    EXPECT_EQ(text.SelectionStart(), 6u);
    // Before a line end: the line end that follows serves.
    text.document.SelectRange(10, 0);
    text.document.InsertLine("!", true, false);
    EXPECT_EQ(text.Text(), "fiXY\r\nrst!\r\nsecond\r\n");
    // A selection is replaced; an empty line is not inserted.
    text.document.SelectRange(7, 3);
    text.document.InsertLine("RST", false, false);
    EXPECT_EQ(text.Text(), "fiXY\r\nRST!\r\nsecond\r\n");
    text.document.SelectRange(1, 2);
    text.document.InsertLine("", true, false);
    // 6 + 6 + 8 = 20: the length is unchanged, so the two selected characters were not deleted
    // either.
    EXPECT_EQ(text.document.TextLength(), 20);

    // A bare line end goes in as the control keeps it, so the caret lands after the text.
    text.document.CaretToEnd();
    text.document.InsertLine("a\nb", true, false);
    EXPECT_EQ(text.Text(), "fiXY\r\nRST!\r\nsecond\r\na\r\nb\r\n");
    EXPECT_EQ(text.SelectionStart(), text.Text().size());

    text.document.PrependLine("global");
    EXPECT_EQ(text.Text().substr(0, 8), "global\r\n");
    text.document.AppendLine("end", false);
    // Without a line end of its own, the appended text is the very end of the document.
    EXPECT_EQ(text.Text().substr(text.Text().size() - 5), "\r\nend");
    text.document.CaretToEnd();
    EXPECT_EQ(text.SelectionStart(), text.Text().size());
    text.document.DeleteContents();
    EXPECT_EQ(text.Text(), "");
}

TEST(KeditDocument, WrapsLongTextAtSeventyTwoColumns) {
    TextDocument text;
    std::string words;
    // The letters alone make 80 columns, so one such line cannot stay unbroken within 72.
    for (int i = 0; i < 20; ++i)
        words += std::string("word") + kSepBlank;
    text.document.AppendLine(words, true);
    text.document.PrependLine(words);
    text.document.CaretToEnd();
    text.document.InsertLine(words, true, true);
    const std::string all = text.Text();
    int lines = 0;
    for (std::size_t start = 0, end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2, ++lines)
        EXPECT_LE(end - start, 74u);
    // The text went in three times, by appending, prepending and inserting, and each makes at
    // least two lines.
    EXPECT_GE(lines, 6);
    // A wrapped line ends in a backslash, which marks that the statement continues.
    EXPECT_NE(all.find("\\\r\n"), std::string::npos);
}

TEST(KeditDocument, LoadsUtf16AndSavesAnsiBytes) {
    const auto folder = std::filesystem::temp_directory_path() / "kedit_test";
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(folder / "wide.txt", std::ios::binary);
        // The length is given because the text contains zero bytes: two for the byte order mark
        // and two for each of five characters make 12. The literal is split after \xFE, since the
        // "a" would otherwise be read as another hex digit.
        out.write("\xFF\xFE" "a\0\xE9\0\r\0\n\0z\0", 12);
    }
    TextDocument text;
    ASSERT_TRUE(text.document.OnOpenDocument((folder / "wide.txt").string()));
    // The byte order mark is gone and the accented letter has become a single byte.
    EXPECT_EQ(text.Text(), "a\xE9\r\nz");
    EXPECT_FALSE(text.document.IsModified());
    // The ANSI character is one byte of the text and one character of the control.
    text.document.SelectRange(5, 1);
    std::size_t start = 0, end = 0;
    text.view->GetSel(start, end);
    EXPECT_EQ(start, 4u);
    EXPECT_EQ(end, 5u);
    ASSERT_TRUE(text.document.OnSaveDocument((folder / "plain.txt").string()));
    EXPECT_EQ(ReadFile(folder / "plain.txt"), "a\xE9\r\nz");

    std::string decoded;
    // One byte over the limit is refused.
    EXPECT_FALSE(KEDIT_DOC::DecodeFile(std::string(KEDIT_VIEW::kMaxTextSize + 1, 'x'), decoded));
    EXPECT_FALSE(text.document.OnOpenDocument((folder / "missing.txt").string()));
    // A failed open leaves the text that was there before.
    EXPECT_EQ(text.Text(), "a\xE9\r\nz");
    std::filesystem::remove_all(folder);
}

TEST(KeditDocument, WithoutAViewItDoesNothing) {
    // The text lives in the view's control, so without a view there is nothing to insert into or
    // read from. GetText then returns false and leaves the caller's string alone.
    KEDIT_DOC document;
    document.InsertLine("x", true, true);
    std::string text = "kept";
    EXPECT_FALSE(document.GetText(text));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(document.TextLength(), 0);
    EXPECT_EQ(document.TitleKind(), KEDIT_DOC::kKind);
    EXPECT_EQ(document.HoldsGraphic(), 0);
}

TEST(KeditView, ReportsTheCaretsLineAndColumnAndWhatItsCommandsMayDo) {
    TextDocument text;
    text.document.InsertLine("one", true, false);
    text.document.InsertLine("four", false, false);
    // Line and column both count from 1: after the four letters of the second line the caret is in
    // column 5.
    EXPECT_EQ(text.view->StatusText(), "Ln 2, Col 5");

    struct Probe : CCmdUI {
        BOOL enabled = -1;
        std::string shown;
        void Enable(BOOL on) override { enabled = on; }
        void SetText(const std::string& t) override { shown = t; }
    };
    Probe disabled;
    EXPECT_TRUE(text.view->OnCmdMsg(KEDIT_VIEW::kDisabledCommand, CN_UPDATE_COMMAND_UI, &disabled));
    EXPECT_EQ(disabled.enabled, FALSE);
    Probe status;
    EXPECT_TRUE(text.view->OnCmdMsg(KEDIT_VIEW::kStatusCommand, CN_UPDATE_COMMAND_UI, &status));
    EXPECT_EQ(status.shown, text.view->StatusText());
    Probe copy;
    // With nothing selected there is nothing to copy, so the command is disabled; the three
    // selected characters below enable it.
    text.document.CollapseSelection();
    EXPECT_TRUE(text.view->OnCmdMsg(ID_EDIT_COPY, CN_UPDATE_COMMAND_UI, &copy));
    EXPECT_EQ(copy.enabled, FALSE);
    text.document.SelectRange(1, 3);
    EXPECT_TRUE(text.view->OnCmdMsg(ID_EDIT_COPY, CN_UPDATE_COMMAND_UI, &copy));
    EXPECT_EQ(copy.enabled, TRUE);
}

TEST(KeditView, IgnoresKeysWhileTheEditorIsBusyAndOtherwiseCountsThemAsTyping) {
    TextDocument text;
    struct Case {
        UINT message;
        bool typing;  // the typing window is open afterwards
    };
    // A key going down and a character open the typing window; a key going up closes it.
    for (const Case& key : {Case{WM_KEYDOWN, true}, Case{WM_CHAR, true}, Case{WM_KEYUP, false}}) {
        SCOPED_TRACE(key.message);
        {
            BusyEditor busy(true);
            // 7 is a marker. If the view handled the key, it would replace it by a later time or
            // by 0.
            SetTypingDeadline(7);
            Deliver(text.view->Edit(), key.message, 'A');
            EXPECT_EQ(TypingDeadline(), 7u) << "a busy editor ignores the key";
        }
        BusyEditor idle(false);
        // Starts from the opposite of the expected state, so that a key which has no effect fails
        // the check.
        SetTypingDeadline(key.typing ? 0 : GetTickCount() + 1000);
        Deliver(text.view->Edit(), key.message, 'A');
        if (key.typing)
            EXPECT_GT(TypingDeadline(), GetTickCount());
        else
            EXPECT_EQ(TypingDeadline(), 0u);
    }
    // The deadline is shared by the whole process, so it is closed for the tests that follow.
    SetTypingDeadline(0);

    // A change the user makes in the control marks the document modified.
    text.document.SetModified(false);
    // Goes to the control directly and not through the document, so the modified flag can come
    // only from the control's own notice of change.
    text.view->Edit().ReplaceSel("typed", TRUE);
    fw::PumpPending();
    EXPECT_TRUE(text.document.IsModified());
}

TEST(KeditView, ALeftClickGoesOnToTheFrameAtTheSamePlaceInTheFramesCoordinates) {
    fw::test::StartTestUi();
    struct Frame : CWnd {
        std::vector<std::pair<WPARAM, CPoint>> clicks;
        LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
            // Notes the click and still passes the message on, so the window behaves as usual.
            if (message == WM_LBUTTONDOWN)
                clicks.emplace_back(wparam, CPoint(lparam));
            return CWnd::WindowProc(message, wparam, lparam);
        }
    } frame;
    ASSERT_TRUE(frame.CreateEx(0, WC_DEFAULT, "macro", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr, 0));
    KEDIT_DOC document;
    auto* view = new KEDIT_VIEW;
    // The view stands at (20, 30) in the frame, which makes the two coordinate systems differ.
    ASSERT_TRUE(view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{20, 30, 400, 300}, &frame, AFX_IDW_PANE_FIRST));
    document.AddView(view);
    view->OnInitialUpdate();

    Deliver(view->Edit(), WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(5, 6));
    ASSERT_EQ(frame.clicks.size(), 1u);
    EXPECT_EQ(frame.clicks[0].first, WPARAM(MK_LBUTTON | MK_SHIFT));
    // 5 + 20 and 6 + 30.
    EXPECT_EQ(frame.clicks[0].second, CPoint(25, 36));
    // The document must let go of the view first, because the view is deleted along with its
    // window.
    document.RemoveView(view);
    frame.DestroyWindow();
}

TEST(KeditView, CountsPrintedPagesLeavingEightLinesForHeaderAndMargins) {
    struct Case {
        int lines, lines_per_page;
        UINT pages;
    };
    // A page of 70 lines holds 62 of text, so 62 lines fit on one page, 63 need two and 150 need
    // three. With 9 lines one remains for text, giving five pages for five lines; with 8 or fewer
    // there is no room, and the count is 0 rather than a division by zero.
    for (const Case& c : {Case{1, 70, 1}, Case{62, 70, 1}, Case{63, 70, 2}, Case{150, 70, 3}, Case{5, 9, 5},
                          Case{5, 8, 0}, Case{0, 3, 0}})
        EXPECT_EQ(KEDIT_VIEW::PrintedPages(c.lines, c.lines_per_page), c.pages) << c.lines << " " << c.lines_per_page;
}

TEST(KeditView, PrintsTheTextIndentedUnderItsTitleOnAsManyPagesAsItNeeds) {
    TextDocument text;
    text.document.SetTitle("macro.txt");
    for (int i = 1; i <= 150; ++i)
        text.document.AppendLine("line " + std::to_string(i) + "\tvalue", true);
    const auto folder = fw::test::ProcessHome().MakeFolder("kedit-print");
    // Reads the number after the first "/Count " in the file, the page count of a PDF page tree,
    // and gives -1 if there is none. This works because that part of the file is plain text.
    auto pages_in = [](const std::string& pdf) {
        const std::size_t at = pdf.find("/Count ");
        return at == std::string::npos ? -1 : std::atoi(pdf.c_str() + at + 7);
    };
    CPrintInfo all;
    all.output_file = (folder / "all.pdf").string();
    ASSERT_TRUE(text.view->OnPreparePrinting(&all));
    ASSERT_TRUE(text.view->PrintDocument(&all));
    EXPECT_GE(all.GetMaxPage(), 2u);
    const std::string pdf = ReadFile(all.output_file);
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(pages_in(pdf), int(all.GetMaxPage()));

    CPrintInfo second;
    second.output_file = (folder / "second.pdf").string();
    // First and last page are both 2, so the file must contain a single page.
    second.m_nFromPage = second.m_nToPage = 2;
    ASSERT_TRUE(text.view->OnPreparePrinting(&second));
    ASSERT_TRUE(text.view->PrintDocument(&second));
    EXPECT_EQ(pages_in(ReadFile(second.output_file)), 1);

    // The first page drawn on a page-sized context: the title centred on the first line, the
    // text from the fifth line on, indented, the page number on the last line.
    fw::test::PageCanvas canvas;
    const int width = canvas.kWidth, height = canvas.kHeight;
    CPrintInfo info;
    // Comes before OnPrint, as in a real print job, so that the layout is set up when the page is
    // drawn.
    text.view->OnBeginPrinting(&canvas.dc, &info);
    text.view->OnPrint(&canvas.dc, &info);
    TEXTMETRIC metrics{};
    canvas.dc.GetTextMetrics(&metrics);
    // The height of one printed line, including the space the font asks for between lines. All the
    // bands checked below are multiples of it.
    const int line = metrics.tmHeight + metrics.tmExternalLeading;
    const int indent = 8 * metrics.tmAveCharWidth;
    EXPECT_GT(canvas.Inked(0, line, width / 2 - 40, width / 2 + 40), 10) << "the title";
    EXPECT_EQ(canvas.Inked(0, line, 0, width / 2 - 100), 0) << "the title is centred";
    EXPECT_EQ(canvas.Inked(line, 4 * line, 0, width), 0) << "three free lines";
    EXPECT_GT(canvas.Inked(4 * line, 5 * line, indent, width / 2), 10) << "the first line";
    // The band ends one line above the bottom, which leaves out the page number.
    EXPECT_EQ(canvas.Inked(4 * line, height - line, 0, indent - 1), 0) << "the indent";
    // Top of the last whole line. With a height of 1000 and lines of 30, 33 lines fit and the last
    // starts at 960.
    const int last = (height / line - 1) * line;
    EXPECT_GT(canvas.Inked(last, last + line, width / 2 - 20, width / 2 + 20), 3) << "the page number";
}

TEST(KeditFrame, BecomingTheActiveWindowEmptiesTheUndoHistory) {
    fw::test::StartTestUi();
    auto* frame = new CMDIFrameWnd;  // frames delete themselves with their windows
    ASSERT_TRUE(frame->LoadFrame(0));
    frame->MoveWindow(0, 0, 640, 480);
    frame->ShowWindow(SW_SHOW);
    auto* text_frame = new KEDIT_FRAME;
    ASSERT_TRUE(text_frame->Create("macro", WS_VISIBLE | WS_CAPTION, RECT{0, 0, 300, 200}, frame));
    KEDIT_DOC document;
    auto* view = new KEDIT_VIEW;
    ASSERT_TRUE(view->Create(nullptr, "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 300, 180}, text_frame, AFX_IDW_PANE_FIRST));
    document.AddView(view);
    view->OnInitialUpdate();
    text_frame->SetActiveView(view);
    // Gives the control a step that it could undo, which the activation below has to remove.
    document.InsertLine("typed", true, false);
    EXPECT_TRUE(view->Edit().CanUndo());

    auto* other = new CMDIChildWnd;
    // Creating a second child window takes the activation away from the text frame, so that it can
    // be given back.
    ASSERT_TRUE(other->Create("other", WS_VISIBLE | WS_CAPTION, RECT{40, 40, 340, 240}, frame));
    EXPECT_TRUE(view->Edit().CanUndo()) << "losing the activation keeps it";
    frame->MDIActivate(text_frame);
    EXPECT_FALSE(view->Edit().CanUndo());
    std::string text;
    ASSERT_TRUE(document.GetText(text));
    // The history is emptied, but the text itself stays.
    EXPECT_EQ(text, "typed\r\n");
    document.RemoveView(view);
    frame->DestroyWindow();
}

// Counts the open macro documents through their template, which shows the tests whether a macro
// window was opened or closed.
struct MacroWindow : testing::Editor {
    std::size_t Macros() const { return GetDocTemplateList()->TemplateOfKind(kDocMacro)->Documents().size(); }
};

TEST_F(MacroWindow, UndoIsTheEditorsUnlessItIsBusyAndCommand37008StaysDisabled) {
    ASSERT_EQ("", Run("file_new type=macro"));
    // One macro document was open already, so the new one makes two.
    ASSERT_EQ(Macros(), 2u);
    FOLIO_FRAME* frame = FOLIO_FRAME::Get();
    CMDIChildWnd* window = frame->MDIGetActive();
    ASSERT_TRUE(window);
    auto* view = dynamic_cast<KEDIT_VIEW*>(window->GetActiveView());
    ASSERT_TRUE(view);
    // The control now has a step of its own to undo. The command must not take that one but the
    // editor's, so the two can be told apart by whether the window closes.
    view->GetDocument()->InsertLine("typed", true, false);
    ASSERT_TRUE(view->Edit().CanUndo());

    // The enable state is the editor's, asked through the frame's routing.
    StateProbe undo;
    EXPECT_TRUE(frame->OnCmdMsg(KEDIT_VIEW::kUndoCommand, CN_UPDATE_COMMAND_UI, &undo));
    EXPECT_EQ(undo.enabled, TRUE);
    StateProbe disabled;
    EXPECT_TRUE(frame->OnCmdMsg(KEDIT_VIEW::kDisabledCommand, CN_UPDATE_COMMAND_UI, &disabled));
    EXPECT_EQ(disabled.enabled, FALSE);

    {
        BusyEditor busy(true);
        // The command counts as handled even while the editor is busy, so it is not offered to
        // another handler; it just has no effect.
        EXPECT_TRUE(frame->OnCmdMsg(KEDIT_VIEW::kUndoCommand, CN_COMMAND, nullptr));
        EXPECT_EQ(Macros(), 2u) << "nothing is undone while the editor is busy";
    }
    // The editor's last step was opening this window: its undo, the K command `undo`, closes it
    // (before, the closing was refused as a command called from inside `undo`).
    EXPECT_TRUE(frame->OnCmdMsg(KEDIT_VIEW::kUndoCommand, CN_COMMAND, nullptr));
    EXPECT_EQ(Macros(), 1u);
}

}  // namespace
}  // namespace fw::titler
