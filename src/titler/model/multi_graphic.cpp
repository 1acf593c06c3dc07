/*
 * Keeps a small ring of pages for an output board and gathers the area that changed between flips.
 * Callers change the number of pages with Graphics, report changes through AddDirty, and then Flip
 * hands the next page and the united rectangle to the board. The shown page and the current index
 * are separate state: the index finds the next page, while a shown page, once set, wins over it.
 * The board and the status source are plain pointers that this code never deletes.
 */
#include "titler/model/multi_graphic.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "titler/model/kgen_doc.h"

namespace fw::titler {

KOBJ_IMPLEMENT_REGISTRATION(GRAPHIC, "grph")
IMPLEMENT_SERIAL(GRAPHIC, KOBJ, 1)

GRAPHIC::GRAPHIC() : KOBJ(&GRAPHIC::registration) {}

GRAPHIC::GRAPHIC(const char*, const char*, int, int) : KOBJ(&GRAPHIC::registration) {}

void GRAPHIC::ApplyTo(KGEN_DOC* document) {
    if (document)
        document->RefreshNodes();
}

KOBJ_IMPLEMENT_REGISTRATION(MULTI_GRAPHIC, "mgrp")
IMPLEMENT_SERIAL(MULTI_GRAPHIC, KOBJ, 1)

namespace {

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

MULTI_GRAPHIC::MULTI_GRAPHIC() : KOBJ(&MULTI_GRAPHIC::registration) {}

// The whole page starts out as changed, so the first flip covers the full width and height.
MULTI_GRAPHIC::MULTI_GRAPHIC(PAGE_BOARD* board, int pages, int width, int height)
    : KOBJ(&MULTI_GRAPHIC::registration), _board(board), _width(width), _height(height),
      _dirty{0, 0, width, height} {
    Graphics(pages);
}

MULTI_GRAPHIC::~MULTI_GRAPHIC() = default;

int MULTI_GRAPHIC::Graphics(int n) {
    n = std::clamp(n, 0, kMaxPages);
    // Pages leave from the end. With three pages and the third on display, Graphics(2) moves the
    // third into slot 0 and lets the old first page go.
    while (_count > n) {
        GRAPHIC* displayed = ShownPage();
        KPTR<GRAPHIC> released = _pages[_count - 1];
        _pages[_count - 1] = nullptr;
        --_count;
        if (released.get() == displayed && displayed) {
            if (_count > 0) {
                // The page on display stays visible, as the first page.
                _pages[0] = released;
                _current = 0;
            } else {
                _shown = nullptr;
            }
        }
        if (_current >= _count)
            _current = 0;
    }
    while (_count < n) {
        KPTR<GRAPHIC> page(new GRAPHIC("new graphic", "MULTI_GRAPHIC::Graphics", _width, _height));
        if (!page)
            return 0;
        _pages[_count++] = page;
    }
    return 1;
}

GRAPHIC* MULTI_GRAPHIC::NextPage() const {
    if (_count < 2)
        return _pages[0].get();
    return _pages[(_current + 1) % _count].get();
}

GRAPHIC* MULTI_GRAPHIC::ShownPage() const { return _shown ? _shown.get() : Page(_current); }

bool MULTI_GRAPHIC::SetShownPage(GRAPHIC* page) {
    // A page from outside the set is still kept as shown, though the index stays put; null makes
    // ShownPage fall back to the index.
    _shown = page;
    for (int i = 0; i < kMaxPages && page; ++i)
        if (_pages[i].get() == page) {
            _current = i;
            return true;
        }
    return false;
}

void MULTI_GRAPHIC::AddDirty(const RECT& rect) {
    if (!NextPage() || IsEmpty(rect))
        return;
    // Uniting with the empty 0,0,0,0 would stretch the area to the origin, so the first rectangle
    // replaces it.
    if (IsEmpty(_dirty)) {
        _dirty = rect;
        return;
    }
    _dirty = RECT{std::min(_dirty.left, rect.left), std::min(_dirty.top, rect.top), std::max(_dirty.right, rect.right),
                  std::max(_dirty.bottom, rect.bottom)};
}

void MULTI_GRAPHIC::Flip() {
    if (_shown) {
        // The shown page must be on air before the other one is drawn over.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        while (_status && _status->IsActive() && _status->ShownFrames() < _status->TargetFrames())
            std::this_thread::sleep_for(std::chrono::milliseconds(0));
    }
    GRAPHIC* displayed = ShownPage();
    GRAPHIC* next = NextPage();
    // With a single page, next and displayed are the same and the board is not called.
    if (_board && displayed && next && displayed != next)
        _board->ShowPage(next, _dirty);
    _dirty = RECT{0, 0, 0, 0};
}

void MULTI_GRAPHIC::ShowPage(GRAPHIC* page, bool flip) {
    SetShownPage(page ? page : NextPage());
    if (flip)
        Flip();
}

MULTI_GRAPHIC* DocumentViewPages(KGEN_DOC* document) {
    if (!document)
        return nullptr;
    for (CView* view : document->Views())
        if (auto* paged = dynamic_cast<PAGED_VIEW*>(view))
            return paged->Pages();
    return nullptr;
}

}  // namespace fw::titler
