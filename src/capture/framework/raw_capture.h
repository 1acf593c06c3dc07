#pragma once

// The capturer of devices that deliver uncompressed video and PCM sound and leave all encoding to
// software filters. It keeps the flags the graph builders follow and sets the device's capture
// size, video standard and sample rate on its pins.

#include "capture/framework/capturer.h"

namespace fw::capture {

class CRawCapture : public CCapturer {
public:
    explicit CRawCapture(const FrameworkSettings& settings) : CCapturer(settings) {}

    HRESULT GetOutputPins(IPin** video, IPin** audio) override;

    bool ScaleCapture() const { return _scale_capture; }
    bool ResampleAudio() const { return _resample_audio; }
    bool KeepDeviceFormat() const { return _keep_device_format; }

protected:
    // Stops the graph and lets go of the pins that the builders kept.
    virtual void TeardownGraph();
    // The device's video capture pin takes this size (YUY2, 16 bits).
    virtual HRESULT SetCaptureSize(LONG resolution);
    virtual HRESULT SetVideoStandard(LONG standard);
    // Two channels of 16 bits at `rate` on the audio capture pin.
    virtual HRESULT SetAudioSampleRate(LONG rate);
    virtual int AudioCapturePinIndex() { return _device_filter.FindAudioOutput(); }
    virtual int VideoCapturePinIndex() { return _device_filter.FindVideoOutput(); }
    virtual int AudioPreviewPinIndex() { return AudioCapturePinIndex(); }
    virtual int VideoPreviewPinIndex() { return VideoCapturePinIndex(); }

    void ReleaseGraph() override { TeardownGraph(); }

    bool _scale_capture = false;
    bool _resample_audio = false;
    bool _keep_device_format = false;
    bool _preview_scaler = false;
    bool _streaming = false;
    ComPtr<IPin> _video_output;
    ComPtr<IPin> _audio_output;
};

// The analog decoder's TV format for a video standard value ("PAL" is PAL B, any other value NTSC M).
LONG TvFormatFor(LONG standard);

}  // namespace fw::capture
