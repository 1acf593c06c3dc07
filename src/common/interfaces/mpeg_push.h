#pragma once

// The push contract between producers and consumers of MPEG stream data outside a graph: a producer
// pushes finished buffers with a descriptor, and the consumer hands every buffer back to the owner
// that SetOwner named once it no longer needs it. Also the worker-thread executor that the
// multiplexer and the splicer run their work on, and the splicer face of the multiplexer.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/object/guid.h"
#include "platform/object/unknown.h"

namespace tlvnMPEG {

// Kinds of pushed data (the descriptor's type field).
inline constexpr uint32_t kPushVideo = 1;
inline constexpr uint32_t kPushPcm = 2;
inline constexpr uint32_t kPushAudio = 3;
inline constexpr uint32_t kPushMultiplexed = 5;

// 84 bytes, filled by the producer. Bytes not named here belong to the producer.
struct PushDescriptor {
    uint32_t flags = 0;     // low 4 bits: how the consumer may keep the buffer
    uint32_t type = 0;      // kPush*
    uint32_t length = 0;    // bytes of data
    uint32_t frames = 0;    // duration in frames
    uint8_t producer_a[12]{};
    uint32_t timing = 0;    // handed to a video sample's timing interface
    uint8_t producer_b[52]{};
};
static_assert(sizeof(PushDescriptor) == 84);
static_assert(offsetof(PushDescriptor, type) == 4 && offsetof(PushDescriptor, timing) == 28);

struct IBufferSink : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{DE05EAEB-8D0D-447B-860F-D1496CB9D979}");
    // The consumer is done with `data`, a buffer this sink's owner pushed.
    virtual HRESULT BufferConsumed(const uint8_t* data) = 0;
};

struct IPushStream : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{00EA5D0D-1C38-47C2-A2A2-36E3CE3AE303}");
    // `owner` (counted; may be null) gets every pushed buffer back.
    virtual HRESULT SetOwner(IBufferSink* owner) = 0;
    virtual HRESULT Push(const uint8_t* data, const PushDescriptor* info) = 0;
    virtual HRESULT End() = 0;
};

}  // namespace tlvnMPEG

namespace tlvnSplicer {

// A settings record whose first 16-bit word is its size in bytes; its fields are read at fixed
// offsets by the objects it is given to, the rest belongs to its producer.
struct SpliceParamBlock;

struct ISplicer : tlvnMPEG::IPushStream {
    static constexpr IID kIid = fw::MakeGuid("{B243B36C-D821-4757-A455-0308F776EE5A}");
    virtual HRESULT OpenFile(const char* file, const SpliceParamBlock* block) = 0;
    virtual HRESULT Open(tlvnMPEG::IPushStream* sink, const SpliceParamBlock* block) = 0;
};

struct ISplicerMult : ISplicer {
    static constexpr IID kIid = fw::MakeGuid("{D4E8623F-E871-4DD3-BE44-A2ED78149184}");
    // The push face of the input pin that carries stream `id`.
    virtual HRESULT GetStreamPush(LONG id, tlvnMPEG::IPushStream** push) = 0;
};

}  // namespace tlvnSplicer

// The work that a worker thread runs, one round at a time.
struct IKALThreadExecutor : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{990CF57C-B9B5-11D1-98B6-00AA00AE68A1}");
    // Once, on the thread, before the first round; a failure keeps the thread from running.
    virtual HRESULT ThreadBegin() = 0;
    virtual HRESULT ThreadEnd() = 0;
    // One round; the answer is a delay in milliseconds before the next, or -1 to wait for a signal.
    virtual LONG RunStep() = 0;
};
