#pragma once

#include <optional>
#include <string>

#include "platform/object/ref_ptr.h"
#include "platform/ui/win_types.h"

// Capture devices and output devices have not arrived yet. Until they do there is no current
// capturer and no selected outputter: every question answers "none", every action "failed".
namespace fw::pending {

// The current capturer's defaults.
std::optional<int> DefaultConformer();
std::optional<int> DefaultVideoSource();
std::optional<int> DefaultAviIndex();
std::optional<int> DefaultPreviewIndex();
std::optional<int> DefaultMpegIndex();
// Whether the current capturer's format is an MPEG one.
std::optional<bool> CapturerFormatIsMpeg();

// The compression name of the current capturer's DV format.
std::optional<std::string> CapturerDvCompressionName();

// The selected outputter's own pause-to-play preroll in milliseconds, when it has one.
std::optional<int> OutputterPausePlayPreroll();

// The hardware video output of the capture card's control object: on or off, or nothing
// when there is no such card.
std::optional<bool> CardVideoOutput();
bool SetCardVideoOutput(bool on);

// The current capturer when it is the kind with a TV tuner. The capture engine installs it when
// it has one; until that engine exists there is none.
class TunerCapturer {
public:
    virtual ~TunerCapturer() = default;
    virtual bool HasTuner() const = 0;
    // Tunes a valid channel when there is a tuner and stores it in the settings; true when the
    // current channel is then the one asked for.
    virtual bool SetChannel(int channel) = 0;
    virtual int GetChannel() const = 0;
};
TunerCapturer* CurrentTunerCapturer();
// The capture engine hands its current capturer over (null takes it back); it stays the caller's.
void SetCurrentTunerCapturer(TunerCapturer* capturer);

}  // namespace fw::pending

// The current capture device as the frame grabber uses it; without one the grabber offers only the
// movie as its source.
namespace fw {
class Dib;
}
class CWnd;
namespace fw::pending {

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
GrabCapturer* CurrentGrabCapturer();

// The capture window while it captures, which takes some of the scenes album's commands; a command
// handed to it when there is none is not carried out. The capture window answers these.
bool CaptureWindowIsCapturing();
bool SendToCaptureWindow(UINT command);
// Closes the capture window of the current capturer when one exists (stop, deactivate, free its
// preview), without making one; false when there is none.
bool CloseCaptureWindow();

}  // namespace fw::pending

// The capture board's audio mixer and the board's devices arrive with the capture engine. Until then
// there is no board: the mixer list holds only the sound cards.
namespace fw {
class AudioMixer;
}
namespace fw::pending {
// A new mixer for the board (the caller's reference), or null.
AudioMixer* CreateBoardAudioMixer();
// The audio device names of the current capturer and outputter when they are the board's.
std::optional<std::string> BoardCapturerAudioDevice();
std::optional<std::string> BoardOutputterAudioDevice();
}  // namespace fw::pending
