#pragma once

// A disc written once and copied to up to ten destination discs at the same time. The client adds
// destinations, then adds and fills tracks as on any disc; the data flows through a ring of 32 KB
// blocks to one thread per destination, which writes it to its own disc. The destinations start
// writing only when the ring has been filled once, so every recorder starts with a full buffer.
// A destination that fails stops; the others finish; `Close` then reports the failure. Memory is
// bounded by the ring: blocks × 32 KB.

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "disc/access/disc_base.h"

namespace fw::disc {

inline constexpr int kMaxDestinations = 10;

class TBufferedDisc;

class TRingBuffer {
public:
    enum Kind { kTrackStart = 0, kData = 1, kTrackEnd = 2, kEndOfDisc = 3 };
    static constexpr LONG kSlotSize = 32768;

    explicit TRingBuffer(TBufferedDisc& disc) : _disc(disc) {}
    ~TRingBuffer();

    void Open(int slot_count, std::vector<ComPtr<IDisc>> destinations, bool* canceled);
    // Puts one block; waits while its slot is still awaited by a client.
    void Put(const BYTE* data, LONG length, Kind kind, LONG track_index);
    int64_t PutData(const BYTE* data, int64_t length, LONG track_index);
    // Ends the disc, starts clients that never started, waits for them all.
    void Finish();
    // The failures of destinations, in the order of the destinations.
    std::vector<std::exception_ptr> Failures() const { return _failures; }

    int64_t TotalBytes() const { return _total_bytes; }

private:
    struct Block {
        uint32_t sequence = 0;
        LONG track = 0;
        LONG length = 0;
        Kind kind = kData;
        std::array<bool, kMaxDestinations> pending{};
        std::vector<BYTE> data;
    };
    void ClientBody(int client);
    bool AnyPending(const Block& block) const;

    TBufferedDisc& _disc;
    uint32_t _next_id = 0;
    int _slot_count = 150;
    int _current_slot = -1;
    std::vector<Block> _slots;
    std::vector<ComPtr<IDisc>> _destinations;
    std::vector<std::thread> _clients;
    std::vector<bool> _client_live;
    std::vector<std::exception_ptr> _failures;
    bool _go = false;
    int _ready = 0;
    int64_t _total_bytes = 0;
    int _filled_slots = 0;
    bool* _canceled = nullptr;
    std::mutex _lock;
    std::condition_variable _slot_freed, _data_ready, _started;
};

class TBufferedDiscTrack : public TDiscTrack {
public:
    explicit TBufferedDiscTrack(TBufferedDisc* disc, IUnknown* outer = nullptr);
    void DoOpen() override;
};

class TBufferedDisc : public TDisc, public IBufferedDisc {
public:
    explicit TBufferedDisc(IUnknown* outer = nullptr);
    ~TBufferedDisc() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT AddDestination(IDisc* disc, LONG* index) override;
    HRESULT RemoveDestination(LONG index) override;
    HRESULT get_Destination(LONG index, IDisc** disc) override;
    HRESULT get_DestinationCount(LONG* count) override;
    HRESULT get_BufferCount(LONG* value) override;
    HRESULT put_BufferCount(LONG value) override;

    void DoOpen(TDiscAccessMode mode) override;
    void DoClose(bool do_cancel) override;
    void DoCommit() override;
    ComPtr<TDiscTrack> CreateTrack() override;
    LONG GetCapacity() override;
    LONG GetUsedCapacity() override;

    TRingBuffer& Ring() { return *_ring; }
    std::vector<ComPtr<IDisc>>& Destinations() { return _destinations; }

private:
    std::vector<ComPtr<IDisc>> _destinations;
    std::unique_ptr<TRingBuffer> _ring;
    int _slot_count = 150;
    bool _canceled = false;
    IDiscWriteSettings* _write_settings;  // aggregated
};

HRESULT CreateBufferedDisc(IUnknown* outer, REFIID iid, void** object);
HRESULT CreateBufferedDiscTrack(IUnknown* outer, REFIID iid, void** object);

}  // namespace fw::disc
