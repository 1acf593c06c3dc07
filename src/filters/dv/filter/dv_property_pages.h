#pragma once

// The property pages "DecProp" and "EncProp" of the DV filters: they show and change the filters'
// settings through IGetSetParam. The page keeps the state of its controls (radio buttons and check
// boxes as 0 or 1, edit boxes as numbers) and mirrors it in its window while it is active.

#include <map>

#include "common/codec/params.h"
#include "platform/graph/property_page.h"
#include "platform/object/com_ptr.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

namespace fw::dvfilter {

inline constexpr int kDecoderPageDialog = int(ids::kDialogDvDecoderSettings);
inline constexpr int kEncoderPageDialog = int(ids::kDialogDvEncoderSettings);
inline constexpr int kPageTitleString = int(ids::kDvPageTitle);

// Control ids of both pages.
namespace page {
inline constexpr int kFull = 110, kHalf = 111, kQuarter = 112, kThumbnail = 113;
inline constexpr int kBottomUp = 114, kFieldOrder = 129, kInvertedRgb = 132;
inline constexpr int kPal = 116, kNtsc = 117;
inline constexpr int kDvcam = 118, kDvPro25 = 119, kDvPro50 = 120, kDvHd100 = 121;
inline constexpr int kYuy2 = 122, kUyvy = 123, kRgb24 = 124, kRgb32 = 125, kArgb = 126, kNative = 127, kYuv32 = 128;
inline constexpr int kWidth = 130, kHeight = 131;
inline constexpr int kBest = 210, kGood = 211;
}  // namespace page

class DvPropertyPage : public CBasePropertyPage {
public:
    DvPropertyPage(const char* name, IUnknown* outer, int dialog_id);

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

    // A control's notification: marks the page dirty once it is initialised.
    void OnCommand(int control);
    // What the user sees and sets. Setting a radio button clears the others of its group.
    void SetControl(int control, int value);
    int Control(int control) const;
    bool Enabled(int control) const;

protected:
    virtual void ReadValues() = 0;
    virtual void WriteValues() = 0;
    virtual void ShowValues() = 0;
    virtual void TakeValues() = 0;
    // The radio group a control belongs to, or none.
    virtual std::vector<int> GroupOf(int control) const = 0;

    LONG Get(LONG id, LONG fallback);
    void Set(LONG id, LONG value) { _params->SetParam(id, value); }
    void Check(std::initializer_list<int> group, int chosen);
    int Chosen(std::initializer_list<int> group) const;  // 0 when none
    // The controls' state into the window, and the buttons' state back from it.
    void ShowInWindow() const;
    void TakeFromWindow();

    ComPtr<IGetSetParam> _params;
    bool _initialised = false;
    std::map<int, int> _controls;
    std::map<int, bool> _disabled;
};

class DvDecoderPage final : public DvPropertyPage {
public:
    DvDecoderPage(IUnknown* outer, HRESULT* hr);

private:
    void ReadValues() override;
    void WriteValues() override;
    void ShowValues() override;
    void TakeValues() override;
    std::vector<int> GroupOf(int control) const override;

    LONG _resolution = 1000, _quality = 40, _width = 0, _height = 0;
    int _output = page::kYuy2;
    bool _bottom_up = false, _field_order = false, _inverted_rgb = false;
};

class DvEncoderPage final : public DvPropertyPage {
public:
    DvEncoderPage(IUnknown* outer, HRESULT* hr);

private:
    void ReadValues() override;
    void WriteValues() override;
    void ShowValues() override;
    void TakeValues() override;
    std::vector<int> GroupOf(int control) const override;

    LONG _standard = 2001, _quality = 63, _compression = 0, _width = 0, _height = 0;
    bool _bottom_up = false, _field_order = false, _inverted_rgb = false;
};

HRESULT CreateDvDecoderPage(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateDvEncoderPage(IUnknown* outer, REFIID iid, void** object);

}  // namespace fw::dvfilter
