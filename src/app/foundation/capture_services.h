#pragma once

// What the rest of the program asks of the capture and output devices: the current capturer's
// defaults, the selected outputter's preroll, the board's sound, the tuner and the device the
// frame grabber grabs from. The capture folder answers them and installs its answers when its
// capture or output manager is first made; while none are installed (in a test that makes
// neither) every question answers "none".

#include <optional>
#include <string>

#include "platform/object/gdi_types.h"
#include "platform/object/ref_ptr.h"

class CWnd;

namespace fw {

class AudioMixer;
class Dib;

// The current capturer when it has a TV tuner.
class TunerCapturer {
public:
    virtual ~TunerCapturer() = default;
    virtual bool HasTuner() const = 0;
    // Tunes a valid channel when there is a tuner and stores it in the settings; true when the
    // current channel is then the one asked for.
    virtual bool SetChannel(int channel) = 0;
    virtual int GetChannel() const = 0;
};

// The current capture device as the frame grabber uses it.
class GrabCapturer {
public:
    virtual ~GrabCapturer() = default;
    virtual bool IsDvDevice() const = 0;
    // 4 while the preview runs.
    virtual int GetState() const = 0;
    virtual bool StartPreview(CWnd* window, const RECT& rect) = 0;
    virtual bool IsPreviewRunning() const = 0;
    virtual void StopPreview() = 0;
    virtual void SetActive(bool active) = 0;
    virtual RefPtr<Dib> GrabFrame(bool deinterlace) = 0;
    virtual bool HasPreviewFlag() const = 0;
    virtual int GetPreviewType() const = 0;
    // Whether the device's own frames may keep their display aspect (a card of its own class).
    virtual bool KeepsFrameAspect() const = 0;
};

class CaptureServices {
public:
    virtual ~CaptureServices() = default;
    // The current capturer's defaults.
    virtual std::optional<int> DefaultConformer() = 0;
    virtual std::optional<int> DefaultVideoSource() = 0;
    virtual std::optional<int> DefaultAviIndex() = 0;
    virtual std::optional<int> DefaultPreviewIndex() = 0;
    virtual std::optional<int> DefaultMpegIndex() = 0;
    virtual std::optional<bool> CapturerFormatIsMpeg() = 0;
    virtual std::optional<std::string> CapturerDvCompressionName() = 0;
    // The selected outputter's own pause-to-play preroll in milliseconds.
    virtual std::optional<int> OutputterPausePlayPreroll() = 0;
    virtual TunerCapturer* CurrentTunerCapturer() = 0;
    virtual GrabCapturer* CurrentGrabCapturer() = 0;
    // A new mixer for the capture board (the caller's reference); it stands last in the mixer list, board or not.
    virtual AudioMixer* CreateBoardAudioMixer() = 0;
    // The audio device names of the current capturer and outputter when they are the board's.
    virtual std::optional<std::string> BoardCapturerAudioDevice() = 0;
    virtual std::optional<std::string> BoardOutputterAudioDevice() = 0;
};

// The capture folder installs its answers; null takes them back. The object stays the caller's.
void InstallCaptureServices(CaptureServices* services);

// The questions above, answered "none" while no answers are installed.
std::optional<int> DefaultConformer();
std::optional<int> DefaultVideoSource();
std::optional<int> DefaultAviIndex();
std::optional<int> DefaultPreviewIndex();
std::optional<int> DefaultMpegIndex();
std::optional<bool> CapturerFormatIsMpeg();
std::optional<std::string> CapturerDvCompressionName();
std::optional<int> OutputterPausePlayPreroll();
GrabCapturer* CurrentGrabCapturer();
AudioMixer* CreateBoardAudioMixer();
std::optional<std::string> BoardCapturerAudioDevice();
std::optional<std::string> BoardOutputterAudioDevice();

// The tuner the channel controls use: one set here first (null takes it back; it stays the
// caller's), else the current capturer's.
TunerCapturer* CurrentTunerCapturer();
void SetCurrentTunerCapturer(TunerCapturer* capturer);

}  // namespace fw
