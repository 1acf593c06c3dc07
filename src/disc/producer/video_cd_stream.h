#pragma once

// What a video CD (VCD 2.0) and a super video CD take of an MPEG program stream: a stream of
// 2324-byte packs, one a sector, with pictures and sound of the sizes and rates of their standards.
// A video CD: MPEG-1 pictures of 352 x 288 at 25 a second or 352 x 240 at 29.97 or 23.976, in an
// MPEG-1 system stream. A super video CD: MPEG-2 pictures of 480 x 576 at 25 a second or 480 x 480
// at 29.97 or 23.976, in an MPEG-2 program stream. Both: MPEG-1 layer 2 sound at 44100 Hz.

#include <string>

namespace fw::vcd {

// Why the stream at `path` cannot go on the disc as it stands, in one line that names the file;
// empty when it can.
std::string StreamRefusal(const std::string& path, bool super);

}  // namespace fw::vcd
