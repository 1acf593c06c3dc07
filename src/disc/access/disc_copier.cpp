/*
 * Copies one disc to another through their COM interfaces, reporting all progress on a status
 * display of its own. Both discs are set first; Prepare lets the source examine the destination
 * and may choose the copy mode that RateDestination then judges by. Start does the work: it opens
 * the source unless RateDestination left it open, opens the destination, recreates the track
 * layout and CD-Text there, commits, and only then copies sector data track by track. Helpers
 * report failure by throwing, and SafeCall around the public operations turns that into an
 * HRESULT. Events from either disc's own display reach the copier's display through a forwarder.
 */
#include "disc/access/disc_copier.h"

#include <sys/stat.h>

#include <vector>

#include "disc/access/image_disc.h"
#include "platform/system/clock.h"

namespace fw::disc {
namespace {

// Passes the events of a disc's display on to the copier's display without holding the copier.
class StatusForwarder : public fw::ComObject<IStatusEvents> {
public:
    // Takes a plain pointer and no reference. A counted one would close a ring: the copier holds
    // the disc, the disc's display holds this forwarder, and the forwarder would hold the copier.
    // The price is that each subscription must end before the display goes away, which the
    // copier's destructor sees to.
    explicit StatusForwarder(TStatusDisplay* target) : _target(target) {}
    HRESULT OvSize(LONG value) override { return _target->OvSize(value); }
    HRESULT Progress(LONG value) override { return _target->Progress(value); }
    HRESULT StepProgress(LONG value) override { return _target->StepProgress(value); }
    HRESULT StepSize(LONG value) override { return _target->StepSize(value); }
    HRESULT QueryTranslatedUserResponse(LONG options, const OLECHAR* text, VariantList* responses,
                                        VARIANT_BOOL* handled, LONG default_response, LONG* value) override {
        return _target->QueryTranslatedUserResponse(options, text, responses, handled, default_response, value);
    }
    HRESULT QueryUserResponse(LONG options, LONG code, const VariantList& params, VariantList* responses,
                              VARIANT_BOOL* handled, LONG default_response, LONG* value) override {
        return _target->QueryUserResponse(options, code, params, responses, handled, default_response, value);
    }
    HRESULT SendEvent(LONG options, LONG code, const VariantList& params) override {
        return _target->SendEvent(options, code, params);
    }
    HRESULT SendTranslatedEvent(LONG options, const OLECHAR* text) override {
        return _target->SendTranslatedEvent(options, text);
    }
    HRESULT CanCancel(VARIANT_BOOL value) override { return _target->CanCancel(value); }

private:
    TStatusDisplay* _target;
};

// Signed, so that the differences between ticks taken in the copy loop are signed as well and
// compare directly with the limits there.
int64_t Now() {
    return static_cast<int64_t>(Clock::TickMs64());
}

}  // namespace

TDiscCopier::TDiscCopier(IUnknown* outer) : TDiscApiObject("TDiscCopier", outer) {
    // The display is built on the copier's owner, so its ordinary reference counting goes to that
    // owner. The copier therefore keeps it by a non-delegating reference, which counts on the
    // display itself; an ordinary one would make the copier hold itself alive.
    _status = new TStatusDisplay(GetOwner());
    _status->NonDelegatingAddRef();
}

TDiscCopier::~TDiscCopier() {
    // Both subscriptions end before the display is released, because the forwarders still advised
    // on the discs point at it without a reference.
    Subscribe(_src_subscription, _src_disc, nullptr);
    Subscribe(_dst_subscription, _dst_disc, nullptr);
    _status->NonDelegatingRelease();
}

HRESULT TDiscCopier::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (fw::IsInterfaceOrParent<IDiscCopier2>(iid))
        return GetInterface(static_cast<IDiscCopier2*>(this), object);
    // The display is asked without delegation; its ordinary query would come back to the owner and
    // so to this method again.
    if (iid == IStatusDisplay::kIid)
        return _status->NonDelegatingQueryInterface(iid, object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

// Replaces the disc in a slot together with the event subscription that belongs to it. The old
// cookie is given back first, while its display is still held. A null disc just empties both. A
// disc that offers no display, or refuses the subscription, is still accepted: its events are then
// not forwarded, and the empty subscription with no display makes the next call skip UnAdvise.
void TDiscCopier::Subscribe(Subscription& subscription, ComPtr<IDisc>& slot, IDisc* disc) {
    if (subscription.display && subscription.cookie >= 0)
        subscription.display->UnAdvise(subscription.cookie);
    subscription = Subscription{};
    slot = disc;
    if (!disc)
        return;
    ComPtr<IStatusDisplay> display;
    if (SUCCEEDED(fw::Query<IStatusDisplay>(disc, &display)) && display) {
        ComPtr<IStatusEvents> forwarder(new StatusForwarder(_status));
        LONG cookie = -1;
        if (SUCCEEDED(display->Advise(forwarder.Get(), nullptr, &cookie))) {
            subscription.display = display;
            subscription.cookie = cookie;
        }
    }
}

// Succeeds with a null pointer when no disc is set, so callers must test the value as well as the
// result. A disc that is returned carries a reference the caller has to release.
HRESULT TDiscCopier::get_DstDisc(IDisc** value) {
    *value = _dst_disc.Get();
    if (*value)
        (*value)->AddRef();
    return S_OK;
}

HRESULT TDiscCopier::get_SrcDisc(IDisc** value) {
    *value = _src_disc.Get();
    if (*value)
        (*value)->AddRef();
    return S_OK;
}

HRESULT TDiscCopier::put_DstDisc(IDisc* value) {
    return SafeCall([&] { Subscribe(_dst_subscription, _dst_disc, value); });
}

HRESULT TDiscCopier::put_SrcDisc(IDisc* value) {
    return SafeCall([&] {
        Subscribe(_src_subscription, _src_disc, value);
        // The flag speaks of the previous source. Left set, it would make Start skip opening the
        // new one.
        _source_open = false;
    });
}

HRESULT TDiscCopier::Prepare() {
    return SafeCall([&] {
        DebugLog("TDiscCopier.Prepare");
        if (!_src_disc)
            throw EOleException("No source disc", E_POINTER);
        ComPtr<IDestinationDisc> destination;
        ComPtr<IDestinationDiscCheck> check;
        VARIANT_BOOL ready = VARIANT_FALSE;
        // A source that offers IDestinationDisc also sets the copy mode and the prepare value. The
        // plainer check is tried only without that interface, and it leaves the copy mode as it
        // was.
        if (SUCCEEDED(fw::Query<IDestinationDisc>(_src_disc.Get(), &destination)) && destination)
            OleCheck(destination->PrepareDestination(_dst_disc.Get(), &_copy_mode, &_prepare_value, &ready));
        else if (SUCCEEDED(fw::Query<IDestinationDiscCheck>(_src_disc.Get(), &check)) && check)
            OleCheck(check->CheckDestination(_dst_disc.Get(), &ready));
    });
}

void TDiscCopier::OpenSource() {
    _status->SendEvent(6, kEventOpenSource);
    OleCheck(_src_disc->Open(damRead));
    _status->SendEvent(10, kEventOpenSource);
}

// Rates the destination: 0 fits the copy mode, 1 means the source's used capacity exceeds the
// destination's capacity, 2 means the medium's status does not suit modes 1 or 2, and modes 3 and
// 4 come back as their own number. The size test comes first, so a source too large gives 1 in
// every mode.
HRESULT TDiscCopier::RateDestination(LONG* result) {
    return SafeCall([&] {
        if (!_src_disc || !_dst_disc)
            throw EOleException("No source or destination disc", E_POINTER);
        OpenSource();
        // The source stays open after rating, and this flag tells Start not to open it a second
        // time.
        _source_open = true;
        *result = 0;
        LONG used = 0, capacity = 0;
        OleCheck(_src_disc->get_UsedCapacity(&used));
        OleCheck(_dst_disc->get_Capacity(&capacity));
        if (used > capacity) {
            *result = 1;
            return;
        }
        ComPtr<IDiscWriteSettings3> settings;
        OleCheck(fw::Query<IDiscWriteSettings3>(_dst_disc.Get(), &settings));
        TDiscStatus status = ddsBlankDisc;
        OleCheck(settings->get_Status(&status));
        switch (_copy_mode) {
        case 1:
            *result = status == ddsBlankDisc ? 0 : 2;
            break;
        // Compares by the order of the status enumeration: everything listed before
        // ddsUnrecordable is accepted, so inserting or moving values there changes this result.
        case 2:
            *result = status < ddsUnrecordable ? 0 : 2;
            break;
        case 3:
        case 4:
            *result = _copy_mode;
            break;
        default:
            *result = 0;
        }
    });
}

// Runs the whole copy and closes both discs whatever happens. An exception is stored rather than
// passed on at once, so that the closing steps still run, and is rethrown at the end for SafeCall
// to turn into the result. The final copy event is sent only on success.
HRESULT TDiscCopier::Start() {
    return SafeCall([&] {
        if (!_src_disc || !_dst_disc)
            throw EOleException("No source or destination disc", E_POINTER);
        DebugLogStep("TDiscCopier.Start", true);
        bool failed = true;
        std::exception_ptr error;
        try {
            _status->SendEvent(5, kEventCopy);
            if (!_source_open)
                OpenSource();
            LONG used = 0, capacity = 0;
            OleCheck(_src_disc->get_UsedCapacity(&used));
            OleCheck(_dst_disc->get_Capacity(&capacity));
            if (used > capacity)
                RaiseLayerError(kErrSourceTooLarge);
            // Has to come before the destination is opened for writing, so that a refused copy has
            // not yet touched the file it shares with the source.
            RefuseCopyOntoSource();
            _status->SendEvent(6, kEventOpenDestination);
            OleCheck(_dst_disc->Open(damWriteSequential));
            _status->SendEvent(10, kEventOpenDestination);
            TransferTracks();
            CopyTracks();
            failed = false;
        } catch (...) {
            error = std::current_exception();
        }
        // Remembered before closing and put back afterwards, so the display ends with the cancel
        // state the copying itself had, whatever the closing steps do to it.
        const bool canceled = _status->Canceled();
        if (failed)
            DebugLogStep("Error occured canceling ...", true);
        // Closing finishes what was written; a failure there is the copy's failure too.
        for (auto [disc, step] : {std::pair{_dst_disc.Get(), "Closing Destination Disc"},
                                  std::pair{_src_disc.Get(), "Closing Source Disc"}}) {
            LogStep closing(step);
            _status->SendEvent(6, kEventCloseDisc);
            // Both discs get this call even if their Open failed or was never reached, so a disc's
            // Close must cope with that. The argument asks for cancelling unless every track was
            // copied.
            const HRESULT closed = disc->Close(ToVariantBool(failed));
            // Only the first error is kept: a failed close after a failed copy must not hide the
            // reason the copy stopped.
            if (FAILED(closed) && !error) {
                try {
                    OleCheck(closed);
                } catch (...) {
                    error = std::current_exception();
                }
            }
            _status->SendEvent(10, kEventCloseDisc);
        }
        _source_open = false;
        _status->SetCanceled(canceled);
        if (error)
            std::rethrow_exception(error);
        _status->SendEvent(9, kEventCopy);
        DebugLogStep("TDiscCopier.Start", false);
    });
}

// Compares the files of two image discs and throws if one to be written is also one to be read.
// With a recorder or another kind of disc on either side there is nothing to compare. A file that
// does not exist yet cannot be the source, so a failed stat passes over it.
void TDiscCopier::RefuseCopyOntoSource() {
    const auto* source = dynamic_cast<TImageDisc*>(_src_disc.Get());
    const auto* destination = dynamic_cast<TImageDisc*>(_dst_disc.Get());
    if (source == nullptr || destination == nullptr)
        return;
    // By device and inode, so that a link, another relative path or a second hard link is seen too.
    for (const std::string& written : destination->FilesWritten()) {
        struct stat out {};
        if (::stat(written.c_str(), &out) != 0)
            continue;
        for (const std::string& read : source->FilesRead()) {
            struct stat in {};
            if (::stat(read.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
                throw EOleException("Cannot copy " + source->FileName + " onto " + written + ": it is the source itself",
                                    E_INVALIDARG);
        }
    }
}

// Builds the destination's layout before any sector is written: one added track per source track,
// in the same order, which CopyTracks relies on when it pairs them by index. The summed lengths
// become the overall progress size, so tracks of 1000 and 2500 sectors give 3500. Commit comes
// last, once all tracks and the CD-Text are in place.
void TDiscCopier::TransferTracks() {
    LogStep step("TDiscCopier.TransferTracks");
    LONG count = 0;
    OleCheck(_src_disc->get_TrackCount(&count));
    LONG total = 0;
    for (LONG i = 0; i < count; ++i) {
        LogStep transfer(fw::disc::Format("Transfer Track %d", static_cast<int>(i)));
        ComPtr<IDiscTrack> source, destination;
        OleCheck(_src_disc->get_Track(i, &source));
        LONG length = 0;
        OleCheck(source->get_Length(&length));
        total += length;
        OleCheck(_dst_disc->AddTrack(&destination));
        OleCheck(destination->Assign(source.Get()));
    }
    _status->SetOvSize(total);
    {
        LogStep text("Transfer CDText");
        ComPtr<ICDTextInfo> from, to;
        // CD-Text is carried over only if both discs offer it; otherwise the step is passed over
        // without an error.
        if (SUCCEEDED(fw::Query<ICDTextInfo>(_src_disc.Get(), &from)) && from &&
            SUCCEEDED(fw::Query<ICDTextInfo>(_dst_disc.Get(), &to)) && to) {
            WriteCDText(to.Get(), ReadCDText(from.Get()));
            VARIANT_BOOL has_text = VARIANT_FALSE;
            OleCheck(_src_disc->get_HasCDText(&has_text));
            OleCheck(_dst_disc->put_HasCDText(has_text));
        }
    }
    OleCheck(_dst_disc->Commit());
}

void TDiscCopier::CopyTracks() {
    LogStep step("TDiscCopier.CopyTracks");
    LONG count = 0;
    OleCheck(_src_disc->get_TrackCount(&count));
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IDiscTrack> source, destination;
        OleCheck(_src_disc->get_Track(i, &source));
        OleCheck(_dst_disc->get_Track(i, &destination));
        // Tracks are fetched by an index from 0 but reported by a number from 1.
        CopyTrackContents(i + 1, source.Get(), destination.Get(), count);
    }
}

void TDiscCopier::CopyTrackContents(LONG number, IDiscTrack* source, IDiscTrack* destination, LONG track_count) {
    LogStep step(fw::disc::Format("TDiscCopier.CopyTrackContents %d", static_cast<int>(number)));
    _status->SendEvent(5, kEventCopyTrack, {number, track_count});
    _status->SendEvent(2, kEventTrackBegun);
    bool source_open = false, destination_open = false;
    // Each flag is cleared before its Close, so a second call never closes the same track twice.
    // If closing the destination throws, the source is still marked open, and the call in the
    // catch block below closes it.
    const auto close_tracks = [&] {
        DebugLog("Before closing destination track");
        if (destination_open) {
            destination_open = false;
            OleCheck(destination->Close());
        }
        DebugLog("Before closing source track");
        if (source_open) {
            source_open = false;
            OleCheck(source->Close());
        }
    };
    try {
        OleCheck(source->Open());
        source_open = true;
        OleCheck(destination->Open());
        destination_open = true;
        ComPtr<IStream> in, out;
        OleCheck(fw::Query<IStream>(source, &in));
        OleCheck(fw::Query<IStream>(destination, &out));
        LONG sector_size = 0;
        OleCheck(source->get_SectorSize(&sector_size));
        // Guards the division that sets the chunk size further down.
        if (sector_size <= 0)
            throw EOleException("The source track has no sector size", E_FAIL);

        struct Region {
            LONG start, length;
        };
        std::vector<Region> regions;
        LONG total = 0;
        ComPtr<IDataTrackRegions> region_list;
        const bool has_regions = SUCCEEDED(fw::Query<IDataTrackRegions>(source, &region_list)) && region_list;
        if (has_regions) {
            LONG count = 0;
            OleCheck(region_list->get_Count(&count));
            for (LONG r = 0; r < count; ++r) {
                ComPtr<IDiscTrackRegion> region;
                OleCheck(region_list->get_Item(r, &region));
                if (!region)
                    continue;
                LONG kind = 0, start = 0, length = 0;
                OleCheck(region->get_Kind(&kind));
                OleCheck(region->get_Start(&start));
                OleCheck(region->get_Length(&length));
                // Only regions of kind 0 are copied and counted. A track that has a region list
                // but none of that kind copies nothing.
                if (kind == 0) {
                    regions.push_back({start, length});
                    total += length;
                }
            }
        } else {
            OleCheck(source->get_Length(&total));
        }
        LONG source_pre_gap = 0, destination_pre_gap = 0;
        OleCheck(source->get_PreGapLength(&source_pre_gap));
        OleCheck(destination->get_PreGapLength(&destination_pre_gap));

        _status->SetStepSize(total);
        _status->SetCanCancel(true);
        // Whole sectors that fit in 32768 bytes: 16 at 2048 bytes each, 13 at 2352. The minimum of
        // 1 keeps the loop advancing if a sector is larger than that.
        const LONG chunk_sectors = std::max<LONG>(1, 32768 / sector_size);
        std::vector<BYTE> buffer(static_cast<size_t>(chunk_sectors * sector_size + 32000));
        LONG done = 0, done_at_throttled = 0, done_at_speed = 0;
        int64_t throttled_tick = Now(), speed_tick = Now();
        size_t next_region = 0;
        // With regions the count starts at 0, which sends the first turn of the loop to fetch a
        // region and seek. Without them the whole length is copied from where the freshly opened
        // streams stand.
        LONG amount = has_regions ? 0 : total;
        const auto seek_to = [&](IStream* stream, LONG sector) {
            // Widened before multiplying, as sector 1048576 of 2048 bytes already lies at
            // 2147483648, one more than a 32-bit LONG holds.
            LARGE_INTEGER at{static_cast<LONGLONG>(sector) * sector_size};
            OleCheck(stream->Seek(at, STREAM_SEEK_SET, nullptr));
        };
        while (amount > 0 || next_region < regions.size()) {
            if (amount == 0) {
                const Region& region = regions[next_region];
                DebugLogFmt("Got Region %d, Seeking to %d", static_cast<int>(next_region), static_cast<int>(region.start));
                ++next_region;
                amount = region.length;
                // Region starts do not include the pre-gap, and the two tracks may have different
                // ones. For start 100, a source pre-gap of 150 and a destination pre-gap of 0,
                // reading begins at sector 250 and writing at sector 100.
                seek_to(in.Get(), region.start + source_pre_gap);
                seek_to(out.Get(), region.start + destination_pre_gap);
                // Goes back to the loop's test, so a region of length 0 is passed over without an
                // empty read.
                continue;
            }
            const LONG chunk = std::min(amount, chunk_sectors);
            if (_status->Canceled())
                throw EUserBreak();
            const ULONG bytes = static_cast<ULONG>(chunk * sector_size);
            ULONG got = 0;
            OleCheck(in->Read(buffer.data(), bytes, &got));
            // A short read is an error rather than the end of the data, since the length was known
            // beforehand; accepting it would leave stale buffer content in the copy.
            if (got != bytes)
                throw EOleException(fw::disc::Format("Track %d ends early: %u of %u bytes read", static_cast<int>(number),
                                                     got, bytes),
                                    STG_E_READFAULT);
            ULONG put = 0;
            OleCheck(out->Write(buffer.data(), bytes, &put));
            if (put != bytes)
                throw EOleException("The destination took fewer bytes than written", STG_E_WRITEFAULT);
            _status->AddProgress(chunk);
            done += chunk;
            amount -= chunk;
            const int64_t now = Now();
            const LONG option = _status->OptionValue();
            // The option is a share of the track in hundredths of a percent. With 300000 sectors
            // and an option of 100, the integer division first exceeds it at 3030 sectors since
            // the last event (101). More than 2000 ticks must have passed too, and an option of 0
            // turns these events off.
            if (option != 0 && total > 0 &&
                option < static_cast<int64_t>(done - done_at_throttled) * 10000 / total && now - throttled_tick > 2000) {
                _status->SendEvent(2, kEventThrottledSpeed,
                                   {done, total, sector_size, static_cast<LONG>(now - throttled_tick), done - done_at_throttled});
                throttled_tick = now;
                done_at_throttled = done;
            }
            if (now - speed_tick > 1000) {
                _status->SendEvent(18, kEventSpeed,
                                   {done, total, sector_size, static_cast<LONG>(now - speed_tick), done - done_at_speed});
                speed_tick = now;
                done_at_speed = done;
            }
        }
        DebugLog("After copy loop");
        buffer.clear();
        buffer.shrink_to_fit();
        DebugLog("After freemem");
        _status->SetCanCancel(false);
        _status->SendEvent(2, kEventTrackCopied);
        close_tracks();
    } catch (...) {
        // A failure while closing is dropped here so that the error that stopped the copy is the
        // one passed on.
        try {
            close_tracks();
        } catch (...) {
        }
        throw;
    }
    _status->SendEvent(9, kEventCopyTrack, {number, track_count});
}

HRESULT CreateDiscCopier(IUnknown* outer, REFIID iid, void** object) {
    return CreateLayerObject<TDiscCopier>(outer, iid, object);
}

}  // namespace fw::disc
