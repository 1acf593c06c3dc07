#pragma once

// Copies one disc onto another track by track: a disc in a recorder onto a blank one, a disc into
// an image file, an image or a disc project onto a recorder. The track layout and CD-Text come
// from the source; sector data moves in chunks of 32 KB through the tracks' streams. Progress,
// speed and the events of both discs reach the clients of the copier's status display, through
// which a client on another thread may cancel (the copy then ends with S_OK and both discs are
// closed with cancel).

#include "disc/access/disc_interfaces.h"
#include "disc/access/cd_text.h"
#include "disc/access/status_display.h"

namespace fw::disc {

inline constexpr LONG kEventCopy = 0x1107;
inline constexpr LONG kEventOpenSource = 0x1104;
inline constexpr LONG kEventOpenDestination = 0x1105;
inline constexpr LONG kEventCloseDisc = 0x1106;
inline constexpr LONG kEventCopyTrack = 0x1108;
inline constexpr LONG kEventTrackBegun = 0x1109;
inline constexpr LONG kEventTrackCopied = 0x110A;
inline constexpr LONG kEventSpeed = 0x1103;
inline constexpr LONG kEventThrottledSpeed = 0x110B;

class TDiscCopier : public TDiscApiObject, public IDiscCopier2 {
public:
    explicit TDiscCopier(IUnknown* outer = nullptr);
    ~TDiscCopier() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT Prepare() override;
    HRESULT Start() override;
    HRESULT get_DstDisc(IDisc** value) override;
    HRESULT get_SrcDisc(IDisc** value) override;
    HRESULT put_DstDisc(IDisc* value) override;
    HRESULT put_SrcDisc(IDisc* value) override;
    HRESULT RateDestination(LONG* result) override;

    TStatusDisplay& Status() { return *_status; }

private:
    struct Subscription {
        ComPtr<IStatusDisplay> display;
        LONG cookie = -1;
    };
    void Subscribe(Subscription& subscription, ComPtr<IDisc>& slot, IDisc* disc);
    void OpenSource();
    // A copy onto a file that the source reads from, under whatever name, is refused before the
    // destination is opened: writing it would destroy the source.
    void RefuseCopyOntoSource();
    void TransferTracks();
    void CopyTracks();
    void CopyTrackContents(LONG number, IDiscTrack* source, IDiscTrack* destination, LONG track_count);

    ComPtr<IDisc> _dst_disc;
    ComPtr<IDisc> _src_disc;
    TStatusDisplay* _status;  // aggregated into the copier
    Subscription _src_subscription;
    Subscription _dst_subscription;
    LONG _copy_mode = 0;
    bool _source_open = false;
    LONG _prepare_value = 0;
};

HRESULT CreateDiscCopier(IUnknown* outer, REFIID iid, void** object);

}  // namespace fw::disc
