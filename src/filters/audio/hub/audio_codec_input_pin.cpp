// The hub's input pin: reconnection by the upstream pin while running, and DVD packs cut down to
// the audio payload of their first PES packet.

#include <cstring>

#include "common/codec/mpeg_bit_reader.h"
#include "filters/audio/hub/audio_codec.h"
#include "platform/graph/errors.h"

namespace fw::audiohub {
namespace {

constexpr long kPackBytes = 2048;
constexpr long kPackHeaderBytes = 14;
constexpr long kPesFixedBytes = 9;  // start code, packet length, two flag bytes, header data length
constexpr uint8_t kPrivateStream1 = 0xBD;

bool RecognisedStream(uint8_t id) {
    return id == 0xBA || id == 0xBB || id == 0xBD || id == 0xBF || id == 0xC0 || id == 0xE0;
}

// The first recognised start code at offsets 0, 4, 8, ... of [data, data + length), in either byte
// order; the bytes left from it go to *left. Null when there is none.
const BYTE* FindStartCode(const BYTE* data, long length, long* left) {
    for (long at = 0; at + 4 <= length; at += 4) {
        const BYTE* p = data + at;
        const bool forward = p[0] == 0 && p[1] == 0 && p[2] == 1 && RecognisedStream(p[3]);
        const bool reversed = p[3] == 0 && p[2] == 0 && p[1] == 1 && RecognisedStream(p[0]);
        if (forward || reversed) {
            *left = length - at;
            return p;
        }
    }
    return nullptr;
}

}  // namespace

// The fixed part of a PES header.
struct PesHeader {
    uint32_t start_code = 0;
    uint32_t packet_length = 0;
    uint32_t flags1 = 0;
    uint32_t flags2 = 0;
    uint32_t header_data_length = 0;
};

// Reads the fixed part at `data` and answers the payload's address.
static const BYTE* ReadPesHeader(const BYTE* data, long length, PesHeader* header) {
    fw::MpegBitReader bits;
    bits.Attach(data, size_t(length));
    header->start_code = bits.Read(16) << 16;
    header->start_code |= bits.Read(16);
    header->packet_length = bits.Read(16);
    header->flags1 = bits.Read(8);
    header->flags2 = bits.Read(8);
    header->header_data_length = bits.Read(8);
    return data + kPesFixedBytes + header->header_data_length;
}

bool CutDvdPack(const BYTE* pack, long size, const BYTE** payload, long* length) {
    if (size != kPackBytes) return false;
    const BYTE* search = pack + kPackHeaderBytes;
    long left = 0;
    const BYTE* start = FindStartCode(search, kPackBytes - kPackHeaderBytes, &left);
    if (start == nullptr || start[3] == 0xBA || start[3] == 0xBB || left < kPesFixedBytes) return false;
    PesHeader header;
    const BYTE* data = ReadPesHeader(start, left, &header);
    // The packet and its header must lie inside the pack.
    const long packet_end = long(header.packet_length) + 6;
    const long header_end = long(data - start);
    if (header_end > packet_end || packet_end > left) return false;
    long n = packet_end - header_end;
    if ((header.start_code & 0xFF) == kPrivateStream1 && n > 0 && data[0] >= 0x80 && data[0] <= 0x87) {
        if (n < 4) return false;
        data += 4;
        n -= 4;
    }
    if (n <= 0) return false;
    *payload = data;
    *length = n;
    return true;
}

CAudioCodecInputPin::CAudioCodecInputPin(CStrmFltrBase* filter, HRESULT* hr)
    : CStrmInputPinBase("audio codec input", filter, hr, u"In") {
    SetReconnectWhenActive(true);
}

HRESULT CAudioCodecInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* mt) {
    {
        CAutoLock filter_lock(m_pLock);
        CAutoLock streaming(&_streaming);
        if (m_Connected != nullptr) {
            m_Connected->Release();
            m_Connected = nullptr;
        }
    }
    return CStrmInputPinBase::ReceiveConnection(connector, mt);
}

HRESULT CAudioCodecInputPin::SetMediaType(const CMediaType* mt) {
    _pack_mode = mt->majortype == MEDIATYPE_DVD_ENCRYPTED_PACK;
    return CStrmInputPinBase::SetMediaType(mt);
}

HRESULT CAudioCodecInputPin::PreprocessSample(IMediaSample*, const BYTE** data, long* length, REFERENCE_TIME*,
                                              REFERENCE_TIME*, bool*) {
    if (!_pack_mode) return 0;
    const BYTE* payload = nullptr;
    long n = 0;
    if (!CutDvdPack(*data, *length, &payload, &n)) return kStrmNothingToDo;
    *data = payload;
    *length = n;
    return 0;
}

}  // namespace fw::audiohub
