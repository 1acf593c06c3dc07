#include "capture/framework/raw_capture.h"

#include <cstring>

namespace fw::capture {

LONG TvFormatFor(LONG standard) {
    switch (standard) {
    case 1: return AnalogVideo_PAL_B;
    case 2: return AnalogVideo_SECAM_B;
    case 3: return AnalogVideo_PAL_M;
    case 4: return AnalogVideo_PAL_N;
    default: return AnalogVideo_NTSC_M;
    }
}

HRESULT CRawCapture::GetOutputPins(IPin** video, IPin** audio) {
    if (!video || !audio)
        return E_POINTER;
    if (!_streaming)
        return E_NOTIMPL;
    if (!_video_output || !_audio_output)
        return E_FAIL;
    _video_output.CopyTo(video);
    _audio_output.CopyTo(audio);
    return S_OK;
}

void CRawCapture::TeardownGraph() {
    if (_graph.IsValid())
        _graph.Stop();
    _video_output = nullptr;
    _audio_output = nullptr;
    _streaming = false;
}

HRESULT CRawCapture::SetCaptureSize(LONG resolution) {
    if (!_device_filter.IsValid() || !_builder)
        return E_POINTER;
    ComPtr<IAMStreamConfig> config;
    HRESULT hr = _builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, _device_filter.Get(),
                                         IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress());
    if (FAILED(hr))
        return hr;
    AM_MEDIA_TYPE* mt = nullptr;
    hr = config->GetFormat(&mt);
    if (FAILED(hr) || !mt)
        return FAILED(hr) ? hr : E_FAIL;
    const LONG width = ResolutionWidth(resolution);
    const LONG height = ResolutionHeight(resolution);
    VIDEOINFOHEADER info{};
    if (mt->formattype == FORMAT_VideoInfo && mt->pbFormat && mt->cbFormat >= sizeof(VIDEOINFOHEADER))
        std::memcpy(&info, mt->pbFormat, sizeof info);
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 16;
    info.bmiHeader.biCompression = MEDIASUBTYPE_YUY2.Data1;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(width * height * 2);
    CMediaType wanted;
    wanted.InitMediaType();
    wanted.SetType(&MEDIATYPE_Video);
    wanted.SetSubtype(&MEDIASUBTYPE_YUY2);
    wanted.SetFormatType(&FORMAT_VideoInfo);
    wanted.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
    wanted.SetSampleSize(info.bmiHeader.biSizeImage);
    wanted.SetTemporalCompression(FALSE);
    DeleteMediaType(mt);
    return config->SetFormat(&wanted);
}

HRESULT CRawCapture::SetVideoStandard(LONG standard) {
    if (!_device_filter.IsValid())
        return E_POINTER;
    ComPtr<IAMAnalogVideoDecoder> decoder;
    if (FAILED(_device_filter.RawQueryInterface(IAMAnalogVideoDecoder::kIid, decoder.ReleaseAndGetVoidAddress())))
        return E_FAIL;
    decoder->put_TVFormat(TvFormatFor(standard));
    LONG vcr = 0;
    if (SUCCEEDED(GetCaptureParameter(PRMID_VcrInput, &vcr)))
        decoder->put_VCRHorizontalLocking(vcr);
    return S_OK;
}

HRESULT CRawCapture::SetAudioSampleRate(LONG rate) {
    if (!_device_filter.IsValid() || rate == 0 || !_builder)
        return E_POINTER;
    ComPtr<IAMStreamConfig> config;
    HRESULT hr = E_FAIL;
    if (_audio_filter.IsValid()) {
        hr = _builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, _audio_filter.Get(),
                                     IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress());
    } else {
        EPin pin = _device_filter.GetOutputPin(AudioCapturePinIndex());
        hr = pin.IsValid() ? pin.RawQueryInterface(IAMStreamConfig::kIid, config.ReleaseAndGetVoidAddress()) : E_FAIL;
    }
    if (FAILED(hr))
        return hr;
    AM_MEDIA_TYPE* mt = nullptr;
    hr = config->GetFormat(&mt);
    if (FAILED(hr) || !mt)
        return FAILED(hr) ? hr : E_FAIL;
    if (mt->majortype != MEDIATYPE_Audio) {
        DeleteMediaType(mt);
        return E_NOINTERFACE;
    }
    WAVEFORMATEX wave{};
    wave.wFormatTag = 1;
    wave.nChannels = 2;
    wave.nSamplesPerSec = static_cast<DWORD>(rate);
    wave.wBitsPerSample = 16;
    wave.nBlockAlign = 4;
    wave.nAvgBytesPerSec = static_cast<DWORD>(rate) * 4;
    CMediaType wanted(*mt);
    DeleteMediaType(mt);
    wanted.SetFormatType(&FORMAT_WaveFormatEx);
    wanted.SetFormat(reinterpret_cast<const BYTE*>(&wave), sizeof wave);
    return config->SetFormat(&wanted);
}

}  // namespace fw::capture
