/*
 * Serves one source both bit by bit and byte-wise, and on top of that cuts an MPEG program stream
 * into packs. Bit calls switch to mode 1, where the source stands behind the buffered block and
 * the current byte lies at _buffer_position + _index. Read and Write switch back to mode 0, where
 * the source's own position counts. ReadPack first parses a pack to find its end, then seeks back
 * and copies its bytes.
 */
#include "disc/content/bit_stream.h"

#include <algorithm>
#include <cstring>

namespace fw::disc::content {

TBitStream::TBitStream(TStream* source, bool owns_source)
    : _source(source), _owns(owns_source), _source_size(source->Size()), _buffer(kBufferSize + 12) {}

TBitStream::~TBitStream() {
    if (_owns) delete _source;
}

void TBitStream::Attach(TStream* source) {
    if (source == _source) return;
    if (_owns) delete _source;
    _source = source;
    _source_size = source->Size();
    // Set directly, since SetMode(0) would seek the new source to a position of the old one. The
    // next bit call then refills the buffer.
    _mode = 0;
    _end = false;
}

void TBitStream::Refill() {
    // Taken before the read moves the source; positions in bit mode are computed from it.
    _buffer_position = _source->Position();
    const int64_t n = _source->Read(_buffer.data(), kBufferSize);
    if (n <= 0) {
        _end = true;
        _count = 0;
    } else {
        _count = int(n);
    }
    _index = 0;
    _bits_left = 8;
}

void TBitStream::SetMode(int mode) {
    if (mode == _mode) return;
    if (mode == 0) {
        // The source stands behind the buffer, so it goes back to the current byte. A partly read
        // byte counts as unread: its bits come again.
        _source->Seek(_buffer_position + _index, soBeginning);
    } else {
        _end = false;
        Refill();
    }
    _mode = mode;
}

void TBitStream::Advance() {
    _bits_left = 8;
    if (++_index >= _count) {
        // Only a completely filled buffer is followed by another read; a shorter one marks the end
        // of the source.
        if (_count == kBufferSize) Refill();
        else {
            _end = true;
            _index = _count;
        }
    }
}

uint32_t TBitStream::GetBit() {
    SetMode(1);
    if (_end) return 0;
    const uint32_t bit = (_buffer[size_t(_index)] >> (_bits_left - 1)) & 1;
    ++_bits_read;
    if (--_bits_left == 0) Advance();
    return bit;
}

uint32_t TBitStream::GetBits(int n) {
    SetMode(1);
    uint32_t value = 0;
    // Whole bytes at a byte boundary skip the bit loop. The first byte ends up highest, so 0x01
    // 0xBA gives 0x01BA; data that ends before n bits yields 0.
    if (_bits_left == 8 && n % 8 == 0) {
        for (int i = 0; i < n / 8; ++i) {
            if (_end) return 0;
            value = value << 8 | _buffer[size_t(_index)];
            _bits_read += 8;
            Advance();
        }
        return _end && value == 0 ? 0 : value;
    }
    for (int i = 0; i < n; ++i) {
        if (_end) return 0;
        value = value << 1 | GetBit();
    }
    return value;
}

// Reads ahead on copies of the index and bit count, so the next GetBits returns the same bits. n
// may be at most 32: at least one bit comes from the buffer, and the other 31 fit the 4 extra
// bytes.
uint32_t TBitStream::PeekBits(int n) {
    SetMode(1);
    if (_end) return 0;
    int index = _index, bits_left = _bits_left;
    uint8_t extra[4] = {};
    int extra_count = -1;  // -1: still in the buffer
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) {
        uint8_t byte;
        if (extra_count < 0) {
            byte = _buffer[size_t(index)];
        } else {
            if (index >= extra_count) return 0;
            byte = extra[index];
        }
        value = value << 1 | ((byte >> (bits_left - 1)) & 1);
        if (--bits_left == 0) {
            bits_left = 8;
            ++index;
            if (extra_count < 0 && index >= _count) {
                if (_count != kBufferSize) return i + 1 == n ? value : 0;
                // The source stands behind the buffer: look 4 bytes ahead and step back.
                const int64_t got = _source->Read(extra, 4);
                // Refill continues from the source's position, so these bytes must be given back.
                _source->Seek(-got, soCurrent);
                extra_count = int(got);
                index = 0;
            }
        }
    }
    return value;
}

bool TBitStream::NextStartCode(uint32_t code, int width, int64_t limit) {
    SetMode(1);
    while (_bits_left != 8 && !_end) GetBit();
    const int64_t start = _bits_read;
    const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1);
    uint32_t value = GetBits(width);
    while ((value & mask) != code) {
        if (_end) return false;
        // The window slides by one byte: 00 00 00 01 BA read with width 32 gives 0x00000001, then
        // 0x000001BA, and the stream stands behind the code.
        value = value << 8 | GetBits(8);
        if (limit != 0 && (_bits_read - start) / 8 >= limit) return false;
    }
    return true;
}

void TBitStream::SkipPacket() {
    const uint32_t length = GetBits(16);
    Seek(int64_t(length), soCurrent);
}

int64_t TBitStream::Read(void* buffer, int64_t count) {
    SetMode(0);
    return _source->Read(buffer, count);
}

int64_t TBitStream::Write(const void* buffer, int64_t count) {
    SetMode(0);
    return _source->Write(buffer, count);
}

int64_t TBitStream::Seek(int64_t offset, int origin) {
    // A target inside the buffer only moves the index; _bits_read does not count the bytes passed
    // over.
    if (_mode == 1 && origin == soCurrent && _bits_left == 8 && _index + offset >= 0 && _index + offset < _count) {
        _index = int(_index + offset);
        return _buffer_position + _index;
    }
    if (_mode == 1 && origin == soCurrent) {
        // The source is ahead of the current byte, so the relative offset must become an absolute
        // one.
        const int64_t here = _buffer_position + _index;
        _mode = 0;
        _end = false;
        return _source->Seek(here + offset, soBeginning);
    }
    SetMode(0);
    _end = false;
    return _source->Seek(offset, origin);
}

bool TMPEGVideoBitStream::ReadPackHeader(TPackInfo& info) {
    try {
        HasSystemHeader = false;
        if (PeekBits(32) == 0x000001BA) {
            info.Position = _buffer_position + _index;
            GetBits(32);
        } else {
            if (!NextStartCode(0x1BA, 32, 0)) return false;
            // The search stops behind the 4-byte code, so the position steps back over it.
            info.Position = _buffer_position + _index - 4;
        }
        // These two bits choose the layout: 01 means MPEG-2, with 80 bits between the start code
        // and the stuffing, otherwise 64 bits follow the code. Both end on a byte boundary, which
        // the later peeks and skips rely on.
        IsMPEG2 = GetBits(2) == 1;
        if (!IsMPEG2) GetBits(2);
        GetBits(3);
        GetBit();
        GetBits(15);
        GetBit();
        GetBits(15);
        GetBit();
        if (IsMPEG2) GetBits(9);
        GetBit();
        GetBits(22);
        GetBit();
        if (IsMPEG2) {
            GetBit();
            GetBits(5);
            const uint32_t stuffing = GetBits(3);
            for (uint32_t i = 0; i < stuffing; ++i) GetBits(8);
        }
        if (PeekBits(32) == 0x000001BB) {
            GetBits(32);
            GetBits(16);
            GetBit();
            GetBits(22);
            GetBit();
            AudioBound = uint8_t(GetBits(6));
            GetBits(4);
            GetBit();
            VideoBound = uint8_t(GetBits(5));
            GetBits(8);
            // Each entry takes 24 bits and begins with a 1 bit; a following start code begins with
            // 0, which ends the loop.
            while (PeekBits(1) == 1 && !_end) {
                GetBits(8);
                GetBits(2);
                GetBit();
                GetBits(13);
            }
            HasSystemHeader = true;
        }
        info.IsMPEG2 = IsMPEG2;
        uint8_t listed = 0;
        // Every packet of the pack is passed, so that the whole pack is copied; the first eight are
        // listed.
        while (!_end && PeekBits(24) == 1) {
            const uint32_t next = PeekBits(32) & 0xFF;
            if (next == 0xBA || next == 0xB9) break;  // the next pack, or the end of the program
            GetBits(24);
            const uint8_t id = uint8_t(GetBits(8));
            if (listed < 8) info.StreamIds[listed++] = id;
            SkipPacket();
        }
        info.PacketCount = listed;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int64_t TMPEGVideoBitStream::ReadPack(uint8_t* buffer, int64_t capacity, TPackInfo& info) {
    info = TPackInfo{};
    if (!ReadPackHeader(info)) return 0;
    const int64_t end = _mode == 1 ? _buffer_position + _index : _source->Position();
    Seek(info.Position, soBeginning);
    // A pack longer than the capacity is cut; the next call then searches forward from the cut for
    // a pack start code.
    const int64_t n = std::min(capacity, end - info.Position);
    int64_t got = 0;
    while (got < n) {
        const int64_t r = Read(buffer + got, n - got);
        if (r <= 0) break;
        got += r;
    }
    // Only the real end of the stream ends it.
    info.LastPack = _source_size - (info.Position + got) < 2324;
    return got;
}

}  // namespace fw::disc::content
