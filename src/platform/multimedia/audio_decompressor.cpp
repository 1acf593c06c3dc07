extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstring>

#include "platform/multimedia/avi_splitter.h"

namespace fw {
namespace {

struct AudioCodec {
    WORD tag;
    AVCodecID id;
};

// The installed sound codecs, by wave format tag.
const AudioCodec kCodecs[] = {
    {WAVE_FORMAT_ALAW, AV_CODEC_ID_PCM_ALAW},
    {WAVE_FORMAT_MULAW, AV_CODEC_ID_PCM_MULAW},
    {WAVE_FORMAT_ADPCM, AV_CODEC_ID_ADPCM_MS},
    {WAVE_FORMAT_IMA_ADPCM, AV_CODEC_ID_ADPCM_IMA_WAV},
};

// 16-bit PCM is taken as well and passes through as it is.
AVCodecID CodecFor(const WAVEFORMATEX& wave) {
    // PCM is handled outside the table because its tag alone does not settle the matter; the
    // sample width has to be 16 bits as well.
    if (wave.wFormatTag == WAVE_FORMAT_PCM)
        return wave.wBitsPerSample == 16 ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_NONE;
    for (const AudioCodec& codec : kCodecs)
        if (codec.tag == wave.wFormatTag)
            return codec.id;
    return AV_CODEC_ID_NONE;
}

// 8-bit PCM is unsigned, its silence 128: the 16-bit sample rounded to its top byte.
BYTE EightBit(int16_t value) {
    // 0 becomes 32,896 >> 8 = 128 and -32,768 becomes 0. 32,767 would round up to 256, which the
    // limit brings back to 255 so that loud peaks do not wrap round to 0.
    return BYTE(std::min(255, (int(value) + 32768 + 128) >> 8));
}

// The result points into mt's format block and lives no longer than that block. A length of 16 is
// the plain structure without cbSize, so cbSize may be read only after a further check of the
// length.
const WAVEFORMATEX* WaveOf(const CMediaType& mt) {
    if (mt.majortype != MEDIATYPE_Audio || mt.formattype != FORMAT_WaveFormatEx || mt.cbFormat < 16)
        return nullptr;
    return reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
}

// Turns A-law, mu-law and ADPCM sound (and 16-bit PCM) into 16-bit PCM of the same rate and channels,
// or into 8-bit PCM where the downstream pin asks for it.
class AudioDecompressor final : public CTransformFilter {
public:
    AudioDecompressor(IUnknown* outer, HRESULT*) : CTransformFilter("ACM Wrapper", outer, CLSID_ACMWrapper) {}
    ~AudioDecompressor() override { Close(); }

    HRESULT CheckInputType(const CMediaType* mt) override {
        const WAVEFORMATEX* wave = WaveOf(*mt);
        // Open hands these values to the decoder, and the sample rate later serves as a divisor
        // for times, so a zero is refused here.
        if (!wave || wave->nChannels == 0 || wave->nSamplesPerSec == 0 || wave->nBlockAlign == 0)
            return VFW_E_TYPE_NOT_ACCEPTED;
        const AVCodecID id = CodecFor(*wave);
        return id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // Channels and rate must be the same on both sides because nothing here mixes or resamples.
    // The block size must be exact, 2 bytes for 8-bit stereo, since DeliverFrame places its
    // samples by it.
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        const WAVEFORMATEX* a = WaveOf(*in);
        const WAVEFORMATEX* b = WaveOf(*out);
        if (!a || !b || b->wFormatTag != WAVE_FORMAT_PCM || (b->wBitsPerSample != 16 && b->wBitsPerSample != 8) ||
            b->nBlockAlign != b->wBitsPerSample / 8 * b->nChannels)
            return VFW_E_TYPE_NOT_ACCEPTED;
        return a->nChannels == b->nChannels && a->nSamplesPerSec == b->nSamplesPerSec
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }

    // Offers 16-bit PCM alone. The 8-bit form comes about when the downstream pin proposes it and
    // CheckTransform accepts it. The type is built from the input's, so the input has to be
    // connected first.
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        const WAVEFORMATEX* in = WaveOf(m_pInput->CurrentMediaType());
        CMediaType type(&MEDIATYPE_Audio);
        type.SetSubtype(&MEDIASUBTYPE_PCM);
        type.SetFormatType(&FORMAT_WaveFormatEx);
        auto* wave = reinterpret_cast<WAVEFORMATEX*>(type.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
        if (!wave)
            return E_OUTOFMEMORY;
        wave->wFormatTag = WAVE_FORMAT_PCM;
        wave->nChannels = in->nChannels;
        wave->nSamplesPerSec = in->nSamplesPerSec;
        wave->wBitsPerSample = 16;
        wave->nBlockAlign = WORD(2 * in->nChannels);
        wave->nAvgBytesPerSec = wave->nSamplesPerSec * wave->nBlockAlign;
        type.SetSampleSize(wave->nBlockAlign);
        *mt = type;
        return S_OK;
    }

    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        // For 16-bit stereo at 44,100 Hz a quarter of a second is 44,100 bytes. Larger requests
        // from downstream are kept.
        const WAVEFORMATEX* out = WaveOf(m_pOutput->CurrentMediaType());
        request->cBuffers = std::max<LONG>(4, request->cBuffers);
        // A quarter of a second per buffer; longer decoded blocks go out in pieces.
        request->cbBuffer = std::max<LONG>(request->cbBuffer, LONG(out->nAvgBytesPerSec / 4));
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }

    HRESULT StartStreaming() override { return Open() ? S_OK : E_FAIL; }
    HRESULT StopStreaming() override {
        Close();
        return S_OK;
    }

    // Replaces the base class's pattern of one output for each input, since a compressed block can
    // decode to several buffers. The input is copied into a packet, decoded, and whatever comes
    // out is delivered before the call returns.
    HRESULT Receive(IMediaSample* sample) override {
        if (!_context && !Open())
            return E_FAIL;
        REFERENCE_TIME start = 0, end = 0;
        // The clock is taken from the input at the first timed sample and after a break. In
        // between it advances by the samples delivered, so the output times join up without gaps
        // from rounding.
        if (SUCCEEDED(sample->GetTime(&start, &end)) && (sample->IsDiscontinuity() == S_OK || !_timed)) {
            _time = start;
            _timed = true;
        }
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const LONG length = sample->GetActualDataLength();
        AVPacket* packet = av_packet_alloc();
        // The decoder may read a little past the end of its input. av_new_packet allocates that
        // padding, which the sample's own buffer need not have.
        if (!packet || av_new_packet(packet, int(length)) < 0) {
            av_packet_free(&packet);
            return E_OUTOFMEMORY;
        }
        std::memcpy(packet->data, data, size_t(length));
        const int sent = avcodec_send_packet(_context, packet);
        // The decoder has taken its own reference to the data, so the packet can go whether or not
        // it was accepted.
        av_packet_free(&packet);
        if (sent < 0 && sent != AVERROR(EAGAIN))
            return S_OK;  // damaged sound is dropped
        return DeliverDecoded();
    }

    HRESULT EndOfStream() override {
        if (_context) {
            // Drains the sound still held in the decoder and delivers it before the end is
            // announced below. The flush afterwards lets the same decoder take new input.
            avcodec_send_packet(_context, nullptr);
            DeliverDecoded();
            avcodec_flush_buffers(_context);
        }
        return CTransformFilter::EndOfStream();
    }

    HRESULT BeginFlush() override {
        // The flush goes downstream before the lock is taken. A Receive that is waiting there for
        // a buffer holds this lock, and would not return until the flush frees it.
        HRESULT hr = CTransformFilter::BeginFlush();
        CAutoLock lock(&m_csReceive);
        if (_context)
            avcodec_flush_buffers(_context);
        // Makes the next timed sample set the clock again, as it may come from a different
        // position.
        _timed = false;
        return hr;
    }

private:
    // Does nothing when a decoder is already open, so both StartStreaming and Receive can call it.
    bool Open() {
        if (_context)
            return true;
        const CMediaType& mt = m_pInput->CurrentMediaType();
        const WAVEFORMATEX* wave = WaveOf(mt);
        if (!wave)
            return false;
        const AVCodec* codec = avcodec_find_decoder(CodecFor(*wave));
        if (!codec)
            return false;
        _context = avcodec_alloc_context3(codec);
        if (!_context)
            return false;
        // These codings carry no header in their data, so the decoder learns channels, rate, block
        // size and sample width from the wave format alone.
        av_channel_layout_default(&_context->ch_layout, wave->nChannels);
        _context->sample_rate = int(wave->nSamplesPerSec);
        _context->block_align = wave->nBlockAlign;
        _context->bits_per_coded_sample = wave->wBitsPerSample;
        // Takes the smaller of what cbSize claims and what the block really holds after the
        // structure. A 50-byte format with a cbSize of 32 gives 32, and a format without the extra
        // part gives 0 before cbSize is read.
        const size_t extra = mt.cbFormat > sizeof(WAVEFORMATEX)
                                 ? std::min<size_t>(wave->cbSize, mt.cbFormat - sizeof(WAVEFORMATEX))
                                 : 0;
        if (extra) {
            // The zeroed padding is required by libavcodec, whose readers may run past the end.
            // The context owns the buffer and frees it.
            _context->extradata = static_cast<uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
            if (_context->extradata) {
                std::memcpy(_context->extradata, mt.pbFormat + sizeof(WAVEFORMATEX), extra);
                _context->extradata_size = int(extra);
            }
        }
        if (avcodec_open2(_context, codec, nullptr) < 0) {
            // Freeing also sets _context to null, so a later Receive tries to open again instead
            // of using an unopened decoder.
            avcodec_free_context(&_context);
            return false;
        }
        _frame = av_frame_alloc();
        return _frame != nullptr;
    }

    // Both free functions clear the pointers, so it can run at the stop and once more in the
    // destructor.
    void Close() {
        if (_context)
            avcodec_free_context(&_context);
        if (_frame)
            av_frame_free(&_frame);
    }

    HRESULT DeliverDecoded() {
        for (;;) {
            const int got = avcodec_receive_frame(_context, _frame);
            // A negative result here mostly means that more input is needed or that the drain has
            // finished, and neither is a failure for the caller.
            if (got < 0)
                return S_OK;
            const HRESULT hr = DeliverFrame();
            av_frame_unref(_frame);
            if (hr != S_OK)
                return hr;
        }
    }

    HRESULT DeliverFrame() {
        const WAVEFORMATEX* out_wave = WaveOf(m_pOutput->CurrentMediaType());
        const int channels = out_wave->nChannels;
        const int frames = _frame->nb_samples;
        const auto format = AVSampleFormat(_frame->format);
        // The copying below understands 16-bit samples, interleaved or one plane per channel.
        // Frames of another form or channel count are left out without stopping the stream.
        if (_frame->ch_layout.nb_channels != channels ||
            (format != AV_SAMPLE_FMT_S16 && format != AV_SAMPLE_FMT_S16P))
            return S_OK;
        int done = 0;
        while (done < frames) {
            IMediaSample* out = nullptr;
            HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
            if (FAILED(hr))
                return hr;
            const int block = out_wave->nBlockAlign;
            const int room = out->GetSize() / block;
            // A frame may be longer than a buffer. With room for 11,025 samples, a frame of 20,000
            // goes out as 11,025 and then 8,975.
            const int count = std::min(room, frames - done);
            BYTE* target = nullptr;
            out->GetPointer(&target);
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c) {
                    // Interleaved sound has all channels in the first plane, so sample 5 of the
                    // second stereo channel is at index 11. Planar sound has it at index 5 of the
                    // second plane.
                    const int16_t value =
                        format == AV_SAMPLE_FMT_S16
                            ? reinterpret_cast<const int16_t*>(_frame->data[0])[(done + i) * channels + c]
                            : reinterpret_cast<const int16_t*>(_frame->data[c])[done + i];
                    if (out_wave->wBitsPerSample == 8)
                        target[i * channels + c] = EightBit(value);
                    else
                        reinterpret_cast<int16_t*>(target)[i * channels + c] = value;
                }
            out->SetActualDataLength(count * block);
            // 11,025 samples at 44,100 Hz last 2,500,000 units. The end becomes the start of the
            // next piece, so the pieces follow one another exactly.
            REFERENCE_TIME start = _time,
                           end = _time + REFERENCE_TIME(count) * UNITS / out_wave->nSamplesPerSec;
            out->SetTime(&start, &end);
            _time = end;
            out->SetSyncPoint(TRUE);
            hr = m_pOutput->Deliver(out);
            // The reference from GetDeliveryBuffer is given back before the result is looked at,
            // so it is not leaked when downstream refuses the sample.
            out->Release();
            if (hr != S_OK)
                return hr;
            done += count;
        }
        return S_OK;
    }

    // Null while the decoder is closed, which is how Receive, EndOfStream and BeginFlush tell.
    // Close frees it together with the frame.
    AVCodecContext* _context = nullptr;
    AVFrame* _frame = nullptr;
    // Start time of the next output buffer, in 100 ns units.
    REFERENCE_TIME _time = 0;
    // False until an input time has set _time, and again after a flush.
    bool _timed = false;
};

}  // namespace

HRESULT CreateAudioDecompressor(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<AudioDecompressor>(outer, iid, object);
}

}  // namespace fw
