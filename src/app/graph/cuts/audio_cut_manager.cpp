/*
 * Connects the sound of a track from a source stream to a new mixer input, in two variants that
 * share one front part. CreateCutList makes a source for one stream key, and AddToMixer then adds
 * the mixer pin and links filter after filter, carrying the last output pin along.
 * DecodeAndResample does the common start: decoder, even blocks, resampler. The float variant goes
 * on through float conversion, noise reduction, processing and volume at kMixingRate, while the
 * PCM variant links straight to the mixer with the target type. Builder, mixer and target type are
 * members that must be set first; without them these steps return false.
 */
#include "app/graph/cuts/audio_cut_manager.h"

#include <cstdio>

#include "app/filters/audio/audio_reblocker.h"
#include "app/filters/audio/audio_resampler.h"
#include "app/foundation/settings.h"
#include "app/graph/mixer_wrappers.h"
#include "app/model/assets/asset_manager.h"
#include "app/media/files/media_manager_client.h"
#include "app/foundation/app_services.h"
#include "common/interfaces/ac3_codec.h"
#include "common/interfaces/audio_chain.h"
#include "common/interfaces/mixer.h"
#include "common/interfaces/mpeg_codec.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"

namespace fw {

namespace {

constexpr CLSID kLpcmDecoderClsid = MakeGuid("{1DEEAD33-EA07-4DB4-807A-F796D8AEF9BB}");
constexpr GUID kPcmAudioObsolete = MakeGuid("{E436EB8A-524F-11CE-9F53-0020AF0BA770}");
constexpr WORD kMuLawTag = 7;
// Blocks of 120 ms before a resampler.
constexpr int64_t kPreBlockDuration = 1200000;

const WAVEFORMATEX* Wave(const AM_MEDIA_TYPE& mt) {
    return MediaTypeUtil::GetWaveFormat(mt);
}

// Gives 0 when the type carries no wave format. Compared with a real rate, 0 counts as different,
// so DecodeAndResample then puts a resampler in.
DWORD SampleRate(const AM_MEDIA_TYPE& mt) {
    const WAVEFORMATEX* wave = Wave(mt);
    return wave ? wave->nSamplesPerSec : 0;
}

bool IsMuLaw(const AM_MEDIA_TYPE& mt) {
    const WAVEFORMATEX* wave = Wave(mt);
    return wave && wave->wFormatTag == kMuLawTag;
}

// The kinds of sound that a resampler must get in even blocks.
bool NeedsEvenBlocks(const AM_MEDIA_TYPE& mt) {
    return program::MediaTypeUtil::IsMpeg1Audio(mt) || MediaTypeUtil::IsMpeg2Audio(mt) ||
           MediaTypeUtil::IsLpcm(mt) || MediaTypeUtil::IsAc3(mt) || MediaTypeUtil::IsMp3(mt) || IsMuLaw(mt);
}

// A zero argument leaves that field as it is, and the derived sizes are recomputed in each case.
// With 48000 Hz, 32 bits and 2 channels the block is 2 * 32 / 8 = 8 bytes and the byte rate
// 384000. The format block is changed in place, so callers pass a copy of a type they want to
// keep.
void SetWave(CMediaType& mt, DWORD rate, WORD bits, WORD channels) {
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(mt.pbFormat);
    // The last two bytes of WAVEFORMATEX are cbSize, which a plain PCM format may omit. A block
    // without them is accepted, since cbSize is not touched here; a shorter one is left unchanged.
    if (!wave || mt.cbFormat < sizeof(WAVEFORMATEX) - 2)
        return;
    if (rate)
        wave->nSamplesPerSec = rate;
    if (bits)
        wave->wBitsPerSample = bits;
    if (channels)
        wave->nChannels = channels;
    // Bits and channels must be settled before this line, and the block size before the byte rate,
    // because each value is computed from the one above it.
    wave->nBlockAlign = static_cast<WORD>(wave->nChannels * wave->wBitsPerSample / 8);
    wave->nAvgBytesPerSec = wave->nSamplesPerSec * wave->nBlockAlign;
    mt.lSampleSize = wave->nBlockAlign;
}

// Both pins are tested before the connect, so a caller can pass on the result of a pin lookup
// unchecked and gets false for an invalid one. A null type leaves the format to the two filters.
bool Link(EPin out, const EPin& in, const AM_MEDIA_TYPE* mt, int flag = 0) {
    return out.IsValid() && in.IsValid() && out.ConnectDirect(in, mt, flag);
}

// The newest input is the one with the highest index, so this finds the new pin only when called
// after AddPin and before another pin is added.
EPin LastInput(EMixer* mixer) {
    const int count = mixer ? mixer->InputPinCount() : 0;
    return count > 0 ? mixer->GetInputPin(count - 1) : EPin();
}

// The decoder that a compressed type needs, or none.
struct Decoder {
    // Points to a constant with static storage, so a Decoder can be copied and returned by value.
    const CLSID* clsid;
    const char* name;
};

std::optional<Decoder> ChooseDecoder(const AM_MEDIA_TYPE& data) {
    if (!MediaTypeUtil::IsCompressedAudio(data))
        return std::nullopt;
    if (program::MediaTypeUtil::IsMpeg1Audio(data) || MediaTypeUtil::IsMpeg2Audio(data))
        return Decoder{&CLSID_TalverneMpaDecoder, "MPEG Audio Decoder"};
    if (MediaTypeUtil::IsLpcm(data))
        return Decoder{&kLpcmDecoderClsid, "LPCM Audio Decoder"};
    if (MediaTypeUtil::IsMp3(data))
        return Decoder{&CLSID_MP3Decoder, "MP3 Audio Decoder"};
    if (MediaTypeUtil::IsAc3(data))
        return Decoder{&CLSID_TalverneAc3Decoder, "AC3 Audio Decoder"};
    if (IsMuLaw(data))
        return Decoder{&CLSID_ACMWrapper, "ACM Wrapper"};
    // A compressed type that matches none of the tests gives the same result as uncompressed
    // sound: the chain goes on without a decoder.
    return std::nullopt;
}

// The steps shared by both managers: the decoder, then the blocks and rate a resampler needs.
struct ChainStart {
    // The output pin reached so far, to which the caller links its next filter.
    EPin current;
    // Set once a decoder is linked. From then on the source's data type no longer describes what
    // `current` delivers.
    bool decoded = false;
    // False when a decoder that was created, or the resampler, could not be linked; the caller
    // must then give up the stream.
    bool ok = true;
};

// The decoder is chosen by `data`, what the source delivers, but the blocks and the resampler by
// `source`, the file's own type. An MP3 file at 44100 Hz that is delivered as PCM gets no decoder,
// yet for a rate of 48000 it gets the reblocker and then the resampler. A PCM file already at
// `rate` gets no filter at all, and the source pin is returned as it came. The mixer must not be
// null.
ChainStart DecodeAndResample(EGraphBuilder& builder, EMixer* mixer, const EPin& source_pin,
                             const AM_MEDIA_TYPE& source, const AM_MEDIA_TYPE& data, DWORD rate,
                             bool float_chain) {
    ChainStart start{source_pin};
    if (const auto decoder = ChooseDecoder(data)) {
        EFilter filter;
        // If the decoder cannot be created the chain is not failed here: `current` stays on the
        // source pin and `decoded` stays false. Only a decoder that exists but does not link ends
        // it.
        if (filter.CoCreateInstance(builder, *decoder->clsid, decoder->name, 0)) {
            if (!Link(start.current, filter.GetInputPin(0), nullptr)) {
                start.ok = false;
                return start;
            }
            start.current = filter.GetOutputPin(0);
            start.decoded = true;
        }
    }
    const bool other_rate = SampleRate(source) != rate;
    // The float chain also blocks LPCM that needs no resampling. For LPCM at the wanted rate it
    // inserts the reblocker alone, where the PCM chain inserts nothing.
    const bool pre_block = float_chain
                               ? (other_rate && NeedsEvenBlocks(source)) || MediaTypeUtil::IsLpcm(source)
                               : other_rate && NeedsEvenBlocks(source);
    if (pre_block) {
        char name[32];
        // The letter follows the number of mixer inputs: a count of 1 gives 65, 'A', and 2 gives
        // 'B'. Both callers add their pin first, so the count is at least 1 here.
        snprintf(name, sizeof name, "Pre Audio Reblocker %c", static_cast<char>(64 + mixer->InputPinCount()));
        EFilter reblocker;
        if (reblocker.CoCreateInstance(builder, CLSID_AudioReblocker, name, 0)) {
            ComPtr<IAudioReblocker> blocks;
            if (reblocker.QueryInterface(IAudioReblocker::kIid, &blocks, "IAudioReblocker") && blocks) {
                blocks->SetBlockDuration(kPreBlockDuration);
                blocks->SetAttachMediaType(FALSE);
            }
            // The reblocker is optional. When this link fails, `current` keeps the earlier pin and
            // the resampler is linked to that instead.
            if (Link(start.current, reblocker.GetInputPin(0), &data))
                start.current = reblocker.GetOutputPin(0);
        }
    }
    if (other_rate) {
        EFilter resampler;
        resampler.CoCreateInstance(builder, CLSID_AudioResampler, "Talverne Audio Resampler", 0);
        // Without the resampler the sound would play at the wrong speed: the chain fails.
        if (!Link(start.current, resampler.GetInputPin(0), nullptr)) {
            start.ok = false;
            return start;
        }
        start.current = resampler.GetOutputPin(0);
    }
    return start;
}

// Fills both types and succeeds only if both could be read. The output type is asked for even when
// the file's own type failed, so one of the two may be filled on a false return.
bool AudioSourceMediaTypes(const std::string& file, CMediaType* source_type, CMediaType* data_type) {
    if (!source_type || !data_type)
        return false;
    MediaManagerClient* manager = GetMediaManager();
    if (!manager)
        return false;
    const bool source_ok = manager->GetMediaType(file, kMediaAudio, *source_type);
    if (manager->IsSupported(file, kMediaAudio)) {
        CMediaType preferred[2];
        preferred[0].majortype = MEDIATYPE_Audio;
        preferred[0].subtype = MEDIASUBTYPE_PCM;
        preferred[1].majortype = MEDIATYPE_Audio;
        preferred[1].subtype = kPcmAudioObsolete;
        // The choice between the two PCM subtypes has to come before GetOutputMediaType, so that
        // the type read there can reflect it. The result is not checked; the outcome depends on
        // the type query alone.
        manager->SelectOutputType(file, kMediaAudio, preferred, 2, 2);
    }
    const bool data_ok = manager->GetOutputMediaType(file, kMediaAudio, *data_type);
    return source_ok && data_ok;
}

}  // namespace

bool IsMpegAudio(const AM_MEDIA_TYPE& mt) {
    return program::MediaTypeUtil::IsMpeg1Audio(mt) || MediaTypeUtil::IsMpeg2Audio(mt);
}

// ---- EAudioCutManager --------------------------------------------------------------------------

EAudioCutManager::EAudioCutManager() {
    _media_kind = kMediaAudio;
}
EAudioCutManager::~EAudioCutManager() {
    // A base class destructor cannot reach this override or the lists of this class, so they are
    // emptied here while they still exist.
    Clear(true);
}

void EAudioCutManager::Clear(bool all) {
    ECutManager::Clear(all);
    // This is the class's own std::list of EAudioSource, which hides the base's map of registered
    // files under the same name. It is emptied even when `all` is false and the registered files
    // are kept. The caller's element list holds plain pointers to the wrappers dropped here, so
    // those entries must not be used afterwards.
    _sources.clear();
    _volumes.clear();
    _processes.clear();
    _noise_reductions.clear();
}

bool EAudioCutManager::CreateAudio(EGraphBuilder* builder, EMixer* mixer, bool disk_io,
                                   const AM_MEDIA_TYPE* target, int roll, int track_id, ElementList* elements,
                                   ClipList* clips, EFilter* source_registry, int) {
    _media_kind = kMediaAudio;
    return Create(builder, mixer, disk_io, target, roll, track_id, elements, clips, source_registry);
}

bool EAudioCutManager::GetSourceMediaTypes(const std::string& file, CMediaType* source_type,
                                           CMediaType* data_type) {
    return AudioSourceMediaTypes(file, source_type, data_type);
}

bool EAudioCutManager::CreateCutList(const std::string& key, const AM_MEDIA_TYPE* source_type,
                                     const AM_MEDIA_TYPE* data_type) {
    if (!_builder || !DefaultCutTypes(source_type, data_type))
        return false;
    // On null the refused source remains in the list until Clear.
    EAudioSource* source = AddCutSource(_sources, key, data_type);
    if (!source)
        return false;
    source->StreamCall(0, 0);
    if (!AddToMixer(source, source_type, source->StreamIndex(), data_type))
        return false;
    // AddToMixer appends the input, so the index is known only now. A mixer with three inputs has
    // four afterwards, and the stream gets index 3.
    source->SetMixerInput(_mixer_wrapper, _mixer_wrapper->InputPinCount() - 1);
    return true;
}

bool EAudioCutManager::AddToMixer(EFilter* stream, const AM_MEDIA_TYPE* source_type, int output_pin,
                                  const AM_MEDIA_TYPE* data_type) {
    // DefaultCutTypes fails without a target type and otherwise fills in missing types, so the
    // three types can be dereferenced below.
    if (!stream || !_mixer_wrapper || !_builder || !DefaultCutTypes(source_type, data_type))
        return false;
    // The manager is itself a filter wrapper and takes on the filter of the first stream it
    // connects; later streams leave it alone.
    if (!IsValid())
        EFilter::operator=(*stream);
    AddElement(stream);
    _mixer_wrapper->AddPin();
    const int input = _mixer_wrapper->InputPinCount() - 1;
    const EPin mixer_input = LastInput(_mixer_wrapper);

    ChainStart chain = DecodeAndResample(*_builder, _mixer_wrapper, stream->GetOutputPin(output_pin),
                                         *source_type, *data_type, kMixingRate, true);
    if (!chain.ok)
        return false;
    EPin current = chain.current;

    EFilter to_float;
    to_float.CoCreateInstance(*_builder, CLSID_PCM2FloatReblocker, "PCM2FloatReblocker", 0);
    ComPtr<IPCM2FloatReblocker> reblocker;
    if (to_float.QueryInterface(IPCM2FloatReblocker::kIid, &reblocker, "IPCM2FloatReblocker") && reblocker) {
        ComPtr<::IMixer> mixer;
        _mixer_wrapper->RawQueryInterface(::IMixer::kIid, &mixer);
        // The converter is told its mixer and input index directly, as noise reduction, processing
        // and volume sit between it and that input.
        reblocker->SetMixer(mixer.Get(), input);
    }
    CMediaType decoded(*data_type);
    // Only the rate is replaced, because the resampler may have changed it; sample size and
    // channels stay those of the data type.
    SetWave(decoded, kMixingRate, 0, 0);
    // After a decoder the sound is PCM, whatever the data type said: the converter takes what it
    // offers.
    if (!Link(current, to_float.GetInputPin(0), chain.decoded ? nullptr : &decoded)) {
        TracePrintf("CreateCutList: can't connect PCM2FloatReblocker\n");
        return false;
    }
    current = to_float.GetOutputPin(0);

    CMediaType mixing(*_target_type);
    // Works on a copy, so the target type shared by the track's other streams keeps its own rate
    // and format.
    SetWave(mixing, kMixingRate, 32, 2);

    _noise_reductions.emplace_back();
    EAudioNoiseReduction& noise = _noise_reductions.back();
    noise.Create(*_builder, _track_id, _roll);
    // The element list gets the address of the stored wrapper, so the container must not move its
    // items when later streams add more.
    AddElement(&noise);
    if (!Link(current, noise.GetInputPin(0), &mixing)) {
        TracePrintf("can't connect AudioNoiseReduction\n");
        return false;
    }
    if (IAudioNoiseReduction* control = noise.GetNoiseReduction()) {
        control->SetAuxiliaryFolder(Utf8ToUtf16(GetAssetManager().GetAuxiliaryFolder()).c_str());
        Settings* settings = GetSettings();
        control->SetProgramsFolder(
            Utf8ToUtf16(settings ? settings->GetProgramsFolder() : std::string()).c_str());
        control->SetEffect(kNoiseReductionEffect, _track_id, noise.GetCallback());
    }
    current = noise.GetOutputPin(0);

    _processes.emplace_back();
    EAudioProcess& process = _processes.back();
    process.Create(*_builder, _track_id, _roll);
    AddElement(&process);
    if (!Link(current, process.GetInputPin(0), nullptr)) {
        TracePrintf("can't connect AudioProcessFilter\n");
        return false;
    }
    current = process.GetOutputPin(0);

    _volumes.emplace_back();
    EWaveVolume& volume = _volumes.back();
    volume.Create(*_builder, _track_id, _roll);
    AddElement(&volume);
    if (!Link(current, volume.GetInputPin(0), nullptr)) {
        TracePrintf("can't connect WaveVolumeFilter\n");
        return false;
    }
    if (!Link(volume.GetOutputPin(0), mixer_input, nullptr)) {
        TracePrintf("can't connect mixer\n");
        return false;
    }
    return true;
}

// ---- EPCMAudioCutManager -----------------------------------------------------------------------

EPCMAudioCutManager::EPCMAudioCutManager() {
    _media_kind = kMediaAudio;
}
EPCMAudioCutManager::~EPCMAudioCutManager() {
    Clear(true);
}

bool EPCMAudioCutManager::Create(EGraphBuilder* builder, EMixer* mixer, bool disk_io,
                                 const AM_MEDIA_TYPE* target, int roll, int track_id, ElementList* elements,
                                 ClipList* clips, EFilter* source_registry) {
    _media_kind = kMediaAudio;
    return ECutManager::Create(builder, mixer, disk_io, target, roll, track_id, elements, clips,
                               source_registry);
}

void EPCMAudioCutManager::Clear(bool all) {
    ECutManager::Clear(all);
    _sources.clear();
}

bool EPCMAudioCutManager::GetSourceMediaTypes(const std::string& file, CMediaType* source_type,
                                              CMediaType* data_type) {
    return AudioSourceMediaTypes(file, source_type, data_type);
}

bool EPCMAudioCutManager::CreateCutList(const std::string& key, const AM_MEDIA_TYPE* source_type,
                                        const AM_MEDIA_TYPE* data_type) {
    if (!_builder || !DefaultCutTypes(source_type, data_type))
        return false;
    EAudioSource* source = AddCutSource(_sources, key, data_type);
    if (!source)
        return false;
    source->StreamCall(1, 1);
    if (!AddToMixer(source, source_type, source->StreamIndex(), data_type))
        return false;
    source->SetMixerInput(_mixer_wrapper, _mixer_wrapper->InputPinCount() - 1);
    return true;
}

bool EPCMAudioCutManager::AddToMixer(EFilter* stream, const AM_MEDIA_TYPE* source_type, int output_pin,
                                     const AM_MEDIA_TYPE* data_type) {
    if (!stream || !_mixer_wrapper || !_builder || !DefaultCutTypes(source_type, data_type))
        return false;
    if (!IsValid())
        EFilter::operator=(*stream);
    AddElement(stream);
    _mixer_wrapper->AddPin();
    const EPin mixer_input = LastInput(_mixer_wrapper);
    // Resamples to the target's own rate rather than kMixingRate, because no converter follows and
    // the last link demands exactly the target type.
    ChainStart chain = DecodeAndResample(*_builder, _mixer_wrapper, stream->GetOutputPin(output_pin),
                                         *source_type, *data_type, SampleRate(*_target_type), false);
    if (!chain.ok)
        return false;
    return Link(chain.current, mixer_input, _target_type.get(), 2);
}

}  // namespace fw
