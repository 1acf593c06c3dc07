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

// The path of a library shipped in the installation folder, so that only the installed one is loaded.
std::string InstalledLibraryPath(const std::string& file_name);
// Creates the DivX encoder of "divxenc.ax" through the library's class object and adds it to `graph`
// as "DivX Encoder"; `library` keeps the loaded library (already loaded: used as it is).
bool CreateDivxEncoder(HMODULE& library, EFilter& encoder, EGraphBuilder& graph);

// AVI files. The common codecs go through their compressors into the AVI multiplexer, one input per
// stream; DivX, MPEG-4 video and MPEG or MP3 sound are rendered into it by the capture graph builder.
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
    bool ConnectSinkWay(EPin video, EPin audio, int flag);
    bool ConnectBuilderWay(EPin video, EPin audio, int flag);
    bool ConnectVideo(ICaptureGraphBuilder* builder, EPin& video, bool compress);
    bool ConnectAudio(EPin& audio, bool compress, int input);
    // The general case: the first device of the video compressor category whose name begins with
    // `name`, added to the graph, its saved state restored and the pin connected to it.
    // With `by_parts`, the first device whose name holds both the first 8 and the last 6 characters.
    bool ConnectCategoryCompressor(EPin& video, const std::string& name, bool by_parts, EFilter& compressor_filter);
    // The format's frame time and data rate on a compressor's stream configuration.
    // The format's quality when it uses one, else its data rate, into a compressor of the category.
    void SetQualityOrRate(ICaptureGraphBuilder* builder, EFilter& compressor_filter);
    void SetVideoRate(ICaptureGraphBuilder* builder, EFilter& compressor_filter);
    bool ConnectBuilderAudio(ICaptureGraphBuilder* builder, EPin audio, bool compress);

    EFilter _file_writer;
    EFilter _divx_encoder;
    ComPtr<IFileSinkFilter> _file_sink;
    HMODULE _divx_library = nullptr;
};

// Answers false: an AVI file's frame rate is not changed in place.
bool PatchFrameRate(const std::string& path);

}  // namespace fw
