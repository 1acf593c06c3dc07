/*
 * Answers V4L2 calls from memory, so that capture code can run against made-up webcams and TV
 * cards. Descriptors lead through `_open` to an index in `_devices`, and `Ioctl` passes each
 * request on to one large switch that reads or changes that device's state. No thread produces
 * frames: `Take` works out from the monotonic clock which pictures are due whenever a caller waits
 * or dequeues, and draws them into queued buffers. The order a caller follows is the kernel's: set
 * the format, request buffers, map and queue them, start the stream, then wait, dequeue and queue
 * again. One mutex guards all of this state, and `WaitReadable` lets go of it while it sleeps.
 */
#include "support/fake_v4l2.h"

#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/graph/capture_devices.h"
#include "support/jpeg_picture.h"

namespace fw::test {
namespace {

// The unit in which buffer offsets are spaced. `VIDIOC_QUERYBUF` hands out offsets rounded to it
// and `Map` looks them up the same way, so both must go through `Rounded`.
constexpr size_t kPage = 4096;

// A set that mixes 525-line and 625-line standards counts as 625 lines, and so does an empty set.
// PAL with NTSC therefore gives false, NTSC alone gives true.
bool Is525(v4l2_std_id standard) {
    return (standard & V4L2_STD_525_60) && !(standard & V4L2_STD_625_50);
}
// The most buffers one `VIDIOC_REQBUFS` allocates. A request for 40 is not refused: the count
// comes back as 32, and the caller has to read it.
constexpr uint32_t kMaxBuffers = 32;

uint32_t Lines(const FakeV4l2Device& device) {
    return Is525(device.standard) ? 480 : 576;
}

// The clock that buffer timestamps are given in, matching the V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC
// flag they carry. Wall-clock time would let a clock change make frames arrive early or late.
int64_t MonotonicUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

// A device without standards is a webcam and goes by its rate: 30 a second gives 33,333 us. A card
// goes by its standard: 1001/30000 s is 33,367 us at 525 lines, 1/25 s is 40,000 us at 625. A rate
// of 0 counts as 1, which keeps the division defined.
int64_t FrameUs(const FakeV4l2Device& device) {
    return device.standards == 0 ? 1'000'000 / std::max(1u, device.rate) : Is525(device.standard) ? 33'367 : 40'000;
}

// The formats the device gives: YUYV, and a webcam's MJPEG when it has it.
bool Gives(const FakeV4l2Device& device, uint32_t pixelformat) {
    return pixelformat == V4L2_PIX_FMT_YUYV || (pixelformat == V4L2_PIX_FMT_MJPEG && device.mjpeg);
}

// The time from one buffer to the next: a frame's, or a field's when each buffer holds one.
int64_t SlotUs(const FakeV4l2Device& device) {
    // The halving drops a remainder: a 525-line field lasts 16,683 us, so two fields take 33,366
    // us rather than 33,367.
    return device.field == V4L2_FIELD_ALTERNATE ? FrameUs(device) / 2 : FrameUs(device);
}

// Text too long for the kernel's fixed array is cut to `size - 1` characters and still ends in a
// zero byte, which a plain copy would not ensure.
void CopyText(uint8_t* to, size_t size, const std::string& text) {
    std::snprintf(reinterpret_cast<char*>(to), size, "%s", text.c_str());
}

// Rounds up to whole pages. A 320x240 YUYV picture of 153,600 bytes fills 37.5 pages and becomes
// 155,648; one of 614,400 bytes is exactly 150 pages and stays as it is.
size_t Rounded(size_t bytes) {
    return (bytes + kPage - 1) / kPage * kPage;
}

// Gives the system call convention in one expression: the error in `errno` and -1 as the result.
int Fail(int error) {
    errno = error;
    return -1;
}

}  // namespace

// `standards` stays 0 here, and that is what marks a device as a webcam in `FrameUs`, `Fit` and
// `Request`. The list of sizes must not be empty, or `Fit` would scale the picture as it does for
// a card.
FakeV4l2Device FakeV4l2::Webcam() {
    FakeV4l2Device device;
    device.node = "/dev/video0";
    device.card = "Lumen HD Webcam";
    device.driver = "uvcvideo";
    device.bus = "usb-0000:00:14.0-2";
    device.inputs = {{"Camera 1", V4L2_INPUT_TYPE_CAMERA, 0}};
    device.sizes = {{640, 480}, {320, 240}};
    device.mjpeg = true;
    device.rates = {30, 15};
    device.width = 640;
    device.height = 480;
    return device;
}

// The inputs accept every standard, but `VIDIOC_S_STD` also masks with the card's own set, so
// SECAM is refused. The card starts on PAL, tuned to its first station.
FakeV4l2Device FakeV4l2::TvCard() {
    FakeV4l2Device device;
    device.node = "/dev/video1";
    device.card = "Harbor TV Card";
    device.driver = "saa7134";
    device.bus = "PCI:0000:03:00.0";
    device.inputs = {{"Television", V4L2_INPUT_TYPE_TUNER, V4L2_STD_ALL},
                     {"Composite1", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_ALL},
                     {"S-Video", V4L2_INPUT_TYPE_CAMERA, V4L2_STD_ALL}};
    device.standards = V4L2_STD_PAL | V4L2_STD_NTSC | V4L2_STD_PAL_M | V4L2_STD_PAL_N | V4L2_STD_PAL_Nc;
    device.tuner = true;
    // Stations are written in kHz and turned into steps of 62.5 kHz, sixteen to the MHz: 471,250 *
    // 16 / 1000 is 7540, and 487,250 gives 7796. Both divide evenly, which matters because a
    // station is found by exact equality.
    device.stations = {471'250 * 16 / 1000, 487'250 * 16 / 1000};  // channels 21 and 23
    device.standard = V4L2_STD_PAL;
    device.frequency = 471'250 * 16 / 1000;
    device.width = 720;
    device.height = 576;
    return device;
}

// Steps of 62.5 Hz are a thousand times finer, so station 7540 becomes 7,540,000. Range, stations
// and current frequency must be scaled together, since they are compared with each other. Calling
// this on a card that already has a fine tuner would scale it twice.
FakeV4l2Device FakeV4l2::WithFineTuner(FakeV4l2Device card) {
    card.tuner_low = true;
    card.range_low *= 1000;
    card.range_high *= 1000;
    for (uint32_t& station : card.stations)
        station *= 1000;
    card.frequency *= 1000;
    return card;
}

// Builds the expected picture from `Luma` without any device, so a test can compare it with
// captured bytes. `stride` must be at least twice `width`, or lines would overlap and the last one
// would run past the end. Bytes beyond the picture in each line stay 0, and a chroma of 128 makes
// it grey.
std::vector<uint8_t> FakeV4l2::Picture(uint32_t input, uint32_t sequence, uint32_t width, uint32_t height,
                                       uint32_t stride) {
    std::vector<uint8_t> picture(size_t(stride) * height, 0);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            picture[size_t(y) * stride + 2 * x] = Luma(input, sequence, x, y);
            picture[size_t(y) * stride + 2 * x + 1] = 128;
        }
    return picture;
}

// Holds one error per request code, so a second call for the same request before it is used
// replaces the first. The failure belongs to the request and not to a descriptor: whichever device
// is asked next gets it.
void FakeV4l2::FailNext(unsigned long request, int error) {
    std::lock_guard lock(_mutex);
    _fail_next[request] = error;
}

// The list of devices never grows or shrinks after this, which is why `_open` can hold plain
// indices into it.
FakeV4l2::FakeV4l2(std::vector<FakeV4l2Device> devices) : _devices(std::move(devices)) {}

// An unknown node gives a default device, recognisable by its empty `node`. The copy includes the
// bytes of the buffers and does not follow later changes.
FakeV4l2Device FakeV4l2::Device(const std::string& node) {
    std::lock_guard lock(_mutex);
    for (const FakeV4l2Device& device : _devices)
        if (device.node == node)
            return device;
    return {};
}

std::vector<std::string> FakeV4l2::Changes() {
    std::lock_guard lock(_mutex);
    return _changes;
}

// Counts descriptors and not nodes: the same node opened twice and not closed counts as 2.
int FakeV4l2::OpenCount() {
    std::lock_guard lock(_mutex);
    return static_cast<int>(_open.size());
}

std::vector<std::string> FakeV4l2::Nodes() {
    std::lock_guard lock(_mutex);
    std::vector<std::string> nodes;
    for (const FakeV4l2Device& device : _devices)
        nodes.push_back(device.node);
    return nodes;
}

// Numbers start at 100 and are not reused, so a descriptor used after its close fails with EBADF
// instead of reaching a device opened later. They mean nothing to the real system calls. The open
// flags are ignored.
int FakeV4l2::Open(const std::string& node, int) {
    std::lock_guard lock(_mutex);
    for (size_t i = 0; i < _devices.size(); ++i)
        if (_devices[i].node == node) {
            _open[_next_fd] = i;
            return _next_fd++;
        }
    return Fail(ENOENT);
}

// Forgets the descriptor and leaves the device alone: a running stream and allocated buffers
// outlast even the last close. Stopping and freeing take `VIDIOC_STREAMOFF` and a `VIDIOC_REQBUFS`
// of 0.
int FakeV4l2::Close(int fd) {
    std::lock_guard lock(_mutex);
    const auto found = _open.find(fd);
    if (found == _open.end())
        return Fail(EBADF);
    _open.erase(found);
    return 0;
}

// Holds the mutex for the whole request, so `Request` and what it calls must not lock it again.
// Descriptor and argument are checked before a planned failure is looked up, so a call with a bad
// descriptor does not use that failure up.
int FakeV4l2::Ioctl(int fd, unsigned long request, void* argument) {
    std::lock_guard lock(_mutex);
    const auto found = _open.find(fd);
    if (found == _open.end())
        return Fail(EBADF);
    if (!argument)
        return Fail(EFAULT);
    // The entry is erased before returning and the device is not touched, so a retry of the same
    // request is carried out normally.
    if (const auto failing = _fail_next.find(request); failing != _fail_next.end()) {
        const int error = failing->second;
        _fail_next.erase(failing);
        return Fail(error);
    }
    return Request(_devices[found->second], request, argument);
}

// Finds the buffer by adding up rounded sizes until the sum equals `offset`. With buffers of
// 153,600 bytes the second one sits at 155,648. `length` may not exceed the buffer's own size, so
// the rounded size is refused. The pointer goes straight into the buffer's vector and holds until
// the next successful `VIDIOC_REQBUFS` clears the buffers.
void* FakeV4l2::Map(size_t length, int, int flags, int fd, long offset) {
    std::lock_guard lock(_mutex);
    const auto found = _open.find(fd);
    if (found == _open.end()) {
        errno = EBADF;
        return MAP_FAILED;
    }
    FakeV4l2Device& device = _devices[found->second];
    size_t at = 0;
    for (FakeV4l2Device::Buffer& buffer : device.buffers) {
        if (static_cast<long>(at) == offset && length <= buffer.bytes.size() && (flags & MAP_SHARED))
            return buffer.bytes.data();
        at += Rounded(buffer.bytes.size());
    }
    errno = EINVAL;
    return MAP_FAILED;
}

// Frees nothing and checks that `start` is the beginning of an existing buffer. Unmapping
// therefore has to come before the `VIDIOC_REQBUFS` that drops the buffers, or it fails with
// EINVAL.
int FakeV4l2::Unmap(void* start, size_t) {
    std::lock_guard lock(_mutex);
    for (FakeV4l2Device& device : _devices)
        for (FakeV4l2Device::Buffer& buffer : device.buffers)
            if (buffer.bytes.data() == start)
                return 0;
    return Fail(EINVAL);
}

// For input 1, frame 5, x 2, y 3 the sum is 16 + 64 + 5 + (14 + 39) % 64 = 138. Frames 16 apart
// look the same. Input 2 reaches at most 222, while from input 3 on the sum can pass 255 and wrap.
uint8_t FakeV4l2::Luma(uint32_t input, uint32_t sequence, uint32_t x, uint32_t y) {
    return static_cast<uint8_t>(16 + input * 64 + sequence % 16 + (x * 7 + y * 13) % 64);
}

// Catches up with the clock: handles every slot that has come due since the last call and returns
// the time, still ahead, when the next one is ready. The caller must hold the mutex. A slot is a
// frame, or one field when fields alternate, and `device.sequence` counts slots.
int64_t FakeV4l2::Take(FakeV4l2Device& device) {
    const int64_t now = MonotonicUs();
    const uint32_t burst = std::max(1u, device.burst);
    for (;;) {
        // A buffer is handed over once the last of its group is taken; it keeps its own time.
        const uint32_t last_of_group = device.sequence / burst * burst + burst - 1;
        // With a burst of 4, slot 5 belongs to the group 4 to 7, so it becomes ready together with
        // slot 7. With a burst of 1 each slot is its own group.
        const int64_t ready = device.first_us + int64_t(last_of_group) * SlotUs(device);
        if (ready > now)
            return ready;
        // The slot's own time, which can lie well before its delivery: at 25 frames a second and a
        // burst of 4, slot 4 is handed over 120 ms after it was taken.
        const int64_t taken = device.first_us + int64_t(device.sequence) * SlotUs(device);
        // Picks the queued buffer with the lowest index, whatever the order of queueing, so
        // callers must go by the index that `VIDIOC_DQBUF` returns.
        const auto free = std::find_if(device.buffers.begin(), device.buffers.end(),
                                       [](const auto& held) { return held.queued; });
        if (free != device.buffers.end()) {
            const bool alternate = device.field == V4L2_FIELD_ALTERNATE;
            // Two slots make one frame when fields alternate: slots 6 and 7 are both frame 3.
            const uint32_t frame = alternate ? device.sequence / 2 : device.sequence;
            // Fields alternate in the standard's order: top first at 625 lines, bottom first at 525.
            const bool bottom = alternate && (device.sequence % 2 == 0) == Is525(device.standard);
            // The layout is worked out anew from the device's settings. It matches what
            // `VIDIOC_REQBUFS` allocated because the format and the standard cannot change while
            // buffers exist.
            v4l2_pix_format format{};
            format.width = device.width;
            format.height = device.height;
            format.pixelformat = device.pixelformat;
            Fit(device, format);
            // Wipes the picture the buffer held before, which would otherwise show through in the
            // line padding and in the lost half of a damaged picture.
            std::fill(free->bytes.begin(), free->bytes.end(), uint8_t(0));
            free->used = static_cast<uint32_t>(free->bytes.size());
            // A damaged transfer loses the picture's second half.
            free->damaged = device.damaged_every && frame % device.damaged_every == device.damaged_every - 1;
            // With `damaged_every` at 5, frames 4, 9 and 14 are damaged. The frame number decides,
            // so both of its alternate fields lose their lower half. Where one field follows the
            // other in a buffer, the lost half is the whole second field.
            const uint32_t drawn = free->damaged ? format.height / 2 : format.height;
            if (format.pixelformat == V4L2_PIX_FMT_MJPEG) {
                std::vector<uint8_t> picture = Picture(device.input, frame, format.width, format.height, format.width * 2);
                // The lost half is blanked before compression, so the damage shows in the decoded
                // picture and the JPEG data itself is not cut short by it.
                std::fill(picture.begin() + long(size_t(drawn) * format.width * 2), picture.end(), uint8_t(0));
                const std::vector<uint8_t> jpeg = Yuy2ToJpeg(picture.data(), int(format.width), int(format.height));
                // `used` becomes the compressed size, which the caller sees as `bytesused`. It is
                // held to the buffer's size so that the copy cannot run past the end.
                free->used = static_cast<uint32_t>(std::min(jpeg.size(), free->bytes.size()));
                std::copy_n(jpeg.begin(), free->used, free->bytes.begin());
            }
            const uint32_t half = format.height / 2;
            for (uint32_t y = 0; y < drawn && format.pixelformat == V4L2_PIX_FMT_YUYV; ++y) {
                // The frame's line that the buffer's line `y` holds.
                uint32_t line = alternate ? 2 * y + (bottom ? 1 : 0) : y;
                if (format.field == V4L2_FIELD_SEQ_TB)
                    line = y < half ? 2 * y : 2 * (y - half) + 1;
                else if (format.field == V4L2_FIELD_SEQ_BT)
                    line = y < half ? 2 * y + 1 : 2 * (y - half);
                uint8_t* row = free->bytes.data() + size_t(y) * format.bytesperline;
                for (uint32_t x = 0; x < format.width; ++x) {
                    row[2 * x] = Luma(device.input, frame, x, line);
                    row[2 * x + 1] = 128;
                }
            }
            // A buffer is either queued, listed in `filled`, or with the application. Clearing the
            // flag here and adding the index to `filled` below moves it on; `VIDIOC_QBUF` relies
            // on a buffer not being in two of these states.
            free->queued = false;
            free->sequence = frame;
            free->field = alternate ? uint32_t(bottom ? V4L2_FIELD_BOTTOM : V4L2_FIELD_TOP) : format.field;
            free->time_us = taken;
            device.filled.push_back(static_cast<uint32_t>(free - device.buffers.begin()));
        }
        // Counts on even when no buffer was free, so a dropped frame shows as a gap in the
        // sequence numbers.
        ++device.sequence;
    }
}

// Returns 1 when a filled buffer waits, 0 at the timeout and -1 for a bad descriptor. A device
// that is not streaming gives 0 at once, without waiting. A timeout of 0 or less checks once.
int FakeV4l2::WaitReadable(int fd, int timeout_ms) {
    const int64_t until = MonotonicUs() + int64_t(timeout_ms) * 1000;
    for (;;) {
        int64_t next = 0;
        {
            // The lock ends with this block, before the sleep, so another thread can queue buffers
            // or stop the stream meanwhile. Descriptor and state are looked up afresh in each
            // round for the same reason.
            std::lock_guard lock(_mutex);
            const auto found = _open.find(fd);
            if (found == _open.end())
                return Fail(EBADF);
            FakeV4l2Device& device = _devices[found->second];
            if (!device.streaming)
                return 0;
            next = Take(device);
            if (!device.filled.empty())
                return 1;
        }
        const int64_t now = MonotonicUs();
        if (now >= until)
            return 0;
        // Wakes for the next slot or the deadline, whichever comes first. If that slot came due in
        // the meantime the difference is negative, `sleep_for` returns at once and the next round
        // takes it.
        std::this_thread::sleep_for(std::chrono::microseconds(std::min(next, until) - now));
    }
}

// A size the device can give, nearest to the one asked for: a webcam's of those it lists, a card's
// within its scaler's limits.
void FakeV4l2::Fit(FakeV4l2Device& device, v4l2_pix_format& format) {
    if (!Gives(device, format.pixelformat))
        format.pixelformat = V4L2_PIX_FMT_YUYV;
    if (!device.sizes.empty()) {
        // The first listed size is the fallback. With 640x480 and 320x240 listed, a request for
        // 500x400 gives 320x240, while 100x100 fits neither and gives 640x480.
        auto best = device.sizes.front();
        for (const auto& size : device.sizes)
            if (size.first <= format.width && size.second <= format.height &&
                (best.first > format.width || size.first * size.second > best.first * best.second))
                best = size;
        format.width = best.first;
        format.height = best.second;
    } else {
        // Rounds to the nearest step inside the limits: with steps of 16, 355 gives 352 and 360
        // gives 368. Rounding can overshoot a limit that is not on a step: with a limit of 712 the
        // nearest step is 720, so the result drops to 704.
        const auto fit = [](uint32_t asked, uint32_t low, uint32_t high, uint32_t step) {
            const uint32_t nearest = (std::clamp(asked, low, high) + step / 2) / step * step;
            return nearest > high ? high / step * step : std::max(nearest, (low + step - 1) / step * step);
        };
        format.width = fit(format.width, device.min_width, device.max_width, device.width_step);
        format.height = fit(format.height, device.min_height, Lines(device), device.height_step);
    }
    // VIDIOC_S_FMT and VIDIOC_TRY_FMT adjust what the driver cannot give and say what it gives
    // (enum v4l2_field). A webcam's frames are whole pictures. A card takes the two fields of its
    // standard's frame: more lines than a field holds come interlaced, or as alternate fields where
    // it gives only those (then `height` counts one field's lines); fewer come from one field.
    const uint32_t field_lines = Lines(device) / 2;
    if (device.standards == 0)
        format.field = V4L2_FIELD_NONE;
    else if (format.height <= field_lines)
        format.field = V4L2_FIELD_TOP;
    else {
        // The height is halved after the comparison with a field's lines: 576 lines asked for come
        // back as 288. Passing that 288 in again would select a single field, so callers inside
        // this class pass the frame's height.
        format.field = device.fields;
        if (format.field == V4L2_FIELD_ALTERNATE)
            format.height /= 2;
    }
    // A stride smaller than the line itself has no effect: 720 pixels take 1440 bytes, so a stride
    // of 2048 pads the line and one of 1000 does not.
    format.bytesperline = std::max(format.width * 2, device.stride);
    format.sizeimage = format.bytesperline * format.height;
    if (format.pixelformat == V4L2_PIX_FMT_MJPEG) {
        // A compressed picture has no lines; its buffer holds the largest it may be.
        format.bytesperline = 0;
        format.sizeimage = format.width * format.height * 2;
    }
    format.colorspace = V4L2_COLORSPACE_SMPTE170M;
}

// Runs with the mutex held by `Ioctl`. `argument` must point to the structure that belongs to
// `request`, as it is cast unchecked. Enumerations end with EINVAL once the index passes the last
// entry, which is how a caller knows to stop.
int FakeV4l2::Request(FakeV4l2Device& device, unsigned long request, void* argument) {
    const bool card = device.standards != 0;
    switch (request) {
        case VIDIOC_QUERYCAP: {
            auto* capability = static_cast<v4l2_capability*>(argument);
            *capability = {};
            CopyText(capability->driver, sizeof capability->driver, device.driver);
            CopyText(capability->card, sizeof capability->card, device.card);
            CopyText(capability->bus_info, sizeof capability->bus_info, device.bus);
            capability->version = 0x060800;
            capability->device_caps =
                V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING | (device.tuner ? V4L2_CAP_TUNER : 0u);
            capability->capabilities = capability->device_caps | V4L2_CAP_DEVICE_CAPS;
            return 0;
        }
        case VIDIOC_ENUM_FMT: {
            auto* description = static_cast<v4l2_fmtdesc*>(argument);
            if (description->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || description->index > (device.mjpeg ? 1u : 0u))
                return Fail(EINVAL);
            const bool jpeg = description->index == 1;
            description->pixelformat = jpeg ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV;
            description->flags = jpeg ? V4L2_FMT_FLAG_COMPRESSED : 0;
            CopyText(description->description, sizeof description->description, jpeg ? "Motion-JPEG" : "YUYV 4:2:2");
            return 0;
        }
        case VIDIOC_ENUM_FRAMESIZES: {
            auto* size = static_cast<v4l2_frmsizeenum*>(argument);
            // The range of steps is a single entry, so index 1 already ends the listing. A card
            // that does not list steps and has no sizes falls through to ENOTTY, telling the
            // caller that the request is not supported.
            if (card && device.lists_steps) {
                if (size->pixel_format != V4L2_PIX_FMT_YUYV || size->index != 0)
                    return Fail(EINVAL);
                size->type = V4L2_FRMSIZE_TYPE_STEPWISE;
                size->stepwise = {device.min_width, device.max_width, device.width_step,
                                  device.min_height, Lines(device), device.height_step};
                return 0;
            }
            if (device.sizes.empty())
                return Fail(ENOTTY);
            if (!Gives(device, size->pixel_format) || size->index >= device.sizes.size())
                return Fail(EINVAL);
            size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
            size->discrete.width = device.sizes[size->index].first;
            size->discrete.height = device.sizes[size->index].second;
            return 0;
        }
        case VIDIOC_ENUM_FRAMEINTERVALS: {
            if (device.sizes.empty() || !device.lists_intervals)
                return Fail(ENOTTY);
            auto* rate = static_cast<v4l2_frmivalenum*>(argument);
            // Rates are given for exactly the listed sizes; any other size is refused with EINVAL
            // and not adjusted.
            const bool listed = std::find(device.sizes.begin(), device.sizes.end(),
                                          std::pair{rate->width, rate->height}) != device.sizes.end();
            if (!Gives(device, rate->pixel_format) || rate->index >= device.rates.size() || !listed)
                return Fail(EINVAL);
            rate->type = V4L2_FRMIVAL_TYPE_DISCRETE;
            rate->discrete = {1, device.rates[rate->index]};
            return 0;
        }
        case VIDIOC_G_FMT: {
            auto* format = static_cast<v4l2_format*>(argument);
            if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                return Fail(EINVAL);
            // Clearing the picture part leaves the `type` the caller set. `Fit` then turns the
            // stored frame height into what the format reports, which is half of it for alternate
            // fields.
            format->fmt.pix = {};
            format->fmt.pix.width = device.width;
            format->fmt.pix.height = device.height;
            format->fmt.pix.pixelformat = device.pixelformat;
            Fit(device, format->fmt.pix);
            return 0;
        }
        case VIDIOC_TRY_FMT:
        case VIDIOC_S_FMT: {
            auto* format = static_cast<v4l2_format*>(argument);
            if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                return Fail(EINVAL);
            Fit(device, format->fmt.pix);
            if (request == VIDIOC_S_FMT) {
                // Allocated buffers block a change even when the stream is stopped, since their
                // size came from the old format. `VIDIOC_TRY_FMT` skips this check because it
                // changes nothing on the device.
                if (!device.buffers.empty())
                    return Fail(EBUSY);
                device.width = format->fmt.pix.width;
                // The field must be stored before the height, which depends on it: `Fit` reports
                // 288 lines for alternate fields, and the device keeps the frame's 576.
                device.field = format->fmt.pix.field;
                device.height = format->fmt.pix.height * (device.field == V4L2_FIELD_ALTERNATE ? 2 : 1);
                device.pixelformat = format->fmt.pix.pixelformat;
            }
            return 0;
        }
        case VIDIOC_G_PARM:
        case VIDIOC_S_PARM: {
            auto* parameters = static_cast<v4l2_streamparm*>(argument);
            if (parameters->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                return Fail(EINVAL);
            // A webcam takes the frame time nearest the one asked of those it gives (0: its default);
            // a card keeps its standard's. Either answers with the time it gives.
            const v4l2_fract asked = parameters->parm.capture.timeperframe;
            if (request == VIDIOC_S_PARM && !card) {
                if (device.streaming)
                    return Fail(EBUSY);
                // Starting from the default means a request with a zero in the fraction resets the
                // rate. Periods are compared and not rates: 1/21 s lies 0.0143 s from 1/30 and
                // 0.0190 s from 1/15, so 30 wins although 21 is closer to 15. On a tie the earlier
                // rate stays. `rates` must not be empty.
                device.rate = device.rates.front();
                if (asked.numerator && asked.denominator)
                    for (uint32_t offered : device.rates)
                        if (std::abs(double(asked.numerator) / asked.denominator - 1.0 / offered) <
                            std::abs(double(asked.numerator) / asked.denominator - 1.0 / device.rate))
                            device.rate = offered;
            }
            parameters->parm.capture = {};
            parameters->parm.capture.timeperframe = !card                    ? v4l2_fract{1, device.rate}
                                                    : Is525(device.standard) ? v4l2_fract{1001, 30000}
                                                                             : v4l2_fract{1, 25};
            parameters->parm.capture.capability = card ? 0 : V4L2_CAP_TIMEPERFRAME;
            return 0;
        }
        case VIDIOC_ENUMSTD: {
            auto* standard = static_cast<v4l2_standard*>(argument);
            if (!card)
                return Fail(ENODATA);
            const std::pair<v4l2_std_id, const char*> listed[] = {
                {V4L2_STD_PAL, "PAL"},     {V4L2_STD_NTSC, "NTSC"},     {V4L2_STD_PAL_M, "PAL-M"},
                {V4L2_STD_PAL_N, "PAL-N"}, {V4L2_STD_PAL_Nc, "PAL-Nc"}, {V4L2_STD_SECAM, "SECAM"}};
            // Counts the standards this card has and skips the rest, so indices have no gaps. On
            // the card from `TvCard`, index 4 is PAL-Nc and index 5 fails, as SECAM is not in its
            // set.
            uint32_t index = 0;
            for (const auto& [id, name] : listed) {
                if (!(device.standards & id))
                    continue;
                if (index++ != standard->index)
                    continue;
                const uint32_t number = standard->index;
                *standard = {};
                standard->index = number;
                // The bits of the family that the card has (v4l2_standard.id: the standards it stands for).
                standard->id = id & device.standards;
                CopyText(standard->name, sizeof standard->name, name);
                standard->frameperiod = Is525(id) ? v4l2_fract{1001, 30000} : v4l2_fract{1, 25};
                standard->framelines = Is525(id) ? 525 : 625;
                return 0;
            }
            return Fail(EINVAL);
        }
        case VIDIOC_G_STD:
            if (!card)
                return Fail(ENODATA);
            *static_cast<v4l2_std_id*>(argument) = device.standard;
            return 0;
        case VIDIOC_S_STD: {
            if (!card)
                return Fail(ENODATA);
            const v4l2_std_id asked = *static_cast<v4l2_std_id*>(argument);
            // Of a set of standards the driver takes one it knows; none known is refused. The current
            // input takes only those it lists (v4l2_input.std: the standards the input supports;
            // VIDIOC_S_STD fails with EINVAL where the standard is not applicable).
            const v4l2_std_id input = device.inputs.empty() ? device.standards : device.inputs[device.input].standards;
            const v4l2_std_id id = asked & device.standards & input;
            if (!id)
                return Fail(EINVAL);
            if (!device.buffers.empty())
                return Fail(EBUSY);
            // From a mixed set PAL wins: asking for every standard on the card from `TvCard`
            // leaves the PAL bits. PAL-M alone is a 525-line standard without NTSC bits, so the
            // mask gives 0 and the next step takes the set as it is.
            device.standard = Is525(id) ? (id & V4L2_STD_NTSC) : (id & V4L2_STD_PAL);
            if (!device.standard)
                device.standard = id;
            // The picture takes the standard's lines.
            device.height = Is525(device.standard) ? 480 : 576;
            // The log keeps the set that was asked for, which may be wider than the standard now
            // in force.
            char text[40];
            std::snprintf(text, sizeof text, "S_STD 0x%llx", static_cast<unsigned long long>(asked));
            _changes.push_back(text);
            return 0;
        }
        case VIDIOC_ENUMINPUT: {
            auto* input = static_cast<v4l2_input*>(argument);
            if (input->index >= device.inputs.size())
                return Fail(EINVAL);
            const FakeV4l2Input& listed = device.inputs[input->index];
            const uint32_t number = input->index;
            *input = {};
            input->index = number;
            CopyText(input->name, sizeof input->name, listed.name);
            input->type = listed.type;
            input->std = listed.standards;
            input->tuner = 0;
            input->capabilities = listed.standards ? V4L2_IN_CAP_STD : 0;
            // Signal status is told for the current input alone, because the one tuner frequency
            // says nothing about an input that is not selected. Other inputs report a status of 0.
            if (number == device.input && listed.type == V4L2_INPUT_TYPE_TUNER &&
                std::find(device.stations.begin(), device.stations.end(), device.frequency) ==
                    device.stations.end())
                input->status = V4L2_IN_ST_NO_SIGNAL | V4L2_IN_ST_NO_H_LOCK;
            return 0;
        }
        case VIDIOC_G_INPUT:
            *static_cast<int*>(argument) = static_cast<int>(device.input);
            return 0;
        case VIDIOC_S_INPUT: {
            const int index = *static_cast<int*>(argument);
            if (index < 0 || static_cast<size_t>(index) >= device.inputs.size())
                return Fail(EINVAL);
            // The driver's buffers are taken while it streams: the input stays until it stops.
            if (device.streaming && device.input != static_cast<uint32_t>(index))
                return Fail(EBUSY);
            // Selecting the current input again is allowed even while streaming, and it is logged
            // like a real change.
            device.input = static_cast<uint32_t>(index);
            _changes.push_back("S_INPUT " + std::to_string(index));
            return 0;
        }
        case VIDIOC_G_TUNER: {
            auto* tuner = static_cast<v4l2_tuner*>(argument);
            if (!device.tuner || tuner->index != 0)
                return Fail(EINVAL);
            *tuner = {};
            CopyText(tuner->name, sizeof tuner->name, "Television");
            tuner->type = V4L2_TUNER_ANALOG_TV;
            tuner->capability =
                V4L2_TUNER_CAP_NORM | V4L2_TUNER_CAP_STEREO | (device.tuner_low ? V4L2_TUNER_CAP_LOW : 0u);
            tuner->rangelow = device.range_low;
            tuner->rangehigh = device.range_high;
            tuner->rxsubchans = V4L2_TUNER_SUB_MONO;
            tuner->audmode = V4L2_TUNER_MODE_MONO;
            // Full signal needs both the tuner's input to be current and a frequency exactly equal
            // to a station: 7540 gives 0xFFFF, 7541 gives 0. There is nothing in between for a
            // scan to follow.
            const bool on_station = device.inputs[device.input].type == V4L2_INPUT_TYPE_TUNER &&
                                    std::find(device.stations.begin(), device.stations.end(),
                                              device.frequency) != device.stations.end();
            tuner->signal = on_station ? 0xFFFF : 0;
            return 0;
        }
        case VIDIOC_G_FREQUENCY: {
            auto* frequency = static_cast<v4l2_frequency*>(argument);
            if (!device.tuner || frequency->tuner != 0)
                return Fail(EINVAL);
            frequency->type = V4L2_TUNER_ANALOG_TV;
            frequency->frequency = device.frequency;
            return 0;
        }
        case VIDIOC_S_FREQUENCY: {
            auto* frequency = static_cast<v4l2_frequency*>(argument);
            if (!device.tuner || frequency->tuner != 0 || frequency->type != V4L2_TUNER_ANALOG_TV)
                return Fail(EINVAL);
            // Drivers clamp a frequency outside the tuner's range into it.
            device.frequency = std::clamp(frequency->frequency, device.range_low, device.range_high);
            // Logs the frequency after clamping: with the default range a request for 20000
            // appears as 15328.
            _changes.push_back("S_FREQUENCY " + std::to_string(device.frequency));
            return 0;
        }
        case VIDIOC_QUERYCTRL: {
            auto* query = static_cast<v4l2_queryctrl*>(argument);
            // Brightness is the one control, matched by its exact id, so an id combined with
            // V4L2_CTRL_FLAG_NEXT_CTRL is refused. The range given here must agree with the check
            // in `VIDIOC_S_CTRL`.
            if (query->id != V4L2_CID_BRIGHTNESS)
                return Fail(EINVAL);
            const uint32_t id = query->id;
            *query = {};
            query->id = id;
            query->type = V4L2_CTRL_TYPE_INTEGER;
            CopyText(query->name, sizeof query->name, "Brightness");
            query->minimum = 0;
            query->maximum = 255;
            query->step = 1;
            query->default_value = 128;
            return 0;
        }
        case VIDIOC_G_CTRL:
        case VIDIOC_S_CTRL: {
            auto* control = static_cast<v4l2_control*>(argument);
            if (control->id != V4L2_CID_BRIGHTNESS)
                return Fail(EINVAL);
            if (request == VIDIOC_G_CTRL) {
                control->value = device.brightness;
                return 0;
            }
            if (control->value < 0 || control->value > 255)
                return Fail(ERANGE);
            // The value can be read back, but it does not alter the pictures and is not logged in
            // `_changes`.
            device.brightness = control->value;
            return 0;
        }
        case VIDIOC_REQBUFS: {
            auto* buffers = static_cast<v4l2_requestbuffers*>(argument);
            if (buffers->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffers->memory != V4L2_MEMORY_MMAP)
                return Fail(EINVAL);
            if (device.streaming)
                return Fail(EBUSY);
            // Every successful call drops the old buffers first, so a count of 0 frees them and
            // allows a new format or standard. Pointers obtained from `Map` are dead from here on.
            device.buffers.clear();
            device.filled.clear();
            buffers->count = std::min(buffers->count, kMaxBuffers);
            v4l2_pix_format format{};
            format.width = device.width;
            format.height = device.height;
            format.pixelformat = device.pixelformat;
            Fit(device, format);
            // `Take` and `SlotUs` go by this field, so it must match the buffers about to be
            // allocated. It can be out of date here when no format was ever set, or when a change
            // of standard altered the number of lines.
            device.field = format.field;
            for (uint32_t i = 0; i < buffers->count; ++i)
                device.buffers.push_back({std::vector<uint8_t>(format.sizeimage)});
            return 0;
        }
        case VIDIOC_QUERYBUF:
        case VIDIOC_QBUF:
        case VIDIOC_DQBUF: {
            auto* buffer = static_cast<v4l2_buffer*>(argument);
            if (buffer->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer->memory != V4L2_MEMORY_MMAP)
                return Fail(EINVAL);
            if (request == VIDIOC_DQBUF) {
                if (!device.streaming)
                    return Fail(EINVAL);
                // Catches up with the clock here too, so dequeuing works without a call to
                // `WaitReadable` before it. It does not block: with nothing filled the caller gets
                // EAGAIN.
                Take(device);
                if (device.filled.empty())
                    return Fail(EAGAIN);
                const uint32_t index = device.filled.front();
                device.filled.pop_front();
                const FakeV4l2Device::Buffer& done = device.buffers[index];
                // The index the caller passed in is ignored and replaced by that of the oldest
                // filled buffer. The shared code below then looks up that same buffer.
                buffer->index = index;
                buffer->bytesused = done.used;
                buffer->sequence = done.sequence;
                // Splits microseconds into seconds and a remainder: 1,234,567 becomes 1 s and
                // 234,567 us.
                buffer->timestamp.tv_sec = done.time_us / 1'000'000;
                buffer->timestamp.tv_usec = done.time_us % 1'000'000;
                buffer->flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_DONE |
                                (done.damaged ? V4L2_BUF_FLAG_ERROR : 0u);
                buffer->field = done.field;
            }
            if (buffer->index >= device.buffers.size())
                return Fail(EINVAL);
            FakeV4l2Device::Buffer& held = device.buffers[buffer->index];
            if (request == VIDIOC_QBUF) {
                // A buffer that is queued, or filled and not yet dequeued, still belongs to the
                // device. Accepting it again would let a new picture overwrite one that is
                // waiting.
                if (held.queued || std::find(device.filled.begin(), device.filled.end(), buffer->index) !=
                                       device.filled.end())
                    return Fail(EINVAL);
                held.queued = true;
            }
            buffer->length = static_cast<uint32_t>(held.bytes.size());
            // Works as index times rounded size because all buffers have the same size, which
            // makes it equal to the running sum in `Map`.
            buffer->m.offset = static_cast<uint32_t>(Rounded(held.bytes.size()) * buffer->index);
            // Dequeuing has set its flags above, and writing them here would lose the done and
            // error marks.
            if (request != VIDIOC_DQBUF)
                buffer->flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | (held.queued ? V4L2_BUF_FLAG_QUEUED : 0u);
            return 0;
        }
        case VIDIOC_STREAMON:
        case VIDIOC_STREAMOFF: {
            if (*static_cast<int*>(argument) != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                return Fail(EINVAL);
            if (request == VIDIOC_STREAMON) {
                if (device.buffers.empty())
                    return Fail(EINVAL);
                // Starting a stream that already runs keeps its clock, sequence numbers and filled
                // buffers, though the call is logged again.
                if (!device.streaming) {
                    device.sequence = 0;
                    // The first picture falls due one slot after the start: 40 ms later for a
                    // 625-line frame.
                    device.first_us = MonotonicUs() + SlotUs(device);
                    device.filled.clear();
                }
                device.streaming = true;
                _changes.push_back("STREAMON");
            } else {
                // Stopping takes every buffer back from the device and discards pictures not yet
                // dequeued. The buffers stay allocated, but must be queued again, or the next
                // stream drops all its frames.
                device.streaming = false;
                for (FakeV4l2Device::Buffer& held : device.buffers)
                    held.queued = false;
                device.filled.clear();
                _changes.push_back("STREAMOFF");
            }
            return 0;
        }
        default:
            // The error the kernel gives for a request a device does not know, so callers can tell
            // it from a bad argument.
            return Fail(ENOTTY);
    }
}

FakeV4l2Scope::FakeV4l2Scope(std::vector<FakeV4l2Device> devices)
    : _fake(std::make_shared<FakeV4l2>(std::move(devices))) {
    // The fake goes in before listing is turned on and the scan runs, so that the scan has it as
    // the driver.
    graph::SetV4l2Driver(_fake);
    graph::EnableSystemVideoDevices(true);
    graph::ScanSystemVideoDevices();
}

// Undoes the constructor's steps in reverse: listing is turned off while the fake is still the
// driver. `_fake` itself is released after the body, so the object is alive throughout both calls.
FakeV4l2Scope::~FakeV4l2Scope() {
    graph::EnableSystemVideoDevices(false);
    graph::SetV4l2Driver(nullptr);
}

}  // namespace fw::test
