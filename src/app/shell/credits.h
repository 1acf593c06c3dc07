#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "common/bitmap/dib.h"
#include "platform/ui/dialog.h"
#include "resources/dialog_ids.h"

class CFont;

namespace fw {

// The credit lines of the roll: string ids with their font and colour, at most 200.
class ResourceStringTable {
public:
    static constexpr int kCapacity = 200;
    struct Entry {
        uint32_t string_id = 0;
        CFont* font = nullptr;
        COLORREF colour = 0;
    };
    // False, and nothing added, once the table is full.
    bool Add(uint32_t string_id, CFont* font, COLORREF colour);
    int Count() const { return _count; }
    const Entry& At(int index) const { return _entries[static_cast<size_t>(index)]; }

private:
    std::array<Entry, kCapacity> _entries{};
    int _count = 0;
};

// Builds the roll's lines; `tick` (milliseconds since the system started) picks the order of the
// three blocks after the subtitle.
void BuildCreditLines(ResourceStringTable& table, uint32_t tick, CFont* title_font, CFont* heading_font,
                      CFont* text_font, COLORREF heading, COLORREF text);

// The window that renders the credit lines once and moves up one pixel every 20 ms, after a pause
// of 2 s at the start and 1.6 s after each pass.
class CreditsWnd : public CWnd {
public:
    static constexpr UINT_PTR kTimer = 275;
    static constexpr UINT kTickMs = 20;
    static constexpr int kFirstPause = 100, kLaterPause = 80;

    ~CreditsWnd() override;
    bool Create(CWnd* host);
    void Tick();
    int Position() const { return _position; }
    int Pause() const { return _pause; }
    const ResourceStringTable& Lines() const { return _lines; }

protected:
    void OnTimer(UINT_PTR id) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point) override;

private:
    void Render();

    ResourceStringTable _lines;
    RECT _host_rect{};
    int _visible_height = 0;
    int _total_height = 0;
    int _position = 0;
    int _pause = kFirstPause;
    UINT_PTR _timer = 0;
    bool _created = false;
    Dib _picture;
};

// The credits roll: an invisible modal dialog that shows the roll in the player's place of the main
// view until a key or a click ends it.
class CreditsDlg : public CDialog {
public:
    static constexpr UINT kTemplate = ids::kDialogCredits;
    static constexpr int kHost = 107;

    explicit CreditsDlg(CWnd* parent) : CDialog(kTemplate, parent) {}
    ~CreditsDlg() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    void EndRoll();
    CreditsWnd* Roll() const { return _roll.get(); }

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;

private:
    std::unique_ptr<CWnd> _host;
    std::unique_ptr<CreditsWnd> _roll;
    bool _captured = false;
};

}  // namespace fw
