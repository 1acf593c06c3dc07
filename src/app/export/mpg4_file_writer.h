#pragma once

// MPEG-4 files: the pictures through a throttle into the DivX encoder, the sound into the MPEG-4
// audio encoder (AAC), both into the MPEG-4 multiplexer and its file writer; a single stream goes
// straight from its encoder to the file writer.

#include "app/graph/wrappers/file_writer.h"

namespace fw {

class Mpg4FileWriter : public EFileWriter {
public:
    Mpg4FileWriter(EGraphBuilder* graph, const MovieFormat* format, ClipList* clips);
    ~Mpg4FileWriter() override;

    // Lets the encoder library go.
    void Reset() override;
    bool CreateFilters() override;
    bool ConnectPins(EPin video, EPin audio, int flag) override;
    // Stores the name, then gives it to the file writer; false when the file writer refuses it.
    bool SetFileName(const std::string& name) override;
    bool NeedsReleaseDelay() override { return true; }

private:
    bool CreateDivxVideoEncoder();
    bool ConfigureAudioEncoder();

    EFilter _mux;
    EFilter _video_encoder;
    EFilter _audio_encoder;
    EFilter _throttle;
    HMODULE _divx = nullptr;
};

}  // namespace fw
