#pragma once

// The information-file builder: VIDEO_TS.IFO and every VTS_nn_0.IFO, each with its ".BUP" copy,
// from the multiplexer's work files of each domain (VOS list, program chains, cell addresses, time
// maps, VOBU addresses, palette) and the navigation that the project holds, written through the
// DVD-Video information model.

#include <cstdint>

#include "disc/author/project.h"

namespace fw {

// Writes the information files into the root's VIDEO_TS folder. A menu domain's VOBs count as the
// one file they are joined into (VIDEO_TS.VOB, VTS_nn_0.VOB). 1, or 0 after filing the error.
int BuildInformationFiles(CDiscAuth_Project& engine);

}  // namespace fw
