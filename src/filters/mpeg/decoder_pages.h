#pragma once

// The property pages of the two decoders. Each keeps the state of its dialog's controls, shows it
// in the page's window while the page is active and takes the user's clicks from there; it talks
// to its filter only through IGetSetParam.

#include <map>

#include "common/codec/params.h"
#include "platform/graph/property_page.h"
#include "platform/object/com_ptr.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

namespace fw::mpeg {

HRESULT CreateVideoDecoderPage(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateAudioDecoderPage(IUnknown* outer, REFIID iid, void** object);

// Controls of the video decoder's page (dialog 101).
enum DecoderPageControl : int {
    kBottomUpBox = 114,
    kYuy2Button = 122,
    kUyvyButton = 123,
    kRgb24Button = 124,
    kRgb32Button = 125,
    kArgbButton = 126,
    kYuv420pButton = 127,
    kYuv422pButton = 128,
    kYuv32Button = 129,
    kFieldOrderBox = 130,
    kWidthField = 131,
    kHeightField = 132,
    kInvertedRgbBox = 133,
    kBestButton = 210,
    kGoodButton = 211,
};

class CMPEGDecompressorProperties : public CBasePropertyPage {
public:
    static constexpr int kDialogId = int(ids::kDialogMpegDecoderSettings);
    static constexpr int kTitleId = int(ids::kMpegDecoderPageTitle);

    CMPEGDecompressorProperties(IUnknown* outer, HRESULT* hr);

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

    // A click on a button or box.
    void Click(int control);
    bool IsChecked(int control) const;
    bool IsEnabled(int control) const;
    // The two read-only size fields.
    LONG FieldValue(int control) const;

private:
    void Load();
    // The controls of the window, when there is one, as the page holds them.
    void ShowControls() const;
    bool PlanarSelected() const { return _output == kYuv420pButton || _output == kYuv422pButton; }

    ComPtr<IGetSetParam> _params;
    int _output = kYuy2Button;
    bool _best = false;
    bool _bottom_up = false;
    bool _change_field_order = false;
    bool _inverted = false;
    LONG _width = 0;
    LONG _height = 0;
};

// Controls of the audio decoder's page (dialog 108).
enum AudioPageControl : int { kBothButton = 500, kLeftButton = 501, kRightButton = 502 };

class CMPADecoderProp : public CBasePropertyPage {
public:
    static constexpr int kDialogId = int(ids::kDialogMpaDecoderSettings);
    static constexpr int kTitleId = int(ids::kMpaDecoderPageTitle);

    CMPADecoderProp(IUnknown* outer, HRESULT* hr);

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

    void Click(int control);
    bool IsChecked(int control) const;

private:
    void ShowControls() const;
    ComPtr<IGetSetParam> _params;
    LONG _selected = 0;
};

}  // namespace fw::mpeg
