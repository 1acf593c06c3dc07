#pragma once

// The writer of RealMedia output: both streams go to the RealMedia renderer (the sound through an
// audio reblocker), which is set up from the "RealMedia" settings: clip texts, target audiences,
// qualities and stream options. After setting it up the writer reads back the audiences' rates for
// the panels' size estimates.

#include "app/graph/wrappers/file_writer.h"

namespace fw {

class RmFileWriter : public EFileWriter {
public:
    RmFileWriter(EGraphBuilder* graph, const MovieFormat* format, ClipList* clips);

    bool CreateFilters() override;
    bool ConnectPins(EPin video, EPin audio, int flag) override;
    // True when the audience rates were read.
    bool Configure();
};

}  // namespace fw
