/*
 * Plays a graph's audio through a SoundOutput and, at program start, registers the multimedia
 * classes and filter records. The graph drives the renderer in order: CheckMediaType accepts a
 * format, SetMediaType opens the output for it, ShouldDrawSampleNow settles what paces the stream,
 * DoRenderSample scales and writes the samples, and BreakConnect closes the output. The open
 * output and its format are shared between these calls under _output_lock, while the volume is an
 * atomic that can change during play. Registration runs from a static object that needs the class
 * table and the module record built before it.
 */
#include "platform/multimedia/sound_renderer.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/multimedia/asf_reader.h"
#include "platform/multimedia/avi_splitter.h"
#include "platform/multimedia/mpeg4_dmo.h"
#include "platform/multimedia/sound_output.h"
#include "platform/multimedia/video_decoders.h"

namespace fw {
namespace {

class SoundRenderer;

// The renderer's clock: the program's clock, so that silent play and the graph's other renderers keep
// one time.
class SoundClock final : public CBaseReferenceClock {
public:
    explicit SoundClock(IUnknown* outer) : CBaseReferenceClock("sound clock", outer, nullptr) {}
    ~SoundClock() override { Shutdown(); }
};

class SoundRenderer final : public CBaseRenderer, public IBasicAudio {
public:
    SoundRenderer(IUnknown* outer, HRESULT* hr)
        : CBaseRenderer(CLSID_DSoundRender, "Sound Renderer", outer, hr) {
        // The clock is aggregated, so its ordinary AddRef and Release go to the renderer's owner.
        // The reference is taken on the inner object instead: it keeps the clock alive without the
        // renderer holding a reference to itself, and the destructor gives it back.
        _clock = new SoundClock(GetOwner());
        _clock->GetInner()->AddRef();
    }
    ~SoundRenderer() override {
        _output.reset();
        _clock->GetInner()->Release();
    }

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // The clock's non-delegating method is called here because the delegating one would go to
        // the owner, which would ask this method again without end.
        if (iid == IReferenceClock::kIid)
            return _clock->NonDelegatingQueryInterface(iid, object);
        if (iid == IBasicAudio::kIid)
            return GetInterface(static_cast<IBasicAudio*>(this), object);
        return CBaseRenderer::NonDelegatingQueryInterface(iid, object);
    }

    HRESULT CheckMediaType(const CMediaType* mt) override {
        // The format block may stop before cbSize, as a plain PCM header does, so 16 bytes are
        // enough.
        if (mt->majortype != MEDIATYPE_Audio || mt->formattype != FORMAT_WaveFormatEx || !mt->pbFormat ||
            mt->cbFormat < sizeof(WAVEFORMATEX) - sizeof(WORD))
            return E_FAIL;
        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(mt->pbFormat);
        const bool pcm =
            wave->wFormatTag == WAVE_FORMAT_PCM && (wave->wBitsPerSample == 8 || wave->wBitsPerSample == 16 ||
                                                    wave->wBitsPerSample == 24 || wave->wBitsPerSample == 32);
        const bool flt = wave->wFormatTag == WAVE_FORMAT_IEEE_FLOAT && wave->wBitsPerSample == 32;
        if (!pcm && !flt)
            return E_FAIL;
        // A block must be exactly one sample for every channel: stereo at 24 bits needs 2 * 24 / 8
        // = 6 bytes, and a header that gives 8 is refused.
        if (wave->nChannels == 0 || wave->nSamplesPerSec == 0 ||
            wave->nBlockAlign != wave->nChannels * wave->wBitsPerSample / 8)
            return E_FAIL;
        return S_OK;
    }

    HRESULT SetMediaType(const CMediaType* mt) override {
        CAutoLock lock(&_output_lock);
        // Copies just the 16 bytes that CheckMediaType made sure of, which is why cbSize is set by
        // hand. The format must have passed that check first, as pbFormat is not tested again
        // here.
        std::memcpy(&_format, mt->pbFormat, sizeof(WAVEFORMATEX) - sizeof(WORD));
        _format.cbSize = 0;
        _output = SoundOutput::Open(_format);
        return _output ? S_OK : E_FAIL;
    }

    HRESULT BreakConnect() override {
        {
            // The inner scope releases the lock before the base class runs, so _output_lock is not
            // held across its code. A sample that still arrives afterwards finds no output and is
            // dropped in DoRenderSample.
            CAutoLock lock(&_output_lock);
            _output.reset();
        }
        return CBaseRenderer::BreakConnect();
    }

    HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override {
        // A card paces the stream by blocking; silent play goes by the clock.
        CAutoLock lock(&_output_lock);
        // S_OK has the base renderer draw the sample at once; S_FALSE has it wait for the sample's
        // time on the clock. Having no output counts as silent play.
        return _output && !_output->IsSilent() ? S_OK : S_FALSE;
    }

    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const LONG length = sample->GetActualDataLength();
        CAutoLock lock(&_output_lock);
        // A sample with nothing to play, or nowhere to play it, still counts as rendered, so the
        // stream goes on.
        if (!_output || length <= 0)
            return S_OK;
        const LONG volume = _volume.load();
        // Full volume needs no arithmetic, and the loop below reads its input as int16_t, so every
        // format but 16-bit PCM is written unchanged.
        if (volume == 0 || _format.wBitsPerSample != 16 || _format.wFormatTag != WAVE_FORMAT_PCM) {
            _output->Write(data, size_t(length));
            return S_OK;
        }
        // Hundredths of a decibel below full volume.
        const double gain = std::pow(10.0, double(volume) / 2000.0);
        // The scaled copy leaves the sample's own buffer untouched. The vector is a member so that
        // its capacity is reused from one sample to the next. An odd last byte is left out: 4801
        // bytes give 2400 values.
        _scaled.resize(size_t(length) / 2);
        // At a volume of -2000 the gain is 10 to the power -1, so a value of 10000 becomes 1000.
        // At -10000 the gain is 0.00001 and even 32767 rounds to 0.
        for (size_t i = 0; i < _scaled.size(); ++i) {
            int16_t value;
            std::memcpy(&value, data + 2 * i, 2);
            _scaled[i] = int16_t(std::lround(value * gain));
        }
        _output->Write(reinterpret_cast<const BYTE*>(_scaled.data()), _scaled.size() * 2);
        return S_OK;
    }

    // The output is flushed before the base class begins its own flush, and the lock is let go in
    // between, as in BreakConnect.
    HRESULT BeginFlush() override {
        {
            CAutoLock lock(&_output_lock);
            if (_output)
                _output->Flush();
        }
        return CBaseRenderer::BeginFlush();
    }

    HRESULT put_Volume(LONG volume) override {
        // The range is 0 for full volume down to -10000, which is 100 dB below it. The upper bound
        // also keeps the gain in DoRenderSample at 1 or less, so a scaled value cannot leave the
        // 16-bit range.
        if (volume > 0 || volume < -10000)
            return E_INVALIDARG;
        _volume = volume;
        return S_OK;
    }
    HRESULT get_Volume(LONG* volume) override {
        if (!volume)
            return E_POINTER;
        *volume = _volume;
        return S_OK;
    }
    HRESULT put_Balance(LONG balance) override {
        if (balance < -10000 || balance > 10000)
            return E_INVALIDARG;
        // One level for both channels: balance is kept for the caller and not applied.
        if (balance != 0)
            return E_NOTIMPL;
        _balance = balance;
        return S_OK;
    }
    HRESULT get_Balance(LONG* balance) override {
        if (!balance)
            return E_POINTER;
        *balance = _balance;
        return S_OK;
    }

private:
    SoundClock* _clock;
    CCritSec _output_lock;
    std::unique_ptr<SoundOutput> _output;
    WAVEFORMATEX _format{};
    // Atomic because put_Volume stores it without _output_lock while DoRenderSample may be reading
    // it.
    std::atomic<LONG> _volume{0};
    LONG _balance = 0;
    std::vector<int16_t> _scaled;
};

// Maps class ids to their factories. Both renderer ids share one factory, and the object is
// constructed with CLSID_DSoundRender whichever id was asked for.
const ClassEntry kClasses[] = {
    {CLSID_DSoundRender, "Sound Renderer", CreateSoundRenderer},
    {CLSID_AudioRender, "Audio Renderer", CreateSoundRenderer},
    {CLSID_AviSplitter, "AVI Splitter", CreateAviSplitter},
    {CLSID_AviDest, "AVI Mux", CreateAviMux},
    {CLSID_WAVEParser, "Wave Parser", CreateWaveParser},
    {CLSID_Colour, "Color Space Converter", CreateColourConverter},
    {CLSID_AVIDec, "AVI Decompressor", CreateVideoDecompressor},
    {CLSID_ACMWrapper, "ACM Wrapper", CreateAudioDecompressor},
    {CLSID_WMAsfReader, "WM ASF Reader", CreateAsfReader},
    {CLSID_StreamBufferSource, "Stream Buffer Source", CreateRecordingSource},
    {CLSID_CMpeg4DecMediaObject, "Mpeg4 Decoder DMO", CreateMpeg4DecoderObject},
    {CLSID_CMpeg43DecMediaObject, "Mpeg43 Decoder DMO", CreateMpeg43DecoderObject},
    {CLSID_Mpeg4VideoDecoder, "MPEG-4 Video Decoder", CreateMpeg4VideoDecoder},
    {CLSID_TlvnMpegVideoDecoder, "TLVN MPEG Video Decoder", CreateTlvnMpegVideoDecoder},
};
const ModuleRecord kModule{"multimedia.ax", kClasses, {}};

struct Registration {
    Registration() {
        fw::RegisterModule(kModule);
        fw::RegisterModule(DivxModule());
        graph::FilterRecord record;
        record.clsid = CLSID_DSoundRender;
        record.name = u"Default Sound Device";
        record.merit = MERIT_PREFERRED;
        record.pins.push_back(
            {false,
             true,
             false,
             false,
             {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}, {MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT}}});
        graph::RegisterFilterRecord(record);
        // The same record goes in a second time with just its category changed, which lists the
        // renderer among the audio renderers too.
        record.category = CLSID_AudioRendererCategory;
        graph::RegisterFilterRecord(record);

        graph::FilterRecord splitter;
        splitter.clsid = CLSID_AviSplitter;
        splitter.name = u"AVI Splitter";
        splitter.merit = MERIT_NORMAL;
        splitter.pins.push_back({false, false, false, false, {{MEDIATYPE_Stream, MEDIASUBTYPE_Avi}}});
        // GUID_NULL as a subtype stands for any subtype, so the splitter is a candidate for
        // whatever video or audio format the AVI file holds.
        splitter.pins.push_back(
            {true, false, false, true, {{MEDIATYPE_Video, GUID_NULL}, {MEDIATYPE_Audio, GUID_NULL}}});
        graph::RegisterFilterRecord(splitter);

        graph::FilterRecord wave;
        wave.clsid = CLSID_WAVEParser;
        wave.name = u"Wave Parser";
        wave.merit = MERIT_NORMAL;
        wave.pins.push_back({false, false, false, false, {{MEDIATYPE_Stream, MEDIASUBTYPE_WAVE}}});
        wave.pins.push_back({true, false, false, false, {{MEDIATYPE_Audio, GUID_NULL}}});
        graph::RegisterFilterRecord(wave);

        graph::FilterRecord colour;
        colour.clsid = CLSID_Colour;
        colour.name = u"Color Space Converter";
        // Graph building tries filters by merit, so this lower value puts the converter behind the
        // MERIT_NORMAL decompressor, whose record lists the same video types.
        colour.merit = MERIT_UNLIKELY;
        colour.pins.push_back({false, false, false, false, {{MEDIATYPE_Video, GUID_NULL}}});
        colour.pins.push_back({true, false, false, false, {{MEDIATYPE_Video, GUID_NULL}}});
        graph::RegisterFilterRecord(colour);

        graph::FilterRecord decompressor;
        decompressor.clsid = CLSID_AVIDec;
        decompressor.name = u"AVI Decompressor";
        decompressor.merit = MERIT_NORMAL;
        decompressor.pins.push_back({false, false, false, false, {{MEDIATYPE_Video, GUID_NULL}}});
        decompressor.pins.push_back({true, false, false, false, {{MEDIATYPE_Video, GUID_NULL}}});
        graph::RegisterFilterRecord(decompressor);

        graph::FilterRecord acm;
        acm.clsid = CLSID_ACMWrapper;
        acm.name = u"ACM Wrapper";
        acm.merit = MERIT_NORMAL;
        acm.pins.push_back({false, false, false, false, {{MEDIATYPE_Audio, GUID_NULL}}});
        acm.pins.push_back({true, false, false, false, {{MEDIATYPE_Audio, MEDIASUBTYPE_PCM}}});
        graph::RegisterFilterRecord(acm);
    }
};
// Static objects in one source file are built in the order of their definitions. This one has to
// stay below kClasses and kModule, or its constructor would register a record that is not built
// yet.
const Registration kRegistration;

}  // namespace

HRESULT CreateSoundRenderer(IUnknown* outer, REFIID iid, void** object) {
    return fw::CreateAggregatable<SoundRenderer>(outer, iid, object);
}

const ModuleRecord& MultimediaModule() {
    return kModule;
}

}  // namespace fw
