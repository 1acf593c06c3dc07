#pragma once

// The file writers of make movie: each takes the composite source's video and audio pins and builds
// the rest of the render graph, encoders, multiplexer and the filter that writes the file.

#include "app/graph/wrappers/file_writer.h"

namespace fw {

// MPEG-1 and MPEG-2 program and elementary streams, also the web-share output.
class Mpg2FileWriter : public EFileWriter {
public:
    Mpg2FileWriter(EGraphBuilder* graph, const MovieFormat* format, ClipList* clips);
    ~Mpg2FileWriter() override;

    void Reset() override;
    bool CreateFilters() override;
    bool ConnectPins(EPin video, EPin audio, int flag) override;
    bool SetFileName(const std::string& name) override;
    bool NeedsReleaseDelay() override { return true; }
    // Encoder and multiplexer parameters from the format.
    bool ConfigureEncoders();

    // The multiplexer's parameters for `format`, in the order they are set.
    static std::vector<std::pair<LONG, LONG>> MuxParameters(const MovieFormat& format);

private:
    bool ConfigureMux();

    EFilter _mux;
    EFilter _video_encoder;
    EFilter _audio_encoder;
};

// AVI files: the streams go through their compressors into the AVI multiplexer and its file writer.
class AviFileWriter : public EFileWriter {
public:
    AviFileWriter(EGraphBuilder* graph, const MovieFormat* format, ClipList* clips);
    ~AviFileWriter() override;

    void Reset() override;
    bool CreateFilters() override { return true; }
    bool ConnectPins(EPin video, EPin audio, int flag) override;
    // False before a connection has given a file sink, or when the sink refuses the name.
    bool SetFileName(const std::string& name) override;

    // Whether `format` needs the codecs that only the capture graph builder connects.
    static bool NeedsBuilder(const MovieFormat& format);

private:
    bool ConnectVideo(EPin& video, bool compress);
    bool ConnectAudio(EPin& audio, bool compress, int input);

    EFilter _file_writer;
    ComPtr<IFileSinkFilter> _file_sink;
};

// Answers false: an AVI file's frame rate is not changed in place.
bool PatchFrameRate(const std::string& path);

}  // namespace fw
