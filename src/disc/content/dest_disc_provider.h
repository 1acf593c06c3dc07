#pragma once

// The destination disc provider: lays a project's tracks out as a disc for the access layer (the
// gaps settled by the CD rules, each track opened at its position), and looks at the disc in the
// recorder before writing: its medium, whether it is to be overwritten, its capacity, where the next
// session starts, and whether the sessions a data track imported are still the disc's last ones.

#include <cstdint>
#include <functional>
#include <vector>

#include "disc/access/disc_interfaces.h"
#include "disc/content/data_track.h"

namespace fw::disc::content {

// A track of the project as the provider sees it.
class TProviderTrack {
public:
    virtual ~TProviderTrack() = default;
    virtual int Kind() const = 0;  // 0 data, 1 audio, 2 image, 4 custom, 5 reserved
    virtual LONG SectorMode() const = 0;
    virtual LONG PreGap() const = 0;
    virtual LONG PostGap() const = 0;
    virtual void SetGaps(LONG pre_gap, LONG post_gap) = 0;
    virtual void OpenTrack(LONG start, LONG capacity, LONG start_address, LONG medium) = 0;
    virtual LONG Length() const = 0;
    virtual void CloseTrack() = 0;
    virtual TDataTrack* Data() { return nullptr; }
};

// A data track of the project.
class TProviderDataTrack : public TProviderTrack {
public:
    explicit TProviderDataTrack(TDataTrack& track) : _track(track) {}
    int Kind() const override { return 0; }
    LONG SectorMode() const override { return _track.SectorMode; }
    LONG PreGap() const override { return _track.PreGap; }
    LONG PostGap() const override { return _track.PostGap; }
    void SetGaps(LONG pre_gap, LONG post_gap) override {
        _track.PreGap = pre_gap;
        _track.PostGap = post_gap;
    }
    void OpenTrack(LONG start, LONG capacity, LONG, LONG) override { _track.OpenTrack(start, capacity); }
    LONG Length() const override { return _track.Length(); }
    void CloseTrack() override { _track.CloseTrack(); }
    TDataTrack* Data() override { return &_track; }

private:
    TDataTrack& _track;
};

// The client's answer to a question (request code); 0 when nobody answers.
using TUserQuery = std::function<LONG(LONG code)>;

inline constexpr LONG kAnswerYes = 6;
inline constexpr LONG kAnswerNo = 7;
inline constexpr LONG kQueryReimport = 0x3101;
inline constexpr LONG kQueryContinueSession = 0x3100;

class TDestDiscProvider {
public:
    explicit TDestDiscProvider(std::vector<TProviderTrack*> tracks) : _tracks(std::move(tracks)) {}

    void SettleGaps();
    // Settles the gaps, then opens every track at its position; the used capacity follows.
    void Open();
    void Close();
    LONG UsedCapacity() const { return _used; }
    LONG StartAddress() const { return _start_address; }
    bool HasCDText() const;

    // Examines the destination disc; `ask` puts the questions to the client. Reserved, MultiTrack
    // and Ready as the destination interface hands them out.
    void PrepareDestination(IDisc* disc, const TUserQuery& ask, LONG* reserved, LONG* multi_track, bool* ready);

private:
    std::vector<TProviderTrack*> _tracks;
    LONG _used = 0;
    LONG _start_address = 0;
    LONG _capacity = 0;
    LONG _medium = 0;
};

}  // namespace fw::disc::content
