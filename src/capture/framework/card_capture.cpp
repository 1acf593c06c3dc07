/*
 * Sets an analog card up for capture in two independent ways: two functions write a picture or
 * sound format straight to a device's pin, and two narrow the choices of a parameter set. The pin
 * functions read the current format, check it, free it and hand SetFormat a newly filled type. The
 * derive functions work from the set's current multiplex, constraint and encoding, and for sizes
 * the video standard, so they have to run again after one of these changes. Nothing is kept
 * between calls.
 */
#include "capture/framework/card_capture.h"

#include <cstring>

namespace fw::capture {
namespace {

constexpr LONG R(LONG width, LONG height) {
    return PackResolution(width, height);
}
constexpr LONG kNtscFrameTime = 333667;
constexpr LONG kPalFrameTime = 400000;

}  // namespace

HRESULT SetCardVideoFormat(IAMStreamConfig* config, LONG width, LONG height, LONG standard,
                           bool require_yuy2) {
    if (!config)
        return E_FAIL;
    AM_MEDIA_TYPE* mt = nullptr;
    HRESULT hr = config->GetFormat(&mt);
    if (FAILED(hr) || !mt)
        return FAILED(hr) ? hr : E_FAIL;
    // The exact size test means the copy below fills the header without reading past the device's
    // block; a block of another size counts as no VideoInfo.
    const bool video_info =
        mt->formattype == FORMAT_VideoInfo && mt->pbFormat && mt->cbFormat == sizeof(VIDEOINFOHEADER);
    if (require_yuy2 &&
        !(mt->majortype == MEDIATYPE_Video && mt->subtype == MEDIASUBTYPE_YUY2 && video_info)) {
        DeleteMediaType(mt);
        return E_FAIL;
    }
    // Starts from zeros, so a pin with some other format still gets a complete header. With a
    // matching block, the rectangles and bit rates carry over from the device.
    VIDEOINFOHEADER info{};
    if (video_info)
        std::memcpy(&info, mt->pbFormat, sizeof info);
    DeleteMediaType(mt);
    info.AvgTimePerFrame = Is525Line(standard) ? kNtscFrameTime : kPalFrameTime;
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 16;
    info.bmiHeader.biCompression = MEDIASUBTYPE_YUY2.Data1;
    // Two bytes a pixel: 720 by 480 gives 691200 bytes, which is also the fixed sample size set
    // below.
    info.bmiHeader.biSizeImage = static_cast<DWORD>(width * 2 * height);
    CMediaType wanted;
    wanted.InitMediaType();
    wanted.SetType(&MEDIATYPE_Video);
    wanted.SetSubtype(&MEDIASUBTYPE_YUY2);
    wanted.SetFormatType(&FORMAT_VideoInfo);
    wanted.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
    wanted.SetSampleSize(info.bmiHeader.biSizeImage);
    wanted.SetTemporalCompression(FALSE);
    return config->SetFormat(&wanted);
}

HRESULT SetCardAudioFormat(IAMStreamConfig* config, LONG rate) {
    if (!config)
        return E_FAIL;
    AM_MEDIA_TYPE* mt = nullptr;
    HRESULT hr = config->GetFormat(&mt);
    if (FAILED(hr))
        return hr;
    if (!mt)
        return E_POINTER;
    if (mt->majortype != MEDIATYPE_Audio || mt->subtype != MEDIASUBTYPE_PCM) {
        DeleteMediaType(mt);
        return E_FAIL;
    }
    WAVEFORMATEX wave{};
    wave.wFormatTag = 1;
    wave.nChannels = 2;
    wave.nSamplesPerSec = static_cast<DWORD>(rate);
    wave.wBitsPerSample = 16;
    // Two channels of two bytes make a 4-byte block, so 48000 Hz gives 192000 bytes a second.
    wave.nBlockAlign = 4;
    wave.nAvgBytesPerSec = static_cast<DWORD>(rate) * 4;
    // Copied before the delete, because the copy is built from the block being freed.
    CMediaType wanted(*mt);
    DeleteMediaType(mt);
    wanted.SetFormatType(&FORMAT_WaveFormatEx);
    wanted.SetFormat(reinterpret_cast<const BYTE*>(&wave), sizeof wave);
    return config->SetFormat(&wanted);
}

void DeriveCardCaptureSize(CValidValuesParam& size, const CCaptureParamSet& set, CardSizeRule rule) {
    const bool lines525 = Is525Line(ValueOf(set.VideoStandard()));
    const LONG mux = ValueOf(set.MuxFormat());
    const LONG constraint = ValueOf(set.FormatConstraint());
    const LONG encoding = ValueOf(set.VideoEncodingFormat());
    const LONG h = lines525 ? 480 : 576;
    const LONG vcd = R(352, h / 2);
    const bool receiver = rule == CardSizeRule::kReceiver;
    // The free lists: every width at full height after the Video CD size.
    const std::vector<LONG> free = receiver
                                       ? std::vector<LONG>{vcd, R(352, h), R(480, h), R(704, h), R(720, h)}
                                       : std::vector<LONG>{vcd, R(352, h), R(480, h), R(720, h)};
    std::vector<LONG> list;
    // This start value matters only under the VCD constraint and, outside the receiver rule, for
    // MPEG-1 system with the DVD constraint. The list is then just the Video CD size: kUsbChip
    // makes it the default, while kCard's 720 width is not in the list and leaves the default
    // alone.
    LONG preferred = rule == CardSizeRule::kUsbChip ? vcd : R(720, h);
    const bool mpeg = mux >= kMuxMpeg1System && mux <= kMuxMpegElementary;
    if (mpeg) {
        if (constraint == kConstraintVcd) {
            list = {vcd};
        } else if (constraint == kConstraintSvcd) {
            list = {R(480, h)};
            preferred = R(480, h);
        } else if (mux == kMuxMpeg1System) {
            list = {vcd};
            if (constraint != kConstraintDvd || receiver)
                preferred = vcd;
        } else if (constraint == kConstraintDvd) {
            list = rule == CardSizeRule::kUsbChip ? std::vector<LONG>{R(720, h), R(352, h), vcd}
                                                  : std::vector<LONG>{R(720, h), R(704, h), R(352, h), vcd};
            preferred = R(720, h);
        } else {
            list = free;
            preferred = R(720, h);
        }
        // Changes the outcome for the VCD constraint, where the receiver's preference is still the
        // 720 width at this point.
        if (receiver && list.size() == 1)
            preferred = list.front();
    } else if (encoding == kVideoDv) {
        list = {R(720, h)};
        preferred = R(720, h);
    } else if (encoding == kVideoDivx) {
        // Under another constraint the list stays empty, and the method ends before it sets a
        // default.
        if (constraint == kConstraintNone || constraint == kConstraintHomeTheater) {
            list = {R(720, h), vcd, R(480, h)};
            preferred = R(720, h);
        } else if (constraint == kConstraintPortable) {
            list = {vcd};
            preferred = vcd;
        }
    } else {
        list = free;
        preferred = R(720, h);
    }
    size.SetValidValues(list);
    if (list.empty())
        return;
    size.SetDefault(preferred);  // kept only when it is one of the sizes
    size.SnapToValidValue();
}

void DeriveCardAudioFormats(CValidValuesParam& format, const CCaptureParamSet& set) {
    const LONG constraint = ValueOf(set.FormatConstraint());
    const LONG mux = ValueOf(set.MuxFormat());
    std::vector<LONG> list;
    // The constraint is tested before the multiplex and wins over it: an AVI set under the DVD
    // constraint gets MP2, not PCM. The handheld test relies on this order, since values from
    // kConstraintDivxHd up are already taken.
    if (constraint >= kConstraintDivxHd)
        list = {kAudioPcm};
    else if (constraint >= kConstraintVcd && constraint <= kConstraintDvd)
        list = {kAudioMp2};
    else if (constraint >= kConstraintHandheld)
        list = {kAudioMp3};
    else if (mux == kMuxAvi)
        list = ValueOf(set.VideoEncodingFormat()) == kVideoDivx ? std::vector<LONG>{kAudioMp3, kAudioMp2}
                                                                : std::vector<LONG>{kAudioPcm};
    else if (mux == kMuxMpeg1System || mux == kMuxMpeg2Program)
        list = {kAudioMp2};
    else if (mux == kMuxAsf)
        list = {kAudioWma};
    // An empty list is written too, so that choices from an earlier multiplex do not linger.
    format.SetValidValues(list);
    if (!list.empty())
        format.SnapToValidValue();
}

}  // namespace fw::capture
