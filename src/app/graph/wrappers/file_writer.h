#pragma once

// The base of the movie file writers, and the choice of the writer class for an output format. The
// file maker creates a writer for its format and then calls CreateFilters, ConnectPins,
// GetMediaSeeking, OnStop and NeedsReleaseDelay, in that order of use.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/graph/egraph.h"
#include "platform/object/ref_ptr.h"

struct IMediaSeeking;

namespace fw {

class MovieFormat;

// The writer classes a format can need.
enum class FileWriterKind { kAvi, kMpeg2, kMpeg4, kRealMedia, kWav, kWindowsMedia };

// The writer class for `format`, first match: an audio-only format named with the wave-file extension
// (any case) is written as WAV; then by the video compression's display name, "RealMedia Stream",
// "WindowMedia Stream", "MPEG" or "Talverne Share", "Talverne MPEG-4" or "DivX Encoder" (an MPEG-4
// file when the format's MPEG-4 file flag is 1, else AVI); anything else is AVI.
FileWriterKind ChooseFileWriter(const MovieFormat& format);

class EFileWriter;
// What makes the writer classes: they lie with the movie output, above the graphs, which install
// their maker when the program's code is loaded. Null takes it back.
using FileWriterFactory = EFileWriter* (*)(EGraphBuilder* graph, const MovieFormat& format, ClipList* clips);
void SetFileWriterFactory(FileWriterFactory factory);

class EFileWriter : public EFilter {
public:
    // Keeps `graph` (not owned), takes a reference to `clips` and copies `format` when given.
    EFileWriter(EGraphBuilder* graph, const MovieFormat* format, ClipList* clips);
    ~EFileWriter() override;
    EFileWriter(const EFileWriter&) = delete;
    EFileWriter& operator=(const EFileWriter&) = delete;

    // A new writer of the class ChooseFileWriter names; null when that writer is not available.
    static EFileWriter* CreateForFormat(EGraphBuilder* graph, const MovieFormat* format, ClipList* clips);

    // Deletes the format copy, forgets the graph, lets the clips and the seeking interface go.
    void Reset() override;

    // Creates the writer's filters for the format; false here.
    virtual bool CreateFilters();
    // Connects the sources' outputs to the writer; here it lets both pins go and answers false.
    virtual bool ConnectPins(EPin video, EPin audio, int flag);
    // Stores the output path as the format's name; true. Writers call it before their file sink.
    virtual bool SetFileName(const std::string& name);
    // The writer graph's seeking interface (no new reference).
    virtual IMediaSeeking* GetMediaSeeking();
    // After the file maker stopped the graph; true.
    virtual bool OnStop();
    // Whether the file maker waits 1900 ms before destroying the writer.
    virtual bool NeedsReleaseDelay();
    // Whether the writer's file sink has finished its file. The sinks close their files when the
    // graph stops them, so a stopped sink has nothing left to write; false without a sink.
    bool HasFinishedFile() const;

    MovieFormat* Format() const { return _format.get(); }
    ClipList* Clips() const { return _clips.Get(); }
    // Frames, from the first written, on which a disc chapter starts: the video encoder starts a
    // closed group of pictures on each. Set before CreateFilters.
    void SetChapterStarts(std::vector<int32_t> frames) { _chapter_starts = std::move(frames); }

protected:
    EGraphBuilder* _graph = nullptr;
    std::unique_ptr<MovieFormat> _format;
    RefPtr<ClipList> _clips;
    ComPtr<IMediaSeeking> _media_seeking;
    std::vector<int32_t> _chapter_starts;
};

}  // namespace fw
