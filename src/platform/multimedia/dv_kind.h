#pragma once

// What kind of DV video a frame holds, as its own header says: the track's application ID (APT) in
// the header DIF block and the signal type of the VAUX source pack. A file's name for its video (an
// AVI stream's four-character code) may say otherwise; the frame is what the decoder reads.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/graph/formats.h"

namespace fw {

enum class DvVideoKind {
    kUnknown,   // no DV header block, or a kind not listed here
    kConsumer,  // 25 Mb/s of the consumer kind: 4:2:0 at 625 lines, 4:1:1 at 525
    kDvcpro25,  // 25 Mb/s, 4:1:1 at both line systems
    kDvcpro50,  // 50 Mb/s, 4:2:2
    kDvcproHd,  // 100 Mb/s, 1080 or 720 lines
};

// From the first DIF sequence of the frame (12000 bytes); fewer bytes are the unknown kind.
DvVideoKind DvKindOfFrame(const uint8_t* frame, size_t size);

// How many channels of DIF sequences a frame carries, from the signal type of the source pack in
// the VAUX blocks of its first sequence: one at 25 Mb/s, two at 50 and for 720 lines at 100, four
// for 1080 lines. A frame without that pack, or fewer bytes than its VAUX blocks, is of one.
size_t DvChannelsOfFrame(const uint8_t* frame, size_t size);

// The name users know the kind by, for messages: "DV", "DVCPRO", "DVCPRO50", "DVCPRO HD"; empty
// for the unknown kind.
const char* DvKindName(DvVideoKind kind);

// Whether an AVI video stream under this code may hold DV frames: the codes that writers and
// cameras give DV of each kind, in either case.
bool IsDvStreamCode(DWORD fourcc);

// The code under which the program's readers take frames of the kind: 'dvsd' for both 25 Mb/s
// kinds, which one decoder reads by their headers; 'dv50' and 'dvh1' for the others; 0 for none.
DWORD DvStreamCodeOf(DvVideoKind kind);

// The kind of the first frame of the first DV stream of an AVI file: an interleaved stream, or a
// video stream under one of the DV codes. The unknown kind for a file without one, or one that
// cannot be read.
DvVideoKind DvKindOfAviFile(const std::string& path);

}  // namespace fw
