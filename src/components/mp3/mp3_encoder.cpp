/*
 * Wraps LAME as a DirectShow transform filter that takes 16-bit PCM and hands on constant-rate
 * MP3, one layer III frame per output sample. The input connection fixes sample rate and channel
 * count; the output type is built from these and the chosen bit rate, which can't change while the
 * output is connected. StartStreaming opens a LAME handle from the same values, Receive feeds it,
 * and EndOfStream flushes it before passing the end on. LAME's bytes gather in a pending buffer,
 * where Deliver cuts them at frame headers and times each frame from a running count.
 */
#include "components/mp3/mp3_encoder.h"

#include <lame.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "common/codec/mpa_frame.h"
#include "common/interfaces/capture_filters.h"
#include "platform/graph/buffer_request.h"
#include "platform/graph/formats.h"
#include "platform/graph/transform.h"
#include "platform/object/class_factory.h"
#include "platform/object/trace.h"

namespace fw::mp3 {
namespace {

constexpr LONG kDefaultBitrate = 224000;
constexpr LONG kSamplesPerFrame = 1152;  // at 32000 Hz and above; 576 below

// Says whether layer III has this bit rate at this sample rate. 144000 is taken at 22050 Hz but
// not at 48000 Hz, 320000 the other way round, and 128500 at neither because it isn't a whole
// number of kbit/s.
bool LayerTakes(LONG rate, LONG bits_per_second) {
    static constexpr LONG kHigh[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr LONG kLow[] = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    if (bits_per_second % 1000 != 0)
        return false;
    const LONG kbit = bits_per_second / 1000;
    // Both tables have fourteen entries and so the same array type, which lets the conditional
    // bind one reference to either. A table of another length would no longer compile here.
    const auto& table = rate >= 32000 ? kHigh : kLow;
    return std::find(std::begin(table), std::end(table), kbit) != std::end(table);
}

bool RateTaken(DWORD rate) {
    for (DWORD taken : {16000u, 22050u, 24000u, 32000u, 44100u, 48000u})
        if (rate == taken)
            return true;
    return false;
}

class Mp3Encoder final : public CTransformFilter, public IWaveToMP3 {
public:
    Mp3Encoder(IUnknown* outer, HRESULT*) : CTransformFilter("MP3 Encoder", outer, CLSID_Mp3Encoder) {}
    ~Mp3Encoder() override { Close(); }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (iid == IWaveToMP3::kIid)
            return GetInterface(static_cast<IWaveToMP3*>(this), object);
        return CTransformFilter::NonDelegatingQueryInterface(iid, object);
    }

    // IWaveToMP3
    HRESULT SetParameter(LONG id, LONG value) override {
        CAutoLock lock(&m_csFilter);
        if (id != kMp3ParamBitrate)
            return E_INVALIDARG;
        // The connected output type already carries the byte rate and block size worked out from
        // the old bit rate, so a change has to wait until the output is disconnected.
        if (m_pOutput && m_pOutput->IsConnected())
            return VFW_E_WRONG_STATE;
        const LONG rate = InputRate();
        // Before the input is connected there is no rate to check against, and 48000 stands in,
        // which selects the table for 32000 Hz and above.
        if (!LayerTakes(rate ? rate : 48000, value))
            return E_INVALIDARG;
        _bitrate = value;
        return S_OK;
    }
    HRESULT GetParameter(LONG id, LONG* value) override {
        if (!value)
            return E_POINTER;
        if (id != kMp3ParamBitrate)
            return E_INVALIDARG;
        CAutoLock lock(&m_csFilter);
        *value = _bitrate;
        return S_OK;
    }

    HRESULT CheckInputType(const CMediaType* mt) override {
        if (!mt || mt->majortype != MEDIATYPE_Audio || mt->formattype != FORMAT_WaveFormatEx || !mt->pbFormat ||
            mt->cbFormat < sizeof(WAVEFORMATEX))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
        return wave->wFormatTag == WAVE_FORMAT_PCM && wave->wBitsPerSample == 16 &&
                       (wave->nChannels == 1 || wave->nChannels == 2) && RateTaken(wave->nSamplesPerSec)
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
        // CheckInputType runs first because it also proves that the input's format block exists
        // and is long enough to be read as WAVEFORMATEX below.
        if (FAILED(CheckInputType(in)) || !out || out->majortype != MEDIATYPE_Audio ||
            out->subtype != MEDIASUBTYPE_MP3 || out->formattype != FORMAT_WaveFormatEx || !out->pbFormat ||
            out->cbFormat < sizeof(WAVEFORMATEX))
            return VFW_E_TYPE_NOT_ACCEPTED;
        const auto* coded = reinterpret_cast<const WAVEFORMATEX*>(out->pbFormat);
        const auto* raw = reinterpret_cast<const WAVEFORMATEX*>(in->pbFormat);
        return coded->wFormatTag == WAVE_FORMAT_MPEGLAYER3 && coded->nSamplesPerSec == raw->nSamplesPerSec &&
                       coded->nChannels == raw->nChannels
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Offers a single type, derived from the connected input and the current bit rate; without an
    // input connection there is nothing to derive it from.
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (position < 0)
            return E_INVALIDARG;
        if (position > 0)
            return VFW_S_NO_MORE_ITEMS;
        if (!m_pInput || !m_pInput->IsConnected())
            return E_UNEXPECTED;
        const auto* raw = reinterpret_cast<const WAVEFORMATEX*>(m_pInput->CurrentMediaType().pbFormat);
        MPEGLAYER3WAVEFORMAT format{};
        format.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
        format.wfx.nChannels = raw->nChannels;
        format.wfx.nSamplesPerSec = raw->nSamplesPerSec;
        format.wfx.nAvgBytesPerSec = static_cast<DWORD>(_bitrate / 8);
        format.wfx.nBlockAlign = 1;
        format.wfx.wBitsPerSample = 0;
        // The size of the fields that follow WAVEFORMATEX, as the wave format convention requires:
        // 30 - 18 = 12 bytes.
        format.wfx.cbSize = sizeof(MPEGLAYER3WAVEFORMAT) - sizeof(WAVEFORMATEX);
        format.wID = 1;           // MPEGLAYER3_ID_MPEG
        format.fdwFlags = 2;      // no padding bits decided up front
        const LONG samples = raw->nSamplesPerSec >= 32000 ? kSamplesPerFrame : kSamplesPerFrame / 2;
        // The frame length in bytes, rounded down. At 48000 Hz and 224000 bit/s it is 1152 / 8 *
        // 224000 / 48000 = 672; at 44100 Hz it is 731. Dividing the samples by 8 first is exact
        // for both 1152 and 576 and keeps the product within a LONG.
        format.nBlockSize = static_cast<WORD>(samples / 8 * _bitrate / static_cast<LONG>(raw->nSamplesPerSec));
        format.nFramesPerBlock = 1;
        format.nCodecDelay = 1393;
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Audio);
        mt->SetSubtype(&MEDIASUBTYPE_MP3);
        mt->SetFormatType(&FORMAT_WaveFormatEx);
        mt->SetFormat(reinterpret_cast<const BYTE*>(&format), sizeof format);
        mt->SetSampleSize(1);
        mt->SetTemporalCompression(FALSE);
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        return SetBuffersAtLeast(allocator, request, 8, kOutputBytes);
    }

    // Closes any handle left from an earlier run, then sets up a new one. LAME's settings must all
    // be made before lame_init_params, which checks and applies them.
    HRESULT StartStreaming() override {
        Close();
        const auto* raw = reinterpret_cast<const WAVEFORMATEX*>(m_pInput->CurrentMediaType().pbFormat);
        _lame = lame_init();
        if (!_lame)
            return E_OUTOFMEMORY;
        _channels = raw->nChannels;
        _rate = static_cast<LONG>(raw->nSamplesPerSec);
        lame_set_in_samplerate(_lame, _rate);
        // The same rate in and out keeps LAME from resampling, so a coded frame covers the span
        // that Deliver computes from _rate.
        lame_set_out_samplerate(_lame, _rate);
        lame_set_num_channels(_lame, _channels);
        lame_set_mode(_lame, _channels == 1 ? MONO : JOINT_STEREO);
        lame_set_brate(_lame, _bitrate / 1000);
        lame_set_VBR(_lame, vbr_off);
        // Without this LAME would put an information frame ahead of the sound. Deliver would count
        // it as a frame and every later time would be one frame late.
        lame_set_bWriteVbrTag(_lame, 0);
        lame_set_quality(_lame, 5);
        if (lame_init_params(_lame) < 0) {
            TracePrintf("MP3 Encoder - the encoder refused %ld Hz, %d channels at %ld bit/s\n", long(_rate), _channels,
                        long(_bitrate));
            Close();
            return E_FAIL;
        }
        _frames_out = 0;
        _pending.clear();
        _have_origin = false;
        return S_OK;
    }
    HRESULT StopStreaming() override {
        Close();
        return S_OK;
    }

    HRESULT Receive(IMediaSample* sample) override {
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || !data || !_lame)
            return E_UNEXPECTED;
        REFERENCE_TIME start = 0, stop = 0;
        // Only the first sample that has a time sets the origin. Later sample times aren't read:
        // output times follow from the number of frames coded.
        if (!_have_origin && SUCCEEDED(sample->GetTime(&start, &stop))) {
            _origin = start;
            _have_origin = true;
        }
        // A sample frame is two bytes per channel; bytes left over after the last whole one are
        // dropped.
        const int frames = sample->GetActualDataLength() / (2 * _channels);
        std::vector<int16_t> pcm(static_cast<size_t>(frames * _channels));
        std::memcpy(pcm.data(), data, pcm.size() * 2);
        // LAME's stated worst case for one call, 1.25 bytes per sample frame plus 7200. For 1152
        // frames that is 1440 + 7200 = 8640 bytes.
        _coded.resize(static_cast<size_t>(frames * 5 / 4 + 7200));
        // LAME reads only the left buffer when it was set to one channel, so the right one may be
        // null. A result of zero is normal: LAME holds sound back until it can finish a frame.
        const int bytes = _channels == 1
                              ? lame_encode_buffer(_lame, pcm.data(), nullptr, frames, _coded.data(), int(_coded.size()))
                              : lame_encode_buffer_interleaved(_lame, pcm.data(), frames, _coded.data(),
                                                               int(_coded.size()));
        if (bytes < 0) {
            NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
            return E_FAIL;
        }
        return Deliver(_coded.data(), bytes);
    }
    HRESULT EndOfStream() override {
        if (_lame) {
            // lame_encode_flush asks for room for at least 7200 bytes. The last frames must go out
            // before the base class passes on the end of the stream.
            _coded.resize(7200);
            const int bytes = lame_encode_flush(_lame, _coded.data(), int(_coded.size()));
            if (bytes > 0)
                Deliver(_coded.data(), bytes);
        }
        return CTransformFilter::EndOfStream();
    }

private:
    static constexpr LONG kOutputBytes = 64 * 1024;

    LONG InputRate() const {
        if (!m_pInput || !m_pInput->IsConnected())
            return 0;
        return static_cast<LONG>(reinterpret_cast<const WAVEFORMATEX*>(m_pInput->CurrentMediaType().pbFormat)->nSamplesPerSec);
    }

    // The length of the layer III frame whose header starts at `at`, 0 when none starts there.
    static size_t FrameLength(const unsigned char* at) {
        const std::optional<MpaFrame> frame = ReadMpaFrame(at);
        return frame && frame->layer == 3 ? frame->Bytes() : 0;
    }

    // Hands on each whole frame of what the encoder gave as a sample of its own, stamped with the time
    // of the sound it holds (the encoder's delay aside).
    HRESULT Deliver(const unsigned char* bytes, int length) {
        _pending.insert(_pending.end(), bytes, bytes + length);
        const LONGLONG per_frame = _rate >= 32000 ? kSamplesPerFrame : kSamplesPerFrame / 2;
        size_t used = 0;
        HRESULT result = S_OK;
        // A frame header is four bytes long, so FrameLength may only look where at least four are
        // left.
        while (_pending.size() - used >= 4) {
            const size_t frame = FrameLength(_pending.data() + used);
            if (frame == 0) {
                ++used;  // not at a frame: look on
                continue;
            }
            // The rest of this frame comes with a later call; its beginning stays in _pending
            // until then.
            if (_pending.size() - used < frame)
                break;
            IMediaSample* out = nullptr;
            HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
            if (FAILED(hr) || !out)
                return FAILED(hr) ? hr : E_FAIL;
            BYTE* target = nullptr;
            out->GetPointer(&target);
            if (!target || out->GetSize() < static_cast<LONG>(frame)) {
                out->Release();
                return E_OUTOFMEMORY;
            }
            std::memcpy(target, _pending.data() + used, frame);
            out->SetActualDataLength(static_cast<LONG>(frame));
            // Both times are computed from the frame count rather than by adding up a rounded
            // length, so errors don't build up. At 44100 Hz a frame lasts 261224.49 units: frame 1
            // starts at 261224 and frame 2 at 522448, where frame 1 also stops.
            REFERENCE_TIME start = _origin + _frames_out * per_frame * UNITS / _rate;
            REFERENCE_TIME stop = _origin + (_frames_out + 1) * per_frame * UNITS / _rate;
            out->SetTime(&start, &stop);
            out->SetSyncPoint(TRUE);
            hr = m_pOutput->Deliver(out);
            out->Release();
            ++_frames_out;
            used += frame;
            // Anything but S_OK, S_FALSE included, ends the loop. The frame just offered already
            // counts as used, so it isn't sent again.
            if (hr != S_OK) {
                result = hr;
                break;
            }
        }
        _pending.erase(_pending.begin(), _pending.begin() + static_cast<std::ptrdiff_t>(used));
        return result;
    }

    // May be called at any time and repeatedly: the handle is null whenever no encoder is open,
    // and Receive and EndOfStream test for that.
    void Close() {
        if (_lame)
            lame_close(_lame);
        _lame = nullptr;
    }

    lame_global_flags* _lame = nullptr;
    LONG _bitrate = kDefaultBitrate;
    int _channels = 2;
    LONG _rate = 48000;
    LONGLONG _frames_out = 0;
    // Coded bytes not yet sent, at most an incomplete frame or a partial header once Deliver has
    // run through.
    std::vector<unsigned char> _pending;
    REFERENCE_TIME _origin = 0;
    bool _have_origin = false;
    std::vector<unsigned char> _coded;
};

const ClassEntry kClasses[] = {{CLSID_Mp3Encoder, "MP3 Encoder", &CreateMp3Encoder}};
const ModuleRecord kModule{kMp3EncoderModule, kClasses, {}};

}  // namespace

HRESULT CreateMp3Encoder(IUnknown* outer, REFIID iid, void** object) {
    return CreateAggregatable<Mp3Encoder>(outer, iid, object);
}

const ModuleRecord& Mp3EncoderModule() {
    return kModule;
}

}  // namespace fw::mp3
