/*
 * Drives the view's print loop without a real printer and inspects the PDF files it writes. The
 * test view prepares a CPrintInfo, PrintDocument then calls back into it for each page, and the
 * view records what it was asked to print. Preparation has to come first, since printing with an
 * unprepared CPrintInfo fails.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ui/docview.h"
#include "platform/ui/print.h"
#include "support/file_bytes.h"
#include "support/pattern.h"
#include "support/test_home.h"
#include "ui_test.h"

namespace {

class Sheet : public CDocument {
public:
    BOOL OnOpenDocument(const std::string&) override { return TRUE; }
    BOOL OnSaveDocument(const std::string&) override { return TRUE; }
};

// Prints `pages` pages (0: leaves the count open), each with a black bar as wide as its number.
class SheetView : public CView {
public:
    UINT pages = 0;
    bool refuse = false;
    std::vector<UINT> printed;
    std::vector<CSize> sizes;
    int begun = 0, ended = 0;

    void OnDraw(CDC*) override {}
    // The page count is set before DoPreparePrinting, so the range is settled from it. A refusal
    // returns before that call and leaves the CPrintInfo without a printer.
    BOOL OnPreparePrinting(CPrintInfo* info) override {
        if (refuse) return FALSE;
        if (pages) info->SetMaxPage(pages);
        return DoPreparePrinting(info);
    }
    void OnBeginPrinting(CDC*, CPrintInfo*) override { ++begun; }
    void OnEndPrinting(CDC*, CPrintInfo*) override { ++ended; }
    void OnPrint(CDC* dc, CPrintInfo* info) override {
        printed.push_back(info->m_nCurPage);
        sizes.emplace_back(dc->GetDeviceCaps(HORZRES), dc->GetDeviceCaps(VERTRES));
        EXPECT_EQ(info->m_rectDraw.Width(), dc->GetDeviceCaps(HORZRES));
        // The bar starts at x 10 and grows by 40 for each page number, so page 3 has one 120 wide.
        dc->FillSolidRect(10, 10, 40 * static_cast<int>(info->m_nCurPage), 20, RGB(0, 0, 0));
        EXPECT_EQ(dc->GetPixel(12, 12), RGB(0, 0, 0));
        EXPECT_EQ(dc->GetPixel(5, 5), RGB(255, 255, 255));  // every page starts white
        dc->TextOut(10, 60, "Harbour at dawn");
    }
};

std::string ReadAll(const std::filesystem::path& path) {
    return fw::test::ReadFileBytes(path);
}

// Counts the matches of a regular expression in the raw bytes of the file.
int Count(const std::string& text, const std::string& pattern) {
    return static_cast<int>(fw::test::Pattern(pattern).All(text).size());
}

// A `from` and `to` of 0 mean that no range was chosen; `expected` lists the page numbers in
// printing order.
struct PrintCase {
    UINT pages, from, to;
    std::vector<UINT> expected;
};

TEST(Printing, ThePrintLoopWritesEachPageOfTheRangeToAPdfFile) {
    fw::test::StartTestUi();
    const auto folder = fw::test::ProcessHome().MakeFolder("print");
    const std::vector<PrintCase> cases = {
        {3, 0, 0, {1, 2, 3}},  // no range chosen: every page
        {5, 2, 3, {2, 3}},     // a chosen range
        {0, 0, 0, {1}},        // a count left open prints one page
    };
    int n = 0;
    for (const auto& c : cases) {
        SheetView view;
        view.pages = c.pages;
        CPrintInfo info;
        // Each case writes a file of its own, so the counts below never see another case's pages.
        info.output_file = (folder / ("sheet" + std::to_string(n++) + ".pdf")).string();
        info.m_nFromPage = c.from;
        info.m_nToPage = c.to;
        ASSERT_TRUE(view.OnPreparePrinting(&info));
        ASSERT_TRUE(view.PrintDocument(&info));
        EXPECT_EQ(view.printed, c.expected);
        EXPECT_EQ(view.begun, 1);
        EXPECT_EQ(view.ended, 1);
        // A4 at 96 pixels per inch, inside the printer's margins.
        ASSERT_FALSE(view.sizes.empty());
        // A4 is 210 x 297 mm, about 794 x 1123 pixels at this resolution, so a width above 600
        // leaves room for margins and the second check confirms portrait.
        EXPECT_GT(view.sizes[0].cx, 600);
        EXPECT_GT(view.sizes[0].cy, view.sizes[0].cx);
        const std::string pdf = ReadAll(info.output_file);
        ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u) << info.output_file;
        // The [^s] keeps the /Pages tree node out of the count of single pages.
        EXPECT_EQ(Count(pdf, R"(/Type\s*/Page[^s])"), static_cast<int>(c.expected.size()));
        // One image for each page: the drawing goes into the file as a picture.
        EXPECT_EQ(Count(pdf, R"(/Subtype\s*/Image)"), static_cast<int>(c.expected.size()));
        EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
    }
}

TEST(Printing, ACancelledPreparationOrAnEmptyRangePrintsNothing) {
    fw::test::StartTestUi();
    const auto folder = fw::test::ProcessHome().MakeFolder("print-none");
    SheetView view;
    view.refuse = true;
    CPrintInfo info;
    info.output_file = (folder / "refused.pdf").string();
    // The print command reaches the view's print loop; its enabling is left to the document.
    EXPECT_TRUE(view.OnCmdMsg(ID_FILE_PRINT, CN_COMMAND, nullptr));
    CCmdUI probe;
    probe.m_nID = ID_FILE_PRINT;
    // The view alone leaves the update request unanswered, while it does take the command itself.
    EXPECT_FALSE(view.OnCmdMsg(ID_FILE_PRINT, CN_UPDATE_COMMAND_UI, &probe));
    EXPECT_FALSE(view.OnPreparePrinting(&info));
    EXPECT_FALSE(view.PrintDocument(&info));  // no printer was set up
    EXPECT_TRUE(view.printed.empty());

    view.refuse = false;
    view.pages = 2;
    CPrintInfo empty;
    empty.output_file = (folder / "empty.pdf").string();
    // From page 3 to page 2 there is nothing to print, although the view has two pages.
    empty.m_nFromPage = 3;
    empty.m_nToPage = 2;
    ASSERT_TRUE(view.OnPreparePrinting(&empty));
    EXPECT_FALSE(view.PrintDocument(&empty));
    EXPECT_TRUE(view.printed.empty());
    EXPECT_FALSE(std::filesystem::exists(empty.output_file));
    // The same view served the refused attempts, so this is the total for the whole test up to
    // here.
    EXPECT_EQ(view.ended, 1);

    // A printer whose file cannot be written fails the document.
    CPrintInfo unwritable;
    // The folder in this path is never created, so the output file cannot be opened.
    unwritable.output_file = (folder / "no-such-folder" / "x.pdf").string();
    ASSERT_TRUE(view.OnPreparePrinting(&unwritable));
    EXPECT_FALSE(view.PrintDocument(&unwritable));
}

}  // namespace
