#pragma once

// V4L2 devices as the kernel presents them, behind the calls the program's V4L2 back end makes: a
// webcam, and a TV card with composite, S-Video and a tuner. Every open of a node shares the one
// device; what is asked for is answered as a driver would, refused with its errno when the driver
// would refuse it. While the device streams a frame is taken a frame's time apart on the monotonic
// clock, into a queued buffer, or dropped when none is queued; its buffer carries that time. Like
// the buffers, the input cannot change while the device streams (EBUSY).
//
// The rules come from the kernel's V4L2 interface (linux/videodev2.h and the kernel's documentation of
// it): a driver adjusts a format it is asked for rather than refuse it, and says in the
// format how it lays a picture out (`field`, `bytesperline`, `sizeimage`); a format of alternate
// fields counts one field's lines in `height`, its buffers hold one field each, named in the
// buffer's `field`, and both fields of a frame carry its `sequence`; a buffer's `timestamp` is when
// its picture was taken, however late the driver hands the buffer over. A compressed format has no
// `bytesperline` (0) and its `sizeimage` is the most a picture takes (struct v4l2_pix_format), and
// each buffer says in `bytesused` how much of it the picture fills (struct v4l2_buffer). A buffer
// whose data may be damaged is still dequeued, flagged V4L2_BUF_FLAG_ERROR (the buffer flags). An
// application stores in VIDIOC_S_PARM's `timeperframe` the frame period it wants and the driver
// returns the one it gives (VIDIOC_G_PARM); the webcam gives the one nearest the asked of those it
// lists in VIDIOC_ENUM_FRAMEINTERVALS, and refuses a change while it streams (EBUSY), as a USB
// camera's driver does. A standard of VIDIOC_ENUMSTD stands for the bits of its `id`, those the
// card has. A tuner flagged V4L2_TUNER_CAP_LOW counts its frequencies in 62.5 Hz, else in 62.5 kHz
// (struct v4l2_tuner).

#include <linux/videodev2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/graph/v4l2_driver.h"

namespace fw::test {

struct FakeV4l2Input {
    std::string name;
    uint32_t type;          // V4L2_INPUT_TYPE_*
    v4l2_std_id standards;  // none on a camera's input
};

struct FakeV4l2Device {
    std::string node, card, driver, bus;
    std::vector<FakeV4l2Input> inputs;
    v4l2_std_id standards = 0;  // those the decoder can take; none on a webcam
    // The sizes a webcam lists, the only ones it gives; none on a card, which scales its picture.
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    // A card's scaler: any size within these limits, at most its standard's lines, rounded to the
    // nearest of its steps. Most card drivers list no sizes; one that does lists them as these steps.
    uint32_t min_width = 48, min_height = 32, max_width = 720, width_step = 16, height_step = 2;
    bool lists_steps = false;
    bool mjpeg = false;  // the webcam gives its sizes in MJPEG too
    // The frame rates a webcam gives at every size, its default first; a card's follows its standard.
    std::vector<uint32_t> rates = {30};
    // VIDIOC_ENUM_FRAMEINTERVALS is optional: a webcam's driver without it (ENOTTY) still gives the
    // rate nearest the one asked at VIDIOC_S_PARM.
    bool lists_intervals = true;
    bool tuner = false;
    bool tuner_low = false;  // the tuner counts in 62.5 Hz (V4L2_TUNER_CAP_LOW)
    // Every so many frames one comes damaged, half its picture lost (0: none), as on a bus that
    // loses data.
    uint32_t damaged_every = 0;
    // How the driver lays out its pictures: lines padded to `stride` bytes (0: no padding); the
    // fields of a card's picture of more than a field's lines, whatever is asked (interlaced, one
    // after the other in a buffer, or alternate, one to a buffer); pictures handed over `burst` at
    // a time, as a bridge that completes its transfers in groups does.
    uint32_t stride = 0;
    uint32_t fields = V4L2_FIELD_INTERLACED;
    uint32_t burst = 1;
    uint32_t range_low = 44 * 16, range_high = 958 * 16;  // in the tuner's steps
    std::vector<uint32_t> stations;                       // frequencies with a signal

    // What the device is set to now.
    uint32_t input = 0;
    v4l2_std_id standard = 0;
    uint32_t frequency = 0;
    uint32_t width = 0, height = 0, pixelformat = V4L2_PIX_FMT_YUYV;  // height: the frame's lines
    uint32_t field = V4L2_FIELD_NONE;
    uint32_t rate = 30;  // a webcam's frames a second
    int32_t brightness = 128;
    bool streaming = false;
    struct Buffer {
        std::vector<uint8_t> bytes;
        uint32_t used = 0;  // the bytes its picture fills
        bool damaged = false;
        bool queued = false;
        uint32_t sequence = 0;  // of the frame it holds
        uint32_t field = V4L2_FIELD_NONE;
        int64_t time_us = 0;
    };
    std::vector<Buffer> buffers;
    std::deque<uint32_t> filled;  // buffers holding a frame, oldest first
    uint32_t sequence = 0;        // of the next frame, or field when the fields alternate
    int64_t first_us = 0;         // when the first frame was taken
};

class FakeV4l2 final : public graph::V4l2Driver {
public:
    // "/dev/video0", a webcam listing 640x480 and 320x240 in YUYV and MJPEG at 30 and 15 frames a
    // second.
    static FakeV4l2Device Webcam();
    // `card` with a tuner that counts in 62.5 Hz steps: its range, stations and frequency in those.
    static FakeV4l2Device WithFineTuner(FakeV4l2Device card);
    // The picture of frame `sequence` from input `input` as the device gives it in YUYV, `width`
    // by `height`, each line `stride` bytes.
    static std::vector<uint8_t> Picture(uint32_t input, uint32_t sequence, uint32_t width, uint32_t height,
                                        uint32_t stride);
    // "/dev/video1", a PAL and NTSC card with "Television" (its tuner), "Composite1" and "S-Video",
    // which scales its picture from 48x32 up to 720 by its standard's lines, on steps of 16 by 2.
    static FakeV4l2Device TvCard();
    // The luma of the picture at (x, y) of frame `sequence` from input `input`: a pattern whose every
    // line and column differ, its first sample telling the input (16 + 64 per input) and the frame.
    static uint8_t Luma(uint32_t input, uint32_t sequence, uint32_t x, uint32_t y);

    explicit FakeV4l2(std::vector<FakeV4l2Device> devices);

    // A copy of the device's state now.
    FakeV4l2Device Device(const std::string& node);
    // The requests that changed a device, in order: "S_INPUT 2", "S_STD 0x...", "S_FREQUENCY 7540",
    // "STREAMON", "STREAMOFF".
    std::vector<std::string> Changes();
    int OpenCount();
    // The next `request` on any of the devices fails with `error`, as a device's does when it cannot
    // do it just then (EIO: the hardware failed).
    void FailNext(unsigned long request, int error);

    std::vector<std::string> Nodes() override;
    int Open(const std::string& node, int flags) override;
    int Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* argument) override;
    void* Map(size_t length, int protection, int flags, int fd, long offset) override;
    int Unmap(void* start, size_t length) override;
    int WaitReadable(int fd, int timeout_ms) override;

private:
    int Request(FakeV4l2Device& device, unsigned long request, void* argument);
    void Fit(FakeV4l2Device& device, v4l2_pix_format& format);
    // Takes the frames whose time has come; the time of the next.
    int64_t Take(FakeV4l2Device& device);

    std::mutex _mutex;
    std::vector<FakeV4l2Device> _devices;
    std::map<int, size_t> _open;  // fd, device
    int _next_fd = 100;
    std::vector<std::string> _changes;
    std::map<unsigned long, int> _fail_next;  // request, errno
};

// Puts a fake in as the program's V4L2 driver, with the system's devices listed, while it lives.
class FakeV4l2Scope {
public:
    explicit FakeV4l2Scope(std::vector<FakeV4l2Device> devices);
    ~FakeV4l2Scope();
    FakeV4l2& operator*() { return *_fake; }
    FakeV4l2* operator->() { return _fake.get(); }

private:
    std::shared_ptr<FakeV4l2> _fake;
};

}  // namespace fw::test
