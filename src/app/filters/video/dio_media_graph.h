#pragma once

// The application's graph for single decoded frames of the files it reads through the disk-I/O
// sources: source, a grabber of compressed samples, a decoder chain chosen by the file's video type,
// a grabber of decoded samples, the seeker and a null renderer. A grab seeks the graph to a window
// around the frame and takes the first decoded sample that arrives. The graph is built again only
// when the file's video type or the wanted output type changes; another file of the same type only
// re-points the source.
//
// Every call takes the graph's lock, so grabs, opens and closes may come from any thread.

#include <mutex>
#include <string>

#include "common/bitmap/dib.h"
#include "common/graph/egraph.h"
#include "platform/object/com_ptr.h"

struct IDiskIOSource2;

namespace fw {

class DIOVideoMediaFile;
struct IMediaGrabber;

class DIOMediaGraph : public EGraphBuilder {
public:
    DIOMediaGraph();
    ~DIOMediaGraph() override;

    // Frame `index` of `file`, scaled to `wanted` when given and of another size; null on any
    // failure, and at once for a frame outside the source's readable range.
    RefPtr<Dib> GetFrame(DIOVideoMediaFile* file, unsigned index, const BITMAPINFOHEADER* wanted);
    // The undecoded sample of frame `index`, with the source type's header.
    RefPtr<Dib> GetCompressedFrame(DIOVideoMediaFile* file, int index);
    // Stops the graph and tears it down.
    void Close();

    // For tests and traces: builds done since creation, and whether the graph stands.
    int BuildCount() const { return _build_count; }
    bool IsBuilt() const { return _built; }
    // Whether the last request asked for a full-size frame (480 lines or more).
    bool IsFullFrame() const { return _full_frame; }

private:
    HRESULT Open(DIOVideoMediaFile* file, bool full_frame);
    HRESULT BuildGraph(const CMediaType& source_type, const CMediaType& output_type);
    HRESULT ConnectDecoders(const CMediaType& source_type, const CMediaType& output_type);
    bool ConnectDv(const CMediaType& output_type);
    bool ConnectMjpeg(const CMediaType& source_type, const CMediaType& output_type);
    bool ConnectMpeg(const CMediaType& source_type, const CMediaType& output_type, bool roz1);
    bool ConnectYuy2(const CMediaType& output_type);
    bool ConnectOther();
    bool ConnectThroughScaler(EFilter& from, const CMediaType& output_type);
    bool AddSeekerAndRenderer();
    void Start();
    void StopGraph();
    void TearDown();
    // Seeks to [start, stop], waits for `grabber` and copies what it took into `bytes`.
    bool Grab(IMediaGrabber* grabber, REFERENCE_TIME start, REFERENCE_TIME stop, std::vector<BYTE>& bytes);

    EFilter _source, _compressed_grabber_filter, _decoded_grabber_filter, _seeker;
    LONG _stream_id = -1;
    bool _built = false;
    ComPtr<IMediaSeeking> _seeking;
    ComPtr<IMediaGrabber> _compressed_grabber;
    ComPtr<IMediaGrabber> _decoded_grabber;
    ComPtr<IDiskIOSource2> _source_interface;
    std::string _path;
    std::recursive_mutex _lock;
    CMediaType _source_request, _output_request;  // the file's types the graph was built for
    CMediaType _source_type, _output_type;  // what the graph delivers from and to
    bool _has_types = false;
    LONGLONG _range_start = 0, _range_end = 0;
    bool _full_frame = false;
    int _wanted_width = 0;
    int _build_count = 0;
};

// The application's graph, made on first use.
DIOMediaGraph& GetDIOMediaGraph();
// Closes it when the application lets all media files go.
void CloseDIOMediaGraph();

}  // namespace fw
