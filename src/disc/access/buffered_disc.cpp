/*
 * Records one sequence of tracks to several destination discs at once. `DoOpen` sets up a ring of
 * slots with one thread per destination, and `DoCommit` opens the destinations and gives them the
 * track list. An opened track writes through `TRingBufferStream`, which queues blocks with `Put`;
 * each `ClientBody` thread replays them in order on its own destination, and a slot is reused only
 * when no client has it pending. `DoClose` queues the end marker, joins the threads and rethrows
 * the first failure. Slot states and counters are shared under `_lock`.
 */
#include "disc/access/buffered_disc.h"

#include <climits>
#include <cstring>

#include "platform/system/thread.h"

namespace fw::disc {
namespace {

// The buffered disc's write settings: what every destination says, and what goes to all of them.
class TBufferedDiscWriteSettings : public TDiscApiObject, public IDiscWriteSettings {
public:
    TBufferedDiscWriteSettings(TBufferedDisc& disc, IUnknown* outer)
        : TDiscApiObject("TBufferedDiscWriteSettings", outer), _disc(disc) {}
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IDiscWriteSettings::kIid)
            return GetInterface(static_cast<IDiscWriteSettings*>(this), object);
        return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
    }

    // There is no single speed for several destinations, so the answer is a fixed 0, whatever
    // `put_Speed` has passed on.
    HRESULT get_Speed(LONG* value) override {
        *value = 0;
        return S_OK;
    }
    HRESULT put_Speed(LONG value) override {
        return ToAll([&](IDiscWriteSettings* s) { return s->put_Speed(value); });
    }
    HRESULT get_Method(TWriteMethod* value) override {
        *value = dwmAutomatic;
        return S_OK;
    }
    HRESULT put_Method(TWriteMethod value) override {
        return ToAll([&](IDiscWriteSettings* s) { return s->put_Method(value); });
    }
    HRESULT get_ONP(VARIANT_BOOL* value) override { return AllTrue(&IDiscWriteSettings::get_ONP, value); }
    HRESULT get_Simulation(VARIANT_BOOL* value) override { return AllTrue(&IDiscWriteSettings::get_Simulation, value); }
    HRESULT put_ONP(VARIANT_BOOL value) override {
        return ToAll([&](IDiscWriteSettings* s) { return s->put_ONP(value); });
    }
    HRESULT put_Simulation(VARIANT_BOOL value) override {
        return ToAll([&](IDiscWriteSettings* s) { return s->put_Simulation(value); });
    }
    HRESULT get_BufferUnderrunProtection(VARIANT_BOOL* value) override {
        *value = VARIANT_FALSE;
        return S_OK;
    }
    HRESULT put_BufferUnderrunProtection(VARIANT_BOOL value) override {
        return ToAll([&](IDiscWriteSettings* s) { return s->put_BufferUnderrunProtection(value); });
    }
    HRESULT get_Overwrite(VARIANT_BOOL* value) override { return AllTrue(&IDiscWriteSettings::get_Overwrite, value); }
    HRESULT put_Overwrite(VARIANT_BOOL value) override {
        return ToAll([&](IDiscWriteSettings* s) { return s->put_Overwrite(value); });
    }
    HRESULT get_Eraseable(VARIANT_BOOL* value) override { return AllTrue(&IDiscWriteSettings::get_Eraseable, value); }
    HRESULT get_SimulationSupport(VARIANT_BOOL* value) override {
        return AllTrue(&IDiscWriteSettings::get_SimulationSupport, value);
    }
    // No speeds are offered. The three number outputs are left untouched; `value` may be null, but
    // `speeds` may not.
    HRESULT GetSpeeds(LONG*, LONG*, LONG*, std::vector<LONG>* speeds, VARIANT_BOOL* value) override {
        speeds->clear();
        if (value)
            *value = VARIANT_FALSE;
        return S_OK;
    }
    // The buffered disc presents itself as blank without asking the destinations.
    HRESULT get_Status(TDiscStatus* value) override {
        *value = ddsBlankDisc;
        return S_OK;
    }
    HRESULT get_RequiredEraseType(TDiscEraseType* value) override {
        *value = detNone;
        return S_OK;
    }
    HRESULT get_EjectAfterWrite(VARIANT_BOOL* value) override {
        return AllTrue(&IDiscWriteSettings::get_EjectAfterWrite, value);
    }
    HRESULT put_EjectAfterWrite(VARIANT_BOOL value) override {
        return ToAll([&](IDiscWriteSettings* s) { return s->put_EjectAfterWrite(value); });
    }
    HRESULT get_HandlePowerManagement(VARIANT_BOOL* value) override {
        return AllTrue(&IDiscWriteSettings::get_HandlePowerManagement, value);
    }
    HRESULT put_HandlePowerManagement(VARIANT_BOOL value) override {
        return ToAll([&](IDiscWriteSettings* s) { return s->put_HandlePowerManagement(value); });
    }

private:
    // Destinations that offer no write settings are passed over. The first error ends the loop, so
    // destinations before it keep the new value and those after it never receive it.
    template <class Call>
    HRESULT ToAll(Call&& call) {
        return SafeCall([&] {
            for (auto& destination : _disc.Destinations()) {
                ComPtr<IDiscWriteSettings> settings;
                if (SUCCEEDED(fw::Query<IDiscWriteSettings>(destination.Get(), &settings)) && settings)
                    OleCheck(call(settings.Get()));
            }
        });
    }
    // A logical AND that stops at the first false. Destinations without write settings do not
    // count, so the answer is also true when there are no destinations at all.
    HRESULT AllTrue(HRESULT (IDiscWriteSettings::*getter)(VARIANT_BOOL*), VARIANT_BOOL* value) {
        return SafeCall([&] {
            *value = VARIANT_TRUE;
            for (auto& destination : _disc.Destinations()) {
                ComPtr<IDiscWriteSettings> settings;
                if (FAILED(fw::Query<IDiscWriteSettings>(destination.Get(), &settings)) || !settings)
                    continue;
                VARIANT_BOOL answer = VARIANT_FALSE;
                OleCheck((settings.Get()->*getter)(&answer));
                if (!answer) {
                    *value = VARIANT_FALSE;
                    return;
                }
            }
        });
    }
    TBufferedDisc& _disc;
};

// Writes into the ring: a track start when made, data, and a track end when freed.
class TRingBufferStream : public TStream {
public:
    TRingBufferStream(TRingBuffer& ring, LONG track) : _ring(ring), _track(track) {
        _ring.Put(nullptr, 0, TRingBuffer::kTrackStart, _track);
    }
    ~TRingBufferStream() override { _ring.Put(nullptr, 0, TRingBuffer::kTrackEnd, _track); }
    int64_t Read(void*, int64_t) override { throw EOleException("A buffered track cannot be read", STG_E_ACCESSDENIED); }
    // Blocks while the ring is full. The bytes are copied into slots, so the caller may reuse its
    // buffer on return. A destination that fails later does not show here; its error comes up in
    // `DoClose`.
    int64_t Write(const void* buffer, int64_t count) override {
        _written += count;
        return _ring.PutData(static_cast<const BYTE*>(buffer), count, _track);
    }
    int64_t Seek(int64_t offset, int origin) override {
        // The ring is written front to back: only asking for the place is allowed.
        if (!(offset == 0 && origin == soCurrent) && !(origin == soBeginning && offset == _written))
            throw EOleException("A buffered track is written in order", STG_E_INVALIDFUNCTION);
        return _written;
    }
    int64_t Size() override { return _written; }

private:
    TRingBuffer& _ring;
    LONG _track;
    int64_t _written = 0;
};

}  // namespace

// The ring.

TRingBuffer::~TRingBuffer() {
    // A ring that was opened but not finished still has threads working on its members, so they
    // must be joined here, and no exception may leave a destructor.
    try {
        if (!_clients.empty())
            Finish();
    } catch (...) {
    }
}

void TRingBuffer::Open(int slot_count, std::vector<ComPtr<IDisc>> destinations, bool* canceled) {
    _slot_count = std::max(slot_count, 2);
    _slots.assign(static_cast<size_t>(_slot_count), Block{});
    for (auto& block : _slots)
        block.data.resize(kSlotSize);
    _current_slot = -1;
    _next_id = 0;
    _filled_slots = 0;
    _total_bytes = 0;
    _go = false;
    _ready = 0;
    _canceled = canceled;
    _destinations = std::move(destinations);
    _client_live.assign(_destinations.size(), true);
    _failures.assign(_destinations.size(), nullptr);
    // The threads start last because they use the slots, flags and destination list set up above.
    for (size_t i = 0; i < _destinations.size(); ++i)
        _clients.emplace_back([this, i] { ClientBody(static_cast<int>(i)); });
    std::unique_lock lock(_lock);
    // Waits at most five seconds for the clients to report. A timeout is no error: a late client
    // is already marked live, so its blocks stay pending until it takes them.
    _started.wait_for(lock, std::chrono::milliseconds(5000),
                      [&] { return _ready == static_cast<int>(_destinations.size()); });
}

bool TRingBuffer::AnyPending(const Block& block) const {
    for (bool pending : block.pending)
        if (pending)
            return true;
    return false;
}

void TRingBuffer::Put(const BYTE* data, LONG length, Kind kind, LONG track_index) {
    std::unique_lock lock(_lock);
    _current_slot = (_current_slot + 1) % _slot_count;
    // The first wrap means that each slot has been filled once: with 4 slots, the fifth block
    // returns to slot 0 and releases the clients. This must come before the wait below, since only
    // running clients can free the slot.
    if (_current_slot == 0 && _next_id == static_cast<uint32_t>(_slot_count)) {
        _go = true;
        _started.notify_all();
    }
    Block& block = _slots[static_cast<size_t>(_current_slot)];
    if (AnyPending(block)) {
        // Clients are woken in batches, so one may still sleep over blocks it has not written:
        // wake them before waiting for this slot, or the ring would wait on a sleeping client.
        _data_ready.notify_all();
        // The wait gives up the lock, which lets the clients clear their flags meanwhile.
        _slot_freed.wait(lock, [&] { return !AnyPending(block); });
    }
    _total_bytes += length;
    if (data && length > 0)
        std::memcpy(block.data.data(), data, static_cast<size_t>(length));
    block.length = length;
    block.sequence = _next_id;
    block.track = track_index;
    block.kind = kind;
    // Only live clients are marked, or the slot would wait for ever on a destination that has
    // failed.
    for (size_t i = 0; i < _client_live.size(); ++i)
        block.pending[i] = _client_live[i];
    ++_next_id;
    const int before = _filled_slots;
    ++_filled_slots;
    // Wakes the clients around 80 percent full instead of for each block. With 10 slots that
    // happens when the count goes from 7 to 8 or from 8 to 9, but not from 9 to 10. The end of a
    // track or disc wakes them at any level, as no more data may follow.
    if ((_filled_slots * 100 / _slot_count > 79 && before * 100 / _slot_count < 81) || kind == kTrackEnd ||
        kind == kEndOfDisc)
        _data_ready.notify_all();
}

// Cuts the data into slot-sized blocks; two and a half slots of data take three slots, the last
// partly filled. A length of 0 queues nothing.
int64_t TRingBuffer::PutData(const BYTE* data, int64_t length, LONG track_index) {
    int64_t done = 0;
    while (done < length) {
        const LONG part = static_cast<LONG>(std::min<int64_t>(kSlotSize, length - done));
        Put(data + done, part, kData, track_index);
        done += part;
    }
    return done;
}

void TRingBuffer::Finish() {
    Put(nullptr, 0, kEndOfDisc, -1);
    {
        std::lock_guard lock(_lock);
        // A short recording never fills the ring, so its clients are still held at the start;
        // without this they would never run and the joins below would not return.
        _go = true;
        _started.notify_all();
        _data_ready.notify_all();
    }
    // The joins must come before the slots are cleared, because clients read slot data outside the
    // lock.
    for (auto& client : _clients)
        if (client.joinable())
            client.join();
    _clients.clear();
    _slots.clear();
    _slots.shrink_to_fit();
}

void TRingBuffer::ClientBody(int client) {
    SetCurrentThreadName("Buffer Client Thread");
    IDisc* destination = _destinations[static_cast<size_t>(client)].Get();
    {
        std::unique_lock lock(_lock);
        ++_ready;
        _started.notify_all();
        // Holds the client back until the ring has filled once or `Finish` is called, so that
        // writing starts with data in reserve.
        _started.wait(lock, [&] { return _go; });
    }
    uint32_t next_expected = 0;
    ComPtr<IDiscTrack> track;
    ComPtr<IStream> stream;
    try {
        OleCheck(destination->Commit());
        bool ended = false;
        while (!ended) {
            Block* block = nullptr;
            {
                std::unique_lock lock(_lock);
                const auto find = [&] {
                    // Searching by sequence number makes each client take the blocks in the order
                    // they were queued, at its own pace. The pending flag rules out a slot that
                    // holds nothing unwritten for this client.
                    for (auto& candidate : _slots)
                        if (candidate.sequence == next_expected && candidate.pending[static_cast<size_t>(client)]) {
                            block = &candidate;
                            return true;
                        }
                    return false;
                };
                _data_ready.wait(lock, find);
            }
            // The block is used without the lock, so a slow destination does not hold up the
            // others. That works because this client's pending flag is still set, and `Put` does
            // not refill such a slot.
            switch (block->kind) {
            case kTrackStart:
                OleCheck(destination->get_Track(block->track, &track));
                OleCheck(track->Open());
                OleCheck(fw::Query<IStream>(track.Get(), &stream));
                break;
            case kData: {
                if (!stream)
                    throw EOleException("Data before a track's start", E_UNEXPECTED);
                ULONG written = 0;
                OleCheck(stream->Write(block->data.data(), static_cast<ULONG>(block->length), &written));
                // A short write counts as a failure, since the missing bytes would shift the rest
                // of the track.
                if (written != static_cast<ULONG>(block->length))
                    throw EOleException("The destination took fewer bytes than written", STG_E_WRITEFAULT);
                break;
            }
            case kTrackEnd:
                stream = nullptr;
                if (track)
                    OleCheck(track->Close());
                track = nullptr;
                break;
            case kEndOfDisc:
                ended = true;
                break;
            }
            std::lock_guard lock(_lock);
            // Cleared only after the block has been dealt with, as `Put` may overwrite the slot
            // from then on. The last client to clear its flag frees the slot and wakes the writer.
            block->pending[static_cast<size_t>(client)] = false;
            ++next_expected;
            if (!AnyPending(*block)) {
                --_filled_slots;
                _slot_freed.notify_all();
            }
        }
        // `DoClose` sets the cancel flag before it queues the end marker, so a client that has
        // reached this point sees the final value.
        OleCheck(destination->Close(ToVariantBool(_canceled && *_canceled)));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        {
            // Drops this client out of the ring: later blocks are no longer marked for it, and
            // those it still owed are released. Otherwise the writer would wait on it, and the
            // healthy destinations would stop as well.
            std::lock_guard lock(_lock);
            _client_live[static_cast<size_t>(client)] = false;
            _failures[static_cast<size_t>(client)] = error;
            for (auto& block : _slots) {
                if (block.pending[static_cast<size_t>(client)]) {
                    block.pending[static_cast<size_t>(client)] = false;
                    if (!AnyPending(block))
                        --_filled_slots;
                }
            }
            _slot_freed.notify_all();
        }
        // Thrown again only to get at the message for the log; the stored pointer is what
        // `DoClose` raises later.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            DebugLogFmt("Thread %.8x faulted: %s", static_cast<unsigned>(client), failure.what());
        } catch (...) {
        }
        stream = nullptr;
        if (track)
            track->Close();
        // Closed as cancelled, so a partly written disc is not finished as good. The result is
        // ignored because the error that led here is already kept.
        destination->Close(VARIANT_TRUE);
    }
}

// The track.

TBufferedDiscTrack::TBufferedDiscTrack(TBufferedDisc* disc, IUnknown* outer)
    : TDiscTrack(disc, "TBufferedDiscTrack", outer) {}

void TBufferedDiscTrack::DoOpen() {
    if (!Disc)
        throw EOleException("The track belongs to no disc", E_FAIL);
    // Making the stream already queues the track-start block, which is what makes each client open
    // its own copy of the track. The index tells the clients which one.
    SetStream(std::make_unique<TRingBufferStream>(static_cast<TBufferedDisc*>(Disc)->Ring(), IndexInDisc()));
}

// The disc.

TBufferedDisc::TBufferedDisc(IUnknown* outer) : TDisc("TBufferedDisc", outer) {
    // The settings object is given the disc's owner as its outer object, so an ordinary reference
    // would be counted there and keep the disc alive through itself. The non-delegating reference
    // counts on the settings alone, and the destructor gives it back.
    auto* settings = new TBufferedDiscWriteSettings(*this, GetOwner());
    settings->NonDelegatingAddRef();
    _write_settings = settings;
}

TBufferedDisc::~TBufferedDisc() {
    // The ring goes first, because its threads read the cancel flag stored in this object and have
    // to be joined while it still exists.
    _ring.reset();
    ReleaseTracks();
    static_cast<TBufferedDiscWriteSettings*>(_write_settings)->NonDelegatingRelease();
}

HRESULT TBufferedDisc::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IBufferedDisc::kIid)
        return GetInterface(static_cast<IBufferedDisc*>(this), object);
    // Asks the settings through the non-delegating form; the ordinary one would be passed to the
    // owner and come back here without end.
    if (iid == IDiscWriteSettings::kIid)
        return static_cast<TBufferedDiscWriteSettings*>(_write_settings)->NonDelegatingQueryInterface(iid, object);
    return TDisc::NonDelegatingQueryInterface(iid, object);
}

HRESULT TBufferedDisc::AddDestination(IDisc* disc, LONG* index) {
    if (!disc)
        return E_POINTER;
    // A full list is reported as success with index -1, so callers must check the index as well as
    // the result.
    if (_destinations.size() >= kMaxDestinations) {
        *index = -1;
        return S_OK;
    }
    _destinations.emplace_back(disc);
    *index = static_cast<LONG>(_destinations.size() - 1);
    return S_OK;
}

HRESULT TBufferedDisc::RemoveDestination(LONG index) {
    return SafeCall([&] {
        if (index < 0 || static_cast<size_t>(index) >= _destinations.size())
            throw EOleException(fw::disc::Format("List index out of bounds (%d)", static_cast<int>(index)), E_INVALIDARG);
        // The destinations behind it move down by one, so indexes handed out for them earlier no
        // longer fit.
        _destinations.erase(_destinations.begin() + index);
    });
}

HRESULT TBufferedDisc::get_Destination(LONG index, IDisc** disc) {
    return SafeCall([&] {
        if (index < 0 || static_cast<size_t>(index) >= _destinations.size())
            throw EOleException(fw::disc::Format("List index out of bounds (%d)", static_cast<int>(index)), E_INVALIDARG);
        *disc = _destinations[static_cast<size_t>(index)].Get();
        (*disc)->AddRef();
    });
}

HRESULT TBufferedDisc::get_DestinationCount(LONG* count) {
    *count = static_cast<LONG>(_destinations.size());
    return S_OK;
}

HRESULT TBufferedDisc::get_BufferCount(LONG* value) {
    *value = _slot_count;
    return S_OK;
}

HRESULT TBufferedDisc::put_BufferCount(LONG value) {
    if (value < 2)
        return E_INVALIDARG;
    // Read when the ring is made in `DoOpen`, so a change while the disc is open counts from the
    // next opening.
    _slot_count = value;
    return S_OK;
}

ComPtr<TDiscTrack> TBufferedDisc::CreateTrack() {
    return ComPtr<TDiscTrack>(new TBufferedDiscTrack(this));
}

LONG TBufferedDisc::GetCapacity() {
    // What fits on every destination.
    LONG capacity = _destinations.empty() ? 0 : INT_MAX;
    // The smallest value wins: capacities of 300 and 200 give 200. Starting from INT_MAX lets the
    // first destination set the figure, and without destinations the result is 0.
    for (auto& destination : _destinations) {
        LONG value = 0;
        OleCheck(destination->get_Capacity(&value));
        capacity = std::min(capacity, value);
    }
    return capacity;
}

LONG TBufferedDisc::GetUsedCapacity() {
    int64_t used = 0;
    for (const auto& track : Tracks)
        used += track->Length;
    // Summed in 64 bits and capped, so a very long track list cannot turn negative.
    return static_cast<LONG>(std::min<int64_t>(used, INT_MAX));
}

void TBufferedDisc::DoOpen(TDiscAccessMode mode) {
    if (mode != damWriteSequential && mode != damWriteRandom)
        throw EOleException("Access mode not supported", E_FAIL);
    TDisc::DoOpen(mode);
    _canceled = false;
    _ring = std::make_unique<TRingBuffer>(*this);
    // The ring gets its own copy of the destination list, so adding or removing a destination
    // after this does not reach the running clients. It also keeps the address of `_canceled`,
    // which was reset above before any thread could read it.
    _ring->Open(_slot_count, _destinations, &_canceled);
}

void TBufferedDisc::DoCommit() {
    for (auto& destination : _destinations)
        OleCheck(destination->Open(AccessMode));
    // Tracks are added in this disc's own order, because the clients find a destination's track by
    // the index carried in the start block.
    for (auto& track : Tracks) {
        for (auto& destination : _destinations) {
            ComPtr<IDiscTrack> copy;
            OleCheck(destination->AddTrack(&copy));
            OleCheck(copy->Assign(static_cast<IDiscTrack*>(track.Get())));
        }
    }
}

void TBufferedDisc::DoClose(bool do_cancel) {
    // Tracks still open end here, before the end of the disc.
    for (auto& track : Tracks)
        if (track->Stream())
            track->Close();
    std::vector<std::exception_ptr> failures;
    if (_ring) {
        // A cancelled disc is cancelled on every destination, not finished as good.
        _canceled = do_cancel;
        _ring->Finish();
        // The failures are stored in the ring, so they are copied out before it is destroyed, and
        // after `Finish` has joined the threads that write them.
        failures = _ring->Failures();
        _ring.reset();
    }
    TDisc::DoClose(do_cancel);
    AccessMode = damClosed;
    // Raised only once the disc is fully closed, so a failed destination cannot leave it half
    // open. If several failed, the first in destination order is raised; the others appear only in
    // the log.
    for (const auto& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

HRESULT CreateBufferedDisc(IUnknown* outer, REFIID iid, void** object) {
    return CreateLayerObject<TBufferedDisc>(outer, iid, object);
}

HRESULT CreateBufferedDiscTrack(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // COM allows an aggregated object to be requested only as IUnknown, since the outer object
    // needs the inner one's own IUnknown to control its lifetime.
    if (outer && iid != IUnknown::kIid)
        return CLASS_E_NOAGGREGATION;
    // Made without a disc, so `DoOpen` throws for this track until it belongs to one.
    auto* made = new TBufferedDiscTrack(nullptr, outer);
    // This temporary reference keeps the object alive during the query. Releasing it leaves the
    // caller as the only owner, or destroys the object if the interface was refused.
    made->NonDelegatingAddRef();
    const HRESULT hr = made->NonDelegatingQueryInterface(iid, object);
    made->NonDelegatingRelease();
    return hr;
}

}  // namespace fw::disc
