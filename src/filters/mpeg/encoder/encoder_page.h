#pragma once

// "Talverne MPEG Encoder Properties": the video encoder's settings in its dialog, kept consistent by
// the page model and written to the filter on apply. The page re-reads the filter's state every two
// seconds and locks the controls that cannot change while it streams.

#include "filters/mpeg/encoder/encoder_page_model.h"
#include "platform/graph/property_page.h"
#include "resources/dialog_ids.h"
#include "resources/string_ids.h"

namespace fw::mpeg {

HRESULT CreateVideoEncoderPage(IUnknown* outer, REFIID iid, void** object);

class CMPEGEncProperties : public CBasePropertyPage {
public:
    static constexpr int kDialogId = int(ids::kDialogMpegEncoderSettings);
    static constexpr int kTitleId = int(ids::kMpegEncoderPageTitle);

    CMPEGEncProperties(IUnknown* outer, HRESULT* hr);

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

    // What the controls show, for callers without the window.
    const EncoderPageModel& Model() const { return _model; }
    const std::string& Status() const { return _status; }
    const std::string& Resolution() const { return _resolution; }
    bool IsEnabled(int control) const;
    // A control's change as the dialog reports it.
    void OnControl(int control, LONG value);

private:
    void ReadFilterState();
    void Show();
    void FillLists();

    ComPtr<IGetSetParam> _params;
    ComPtr<IMediaFilter> _filter;
    EncoderPageModel _model;
    LONG _state = 0;
    std::string _status;
    std::string _resolution = "resolution unknown";
    bool _timer = false;
};

}  // namespace fw::mpeg
