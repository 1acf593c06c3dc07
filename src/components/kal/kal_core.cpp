// The KAL core's file reader: AVI files through the one RIFF/AVI reader, WAVE files through the
// multimedia file functions. Video streams give one frame a sample; sound streams give whole sample
// frames, as many as the caller's buffer holds. A DV stream interleaved with its sound also answers
// as a 16-bit PCM stream unpacked from its frames.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/dv/dv_audio.h"
#include "common/interfaces/hal_server.h"
#include "common/interfaces/kal_core.h"
#include "components/kal/kal_core_module.h"
#include "platform/multimedia/avi_reader.h"
#include "platform/multimedia/mmio.h"
#include "platform/object/class_factory.h"
#include "platform/object/com_ptr.h"
#include "platform/object/utf.h"
#include "platform/system/files.h"

// After the object headers, whose constants the system's lock macros would shadow.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw::kal {
namespace {

// Times are counted in 100-nanosecond units, this many to a second, so one frame at 25 frames a
// second lasts 400000 of them.
constexpr int64_t kUnits = 10000000;
constexpr DWORD kVids = MakeFourCC('v', 'i', 'd', 's');
constexpr DWORD kAuds = MakeFourCC('a', 'u', 'd', 's');
constexpr DWORD kIavs = MakeFourCC('i', 'a', 'v', 's');
constexpr DWORD kDvsd = MakeFourCC('d', 'v', 's', 'd');
// Bytes in one DV frame of the 625-line and of the 525-line system. MakeVideo compares the largest
// chunk with the first and reports one of the two as the frame size.
constexpr size_t kPalDvFrame = 144000;
constexpr size_t kNtscDvFrame = 120000;

// Where a stream's bytes are: the file and its chunks.
struct Source {
    // Held through shared_ptr by the file object and by every stream made from it, so the
    // descriptor stays open until the last of them is gone. A Source whose open failed keeps -1
    // and closes nothing.
    int fd = -1;
    uint64_t size = 0;
    ~Source() {
        if (fd >= 0)
            ::close(fd);
    }
    // Returns the bytes read, 0 at or past the end, and -1 on an error. A count reaching past the
    // end is cut to what is left, so callers compare the result with the count they asked for.
    // pread leaves the file position alone, so streams sharing the descriptor don't disturb each
    // other.
    long ReadAt(uint64_t offset, void* buffer, uint32_t count) const {
        if (offset >= size)
            return 0;
        const ssize_t n = ::pread(fd, buffer, std::min<uint64_t>(count, size - offset), off_t(offset));
        return n < 0 ? -1 : long(n);
    }
};

// Chooses the read path in KalStream::Read. kFrames gives one chunk a sample, kSoundBytes treats
// the chunks as one run of bytes, and kDvSound unpacks sound out of the DV frames.
enum class Layout { kFrames, kSoundBytes, kDvSound };

// Everything one stream of the file answers.
struct StreamData {
    // Filled while the file is prepared and only read afterwards, so the item list and any number
    // of streams can share one instance. Numbers that are answered as properties are kept as
    // doubles, which hold every 32-bit value exactly, four-character codes included.
    GUID type{};
    Layout layout = Layout::kFrames;
    std::vector<AviReader::Chunk> chunks;  // frames, or the chunks holding the sound bytes
    std::vector<uint64_t> chunk_starts;    // sound: byte position of each chunk in the stream
    std::vector<uint64_t> frame_samples;   // DV sound: first sample of each frame, and the total last
    uint64_t total_bytes = 0;
    // Properties.
    double width = 0, height = 0, bits = 0, channels = 0, compression = 0, samples_per_second = 0;
    // The rate is numerator / denominator frames a second, 30000 / 1001 for 29.97. Both start at 1
    // so that neither can be a zero divisor.
    double duration = 0, rate_denominator = 1, rate_numerator = 1, bytes_per_frame = 0;
    bool has_aspect = false;
    double aspect = 0;
    // Bytes of one sample of all channels together. It must stay at least 1, because
    // IndexSoundChunks and ReadSound divide by it.
    DWORD block_align = 1;
    // Frames for video; for sound, samples counted once for all channels.
    uint64_t sample_count = 0;
};

// Builds an identifier that is the same each time the file is opened: the stream's number in Data2
// and 1 in Data3 for sound. The two halves of interleaved DV stream 0 thus differ only in Data3.
// Data2 keeps just the low 16 bits of the number, so CreateStream compares the full number as
// well.
GUID StreamId(DWORD number, bool sound) {
    GUID id{0x4B414C53, 0x0000, 0x0000, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    id.Data2 = static_cast<WORD>(number);
    id.Data3 = sound ? 1 : 0;
    return id;
}

WORD Le16(const BYTE* p) { return WORD(p[0] | p[1] << 8); }
// Each byte is widened before its shift; a top byte of 0x80 or more would otherwise be shifted
// into the sign bit of an int.
DWORD Le32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

// False when the header cannot be the sound's: a PCM or floating-point block that does not hold one
// sample of every channel (a block align of 0 or 1 under 16-bit stereo), by which the sound would be
// counted as several times as long as it is. A block larger than the samples (24 bits in 4 bytes)
// is a container, and counts as the header says: each PCM sample lies left-justified in its share
// of the block, so it is read as a whole word of that share, 20 bits in 3 bytes as 24-bit samples
// and 24 bits in 4 as 32-bit ones. A share of more than 4 bytes is no word that a reader takes, and
// floating-point samples must fill theirs.
bool FillSoundFormat(StreamData& data, const BYTE* format, size_t size) {
    // The plain header's fields end with the bit depth at bytes 14 and 15, so a shorter block
    // can't be read.
    if (size < 16)
        return false;
    data.compression = Le16(format);
    // The extensible header names its samples' kind in the sub-format, whose first two bytes are the
    // plain header's tag when the rest is the standard base.
    constexpr WORD kExtensible = 0xFFFE;
    constexpr BYTE kBase[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    // The sub-format occupies bytes 24 to 39, hence the 40 bytes and the declared extension of at
    // least 22. With any other base the tag stays 0xFFFE, and the layout checks below are passed
    // over.
    if (data.compression == kExtensible && size >= 40 && Le16(format + 16) >= 22 &&
        std::memcmp(format + 26, kBase, sizeof kBase) == 0)
        data.compression = Le16(format + 24);
    data.channels = Le16(format + 2);
    data.samples_per_second = Le32(format + 4);
    const DWORD block_align = Le16(format + 12);
    // The stored value is raised to 1 for the later divisions, while the checks below use the
    // header's own value, so that a 0 is still rejected there.
    data.block_align = std::max<DWORD>(1, block_align);
    data.bits = Le16(format + 14);
    constexpr WORD kPcm = 1, kFloat = 3;
    // Only PCM and floating point have a block that can be checked against depth and channels.
    // Other formats pass with the header's numbers as they are.
    if (data.compression != kPcm && data.compression != kFloat)
        return true;
    const DWORD channels = DWORD(data.channels), bits = DWORD(data.bits);
    // For 16-bit stereo, a block of 4 gives 4 / 2 * 8 = 16 bits a channel and passes. A block of 1
    // doesn't divide by 2 channels, and a block of 0 divides but leaves 0 bits, so both fail. The
    // zero test on channels comes first because the remainder divides by it.
    if (channels == 0 || bits == 0 || block_align % channels != 0 || block_align / channels * 8 < bits)
        return false;
    constexpr DWORD kLargestWord = 4;
    const DWORD container = block_align / channels;
    if (data.compression == kPcm) {
        if (container > kLargestWord)
            return false;
        data.bits = container * 8;
    }
    // Floating-point samples fill their share: the parser reads no other layout.
    return data.compression != kFloat || container * 8 == bits;
}

// Lays the chunks end to end so that a byte position can be found by binary search. Chunks, block
// align and sample rate must be set before the call. Chunks of 4096, 4096 and 1000 bytes start at
// 0, 4096 and 8192 and total 9192; with a block of 4 that is 2298 samples, and a partial block at
// the end isn't counted.
void IndexSoundChunks(StreamData& data) {
    uint64_t at = 0;
    data.chunk_starts.reserve(data.chunks.size());
    for (const auto& chunk : data.chunks) {
        data.chunk_starts.push_back(at);
        at += chunk.size;
    }
    data.total_bytes = at;
    data.sample_count = at / data.block_align;
    if (data.samples_per_second > 0)
        data.duration = double(data.sample_count) * kUnits / data.samples_per_second;
}

// The sample counts of every frame of an interleaved DV stream, from each frame's audio source pack.
bool IndexDvSound(const Source& source, StreamData& data) {
    std::vector<uint8_t> frame;
    uint64_t total = 0;
    data.frame_samples.reserve(data.chunks.size() + 1);
    for (const auto& chunk : data.chunks) {
        data.frame_samples.push_back(total);
        frame.resize(chunk.size);
        DvAudioInfo info;
        if (chunk.size > 0 && source.ReadAt(chunk.offset, frame.data(), chunk.size) == long(chunk.size) &&
            DvAudio::GetInfo(frame.data(), frame.size(), &info) && DvAudio::Unpacks(info)) {
            // The first usable frame sets the rate for the whole stream.
            if (data.samples_per_second == 0)
                data.samples_per_second = info.samples_per_second;
            total += uint64_t(info.samples);
        }
    }
    data.frame_samples.push_back(total);
    if (total == 0 || data.samples_per_second == 0)
        return false;
    data.sample_count = total;
    // ReadDvSound writes interleaved 16-bit stereo PCM, 2 channels of 2 bytes, which makes the
    // block of 4.
    data.channels = 2;
    data.bits = 16;
    data.compression = 1;
    data.block_align = 4;
    data.duration = double(total) * kUnits / data.samples_per_second;
    return true;
}

// Describes a buffer that the caller owns: nothing here allocates or frees it. A new sample has no
// pointer and a size of 0, so the caller sets both before reading; without a pointer
// KalStream::Read answers E_POINTER.
class KalSample final : public ComObject<IKalSample> {
public:
    HRESULT GetPointer(BYTE** data) override {
        if (data == nullptr)
            return E_POINTER;
        *data = _pointer;
        return S_OK;
    }
    LONG GetActualLength() override { return _actual; }
    HRESULT SetPointer(BYTE* data) override {
        _pointer = data;
        return S_OK;
    }
    HRESULT SetBuffer(BYTE* data) override {
        _pointer = data;
        return S_OK;
    }
    HRESULT SetSize(LONG size) override {
        _size = std::max<LONG>(0, size);
        return S_OK;
    }
    HRESULT SetActualLength(LONG length) override {
        // The size must be set before the length, since a length above it is refused.
        if (length < 0 || length > _size)
            return E_INVALIDARG;
        _actual = length;
        return S_OK;
    }
    LONG Size() const { return _size; }

private:
    BYTE* _pointer = nullptr;
    LONG _size = 0;
    LONG _actual = 0;
};

class KalStream;

// A cursor over one stream. It holds a reference to the stream, so it stays usable after the
// caller has released the stream. Reading doesn't move it: the caller sets the time before each
// new read, or gets the same data again.
class KalPosition final : public ComObject<IKalPosition> {
public:
    explicit KalPosition(KalStream* stream);
    HRESULT SetPosition(DWORD low, DWORD high) override {
        // The high half carries the sign. A negative time is accepted here and refused by
        // KalStream::Read.
        _time = int64_t((uint64_t(high) << 32) | low);
        return S_OK;
    }
    HRESULT ReadSample(IKalSample* sample) override;

private:
    ComPtr<KalStream> _stream;
    int64_t _time = 0;
};

// One opened stream. The usual path is GetPosition and CreateSample, SampleToTime to turn a sample
// number into a time, SetPosition with that time, then ReadSample, which comes back to Read here.
// Nothing in the shared data is changed by reading.
class KalStream final : public ComObject<IKalStream, IKalReader, IKalTimeConvert, IKalAllocator> {
public:
    KalStream(std::shared_ptr<Source> source, std::shared_ptr<StreamData> data)
        : _source(std::move(source)), _data(std::move(data)) {}

    HRESULT GetProperty(REFGUID property, double* value) override {
        if (value == nullptr)
            return E_POINTER;
        const StreamData& d = *_data;
        const bool video = d.type == kVideoStreamType;
        struct Entry {
            const GUID& id;
            double value;
            // False where the property doesn't apply to this kind of stream or isn't known. The
            // caller then gets the same E_INVALIDARG as for an unknown property, and its value is
            // left untouched.
            bool answered;
        };
        const Entry entries[] = {
            {kPropWidth, d.width, video},
            {kPropHeight, d.height, video},
            {kPropBits, d.bits, true},
            {kPropChannels, d.channels, !video},
            {kPropCompression, d.compression, true},
            {kPropSamplesPerSecond, d.samples_per_second, !video},
            {kPropDuration, d.duration, true},
            {kPropRateDenominator, d.rate_denominator, video},
            {kPropRateNumerator, d.rate_numerator, video},
            {kPropBytesPerFrame, d.bytes_per_frame, video && d.bytes_per_frame > 0},
            {kPropAspectRatio, d.aspect, video && d.has_aspect},
        };
        for (const Entry& entry : entries) {
            if (entry.id == property) {
                if (!entry.answered)
                    return E_INVALIDARG;
                *value = entry.value;
                return S_OK;
            }
        }
        return E_INVALIDARG;
    }

    HRESULT GetPosition(IKalPosition** position) override {
        if (position == nullptr)
            return E_POINTER;
        *position = new KalPosition(this);
        (*position)->AddRef();
        return S_OK;
    }

    // Converts in place, rounding down to a whole unit. Frame 1 at 30000 / 1001 becomes 333666,
    // the exact time being 333666.67; TimeToSample allows for the lost fraction.
    HRESULT SampleToTime(int64_t* value) override {
        if (value == nullptr)
            return E_POINTER;
        if (*value < 0)
            return E_INVALIDARG;
        const StreamData& d = *_data;
        if (d.type == kVideoStreamType) {
            // The rate is the divisor below, so a stream without one has no times to give.
            if (d.rate_numerator <= 0)
                return E_FAIL;
            *value = int64_t((long double)(*value) * d.rate_denominator * kUnits / d.rate_numerator);
        } else {
            if (d.samples_per_second <= 0)
                return E_FAIL;
            *value = int64_t((long double)(*value) * kUnits / d.samples_per_second);
        }
        return S_OK;
    }

    HRESULT CreateSample(IKalSample** sample) override {
        if (sample == nullptr)
            return E_POINTER;
        *sample = new KalSample;
        (*sample)->AddRef();
        return S_OK;
    }

    // The sample number a time from SampleToTime came from.
    int64_t TimeToSample(int64_t time) const {
        const StreamData& d = *_data;
        const long double per_unit = d.type == kVideoStreamType
                                         ? (long double)d.rate_numerator / (d.rate_denominator * kUnits)
                                         : (long double)d.samples_per_second / kUnits;
        return int64_t((time + 1) * per_unit);
    }

    // Turns the time into a sample number and hands over to the reader for the stream's layout.
    // S_FALSE means the end of the stream, and E_OUTOFMEMORY a buffer too small for one frame or
    // one sample.
    HRESULT Read(int64_t time, KalSample* sample) {
        BYTE* buffer = nullptr;
        sample->GetPointer(&buffer);
        if (buffer == nullptr || time < 0)
            return E_POINTER;
        const int64_t index = TimeToSample(time);
        switch (_data->layout) {
            case Layout::kFrames: return ReadFrame(index, buffer, sample);
            case Layout::kSoundBytes: return ReadSound(index, buffer, sample);
            case Layout::kDvSound: return ReadDvSound(index, buffer, sample);
        }
        return E_FAIL;
    }

private:
    // Gives one chunk as it lies in the file; for interleaved DV that is the whole frame, sound
    // included. A frame is never cut to fit the buffer.
    HRESULT ReadFrame(int64_t index, BYTE* buffer, KalSample* sample) {
        const auto& chunks = _data->chunks;
        if (index >= int64_t(chunks.size()))
            return S_FALSE;
        // An empty chunk repeats the frame before it.
        while (index > 0 && chunks[size_t(index)].size == 0)
            --index;
        // With chunk sizes 100, 0, 0 and 90, index 2 arrives here as chunk 0. If the first chunk
        // is itself empty, the read succeeds with a length of 0.
        const AviReader::Chunk& chunk = chunks[size_t(index)];
        if (chunk.size > uint32_t(sample->Size()))
            return E_OUTOFMEMORY;
        const long n = _source->ReadAt(chunk.offset, buffer, chunk.size);
        if (n != long(chunk.size))
            return E_FAIL;
        sample->SetActualLength(LONG(n));
        return S_OK;
    }

    // Copies a run of bytes that may span several chunks. Chunk borders needn't fall on sample
    // borders, which is why positions are counted in bytes of the whole stream.
    HRESULT ReadSound(int64_t index, BYTE* buffer, KalSample* sample) {
        const StreamData& d = *_data;
        uint64_t at = uint64_t(index) * d.block_align;
        // Only whole blocks are asked for: a buffer of 1000 bytes with a block of 6 takes 996.
        const uint64_t wanted = uint64_t(sample->Size()) / d.block_align * d.block_align;
        // The end is tested before the buffer, so a read past the end answers S_FALSE whatever the
        // size.
        if (at >= d.total_bytes)
            return S_FALSE;
        if (wanted == 0)
            return E_OUTOFMEMORY;
        const auto& starts = d.chunk_starts;
        // Finds the last chunk starting at or before the position. Empty chunks share their start
        // with the next one, and taking the last of the equals passes over them: with starts 0,
        // 4096, 4096, position 4096 gives chunk 2. The first start is 0, so the subtraction can't
        // go below the first chunk.
        size_t c = size_t(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
        uint64_t done = 0;
        while (done < wanted && c < d.chunks.size()) {
            const AviReader::Chunk& chunk = d.chunks[c];
            // Non-zero only in the first chunk; after that the position is exactly the start of
            // the next one.
            const uint64_t within = at - starts[c];
            const uint32_t count = uint32_t(std::min<uint64_t>(chunk.size - within, wanted - done));
            if (count > 0) {
                const long n = _source->ReadAt(chunk.offset + within, buffer + done, count);
                if (n != long(count))
                    return done > 0 ? Finish(sample, done) : E_FAIL;
                done += count;
                at += count;
            }
            ++c;
        }
        // The stream may end inside a block, and the partial block is dropped. With 10 bytes and a
        // block of 4, sample 2 finds only 2 bytes, which rounds to 0 and is answered as S_FALSE.
        return Finish(sample, done / d.block_align * d.block_align);
    }

    // Unpacks as many DV frames as the buffer needs, and skips the samples before the wanted one
    // in the first. With starts 0, 1600 and 3202, sample 2000 lies in frame 1, 400 samples in.
    HRESULT ReadDvSound(int64_t index, BYTE* buffer, KalSample* sample) {
        const StreamData& d = *_data;
        const auto& starts = d.frame_samples;
        const uint64_t first = uint64_t(index);
        if (first >= d.sample_count)
            return S_FALSE;
        const uint64_t wanted = uint64_t(sample->Size()) / 4;
        if (wanted == 0)
            return E_OUTOFMEMORY;
        size_t frame_index = size_t(std::upper_bound(starts.begin(), starts.end(), first) - starts.begin()) - 1;
        std::vector<uint8_t> frame;
        // Two values for each sample, left and right. Unpack is given the room in bytes, hence the
        // second factor of 2 at the call.
        std::vector<int16_t> pcm(size_t(DvAudio::kMaxSamplesPerFrame) * 2);
        uint64_t done = 0;
        uint64_t position = first;
        while (done < wanted && frame_index + 1 < starts.size()) {
            const uint64_t frame_start = starts[frame_index];
            const uint64_t frame_count = starts[frame_index + 1] - frame_start;
            const AviReader::Chunk& chunk = d.chunks[frame_index];
            ++frame_index;
            // The index found no sound in this frame, so the next one carries on at the same
            // sample position.
            if (frame_count == 0)
                continue;
            frame.resize(chunk.size);
            if (_source->ReadAt(chunk.offset, frame.data(), chunk.size) != long(chunk.size))
                break;
            const int unpacked = DvAudio::Unpack(frame.data(), frame.size(), pcm.data(), pcm.size() * 2);
            if (unpacked <= 0)
                break;
            const uint64_t skip = position - frame_start;
            // Never more than the index counted, or the following frames would be out of step with
            // their starts.
            const uint64_t available = std::min<uint64_t>(uint64_t(unpacked), frame_count);
            // Also ends the read after a frame that unpacked to less than the index counted: the
            // position then lies before the next start, and the unsigned difference wraps to a
            // huge number.
            if (skip >= available)
                break;
            const uint64_t count = std::min<uint64_t>(available - skip, wanted - done);
            // Values are written low byte first whatever the machine's own order. The target index
            // counts 2 channels of 2 bytes for each sample already done.
            for (uint64_t i = 0; i < count * 2; ++i) {
                const int16_t v = pcm[size_t(skip * 2 + i)];
                buffer[(done * 2 + i) * 2] = BYTE(v & 0xFF);
                buffer[(done * 2 + i) * 2 + 1] = BYTE((v >> 8) & 0xFF);
            }
            done += count;
            position += count;
        }
        // The position was inside the indexed sound, so getting nothing is a failure and not the
        // end of the stream.
        if (done == 0)
            return E_FAIL;
        return Finish(sample, done * 4);
    }

    // The byte count never exceeds the sample's size, because the readers limit themselves to it,
    // so SetActualLength accepts it.
    static HRESULT Finish(KalSample* sample, uint64_t bytes) {
        sample->SetActualLength(LONG(bytes));
        return bytes > 0 ? S_OK : S_FALSE;
    }

    std::shared_ptr<Source> _source;
    std::shared_ptr<StreamData> _data;
};

// Defined after KalStream, because taking the reference needs the complete class.
KalPosition::KalPosition(KalStream* stream) : _stream(stream) {}

HRESULT KalPosition::ReadSample(IKalSample* sample) {
    // Read works on the concrete class, so only samples made by CreateSample are accepted. A null
    // pointer fails the cast too and gets the same answer.
    auto* own = dynamic_cast<KalSample*>(sample);
    if (own == nullptr)
        return E_INVALIDARG;
    // Cleared first so that a failed read, or one at the end, doesn't leave the length of the read
    // before.
    own->SetActualLength(0);
    return _stream->Read(_time, own);
}

class KalItem final : public ComObject<IKalStreamItem> {
public:
    KalItem(const GUID& type, const GUID& id, DWORD value) : _type(type), _id(id), _value(value) {}
    HRESULT GetInfo(GUID* type, GUID* id, DWORD* value) override {
        if (type == nullptr || id == nullptr || value == nullptr)
            return E_POINTER;
        *type = _type;
        *id = _id;
        *value = _value;
        return S_OK;
    }

private:
    GUID _type;
    GUID _id;
    DWORD _value;
};

// One entry of the file's stream list: what the enumerator shows, together with the data that
// CreateStream gives to the stream.
struct ItemRecord {
    GUID type;
    GUID id;
    DWORD value;
    std::shared_ptr<StreamData> data;
};

// Walks its own copy of the list, so preparing the file again doesn't disturb an enumeration under
// way. It starts on the first item.
class KalEnum final : public ComObject<IKalStreamEnum> {
public:
    explicit KalEnum(std::vector<ItemRecord> items) : _items(std::move(items)) {}
    HRESULT First() override {
        _at = 0;
        return S_OK;
    }
    HRESULT Next() override {
        // Stepping past the end stays at the end and still answers S_OK; the caller's loop must
        // test IsDone.
        if (_at < _items.size())
            ++_at;
        return S_OK;
    }
    BOOL IsDone() override { return _at >= _items.size(); }
    HRESULT GetItem(IKalStreamItem** item) override {
        if (item == nullptr)
            return E_POINTER;
        *item = nullptr;
        if (_at >= _items.size())
            return E_FAIL;
        const ItemRecord& r = _items[_at];
        *item = new KalItem(r.type, r.id, r.value);
        (*item)->AddRef();
        return S_OK;
    }

private:
    std::vector<ItemRecord> _items;
    size_t _at = 0;
};

// Finds the streams of one opened file. Nothing is parsed until Prepare, which EnumStreams and
// CreateStream call themselves if it hasn't succeeded yet, so an unreadable format shows up there
// and not in OpenFile.
class KalFile final : public ComObject<IKalFile> {
public:
    explicit KalFile(std::shared_ptr<Source> source, std::string path)
        : _source(std::move(source)), _path(std::move(path)) {}

    HRESULT SetProperty(REFGUID property, double value) override {
        if (property != kFileShareMode)
            return E_INVALIDARG;
        _share_mode = value;
        return S_OK;
    }

    HRESULT Prepare() override {
        _items.clear();
        // WAVE is tried only when the AVI reader refuses the file. Neither attempt adds items
        // before it is sure to succeed, so a refused AVI leaves nothing behind for the WAVE
        // attempt.
        return PrepareAvi() || PrepareWave() ? S_OK : E_FAIL;
    }

    HRESULT EnumStreams(IKalStreamEnum** streams) override {
        if (streams == nullptr)
            return E_POINTER;
        if (!_prepared && FAILED(Prepare()))
            return E_FAIL;
        *streams = new KalEnum(_items);
        (*streams)->AddRef();
        return S_OK;
    }

    HRESULT CreateStream(REFGUID stream_id, IKalStream** stream, DWORD value) override {
        if (stream == nullptr)
            return E_POINTER;
        *stream = nullptr;
        if (!_prepared && FAILED(Prepare()))
            return E_FAIL;
        // Identifier and number must both match, as GetItem gave them. The new stream shares the
        // file's source and data, so it can outlive this object.
        for (const ItemRecord& item : _items) {
            if (item.id == stream_id && item.value == value) {
                if (!item.data)
                    return E_FAIL;
                *stream = new KalStream(_source, item.data);
                (*stream)->AddRef();
                return S_OK;
            }
        }
        return E_INVALIDARG;
    }

private:
    // True as soon as the reader opens the file, even if none of its streams can be used; the list
    // is then empty and WAVE isn't tried.
    bool PrepareAvi() {
        AviReader reader;
        const auto source = _source;
        if (!reader.Open([source](uint64_t offset, void* buffer, uint32_t size) { return source->ReadAt(offset, buffer, size); },
                         _source->size))
            return false;
        const auto& streams = reader.Streams();
        // Numbers count all streams of the file, skipped ones too: if video 0 is unusable, the
        // sound after it is still number 1.
        for (DWORD number = 0; number < streams.size(); ++number) {
            const AviReader::Stream& s = streams[number];
            if (s.type == kVids || s.type == kIavs) {
                auto video = MakeVideo(s);
                if (!video)
                    continue;
                _items.push_back({kVideoStreamType, StreamId(number, false), number, video});
                // Interleaved DV is listed twice under the same number: its frames as video, and
                // the sound inside them when there is any.
                if (s.type == kIavs) {
                    auto sound = std::make_shared<StreamData>();
                    sound->type = kAudioStreamType;
                    sound->layout = Layout::kDvSound;
                    sound->chunks = s.chunks;
                    if (IndexDvSound(*_source, *sound))
                        _items.push_back({kAudioStreamType, StreamId(number, true), number, sound});
                }
            } else if (s.type == kAuds) {
                auto sound = std::make_shared<StreamData>();
                sound->type = kAudioStreamType;
                sound->layout = Layout::kSoundBytes;
                // Without a rate there is no duration and no conversion between times and samples,
                // so the stream is left out.
                if (!FillSoundFormat(*sound, s.format.data(), s.format.size()) || sound->samples_per_second <= 0)
                    continue;
                sound->chunks = s.chunks;
                IndexSoundChunks(*sound);
                _items.push_back({kAudioStreamType, StreamId(number, true), number, sound});
            }
        }
        _prepared = true;
        return true;
    }

    // Null means the format block is too short, and the caller leaves the stream out.
    std::shared_ptr<StreamData> MakeVideo(const AviReader::Stream& s) {
        auto video = std::make_shared<StreamData>();
        video->type = kVideoStreamType;
        video->layout = Layout::kFrames;
        video->chunks = s.chunks;
        video->rate_denominator = s.scale == 0 ? 1 : s.scale;
        video->rate_numerator = s.rate == 0 ? 1 : s.rate;
        uint32_t largest = 0;
        for (const auto& chunk : s.chunks)
            largest = std::max(largest, chunk.size);
        // A largest chunk of 144000 bytes or more settles the 576-line system by size alone.
        // Anything smaller is decided by the first frame's header, and a stream without chunks
        // counts as 480 lines.
        if (s.type == kIavs) {
            // The frame itself says its line system; the stream format is DV's own block.
            const bool pal = largest >= kPalDvFrame || (s.chunks.empty() ? false : FirstFrameIsPal(s));
            video->width = 720;
            video->height = pal ? 576 : 480;
            video->bits = 24;
            video->compression = kDvsd;
            video->bytes_per_frame = pal ? kPalDvFrame : kNtscDvFrame;
        } else {
            // The format is a bitmap header of 40 bytes: width at 4, height at 8, depth at 14,
            // compression at 16.
            if (s.format.size() < 40)
                return nullptr;
            const BYTE* h = s.format.data();
            video->width = int32_t(Le32(h + 4));
            // Read as signed, because a negative height marks rows stored from the top down. The
            // property gives it with its sign; only the proportions below use the absolute value.
            video->height = int32_t(Le32(h + 8));
            video->bits = Le16(h + 14);
            video->compression = Le32(h + 16);
            // The largest chunk, so a buffer of this size holds any frame of the stream.
            video->bytes_per_frame = largest;
            // The file stores no picture shape of its own: its pixels are square, so the frame's
            // proportions are the picture's.
            const double height = std::abs(video->height);
            if (video->width > 0 && height > 0) {
                video->aspect = video->width / height;
                video->has_aspect = true;
            }
        }
        // Without indexed chunks the header's length still gives a duration, though reads then
        // answer S_FALSE. For 300 frames at 30000 / 1001 the duration is 300 * 1001 * 10000000 /
        // 30000 = 100100000 units, or 10.01 seconds.
        const double frames = s.chunks.empty() ? s.length : double(s.chunks.size());
        video->sample_count = uint64_t(frames);
        video->duration = frames * video->rate_denominator * kUnits / video->rate_numerator;
        return video;
    }

    // The top bit of the fourth header byte is set for the 625-line, 50-field system. A failed or
    // short read counts as not set.
    bool FirstFrameIsPal(const AviReader::Stream& s) const {
        BYTE header[4];
        return _source->ReadAt(s.chunks.front().offset, header, 4) == 4 && (header[3] & 0x80) != 0;
    }

    // Walks the chunks for the first usable format and the first data chunk, in whichever order
    // they come. The multimedia handle serves this walk only; the sound itself is read later
    // through the source.
    bool PrepareWave() {
        HMMIO file = mmioOpen(_path.c_str(), nullptr, MMIO_READ);
        if (file == nullptr)
            return false;
        auto sound = std::make_shared<StreamData>();
        sound->type = kAudioStreamType;
        sound->layout = Layout::kSoundBytes;
        bool have_format = false;
        bool have_data = false;
        MMCKINFO riff;
        riff.fccType = MakeFourCC('W', 'A', 'V', 'E');
        if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) == 0) {
            MMCKINFO chunk;
            while (mmioDescend(file, &chunk, &riff, 0) == 0) {
                // Added in 64 bits, since offset and size together can exceed 32.
                const uint64_t end = uint64_t(chunk.dwDataOffset) + chunk.cksize;
                // At least the plain header's 16 bytes; the upper limit keeps a damaged size from
                // asking for a huge buffer.
                if (chunk.ckid == MakeFourCC('f', 'm', 't', ' ') && !have_format && chunk.cksize >= 16 &&
                    chunk.cksize <= 1024) {
                    std::vector<BYTE> format(chunk.cksize);
                    if (mmioRead(file, format.data(), LONG(format.size())) == LONG(format.size())) {
                        // A format that contradicts itself ends the walk with have_format unset,
                        // and so the whole attempt fails.
                        if (!FillSoundFormat(*sound, format.data(), format.size()))
                            break;
                        have_format = true;
                    }
                } else if (chunk.ckid == MakeFourCC('d', 'a', 't', 'a') && !have_data) {
                    // A data chunk cut short by the end of the file keeps what is there.
                    const uint32_t size = uint32_t(std::min<uint64_t>(chunk.cksize, _source->size - std::min<uint64_t>(chunk.dwDataOffset, _source->size)));
                    // Only the place is noted. In a file of 500044 bytes, data at offset 44 that
                    // claims 1000000 bytes is entered with 500000.
                    sound->chunks.push_back({chunk.dwDataOffset, size, true});
                    have_data = true;
                }
                // Nothing can follow a chunk that runs past the end of the file.
                if (end > _source->size)
                    break;
                // Moves on to the end of this chunk, wherever the reads inside it stopped, so that
                // the next descend finds a chunk header.
                mmioAscend(file, &chunk, 0);
            }
        }
        mmioClose(file, 0);
        if (!have_format || !have_data || sound->samples_per_second <= 0)
            return false;
        // Waits until the walk is over, because the data chunk may come before the format that
        // supplies the block align.
        IndexSoundChunks(*sound);
        _items.push_back({kAudioStreamType, StreamId(0, true), 0, sound});
        _prepared = true;
        return true;
    }

    std::shared_ptr<Source> _source;
    std::string _path;
    double _share_mode = 0;
    bool _prepared = false;
    std::vector<ItemRecord> _items;
};

// The core object: opens files, and through its own interface (the server's root) reaches the
// boards of the board driver installed beside it. Without a driver there are no boards.
class KalCore final : public ComObject<IKalCore, IKALRoot> {
    // Stops the build if the root interface's identifier and the published core-object identifier
    // ever differ.
    static_assert(IKALRoot::kIid == kCoreObjectIid);

public:
    HRESULT EnumDevices(IKALDeviceEnum** devices) override {
        // The three board calls are passed on to the driver. Without one they answer
        // REGDB_E_CLASSNOTREG and leave the caller's pointer untouched.
        ComPtr<IKALRoot> driver = Driver();
        return driver ? driver->EnumDevices(devices) : REGDB_E_CLASSNOTREG;
    }
    HRESULT CreateObject(REFGUID object_class, IUnknown** object, int index) override {
        ComPtr<IKALRoot> driver = Driver();
        return driver ? driver->CreateObject(object_class, object, index) : REGDB_E_CLASSNOTREG;
    }
    HRESULT CreateFileSource(REFGUID object_class, IKALObject** source) override {
        ComPtr<IKALRoot> driver = Driver();
        return driver ? driver->CreateFileSource(object_class, source) : REGDB_E_CLASSNOTREG;
    }

    HRESULT OpenFile(const char16_t* path, REFIID iid, void** file) override {
        if (path == nullptr || file == nullptr)
            return E_POINTER;
        *file = nullptr;
        const std::string native = Utf16ToUtf8(path);
        auto source = std::make_shared<Source>();
        // The descriptor goes straight into the Source, whose destructor closes it on the early
        // returns below.
        source->fd = OpenFileForReading(native);
        if (source->fd < 0)
            return E_FAIL;
        struct stat info {};
        // Reads need a fixed size and access at any offset, so directories, pipes and devices are
        // refused.
        if (::fstat(source->fd, &info) != 0 || !S_ISREG(info.st_mode))
            return E_FAIL;
        // The size is taken once; bytes added to the file later aren't seen.
        source->size = uint64_t(info.st_size);
        // QueryInterface takes the caller's reference. If the interface isn't supported, this
        // pointer held the only one, and the file object goes with it.
        ComPtr<KalFile> opened(new KalFile(source, native));
        return opened->QueryInterface(iid, file);
    }

private:
    // Created on first use and then kept. A failure isn't remembered, so the next call tries
    // again.
    ComPtr<IKALRoot> Driver() {
        if (!_driver && FAILED(CoCreateInstance(hal::kClsidBoardDriver, nullptr, CLSCTX_INPROC_SERVER,
                                                IKALRoot::kIid, _driver.ReleaseAndGetVoidAddress())))
            _driver.Reset();
        return _driver;
    }

    ComPtr<IKALRoot> _driver;
};

HRESULT CreateCore(IUnknown* outer, REFIID iid, void** object) {
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    // As in OpenFile, the local reference destroys the object when the requested interface isn't
    // supported.
    ComPtr<KalCore> core(new KalCore);
    return core->QueryInterface(iid, object);
}

// The three objects are initialised from top to bottom and each refers to the one before, so their
// order matters.
const ClassEntry kClasses[] = {{kCoreClsid, "KAL core", &CreateCore}};
const ModuleRecord kModule{"KalCore.dll", kClasses, {}};
const ModuleRegistration kRegistration{kModule};

}  // namespace

const ModuleRecord& KalCoreModule() { return kModule; }

}  // namespace fw::kal
