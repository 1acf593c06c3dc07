#pragma once

// The multiplexer's two property pages: "Output Type" chooses the stream family and the preset,
// "Settings" the detailed values. Both talk to the filter only through IGetSetParam; a page keeps
// the state of its controls and shows it in its window while it is active.

#include "common/codec/params.h"
#include "platform/graph/property_page.h"
#include "platform/object/com_ptr.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

namespace fw::mpeg {

HRESULT CreateMuxTypePage(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateMuxSettingsPage(IUnknown* outer, REFIID iid, void** object);

// Controls of the "Output Type" page (dialog 104).
enum MuxTypeControl : int {
    kVcdButton = 122,
    kSvcdButton = 123,
    kDvdButton = 124,
    kAutoButton = 125,
    kProgramAdvancedButton = 126,
    kHdv1Button = 127,
    kHdv2Button = 128,
    kMicroMvButton = 129,
    kTransportAdvancedButton = 130,
    kPesAdvancedButton = 131,
};

// Controls of the "Settings" page (dialog 105).
enum MuxSettingsControl : int {
    kAverageField = 132,
    kMaximumField = 133,
    kPackSizeField = 134,
    kFixedBox = 135,
    kPacketsField = 136,
    kSparseBox = 137,
    kCspsBox = 138,
    kVariableBox = 139,
    kVideoStreamsField = 140,
    kAudioStreamsField = 141,
    kVideoLockedBox = 142,
    kAudioLockedBox = 143,
};

// Both pages: the filter's parameter face between connect and disconnect, and a page that turns
// dirty at the first command after it was shown.
class CMuxPageBase : public CBasePropertyPage {
public:
    using CBasePropertyPage::CBasePropertyPage;

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

    // A click on a button or box, as its window reports it.
    void Click(int control);
    bool IsChecked(int control) const;
    bool IsEnabled(int control) const;

protected:
    virtual void Read() = 0;
    virtual void Show() const = 0;
    virtual void Take() = 0;
    virtual void Write() = 0;
    virtual void OnClick(int control) = 0;
    virtual bool Checked(int control) const = 0;
    virtual bool Enabled(int control) const = 0;

    LONG Get(LONG id, LONG fallback) const;
    // 3, 4 or 5 from the family setting.
    LONG ReadFamily() const;

    ComPtr<IGetSetParam> _params;
    bool _initialised = false;
};

class CMPEGMultiplexerProperties final : public CMuxPageBase {
public:
    static constexpr int kDialogId = int(ids::kDialogMuxOutputType);
    static constexpr int kTitleId = int(ids::kMuxOutputTypeTitle);

    CMPEGMultiplexerProperties(IUnknown* outer, HRESULT* hr);

    LONG Family() const { return _family; }
    LONG Preset() const { return _preset; }

private:
    void Read() override;
    void Show() const override;
    void Take() override;
    void Write() override;
    void OnClick(int control) override;
    bool Checked(int control) const override { return control == _selected; }
    bool Enabled(int control) const override;
    int SelectedFor(LONG family, LONG preset) const;

    LONG _family = 3;
    LONG _preset = 0;
    int _selected = kAutoButton;
};

class CMPEGMultiplexerPropPar final : public CMuxPageBase {
public:
    static constexpr int kDialogId = int(ids::kDialogMuxSettings);
    static constexpr int kTitleId = int(ids::kMpegDecoderPageTitle);  // "Settings"

    CMPEGMultiplexerPropPar(IUnknown* outer, HRESULT* hr);

    // The text of an edit field, as typed; without a window the page keeps it itself.
    void SetFieldText(int control, const std::string& text);
    std::string FieldText(int control) const;

private:
    struct Box {
        int control;
        bool CMPEGMultiplexerPropPar::*value;
    };
    struct Field {
        int control;
        LONG CMPEGMultiplexerPropPar::*value;
    };
    static const Box kBoxes[];
    static const Field kFields[];

    void Read() override;
    void Show() const override;
    void Take() override;
    void Write() override;
    void OnClick(int control) override;
    bool Checked(int control) const override;
    bool Enabled(int control) const override;
    bool Editable() const;

    LONG _family = 3, _preset = 0, _average = 0, _maximum = 0, _pack_size = 2048, _packets = 3;
    bool _fixed = false, _csps = false, _variable = true, _sparse = true;
    LONG _video_streams = 1, _audio_streams = 8;
    bool _video_locked = true, _audio_locked = true;
    std::string _typed[144];  // edit texts while there is no window
};

}  // namespace fw::mpeg
