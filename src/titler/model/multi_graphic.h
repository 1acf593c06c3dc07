#pragma once

// The pages of a graphic. GRAPHIC stands for one page and carries nothing of its own;
// MULTI_GRAPHIC is the set of up to eight pages that an effect flips through on an output
// board: it keeps which page is shown, which comes next and what part of it has changed.

#include <cstdint>

#include "platform/object/gdi_types.h"
#include "titler/klang/kobj.h"

namespace fw::titler {

class KGEN_DOC;

class GRAPHIC : public KOBJ {
    DECLARE_SERIAL(GRAPHIC)
    KOBJ_DECLARE_REGISTRATION
public:
    GRAPHIC();
    // The name, owner text and size describe the request; the page holds no pixels.
    GRAPHIC(const char* name, const char* owner, int width, int height);
    // Applying a page only lets the document bring its nodes up to date.
    void ApplyTo(KGEN_DOC* document);
};

// Where pages are shown: the output board.
class PAGE_BOARD {
public:
    virtual ~PAGE_BOARD() = default;
    virtual void ShowPage(GRAPHIC* page, const RECT& dirty) = 0;
};

// What a page flip waits on: the board's count of frames shown.
class PAGE_STATUS {
public:
    virtual ~PAGE_STATUS() = default;
    virtual bool IsActive() const = 0;
    virtual std::int64_t ShownFrames() const = 0;
    virtual std::int64_t TargetFrames() const = 0;
};

class MULTI_GRAPHIC : public KOBJ {
    DECLARE_SERIAL(MULTI_GRAPHIC)
    KOBJ_DECLARE_REGISTRATION
public:
    static constexpr int kMaxPages = 8;

    MULTI_GRAPHIC();
    MULTI_GRAPHIC(PAGE_BOARD* board, int pages, int width, int height);
    ~MULTI_GRAPHIC() override;

    // Brings the set to `n` pages (clamped to 0..8): 1 when it has them, 0 when a page could
    // not be made.
    int Graphics(int n);
    void SetStatusSource(PAGE_STATUS* source) { _status = source; }
    PAGE_STATUS* StatusSource() const { return _status; }
    void SetBoard(PAGE_BOARD* board) { _board = board; }
    PAGE_BOARD* Board() const { return _board; }
    // The page after the current one, wrapping; page 0 with fewer than two pages.
    GRAPHIC* NextPage() const;
    // The shown page, else the current one.
    GRAPHIC* ShownPage() const;
    // True when the page is one of the set's; the current index then follows it.
    bool SetShownPage(GRAPHIC* page);
    // Unites the rectangle with the area to show, when there is a next page.
    void AddDirty(const RECT& rect);
    // Waits until the shown page is on air, asks the board to show the next page and empties
    // the area to show.
    void Flip();
    // `page` none means the next page.
    void ShowPage(GRAPHIC* page = nullptr, bool flip = true);
    void Prepare() {}

    int PageCount() const { return _count; }
    GRAPHIC* Page(int index) const {
        return index >= 0 && index < kMaxPages ? _pages[index].get() : nullptr;
    }
    int CurrentIndex() const { return _current; }
    int PageWidth() const { return _width; }
    int PageHeight() const { return _height; }
    const RECT& DirtyRect() const { return _dirty; }

private:
    PAGE_BOARD* _board = nullptr;
    int _count = 0;
    int _width = 0, _height = 0;
    PAGE_STATUS* _status = nullptr;
    KPTR<GRAPHIC> _pages[kMaxPages];
    KPTR<GRAPHIC> _shown;
    int _current = 0;
    RECT _dirty{0, 0, 0, 0};
};

// A view that keeps a page set of its graphic.
class PAGED_VIEW {
public:
    virtual ~PAGED_VIEW() = default;
    virtual MULTI_GRAPHIC* Pages() = 0;
};

// The page set of the document's main view, or none.
MULTI_GRAPHIC* DocumentViewPages(KGEN_DOC* document);

}  // namespace fw::titler
