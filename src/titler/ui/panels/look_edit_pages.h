#pragma once

// The three pages of the look editor: face, edge and shadow. Each edits one detail of the sheet's
// working look: one colour or a four-corner gradient, slider-and-number pairs for its amounts,
// and for the shadow eight direction buttons. Every change goes into the working look at once and
// shows on the sheet's preview. The pages differ only in their controls and the detail they build.

#include <array>

#include "platform/ui/dialog.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/look.h"
#include "titler/model/ramp.h"
#include "titler/ui/panels/color_button.h"

namespace fw::titler {

// Control ids and amounts of one page.
struct LookPageLayout {
    UINT template_id;
    UINT colour_radio, gradient_radio, colour_button;
    std::array<UINT, 4> corner_buttons;
    struct Amount {
        UINT slider, number;
        int minimum, maximum, tick;
    };
    std::array<Amount, 2> amounts;  // the second has slider 0 when the page has one amount
    UINT notice;
    const UINT* hidden;  // zero-ended list of the controls hidden when not applicable
};

class LookEditPage : public CPropertyPage {
public:
    enum Phase { kConstructed = 0, kLoaded = 1, kInitialised = 2 };
    static constexpr UINT kNotApplicableIcon = 133;

    explicit LookEditPage(const LookPageLayout& layout);

    // Reads the page's detail (null or of another kind: the defaults).
    void LoadDetail(DETAIL* detail);
    void SetApplicable(bool applicable);
    bool IsApplicable() const { return _applicable; }
    virtual KPTR<DETAIL> BuildDetail() = 0;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnHScroll(UINT code, UINT position, CScrollBar* bar) override;

    int source = 0;
    std::array<int, 2> amounts{0, 0};
    int phase = kConstructed;
    int off = 0;
    int direction = 3;
    double priority = 0;
    std::uint8_t flag1 = 0, flag2 = 0;
    std::uint8_t kind1 = 1, kind2 = 2;

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;
    virtual bool Accepts(DETAIL* detail) const = 0;
    virtual void ReadOwnFields(DETAIL* detail) = 0;
    virtual void SetDefaults() = 0;
    KPTR<SHADER> BuildShader();
    void EditButtonColor(COLOR_BUTTON& button);
    void EnableSource();
    void ReadNumber(int amount);
    void Changed();

    const LookPageLayout& _layout;
    COLOR_BUTTON _colour_button;
    std::array<COLOR_BUTTON, 4> _corner_buttons;
    KPTR<KCOLOR> _colour;
    std::array<KPTR<KCOLOR>, 4> _corners;
    KPTR<RAMP> _ramp;
    bool _applicable = true;
    bool _exchanging = false;
};

class LOOKEDIT_FACE_PAGE : public LookEditPage {
public:
    static constexpr UINT kOffCheck = 1013;
    LOOKEDIT_FACE_PAGE();
    KPTR<DETAIL> BuildDetail() override;
    void DoDataExchange(CDataExchange* dx) override;

protected:
    bool Accepts(DETAIL* detail) const override;
    void ReadOwnFields(DETAIL* detail) override;
    void SetDefaults() override;
};

class LOOKEDIT_EDGE_PAGE : public LookEditPage {
public:
    LOOKEDIT_EDGE_PAGE();
    KPTR<DETAIL> BuildDetail() override;

protected:
    bool Accepts(DETAIL* detail) const override;
    void ReadOwnFields(DETAIL* detail) override;
    void SetDefaults() override;
};

class LOOKEDIT_SHADOW_PAGE : public LookEditPage {
public:
    static constexpr UINT kFirstDirection = 1029;
    LOOKEDIT_SHADOW_PAGE();
    KPTR<DETAIL> BuildDetail() override;
    void DoDataExchange(CDataExchange* dx) override;

protected:
    bool Accepts(DETAIL* detail) const override;
    void ReadOwnFields(DETAIL* detail) override;
    void SetDefaults() override;
};

}  // namespace fw::titler
