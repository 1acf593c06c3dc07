#pragma once

// The writer of sound-only output into a WAV file, optionally through one of the system's audio
// compressors: the movie's audio stream is routed by the capture graph builder through the
// compressor named by the format's audio compression into the sound file sink.

#include "app/graph/wrappers/file_writer.h"

namespace fw {

class WavFileWriter : public EFileWriter {
public:
    WavFileWriter(EGraphBuilder* graph, const MovieFormat* format, ClipList* clips)
        : EFileWriter(graph, format, clips) {}

    // Creates the sound file sink.
    bool CreateFilters() override;
    // Refuses a video pin and needs an audio pin; both pins are let go before it returns.
    bool ConnectPins(EPin video, EPin audio, int flag) override;
    // The format tag the file is written with: the chosen compressor's, else 1 (PCM).
    WORD GetFormatTag() const { return _format_tag; }

private:
    EFilter _compressor;
    WORD _format_tag = WAVE_FORMAT_PCM;
};

}  // namespace fw
