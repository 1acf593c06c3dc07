extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/graph/buffer_request.h"
#include "platform/graph/file_parser.h"
#include "platform/multimedia/asf_reader.h"
#include "platform/multimedia/picture_scaler.h"
#include "platform/object/utf.h"

// Windows Media files and recordings are read through libavformat, one output pin for each audio and
// video stream. Each pin has a demultiplexer of its own, used only on its own streaming thread, so a
// pin seeks and runs without waiting for the others.

namespace fw {
namespace {

// Set once per filter by the factory functions. It decides which types a pin offers, how large its
// buffers are and whether a decoder is opened at all.
enum class Output {
    kDecoded,     // uncompressed pictures and 16-bit PCM
    kCompressed,  // the stored MPEG video and audio
};

// The FFmpeg release functions take the address of a pointer so that they can clear it. The
// deleters here hand them the address of their own parameter, and unique_ptr clears its own copy.
struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ResamplerFree {
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

// Gives an opened demuxer whose streams have been probed, or null. The caller owns it, and
// dropping the pointer closes the file.
FormatPtr OpenFile(const std::string& path) {
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    // avformat_open_input frees the context itself when it fails, so ownership starts after its
    // success. From here a failed stream probe closes the file on return.
    FormatPtr owned(context);
    if (avformat_find_stream_info(context, nullptr) < 0)
        return nullptr;
    return owned;
}

// Rescales a count of ticks, each lasting base seconds, to 100 ns units. With a base of 1/90000,
// 45000 ticks are half a second and give 5,000,000.
REFERENCE_TIME ToReference(int64_t value, AVRational base) {
    return av_rescale_q(value, base, AVRational{1, int(UNITS)});
}

// The decoded picture layouts a pin offers, in order of preference.
struct PictureLayout {
    const GUID* subtype;
    AVPixelFormat format;
    // Bits per pixel. PictureType and WritePicture both derive the row length from it, so the
    // declared and the written size agree.
    WORD bits;
    DWORD compression;
    // True where the first row in memory is the lowest row of the picture, as in an RGB bitmap of
    // positive height.
    bool bottom_up;
};
// The index in this table is the position that GetMediaType is asked for, and the first entry is
// also what WritePicture falls back to.
const PictureLayout kPictures[] = {
    {&MEDIASUBTYPE_RGB32, AV_PIX_FMT_BGRA, 32, BI_RGB, true},
    {&MEDIASUBTYPE_RGB24, AV_PIX_FMT_BGR24, 24, BI_RGB, true},
    {&MEDIASUBTYPE_YUY2, AV_PIX_FMT_YUYV422, 16, MakeFourCC('Y', 'U', 'Y', '2'), false},
};

// The result points into kPictures and stays valid for the life of the program. It is null for a
// subtype outside the table, which is the normal case for sound and for compressed output.
const PictureLayout* PictureOf(const CMediaType& mt) {
    for (const PictureLayout& layout : kPictures)
        if (mt.subtype == *layout.subtype)
            return &layout;
    return nullptr;
}

// One output pin. The type methods work from the copied stream parameters alone. A run begins with
// OnThreadStartPlay, which opens or reuses the demuxer and seeks, and then FillBuffer is called
// for one sample after another. Sample times are relative to the position the run started from.
class AsfStream final : public CSourceStream {
public:
    // file_start is in AV_TIME_BASE units, or AV_NOPTS_VALUE to count from the stream's own start.
    // The probe stream is borrowed for the length of this call.
    AsfStream(CSource* filter, HRESULT* hr, const std::u16string& name, std::string path, int index,
              Output output, AVStream* probe, REFERENCE_TIME duration, int64_t file_start)
        : CSourceStream("asf output", hr, filter, name.c_str()),
          _path(std::move(path)),
          _index(index),
          _output(output),
          _seeking("asf seeking", this, &_seek_lock) {
        // The probe's demuxer is closed when Load returns, so the pin keeps a deep copy of the
        // parameters and no pointer into the probe.
        _parameters = avcodec_parameters_alloc();
        avcodec_parameters_copy(_parameters, probe->codecpar);
        _time_base = probe->time_base;
        // A recording's times count from the file's start, shared by all its streams, so that sound
        // that begins after the pictures keeps its place against them.
        _first = file_start != AV_NOPTS_VALUE      ? av_rescale_q(file_start, AV_TIME_BASE_Q, probe->time_base)
                 : probe->start_time != AV_NOPTS_VALUE ? probe->start_time
                                                       : 0;
        // An average rate with a zero numerator means that libavformat could not work it out, and
        // the stream's base rate then stands in.
        const AVRational rate = probe->avg_frame_rate.num ? probe->avg_frame_rate : probe->r_frame_rate;
        // At 30000/1001 pictures a second this is 10,000,000 * 1001 / 30000, cut to 333,666. A
        // stream with no known rate counts as 25 pictures a second, 400,000 units each.
        _frame_time = rate.num ? REFERENCE_TIME(double(UNITS) * rate.den / rate.num) : UNITS / 25;
        _seeking.SetDuration(duration);
    }
    ~AsfStream() override { avcodec_parameters_free(&_parameters); }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // Seeking is answered by the member object, so this interface has to be picked out before
        // the base class sees the query.
        if (iid == IMediaSeeking::kIid)
            return _seeking.NonDelegatingQueryInterface(iid, object);
        return CSourceStream::NonDelegatingQueryInterface(iid, object);
    }

    bool IsVideo() const { return _parameters->codec_type == AVMEDIA_TYPE_VIDEO; }

    // Types ------------------------------------------------------------------------------------

    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0)
            return E_INVALIDARG;
        mt->InitMediaType();
        // A compressed pin has a single type, the one the stream is stored in, while a decoded
        // video pin offers one for each row of kPictures.
        if (_output == Output::kCompressed)
            return position == 0 ? CompressedType(mt) : VFW_S_NO_MORE_ITEMS;
        if (IsVideo()) {
            if (position >= int(std::size(kPictures)))
                return VFW_S_NO_MORE_ITEMS;
            return PictureType(kPictures[position], mt);
        }
        return position == 0 ? PcmType(mt) : VFW_S_NO_MORE_ITEMS;
    }
    // Compares the proposal with each type the pin can offer, until GetMediaType returns something
    // other than S_OK. Major type, subtype and format type have to match; the contents of the
    // format block are not compared. The loop ends because each kind of pin has a last position.
    HRESULT CheckMediaType(const CMediaType* mt) override {
        for (int position = 0;; ++position) {
            CMediaType mine;
            if (GetMediaType(position, &mine) != S_OK)
                return E_FAIL;
            if (mine.majortype == mt->majortype && mine.subtype == mt->subtype &&
                mine.formattype == mt->formattype)
                return S_OK;
        }
    }
    HRESULT SetMediaType(const CMediaType* mt) override {
        const HRESULT hr = CSourceStream::SetMediaType(mt);
        // Looked up once when the type is agreed, so WritePicture does not have to compare GUIDs
        // for each picture.
        _picture = PictureOf(*mt);
        return hr;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        // Bytes for one sample. A 640 by 480 RGB32 picture needs 1,228,800, taken from the agreed
        // type's sample size. Stereo sound needs 16384 * 2 bytes * 2 channels = 65,536.
        LONG bytes = 0;
        if (_output == Output::kCompressed)
            bytes = 1 << 20;  // the largest packet a recording holds
        else if (IsVideo())
            bytes = LONG(m_mt.GetSampleSize());
        else
            bytes = LONG(kAudioBlockSamples * 2 * std::max(1, Channels()));
        return SetBuffersAtLeast(allocator, request, 4, bytes);
    }

    // Streaming --------------------------------------------------------------------------------

    HRESULT OnThreadStartPlay() override {
        // Both positions are copied under the lock because a seek can change them from another
        // thread. The lock is let go before the file is opened, so that slow work does not hold up
        // a seek call.
        REFERENCE_TIME start, stop;
        {
            CAutoLock lock(&_seek_lock);
            start = _seeking.Start();
            stop = _seeking.Stop();
        }
        // Must be set before the first sample is read, since StreamTime subtracts it from each
        // timestamp.
        _segment_start = start;
        _discontinuity = true;
        if (!OpenDemuxer())
            return E_FAIL;
        // Positions count from zero but the file's timestamps from _first, so that is added back.
        // With a time base of 1/1000, _first at 3000 and a start of 2 s, the target is 3000 + 2000
        // = 5000.
        const int64_t target = _first + av_rescale_q(start, AVRational{1, int(UNITS)}, _time_base);
        // The backward flag asks for a key frame at or before the target, as a decoder cannot
        // begin between key frames. What lies between that frame and the asked position comes out
        // with negative times, which FillBuffer deals with.
        av_seek_frame(_format.get(), _index, start > 0 ? target : _first, AVSEEK_FLAG_BACKWARD);
        // The decoder is kept from one run to the next. Without the flush it would still hold
        // frames from the old position, and after a drain it would take no more packets.
        if (_codec)
            avcodec_flush_buffers(_codec.get());
        _drained = false;
        // The segment goes downstream before any sample, because the times that follow are
        // measured from its start.
        return DeliverNewSegment(start, stop, 1.0);
    }

    // Fills one sample. S_FALSE means the end of the stream, reached either at the end of the file
    // or at the stop position. The loop writes into the same sample again when a decoded frame is
    // skipped.
    HRESULT FillBuffer(IMediaSample* sample) override {
        REFERENCE_TIME stop;
        {
            // The stop position is read afresh for each sample, so a change made during the run
            // counts from the next call.
            CAutoLock lock(&_seek_lock);
            stop = _seeking.Stop();
        }
        for (;;) {
            const HRESULT hr = _output == Output::kCompressed ? NextPacket(sample) : NextFrame(sample);
            if (hr != S_OK)
                return hr;
            REFERENCE_TIME start = 0, end = 0;
            sample->GetTime(&start, &end);
            // The sample's time is relative to the segment while stop is a position in the stream.
            // With a segment from 2 s and a stop at 5 s, a sample starting at 3 s ends the run.
            if (start + _segment_start >= stop)
                return S_FALSE;
            // Decoded frames wholly before the asked position are not sent.
            if (_output == Output::kDecoded && end <= 0)
                continue;
            // A sample that starts before the asked position but reaches past it is still sent,
            // marked as preroll. After a seek to 2 s, a picture lasting from 1.98 s to 2.02 s
            // starts at -200,000 and ends at 200,000.
            sample->SetPreroll(start < 0);
            sample->SetDiscontinuity(_discontinuity);
            // Cleared after a sample is really passed on. Frames skipped above leave it set, so
            // the mark lands on the first one delivered in the run.
            _discontinuity = false;
            return S_OK;
        }
    }

private:
    // Samples per channel that one decoded sound buffer has room for.
    static constexpr int kAudioBlockSamples = 16384;
    static constexpr WORD kWaveFormatDolbyAc3 = 0x2000;

    // Gives the seeking helper access to the private Restart.
    friend class RestartingSeeking<AsfStream>;
    using Seeking = RestartingSeeking<AsfStream>;

    void Restart() { RestartStream(*this); }

    // Can be 0 when the layout is unknown, so callers raise it to at least 1 before they use it as
    // a factor or divisor.
    int Channels() const { return _parameters->ch_layout.nb_channels; }

    // Describes the picture as WritePicture will lay it out. Width, height and row length have to
    // follow the same rules in both places, or the receiver would read the rows skewed.
    HRESULT PictureType(const PictureLayout& layout, CMediaType* mt) const {
        mt->SetType(&MEDIATYPE_Video);
        mt->SetSubtype(layout.subtype);
        mt->SetFormatType(&FORMAT_VideoInfo);
        auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
        if (!vih)
            return E_OUTOFMEMORY;
        *vih = VIDEOINFOHEADER{};
        vih->AvgTimePerFrame = _frame_time;
        BITMAPINFOHEADER& header = vih->bmiHeader;
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = _parameters->width;
        // For RGB a positive height declares rows stored from the bottom up, which is why those
        // layouts have bottom_up set.
        header.biHeight = _parameters->height;
        header.biPlanes = 1;
        header.biBitCount = layout.bits;
        header.biCompression = layout.compression;
        // Rows are padded to a multiple of four bytes. Ten RGB24 pixels take 30 bytes and are
        // stored in 32.
        header.biSizeImage = WIDTHBYTES(DWORD(header.biWidth) * layout.bits) * DWORD(header.biHeight);
        // Worked out in double because the product of bytes, 8 and UNITS exceeds 32 bits even for
        // small pictures. The lower bound of 1 keeps a zero frame time from dividing by zero. At
        // 25 pictures a second, 1,228,800 bytes give 245,760,000 bits.
        vih->dwBitRate = DWORD(double(header.biSizeImage) * 8 * UNITS / double(std::max<REFERENCE_TIME>(1, _frame_time)));
        mt->SetSampleSize(header.biSizeImage);
        mt->SetTemporalCompression(FALSE);
        return S_OK;
    }

    // Declares the stored sample rate. WriteSound sets its resampler up for the same rate, the
    // same clamped channel count and 16-bit samples, so the two must be changed together.
    HRESULT PcmType(CMediaType* mt) const {
        mt->SetType(&MEDIATYPE_Audio);
        mt->SetSubtype(&MEDIASUBTYPE_PCM);
        mt->SetFormatType(&FORMAT_WaveFormatEx);
        WAVEFORMATEX wave{};
        wave.wFormatTag = WAVE_FORMAT_PCM;
        wave.nChannels = WORD(std::clamp(Channels(), 1, 8));
        wave.nSamplesPerSec = DWORD(_parameters->sample_rate);
        wave.wBitsPerSample = 16;
        // Bytes for one sample of all channels: 4 for stereo, which at 44,100 samples a second
        // makes 176,400 bytes a second.
        wave.nBlockAlign = WORD(wave.nChannels * 2);
        wave.nAvgBytesPerSec = wave.nBlockAlign * wave.nSamplesPerSec;
        mt->SetSampleSize(wave.nBlockAlign);
        return mt->SetFormat(reinterpret_cast<BYTE*>(&wave), sizeof wave) ? S_OK : E_OUTOFMEMORY;
    }

    // The stored stream's own type: MPEG-1/2 video with its sequence header, MPEG audio or AC-3.
    HRESULT CompressedType(CMediaType* mt) const {
        const AVCodecID id = _parameters->codec_id;
        if (id == AV_CODEC_ID_MPEG2VIDEO || id == AV_CODEC_ID_MPEG1VIDEO) {
            const bool mpeg2 = id == AV_CODEC_ID_MPEG2VIDEO;
            mt->SetType(&MEDIATYPE_Video);
            mt->SetSubtype(mpeg2 ? &MEDIASUBTYPE_MPEG2_VIDEO : &MEDIASUBTYPE_MPEG1Payload);
            mt->SetFormatType(mpeg2 ? &FORMAT_MPEG2Video : &FORMAT_MPEGVideo);
            const size_t header_bytes = size_t(std::max(0, _parameters->extradata_size));
            // The sequence header starts inside the last, array-like member of the structure, so
            // its offset, not the structure's size, is where the copy below begins.
            const size_t fixed = mpeg2 ? offsetof(MPEG2VIDEOINFO, dwSequenceHeader) : offsetof(MPEG1VIDEOINFO, bSequenceHeader);
            // The block is at least as large as the whole structure. With no stored header, the
            // offset alone would give less than a reader of the structure may touch.
            BYTE* block = mt->AllocFormatBuffer(ULONG(std::max(fixed + header_bytes, mpeg2 ? sizeof(MPEG2VIDEOINFO) : sizeof(MPEG1VIDEOINFO))));
            if (!block)
                return E_OUTOFMEMORY;
            // Fields not assigned below, such as the source and target rectangles, are left at
            // zero.
            std::memset(block, 0, mt->FormatLength());
            BITMAPINFOHEADER* bitmap = nullptr;
            if (mpeg2) {
                auto* info = reinterpret_cast<MPEG2VIDEOINFO*>(block);
                info->hdr.AvgTimePerFrame = _frame_time;
                info->hdr.dwBitRate = DWORD(_parameters->bit_rate);
                const AVRational aspect = _parameters->sample_aspect_ratio;
                // Picture shape is the pixel count times the pixel shape. At 720 by 576 with 16:15
                // pixels this gives 11520 to 8640, which is 4:3. A part that is zero counts as 1,
                // so an unknown shape is treated as square pixels.
                info->hdr.dwPictAspectRatioX = DWORD(_parameters->width * (aspect.num ? aspect.num : 1));
                info->hdr.dwPictAspectRatioY = DWORD(_parameters->height * (aspect.den ? aspect.den : 1));
                info->cbSequenceHeader = DWORD(header_bytes);
                bitmap = &info->hdr.bmiHeader;
            } else {
                auto* info = reinterpret_cast<MPEG1VIDEOINFO*>(block);
                info->hdr.AvgTimePerFrame = _frame_time;
                info->hdr.dwBitRate = DWORD(_parameters->bit_rate);
                info->cbSequenceHeader = DWORD(header_bytes);
                bitmap = &info->hdr.bmiHeader;
            }
            if (header_bytes)
                std::memcpy(block + fixed, _parameters->extradata, header_bytes);
            bitmap->biSize = sizeof(BITMAPINFOHEADER);
            bitmap->biWidth = _parameters->width;
            bitmap->biHeight = _parameters->height;
            mt->SetTemporalCompression(TRUE);
            // Compressed pictures differ in length, and a sample size of 0 declares that.
            mt->SetSampleSize(0);
            return S_OK;
        }
        if (id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_AC3) {
            mt->SetType(&MEDIATYPE_Audio);
            mt->SetFormatType(&FORMAT_WaveFormatEx);
            mt->SetSampleSize(0);
            WAVEFORMATEX wave{};
            wave.nChannels = WORD(std::clamp(Channels(), 1, 8));
            wave.nSamplesPerSec = DWORD(_parameters->sample_rate);
            wave.nAvgBytesPerSec = DWORD(_parameters->bit_rate / 8);
            // Packets have no fixed length, so the smallest unit is declared as a single byte.
            wave.nBlockAlign = 1;
            if (id == AV_CODEC_ID_AC3) {
                mt->SetSubtype(&MEDIASUBTYPE_DOLBY_AC3);
                wave.wFormatTag = kWaveFormatDolbyAc3;
                return mt->SetFormat(reinterpret_cast<BYTE*>(&wave), sizeof wave) ? S_OK : E_OUTOFMEMORY;
            }
            mt->SetSubtype(&MEDIASUBTYPE_MPEG1AudioPayload);
            MPEG1WAVEFORMAT mpeg{};
            mpeg.wfx = wave;
            mpeg.wfx.wFormatTag = WAVE_FORMAT_MPEG;
            // By the rule for extended wave formats, this counts just the bytes that follow the
            // WAVEFORMATEX part.
            mpeg.wfx.cbSize = sizeof mpeg - sizeof(WAVEFORMATEX);
            // The layer is a bit flag, not a number, so layer 3 is written as 4.
            mpeg.fwHeadLayer = id == AV_CODEC_ID_MP1 ? 1 : id == AV_CODEC_ID_MP2 ? 2 : 4;
            mpeg.dwHeadBitrate = DWORD(_parameters->bit_rate);
            mpeg.fwHeadMode = wave.nChannels == 1 ? 8 : 1;
            mpeg.fwHeadFlags = 0x10;  // MPEG-1
            return mt->SetFormat(reinterpret_cast<BYTE*>(&mpeg), sizeof mpeg) ? S_OK : E_OUTOFMEMORY;
        }
        // Load takes this result as the sign that the stream gets no pin.
        return VFW_E_NO_TYPES;
    }

    // Called at the start of each run. The demuxer and the decoder are built when missing and kept
    // afterwards, so a restart after a seek costs no second probe of the file. A compressed pin
    // skips the decoder.
    bool OpenDemuxer() {
        if (!_format) {
            _format = OpenFile(_path);
            // The file is opened here a second time, after Load looked at it, so the stream index
            // is checked against what is there now.
            if (!_format || _index >= int(_format->nb_streams))
                return false;
            // Lets the demuxer skip packets of the other streams, which belong to other pins with
            // demuxers of their own.
            for (unsigned i = 0; i < _format->nb_streams; ++i)
                _format->streams[i]->discard = int(i) == _index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
            _packet.reset(av_packet_alloc());
            _frame.reset(av_frame_alloc());
        }
        if (_output == Output::kDecoded && !_codec) {
            const AVCodec* decoder = avcodec_find_decoder(_parameters->codec_id);
            AVCodecContext* context = decoder ? avcodec_alloc_context3(decoder) : nullptr;
            if (!context)
                return false;
            _codec.reset(context);
            // Decoding stays on this pin's streaming thread, with no worker threads in the
            // decoder.
            context->thread_count = 1;
            if (avcodec_parameters_to_context(context, _parameters) < 0 || avcodec_open2(context, decoder, nullptr) < 0) {
                // An allocated but unopened decoder must not stay behind, since the test above
                // would take it as ready on the next run.
                _codec.reset();
                return false;
            }
        }
        return _packet && _frame;
    }

    // Reads the next packet of this pin's stream; false at the end of the file.
    bool ReadPacket() {
        for (;;) {
            // Releases the previous packet's data, so that data is valid until the next call and
            // no longer. A read error is reported in the same way as the end of the file.
            av_packet_unref(_packet.get());
            if (av_read_frame(_format.get(), _packet.get()) < 0)
                return false;
            if (_packet->stream_index == _index)
                return true;
        }
    }

    // Converts a timestamp to a time within the segment, negative before the asked position. With
    // ticks of 1/1000, _first at 3000 and a segment from 2 s, stamp 5040 gives 20,400,000 -
    // 20,000,000 = 400,000, or 40 ms.
    REFERENCE_TIME StreamTime(int64_t timestamp) const {
        return ToReference(timestamp - _first, _time_base) - _segment_start;
    }

    // Copies one stored packet into the sample without decoding it. FillBuffer reads back the
    // times set here.
    HRESULT NextPacket(IMediaSample* sample) {
        if (!ReadPacket())
            return S_FALSE;
        // A packet that does not fit is an error rather than being cut short, as a truncated one
        // would not decode properly.
        if (_packet->size > sample->GetSize())
            return VFW_E_BUFFER_OVERFLOW;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::memcpy(data, _packet->data, size_t(_packet->size));
        sample->SetActualDataLength(_packet->size);
        // The presentation time is preferred, and the decoding time stands in where the container
        // stores no other.
        const int64_t stamp = _packet->pts != AV_NOPTS_VALUE ? _packet->pts : _packet->dts;
        if (stamp != AV_NOPTS_VALUE) {
            REFERENCE_TIME start = StreamTime(stamp);
            // Video without a stored duration lasts one frame time. Sound without one gets 0, and
            // is then sent below with a start time and no end.
            REFERENCE_TIME end = start + (_packet->duration > 0 ? ToReference(_packet->duration, _time_base)
                                                               : (IsVideo() ? _frame_time : 0));
            if (end > start)
                sample->SetTime(&start, &end);
            else
                sample->SetTime(&start, nullptr);
        } else {
            // Sample objects are used again, so times left from an earlier packet have to be
            // removed.
            sample->SetTime(nullptr, nullptr);
        }
        sample->SetSyncPoint((_packet->flags & AV_PKT_FLAG_KEY) != 0);
        return S_OK;
    }

    // Decodes until a frame comes out, then writes it into the sample.
    HRESULT NextFrame(IMediaSample* sample) {
        for (;;) {
            // The decoder is asked for output before it gets more input. One packet can yield
            // several frames, and taking them all first leaves it ready to accept the next packet.
            const int got = avcodec_receive_frame(_codec.get(), _frame.get());
            if (got == 0)
                return IsVideo() ? WritePicture(sample) : WriteSound(sample);
            if (got == AVERROR_EOF)
                return S_FALSE;
            if (got != AVERROR(EAGAIN))
                return S_FALSE;
            if (_drained)
                return S_FALSE;
            if (ReadPacket()) {
                // A damaged packet costs its picture, not the stream.
                avcodec_send_packet(_codec.get(), _packet.get());
            } else {
                // A null packet tells the decoder that the input has ended. Frames it still holds,
                // for instance for reordering, come out on later turns until it reports the end.
                avcodec_send_packet(_codec.get(), nullptr);
                _drained = true;
            }
        }
    }

    HRESULT WritePicture(IMediaSample* sample) {
        const PictureLayout& layout = _picture ? *_picture : kPictures[0];
        const int width = _frame->width, height = _frame->height;
        // A picture of another size than the stream's is not passed on.
        if (width != _parameters->width || height != _parameters->height)
            return NextFrame(sample);
        // The same rounding as for the image size in PictureType, so the rows fall where the
        // receiver expects them.
        const int stride = int(WIDTHBYTES(DWORD(width) * layout.bits));
        if (LONG(size_t(stride) * size_t(height)) > sample->GetSize())
            return VFW_E_BUFFER_OVERFLOW;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        PictureScaler::Planes from;
        // Copies the plane pointers and not the pixels, which still belong to _frame and are read
        // by the scaler below.
        std::memcpy(from.plane, _frame->data, sizeof from.plane);
        std::memcpy(from.stride, _frame->linesize, sizeof from.stride);
        from.width = width;
        from.height = height;
        from.format = _frame->format;
        from.padded = true;
        PictureScaler::Planes to;
        to.plane[0] = data;
        to.stride[0] = stride;
        if (layout.bottom_up) {
            // Starts at the last row and steps backwards, so the scaler turns the picture over as
            // it writes. At 640 by 480 in RGB32 the row is 2560 bytes, the top row goes to offset
            // 2560 * 479 = 1,226,240, and each later one 2560 bytes lower.
            to.plane[0] = data + size_t(stride) * size_t(height - 1);
            to.stride[0] = -stride;
        }
        to.width = width;
        to.height = height;
        to.format = layout.format;
        if (!_scaler.Scale(from, to, SWS_BICUBIC))
            return E_FAIL;
        sample->SetActualDataLength(stride * height);
        StampFrame(sample, _frame_time);
        // Uncompressed pictures do not depend on one another, so each is a point to start from.
        sample->SetSyncPoint(TRUE);
        return S_OK;
    }

    HRESULT WriteSound(IMediaSample* sample) {
        const int channels = std::clamp(Channels(), 1, 8);
        // Built from the first decoded frame, because that shows the sample format and layout the
        // decoder really produces. It is then kept for later frames and runs.
        if (!_resampler) {
            SwrContext* resampler = nullptr;
            AVChannelLayout out_layout{};
            av_channel_layout_default(&out_layout, channels);
            if (swr_alloc_set_opts2(&resampler, &out_layout, AV_SAMPLE_FMT_S16, _parameters->sample_rate,
                                    &_frame->ch_layout, AVSampleFormat(_frame->format), _frame->sample_rate, 0,
                                    nullptr) < 0 ||
                swr_init(resampler) < 0) {
                // swr_init can fail after the resampler was allocated, and this frees it. It does
                // nothing where the allocation itself failed and left a null pointer.
                swr_free(&resampler);
                return E_FAIL;
            }
            _resampler.reset(resampler);
        }
        // Room in samples per channel. A buffer of 65,536 bytes holds 16,384 stereo samples.
        const int room = sample->GetSize() / (2 * channels);
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Packed 16-bit output is a single plane with the channels interleaved, so one pointer is
        // enough.
        uint8_t* out[1] = {data};
        const int samples = swr_convert(_resampler.get(), out, room, const_cast<const uint8_t**>(_frame->extended_data),
                                        _frame->nb_samples);
        if (samples < 0)
            return E_FAIL;
        sample->SetActualDataLength(samples * 2 * channels);
        // The length comes from the samples actually written. 1024 of them at 48,000 a second last
        // 213,333 units.
        StampFrame(sample, REFERENCE_TIME(samples) * UNITS / std::max(1, _parameters->sample_rate));
        sample->SetSyncPoint(TRUE);
        return S_OK;
    }

    // Sets the times of a decoded frame. One without any timestamp is placed right where the frame
    // before it ended, which _next_start remembers.
    void StampFrame(IMediaSample* sample, REFERENCE_TIME duration) {
        const int64_t stamp = _frame->best_effort_timestamp != AV_NOPTS_VALUE ? _frame->best_effort_timestamp : _frame->pts;
        REFERENCE_TIME start = stamp != AV_NOPTS_VALUE ? StreamTime(stamp) : _next_start;
        REFERENCE_TIME end = start + duration;
        sample->SetTime(&start, &end);
        _next_start = end;
    }

    // Handed to _seeking by address, and taken by the streaming thread while it reads the start
    // and stop positions.
    CCritSec _seek_lock;
    std::string _path;
    int _index;
    Output _output;
    // Owned by the pin and freed in the destructor. It is not changed after construction.
    AVCodecParameters* _parameters = nullptr;
    AVRational _time_base{1, 1};
    // The timestamp, in ticks of _time_base, that counts as position zero.
    int64_t _first = 0;
    REFERENCE_TIME _frame_time = 0;
    Seeking _seeking;
    // The layout agreed with the receiver, or null when the subtype is not in kPictures.
    const PictureLayout* _picture = nullptr;
    // Streaming thread only.
    FormatPtr _format;
    std::unique_ptr<AVCodecContext, CodecCloser> _codec;
    std::unique_ptr<AVPacket, PacketFree> _packet;
    std::unique_ptr<AVFrame, FrameFree> _frame;
    PictureScaler _scaler;
    std::unique_ptr<SwrContext, ResamplerFree> _resampler;
    // The stream position this run started from, in 100 ns units.
    REFERENCE_TIME _segment_start = 0;
    REFERENCE_TIME _next_start = 0;
    bool _discontinuity = true;
    // True once the null packet has gone to the decoder, so the file is not read past its end
    // again.
    bool _drained = false;
};

// The source filter: loads a file, makes one pin for each stream it can give.
class AsfSource : public CSource, public IFileSourceFilter {
public:
    AsfSource(const char* name, IUnknown* outer, REFCLSID clsid, Output output, HRESULT* hr)
        : CSource(name, outer, clsid, hr), _output(output) {}

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IFileSourceFilter::kIid)
            return GetInterface(static_cast<IFileSourceFilter*>(this), object);
        return CSource::NonDelegatingQueryInterface(iid, object);
    }

    // Opens the file once to see its streams, makes the pins and closes it again; each pin reopens
    // it by path when it starts. A second call is refused once there are pins, but after a load
    // that gave none another can be tried. The caller's media type is ignored.
    HRESULT Load(LPCOLESTR file, const AM_MEDIA_TYPE*) override {
        if (!file)
            return E_POINTER;
        CAutoLock lock(&m_cStateLock);
        if (!m_paStreams.empty())
            return E_UNEXPECTED;
        const std::string path = Utf16ToUtf8(file);
        FormatPtr probe = OpenFile(path);
        if (!probe)
            return VFW_E_INVALID_FILE_FORMAT;
        const REFERENCE_TIME whole = probe->duration > 0 ? ToReference(probe->duration, AV_TIME_BASE_Q) : 0;
        for (unsigned i = 0; i < probe->nb_streams; ++i) {
            AVStream* stream = probe->streams[i];
            const AVMediaType kind = stream->codecpar->codec_type;
            if (kind != AVMEDIA_TYPE_VIDEO && kind != AVMEDIA_TYPE_AUDIO)
                continue;
            // Decoded output needs a decoder in this build of libavcodec, whereas compressed
            // output passes the stream on without one.
            if (_output == Output::kDecoded && !avcodec_find_decoder(stream->codecpar->codec_id))
                continue;
            // With no picture size, the types and buffers would come out at zero bytes.
            if (kind == AVMEDIA_TYPE_VIDEO && (stream->codecpar->width <= 0 || stream->codecpar->height <= 0))
                continue;
            if (kind == AVMEDIA_TYPE_AUDIO && stream->codecpar->sample_rate <= 0)
                continue;
            // The stream's own length is preferred, with the length of the whole file standing in.
            // If both are unknown the duration is 0.
            const REFERENCE_TIME duration =
                stream->duration > 0 ? ToReference(stream->duration, stream->time_base) : whole;
            const bool video = kind == AVMEDIA_TYPE_VIDEO;
            // The number is the stream's index in the file, so names leave gaps where a stream was
            // passed over.
            const std::string name = _output == Output::kDecoded
                                         ? std::string(video ? "Raw Video " : "Raw Audio ") + std::to_string(i)
                                         : "DVR Out - " + std::to_string(i);
            HRESULT hr = S_OK;
            // The pin enters itself into m_paStreams as it is constructed, and the filter owns it
            // from then on. Compressed pins are given the file's start so they share one zero
            // point, while decoded pins count from their own stream's start.
            auto* pin = new AsfStream(this, &hr, Utf8ToUtf16(name), path, int(i), _output, stream, duration,
                                        _output == Output::kCompressed ? probe->start_time : AV_NOPTS_VALUE);
            CMediaType type;
            // Asking for the first type is the test of whether the stream can be described. A
            // refused pin has to leave the list before it is deleted, or the filter would keep a
            // pointer to freed memory.
            if (FAILED(hr) || pin->GetMediaType(0, &type) != S_OK) {
                // A stream whose coding this source cannot describe gets no pin.
                m_paStreams.erase(std::find(m_paStreams.begin(), m_paStreams.end(), pin));
                delete pin;
            }
        }
        if (m_paStreams.empty())
            return VFW_E_INVALID_FILE_FORMAT;
        // Stored after at least one pin exists, so GetCurFile does not report a file that failed
        // to load.
        _path = path;
        // Tells pin enumerators created before the load that their view of the filter is out of
        // date.
        IncrementPinVersion();
        return S_OK;
    }

    // The returned string is a fresh allocation that the caller has to free. Before a successful
    // load the result is a null string and E_FAIL.
    HRESULT GetCurFile(LPOLESTR* file, AM_MEDIA_TYPE* mt) override {
        if (!file)
            return E_POINTER;
        CAutoLock lock(&m_cStateLock);
        if (_path.empty()) {
            *file = nullptr;
            return E_FAIL;
        }
        // The type is reported as all zeros, which names no particular format.
        if (mt)
            std::memset(mt, 0, sizeof *mt);
        return AMGetWideString(Utf8ToUtf16(_path).c_str(), file);
    }

private:
    Output _output;
    std::string _path;
};

}  // namespace

// This reader and the recording source share all their code in AsfSource, and differ in name,
// class identifier and Output value. The local struct fixes those and leaves a constructor taking
// just the outer object and the result.
HRESULT CreateAsfReader(IUnknown* outer, REFIID iid, void** object) {
    struct Reader final : AsfSource {
        Reader(IUnknown* outer, HRESULT* hr) : AsfSource("WM ASF Reader", outer, CLSID_WMAsfReader, Output::kDecoded, hr) {}
    };
    return CreateAggregatable<Reader>(outer, iid, object);
}

HRESULT CreateRecordingSource(IUnknown* outer, REFIID iid, void** object) {
    struct Recording final : AsfSource {
        Recording(IUnknown* outer, HRESULT* hr)
            : AsfSource("Stream Buffer Source", outer, CLSID_StreamBufferSource, Output::kCompressed, hr) {}
    };
    return CreateAggregatable<Recording>(outer, iid, object);
}

}  // namespace fw
