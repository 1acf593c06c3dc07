/*
 * Three DirectShow filters code and combine MPEG-4 streams and a fourth writes them to an MP4
 * file. The two encoders turn pictures into DX50 video and PCM into AAC, and describe the result
 * in a media type that SpecOf can turn back into a stream description. The multiplexer queues
 * packets from both, sends them in order of decoding time and puts a small header before each; the
 * writer reads that header back, or takes a single coded stream directly. The header layout and
 * the interleaved format block are therefore shared rules between multiplexer and writer. An
 * encoder opens when its output type is asked for, and again when streaming starts.
 */
#include "components/mpeg4/mpeg4_filters.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include "common/codec/params.h"
#include "platform/graph/buffer_request.h"
#include "platform/multimedia/av_encode.h"
#include "platform/multimedia/encoding_sink.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"

namespace fw::mpeg4 {

namespace {

// The first letter sits in the lowest byte, so on a little-endian machine the code lies in memory
// as "DX50".
constexpr uint32_t kDx50 = uint32_t('D') | uint32_t('X') << 8 | uint32_t('5') << 16 | uint32_t('0') << 24;
// Length of the header before each interleaved frame: byte 0 the stream number, byte 1 the key
// flag, bytes 2 and 3 zero, then presentation time, decoding time and duration at 4, 12 and 20,
// eight bytes each. Mux::Emit writes this layout and FileWriter::Write reads it, so both must
// change together.
constexpr size_t kFrameHeader = 28;

// ---- The coded streams' media types ---------------------------------------------------------------------

bool IsPcm16(const CMediaType& mt) {
    // Sixteen bytes reach to the end of wBitsPerSample. A PCM format without the trailing cbSize
    // field is therefore accepted, and cbSize isn't read here.
    if (mt.majortype != MEDIATYPE_Audio || mt.formattype != FORMAT_WaveFormatEx || !mt.pbFormat || mt.cbFormat < 16)
        return false;
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
    return wave->wFormatTag == WAVE_FORMAT_PCM && wave->wBitsPerSample == 16 && wave->nChannels >= 1 &&
           wave->nChannels <= 2 && wave->nSamplesPerSec > 0;
}

void VideoType(const av::StreamSpec& spec, CMediaType& mt) {
    CodedVideoType(spec, MEDIASUBTYPE_DX50, kDx50, false, DWORD(spec.width * spec.height * 3 / 2), mt);
}

// Builds the AAC type that SpecOf reads back: a WAVEFORMATEX directly followed by the codec's
// extradata, with cbSize giving the extradata's length. With two bytes of extradata the block is
// 18 + 2 = 20 bytes long.
void AudioType(const av::StreamSpec& spec, CMediaType& mt) {
    mt = CMediaType(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_MPEG4_AAC);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetSampleSize(0);
    BYTE* block = mt.AllocFormatBuffer(ULONG(sizeof(WAVEFORMATEX) + spec.extradata.size()));
    // When the allocation fails, mt keeps its major type and subtype but has no format block, and
    // SpecOf refuses such a type.
    if (!block) return;
    std::memset(block, 0, mt.cbFormat);
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(block);
    wave->wFormatTag = WAVE_FORMAT_MPEG4_AAC;
    wave->nChannels = WORD(spec.channels);
    wave->nSamplesPerSec = DWORD(spec.sample_rate);
    wave->nAvgBytesPerSec = DWORD(spec.bit_rate / 8);
    // A block alignment of zero is raised to one, so the format never announces empty blocks.
    wave->nBlockAlign = WORD(std::max(1, spec.block_align));
    wave->cbSize = WORD(spec.extradata.size());
    if (!spec.extradata.empty())
        std::memcpy(block + sizeof(WAVEFORMATEX), spec.extradata.data(), spec.extradata.size());
}

// The stream a coded media type describes; false for any other type.
bool SpecOf(const AM_MEDIA_TYPE& mt, av::StreamSpec& spec) {
    spec = av::StreamSpec{};
    if (mt.majortype == MEDIATYPE_Video && mt.subtype == MEDIASUBTYPE_DX50 && mt.formattype == FORMAT_VideoInfo &&
        mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
        // A format block packed among others may start at any address: it is read by copy.
        VIDEOINFOHEADER info;
        std::memcpy(&info, mt.pbFormat, sizeof info);
        spec.video = true;
        spec.codec = "mpeg4";
        spec.width = info.bmiHeader.biWidth;
        // A negative height in a bitmap header only means that the rows run from top to bottom;
        // the stream description holds the size alone.
        spec.height = std::abs(info.bmiHeader.biHeight);
        spec.frame_duration = info.AvgTimePerFrame;
        spec.bit_rate = int32_t(info.dwBitRate);
        // Everything behind the fixed header is the codec's extradata; a block of exactly the
        // header's size gives an empty one.
        spec.extradata.assign(mt.pbFormat + sizeof(VIDEOINFOHEADER), mt.pbFormat + mt.cbFormat);
        return spec.width > 0 && spec.height > 0;
    }
    if (mt.majortype == MEDIATYPE_Audio && mt.subtype == MEDIASUBTYPE_MPEG4_AAC &&
        mt.formattype == FORMAT_WaveFormatEx && mt.pbFormat && mt.cbFormat >= sizeof(WAVEFORMATEX)) {
        WAVEFORMATEX wave;
        std::memcpy(&wave, mt.pbFormat, sizeof wave);
        // cbSize comes from the block itself, so it is checked against the real length before that
        // many bytes are copied.
        if (sizeof(WAVEFORMATEX) + wave.cbSize > mt.cbFormat) return false;
        spec.video = false;
        spec.codec = "aac";
        spec.channels = wave.nChannels;
        spec.sample_rate = int32_t(wave.nSamplesPerSec);
        // The format counts bytes and the description bits: 16000 bytes a second become 128000
        // bit/s.
        spec.bit_rate = int32_t(wave.nAvgBytesPerSec * 8);
        spec.block_align = wave.nBlockAlign;
        // An AAC frame codes 1024 samples per channel; the wave format has no field for it.
        spec.frame_size = 1024;
        spec.extradata.assign(mt.pbFormat + sizeof(WAVEFORMATEX), mt.pbFormat + sizeof(WAVEFORMATEX) + wave.cbSize);
        return spec.channels > 0 && spec.sample_rate > 0;
    }
    return false;
}

// Stores the value lowest byte first whatever the machine's own order, at any address. The shift
// works on the unsigned value, so negative times come through Get64 unchanged.
void Put64(uint8_t* at, int64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = uint8_t(uint64_t(value) >> (8 * i));
}
int64_t Get64(const uint8_t* at) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= uint64_t(at[i]) << (8 * i);
    return int64_t(value);
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
uint32_t Get32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// The interleaved stream's format block: for each stream its kind, the length of its own format
// block and that block.
void InterleavedType(const std::vector<CMediaType>& streams, CMediaType& mt) {
    std::vector<uint8_t> block;
    Put32(block, uint32_t(streams.size()));
    for (const CMediaType& stream : streams) {
        block.push_back(stream.majortype == MEDIATYPE_Video ? 0 : 1);
        Put32(block, stream.cbFormat);
        block.insert(block.end(), stream.pbFormat, stream.pbFormat + stream.cbFormat);
    }
    mt = CMediaType(&MEDIATYPE_Stream);
    mt.SetSubtype(&MEDIASUBTYPE_Mpeg4Interleaved);
    mt.SetFormatType(&FORMAT_None);
    mt.SetFormat(block.data(), ULONG(block.size()));
}

// The reverse of InterleavedType, with each length checked against what is left of the block
// before it is used. On false, specs may already hold the streams read so far, so callers must go
// by the result.
bool InterleavedSpecs(const AM_MEDIA_TYPE& mt, std::vector<av::StreamSpec>& specs) {
    specs.clear();
    if (mt.majortype != MEDIATYPE_Stream || mt.subtype != MEDIASUBTYPE_Mpeg4Interleaved || !mt.pbFormat ||
        mt.cbFormat < 4)
        return false;
    const uint8_t* at = mt.pbFormat;
    const uint8_t* end = mt.pbFormat + mt.cbFormat;
    const uint32_t count = Get32(at);
    at += 4;
    if (count == 0 || count > 2) return false;
    for (uint32_t i = 0; i < count; ++i) {
        // Kind and length take five bytes together.
        if (end - at < 5) return false;
        const bool video = at[0] == 0;
        const uint32_t length = Get32(at + 1);
        at += 5;
        if (uint32_t(end - at) < length) return false;
        AM_MEDIA_TYPE stream{};
        stream.majortype = video ? MEDIATYPE_Video : MEDIATYPE_Audio;
        // The block stores only the kind, so subtype and format type are filled in from it; SpecOf
        // then applies the same tests as for a stream connected directly.
        stream.subtype = video ? MEDIASUBTYPE_DX50 : MEDIASUBTYPE_MPEG4_AAC;
        stream.formattype = video ? FORMAT_VideoInfo : FORMAT_WaveFormatEx;
        stream.cbFormat = length;
        // The type only borrows the bytes for the call to SpecOf. It doesn't own them and must not
        // be freed.
        stream.pbFormat = const_cast<BYTE*>(at);
        av::StreamSpec spec;
        if (!SpecOf(stream, spec)) return false;
        specs.push_back(spec);
        at += length;
    }
    return true;
}

// Copies one packet into a buffer from the pin's allocator, behind an optional header, and sends
// it. The sample is released on each path after it was obtained, since the pin's receiver takes
// its own reference if it needs one. A packet that doesn't fit is refused rather than cut short.
HRESULT DeliverPacket(CBaseOutputPin& pin, const uint8_t* header, size_t header_size, const av::Packet& packet) {
    IMediaSample* sample = nullptr;
    HRESULT hr = pin.GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr) || !sample) return FAILED(hr) ? hr : E_FAIL;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const size_t total = header_size + packet.data.size();
    if (!data || size_t(sample->GetSize()) < total) {
        sample->Release();
        return E_OUTOFMEMORY;
    }
    if (header_size) std::memcpy(data, header, header_size);
    if (!packet.data.empty()) std::memcpy(data + header_size, packet.data.data(), packet.data.size());
    sample->SetActualDataLength(LONG(total));
    // The sample carries the presentation time. The decoding time has no place in a media sample,
    // which is why the multiplexer puts it into its own header.
    REFERENCE_TIME start = packet.pts, stop = packet.pts + packet.duration;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(packet.key ? TRUE : FALSE);
    hr = pin.Deliver(sample);
    sample->Release();
    return hr;
}

// Stops at the first result other than S_OK and hands it back, so S_FALSE from downstream reaches
// the sender and the remaining packets aren't sent. An empty list is a success: an encoder may
// take input without giving a packet yet.
HRESULT DeliverAll(CBaseOutputPin& pin, const std::vector<av::Packet>& packets) {
    for (const av::Packet& packet : packets) {
        const HRESULT hr = DeliverPacket(pin, nullptr, 0, packet);
        if (hr != S_OK) return hr;
    }
    return S_OK;
}

// What an encoder still holds goes out before the end of its stream.
template <class Encoder>
void DeliverRest(Encoder& encoder, CBaseOutputPin& pin) {
    std::vector<av::Packet> packets;
    encoder.Flush(packets);
    DeliverAll(pin, packets);
}

// ---- The video encoder ----------------------------------------------------------------------------------

// The encoder's settings: the whole record through its own interface, or the bit rate alone as
// parameter 1 of the parameter interface.
constexpr LONG kBitRateParam = 1;

// Codes uncompressed pictures as MPEG-4 video. The settings record is the one source for both
// settings interfaces and is turned into encoder parameters each time OpenEncoder runs.
class DivxEncoder final : public CTransformFilter, public IGetSetParam, public divx::IDivxEncoderSettings {
public:
    DivxEncoder(IUnknown* outer, HRESULT*) : CTransformFilter("DivX Encoder", outer, CLSID_DivxEncoder) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IGetSetParam::kIid) return GetInterface(static_cast<IGetSetParam*>(this), object);
        if (iid == divx::IDivxEncoderSettings::kIid)
            return GetInterface(static_cast<divx::IDivxEncoderSettings*>(this), object);
        return CTransformFilter::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT SetParam(LONG id, LONG value) override {
        if (id != kBitRateParam) return E_INVALIDARG;
        // Zero is refused here, though a whole record may carry it to leave the rate to
        // OpenEncoder.
        if (value < 8000 || value > 50000000) return E_INVALIDARG;
        CAutoLock lock(&m_csFilter);
        // The output type was made from an encoder opened with the present settings, so they stay
        // fixed while the output is connected.
        if (m_pOutput && m_pOutput->IsConnected()) return VFW_E_ALREADY_CONNECTED;
        _settings.SetInt(divx::kBitRate, value);
        return S_OK;
    }
    HRESULT GetParam(LONG id, LONG* value) override {
        if (!value) return E_POINTER;
        if (id != kBitRateParam) return E_INVALIDARG;
        CAutoLock lock(&m_csFilter);
        *value = _settings.Int(divx::kBitRate);
        return S_OK;
    }

    HRESULT GetRecordSize(LONG* bytes) override {
        if (!bytes) return E_POINTER;
        *bytes = divx::kRecordBytes;
        return S_OK;
    }
    HRESULT GetSettings(BYTE* record, LONG size) override {
        if (!record) return E_POINTER;
        // A larger buffer is fine for reading, as only the record's own bytes are written.
        // SetSettings, by contrast, insists on the exact size.
        if (size < divx::kRecordBytes) return E_INVALIDARG;
        CAutoLock lock(&m_csFilter);
        std::memcpy(record, _settings.Bytes(), divx::kRecordBytes);
        return S_OK;
    }
    HRESULT SetSettings(const BYTE* record, LONG size) override {
        if (!record) return E_POINTER;
        if (size != divx::kRecordBytes) return E_INVALIDARG;
        // The bytes go into a local record and are tested there first, so a refused record leaves
        // the current settings as they were.
        divx::Record r;
        std::memcpy(r.Bytes(), record, divx::kRecordBytes);
        if (!Holdable(r)) return E_INVALIDARG;
        CAutoLock lock(&m_csFilter);
        if (m_pOutput && m_pOutput->IsConnected()) return VFW_E_ALREADY_CONNECTED;
        _settings = r;
        return S_OK;
    }

    HRESULT CheckInputType(const CMediaType* mt) override {
        av::PixelLayout layout;
        if (!mt || !PixelLayoutOf(*mt, layout)) return VFW_E_TYPE_NOT_ACCEPTED;
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
        const LONG height = std::abs(info->bmiHeader.biHeight);
        // Width and height must be even because the coded colour planes have half the picture's
        // size in each direction.
        return info->bmiHeader.biWidth > 0 && height > 0 && info->bmiHeader.biWidth % 2 == 0 && height % 2 == 0
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        if (FAILED(CheckInputType(in)) || !out) return VFW_E_TYPE_NOT_ACCEPTED;
        av::StreamSpec spec;
        return SpecOf(*out, spec) && spec.video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
        // The encoder has to be open before its type can be given, since the format block is built
        // from the description the opened encoder reports. Pictures it can't take thus already
        // fail here, while connecting, and not only when the graph runs.
        if (!OpenEncoder()) return E_FAIL;
        VideoType(_encoder.Spec(), *mt);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        // Relies on the description left by the OpenEncoder call in GetMediaType.
        const av::StreamSpec spec = _encoder.Spec();
        // Two bytes per pixel and 64 KiB on top, more than an uncompressed 4:2:0 picture needs.
        // For 720x576 that is 829440 + 65536 = 894976 bytes.
        return SetBuffersAtLeast(allocator, request, 2, LONG(spec.width * spec.height * 2 + 65536));
    }
    HRESULT StartStreaming() override { return OpenEncoder() ? S_OK : E_FAIL; }

    HRESULT Receive(IMediaSample* sample) override {
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data) return E_POINTER;
        const av::Picture picture = PictureOf(m_pInput->CurrentMediaType(), data, sample->GetActualDataLength());
        REFERENCE_TIME start = 0, stop = 0;
        sample->GetTime(&start, &stop);
        // One picture in doesn't mean one packet out: the list may come back empty, and
        // DeliverRest collects at the end what the encoder still holds.
        std::vector<av::Packet> packets;
        if (!_encoder.Encode(picture, start, packets)) {
            NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
            return E_FAIL;
        }
        return DeliverAll(*m_pOutput, packets);
    }
    HRESULT EndOfStream() override {
        DeliverRest(_encoder, *m_pOutput);
        return CTransformFilter::EndOfStream();
    }

private:
    // Sets just these two values; the other fields stay as the Record constructor leaves them.
    static divx::Record DefaultSettings() {
        divx::Record record;
        record.SetDouble(divx::kRateCompression, 0.5);
        record.SetDouble(divx::kRateBlur, 0.5);
        return record;
    }
    // Whether the encoder can code with these values.
    static bool Holdable(const divx::Record& r) {
        // A value that is not a number fails both comparisons and is refused as well.
        auto fraction = [](double v) { return v >= 0 && v <= 1; };
        // Zero means that no rate is set.
        auto rate = [](int32_t v) { return v == 0 || (v >= 8000 && v <= 50000000); };
        const int32_t bit_rate = r.Int(divx::kBitRate), peak = r.Int(divx::kPeakBitRate);
        const int32_t buffer = r.Int(divx::kBufferBits), initial = r.Int(divx::kInitialBufferBits);
        const int32_t min_key = r.Int(divx::kMinKeyDistance), max_key = r.Int(divx::kMaxKeyDistance);
        const int32_t profile = r.Int(divx::kProfile);
        // The values also have to agree with each other. A peak rate and a buffer size come
        // together or not at all, so a peak of 8000000 with a buffer of 0 is refused. The initial
        // fill can't exceed the buffer, nor the bit rate a peak that is set. A largest key
        // distance of 0 lifts the comparison with the smallest one.
        return fraction(r.Double(divx::kRateCompression)) && fraction(r.Double(divx::kRateBlur)) && min_key >= 0 &&
               max_key >= 0 && (max_key == 0 || min_key <= max_key) && rate(bit_rate) && rate(peak) &&
               buffer >= 0 && initial >= 0 && initial <= buffer && (peak > 0) == (buffer > 0) &&
               (peak == 0 || bit_rate <= peak) && r.Int(divx::kMaxWidth) >= 0 && r.Int(divx::kMaxHeight) >= 0 &&
               r.Int(divx::kEffort) >= 0 && (profile == 0 || (profile >= 4 && profile <= 6));
    }

    // Without a rate set, the encoder's own: that of the frame size's class of player.
    bool OpenEncoder() {
        const CMediaType& mt = m_pInput->CurrentMediaType();
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
        av::StreamSpec spec;
        spec.video = true;
        spec.codec = "mpeg4";
        spec.width = info->bmiHeader.biWidth;
        spec.height = std::abs(info->bmiHeader.biHeight);
        // Without a usable frame time, 400000 units of 100 ns are assumed: 40 ms, or 25 pictures a
        // second.
        spec.frame_duration = info->AvgTimePerFrame > 0 ? info->AvgTimePerFrame : 400000;
        const divx::Record& s = _settings;
        const int32_t max_width = s.Int(divx::kMaxWidth), max_height = s.Int(divx::kMaxHeight);
        // A limit of zero means none. Each side is compared on its own, so a limit of 720x576
        // refuses 576x720 although the area is the same.
        if ((max_width > 0 && spec.width > max_width) || (max_height > 0 && spec.height > max_height)) {
            TracePrintf("DivX Encoder - %dx%d pictures are larger than the player class takes (%dx%d)\n", spec.width,
                        spec.height, max_width, max_height);
            return false;
        }
        // The area is computed in 64 bits so that large sides can't overflow. The default rate
        // goes by area, not shape: 640x480 has 307200 pixels, more than 352x288 and fewer than
        // 720x576, and gets 4000000 bit/s; 1280x720 gets 8000000.
        const int64_t area = int64_t(spec.width) * spec.height;
        const int32_t bit_rate = s.Int(divx::kBitRate);
        spec.bit_rate = bit_rate > 0            ? bit_rate
                        : area <= 176 * 144 ? 128000
                        : area <= 352 * 288 ? 768000
                        : area <= 720 * 576 ? 4000000
                                            : 8000000;
        const int32_t profile = s.Int(divx::kProfile);
        av::VideoTuning& tuning = spec.tuning;
        tuning.peak_bit_rate = s.Int(divx::kPeakBitRate);
        tuning.buffer_bits = s.Int(divx::kBufferBits);
        tuning.initial_buffer_bits = s.Int(divx::kInitialBufferBits);
        tuning.min_key_distance = s.Int(divx::kMinKeyDistance);
        tuning.max_key_distance = s.Int(divx::kMaxKeyDistance);
        tuning.rate_compression = s.Double(divx::kRateCompression);
        tuning.rate_blur = s.Double(divx::kRateBlur);
        tuning.motion_effort = s.Int(divx::kEffort);
        // Interlaced coding must be asked for and, when a profile is chosen, also be allowed by
        // that profile's flags.
        tuning.interlaced = s.Int(divx::kInterlaced) != 0 &&
                            (profile == 0 || (s.Int(divx::kProfileFlags) & divx::kInterlaceAllowed));
        // The classes announce the Advanced Simple profile at the level of their largest picture.
        if (profile != 0) {
            tuning.profile = av::VideoTuning::kAdvancedSimpleProfile;
            // Profile 4 becomes level 1, 5 becomes level 3 and 6 becomes level 5. Holdable lets no
            // other value but 0 through SetSettings, so the last branch stands for 6.
            tuning.level = profile == 4 ? 1 : profile == 5 ? 3 : 5;
        }
        std::string error;
        if (!_encoder.Open(spec, true, error)) {
            TracePrintf("DivX Encoder - %s\n", error.c_str());
            return false;
        }
        return true;
    }

    av::VideoEncoder _encoder;
    divx::Record _settings = DefaultSettings();
};

// ---- The audio encoder ----------------------------------------------------------------------------------

class AudioEncoder final : public CTransformFilter, public IMpeg4AudEnc {
public:
    AudioEncoder(IUnknown* outer, HRESULT*)
        : CTransformFilter("Talverne Mpeg4 Audio Encoder", outer, CLSID_Mpeg4AudioEncoder) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IMpeg4AudEnc::kIid) return GetInterface(static_cast<IMpeg4AudEnc*>(this), object);
        return CTransformFilter::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT SetBitRate(LONG value) override { return Set(_bit_rate, value, 8000, 512000); }
    HRESULT GetBitRate(LONG* value) override { return Get(_bit_rate, value); }
    HRESULT SetChannels(LONG value) override { return Set(_channels, value, 1, 2); }
    HRESULT GetChannels(LONG* value) override { return Get(_channels, value); }
    HRESULT SetSampleRate(LONG value) override { return Set(_sample_rate, value, 8000, 96000); }
    HRESULT GetSampleRate(LONG* value) override { return Get(_sample_rate, value); }
    HRESULT SetBlockAlign(LONG value) override { return Set(_block_align, value, 1, 65535); }
    HRESULT GetBlockAlign(LONG* value) override { return Get(_block_align, value); }
    // The encoder takes 16-bit sound only.
    HRESULT SetBitsPerSample(LONG value) override { return value == 16 ? S_OK : E_INVALIDARG; }
    HRESULT GetBitsPerSample(LONG* value) override {
        LONG bits = 16;
        return Get(bits, value);
    }
    // Follows from the bit rate.
    HRESULT SetAvgBytesPerSec(LONG value) override { return Set(_bit_rate, value * 8, 8000, 512000); }
    HRESULT GetAvgBytesPerSec(LONG* value) override {
        if (!value) return E_POINTER;
        CAutoLock lock(&m_csFilter);
        *value = _bit_rate / 8;
        return S_OK;
    }

    HRESULT CheckInputType(const CMediaType* mt) override {
        if (!mt || !IsPcm16(*mt)) return VFW_E_TYPE_NOT_ACCEPTED;
        CAutoLock lock(&m_csFilter);
        // The input must have the channel count already set. With the default of 2, mono sound is
        // refused until SetChannels(1) has been called. The sample rate isn't compared, as
        // OpenEncoder gives the encoder both the input's rate and the wanted one.
        return reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat)->nChannels == _channels ? S_OK
                                                                                            : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        if (FAILED(CheckInputType(in)) || !out) return VFW_E_TYPE_NOT_ACCEPTED;
        av::StreamSpec spec;
        return SpecOf(*out, spec) && !spec.video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
        // Opened here for the type's sake: AudioType needs the extradata and rates that the opened
        // encoder reports.
        if (!OpenEncoder()) return E_FAIL;
        AudioType(_encoder.Spec(), *mt);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        // An AAC frame takes at most 768 bytes per channel, so 16384 bytes leave ample room for
        // one or two channels.
        return SetBuffersAtLeast(allocator, request, 8, 16384);
    }
    HRESULT StartStreaming() override { return OpenEncoder() ? S_OK : E_FAIL; }

    HRESULT Receive(IMediaSample* sample) override {
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data) return E_POINTER;
        REFERENCE_TIME start = 0, stop = 0;
        sample->GetTime(&start, &stop);
        std::vector<av::Packet> packets;
        // A negative length counts as zero, since the conversion to size_t would otherwise turn it
        // into a huge one.
        if (!_encoder.Encode(data, size_t(std::max<LONG>(0, sample->GetActualDataLength())), start, packets)) {
            NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
            return E_FAIL;
        }
        return DeliverAll(*m_pOutput, packets);
    }
    HRESULT EndOfStream() override {
        DeliverRest(_encoder, *m_pOutput);
        return CTransformFilter::EndOfStream();
    }

private:
    // Shared by the setters: the range is tested first, so a bad value gives E_INVALIDARG even
    // while connected. The connected input was accepted on the strength of these values, which is
    // why they are then locked.
    HRESULT Set(LONG& field, LONG value, LONG low, LONG high) {
        CAutoLock lock(&m_csFilter);
        if (value < low || value > high) return E_INVALIDARG;
        if (m_pInput && m_pInput->IsConnected()) return VFW_E_ALREADY_CONNECTED;
        field = value;
        return S_OK;
    }
    HRESULT Get(LONG field, LONG* value) {
        if (!value) return E_POINTER;
        *value = field;
        return S_OK;
    }
    // Opens the encoder with the wanted output format on one side and the connected input's real
    // rate and channel count on the other. GetMediaType calls it while connecting and
    // StartStreaming again for each run.
    bool OpenEncoder() {
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(m_pInput->CurrentMediaType().pbFormat);
        av::StreamSpec spec;
        spec.video = false;
        spec.codec = "aac";
        spec.channels = int32_t(_channels);
        spec.sample_rate = int32_t(_sample_rate);
        spec.bit_rate = int32_t(_bit_rate);
        std::string error;
        if (!_encoder.Open(spec, int32_t(wave->nSamplesPerSec), wave->nChannels, true, error)) {
            TracePrintf("Talverne Mpeg4 Audio Encoder - %s\n", error.c_str());
            return false;
        }
        return true;
    }

    LONG _bit_rate = 128000;
    LONG _channels = 2;
    LONG _sample_rate = 44100;
    LONG _block_align = 1;
    av::AudioEncoder _encoder;
};

// ---- The multiplexer ------------------------------------------------------------------------------------

class Mux;

// One of the multiplexer's two inputs. It holds no data itself: samples and the end of the stream
// go to the Mux under the pin's index, 0 for video and 1 for sound.
class MuxInput final : public CBaseInputPin {
public:
    MuxInput(Mux* mux, CCritSec* lock, int index, const char16_t* name, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override {
        av::StreamSpec spec;
        // Index 0 takes only the coded video type and index 1 only the coded sound type, so the
        // index also tells the kind.
        return mt && SpecOf(*mt, spec) && spec.video == (_index == 0) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0) return E_INVALIDARG;
        if (position > 0) return VFW_S_NO_MORE_ITEMS;
        *mt = CMediaType(_index == 0 ? &MEDIATYPE_Video : &MEDIATYPE_Audio);
        return S_OK;
    }
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    // Receive sends data downstream on the caller's thread and may wait there for a buffer.
    HRESULT ReceiveCanBlock() override { return S_OK; }

private:
    Mux* _mux;
    int _index;
};

// The multiplexer's output. Its type is assembled from the inputs' types at the time it is asked
// for, so the inputs have to be connected first.
class MuxOutput final : public CBaseOutputPin {
public:
    MuxOutput(Mux* mux, CCritSec* lock, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        // A buffer must hold a frame header and a whole coded frame; DeliverPacket refuses a frame
        // that doesn't fit.
        return SetBuffersAtLeast(allocator, request, 8, 2 * 1024 * 1024);
    }

private:
    Mux* _mux;
};

// Interleaves the coded video (input 0) and sound (input 1) in decoding order into one stream.
class Mux final : public CBaseFilter {
public:
    Mux(IUnknown* outer, HRESULT* hr)
        : CBaseFilter("Talverne Mpeg4 Mux", outer, &_lock, CLSID_Mpeg4Mux, hr),
          _video(this, &_lock, 0, u"Video", hr),
          _audio(this, &_lock, 1, u"Audio", hr),
          _output(this, &_lock, hr) {}

    int GetPinCount() override { return 3; }
    // The pins are members and live as long as the filter, so plain pointers to them are handed
    // out.
    CBasePin* GetPin(int index) override {
        switch (index) {
            case 0: return &_video;
            case 1: return &_audio;
            case 2: return &_output;
            default: return nullptr;
        }
    }
    HRESULT Pause() override {
        CAutoLock lock(&_lock);
        // Only a start from the stopped state resets the queues. A pause while running keeps the
        // frames that are waiting. The reset comes before the base class's Pause, which makes the
        // pins active and lets new samples in.
        if (m_State == State_Stopped) {
            std::lock_guard hold(_queue_lock);
            for (auto& queue : _queues) queue.clear();
            _ended[0] = _ended[1] = false;
            _done = false;
        }
        return CBaseFilter::Pause();
    }

    // The connected inputs' types, in input order.
    std::vector<CMediaType> InputTypes() {
        std::vector<CMediaType> types;
        if (_video.IsConnected()) types.push_back(_video.CurrentMediaType());
        if (_audio.IsConnected()) types.push_back(_audio.CurrentMediaType());
        return types;
    }

    HRESULT Add(int input, IMediaSample* sample) {
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data) return E_POINTER;
        av::Packet packet;
        // The bytes are copied because a packet may wait in its queue for the other input, while
        // the sample's buffer has to go back to the encoder's allocator.
        packet.data.assign(data, data + std::max<LONG>(0, sample->GetActualDataLength()));
        REFERENCE_TIME start = 0, stop = 0;
        sample->GetTime(&start, &stop);
        // A media sample has only one start time, so it serves as both presentation and decoding
        // time.
        packet.pts = packet.dts = start;
        // A missing or reversed stop time gives a duration of zero, not a negative one.
        packet.duration = std::max<REFERENCE_TIME>(0, stop - start);
        packet.key = sample->IsSyncPoint() == S_OK;
        // The two inputs may be fed by different threads. The lock is kept through Emit, so
        // picking, sending and removing a frame is one step and the output keeps its order.
        std::lock_guard hold(_queue_lock);
        _queues[input].push_back(std::move(packet));
        return Emit(false);
    }

    void End(int input) {
        std::lock_guard hold(_queue_lock);
        _ended[input] = true;
        // An input that has ended no longer holds the other one back, so frames that waited for it
        // can go out now.
        Emit(false);
        // An input that isn't connected counts as ended, so a stream with only video or only sound
        // also comes to its end.
        const bool all = (_ended[0] || !_video.IsConnected()) && (_ended[1] || !_audio.IsConnected());
        // _done lets the end of the stream go downstream only once per run, even if an input
        // reports its end twice.
        if (all && !_done) {
            Emit(true);
            _done = true;
            _output.DeliverEndOfStream();
        }
    }

private:
    // Sends the earliest queued frame while every live input has one waiting (all of them at the end).
    HRESULT Emit(bool draining) {
        const bool connected[2] = {bool(_video.IsConnected()), bool(_audio.IsConnected())};
        for (;;) {
            int pick = -1;
            for (int i = 0; i < 2; ++i) {
                if (!connected[i]) continue;
                if (_queues[i].empty()) {
                    // The missing frame could turn out to be earlier than the one waiting on the
                    // other input, so nothing is sent until it arrives or that input ends.
                    if (!_ended[i] && !draining) return S_OK;
                    continue;
                }
                // With equal times the video frame goes first, because only a strictly smaller
                // time replaces the pick. With video waiting at 400000 and sound at 213333, the
                // sound goes first.
                if (pick < 0 || _queues[i].front().dts < _queues[pick].front().dts) pick = i;
            }
            if (pick < 0) return S_OK;
            // Stream numbers count connected inputs only.
            const int stream = pick == 1 && connected[0] ? 1 : 0;
            uint8_t header[kFrameHeader] = {};
            const av::Packet& packet = _queues[pick].front();
            header[0] = uint8_t(stream);
            header[1] = packet.key ? 1 : 0;
            Put64(header + 4, packet.pts);
            Put64(header + 12, packet.dts);
            Put64(header + 20, packet.duration);
            const HRESULT hr = DeliverPacket(_output, header, sizeof(header), packet);
            // The packet is a reference into the queue, so it may be removed only after it was
            // sent. It is removed even if sending failed, and isn't offered again.
            _queues[pick].pop_front();
            if (hr != S_OK) return hr;
        }
    }

    CCritSec _lock;
    MuxInput _video;
    MuxInput _audio;
    MuxOutput _output;
    std::mutex _queue_lock;
    std::deque<av::Packet> _queues[2];
    bool _ended[2] = {false, false};
    bool _done = false;
};

MuxInput::MuxInput(Mux* mux, CCritSec* lock, int index, const char16_t* name, HRESULT* hr)
    : CBaseInputPin("mpeg4 mux input", mux, lock, hr, reinterpret_cast<LPCWSTR>(name)), _mux(mux), _index(index) {}

HRESULT MuxInput::Receive(IMediaSample* sample) {
    // The base class checks that the pin is streaming and accepts the sample. S_FALSE, for
    // instance during a flush, is passed back without queueing anything.
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    return _mux->Add(_index, sample);
}

HRESULT MuxInput::EndOfStream() {
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    _mux->End(_index);
    return S_OK;
}

MuxOutput::MuxOutput(Mux* mux, CCritSec* lock, HRESULT* hr)
    : CBaseOutputPin("mpeg4 mux output", mux, lock, hr, reinterpret_cast<LPCWSTR>(u"Output")), _mux(mux) {}

HRESULT MuxOutput::CheckMediaType(const CMediaType* mt) {
    std::vector<av::StreamSpec> specs;
    return mt && InterleavedSpecs(*mt, specs) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT MuxOutput::GetMediaType(int position, CMediaType* mt) {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    const std::vector<CMediaType> inputs = _mux->InputTypes();
    // With no input connected there is nothing to describe, so no type is offered.
    if (inputs.empty()) return VFW_S_NO_MORE_ITEMS;
    InterleavedType(inputs, *mt);
    return S_OK;
}

// ---- The file writer ------------------------------------------------------------------------------------

class FileWriter;

class WriterInput final : public CBaseInputPin {
public:
    WriterInput(FileWriter* writer, CCritSec* lock, HRESULT* hr);
    HRESULT CheckMediaType(const CMediaType* mt) override {
        std::vector<av::StreamSpec> specs;
        av::StreamSpec spec;
        // Takes either one coded stream directly from an encoder or the multiplexer's interleaved
        // stream. FileWriter::OpenFile makes the same distinction again.
        return mt && (SpecOf(*mt, spec) || InterleavedSpecs(*mt, specs)) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT Receive(IMediaSample* sample) override;
    HRESULT EndOfStream() override;
    HRESULT ReceiveCanBlock() override { return S_OK; }

private:
    FileWriter* _writer;
};

// Writes the incoming stream to an MP4 file. The file is opened with the first sample, or at the
// end of the stream if none came, and completed in End; Stop and the destructor close one that is
// still open. _write guards the muxer and the run's flags against the streaming thread, while
// _lock guards the filter's state and path.
class FileWriter final : public CBaseFilter, public IFileSinkFilter {
public:
    FileWriter(IUnknown* outer, HRESULT* hr)
        : CBaseFilter("Talverne MPEG4 File Writer", outer, &_lock, CLSID_Mpeg4FileWriter, hr), _input(this, &_lock, hr) {}
    ~FileWriter() override { CloseFile(); }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IFileSinkFilter::kIid) return GetInterface(static_cast<IFileSinkFilter*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? &_input : nullptr; }
    // Marks the filter as the end of a chain, so the graph waits for its EC_COMPLETE before
    // reporting that the whole graph is done.
    ULONG GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

    HRESULT SetFileName(LPCOLESTR file, const AM_MEDIA_TYPE*) override {
        if (!file || !*file) return E_POINTER;
        CAutoLock lock(&_lock);
        // The path is read when the file is opened during a run, so it may change only while
        // stopped.
        if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
        _path = Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(file)));
        return S_OK;
    }
    HRESULT GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* mt) override {
        if (!file) return E_POINTER;
        CAutoLock lock(&_lock);
        *file = nullptr;
        if (mt) std::memset(mt, 0, sizeof(*mt));
        if (_path.empty()) return E_FAIL;
        // The string is newly allocated with the COM task allocator, and the caller has to free
        // it.
        return AMGetWideString(reinterpret_cast<LPCWSTR>(Utf8ToUtf16(_path).c_str()), file);
    }

    HRESULT Pause() override {
        CAutoLock lock(&_lock);
        if (m_State == State_Stopped) {
            // Starting without a file name fails here, before any sample arrives. Pausing a
            // running graph skips this block and goes on with the same file.
            if (_path.empty()) return E_FAIL;
            std::lock_guard hold(_write);
            _failed = _finished = false;
        }
        return CBaseFilter::Pause();
    }
    HRESULT Stop() override {
        CAutoLock lock(&_lock);
        CloseFile();
        return CBaseFilter::Stop();
    }

    HRESULT Write(IMediaSample* sample) {
        std::lock_guard hold(_write);
        // After a failure upstream gets an error; after a regular end S_FALSE tells it that no
        // more data is wanted.
        if (_failed || _finished) return _failed ? E_FAIL : S_FALSE;
        // OpenFile also sets _interleaved, so it has to run before the sample's bytes are
        // interpreted.
        if (!_muxer.IsOpen() && !OpenFile()) return Fail();
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data) return E_POINTER;
        const size_t length = size_t(std::max<LONG>(0, sample->GetActualDataLength()));
        av::Packet packet;
        int stream = 0;
        if (_interleaved) {
            // Shorter than the frame header means it can't be a frame from the multiplexer. A
            // sample of exactly 28 bytes passes and gives an empty packet.
            if (length < kFrameHeader) return Fail();
            stream = data[0];
            packet.key = data[1] != 0;
            packet.pts = Get64(data + 4);
            packet.dts = Get64(data + 12);
            packet.duration = Get64(data + 20);
            packet.data.assign(data + kFrameHeader, data + length);
        } else {
            REFERENCE_TIME start = 0, stop = 0;
            sample->GetTime(&start, &stop);
            packet.pts = packet.dts = start;
            packet.duration = std::max<REFERENCE_TIME>(0, stop - start);
            packet.key = sample->IsSyncPoint() == S_OK;
            packet.data.assign(data, data + length);
        }
        if (!_muxer.Write(stream, packet)) return Fail();
        return S_OK;
    }

    void End() {
        bool ok;
        {
            std::lock_guard hold(_write);
            // A second end of stream in the same run neither closes the file nor sends the events
            // again.
            if (_finished) return;
            // If no sample came at all, the file is opened here so that it can still be completed
            // with its streams described.
            if (!_muxer.IsOpen() && !_failed) OpenFile();
            _finished = true;
            std::string error;
            // After a failure Close isn't called here; a muxer that is still open is then closed
            // by CloseFile.
            ok = !_failed && _muxer.IsOpen() && _muxer.Close(error);
            if (!ok) TracePrintf("Talverne MPEG4 File Writer - can't finish %s %s\n", _path.c_str(), error.c_str());
        }
        // The events are sent after _write is released. EC_COMPLETE follows even after an error,
        // so that a graph waiting for this renderer doesn't wait forever.
        if (!ok) NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
        NotifyEvent(EC_COMPLETE, S_OK, 0);
    }

private:
    bool OpenFile() {
        std::vector<av::StreamSpec> specs;
        const CMediaType& mt = _input.CurrentMediaType();
        av::StreamSpec spec;
        // Remembered for the whole file, since it decides whether Write looks for a frame header.
        // A failed attempt leaves no stray entries that matter: a type with the interleaved major
        // type is refused by SpecOf as well.
        _interleaved = InterleavedSpecs(mt, specs);
        if (!_interleaved) {
            if (!SpecOf(mt, spec)) return false;
            specs.push_back(spec);
        }
        std::string error;
        if (!_muxer.Open(_path, "mp4", specs, {}, error)) {
            TracePrintf("Talverne MPEG4 File Writer - %s\n", error.c_str());
            return false;
        }
        return true;
    }
    // Called by Write with _write held. Setting _failed makes later samples return at once, so the
    // abort is reported only once per run from here.
    HRESULT Fail() {
        _failed = true;
        NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
        return E_FAIL;
    }
    // Takes _write, so it waits for a sample that is just being written. An error while closing
    // isn't reported, since the run was stopped or the filter is going away.
    void CloseFile() {
        std::lock_guard hold(_write);
        if (_muxer.IsOpen()) {
            std::string error;
            _muxer.Close(error);
        }
    }

    CCritSec _lock;
    WriterInput _input;
    std::string _path;
    std::mutex _write;
    av::Muxer _muxer;
    bool _interleaved = false;
    bool _failed = false;
    bool _finished = false;
};

WriterInput::WriterInput(FileWriter* writer, CCritSec* lock, HRESULT* hr)
    : CBaseInputPin("mpeg4 file writer input", writer, lock, hr, reinterpret_cast<LPCWSTR>(u"Input")),
      _writer(writer) {}

HRESULT WriterInput::Receive(IMediaSample* sample) {
    const HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;
    return _writer->Write(sample);
}

HRESULT WriterInput::EndOfStream() {
    // CheckStreaming keeps an end of stream that arrives while the pin is stopped or flushing from
    // completing the file.
    const HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    _writer->End();
    return S_OK;
}

// ---- Modules --------------------------------------------------------------------------------------------

constexpr ClassEntry kDivxClasses[] = {{CLSID_DivxEncoder, "DivX Encoder", &CreateDivxEncoder}};
// The same classes without named entries. DivxGetClassObject needs a record to search, and
// kDivxModule needs that function's address, so this second record breaks the circle.
const ModuleRecord kDivxTable{"divxenc.ax", kDivxClasses, {}};

HRESULT DivxGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    return GetModuleClassObject(kDivxTable, clsid, iid, object);
}

const NamedEntry kDivxEntries[] = {{"DllGetClassObject", reinterpret_cast<FARPROC>(&DivxGetClassObject)}};
const ModuleRecord kDivxModule{"divxenc.ax", kDivxClasses, kDivxEntries};

constexpr ClassEntry kMpeg4Classes[] = {
    {CLSID_Mpeg4AudioEncoder, "Talverne Mpeg4 Audio Encoder", &CreateAudioEncoder},
    {CLSID_Mpeg4Mux, "Talverne Mpeg4 Mux", &CreateMux},
    {CLSID_Mpeg4FileWriter, "Talverne MPEG4 File Writer", &CreateFileWriter},
};
const ModuleRecord kMpeg4Module{"TlvnMpeg4.ax", kMpeg4Classes, {}};

}  // namespace

HRESULT CreateDivxEncoder(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<DivxEncoder>(outer, iid, object);
}
HRESULT CreateAudioEncoder(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<AudioEncoder>(outer, iid, object);
}
HRESULT CreateMux(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<Mux>(outer, iid, object);
}
HRESULT CreateFileWriter(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<FileWriter>(outer, iid, object);
}

const ModuleRecord& DivxEncoderModule() {
    return kDivxModule;
}
const ModuleRecord& Mpeg4Module() {
    return kMpeg4Module;
}

}  // namespace fw::mpeg4
