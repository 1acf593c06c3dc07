#pragma once

// A child window that shows a page of HTML: text, its styles, tables and lists, laid out in the
// window's width and scrolled with the wheel. It only shows what it is given: it fetches nothing
// (no pictures, style sheets or frames from elsewhere), runs no scripts and follows no links.
//
// UI thread only.

#include <memory>
#include <string>

#include "platform/ui/wnd.h"

namespace fw::ui {

class HtmlView : public CWnd {
public:
    HtmlView();
    ~HtmlView() override;

    bool Create(const RECT& rect, CWnd* parent, UINT id);
    // Shows the page; scripts and their contents are dropped first.
    void SetHtml(const std::string& html);
    // The text of the page as it is shown, without markup.
    std::string GetText() const;
    bool HasPage() const { return _has_page; }
    int GetScrollOffset() const { return _offset; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    struct Page;
    void Layout();
    void ScrollBy(int pixels);

    std::unique_ptr<Page> _page;
    bool _has_page = false;
    int _offset = 0;
};

// The page without its scripts: every script element with what it holds, and every "on..." event
// attribute of the other elements.
std::string WithoutScripts(const std::string& html);

}  // namespace fw::ui
