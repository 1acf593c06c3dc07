#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/uikit/options_page.h"
#include "app/uikit/property_sheet.h"

namespace fw {

// What a sheet is made of: each page's maker, in tab order; an empty maker or one that answers
// null leaves its page out.
using PageMaker = std::function<std::unique_ptr<OptionsPage>()>;

// The common run of both options sheets.
class OptionsSheetBase : public TPropertySheet {
public:
    OptionsSheetBase(UINT caption_id, CWnd* parent, int start, int page_count, int& last_page,
                     std::vector<PageMaker> makers);
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    void OnPageActivated(int index) override;
    // The help context of the page that was last active.
    virtual int HelpContext() const = 0;
    int LastPage() const { return _last_page; }
    // Whether `makers` holds a maker for the start selector `start` (counted from 1).
    static bool HasMaker(const std::vector<PageMaker>& makers, int start) {
        return start >= 1 && start <= static_cast<int>(makers.size()) && makers[static_cast<size_t>(start - 1)];
    }

protected:
    // After OK, the output sheet tells the current make-movie panel to reload.
    virtual void AfterOk() {}

private:
    // The tab of a page of the table; 0 when that page is not in the sheet.
    int TabOf(int table_index) const;

    int& _last_page;
    std::vector<PageMaker> _makers;
    std::vector<int> _table_index;  // for each tab, its page's place in the table
};

// The output options: tape, file, MPEG, RealMedia, Windows Media and disc.
class OptionsSheet : public OptionsSheetBase {
public:
    static constexpr int kPageCount = 6;
    OptionsSheet(UINT caption_id, CWnd* parent, int start);
    int HelpContext() const override;
    // After OK the make-movie window's current output panel, when there is one, reads its
    // settings again.
    void AfterOk() override;
    // The sheet's last active page for this run of the program, -1 at first.
    static int& LastPageIndex();
    // Each page's maker; a page that is not part of the program stays empty.
    static std::vector<PageMaker>& Makers();
    // Whether the page of a start selector (1 to 6) is part of the program.
    static bool HasPage(int start) { return HasMaker(Makers(), start); }
};

// The capture and editing options: capture source, capture format, editing, CD and voice-over.
class OptionsSheet2 : public OptionsSheetBase {
public:
    static constexpr int kPageCount = 4;
    OptionsSheet2(UINT caption_id, CWnd* parent, int start);
    int HelpContext() const override;
    static int& LastPageIndex();
    static std::vector<PageMaker>& Makers();
    static bool HasPage(int start) { return HasMaker(Makers(), start); }
};

}  // namespace fw
