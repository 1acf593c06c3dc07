#pragma once

// What the analog card families share: the uncompressed picture and the sound format they set on a
// device's pins, and the capture sizes and sound formats their parameter sets derive from the
// multiplex, the format constraint and the video encoding.

#include "capture/framework/capture_params.h"
#include "common/graph/egraph.h"
#include "common/interfaces/capture.h"
#include "platform/graph/capture_devices.h"

namespace fw::capture {

// YUY2 at the resolution's size, 16 bits, in an 88-byte VideoInfo block, at the standard's frame time
// (333667 for the 525-line standards, else 400000; 100 ns units), fixed-size samples without temporal
// compression. With `require_yuy2`, a current format that is not YUY2 VideoInfo of 88 bytes is left as
// it is and the answer is E_FAIL. A failed GetFormat answers its own result.
HRESULT SetCardVideoFormat(IAMStreamConfig* config, LONG width, LONG height, LONG standard,
                           bool require_yuy2);
// Two channels of 16-bit PCM at `rate`; a current format that is not PCM sound is E_FAIL, a missing
// one E_POINTER.
HRESULT SetCardAudioFormat(IAMStreamConfig* config, LONG rate);

// The families' capture-size rules; they differ in the sizes of the free MPEG and raw lists and in
// which size they prefer.
enum class CardSizeRule {
    kReceiver,  // the TV receiver and the USB box: five sizes, 704 wide among them
    kCard,      // the card family of one driver: four sizes, 720 wide preferred
    kUsbChip,   // the USB chip family: as the cards, but the half-height Video CD size preferred
};
// Sets the parameter's valid values, its default when the preferred size is among them, and snaps its
// value; no size leaves the parameter unavailable.
void DeriveCardCaptureSize(CValidValuesParam& size, const CCaptureParamSet& set, CardSizeRule rule);

// The sound formats by constraint, multiplex and encoding (DIVXHD and above PCM; disc constraints
// MP2; the DivX constraints MP3; otherwise by multiplex, none for the transport, elementary and
// QuickTime ones); the value moves to the nearest.
void DeriveCardAudioFormats(CValidValuesParam& format, const CCaptureParamSet& set);

}  // namespace fw::capture
