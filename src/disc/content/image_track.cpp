#include "disc/content/image_track.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "disc/access/disc_base.h"

namespace fw::disc::content {

namespace {
constexpr int64_t kForm2 = 2324;
constexpr int64_t kSector = 2336;
}  // namespace

TImageTrackStream::TImageTrackStream(const std::string& path, int64_t offset, int64_t size, int64_t lead_in,
                                     int64_t lead_out)
    : _window(new TRangeStream(new TFilelistStream(path, 0, fmOpenRead), offset, size, true)),
      _lead_in(lead_in),
      _data(size),
      _lead_out(lead_out),
      _total(lead_in + size + lead_out) {}

TImageTrackStream::~TImageTrackStream() { delete _window; }

int64_t TImageTrackStream::Read(void* buffer, int64_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t delivered = 0;
    while (delivered < count && _position < _total) {
        int64_t n;
        if (_position < _lead_in) {
            n = std::min(_lead_in - _position, count - delivered);
            std::memset(out + delivered, 0, size_t(n));
        } else if (_position < _lead_in + _data) {
            n = _window->Read(out + delivered, std::min(_lead_in + _data - _position, count - delivered));
            if (n <= 0) throw EStreamError("The track's file ended before its data size");
        } else {
            n = std::min(_total - _position, count - delivered);
            std::memset(out + delivered, 0, size_t(n));
        }
        delivered += n;
        _position += n;
    }
    return delivered;
}

int64_t TImageTrackStream::Seek(int64_t offset, int origin) {
    _position = origin == soBeginning ? offset : origin == soCurrent ? _position + offset : _total + offset;
    if (_position >= _lead_in && _position < _lead_in + _data) _window->Seek(_position - _lead_in, soBeginning);
    return _position;
}

TVideoTrackStream::TVideoTrackStream(const std::string& path, int64_t offset, int64_t size, int64_t lead_in,
                                     int64_t lead_out, int audio_coding)
    : TImageTrackStream(path, offset, size, lead_in / kForm2 * kSector, lead_out / kForm2 * kSector),
      _audio_coding(audio_coding) {
    _data = size / kForm2 * kSector;
    _total = _lead_in + _data + _lead_out;
    _reader = std::make_unique<TMPEGVideoBitStream>(_window, false);
}

void TVideoTrackStream::EmptySector(uint8_t* sector) const {
    std::memset(sector, 0, size_t(kSector));
    const uint8_t sub[4] = {1, 0, 0x60, 0};
    std::memcpy(sector, sub, 4);
    std::memcpy(sector + 4, sub, 4);
}

int64_t TVideoTrackStream::Read(void* buffer, int64_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    const int64_t sectors = std::min(count, std::max<int64_t>(0, _total - _position)) / kSector;
    int64_t done = 0;
    for (; done < sectors; ++done) {
        uint8_t* sector = out + done * kSector;
        if (_position < _lead_in || _position >= _lead_in + _data || _ended) {
            EmptySector(sector);
            _position += kSector;
            continue;
        }
        std::memset(sector, 0, size_t(kSector));
        TPackInfo info;
        const int64_t n = _reader->ReadPack(sector + 8, kForm2, info);
        uint8_t channel = 0, submode = 0x60, coding = 0;
        const uint8_t audio_coding = uint8_t((_audio_coding == 0 && info.IsMPEG2) || _audio_coding == 2 ? 0x80 : 0x7F);
        if (n > 0 && _reader->HasSystemHeader) {
            channel = 1;
            if (_reader->AudioBound == 1) {
                submode |= 0x04;
                coding = audio_coding;
            } else if (_reader->VideoBound == 1) {
                submode |= 0x02;
                coding = 0x0F;
            }
        } else if (n > 0 && info.PacketCount > 0) {
            const uint8_t id = info.StreamIds[0];
            if (id == 0xBE) {
                submode |= 0x01;
                coding = 0x1F;
            } else if (id >= 0xC0 && id <= 0xDF) {
                channel = uint8_t((id & 0x3F) + 1);
                submode |= 0x04;
                coding = audio_coding;
            } else if (id >= 0xE0 && id <= 0xEF) {
                channel = uint8_t((id & 0x1F) + 1);
                submode |= 0x02;
                coding = 0x0F;
            }
        }
        if (n == 0 || info.LastPack) {
            submode |= 0x80;
            _ended = true;
        }
        const uint8_t sub[4] = {1, channel, submode, coding};
        std::memcpy(sector, sub, 4);
        std::memcpy(sector + 4, sub, 4);
        _position += kSector;
    }
    return done * kSector;
}

int64_t TVideoTrackStream::Seek(int64_t offset, int origin) {
    const int64_t p = origin == soBeginning ? offset : origin == soCurrent ? _position + offset : _total + offset;
    if (p != _position) {
        // Packs have no fixed size: a new position starts the program stream again from the sector
        // it counts to.
        _position = p;
        _ended = false;
        _reader->Seek(0, soBeginning);
        TPackInfo info;
        uint8_t scratch[2324];
        for (int64_t s = (p - _lead_in) / kSector; s > 0 && p > _lead_in; --s)
            if (_reader->ReadPack(scratch, kForm2, info) == 0) break;
    }
    return _position;
}

int32_t TImageTrack::SectorSize() const { return VideoMode != 0 ? int32_t(kSector) : ModeSectorSize; }

int32_t TImageTrack::Length() const {
    // An MPEG track counts in packs of 2324 bytes; a prepared image in sectors of its own size.
    const int64_t unit = VideoMode != 0 ? kForm2 : std::max(1, ModeSectorSize);
    return int32_t(DataSize / unit) + LeadIn + LeadOut;
}

void TImageTrack::SetSectorMode(int32_t mode) {
    SectorMode = mode;
    ModeSectorSize = SectorSizeOf(mode);
}

void TImageTrack::SetFileName(const std::string& path) {
    if (path == FileName) return;
    FileName = path;
    struct stat st {};
    DataSize = ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

void TImageTrack::OpenTrack(int32_t start_position) {
    if (VideoMode != 0) {
        SectorMode = smMode2_XA12_sh;
        ModeSectorSize = int32_t(kSector);
        _stream = std::make_unique<TVideoTrackStream>(FileName, StartOffset, DataSize, int64_t(LeadIn) * kForm2,
                                                      int64_t(LeadOut) * kForm2, VideoMode - 1);
    } else {
        _stream = std::make_unique<TImageTrackStream>(FileName, StartOffset, DataSize, int64_t(LeadIn) * ModeSectorSize,
                                                      int64_t(LeadOut) * ModeSectorSize);
    }
    StartPosition = start_position;
}

}  // namespace fw::disc::content
