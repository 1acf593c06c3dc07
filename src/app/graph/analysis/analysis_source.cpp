/*
 * Builds and drives the graphs that read a media file for analysis. MakeAnalysisSource adds the
 * source filter for a path and records the file's formats in an AnalysisSource; LinkPins then
 * joins pins directly. RunFreely belongs before RunAnalysisGraph, so that the graph runs without a
 * clock from the start, and GraphIsRunning can then be polled until the work ends.
 */
#include "app/graph/analysis/analysis_source.h"

#include "app/media/files/media_file.h"
#include "app/media/files/media_manager_client.h"
#include "app/media/providers/dio_media_file.h"
#include "common/interfaces/disk_io_source.h"

namespace fw {

namespace {

// The reading option the analysis graphs give every reader of a disk-I/O source.
constexpr double kAnalysisReadAhead = 12000000.0;

}  // namespace

// A direct connection puts no converting filter between the pins, so it fails when they cannot
// agree on a type themselves.
bool LinkPins(EPin out, const EPin& in, const AM_MEDIA_TYPE* mt) {
    return out.IsValid() && in.IsValid() && out.ConnectDirect(in, mt, 0);
}

HRESULT MakeAnalysisSource(EGraphBuilder& graph, const std::string& path, AnalysisSource& source) {
    if (path.empty())
        return E_FAIL;
    // A file that does not open here is no error: the flags stay as the caller passed them and the
    // source filter is still tried.
    RefPtr<MediaFile> file = MediaFile::Create(path, 0, 0);
    if (file && file->IsOpen()) {
        source.mjpeg = file->IsMjpeg();
        source.dv = file->IsDv();
        source.disk_io_mpeg = file->IsDiskIOMpeg1Video() || file->IsDiskIOMpeg2Video();
        if (auto* dio = dynamic_cast<DIOMediaFile*>(file.Get())) {
            source.disk_io_file = true;
            const CMediaType* own = dio->GetMediaType();
            const CMediaType* delivered = dio->GetDeliveredMediaType();
            // The types count only as a pair; with one missing, has_types is left alone.
            if (own && delivered) {
                source.own_type = *own;
                source.delivered_type = *delivered;
                source.has_types = true;
            }
        }
    }

    MediaManagerClient* manager = GetMediaManager();
    const CLSID source_class = manager ? manager->GetSourceClsid(path, 0) : kDiskIOSourceClsid;
    if (!source.filter.CoCreateInstance(graph, source_class, "Source - Video", 0))
        return E_FAIL;
    // The interface is optional: a source without it keeps its own reading settings.
    if (source.filter.QueryInterface(IDiskIOSource2::kIid, &source.disk_io, "IDiskIOSource2") &&
        source.disk_io)
        source.disk_io->SetFileParameter(0, kAnalysisReadAhead);

    source.managed = manager && manager->IsSupported(path, 0);
    if (source.managed) {
        CMediaType own;
        manager->GetMediaType(path, 0, own);
        CMediaType offer[3];
        int count = 0;
        for (const GUID* subtype : {&MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_YUY2}) {
            offer[count].majortype = MEDIATYPE_Video;
            offer[count].subtype = *subtype;
            ++count;
        }
        // Video of the MPEG family is offered as RGB24 or YUY2 only, which makes two offers. Other
        // video adds its own subtype as the third and last, filling the array.
        if (!MediaTypeUtil::IsMpegFamilyVideo(own)) {
            offer[count].majortype = MEDIATYPE_Video;
            offer[count].subtype = own.subtype;
            ++count;
        }
        if (!manager->SelectOutputType(path, 0, offer, count, 1))
            manager->SelectOutputType(path, 0, offer, count, 2);
        CMediaType delivered;
        if (!manager->GetMediaType(path, 0, own) || !manager->GetOutputMediaType(path, 0, delivered))
            return E_FAIL;
        // For a managed file these replace the types taken from the disk-I/O file above.
        source.own_type = own;
        source.delivered_type = delivered;
        source.has_types = true;
    }
    return S_OK;
}

void RunFreely(EGraphBuilder& graph) {
    ComPtr<IMediaEvent> events;
    if (graph.RawQueryInterface(IMediaEvent::kIid, &events) == S_OK && events)
        events->CancelDefaultHandling(EC_COMPLETE);
    // With no sync source the samples are handled as fast as the filters can go, not at playback
    // speed.
    ComPtr<IMediaFilter> timing;
    if (graph.RawQueryInterface(IMediaFilter::kIid, &timing) == S_OK && timing)
        timing->SetSyncSource(nullptr);
}

namespace {

ComPtr<IMediaControl> MediaControl(EGraphBuilder& graph) {
    ComPtr<IMediaControl> control;
    if (graph.RawQueryInterface(IMediaControl::kIid, &control) != S_OK)
        return {};
    return control;
}

}  // namespace

HRESULT RunAnalysisGraph(EGraphBuilder& graph) {
    const ComPtr<IMediaControl> control = MediaControl(graph);
    return control ? control->Run() : E_FAIL;
}

HRESULT StopAnalysisGraph(EGraphBuilder& graph) {
    const ComPtr<IMediaControl> control = MediaControl(graph);
    return control ? control->Stop() : E_FAIL;
}

// The timeout applies to two waits in turn, so a call with 500 ms may take up to a second.
bool GraphIsRunning(EGraphBuilder& graph, DWORD timeout) {
    ComPtr<IMediaControl> control;
    if (graph.RawQueryInterface(IMediaControl::kIid, &control) != S_OK || !control)
        return false;
    // Starting from stopped makes a state query that writes nothing count as not running.
    OAFilterState state = State_Stopped;
    control->GetState(static_cast<LONG>(timeout), &state);
    if (state == State_Stopped)
        return false;
    ComPtr<IMediaEvent> events;
    if (graph.RawQueryInterface(IMediaEvent::kIid, &events) != S_OK || !events)
        return false;
    LONG code = 0;
    // E_ABORT means that the wait ran out before the graph completed, so it is still at work.
    // Completion and other failures both answer false, and the completion code is dropped.
    return events->WaitForCompletion(static_cast<LONG>(timeout), &code) == E_ABORT;
}

}  // namespace fw
