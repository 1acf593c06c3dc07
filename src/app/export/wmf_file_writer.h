#pragma once

// The writer of streaming-media (ASF) output: the runtime's ASF writer filter, configured with the
// profile chosen in the settings and given the file's attributes, takes the movie's pictures and its
// sound (through an audio reblocker); after the run the clips' markers are added to the file.

#include "app/graph/wrappers/file_writer.h"

namespace fw {

namespace wmruntime {
struct IWMHeaderInfo;
}

class WmfFileWriter : public EFileWriter {
public:
    WmfFileWriter(EGraphBuilder* graph, const MovieFormat* format, ClipList* clips)
        : EFileWriter(graph, format, clips) {}

    bool CreateFilters() override;
    // Either pin may be empty; both are let go before it returns.
    bool ConnectPins(EPin video, EPin audio, int flag) override;
    // Writes the markers into the finished file; a failure leaves the file as it is.
    bool OnStop() override;

    bool ConfigureWriter();
    HRESULT WriteMetadata();
    void SetInputInterlacing(int input);
    HRESULT AddMarkers(wmruntime::IWMHeaderInfo* header);
    // The result of the last OnStop, for the trace.
    HRESULT LastFinish() const { return _finish; }

private:
    HRESULT Finish();

    HRESULT _finish = S_OK;
};

}  // namespace fw
