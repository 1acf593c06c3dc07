/*
 * Writes the sound of a filter graph to a wave file, through an audio compressor if the movie
 * format names one. CreateFilters puts the writer filter into the graph, and ConnectPins then
 * works on that filter, so it has to come second. ConnectPins picks the compressor and its format
 * tag, gives the writer its path and format, renders the audio pin into it, and last adjusts the
 * stream format and fetches the seeking interface. The tag chosen at the start is used twice: in
 * the file's type and in the stream's format.
 */
#include "app/export/wav_file_writer.h"

#include <cstring>

#include "app/model/movie_format.h"
#include "common/graph/check_hresult.h"
#include "common/graph/device_lookup.h"
#include "common/graph/media_type_util.h"
#include "components/wavewriter/wave_writer.h"
#include "platform/object/utf.h"

namespace fw {

bool WavFileWriter::CreateFilters() {
    if (!_graph) {
        return false;
    }
    return CoCreateInstance(*_graph, wavewriter::CLSID_WaveWriter, wavewriter::kFilterName, 0);
}

bool WavFileWriter::ConnectPins(EPin video, EPin audio, int /*flag*/) {
    // The test runs before both parameters are cleared below, and audio_pin keeps its own
    // reference to the pin. A video pin is refused, since this writer takes sound only.
    const bool refused = !IsValid() || video.Get() || !audio.Get() || !_graph || !_format;
    ComPtr<IPin> audio_pin(audio.Get());
    video = EPin();
    audio = EPin();
    if (refused) {
        return false;
    }

    ComPtr<ICaptureGraphBuilder> builder;
    if (CheckHResult(::CoCreateInstance(CLSID_CaptureGraphBuilder, nullptr, CLSCTX_INPROC_SERVER,
                                        ICaptureGraphBuilder::kIid, reinterpret_cast<void**>(builder.GetAddressOf())),
                     "ICaptureGraphBuilder") ||
        CheckHResult(builder->SetFiltergraph(_graph->Get()), "SetFiltergraph")) {
        return false;
    }

    // A compressor that is not installed or cannot be made leaves the file as PCM.
    const std::string compression = _format->GetAudioCompression();
    // Both members start afresh, so a compressor from an earlier call can't carry over.
    _format_tag = WAVE_FORMAT_PCM;
    _compressor = EFilter();
    if (!compression.empty()) {
        DeviceLookup devices(CLSID_AudioCompressorCategory);
        ComPtr<IBaseFilter> bound;
        if (devices.FindByName(compression) && devices.BindFilter(bound.GetAddressOf()) && bound) {
            _compressor = EFilter(bound.Get());
            _graph->AddFilter(_compressor, compression.c_str());
            const LONG acm_id = devices.GetAcmId();
            if (acm_id >= 0) {
                // The low 16 bits of the ACM identifier serve as the wave format tag, so 85 gives
                // 0x0055. A negative identifier leaves the PCM tag.
                _format_tag = static_cast<WORD>(acm_id & 0xFFFF);
            }
        }
    }

    CMediaType file_type;
    MediaTypeUtil::SetPcmAudio(file_type, static_cast<DWORD>(_format->GetSampleRate()),
                               static_cast<WORD>(_format->GetBitsPerSample()), static_cast<WORD>(_format->GetChannels()),
                               _format_tag);
    const std::u16string path = Utf8ToUtf16(_format->GetName());

    ComPtr<IFileSinkFilter> sink;
    if (CheckHResult(Get()->QueryInterface(IFileSinkFilter::kIid, reinterpret_cast<void**>(sink.GetAddressOf())),
                     "ConnectWaveOut::IFileSinkFilter") ||
        CheckHResult(sink->SetFileName(reinterpret_cast<LPCOLESTR>(path.c_str()), &file_type),
                     "ConnectWaveOut::SetFileName")) {
        return false;
    }
    // Without a compressor the third argument is null, and the pin is rendered to the writer with
    // no compressor between them.
    if (CheckHResult(builder->RenderStream(nullptr, audio_pin.Get(), _compressor.Get(), Get()), "RenderStream (audio)")) {
        return false;
    }

    // This step is optional: a failure in it is reported, but the connection still counts as made.
    ComPtr<IAMStreamConfig> config;
    if (!CheckHResult(builder->FindInterface(nullptr, _compressor.Get(), IAMStreamConfig::kIid,
                                             reinterpret_cast<void**>(config.GetAddressOf())),
                      "ICaptureGraphBuilder::Find IAMStreamConfig") &&
        config) {
        AM_MEDIA_TYPE* current = nullptr;
        if (!CheckHResult(config->GetFormat(&current), "IAMStreamConfig::GetFormat") && current) {
            // 18 is the byte size of WAVEFORMATEX. Only that header is replaced, so codec data
            // after it stays, and a shorter block goes back unchanged.
            if (current->cbFormat >= 18 && current->pbFormat) {
                WAVEFORMATEX wave = _format->GetWaveFormat();
                wave.wFormatTag = _format_tag;
                std::memcpy(current->pbFormat, &wave, 18);
            }
            CheckHResult(config->SetFormat(current), "IAMStreamConfig::SetFormat");
            // GetFormat allocates the block and the caller must free it, whether or not SetFormat
            // succeeded.
            DeleteMediaType(current);
        }
    }

    _media_seeking = nullptr;
    if (FAILED(Get()->QueryInterface(IMediaSeeking::kIid, reinterpret_cast<void**>(_media_seeking.GetAddressOf())))) {
        Trace("EWaveFileWriter::IMediaSeeking");
        return false;
    }
    return true;
}

}  // namespace fw
