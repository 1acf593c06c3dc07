#pragma once

// A capturer's preview in a window of its own, with the frame grabber in its chain, and a look at
// the grabbed picture (header only).

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "capture/framework/capture_params.h"
#include "common/interfaces/capture.h"
#include "platform/ui/ui_test.h"
#include "platform/ui/wnd.h"

namespace fw::test {

// Previews for `milliseconds`, then grabs a picture into `frame` (a bitmap header, then 24-bit rows).
// The grab's result, or the first failing step's.
inline HRESULT GrabPreviewPicture(ITlvnCaptureControl2* capturer, std::vector<unsigned char>* frame,
                                  int milliseconds = 1000) {
    StartTestUi();
    CWnd owner;
    if (!owner.CreateEx(0, WC_DEFAULT, "preview", WS_POPUP | WS_VISIBLE, RECT{0, 0, 720, 480}, nullptr, 0))
        return E_FAIL;
    ComPtr<ITlvnCapturePreviewControl> preview;
    HRESULT hr =
        capturer->QueryInterface(ITlvnCapturePreviewControl::kIid, preview.ReleaseAndGetVoidAddress());
    if (SUCCEEDED(hr))
        hr = preview->put_OwnerWnd(reinterpret_cast<OAHWND>(owner.GetSafeHwnd()));
    if (SUCCEEDED(hr))
        hr = capturer->PutCaptureParameter(PRMID_HostFlag, 1);
    if (SUCCEEDED(hr))
        hr = capturer->Prepare(kCapturePreview);
    if (SUCCEEDED(hr))
        hr = capturer->Start();
    if (SUCCEEDED(hr)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        frame->assign(40 + 720 * 576 * 3, 0);
        hr = capturer->GrabFrame(static_cast<LONG>(frame->size()), frame->data());
        const HRESULT stopped = capturer->Stop();
        if (SUCCEEDED(hr))
            hr = stopped;
    }
    owner.DestroyWindow();
    return hr;
}

// The grabbed picture is at least 352 x 240 and shows the pattern: its first bar white and its last
// black, in the rows above the counter's band.
inline bool ShowsThePattern(const std::vector<unsigned char>& frame) {
    if (frame.size() < 40)
        return false;
    const auto read32 = [&](size_t offset) {
        int32_t value = 0;
        std::memcpy(&value, frame.data() + offset, 4);
        return value;
    };
    const int32_t width = read32(4), height = std::abs(read32(8));
    if (width < 352 || height < 240 || frame[14] != 24)
        return false;
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    const size_t row = static_cast<size_t>(read32(8) > 0 ? height - 1 - 20 : 20) * stride + 40;
    if (row + stride > frame.size())
        return false;
    return frame[row + 10 * 3 + 1] > 200 && frame[row + static_cast<size_t>(width - 10) * 3 + 1] < 40;
}

}  // namespace fw::test
