#pragma once

// The destination disc provider: lays a project's tracks out as a disc for the access layer (the
// gaps settled by the CD rules, each track opened at its position), and looks at the disc in the
// recorder before writing: its medium, whether it is to be overwritten, its capacity, where the next
// session starts, and whether the sessions a data track imported are still the disc's last ones.

#include <cstdint>
#include <functional>
#include <vector>

#include "disc/access/cd_text.h"
#include "disc/access/disc_interfaces.h"
#include "disc/access/disc_object.h"

namespace fw::disc::content {

class TDiscProject;
class TTrack;

// The client's answer to a question (request code); 0 when nobody answers.
using TUserQuery = std::function<LONG(LONG code)>;

inline constexpr LONG kAnswerYes = 6;
inline constexpr LONG kAnswerNo = 7;
inline constexpr LONG kQueryReimport = 0x3101;
inline constexpr LONG kQueryContinueSession = 0x3100;

class TDestDiscProvider : public TDiscApiObject, public IDisc, public IDestinationDisc, public IDestinationDiscCheck {
public:
    // Counted with its project, which answers the provider's interfaces.
    explicit TDestDiscProvider(TDiscProject* project);
    ~TDestDiscProvider() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IDisc.
    HRESULT Open(TDiscAccessMode mode) override;
    HRESULT Close(VARIANT_BOOL do_cancel) override;
    HRESULT AddTrack(IDiscTrack** value) override;
    HRESULT get_Track(LONG index, IDiscTrack** value) override;
    HRESULT get_TrackCount(LONG* value) override;
    HRESULT Commit() override { return S_OK; }
    HRESULT get_Capacity(LONG*) override { return S_OK; }
    HRESULT get_MediumType(TDiscMediumType*) override { return S_OK; }
    HRESULT get_UsedCapacity(LONG* value) override;
    HRESULT get_HasCDText(VARIANT_BOOL* value) override;
    HRESULT put_HasCDText(VARIANT_BOOL) override { return S_OK; }
    HRESULT GetUPC(BYTE upc[16], VARIANT_BOOL* valid) override;
    HRESULT SetUPC(const BYTE*) override { return S_OK; }

    // IDestinationDisc and IDestinationDiscCheck: the questions go to the project's status display.
    HRESULT PrepareDestination(IDisc* disc, LONG* reserved, LONG* multi_track, VARIANT_BOOL* ready) override;
    HRESULT CheckDestination(IDisc* disc, VARIANT_BOOL* ready) override;

    void SettleGaps();
    // Settles the gaps, then opens every track at its position; the used capacity follows.
    void OpenTracks();
    void CloseTracks();
    LONG UsedCapacity() const { return _used; }
    LONG StartAddress() const { return _start_address; }
    bool HasCDText() const;
    TCDTextInfo& CDTextObject() { return *_cd_text; }

    // Examines the destination disc; `ask` puts the questions to the client. Reserved, MultiTrack
    // and Ready as the destination interface hands them out.
    void PrepareDestination(IDisc* disc, const TUserQuery& ask, LONG* reserved, LONG* multi_track, bool* ready);

private:
    const std::vector<TTrack*>& Tracks() const;
    LONG ModeOf(const TTrack* track) const;

    TDiscProject* _project;
    TCDTextInfo* _cd_text = nullptr;
    LONG _used = 0;
    LONG _start_address = 0;
    LONG _capacity = 0;
    LONG _medium = 0;
};

}  // namespace fw::disc::content
