/*
 * Finds the format chunk and the data chunk of a RIFF WAVE file and streams the data from one
 * output pin, as stored or converted to 16-bit PCM. Parse runs first: it walks the chunks, checks
 * the header, settles the output type and creates the WaveStream. On the streaming thread
 * OnThreadStartPlay turns the seek position into a frame index, and FillBuffer then reads,
 * converts and stamps one block per call. Positions are counted in frames, which map one to one
 * between stored and delivered data because the sample rate stays the same. The seek lock guards
 * the position that both streaming methods use.
 */
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/graph/file_parser.h"
#include "platform/multimedia/acm.h"
#include "platform/multimedia/avi_splitter.h"

namespace fw {
namespace {

constexpr DWORD Id(const char (&code)[5]) {
    return MakeFourCC(code[0], code[1], code[2], code[3]);
}
constexpr REFERENCE_TIME kBlock = UNITS / 10;  // samples go out in blocks of 100 ms
constexpr WORD kMaxChannelsOut = 2;

DWORD Le32(const BYTE* p) {
    return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}

class WaveParser;

// Two formats live side by side: _wave and _align describe the bytes in the file, _type and
// _out_align what leaves the pin. Without a conversion they agree. Mixing them up breaks either
// the read offsets or the sample sizes.
class WaveStream final : public CSourceStream {
public:
    // The stream goes out as `type` unless `converted` is given: then each block is converted to it.
    WaveStream(CSource* filter, IAsyncReader* reader, const CMediaType& type, const CMediaType* converted,
               uint64_t data, uint64_t size)
        : CSourceStream("wave output", nullptr, filter, u"output"),
          _reader(reader),
          _type(converted ? *converted : type),
          _data(data),
          _seeking("wave seeking", this, &_seek_lock) {
        _wave = *reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
        _align = std::max<WORD>(1, _wave.nBlockAlign);
        _out_align = std::max<WORD>(1, reinterpret_cast<const WAVEFORMATEX*>(_type.pbFormat)->nBlockAlign);
        if (converted &&
            acmStreamOpen(&_conversion, nullptr, reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat),
                          reinterpret_cast<const WAVEFORMATEX*>(converted->pbFormat), nullptr, 0, 0,
                          ACM_STREAMOPENF_NONREALTIME) != 0)
            _conversion = nullptr;
        // The division drops an incomplete frame at the end of the data: 1003 bytes in frames of 4
        // give 250 frames.
        _frames = size / _align;
        // A tenth of a second in frames, 4410 at 44100 Hz; the lower bound keeps rates under 10 Hz
        // from giving empty blocks.
        _block_frames = std::max<uint64_t>(1, uint64_t(_wave.nSamplesPerSec) / 10);
        _seeking.SetDuration(TimeOf(_frames));
    }
    ~WaveStream() override {
        if (_conversion)
            acmStreamClose(_conversion, 0);
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IMediaSeeking::kIid)
            return _seeking.NonDelegatingQueryInterface(iid, object);
        return CSourceStream::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT GetMediaType(CMediaType* mt) override {
        *mt = _type;
        return S_OK;
    }
    // A larger request from downstream is kept. The size counts output frames: 48000 Hz with six
    // 24-bit channels reads 4800 * 18 = 86400 bytes a block, but needs only 4800 * 4 = 19200 once
    // converted to 16-bit stereo.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        request->cBuffers = std::max<LONG>(request->cBuffers, 4);
        request->cbBuffer = std::max<LONG>(request->cbBuffer, LONG(_block_frames * _out_align));
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }
    HRESULT OnThreadStartPlay() override {
        REFERENCE_TIME start, stop;
        {
            CAutoLock lock(&_seek_lock);
            start = _seeking.Start();
            stop = _seeking.Stop();
            _segment_start = start;
            // Rounds down to a whole frame and stops at the end of the data. At 44100 Hz a start
            // of 2 s gives frame 88200.
            _next = std::min<uint64_t>(
                _frames, uint64_t(std::max<REFERENCE_TIME>(0, start)) * _wave.nSamplesPerSec / UNITS);
            _discontinuity = true;
        }
        // Runs after the lock is released, on the copies taken above, so the call downstream does
        // not hold up a seek.
        return DeliverNewSegment(start, stop, 1.0);
    }
    HRESULT FillBuffer(IMediaSample* sample) override {
        CAutoLock lock(&_seek_lock);
        // The extra frame makes up for rounding down twice. At 44100 Hz frame 1 begins at time 226
        // (226.7 cut), and 226 turns back into frame 0; without the + 1 the last frame would be
        // lost. The minimum keeps it within the data.
        const uint64_t stop_frame = std::min<uint64_t>(
            _frames,
            uint64_t(std::max<REFERENCE_TIME>(0, _seeking.Stop())) * _wave.nSamplesPerSec / UNITS + 1);
        // S_FALSE tells the streaming loop that the stream has ended; a failed read or conversion
        // below ends it the same way.
        if (_next >= stop_frame)
            return S_FALSE;
        const uint64_t count = std::min<uint64_t>(_block_frames, stop_frame - _next);
        const LONG bytes = LONG(count * _align);
        const LONG out_bytes = LONG(count * _out_align);
        // The sample comes from an allocator that may have settled on another size than the one
        // requested, so this is checked before anything is written.
        if (out_bytes > sample->GetSize())
            return VFW_E_BUFFER_OVERFLOW;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        if (_conversion) {
            _scratch.resize(size_t(bytes));
            // The file offset always follows from the frame index: with data at 44 and 4-byte
            // frames, frame 4410 lies at 44 + 17640 = 17684.
            if (_reader->SyncRead(LONGLONG(_data + _next * _align), bytes, _scratch.data()) != S_OK ||
                !Convert(data, out_bytes))
                return S_FALSE;
        } else if (_reader->SyncRead(LONGLONG(_data + _next * _align), bytes, data) != S_OK) {
            return S_FALSE;
        }
        sample->SetActualDataLength(out_bytes);
        // Sample times count from the start of the segment, so the first block after a seek to 2 s
        // is stamped 0. The media times below remain absolute frame numbers.
        REFERENCE_TIME start = TimeOf(_next) - _segment_start, end = TimeOf(_next + count) - _segment_start;
        sample->SetTime(&start, &end);
        LONGLONG media_start = LONGLONG(_next), media_end = LONGLONG(_next + count);
        sample->SetMediaTime(&media_start, &media_end);
        sample->SetSyncPoint(TRUE);
        sample->SetDiscontinuity(_discontinuity);
        // Only the first block after a start carries the mark; OnThreadStartPlay sets it again.
        _discontinuity = false;
        _next += count;
        return S_OK;
    }

private:
    friend class RestartingSeeking<WaveStream>;
    using Seeking = RestartingSeeking<WaveStream>;

    // Rounds down. The data length in the file has 32 bits, so a frame index stays below 2^32 and
    // the product below 4.3e16, far within 64 bits.
    REFERENCE_TIME TimeOf(uint64_t frame) const {
        return REFERENCE_TIME(frame * UNITS / std::max<DWORD>(1, _wave.nSamplesPerSec));
    }
    void Restart() { RestartStream(*this); }

    // Converts all of _scratch, which FillBuffer has just filled. The header is prepared anew for
    // each block because the sample's buffer can differ from call to call. Output of any length
    // but out_bytes counts as failure, since the caller declares exactly that many bytes valid.
    bool Convert(BYTE* out, LONG out_bytes) {
        ACMSTREAMHEADER header{};
        header.cbStruct = sizeof header;
        header.pbSrc = _scratch.data();
        header.cbSrcLength = DWORD(_scratch.size());
        header.pbDst = out;
        header.cbDstLength = DWORD(out_bytes);
        if (acmStreamPrepareHeader(_conversion, &header, 0) != 0)
            return false;
        const bool converted = acmStreamConvert(_conversion, &header, 0) == 0 &&
                               header.cbDstLengthUsed == DWORD(out_bytes);
        acmStreamUnprepareHeader(_conversion, &header, 0);
        return converted;
    }

    // Declared before _seeking, which is given its address, so it is constructed earlier and
    // destroyed later.
    CCritSec _seek_lock;
    // No reference is added here, so the reader has to stay alive for as long as blocks are read.
    IAsyncReader* _reader;
    CMediaType _type;
    WAVEFORMATEX _wave{};
    WORD _align = 1;
    WORD _out_align = 1;
    HACMSTREAM _conversion = nullptr;
    std::vector<BYTE> _scratch;
    uint64_t _data;
    uint64_t _frames = 0;
    uint64_t _block_frames = 1;
    Seeking _seeking;
    // Index of the next frame to deliver; read and written under _seek_lock.
    uint64_t _next = 0;
    REFERENCE_TIME _segment_start = 0;
    bool _discontinuity = true;
};

// What the parser delivers instead of `wave`, when it converts it: 16-bit PCM of the same rate, down
// to stereo, which the audio compression manager makes of every uncompressed form.
std::optional<WAVEFORMATEX> ConvertedFormat(const WAVEFORMATEX& wave) {
    // An empty result means "deliver as stored", both here, where nothing needs converting, and
    // below, where no converter accepts the format. The probe is opened only to learn that. The
    // header is passed on by address, so when cbSize is not 0 the extension must follow it in
    // memory.
    if (wave.wFormatTag == WAVE_FORMAT_PCM && wave.wBitsPerSample == 16 && wave.nChannels <= kMaxChannelsOut)
        return std::nullopt;
    const WAVEFORMATEX pcm =
        PcmWaveFormat(wave.nSamplesPerSec, 16, std::min<WORD>(wave.nChannels, kMaxChannelsOut));
    HACMSTREAM probe = nullptr;
    if (acmStreamOpen(&probe, nullptr, &wave, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != 0)
        return std::nullopt;
    acmStreamClose(probe, 0);
    return pcm;
}

std::optional<CMediaType> ConvertedType(const WAVEFORMATEX& wave) {
    const std::optional<WAVEFORMATEX> pcm = ConvertedFormat(wave);
    if (!pcm)
        return std::nullopt;
    CMediaType type(&MEDIATYPE_Audio);
    type.SetSubtype(&MEDIASUBTYPE_PCM);
    type.SetFormatType(&FORMAT_WaveFormatEx);
    BYTE* block = type.AllocFormatBuffer(ULONG(sizeof *pcm));
    if (!block)
        return std::nullopt;
    std::memcpy(block, &*pcm, sizeof *pcm);
    type.SetSampleSize(pcm->nBlockAlign);
    return type;
}

// The sample kind that an uncompressed header's block holds, as the converter reads it; false when
// the block is not one whole sample of each channel. The parser cuts the data into frames by the
// block, so a header that says otherwise would hand out noise. A PCM sample lies left-justified in
// its share of a larger block, up to 4 bytes, and is read as a sample of that share's size: 24 bits
// in 4 bytes as 32-bit samples, 20 bits in 3 as 24-bit ones.
bool ReadAsWholeSamples(WAVEFORMATEX& wave, const std::vector<BYTE>& format) {
    WORD tag = wave.wFormatTag;
    // The extensible header names what it holds in the sub-format, whose first four bytes are a tag.
    constexpr size_t kSubFormatAt = sizeof(WAVEFORMATEX) + 6;
    if (tag == WAVE_FORMAT_EXTENSIBLE) {
        // 22 bytes are the full extension: 6 ahead of the sub-format and the 16 of its GUID. A
        // shorter header names no sub-format to judge by and is let through, as are the tags not
        // handled below.
        if (wave.cbSize < 22 || format.size() < kSubFormatAt + 4)
            return true;
        tag = WORD(Le32(format.data() + kSubFormatAt));
    }
    if (tag == WAVE_FORMAT_IEEE_FLOAT)
        return wave.wBitsPerSample % 8 == 0 &&
               DWORD(wave.nBlockAlign) == DWORD(wave.nChannels) * (wave.wBitsPerSample / 8);
    if (tag != WAVE_FORMAT_PCM)
        return true;
    constexpr WORD kLargestWord = 4;
    // Relies on the caller having refused zero channels. 12 bits in a mono block of 2 give a share
    // of 2 and become 16 bits; a stereo block of 5 is refused, as are 24 bits in a share of 2.
    const WORD share = wave.nBlockAlign / wave.nChannels;
    if (wave.wBitsPerSample == 0 || wave.nBlockAlign % wave.nChannels != 0 || share > kLargestWord ||
        share * 8 < wave.wBitsPerSample)
        return false;
    wave.wBitsPerSample = WORD(share * 8);
    return true;
}

// Reads a RIFF WAVE file: its format chunk and its data, out of one pin in blocks of 100 ms.
class WaveParser final : public FileParser {
public:
    WaveParser(IUnknown* outer, HRESULT* hr)
        : FileParser("Wave Parser", outer, CLSID_WAVEParser, hr, "wave input", u"input pin", MEDIASUBTYPE_WAVE) {}

private:
    HRESULT Parse(IAsyncReader* reader) override {
        LONGLONG total = 0, available = 0;
        if (FAILED(reader->Length(&total, &available)) || available < 12)
            return VFW_E_INVALID_FILE_FORMAT;
        const uint64_t size = uint64_t(available);
        BYTE head[12];
        if (reader->SyncRead(0, 12, head) != S_OK || Le32(head) != Id("RIFF") || Le32(head + 8) != Id("WAVE"))
            return VFW_E_INVALID_FILE_FORMAT;
        std::vector<BYTE> format;
        uint64_t data = 0, data_size = 0;
        // Starts behind the 12-byte RIFF header. Offsets have 64 bits, so a huge 32-bit chunk
        // length cannot wrap and simply ends the loop. The data chunk ends the search, so the
        // format chunk has to come before it; one of an unusable length is passed over like an
        // unknown chunk.
        for (uint64_t offset = 12; offset + 8 <= size;) {
            BYTE chunk[8];
            if (reader->SyncRead(LONGLONG(offset), 8, chunk) != S_OK)
                break;
            const DWORD id = Le32(chunk), length = Le32(chunk + 4);
            const uint64_t body = offset + 8;
            if (id == Id("fmt ") && length >= 16 && length <= 4096 && body + length <= size) {
                format.resize(length);
                if (reader->SyncRead(LONGLONG(body), LONG(length), format.data()) != S_OK)
                    return VFW_E_INVALID_FILE_FORMAT;
            } else if (id == Id("data")) {
                data = body;
                // A file cut short keeps what is there.
                data_size = std::min<uint64_t>(length, size - body);
                break;
            }
            // Chunks are padded to even lengths: a body of 5 bytes moves the offset by 8 + 5 + 1 =
            // 14.
            offset = body + length + (length & 1);
        }
        // A chunk body never begins before offset 20, so 0 can stand for "no data chunk".
        if (format.empty() || data == 0)
            return VFW_E_INVALID_FILE_FORMAT;
        WAVEFORMATEX wave{};
        std::memcpy(&wave, format.data(), std::min(format.size(), sizeof wave));
        // A 16-byte format chunk ends before cbSize, and one of 17 bytes fills only half of it.
        if (format.size() < sizeof wave)
            wave.cbSize = 0;
        // The order matters: ReadAsWholeSamples divides by the channel count, and may raise
        // wBitsPerSample in this copy, which is the one stored in the media type.
        if (wave.nChannels == 0 || wave.nSamplesPerSec == 0 || wave.nBlockAlign == 0 ||
            !ReadAsWholeSamples(wave, format))
            return VFW_E_INVALID_FILE_FORMAT;
        CMediaType type(&MEDIATYPE_Audio);
        const GUID subtype = FourccSubtype(wave.wFormatTag);
        type.SetSubtype(&subtype);
        type.SetFormatType(&FORMAT_WaveFormatEx);
        // The extension is limited to what the chunk really holds. A 40-byte chunk leaves 22 bytes
        // after the 18-byte header, so a claimed cbSize of 100 becomes 22.
        const size_t extra =
            format.size() > sizeof wave ? std::min<size_t>(wave.cbSize, format.size() - sizeof wave) : 0;
        wave.cbSize = WORD(extra);
        BYTE* block = type.AllocFormatBuffer(ULONG(sizeof wave + extra));
        if (!block)
            return E_OUTOFMEMORY;
        std::memcpy(block, &wave, sizeof wave);
        if (extra)
            std::memcpy(block + sizeof wave, format.data() + sizeof wave, extra);
        type.SetSampleSize(wave.nBlockAlign);
        // The stored block with its extension: the converter reads the extensible header's speakers.
        const std::optional<CMediaType> converted = ConvertedType(*reinterpret_cast<const WAVEFORMATEX*>(block));
        // The pointer is not kept because the CSourceStream constructor adds the pin to its
        // filter, which then owns it. The types are locals, and the stream copies what it needs
        // while it is constructed.
        new WaveStream(this, reader, type, converted ? &*converted : nullptr, data, data_size);
        return S_OK;
    }
};

}  // namespace

// Gives the format the parser's pin would carry for a stored header, without needing a file. When
// nothing is converted, the fixed part of the header comes back without its extension.
WAVEFORMATEX WaveParserFormat(const WAVEFORMATEX& stored) {
    WAVEFORMATEX own;
    std::memcpy(&own, &stored, sizeof own);
    return ConvertedFormat(stored).value_or(own);
}

HRESULT CreateWaveParser(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<WaveParser>(outer, iid, object);
}

}  // namespace fw
