/*
 * Reads one video or audio stream out of a program file and hands it on as a plain run of bytes,
 * limited to a time range. OpenProgram opens the file, picks the stream and describes its format;
 * CAVFileAttributes keeps just that description, while CTitleFeedSupplier goes on to fetch frames.
 * Frames pass from the demultiplexer into Impl's pending buffer, from which Read copies them.
 * Read, Seek and GetPosition fail until Open has succeeded.
 */
#include "disc/mux/title_feed_supplier.h"

#include <algorithm>
#include <cstring>

#include "filters/demux/demultiplexer.h"
#include "filters/demux/file_streams.h"
#include "platform/graph/formats.h"
#include "platform/graph/types.h"
#include "platform/graph/uuids.h"

namespace fw {
namespace {

using demux::CDemultiplexer;
using demux::CStreamWpFromFileUnbuffered;

constexpr int64_t kTicksPerSecond = 10000000;  // 100 ns

// An open program file and the key of one of its streams.
struct OpenProgram {
    CStreamWpFromFileUnbuffered* file = nullptr;
    CDemultiplexer* demux = nullptr;
    DWORD key = 0;
    XMediaType type;

    // The demultiplexer reads from the file, so it is closed and released first. This also cleans
    // up after an Open that failed halfway.
    ~OpenProgram() {
        if (demux != nullptr) {
            demux->Close();
            demux->Release();
        }
        if (file != nullptr) {
            file->Release();
        }
    }

    // May be called once per object, as it overwrites both pointers. selector counts from 0 among
    // streams of the wanted kind alone: with video, audio, audio, selector 1 for audio picks the
    // third stream.
    bool Open(const std::string& path, MMTYPE wanted, int32_t selector) {
        HRESULT hr = S_OK;
        file = new CStreamWpFromFileUnbuffered(path.c_str(), CStreamWpFromFileUnbuffered::kGenericRead, &hr);
        if (FAILED(hr)) {
            return false;
        }
        demux = new CDemultiplexer();
        DWORD count = 0;
        if (FAILED(demux->OpenStream(file, &count, 0))) {
            return false;
        }
        int32_t seen = 0;
        bool found = false;
        for (DWORD i = 0;; ++i) {
            DWORD stream_key = 0;
            AM_MEDIA_TYPE mt{};
            if (FAILED(demux->GetStreamDetails(i, &stream_key, &mt, nullptr, nullptr))) {
                break;
            }
            const bool video = mt.majortype == MEDIATYPE_Video;
            const bool audio = mt.majortype == MEDIATYPE_Audio;
            if (!found && ((wanted == kMmVideo && video) || (wanted == kMmAudio && audio)) && seen++ == selector) {
                key = stream_key;
                type = Describe(mt);
                found = true;
            }
            // The format block of each stream is freed, chosen or not; Describe has copied what is
            // needed by then.
            FreeMediaType(mt);
        }
        return found;
    }

    static XMediaType Describe(const AM_MEDIA_TYPE& mt) {
        XMediaType t;
        if (mt.majortype == MEDIATYPE_Video) {
            // The structure ends in a one-element array where the sequence header begins, so a
            // block without that element is still accepted. The size test also keeps room from
            // wrapping below zero, and a header length larger than the block is cut to what is
            // there.
            if (mt.formattype == FORMAT_MPEG2Video && mt.cbFormat >= sizeof(MPEG2VIDEOINFO) - 4) {
                const auto* info = reinterpret_cast<const MPEG2VIDEOINFO*>(mt.pbFormat);
                t.kind = XMediaType::kMpeg2Video;
                t.frame_time = info->hdr.AvgTimePerFrame;
                t.bit_rate = info->hdr.dwBitRate;
                t.aspect_x = info->hdr.dwPictAspectRatioX;
                t.aspect_y = info->hdr.dwPictAspectRatioY;
                const auto* bytes = reinterpret_cast<const uint8_t*>(info->dwSequenceHeader);
                const size_t room = mt.cbFormat - (bytes - mt.pbFormat);
                t.sequence_header.assign(bytes, bytes + std::min<size_t>(info->cbSequenceHeader, room));
            } else if (mt.formattype == FORMAT_MPEGVideo && mt.cbFormat >= sizeof(MPEG1VIDEOINFO) - 1) {
                const auto* info = reinterpret_cast<const MPEG1VIDEOINFO*>(mt.pbFormat);
                t.kind = XMediaType::kMpeg1Video;
                t.frame_time = info->hdr.AvgTimePerFrame;
                t.bit_rate = info->hdr.dwBitRate;
                const uint8_t* bytes = info->bSequenceHeader;
                const size_t room = mt.cbFormat - (bytes - mt.pbFormat);
                t.sequence_header.assign(bytes, bytes + std::min<size_t>(info->cbSequenceHeader, room));
            }
            return t;
        }
        if (mt.majortype != MEDIATYPE_Audio) {
            return t;
        }
        // The last two bytes are the cbSize field, which the shorter PCM format block lacks. The
        // zeroed copy covers for it.
        if (mt.formattype == FORMAT_WaveFormatEx && mt.cbFormat >= sizeof(WAVEFORMATEX) - 2) {
            WAVEFORMATEX format{};
            std::memcpy(&format, mt.pbFormat, std::min<size_t>(mt.cbFormat, sizeof format));
            t.format_tag = format.wFormatTag;
            t.channels = format.nChannels;
            t.samples_per_second = format.nSamplesPerSec;
            t.bits_per_sample = format.wBitsPerSample;
        }
        if (mt.subtype == MEDIASUBTYPE_DOLBY_AC3) {
            t.kind = XMediaType::kAc3;
        } else if (mt.subtype == MEDIASUBTYPE_DVD_LPCM_AUDIO) {
            t.kind = XMediaType::kLpcm;
            // Both PCM subtypes become kLpcm. The cleared tag marks the DVD form, while plain PCM
            // keeps the tag of its format block.
            t.format_tag = 0;
        } else if (mt.subtype == MEDIASUBTYPE_MPEG2_AUDIO) {
            t.kind = XMediaType::kMpeg2Audio;
        } else if (mt.subtype == MEDIASUBTYPE_MPEG1AudioPayload || mt.subtype == MEDIASUBTYPE_MPEG1Audio ||
                   mt.subtype == MEDIASUBTYPE_MPEG1Payload || t.format_tag == WAVE_FORMAT_MPEG) {
            t.kind = XMediaType::kMpeg1Audio;
        } else if (mt.subtype == MEDIASUBTYPE_PCM) {
            t.kind = XMediaType::kLpcm;
        }
        return t;
    }
};

}  // namespace

// The program is local, so the file is closed again on return and only the copied description
// remains.
int32_t CAVFileAttributes::Open(const std::string& path, MMTYPE type, uint32_t /*stream_id*/, int32_t selector) {
    OpenProgram program;
    _open = program.Open(path, type, selector);
    _type = program.type;
    return _open ? 0 : -1;
}

int32_t CAVFileAttributes::GetFileAttributesA(XMediaType* type) const {
    if (!_open || type == nullptr) {
        return -1;
    }
    *type = _type;
    return 0;
}

struct CTitleFeedSupplier::Impl {
    OpenProgram program;
    std::vector<uint8_t> pending;  // delivered before further frames
    size_t pending_at = 0;
    int64_t start = 0, end = 0;  // 100 ns; end 0: to the end
    bool started = false;
    bool ended = false;
    int64_t position = 0;
    int64_t current_time = 0;

    // Appends the next frame of the range to `pending`; false at its end.
    bool NextFrame() {
        while (!ended) {
            DWORD flags = 0, length = 0;
            const BYTE* data = nullptr;
            LONG offset = 0;
            LONGLONG frame_start = 0, frame_end = 0;
            if (FAILED(program.demux->GetNextFrame(program.key, &flags, &data, &length, &offset, &frame_start, &frame_end))) {
                ended = true;
                break;
            }
            const bool timed = frame_start != demux::kNoTime;
            // A range whose end is not after its start has no limit. A frame that starts before
            // end is delivered whole, even if it runs past it, and frames without a time never end
            // the range.
            if (timed && end > start && frame_start >= end) {
                ended = true;
                break;
            }
            if (!started) {
                const bool video = program.type.IsVideo();
                const bool sequence = length >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 && data[3] == 0xB3;
                // Frames before start are dropped. Video also waits for a frame that opens with a
                // sequence header (00 00 01 B3), since decoding can't begin without one.
                if ((timed && frame_start < start) || (video && !sequence)) {
                    continue;
                }
                started = true;
            }
            if (timed) {
                current_time = frame_start;
            }
            // Once everything is consumed the buffer is emptied, so it does not grow with the
            // length of the stream.
            if (pending_at == pending.size()) {
                pending.clear();
                pending_at = 0;
            }
            pending.insert(pending.end(), data, data + length);
            return true;
        }
        return false;
    }
};

// Defined after Impl, because destroying the owned object needs its complete type.
CTitleFeedSupplier::CTitleFeedSupplier() = default;
CTitleFeedSupplier::~CTitleFeedSupplier() = default;

// The new Impl replaces the old one only after its file has opened, so a failed call leaves an
// earlier title in place. Seconds become 100 ns units: 1.5 gives 15000000.
int32_t CTitleFeedSupplier::Open(const std::string& path, MMTYPE type, uint32_t /*stream_id*/, double start, double end,
                                 int32_t selector) {
    auto impl = std::make_unique<Impl>();
    if (!impl->program.Open(path, type, selector)) {
        return -1;
    }
    impl->start = static_cast<int64_t>(start * kTicksPerSecond);
    impl->end = static_cast<int64_t>(end * kTicksPerSecond);
    _impl = std::move(impl);
    _path = path;
    return 0;
}

// Joins frames until count is reached: with 300 bytes pending and 800 asked for, the other 500
// come from the following frames. The end of the range is no error; it returns 0 with *read below
// count. An empty frame just makes the loop fetch another.
int32_t CTitleFeedSupplier::Read(uint8_t* buffer, uint32_t count, uint32_t* read) {
    if (!_impl) {
        return -1;
    }
    uint32_t done = 0;
    while (done < count) {
        if (_impl->pending_at == _impl->pending.size() && !_impl->NextFrame()) {
            break;
        }
        const size_t take = std::min<size_t>(count - done, _impl->pending.size() - _impl->pending_at);
        std::memcpy(buffer + done, _impl->pending.data() + _impl->pending_at, take);
        _impl->pending_at += take;
        done += static_cast<uint32_t>(take);
    }
    _impl->position += done;
    if (read != nullptr) {
        *read = done;
    }
    return 0;
}

int32_t CTitleFeedSupplier::Seek(int32_t origin, const uint8_t* bytes, int64_t count) {
    if (!_impl || count < 0) {
        return -1;
    }
    // Frames can only be fetched forward, so going back to the start means opening the file anew
    // and then skipping count bytes. Type and times are taken out before Open replaces _impl.
    if (origin == 0) {
        const std::string path = _path;
        const MMTYPE type = _impl->program.type.IsVideo() ? kMmVideo : kMmAudio;
        const double start = static_cast<double>(_impl->start) / kTicksPerSecond;
        const double end = static_cast<double>(_impl->end) / kTicksPerSecond;
        if (Open(path, type, 0, start, end) < 0) {
            return -1;
        }
        return Seek(1, nullptr, count);
    }
    // Here count is the number of bytes handed back, and position falls by as much: after reading
    // 100 bytes and returning them it is 0 again.
    if (bytes != nullptr) {
        // The bytes just read go back in front of what is still pending.
        std::vector<uint8_t> joined(bytes, bytes + count);
        joined.insert(joined.end(), _impl->pending.begin() + static_cast<ptrdiff_t>(_impl->pending_at), _impl->pending.end());
        _impl->pending = std::move(joined);
        _impl->pending_at = 0;
        _impl->position -= count;
        return 0;
    }
    // Skips by reading and discarding at most 65536 bytes at a time; 150000 takes steps of 65536,
    // 65536 and 18928. Reaching the end of the range before count is used up returns -1, with the
    // bytes read so far gone.
    std::vector<uint8_t> skip(static_cast<size_t>(std::min<int64_t>(count, 65536)));
    while (count > 0) {
        uint32_t got = 0;
        const uint32_t want = static_cast<uint32_t>(std::min<int64_t>(count, static_cast<int64_t>(skip.size())));
        if (Read(skip.data(), want, &got) < 0 || got == 0) {
            return -1;
        }
        count -= got;
    }
    return 0;
}

void CTitleFeedSupplier::Close() {
    _impl.reset();
    _path.clear();
}

// Bytes count from the first one delivered, hence a start_byte of 0. current_time is the start of
// the last timed frame fetched, which may lie ahead of the bytes already read, and handing bytes
// back does not change it.
int32_t CTitleFeedSupplier::GetPosition(int64_t* start_time, int64_t* start_byte, int64_t* current_time,
                                        int64_t* current_byte) const {
    if (!_impl) {
        return -1;
    }
    if (start_time != nullptr) *start_time = _impl->start;
    if (start_byte != nullptr) *start_byte = 0;
    if (current_time != nullptr) *current_time = _impl->current_time;
    if (current_byte != nullptr) *current_byte = _impl->position;
    return 0;
}

}  // namespace fw
