/*
 * Turns an AVI file, read through the upstream pin's IAsyncReader, into one output pin per
 * playable stream. Parse has AviReader index the file, builds a media type for each stream with
 * TypeOf and creates an AviStream with its own copy of the chunk list. On each start the stream's
 * worker thread picks the first chunk in OnThreadStartPlay, then FillBuffer delivers one chunk per
 * sample. Seeks arrive on other threads through the nested Seeking object and take effect by
 * restarting the stream, so position and seek state are shared under _seek_lock.
 */
#include "platform/multimedia/avi_splitter.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/graph/buffer_request.h"
#include "platform/graph/file_parser.h"
#include "platform/multimedia/avi_reader.h"

namespace fw {
namespace {

constexpr DWORD kVids = MakeFourCC('v', 'i', 'd', 's');
constexpr DWORD kAuds = MakeFourCC('a', 'u', 'd', 's');
constexpr DWORD kIavs = MakeFourCC('i', 'a', 'v', 's');
// Bounds the buffer size that a single huge chunk size in the file can make DecideBufferSize ask
// for.
constexpr LONG kMaxChunk = 64 << 20;

class AviSplitter;

// Output pin for one stream. Positions are counted in units, and _first_unit links units to
// chunks; times are derived from units on demand rather than accumulated, so rounding errors do
// not add up over a long file.
class AviStream final : public CSourceStream {
public:
    AviStream(AviSplitter* filter, LPCWSTR name, const AviReader::Stream& stream, CMediaType type,
              IAsyncReader* reader);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // Seeking is answered by the _seeking member, because the base class knows nothing of it.
        if (iid == IMediaSeeking::kIid)
            return _seeking.NonDelegatingQueryInterface(iid, object);
        return CSourceStream::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT GetMediaType(CMediaType* mt) override {
        *mt = _type;
        return S_OK;
    }
    HRESULT CheckMediaType(const CMediaType* mt) override {
        // S_FALSE is a success code, so a caller has to compare with S_OK and not use SUCCEEDED to
        // learn whether the type was accepted.
        return *mt == _type || DescribesOurVideo(*mt) ? S_OK : S_FALSE;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        // Starts at 1 so that a stream holding only empty chunks still asks for a buffer of
        // nonzero size. Every sample carries one whole chunk, so the largest chunk sets the size.
        LONG largest = 1;
        for (const auto& chunk : _stream.chunks)
            largest = std::max<LONG>(largest, LONG(std::min<uint32_t>(chunk.size, kMaxChunk)));
        if (request->cbAlign < 1)
            request->cbAlign = 1;
        return SetBuffersAtLeast(allocator, request, _stream.type == kAuds ? 8 : 4, largest);
    }
    HRESULT OnThreadStartPlay() override;
    HRESULT FillBuffer(IMediaSample* sample) override;

    // A video type built from the file's own header with the fields that only restate it left at 0
    // (rectangles, bit rates, image size, colours used) describes the same stream.
    bool DescribesOurVideo(const AM_MEDIA_TYPE& mt) const {
        // These checks make the casts below valid: the asked block holds a full VIDEOINFOHEADER,
        // and since its length equals that of _type, so does our own.
        if (mt.majortype != MEDIATYPE_Video || mt.majortype != _type.majortype || mt.subtype != _type.subtype ||
            mt.formattype != FORMAT_VideoInfo || mt.formattype != _type.formattype || mt.cbFormat != _type.cbFormat ||
            mt.cbFormat < sizeof(VIDEOINFOHEADER) || mt.pbFormat == nullptr)
            return false;
        const auto& asked = *reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
        const auto& own = *reinterpret_cast<const VIDEOINFOHEADER*>(_type.pbFormat);
        // A field may be left at 0 but not changed: with our biSizeImage at 691200, both 0 and
        // 691200 pass, while 691199 is refused.
        const auto zero_or = [](auto value, auto mine) { return value == 0 || value == mine; };
        const RECT none{};
        const auto rect_ok = [&](const RECT& r, const RECT& mine) {
            return (r.left == none.left && r.top == none.top && r.right == none.right && r.bottom == none.bottom) ||
                   (r.left == mine.left && r.top == mine.top && r.right == mine.right && r.bottom == mine.bottom);
        };
        const BITMAPINFOHEADER& a = asked.bmiHeader;
        const BITMAPINFOHEADER& o = own.bmiHeader;
        if (!rect_ok(asked.rcSource, own.rcSource) || !rect_ok(asked.rcTarget, own.rcTarget) ||
            !zero_or(asked.dwBitRate, own.dwBitRate) || !zero_or(asked.dwBitErrorRate, own.dwBitErrorRate) ||
            asked.AvgTimePerFrame != own.AvgTimePerFrame)
            return false;
        if (a.biSize != o.biSize || a.biWidth != o.biWidth || a.biHeight != o.biHeight || a.biPlanes != o.biPlanes ||
            a.biBitCount != o.biBitCount || a.biCompression != o.biCompression ||
            a.biXPelsPerMeter != o.biXPelsPerMeter || a.biYPelsPerMeter != o.biYPelsPerMeter ||
            !zero_or(a.biSizeImage, o.biSizeImage) || !zero_or(a.biClrUsed, o.biClrUsed) ||
            !zero_or(a.biClrImportant, o.biClrImportant))
            return false;
        // Whatever follows the header (a colour table, codec data) must be the file's own.
        const size_t tail = sizeof(VIDEOINFOHEADER);
        // Both blocks have the same length by the first check, so the comparison stays inside each
        // of them.
        return mt.cbFormat == tail || std::memcmp(mt.pbFormat + tail, _type.pbFormat + tail, mt.cbFormat - tail) == 0;
    }

    REFERENCE_TIME Duration() const { return TimeOfUnit(Units()); }

private:
    // Holds the start and stop positions for IMediaSeeking and turns changes of them into stream
    // restarts.
    class Seeking : public CSourceSeeking {
    public:
        // The pin is passed as the owning object, so interface queries and references on the
        // seeking interface go to the pin. The base class guards its positions with the same lock
        // that the worker thread takes.
        Seeking(AviStream* stream)
            : CSourceSeeking("avi stream seeking", static_cast<IPin*>(stream), nullptr, &stream->_seek_lock),
              _stream(stream) {}
        void SetDuration(REFERENCE_TIME duration) {
            m_rtDuration = duration;
            m_rtStop = duration;
        }
        // A start and a stop set in one call restart the stream once: downstream sees one flush.
        HRESULT SetPositions(LONGLONG* current, DWORD current_flags, LONGLONG* stop, DWORD stop_flags) override {
            // While this is set, ChangeStart and ChangeStop only record that a restart is wanted.
            // The restart waits until the base call has returned, when both new positions are in
            // place.
            _batching = true;
            _restart_wanted = false;
            const HRESULT hr = CSourceSeeking::SetPositions(current, current_flags, stop, stop_flags);
            _batching = false;
            if (_restart_wanted)
                _stream->Restart();
            return hr;
        }
        HRESULT ChangeStart() override { return Changed(); }
        HRESULT ChangeStop() override { return Changed(); }
        // Only normal speed is accepted; OnThreadStartPlay announces each segment with a fixed
        // rate of 1.0.
        HRESULT ChangeRate() override { return m_dRateSeeking == 1.0 ? S_OK : E_INVALIDARG; }
        // Start and Stop take no lock themselves: call them with _seek_lock held, as
        // OnThreadStartPlay and FillBuffer do.
        REFERENCE_TIME Start() { return m_rtStart; }
        REFERENCE_TIME Stop() { return m_rtStop; }

    private:
        HRESULT Changed() {
            if (_batching)
                _restart_wanted = true;
            else
                _stream->Restart();
            return S_OK;
        }

        AviStream* _stream;
        bool _batching = false;
        bool _restart_wanted = false;
    };

    // Units are frames, or for streams of fixed-size samples, samples.
    bool FixedSamples() const { return _stream.sample_size > 0 && _stream.type == kAuds; }
    // For example, 176400 bytes of 4-byte audio samples are 44100 units, however they are split
    // into chunks. A video stream counts chunks even if its header gives a sample size.
    uint64_t Units() const {
        return FixedSamples() ? _stream.total_bytes / _stream.sample_size : _stream.chunks.size();
    }
    // Multiplies before dividing, so the result is rounded down by less than one 100 ns step. At
    // 30000/1001 unit 1 is at 333666 and unit 3 at 1001000. The rate cannot be 0, as AviReader
    // replaces a zero scale or rate by 1/1.
    REFERENCE_TIME TimeOfUnit(uint64_t unit) const {
        return REFERENCE_TIME(unit * uint64_t(_stream.scale) * uint64_t(UNITS) / uint64_t(_stream.rate));
    }
    void Restart() { RestartStream(*this); }

    // Guards the seek positions together with _next, _segment_start and _discontinuity.
    CCritSec _seek_lock;
    // A copy, because the AviReader that produced it lives only as long as the call to Parse.
    AviReader::Stream _stream;
    CMediaType _type;
    IAsyncReader* _reader;              // the input pin's peer, held by the filter's input pin
    std::vector<uint64_t> _first_unit;  // of each chunk
    Seeking _seeking;
    // Index of the chunk to deliver next; equal to the number of chunks once all are delivered.
    size_t _next = 0;
    // Subtracted from every sample time, so that times count from the position last seeked to.
    REFERENCE_TIME _segment_start = 0;
    // Set on each thread start and cleared by the first sample delivered after it.
    bool _discontinuity = true;
    std::vector<BYTE> _spill;
};

class AviSplitter final : public FileParser {
public:
    AviSplitter(IUnknown* outer, HRESULT* hr)
        : FileParser("AVI Splitter", outer, CLSID_AviSplitter, hr, "avi input", u"input pin", MEDIASUBTYPE_Avi) {}

private:
    HRESULT Parse(IAsyncReader* reader) override {
        LONGLONG total = 0, available = 0;
        if (FAILED(reader->Length(&total, &available)))
            return VFW_E_INVALID_FILE_FORMAT;
        // Only the bytes available now are parsed, not the total length the source announces.
        const uint64_t size = uint64_t(std::max<LONGLONG>(0, available));
        AviReader avi;
        auto read = [reader, size](uint64_t offset, void* buffer, uint32_t bytes) -> long {
            if (offset >= size)
                return 0;
            // The request is cut to the data first, because SyncRead reports a short read with
            // something other than S_OK, which would turn into -1 here. With 1000 bytes, a read of
            // 8 at offset 996 becomes a read of 4 and returns 4.
            const uint32_t wanted = uint32_t(std::min<uint64_t>(bytes, size - offset));
            return reader->SyncRead(LONGLONG(offset), LONG(wanted), static_cast<BYTE*>(buffer)) == S_OK
                       ? long(wanted)
                       : -1;
        };
        if (!avi.Open(read, size))
            return VFW_E_INVALID_FILE_FORMAT;
        int video = 0, audio = 0;
        for (const auto& stream : avi.Streams()) {
            CMediaType type;
            // Skipped streams do not use up a number: in a file with video, text and audio, the
            // pins are "Stream 00" and "Stream 01".
            if (!TypeOf(stream, &type) || stream.chunks.empty())
                continue;
            const bool is_audio = stream.type == kAuds;
            char name[32];
            std::snprintf(name, sizeof name, is_audio ? "Stream %02d" : "Stream %02d",
                          is_audio ? audio + video : video + audio);
            ++(is_audio ? audio : video);
            const std::u16string wide(name, name + std::strlen(name));
            // The pointer is not kept, because the base constructor adds the pin to the filter,
            // which owns it from then on.
            new AviStream(this, wide.c_str(), stream, type, reader);
        }
        return CSource::GetPinCount() > 0 ? S_OK : VFW_E_INVALID_FILE_FORMAT;
    }

    static bool IsWholePcmExtensible(const std::vector<BYTE>& format, const WAVEFORMATEX& wave) {
        // The sub-format's first two bytes are the plain tag where the rest is the standard base.
        static constexpr BYTE kBase[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                           0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        // The length test must come before the reads below, which reach up to byte 39: 18 bytes of
        // WAVEFORMATEX and 22 of extension.
        if (wave.wFormatTag != WAVE_FORMAT_EXTENSIBLE || format.size() < 40 || wave.cbSize < 22)
            return false;
        const WORD valid_bits = WORD(format[18] | format[19] << 8);
        const WORD tag = WORD(format[24] | format[25] << 8);
        // Samples with padding bits are refused, such as 12 valid bits in a 16-bit container. The
        // block size must match too: six channels of 16 bits give 12 bytes.
        return tag == WAVE_FORMAT_PCM && std::memcmp(format.data() + 26, kBase, sizeof kBase) == 0 &&
               (wave.wBitsPerSample == 8 || wave.wBitsPerSample == 16) &&
               (valid_bits == 0 || valid_bits == wave.wBitsPerSample) &&
               wave.nBlockAlign == wave.nChannels * wave.wBitsPerSample / 8;
    }

    // Builds the media type a pin offers for the stream. On false, the stream gets no pin and *mt
    // is left untouched.
    static bool TypeOf(const AviReader::Stream& stream, CMediaType* mt) {
        const REFERENCE_TIME frame = REFERENCE_TIME(uint64_t(stream.scale) * UNITS / stream.rate);
        if (stream.type == kVids && stream.format.size() >= sizeof(BITMAPINFOHEADER)) {
            const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(stream.format.data());
            CMediaType type(&MEDIATYPE_Video);
            const GUID subtype = GetBitmapSubtype(header);
            type.SetSubtype(&subtype);
            type.SetFormatType(&FORMAT_VideoInfo);
            // The stored format takes the place of bmiHeader and runs on past it, so a colour
            // table or codec data keeps its position behind the header.
            BYTE* block =
                type.AllocFormatBuffer(ULONG(offsetof(VIDEOINFOHEADER, bmiHeader) + stream.format.size()));
            if (!block)
                return false;
            std::memcpy(block + offsetof(VIDEOINFOHEADER, bmiHeader), stream.format.data(),
                        stream.format.size());
            auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(block);
            vih->AvgTimePerFrame = frame;
            // The height is negative for top-down bitmaps, while the rectangles need a positive
            // one.
            vih->rcSource = vih->rcTarget = RECT{0, 0, header->biWidth, std::abs(header->biHeight)};
            const bool raw = header->biCompression == BI_RGB || header->biCompression == BI_BITFIELDS;
            // Uncompressed frames all have the size the header implies; compressed ones vary and
            // may depend on earlier frames.
            if (raw) {
                type.SetSampleSize(DIBSIZE(*header));
            } else {
                type.SetVariableSize();
                type.SetTemporalCompression(TRUE);
            }
            *mt = type;
            return true;
        }
        if (stream.type == kAuds && stream.format.size() >= 16) {
            WAVEFORMATEX wave{};
            std::memcpy(&wave, stream.format.data(), std::min<size_t>(stream.format.size(), sizeof wave));
            // A format of 16 or 17 bytes ends before cbSize is complete, so no extra bytes can be
            // claimed.
            if (stream.format.size() < sizeof(WAVEFORMATEX))
                wave.cbSize = 0;
            // Takes no more extra bytes than are stored: a cbSize of 22 in a 30-byte format gives
            // 12.
            size_t extra = std::min<size_t>(
                wave.cbSize, stream.format.size() > sizeof wave ? stream.format.size() - sizeof wave : 0);
            // Writers store PCM of more than two channels under the extensible header; samples that
            // fill their containers are plain PCM, which is what every reader downstream takes.
            if (IsWholePcmExtensible(stream.format, wave)) {
                // Has to happen before the subtype is derived from the tag below, so that the pin
                // offers plain PCM.
                wave.wFormatTag = WAVE_FORMAT_PCM;
                extra = 0;
            }
            wave.cbSize = WORD(extra);
            if (wave.nChannels == 0 || wave.nSamplesPerSec == 0)
                return false;
            CMediaType type(&MEDIATYPE_Audio);
            const GUID subtype = FourccSubtype(wave.wFormatTag);
            type.SetSubtype(&subtype);
            type.SetFormatType(&FORMAT_WaveFormatEx);
            BYTE* block = type.AllocFormatBuffer(ULONG(sizeof wave + extra));
            if (!block)
                return false;
            std::memcpy(block, &wave, sizeof wave);
            if (extra)
                std::memcpy(block + sizeof wave, stream.format.data() + sizeof wave, extra);
            // A block alignment of 0 would declare samples of no size.
            type.SetSampleSize(std::max<WORD>(1, wave.nBlockAlign));
            *mt = type;
            return true;
        }
        if (stream.type == kIavs) {
            CMediaType type(&MEDIATYPE_Interleaved);
            type.SetSubtype(&MEDIASUBTYPE_dvsd);
            type.SetFormatType(&FORMAT_DvInfo);
            DVINFO info{};
            // A shorter format leaves the remaining fields zero, and a longer one is cut to the
            // structure.
            std::memcpy(&info, stream.format.data(), std::min(stream.format.size(), sizeof info));
            if (!type.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info))
                return false;
            type.SetVariableSize();
            *mt = type;
            return true;
        }
        return false;
    }
};

AviStream::AviStream(AviSplitter* filter, LPCWSTR name, const AviReader::Stream& stream, CMediaType type,
                     IAsyncReader* reader)
    : CSourceStream("avi stream", nullptr, filter, name),
      _stream(stream),
      _type(std::move(type)),
      _reader(reader),
      _seeking(this) {
    // Records the running unit count before each chunk. Chunks of 4000, 4000 and 2000 bytes with
    // 4-byte samples start at units 0, 1000 and 2000.
    uint64_t unit = 0;
    for (const auto& chunk : _stream.chunks) {
        _first_unit.push_back(unit);
        unit += FixedSamples() ? chunk.size / _stream.sample_size : 1;
    }
    // Also makes the end of the stream the initial stop position.
    _seeking.SetDuration(TimeOfUnit(Units()));
}

// Runs on the worker thread before its first FillBuffer and turns the start position into a chunk
// index.
HRESULT AviStream::OnThreadStartPlay() {
    REFERENCE_TIME start, stop;
    {
        CAutoLock lock(&_seek_lock);
        start = _seeking.Start();
        stop = _seeking.Stop();
        // The chunk that holds the start, from the key frame before it. The unit is the last one whose
        // time, rounded down as the samples are stamped, is not after the start: at 30000/1001 the time
        // of frame 50 is 16683333, which the plain quotient puts in frame 49.
        const uint64_t wanted = uint64_t(std::max<REFERENCE_TIME>(0, start));
        uint64_t unit = wanted * _stream.rate / (uint64_t(_stream.scale) * UNITS);
        // Ends because unit times grow without bound while the wanted time is fixed.
        while (uint64_t(TimeOfUnit(unit + 1)) <= wanted)
            ++unit;
        // Finds the first chunk that begins after the unit; the one before it holds the unit. With
        // chunks starting at 0, 1000 and 2000, unit 1500 gives index 2, then 1.
        size_t at =
            size_t(std::upper_bound(_first_unit.begin(), _first_unit.end(), unit) - _first_unit.begin());
        at = at == 0 ? 0 : at - 1;
        // Decoding cannot begin between key frames. If no earlier chunk is marked as one, delivery
        // begins at chunk 0.
        while (at > 0 && !_stream.chunks[at].key)
            --at;
        _next = at;
        _segment_start = start;
        _discontinuity = true;
    }
    // Sent after the lock is released, since this calls into the downstream filter.
    return DeliverNewSegment(start, stop, 1.0);
}

HRESULT AviStream::FillBuffer(IMediaSample* sample) {
    CAutoLock lock(&_seek_lock);
    // S_FALSE tells the base class's loop that the stream has ended.
    if (_next >= _stream.chunks.size())
        return S_FALSE;
    const auto& chunk = _stream.chunks[_next];
    const uint64_t first = _first_unit[_next];
    const uint64_t units = FixedSamples() ? chunk.size / _stream.sample_size : 1;
    // Negative for chunks between the key frame and the requested start.
    const REFERENCE_TIME start = TimeOfUnit(first) - _segment_start;
    // The stop is exclusive and is compared in file time, before the segment start is subtracted.
    if (TimeOfUnit(first) >= _seeking.Stop())
        return S_FALSE;
    if (LONG(chunk.size) > sample->GetSize())
        return VFW_E_BUFFER_OVERFLOW;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const HRESULT hr = _reader->SyncRead(LONGLONG(chunk.offset), LONG(chunk.size), data);
    if (hr != S_OK)
        return S_FALSE;  // the file ends inside the chunk: the stream ends with what was there
    sample->SetActualDataLength(LONG(chunk.size));
    // Computed from the following unit rather than by adding a duration, so each sample ends
    // exactly where the next one starts.
    REFERENCE_TIME end = TimeOfUnit(first + units) - _segment_start;
    REFERENCE_TIME s = start;
    sample->SetTime(&s, &end);
    // Media times are in units, not in 100 ns steps, and are not relative to the segment.
    LONGLONG media_start = LONGLONG(first), media_end = LONGLONG(first + units);
    sample->SetMediaTime(&media_start, &media_end);
    sample->SetSyncPoint(chunk.key);
    // Marks samples needed only for decoding. After a seek to 16683333, frame 49 runs from -333667
    // to 0 and is preroll; frame 50 starts at 0 and is shown.
    sample->SetPreroll(start < 0 && end <= 0);
    sample->SetDiscontinuity(_discontinuity);
    _discontinuity = false;
    // Moves on only after a successful read, so the early returns leave the position unchanged.
    ++_next;
    return S_OK;
}

}  // namespace

// The classes above have internal linkage, so this function is how other source files create the
// splitter.
HRESULT CreateAviSplitter(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<AviSplitter>(outer, iid, object);
}

}  // namespace fw
