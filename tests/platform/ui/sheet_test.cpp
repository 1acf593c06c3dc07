/*
 * Tests property sheets, dialogs and single-document handling by running them as a user would. The
 * modal tests queue input steps with Script and then call DoModal, whose message loop carries them
 * out; results are captured in locals and checked after it returns. The document tests work
 * through the document manager that fw::Documents() returns, whose template and recent files
 * outlast a single test, so they put that state back at the end.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "platform/ui/dialog.h"
#include "platform/ui/docview.h"
#include "platform/ui/input.h"
#include "support/test_home.h"
#include "ui_test.h"

namespace {

using fw::test::Script;

// Builds a template with a label and one edit field. The caller picks the edit's identifier, by
// which the page's data exchange and GetDlgItem find it again.
fw::DialogTemplate Page(const char* caption, int edit_id) {
    fw::DialogTemplate t;
    t.caption = caption;
    t.cx = 160;
    t.cy = 60;
    t.items.push_back({WC_STATIC, "Value:", -1, WS_CHILD | WS_VISIBLE, 0, 8, 8, 40, 10});
    t.items.push_back({WC_EDIT, "", edit_id, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 50, 6, 100, 14});
    return t;
}

// A page that edits one integer and counts its notices. `value` changes only when the data
// exchange saves, so a test can tell typed text from accepted text.
class NumberPage : public CPropertyPage {
public:
    NumberPage(const char* caption, int id, int value) : CPropertyPage(Page(caption, id)), value(value), _id(id) {}
    int value;
    int applied = 0;
    int set_active = 0;
    BOOL OnSetActive() override {
        ++set_active;
        return CPropertyPage::OnSetActive();
    }
    BOOL OnApply() override {
        ++applied;
        return CPropertyPage::OnApply();
    }

protected:
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, _id, value);
        // The range check must follow DDX_Text, as it tests the value that line has just read: 300
        // is read first and then refused.
        DDV_MinMaxInt(dx, value, 0, 100);
    }

private:
    int _id;
};

TEST(PropertySheet, PagesExchangeTheirValuesAndOkAppliesThem) {
    fw::test::StartTestUi();
    // The failed range check brings up a message box; answering it here lets the script go on
    // without a user.
    fw::SetMessageBoxAnswerer([](const fw::MessageBoxRequest&) { return std::optional<int>(IDOK); });
    // The pages are declared before the sheet, so they are destroyed after it.
    NumberPage video("Video", 200, 25), sound("Sound", 201, 50);
    CPropertySheet sheet("Options");
    sheet.AddPage(&video);
    sheet.AddPage(&sound);
    int active_after_bad = -1;
    // Queued before DoModal, because that call does not return until the sheet closes. "300" fails
    // the 0 to 100 check, so the switch is refused and the index stays 0; "30" then replaces it,
    // Ctrl+Tab moves on, and "75" goes into the second page.
    Script({
        [] { fw::input::Type("300"); },                              // too large for the first page
        [&] { sheet.SetActivePage(1); },                              // refused: the page keeps the focus
        [&] { active_after_bad = sheet.GetActiveIndex(); },
        [] { fw::input::Type("30"); },
        [] { fw::input::Key(VK_TAB, fw::input::kControl); },         // to the next page
        [] { fw::input::Type("75"); },
        [] { fw::input::Key(VK_RETURN); },                           // the sheet's OK
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // Removed again so that later tests do not get this answer.
    fw::SetMessageBoxAnswerer({});
    EXPECT_EQ(active_after_bad, 0);
    EXPECT_EQ(video.value, 30);
    EXPECT_EQ(sound.value, 75);
    EXPECT_EQ(video.applied, 1);
    EXPECT_EQ(sound.applied, 1);
    // One activation in all: the refused switch never reached the second page.
    EXPECT_EQ(sound.set_active, 1);
}

TEST(PropertySheet, EscapeCancelsWithoutApplying) {
    fw::test::StartTestUi();
    NumberPage video("Video", 200, 25);
    CPropertySheet sheet("Options");
    sheet.AddPage(&video);
    Script({[] { fw::input::Type("40"); }, [] { fw::input::Key(VK_ESCAPE); }});
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    // The typed 40 stayed in the edit control, since cancelling does not save it into the page.
    EXPECT_EQ(video.value, 25);
    EXPECT_EQ(video.applied, 0);
}

// Pages that go before their sheet (as a sheet's own page members do, or pages made after it)
// leave it: the sheet shows the rest and ends without touching the gone ones; a template's edit
// on a page is reached as an edit.
TEST(PropertySheet, PagesThatGoFirstLeaveTheSheet) {
    fw::test::StartTestUi();
    // Declared before both pages, so `sound` is also destroyed before the sheet when the test
    // ends.
    CPropertySheet sheet("Options");
    auto video = std::make_unique<NumberPage>("Video", 200, 25);
    NumberPage sound("Sound", 201, 50);
    sheet.AddPage(video.get());
    sheet.AddPage(&sound);
    int pages_shown = -1;
    CEdit* edit = nullptr;
    Script({[&] {
                // The page in front is destroyed while the sheet is running. The other page moves
                // down to index 0, and activating it there makes sure its controls exist for the
                // next step.
                video.reset();
                pages_shown = sheet.GetPageCount();
                sheet.SetActivePage(0);
            },
            [&] {
                edit = dynamic_cast<CEdit*>(sound.GetDlgItem(201));
                fw::input::Key(VK_ESCAPE);
            }});
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(pages_shown, 1);
    EXPECT_EQ(sheet.GetPage(0), &sound);
    EXPECT_NE(edit, nullptr) << "a template's edit control is an edit";
}

// A sheet or dialog is centred on its owner, but a small owner at the screen's corner would put
// its left and top edges off the screen: it is kept inside the screen's work area.
TEST(PropertySheet, ASheetOrDialogOfASmallOwnerAtTheCornerOpensOnTheScreen) {
    fw::test::StartTestUi();
    CWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "Frame", WS_POPUP | WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr, 0));
    CWnd panel;
    ASSERT_TRUE(panel.CreateEx(0, nullptr, "Panel", WS_CHILD | WS_VISIBLE, RECT{0, 0, 40, 30}, &frame, 1));
    MONITORINFO screen{};
    // GetMonitorInfo needs the structure's size filled in before the call.
    screen.cbSize = sizeof screen;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromWindow(frame.m_hWnd, MONITOR_DEFAULTTOPRIMARY), &screen));
    // The rectangle has to be read inside the modal loop, while the window still exists; Escape
    // then ends the loop.
    auto on_screen = [&](CWnd& window, CRect* seen) {
        window.GetWindowRect(seen);
        fw::input::Key(VK_ESCAPE);
    };

    NumberPage video("Video", 200, 25);
    CPropertySheet sheet("Options", &panel);
    sheet.AddPage(&video);
    CRect sheet_rect;
    Script({[&] { on_screen(sheet, &sheet_rect); }});
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);

    fw::DialogTemplate t = Page("Name", 202);
    // This template stands alone rather than inside a sheet, so it is given a popup window's style
    // and a caption.
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    CDialog dialog;
    dialog.InitModalIndirect(t, &panel);
    CRect dialog_rect;
    Script({[&] { on_screen(dialog, &dialog_rect); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);

    for (const CRect& r : {sheet_rect, dialog_rect}) {
        // Wider than the panel that owns it, so it cannot simply lie within its owner's rectangle.
        EXPECT_GT(r.Width(), 40);
        EXPECT_GE(r.left, screen.rcWork.left);
        EXPECT_GE(r.top, screen.rcWork.top);
        EXPECT_LE(r.right, screen.rcWork.right);
        EXPECT_LE(r.bottom, screen.rcWork.bottom);
    }
}

// A sheet or dialog asked for by a panel of a window opens centred over that window, not over the
// panel in its corner.
TEST(PropertySheet, ASheetOrDialogOfAPanelOpensCentredOverThePanelsWindow) {
    fw::test::StartTestUi();
    CWnd frame;
    ASSERT_TRUE(frame.CreateEx(0, nullptr, "Frame", WS_POPUP | WS_VISIBLE, RECT{60, 40, 760, 560}, nullptr, 0));
    CWnd panel;
    ASSERT_TRUE(panel.CreateEx(0, nullptr, "Panel", WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 150}, &frame, 1));
    auto seen = [](CWnd& window, CRect* rect) {
        window.GetWindowRect(rect);
        fw::input::Key(VK_ESCAPE);
    };
    NumberPage video("Video", 200, 25);
    CPropertySheet sheet("Options", &panel);
    sheet.AddPage(&video);
    CRect sheet_rect;
    Script({[&] { seen(sheet, &sheet_rect); }});
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    fw::DialogTemplate t = Page("Name", 202);
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
    CDialog dialog;
    dialog.InitModalIndirect(t, &panel);
    CRect dialog_rect;
    Script({[&] { seen(dialog, &dialog_rect); }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    CRect window;
    frame.GetWindowRect(&window);
    for (const CRect& r : {sheet_rect, dialog_rect}) {
        // The frame runs from 60 to 760 and from 40 to 560, so its centre is (410, 300), while the
        // panel's is (160, 115): centring on the wrong one misses by far more than the tolerance.
        // One pixel is allowed for halving odd sizes.
        EXPECT_NEAR(r.CenterPoint().x, window.CenterPoint().x, 1);
        EXPECT_NEAR(r.CenterPoint().y, window.CenterPoint().y, 1);
    }
}

// A sheet whose owner draws its tab headers all alike, on the page colour.
class OwnerDrawnSheet : public CPropertySheet {
public:
    // The style is set in the constructor, before DoModal creates the tab control.
    OwnerDrawnSheet() : CPropertySheet("Options") { _tab_style = TCS_OWNERDRAWFIXED; }
    // Fills each tab with the same colour and ignores the item's state, so any difference seen
    // between tabs comes from the control itself. Returning TRUE reports the item as drawn.
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == WM_DRAWITEM) {
            auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lparam);
            if (CDC* dc = CDC::FromHandle(item->hDC)) dc->FillSolidRect(&item->rcItem, RGB(22, 24, 29));
            return TRUE;
        }
        return CPropertySheet::WindowProc(message, wparam, lparam);
    }
};

// However alike its owner draws the tabs, the tab control marks the page in front in the accent
// colour, and the mark follows the page.
TEST(PropertySheet, OwnerDrawnTabsShowThePageInFront) {
    fw::test::StartTestUi();
    NumberPage video("Video", 200, 25), sound("Sound", 201, 50);
    OwnerDrawnSheet sheet;
    sheet.AddPage(&video);
    sheet.AddPage(&sound);
    const COLORREF accent = RGB(47, 198, 168);
    COLORREF first[2]{}, second[2]{};
    auto marks = [&sheet](COLORREF* out) {
        CTabCtrl* tabs = sheet.GetTabControl();
        // RDW_UPDATENOW paints at once; otherwise the pixels read below could still be those from
        // before the page change.
        tabs->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        CClientDC dc(tabs);
        for (int i = 0; i < 2; ++i) {
            RECT r{};
            tabs->GetItemRect(i, &r);
            // Samples the middle of the tab just above its bottom edge, where the mark is
            // expected.
            out[i] = dc.GetPixel((r.left + r.right) / 2, r.bottom - 2);
        }
    };
    Script({[&] { marks(first); }, [&] { sheet.SetActivePage(1); }, [&] { marks(second); },
            [] { fw::input::Key(VK_ESCAPE); }});
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(first[0], accent);
    EXPECT_NE(first[1], accent);
    EXPECT_NE(second[0], accent);
    EXPECT_EQ(second[1], accent);
}

// A document that stores one line of text.
class NoteDocument : public CDocument {
public:
    std::string text;
    // A file that cannot be opened returns FALSE before `text` is touched; otherwise only the
    // first line is read.
    BOOL OnOpenDocument(const std::string& path) override {
        std::ifstream in(path);
        if (!in) return FALSE;
        std::getline(in, text);
        return TRUE;
    }
    BOOL OnSaveDocument(const std::string& path) override {
        std::ofstream out(path);
        out << text << "\n";
        return out.good() ? TRUE : FALSE;
    }
    void DeleteContents() override { text.clear(); }
};

class NoteView : public CView {
public:
    void OnDraw(CDC*) override {}
};

TEST(DocumentView, NewOpenSaveAndTheSaveModifiedPrompt) {
    fw::test::StartTestUi();
    CWinApp app("Framewell");
    auto& documents = fw::Documents();
    // The template makes the document, frame and view through these factories, which is what
    // allows the casts to NoteDocument below.
    documents.SetTemplate(std::make_unique<CSingleDocTemplate>(
        0, [] { return std::make_unique<NoteDocument>(); }, [] { return std::make_unique<CFrameWnd>(); },
        [] { return std::make_unique<NoteView>(); }));
    documents.EnableRecentFiles(4);
    const auto folder = fw::test::ProcessHome().MakeFolder("notes");
    const std::string first = (folder / "first.note").string();
    std::ofstream(first) << "harbour\n";
    std::vector<std::string> prompts;
    // The answerer reads this variable at each prompt, so changing it later changes the next
    // reply.
    int answer = IDCANCEL;
    fw::SetMessageBoxAnswerer([&](const fw::MessageBoxRequest& r) -> std::optional<int> {
        prompts.push_back(r.text);
        return answer;
    });

    auto* doc = static_cast<NoteDocument*>(documents.OpenDocumentFile(first));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->text, "harbour");
    EXPECT_EQ(doc->GetTitle(), "first.note");
    ASSERT_EQ(doc->Views().size(), 1u);
    EXPECT_EQ(AfxGetMainWnd()->GetWindowText(), "first.note - Framewell");

    // A failed open keeps the document that was open.
    EXPECT_EQ(documents.OpenDocumentFile((folder / "missing.note").string()), nullptr);
    // A modified document asks first; Cancel keeps it.
    doc->text = "sunset";
    // The text was assigned directly, so the document has to be told that it changed; the prompt
    // depends on this flag.
    doc->SetModifiedFlag();
    EXPECT_EQ(documents.OpenDocumentFile({}), nullptr);
    // Exactly one prompt so far: the failed open of the missing file asked nothing, as the
    // document was unmodified then.
    EXPECT_EQ(prompts, std::vector<std::string>{"Save changes to first.note?"});
    // Yes saves it before the new document replaces it.
    answer = IDYES;
    auto* fresh = static_cast<NoteDocument*>(documents.OpenDocumentFile({}));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetTitle(), "Untitled");
    std::ifstream saved(first);
    std::string line;
    std::getline(saved, line);
    EXPECT_EQ(line, "sunset");

    // The recent files survive in the registry.
    CRecentFileList again(ID_FILE_MRU_FILE1, "Recent File List", "File%d", 4);
    // A separate list with the same section and entry names reads back what the document manager
    // stored. Neither the missing file nor the untitled document is in it.
    again.ReadList();
    EXPECT_EQ(again.Files(), std::vector<std::string>{first});
    // The answerer holds references to `prompts` and `answer`, so it is removed before they go out
    // of scope and before the window is destroyed.
    fw::SetMessageBoxAnswerer({});
    if (CWnd* main = AfxGetMainWnd()) main->DestroyWindow();
    // Drops the template from the shared manager, so a later test does not open documents with it.
    documents.SetTemplate(nullptr);
}

// The recent files take the place of the File menu's first recent-file entry, however many there
// are and however often the menu is opened; two files of one name show their folders.
TEST(DocumentView, TheRecentFilesStandInTheirPlaceAndFilesOfOneNameShowTheirFolders) {
    fw::test::StartTestUi();
    CWinApp app("Framewell");
    auto& documents = fw::Documents();
    documents.EnableRecentFiles(4);
    // Clears what earlier tests may have left in the shared list. Going from the last index down
    // means a removal never shifts an entry still to be visited.
    for (int i = documents.RecentFiles()->GetSize() - 1; i >= 0; --i) documents.RecentFiles()->Remove(i);
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, ID_FILE_NEW, "New");
    menu.AppendMenu(MF_SEPARATOR);
    // The single greyed entry marks where the list goes; the entries after it must stay behind the
    // files.
    menu.AppendMenu(MF_STRING | MF_GRAYED, ID_FILE_MRU_FILE1, "Recent");
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, ID_APP_EXIT, "Exit");
    CFrameWnd frame;
    // Reads the menu as a list of texts, with "-" for a separator, which is recognised by its
    // identifier 0.
    auto entries = [&] {
        std::vector<std::string> texts;
        for (UINT i = 0; i < menu.GetMenuItemCount(); ++i)
            texts.push_back(menu.GetMenuItemID(int(i)) == 0 ? "-" : menu.GetMenuString(i, MF_BYPOSITION));
        return texts;
    };
    const auto folder = fw::test::ProcessHome().MakeFolder("recent");
    // The file added last comes first in the menu, so "cliffs.note" becomes entry 1. Four names
    // fill the list.
    for (const char* name : {"sand.note", "harbour.note", "dunes.note", "cliffs.note"}) app.AddToRecentFileList((folder / name).string());
    using Texts = std::vector<std::string>;
    // From the second round on, the menu already holds the file entries of the round before, which
    // must be replaced and not added to.
    for (int opened = 0; opened < 3; ++opened) {
        frame.UpdateMenuEntries(&menu);
        EXPECT_EQ(entries(), (Texts{"New", "-", "&1 cliffs.note", "&2 dunes.note", "&3 harbour.note", "&4 sand.note", "-", "Exit"}))
            << "opened " << opened + 1 << " times";
    }
    // With three files left, the menu has to lose an entry as well as renumber the rest.
    app.RemoveFromRecentFileList((folder / "dunes.note").string());
    frame.UpdateMenuEntries(&menu);
    EXPECT_EQ(entries(), (Texts{"New", "-", "&1 cliffs.note", "&2 harbour.note", "&3 sand.note", "-", "Exit"}));

    const std::string copy = "/home/someone/Videos/Framewell copies/summer/harbour.note";
    app.AddToRecentFileList(copy);
    // Three files remained, so the two added here make five and push out the oldest, "sand.note".
    // Three of the four left are named harbour.note: the short path is shown whole, while the long
    // one has its leading folders replaced by "...".
    app.AddToRecentFileList("/srv/h/harbour.note");
    frame.UpdateMenuEntries(&menu);
    const Texts shown = entries();
    ASSERT_EQ(shown.size(), 8u) << testing::PrintToString(shown);
    EXPECT_EQ(Texts(shown.begin(), shown.begin() + 5),
              (Texts{"New", "-", "&1 /srv/h/harbour.note", "&2 .../summer/harbour.note", "&3 cliffs.note"}));
    // The first file's folder, however deep it lies.
    EXPECT_EQ(shown[5].rfind("&4 ", 0), 0u) << shown[5];
    EXPECT_TRUE(shown[5].ends_with("/recent/harbour.note")) << shown[5];
    // The 3 is the length of the "&4 " prefix. With a folder named "recent" the limit is 3 + 30 +
    // 6 = 39 characters, so a deep home folder cannot stretch the menu.
    EXPECT_LE(shown[5].size(), 3 + 30 + folder.filename().string().size()) << shown[5];
    EXPECT_EQ(Texts(shown.begin() + 6, shown.end()), (Texts{"-", "Exit"}));
    for (int i = documents.RecentFiles()->GetSize() - 1; i >= 0; --i) documents.RecentFiles()->Remove(i);
    // Writes the emptied list back, so the stored entries go as well as those in memory.
    documents.RecentFiles()->WriteList();
}

}  // namespace
