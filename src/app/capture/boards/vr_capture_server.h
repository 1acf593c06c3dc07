#pragma once

// The dispatch driver of the VR10 cards' OLE capture server ("SelkaOleCaptureServer"): every member
// is a synchronous late-bound call by dispatch id, answering a 32-bit result, 0 for success.

#include <cstdint>
#include <string>

#include "platform/object/com_ptr.h"
#include "platform/object/dispatch.h"

namespace fw {

// The server's callback: (mode, value, user) -> result. Modes: 0 error, 1 capture done (value =
// frames captured), 2 frames dropped (value = dropped count), 3 progress (frames so far), 4 running.
using VrServerCallbackFunction = int32_t (*)(int32_t mode, int32_t value, int32_t user);

class VrCaptureServer {
public:
    static constexpr const char* kProgId = "SelkaOleCaptureServer";
    // Dispatch ids.
    static constexpr DISPID kTimeLimit = 1, kDataRate = 2, kOverlay = 3, kAudioMode = 4, kDroppedFrames = 5,
                            kVideoInput = 8, kClose = 9, kCaptureCaps = 10, kUpdateCaptureWindow = 11,
                            kStartCapture = 12, kStopCapture = 13, kSetFilename = 14, kGrabFrame = 16,
                            kCaptureSetAudioformat = 17, kCaptureSetFramerate = 19,
                            kCaptureSetVideoStandard = 21, kSetVideoParameter = 25, kOpen = 26,
                            kSetCallback = 27, kGetParameterValue = 28, kCaptureSetCropping = 29;

    // Creates the server named by the ProgID (its class id under the class root); false when it is
    // not installed.
    bool CreateDispatch(const char* prog_id = kProgId);
    bool IsCreated() const { return static_cast<bool>(_dispatch); }
    // Shares another driver's server.
    void Share(const VrCaptureServer& other) { _dispatch = other._dispatch; }
    void Release() { _dispatch.Reset(); }

    int32_t GetTimeLimit() { return Get(kTimeLimit); }
    int32_t SetTimeLimit(int32_t seconds) { return Put(kTimeLimit, seconds); }
    int32_t SetDataRate(int32_t rate) { return Put(kDataRate, rate); }
    int32_t SetOverlay(int32_t on) { return Put(kOverlay, on); }
    int32_t SetAudioMode(int32_t mode) { return Put(kAudioMode, mode); }
    int32_t GetDroppedFrames() { return Get(kDroppedFrames); }
    int32_t SetVideoInput(int32_t kind) { return Put(kVideoInput, kind); }
    int32_t Close() { return Call(kClose); }
    int32_t CaptureCaps(void* buffer, int32_t* size);
    int32_t UpdateCaptureWindow(int32_t mode) { return Call(kUpdateCaptureWindow, mode); }
    int32_t StartCapture() { return Call(kStartCapture); }
    int32_t StopCapture() { return Call(kStopCapture); }
    int32_t SetFilename(const std::string& path);
    int32_t GrabFrame() { return Call(kGrabFrame); }
    int32_t CaptureSetAudioformat(int32_t rate, int32_t bits, int32_t channels) {
        return Call(kCaptureSetAudioformat, rate, bits, channels);
    }
    int32_t CaptureSetFramerate(int32_t whole, int32_t thousandths) {
        return Call(kCaptureSetFramerate, whole, thousandths);
    }
    int32_t CaptureSetVideoStandard(int32_t standard, int32_t mode) {
        return Call(kCaptureSetVideoStandard, standard, mode);
    }
    int32_t SetVideoParameter(int32_t id, int32_t value) { return Call(kSetVideoParameter, id, value); }
    int32_t Open(int32_t window, int32_t reserved) { return Call(kOpen, window, reserved); }
    int32_t SetCallback(VrServerCallbackFunction callback, int32_t user);
    int32_t GetParameterValue(int32_t id, int32_t* value);
    int32_t CaptureSetCropping(int32_t left, int32_t top, int32_t width, int32_t height) {
        return Call(kCaptureSetCropping, left, top, width, height);
    }

private:
    int32_t Get(DISPID id);
    int32_t Put(DISPID id, int32_t value);
    template <class... Args>
    int32_t Call(DISPID id, Args... args) {
        VARIANT values[sizeof...(Args) + 1] = {};
        int at = static_cast<int>(sizeof...(Args));
        ((values[--at].vt = VT_I4, values[at].lVal = static_cast<LONG>(args)), ...);
        return Invoke(id, DISPATCH_METHOD, values, sizeof...(Args));
    }
    int32_t Invoke(DISPID id, WORD flags, VARIANT* arguments, UINT count);

    ComPtr<IDispatch> _dispatch;
};

}  // namespace fw
