#pragma once

// The layer of the media-source framework that owns the private graph: a source filter that reads
// the file, a data filter (splitter) whose output carries the source's major type, the decoders a
// concrete source inserts one at a time behind it, and the sample sink. The pin that feeds the sink
// is the source pin. The output pin has no types of its own: every type question, the connection
// and the allocator are answered through that chain, so the types offered are the data pin's own
// followed by each inserted decoder's, in chain order.
//
// A concrete source says how the source and data filters are made (AddSource) and which decoder
// follows a pin (AdvanceSourcePin).

#include "common/graph/egraph.h"
#include "filters/sources/framework/base_source.h"
#include "platform/object/com_ptr.h"

namespace fw::sources {

// How far a video start other than 0 is moved on, so that it falls inside the frame it names (10 ms).
constexpr LONGLONG kVideoSeekNudge = 100000;

class XBaseGraphProviderSource : public XBaseProviderSource, public ISourceMediaType {
public:
    XBaseGraphProviderSource(IUnknown* outer, HRESULT* hr, REFCLSID clsid);
    ~XBaseGraphProviderSource() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // Stores the file and builds the private graph.
    HRESULT Load(LPCOLESTR file, const AM_MEDIA_TYPE* mt) override;
    // Seeks the private graph; a start at or after the stop positions the start only and clears the
    // caller's stop to 0 ("no stop").
    HRESULT Seek(LONGLONG* start, LONGLONG* stop) override;

    // The source's state, then the private graph's.
    HRESULT Stop() override;
    HRESULT Pause() override;
    HRESULT Run(REFERENCE_TIME start) override;

    // ISourceMediaType; all but SetDataMediaType answer E_FAIL on a missing or connected pin.
    HRESULT GetPreferredType(AM_MEDIA_TYPE* mt) override;
    HRESULT GetCurrentType(AM_MEDIA_TYPE* mt) override;
    HRESULT EnumTypes(IEnumMediaTypes** types) override;
    HRESULT SetDataMediaType(const AM_MEDIA_TYPE* mt) override;
    HRESULT CheckType(const AM_MEDIA_TYPE* mt) override;

    // The output pin's negotiation, answered through the chain.
    virtual HRESULT GetMediaType(int position, AM_MEDIA_TYPE* mt);
    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* mt);
    // Refused with VFW_E_ALREADY_CONNECTED for another type than the connection's while the output
    // is connected: choosing again would tear down the chain that feeds it.
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* mt);
    virtual HRESULT CompleteConnect(IPin* receive_pin);
    virtual HRESULT BreakConnect();
    virtual HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator);
    virtual HRESULT ReleaseGraph();
    virtual HRESULT BuildGraph(LPCOLESTR file, const AM_MEDIA_TYPE* mt);
    virtual HRESULT AddSource(LPCOLESTR file, const AM_MEDIA_TYPE* mt);
    virtual HRESULT ConnectSink(const AM_MEDIA_TYPE* mt);
    virtual EPin& GetDataPin(EPin& out);
    virtual EPin& GetSourcePin(EPin& out);
    virtual void SetSourcePin(const EPin& pin);
    virtual HRESULT ResetDataPin();
    virtual EPin& AdvanceSourcePin(EPin& out);

    // The private graph, for tests and chain dumps.
    EGraphBuilder& PrivateGraph() { return _graph; }

protected:
    // The private graph's duration, E_FAIL before the graph is built.
    HRESULT GraphDuration(LONGLONG* duration);
    // Load, then, when the first stream has no stop yet, sets it to run from 0 to the file's
    // duration in media time.
    HRESULT LoadWholeFile(LPCOLESTR file, const AM_MEDIA_TYPE* mt);
    // Seek with a video start other than 0 moved kVideoSeekNudge later.
    HRESULT SeekIntoFrame(LONGLONG* start, LONGLONG* stop);

    // The stream at GetStreamIndex, or null.
    XBaseStream* OutputStream();
    // True while the output pin's connection to downstream is complete.
    bool OutputLinked();
    // Walks the chain from the source pin, inserting decoders, until `visit` answers true for a pin.
    template <class Visit>
    bool WalkChain(Visit visit);

    EGraphBuilder _graph;
    EFilter _source_filter;
    EFilter _data_filter;
    EFilter _sink;
    EPin _source_pin;
    ComPtr<IMediaEvent> _events;
    ComPtr<IMediaSeeking> _seeking;
};

class XBaseGraphProviderStream : public XBaseProviderStream {
public:
    using XBaseProviderStream::XBaseProviderStream;

    HRESULT CheckMediaType(const CMediaType* mt) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    HRESULT CompleteConnect(IPin* receive_pin) override;
    HRESULT BreakConnect() override;
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideAllocator(IMemInputPin* pin, IMemAllocator** allocator) override;
    HRESULT StopStream() override { return S_OK; }
    HRESULT PauseStream() override { return S_OK; }

    bool Linked() const { return _linked; }

protected:
    XBaseGraphProviderSource* GraphSource() const { return static_cast<XBaseGraphProviderSource*>(_source); }

private:
    bool _linked = false;
};

}  // namespace fw::sources
