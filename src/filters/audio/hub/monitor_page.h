#pragma once

// The hub's settings page: S/PDIF pass-through, a fixed output format, the wave format and, for
// it, the channel layouts, sample rates and bit rates that make sense. The lists offered depend on
// the wave format and channel code chosen; the hub decides whether a combination is taken, and the
// page shows the hub's values again after applying. UI thread.

#include <span>
#include <string>

#include "common/codec/params.h"
#include "platform/graph/property_page.h"
#include "platform/object/com_ptr.h"
#include "resources/dialog_ids.h"

namespace fw::audiohub {

struct ListEntry {
    const char* text;
    LONG value;
};
using EntryList = std::span<const ListEntry>;

class CAudioCodecProperties : public CBasePropertyPage {
public:
    static constexpr int kDialogId = ids::kDialogAudioCodecMonitor;
    static constexpr int kTitleId = 101;
    enum Control : int {
        kSpdifBox = 1000, kFixBox = 1001, kCodingList = 1003, kRateList = 1004, kBitRateList = 1005, kWaveList = 1006
    };
    struct Values {
        LONG spdif = 0, fix_output = 0, wave_format = 1, coding = 2, sample_rate = 48000, bit_rate = 192000;
    };
    struct Lists {
        EntryList coding, rates, bit_rates;
    };

    CAudioCodecProperties(IUnknown* outer, HRESULT* hr);

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) override;

    // The lists for a wave format and channel code; `shown_bit_rates` is kept for PCM.
    static Lists Choose(LONG wave_format, LONG coding, EntryList shown_bit_rates);

    // What a box of the window shows now: the selected entry's value, or -1.
    LONG Selected(Control box) const;
    int Count(Control box) const;
    bool IsEnabled(Control box) const;

private:
    void ReadValues();
    void WriteValues();
    void ReadControls();
    void Fill(const Values& values, bool refill_all);
    void FillBox(Control box, EntryList list, LONG value, LONG fallback);

    ComPtr<IGetSetParam> _params;
    Values _values;
    bool _initialised = false;
    Lists _shown;
};

}  // namespace fw::audiohub
