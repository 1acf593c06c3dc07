/*
 * Fetches single video frames, decoded or still compressed, by seeking one running DirectShow
 * graph and waiting for the sample that a grabber filter catches. The chain runs from a source
 * through a compressed grabber, the decoders chosen by the source's type, a decoded grabber and a
 * seeker to a null renderer. GetFrame and GetCompressedFrame share this graph under one lock: Open
 * makes it fit the file, one grabber is armed, and Grab seeks and copies the bytes. Building is
 * costly, so Open keeps the graph while the types stay the same and just switches the file. A
 * single instance, created on first use, serves the media files through a frame reader installed
 * during static initialisation.
 */
#include "app/filters/video/dio_media_graph.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "app/filters/video/media_grabber.h"
#include "app/filters/video/scaler_filter.h"
#include "app/filters/video/seeker_filter.h"
#include "app/media/files/media_manager_client.h"
#include "app/media/providers/dio_media_file.h"
#include "common/bitmap/dib_scale.h"
#include "common/codec/params.h"
#include "common/graph/check_hresult.h"
#include "common/interfaces/disk_io_source.h"
#include "common/interfaces/dv_codec.h"
#include "common/interfaces/mpeg_codec.h"
#include "filters/suite_video/suite_video.h"
#include "platform/graph/uuids.h"
#include "platform/object/trace.h"
#include "platform/object/utf.h"

namespace fw {
namespace {

// The longest wait for a state change, in Start and in StopGraph alike; both then repeat their
// request once if the state was not reached.
constexpr DWORD kStateWaitMs = 2000;
constexpr REFERENCE_TIME kWindowMargin = 10000;  // 1 ms inside the frame at both ends
constexpr double kSourceReadOption = 3000000.0;
// ConnectMjpeg decodes at half height when the source is taller than this and the wanted picture
// is not.
constexpr LONG kHalfHeightLimit = 288;
// Requests at least this high count as full frames in GetFrame, whatever the height of the file.
constexpr LONG kFullFrameHeight = 480;

// The video transform set's colour space converter ("YUY2 to RGB24" after the MPEG decoder).
constexpr CLSID kSuiteColourConverter = MakeGuid("{FFC1DA18-DA45-4B32-B4E6-808FF87AB21D}");

// These values go unchanged to IIPDVDec::put_IPDisplay, so they must stay equal to the resolution
// codes of that interface.
constexpr int kDvResolutionFull = 1000;
constexpr int kDvResolutionHalf = 1001;
constexpr int kDvResolutionQuarter = 1002;
constexpr int kDvResolutionDc = 1003;

// Picks the smallest DV decode that is not narrower than the request, for a picture 720 wide: 90
// is still DC, 91 to 180 quarter, 181 to 360 half, and 361 or more full. A request 320 wide
// therefore decodes at half size.
int DvResolutionForWidth(LONG width) {
    if (width < 91)
        return kDvResolutionDc;
    if (width < 181)
        return kDvResolutionQuarter;
    if (width < 361)
        return kDvResolutionHalf;
    return kDvResolutionFull;
}

// A plain VideoInfo format is asked through GetFourcc first; if that fails, or for other formats,
// biCompression of the bitmap header is used. Zero means that no code was found, and
// ConnectDecoders then has to go by the subtype.
DWORD FourccOf(const CMediaType& type) {
    DWORD code = 0;
    if (type.formattype == FORMAT_VideoInfo && MediaTypeUtil::GetFourcc(type, &code))
        return code;
    if (const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(type))
        return header->biCompression;
    return 0;
}

// The comparison is exact in case, so callers that accept both spellings raise the code to upper
// case first or test both. `name` must have at least four characters.
bool IsFourcc(DWORD code, const char* name) {
    return code == MakeFourCC(name[0], name[1], name[2], name[3]);
}

LONG HeaderWidth(const CMediaType& type) {
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(type);
    return header != nullptr ? std::abs(header->biWidth) : 0;
}

// The sign of biHeight only tells the row order, top-down when negative, so it is dropped before
// heights are compared.
LONG HeaderHeight(const CMediaType& type) {
    const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(type);
    return header != nullptr ? std::abs(header->biHeight) : 0;
}

// A partial type of decoded video for the media manager's choice: only the major and subtype count.
CMediaType PartialVideoType(const GUID& subtype) {
    CMediaType type;
    type.majortype = MEDIATYPE_Video;
    type.subtype = subtype;
    return type;
}

// Adds a filter class of this program to the graph directly, without COM registration. False
// leaves the caller to decide whether the filter was needed: ConnectOther carries on without it,
// the others give up.
template <class Filter>
bool AddOwnFilter(EGraphBuilder& graph, EFilter& wrapper, const char* name) {
    HRESULT hr = S_OK;
    CUnknown* made = Filter::CreateInstance(nullptr, &hr);
    if (made == nullptr || FAILED(hr)) {
        // No reference has been taken yet, so the object is deleted directly rather than released;
        // deleting null does nothing.
        delete made;
        return false;
    }
    ComPtr<IBaseFilter> filter;
    // A CUnknown starts with a reference count of zero. This query takes the first reference,
    // which the ComPtr gives back on return.
    made->NonDelegatingQueryInterface(IID_IBaseFilter, filter.ReleaseAndGetVoidAddress());
    if (!filter)
        return false;
    try {
        return wrapper.Attach(filter.Get(), graph, name);
    } catch (ComException* error) {
        // ComException is thrown as a pointer, so whoever catches it has to delete it.
        delete error;
        return false;
    }
}

// Makes a registered filter and turns an exception into false, so that the Connect methods can
// treat a missing filter as an ordinary failure.
bool CreateFilter(EGraphBuilder& graph, EFilter& wrapper, REFCLSID clsid, const char* name) {
    try {
        return wrapper.CoCreateInstance(graph, clsid, name, 0) && wrapper.IsValid();
    } catch (ComException* error) {
        delete error;
        return false;
    }
}

}  // namespace

DIOMediaGraph::DIOMediaGraph() = default;

DIOMediaGraph::~DIOMediaGraph() {
    Close();
}

// Returns the decoded picture of frame `index`, scaled to `wanted` if that is given, or null on
// any failure. The lock is held through the seek and the wait, because the graph, its position and
// the armed grabber are shared by all callers.
RefPtr<Dib> DIOMediaGraph::GetFrame(DIOVideoMediaFile* file, unsigned index, const BITMAPINFOHEADER* wanted) {
    std::lock_guard guard(_lock);
    if (file == nullptr)
        return nullptr;
    // A picture asked at the file's own height is a full frame too, however small the file: a
    // reduced decode scaled up again would blur it.
    const CMediaType* own_type = file->GetMediaType();
    const BITMAPINFOHEADER* own = own_type != nullptr ? MediaTypeUtil::GetBitmapInfoHeader(*own_type) : nullptr;
    const LONG wanted_height = wanted != nullptr ? std::abs(wanted->biHeight) : 0;
    // A request for 480 lines is a full frame for any file. One for 240 lines is full for a
    // 240-line file but reduced for a 576-line one. Without `wanted` the frame is never treated as
    // full.
    const bool full_frame = wanted != nullptr && (wanted_height >= kFullFrameHeight ||
                                                  (own != nullptr && wanted_height >= std::abs(own->biHeight)));
    // Has to be set before Open, since ConnectDv reads it while the graph is being built. Zero
    // makes ConnectDv use the width of the output type.
    _wanted_width = wanted != nullptr ? std::abs(wanted->biWidth) : 0;
    if (FAILED(Open(file, full_frame)))
        return nullptr;
    // The graph is reused between calls, so both grabbers are set each time; otherwise the choice
    // made by the last GetCompressedFrame would remain in force.
    if (_compressed_grabber)
        _compressed_grabber->Arm(0);
    if (_decoded_grabber)
        _decoded_grabber->Arm(1);

    // For these kinds of file the window covers two frames instead of one. With frames of 400000
    // units and index 10, it runs from 4010000 to 4790000, where other files stop at 4390000.
    const int frames = (file->IsRoz1() || file->IsDiskIOMpeg1Video() || file->IsDiskIOMpeg2Video() || file->IsMpeg4())
                           ? 2
                           : 1;
    const REFERENCE_TIME time = file->FrameToTime(int(index));
    const REFERENCE_TIME start = time + kWindowMargin;
    const REFERENCE_TIME stop = file->FrameToTime(int(index) + frames) - kWindowMargin;
    // The window must overlap the range that SetFile reported, so an index beyond the end of the
    // file returns null here without a seek and without waiting for a sample.
    if (!(start < _range_end && stop > _range_start) || !_seeking || !_decoded_grabber)
        return nullptr;

    std::vector<BYTE> bytes;
    if (!Grab(_decoded_grabber.Get(), start, stop, bytes))
        return nullptr;

    // The bytes have the layout the graph was built for, not that of `wanted`, so the header comes
    // from _output_type. Its image size is replaced by the number of bytes that really arrived.
    const BITMAPINFOHEADER* output_header = MediaTypeUtil::GetBitmapInfoHeader(_output_type);
    if (output_header == nullptr)
        return nullptr;
    BITMAPINFOHEADER header = *output_header;
    header.biSizeImage = DWORD(bytes.size());
    RefPtr<Dib> picture = CreateDibFromMediaType(&header, bytes.data(), bytes.size());
    if (!picture)
        return nullptr;

    // Only a difference in size leads to scaling. A picture that already has the wanted size keeps
    // the bit depth of the graph, even if `wanted` names another.
    if (wanted != nullptr && (wanted->biWidth != picture->Width() || std::abs(wanted->biHeight) != picture->Height())) {
        const int bits = wanted->biBitCount != 0 ? wanted->biBitCount : 24;
        // The height is made positive here, so the sign of the wanted height does not reach the
        // scaled picture.
        RefPtr<Dib> scaled = new Dib(wanted->biWidth, std::abs(wanted->biHeight), bits);
        if (!scaled->IsValid())
            return nullptr;
        DibScale(scaled.Get(), picture.Get(), 1, nullptr, true);
        picture = scaled;
    }
    // The file gives the ratio as two whole numbers: 16 and 9 become about 1.78. A zero divisor
    // falls back to 4:3, and a file that reports no ratio leaves the picture's own value alone.
    int x = 0, y = 0;
    if (file->GetAspectRatio(x, y))
        picture->SetAspectRatio(y == 0 ? 4.0 / 3.0 : double(x) / double(y), true);
    // The field mode travels with the picture as its user value, set after scaling because
    // `picture` may by then be a new object.
    picture->SetUserValue(file->GetFieldMode());
    return picture;
}

// Returns the frame as the source delivers it, before any decoder, wrapped in a Dib whose header
// is that of the source type. It uses the same graph as GetFrame, with the reduced output type, so
// alternating with full-frame requests can cause a rebuild when the two grab types differ.
RefPtr<Dib> DIOMediaGraph::GetCompressedFrame(DIOVideoMediaFile* file, int index) {
    std::lock_guard guard(_lock);
    if (file == nullptr)
        return nullptr;
    _wanted_width = 0;
    if (FAILED(Open(file, false)))
        return nullptr;
    // The opposite of GetFrame: here the compressed grabber is armed and the decoded one is not.
    if (_compressed_grabber)
        _compressed_grabber->Arm(1);
    if (_decoded_grabber)
        _decoded_grabber->Arm(0);
    const REFERENCE_TIME start = file->FrameToTime(index) + kWindowMargin;
    const REFERENCE_TIME stop = file->FrameToTime(index + 1) - kWindowMargin;
    // Without a seeker there is nothing to position: such a grab would take whatever sample
    // came next.
    if (start > _range_end || stop < _range_start || !_seeking || !_compressed_grabber)
        return nullptr;
    std::vector<BYTE> bytes;
    if (!Grab(_compressed_grabber.Get(), start, stop, bytes))
        return nullptr;
    const BITMAPINFOHEADER* source_header = MediaTypeUtil::GetBitmapInfoHeader(_source_type);
    if (source_header == nullptr)
        return nullptr;
    BITMAPINFOHEADER header = *source_header;
    header.biSizeImage = DWORD(bytes.size());
    return CreateDibFromMediaType(&header, bytes.data(), bytes.size());
}

// Seeks the running graph to the window and copies the sample the grabber then reports. The caller
// must hold the lock, have armed this grabber and have checked that _seeking is set, as it is used
// here without a test.
bool DIOMediaGraph::Grab(IMediaGrabber* grabber, REFERENCE_TIME start, REFERENCE_TIME stop, std::vector<BYTE>& bytes) {
    LONGLONG current = start, end = stop;
    if (CheckHResult(_seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &end,
                                            AM_SEEKING_AbsolutePositioning),
                     "SetPositions"))
        return false;
    BYTE* data = nullptr;
    LONG size = 0;
    // The outcome is judged by `data` and `size` alone. They start as null and zero, so a wait
    // that fills in nothing ends as a failure.
    grabber->WaitForSample(&data, &size);
    if (data == nullptr || size <= 0)
        return false;
    // The copy lets the caller go on using the picture data without relying on the grabber's
    // memory.
    bytes.assign(data, data + size);
    return true;
}

// Stops before tearing down, then forgets path and types so that the next request builds anew. The
// object itself stays usable afterwards.
void DIOMediaGraph::Close() {
    std::lock_guard guard(_lock);
    StopGraph();
    TearDown();
    _path.clear();
    _has_types = false;
}

// Makes the graph fit the request in one of three ways. The same path and types on a built graph
// need nothing; a new path with the same types keeps the filters and switches the file; changed
// types, or no source interface, cause a full rebuild. Called with the lock held.
HRESULT DIOMediaGraph::Open(DIOVideoMediaFile* file, bool full_frame) {
    _full_frame = full_frame;
    const CMediaType* source_type = file->GetMediaType();
    const CMediaType* output_type = file->GetGrabMediaType(full_frame);
    if (source_type == nullptr || output_type == nullptr)
        return E_FAIL;
    const std::string path = file->GetPath();
    const bool types_changed = !_has_types || !(*source_type == _source_request) || !(*output_type == _output_request);
    if (path == _path && !types_changed && _built)
        return S_OK;

    _path = path;
    // A running graph must be stopped before its filters are removed or its source is given
    // another file.
    StopGraph();
    if (types_changed || !_source_interface) {
        TearDown();
        // The source's stream must carry exactly the type that the file's reader delivers.
        const CMediaType* delivered = file->GetDeliveredMediaType();
        const HRESULT hr = BuildGraph(delivered != nullptr ? *delivered : *source_type, *output_type);
        if (FAILED(hr)) {
            // BuildGraph returns at the point of failure and leaves a partial graph, which is
            // cleared here. Forgetting path and types keeps the next call from taking it for a
            // finished one.
            TearDown();
            _path.clear();
            _has_types = false;
            return hr;
        }
        // The types the graph was asked for, which the next request compares with.
        _source_request = *source_type;
        _output_request = *output_type;
        _has_types = true;
    }
    // Runs for a fresh graph as well as for a kept one, because BuildGraph creates the stream but
    // does not name a file. The range returned here is what the two frame methods check their
    // windows against.
    if (_source_interface) {
        const std::u16string wide = Utf8ToUtf16(path);
        _range_start = _range_end = 0;
        if (CheckHResult(_source_interface->SetFile(_stream_id, reinterpret_cast<LPCOLESTR>(wide.c_str()),
                                                    &_range_start, &_range_end),
                         "DIO SetFile")) {
            // The filters stay, but with the path cleared the next request cannot take the early
            // return and tries SetFile again.
            _path.clear();
            return E_FAIL;
        }
    }
    Start();
    // _built is false when the source did not offer IDiskIOSource2, and then no frame can be asked
    // of this graph.
    return _built ? S_OK : E_FAIL;
}

void DIOMediaGraph::Start() {
    if (!IsValid())
        return;
    ComPtr<IMediaControl> control;
    if (FAILED(RawQueryInterface(IID_IMediaControl, control.ReleaseAndGetVoidAddress())) || !control)
        return;
    HRESULT hr = control->Run();
    if (FAILED(hr)) {
        CheckHResult(hr, "DIOMediaGraph::Start Run");
        control->Stop();
        return;
    }
    // Run may return before the graph has changed state, so GetState waits for it. The starting
    // value is the opposite of the one hoped for, so a call that writes nothing counts as not
    // running; StopGraph does the same the other way round.
    OAFilterState state = State_Stopped;
    control->GetState(kStateWaitMs, &state);
    if (state != State_Running) {
        TracePrintf("DIOMediaGraph::Start - not running\n");
        hr = control->Run();
        if (FAILED(hr))
            control->Stop();
    }
}

void DIOMediaGraph::StopGraph() {
    if (!IsValid())
        return;
    ComPtr<IMediaControl> control;
    if (FAILED(RawQueryInterface(IID_IMediaControl, control.ReleaseAndGetVoidAddress())) || !control)
        return;
    control->Stop();
    OAFilterState state = State_Running;
    control->GetState(kStateWaitMs, &state);
    if (state != State_Stopped)
        control->Stop();
}

// Drops the interface pointers first, then the filters they belong to, and the graph itself last.
// It leaves _path and _has_types alone, so Close and the failure path of Open reset those
// themselves. The graph must not be running.
void DIOMediaGraph::TearDown() {
    _seeking = nullptr;
    _compressed_grabber = nullptr;
    _decoded_grabber = nullptr;
    _source_interface = nullptr;
    _seeker.Reset();
    _decoded_grabber_filter.Reset();
    _compressed_grabber_filter.Reset();
    _source.Reset();
    _built = false;
    _stream_id = -1;
    Clear();
}

// Builds the chain from source to renderer for the given types. The order matters: the source's
// stream is created before its pin is connected, and the streams are initialised once the whole
// chain stands. Cleaning up after a failure is left to Open.
HRESULT DIOMediaGraph::BuildGraph(const CMediaType& requested_source, const CMediaType& requested_output) {
    if (!CoCreateInstance(0))
        return E_FAIL;
    // Decoders take the frame rate, and with it the video standard, from the type they deliver.
    CMediaType output_type = requested_output;
    // An output type without a frame time takes that of the source; one that has its own keeps it.
    if (MediaTypeUtil::GetAvgTimePerFrame(output_type) == 0)
        MediaTypeUtil::SetAvgTimePerFrame(output_type, MediaTypeUtil::GetAvgTimePerFrame(requested_source));
    ++_build_count;
    CMediaType source_type = requested_source;

    MediaManagerClient* manager = GetMediaManager();
    // Files the media manager supports are read through its own source, which may deliver them
    // already decoded; the rest go through the disk source and are decoded by this graph.
    const bool managed = manager != nullptr && manager->IsSupported(_path, kVideoStream);
    const CLSID source_class = managed ? kManagedVideoSourceClsid : kDiskIOSourceClsid;
    if (!CreateFilter(*this, _source, source_class, "Source - Video"))
        return E_FAIL;
    if (managed) {
        CMediaType file_type;
        if (!manager->GetMediaType(_path, kVideoStream, file_type))
            return E_FAIL;
        CMediaType accepted[3] = {PartialVideoType(MEDIASUBTYPE_RGB24), PartialVideoType(MEDIASUBTYPE_YUY2), file_type};
        // The file's own type is the last entry, so a count of 2 leaves it out. MPEG files are
        // then offered as RGB24 or YUY2 only, while others may also pass through undecoded.
        const int count = MediaTypeUtil::IsMpegFamilyVideo(file_type) ? 2 : 3;
        // A full-size request asks for the native size first: a reduced decode scaled up again
        // would lose the detail that was asked for.
        const int first = _full_frame ? 2 : 1;
        // 3 - first swaps the two choices: a full frame tries 2 and then 1, a reduced one 1 and
        // then 2. The second result is not looked at, because GetOutputMediaType below tells what
        // will be delivered.
        if (!manager->SelectOutputType(_path, kVideoStream, accepted, count, first))
            manager->SelectOutputType(_path, kVideoStream, accepted, count, 3 - first);
        CMediaType delivered;
        if (!manager->GetOutputMediaType(_path, kVideoStream, delivered))
            return E_FAIL;
        // From here on the delivered type counts, not the file's. An MPEG file handed over as YUY2
        // thus takes the YUY2 branch in ConnectDecoders and needs no MPEG decoder.
        source_type = delivered;
    }

    _built = SUCCEEDED(_source.RawQueryInterface(IDiskIOSource2::kIid, _source_interface.ReleaseAndGetVoidAddress())) &&
             _source_interface;
    if (_source_interface)
        _source_interface->SetFileParameter(0, kSourceReadOption);

    if (!AddOwnFilter<DIOMediaGrabber>(*this, _compressed_grabber_filter, "DiskIO Grabber - compressed") ||
        !AddOwnFilter<DIOMediaGrabber>(*this, _decoded_grabber_filter, "DiskIO Grabber - uncompressed"))
        return E_FAIL;
    _compressed_grabber_filter.RawQueryInterface(IID_IMediaGrabber, _compressed_grabber.ReleaseAndGetVoidAddress());
    _decoded_grabber_filter.RawQueryInterface(IID_IMediaGrabber, _decoded_grabber.ReleaseAndGetVoidAddress());
    if (!_compressed_grabber || !_decoded_grabber)
        return E_FAIL;
    // Set before anything is connected, so that the grabber already knows the wanted type when a
    // decoder or scaler is joined to it.
    _decoded_grabber->SetMediaType(&output_type);

    if (_source_interface) {
        // The stream id is kept because Open passes it to SetFile for every later file that reuses
        // this graph.
        if (CheckHResult(_source_interface->CreateNewStream(&source_type, &_stream_id, 0), "DIO CreateNewStream"))
            return E_FAIL;
        if (_source.GetClassID() == CLSID_CutlistSource)
            _compressed_grabber->SetMediaType(&source_type);
    }
    if (!_source.ConnectTo(_compressed_grabber_filter, 0, 0, nullptr, 0))
        return E_FAIL;

    const HRESULT chain = ConnectDecoders(source_type, output_type);
    if (FAILED(chain))
        return chain;
    if (!AddSeekerAndRenderer())
        return E_FAIL;

    TracePrintf("DIOMediaGraph::BuildGraph '%s'\n", _path.c_str());
    _source.DumpChain(0);
    // These describe the grabbed bytes and supply the headers for the two frame methods. They can
    // differ from _source_request and _output_request, which hold the file's types as asked,
    // before the manager's choice and the added frame time.
    _source_type = source_type;
    _output_type = output_type;
    if (_source_interface) {
        const HRESULT hr = _source_interface->InitStreams();
        if (CheckHResult(hr, "DIO InitStreams"))
            return hr;
    }
    return S_OK;
}

// Selects the decoder chain by the source's code and connects the compressed grabber to the
// decoded one. The tests run from the particular to the general, and a type that none of them
// knows is left to ConnectOther.
HRESULT DIOMediaGraph::ConnectDecoders(const CMediaType& source_type, const CMediaType& output_type) {
    const DWORD fourcc = FourccOf(source_type);
    // ROZ1 is handled as MPEG video with one more filter in front of the decoder, so it is
    // recognised before the branches are tested.
    const bool roz1 = IsFourcc(MediaTypeUtil::UpperFourcc(fourcc), "ROZ1");
    bool connected = false;
    if (IsFourcc(fourcc, "dvsd") || IsFourcc(fourcc, "DVSD")) {
        connected = ConnectDv(output_type);
    } else if (IsFourcc(MediaTypeUtil::UpperFourcc(fourcc), "MJPG")) {
        connected = ConnectMjpeg(source_type, output_type);
        if (!connected)
            TracePrintf("DIOMediaGraph::BuildGraph(): Could not connect MJPEG decoder\n");
    } else if (MediaTypeUtil::IsMpeg1Video(source_type) || MediaTypeUtil::IsMpeg2Video(source_type) || roz1) {
        connected = ConnectMpeg(source_type, output_type, roz1);
        if (!connected)
            TracePrintf("DIOMediaGraph::BuildGraph(): Could not connect MPEG2 decoder\n");
    } else if (IsFourcc(MediaTypeUtil::UpperFourcc(fourcc), "YUY2") || source_type.subtype == MEDIASUBTYPE_YUY2) {
        connected = ConnectYuy2(output_type);
        if (!connected)
            TracePrintf("DIOMediaGraph::BuildGraph(): Could not connect YUY2 decoder\n");
    } else {
        connected = ConnectOther();
    }
    return connected ? S_OK : E_FAIL;
}

// The fallback when a decoder or converter cannot deliver the wanted type itself: a scaler goes
// between `from` and the decoded grabber and is made to put out exactly `output_type`.
bool DIOMediaGraph::ConnectThroughScaler(EFilter& from, const CMediaType& output_type) {
    EFilter scaler;
    if (!AddOwnFilter<ScalerFilter>(*this, scaler, "Scaler"))
        return false;
    ComPtr<IScaler> control;
    scaler.RawQueryInterface(IID_IScaler, control.ReleaseAndGetVoidAddress());
    if (control)
        control->SetMode(1);
    // The scaler takes RGB24 only; the graph puts a converter before it when needed.
    if (!from.ConnectToIntelligent(scaler, 0, 0, nullptr, 2) ||
        !scaler.ConnectTo(_decoded_grabber_filter, 0, 0, &output_type, 2)) {
        // Takes out just the scaler. What was connected before it stays until the failed build
        // makes Open tear down the graph.
        scaler.RemoveFromGraph();
        return false;
    }
    return true;
}

bool DIOMediaGraph::ConnectDv(const CMediaType& output_type) {
    EFilter decoder;
    if (!CreateFilter(*this, decoder, CLSID_DVVideoCodec, "DV Video Decoder"))
        return false;
    if (!_compressed_grabber_filter.ConnectTo(decoder, 0, 0, nullptr, 0))
        return false;
    // RGB rows in the order the bitmap header's sign gives, as every other decoder of the graph.
    ComPtr<IGetSetParam> params;
    decoder.RawQueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    if (params)
        params->SetParam(dvparam::Cmd_Bottomup, 1);
    ComPtr<IIPDVDec> resolution;
    decoder.RawQueryInterface(IIPDVDec::kIid, resolution.ReleaseAndGetVoidAddress());
    if (resolution) {
        // The width asked by the caller comes first, since decoding fewer pixels is faster;
        // without one the output type decides. The resolution is set while the decoder's output is
        // still unconnected, because its output size depends on it. A refusal is reported but does
        // not end the build.
        const LONG width = _wanted_width > 0 ? _wanted_width : HeaderWidth(output_type);
        const int wanted = DvResolutionForWidth(width);
        int original = 0, modified = 0;
        CheckHResult(resolution->get_IPDisplay(&original), "getIPDisplay");
        CheckHResult(resolution->put_IPDisplay(wanted), "Set DV resolution");
        CheckHResult(resolution->get_IPDisplay(&modified), "getIPDisplay");
        if (original != modified)
            TracePrintf("EVideoCutManager:: IIPDVDec original: %d, resolution: %d, modified: %d\n", original, wanted,
                        modified);
    }
    if (decoder.ConnectToIntelligent(_decoded_grabber_filter, 0, 0, nullptr, 2))
        return true;
    return ConnectThroughScaler(decoder, output_type);
}

bool DIOMediaGraph::ConnectMjpeg(const CMediaType& source_type, const CMediaType& output_type) {
    EFilter decoder;
    if (!CreateFilter(*this, decoder, suitevideo::CLSID_MjpegDecompressor, "S/W MJPEG Decompressor")) {
        TracePrintf("*** DIOMediaGraph::ConnectMjpegDecoder(): MJPEG software decoder not found!\n");
        return false;
    }
    if (!_compressed_grabber_filter.ConnectTo(decoder, 0, 0, nullptr, 0))
        return false;

    // The decoder's output: the wanted type as 32-bit RGB, at half height when a field is enough.
    const LONG source_width = HeaderWidth(source_type), source_height = HeaderHeight(source_type);
    const LONG wanted_width = HeaderWidth(output_type), wanted_height = HeaderHeight(output_type);
    LONG decode_height = source_height;
    // Half the lines are enough for a small picture: a 576-line source asked at 288 is decoded at
    // 288, and a 480-line one asked at 240 at 240. Asked at 480 it is decoded in full, and a
    // 240-line source is never halved.
    if (source_height > kHalfHeightLimit && wanted_height <= kHalfHeightLimit)
        decode_height = source_height / 2;
    CMediaType decoded;
    MediaTypeUtil::SetVideoTypeFromDib(decoded, source_width, decode_height, 32, BI_RGB,
                                       MediaTypeUtil::GetAvgTimePerFrame(output_type));
    // With equal sizes no scaler is needed. The 32-bit output is tried directly first, then
    // through a colour converter that puts out the wanted type.
    if (source_width == wanted_width && decode_height == wanted_height) {
        if (decoder.ConnectTo(_decoded_grabber_filter, 0, 0, &decoded, 2))
            return true;
        EFilter converter;
        if (CreateFilter(*this, converter, CLSID_Colour, "Color Space Converter") &&
            decoder.ConnectTo(converter, 0, 0, &decoded, 2) &&
            converter.ConnectTo(_decoded_grabber_filter, 0, 0, &output_type, 2))
            return true;
        converter.RemoveFromGraph();
        return false;
    }
    // The sizes differ, so a scaler must follow. The converter comes first because the scaler
    // accepts RGB24 and the decoder is held to 32 bits.
    EFilter converter;
    if (!CreateFilter(*this, converter, CLSID_Colour, "Color Space Converter") ||
        !decoder.ConnectTo(converter, 0, 0, &decoded, 2)) {
        converter.RemoveFromGraph();
        return false;
    }
    return ConnectThroughScaler(converter, output_type);
}

bool DIOMediaGraph::ConnectMpeg(const CMediaType&, const CMediaType& output_type, bool roz1) {
    // `current` stands for the end of the chain so far, so the decoder is connected the same way
    // whether or not the AVI Pass filter comes before it.
    EFilter current = _compressed_grabber_filter;
    if (roz1) {
        EFilter pass;
        if (!CreateFilter(*this, pass, suitevideo::CLSID_AviPass, "AVI Pass") ||
            !current.ConnectTo(pass, 0, 0, nullptr, 0))
            return false;
        current = pass;
    }
    EFilter decoder;
    if (!CreateFilter(*this, decoder, CLSID_TalverneMpeg2Decoder, "MPEG2 Decompressor") ||
        !current.ConnectTo(decoder, 0, 0, nullptr, 0))
        return false;
    EFilter converter;
    if (!CreateFilter(*this, converter, kSuiteColourConverter, "YUY2 to RGB24"))
        return false;
    ComPtr<IGetSetParam> params;
    converter.RawQueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress());
    // The parameter is set before either side of the converter is connected.
    if (params)
        params->SetParam(0, 1);
    if (!decoder.ConnectTo(converter, 0, 0, nullptr, 0))
        return false;
    if (converter.ConnectTo(_decoded_grabber_filter, 0, 0, &output_type, 2))
        return true;
    return ConnectThroughScaler(converter, output_type);
}

bool DIOMediaGraph::ConnectYuy2(const CMediaType& output_type) {
    EFilter converter;
    if (!CreateFilter(*this, converter, suitevideo::CLSID_Yuy2ToRgb24, "YUY2 to RGB24") ||
        !_compressed_grabber_filter.ConnectTo(converter, 0, 0, nullptr, 0))
        return false;
    if (converter.ConnectTo(_decoded_grabber_filter, 0, 0, &output_type, 2))
        return true;
    return ConnectThroughScaler(converter, output_type);
}

// Lets the graph find its own way for types without a fixed chain. The decoder and scaler are put
// in beforehand because intelligent connection tries filters already in the graph before
// registered ones; both are optional, so failure to add them is ignored.
bool DIOMediaGraph::ConnectOther() {
    EFilter decoder, scaler;
    CreateFilter(*this, decoder, suitevideo::CLSID_MjpegDecompressor, "S/W MJPEG Decompressor");
    AddOwnFilter<ScalerFilter>(*this, scaler, "Scaler");
    const bool connected = _compressed_grabber_filter.ConnectToIntelligent(_decoded_grabber_filter, 0, 0, nullptr, 2);
    for (EFilter* added : {&decoder, &scaler}) {
        if (!added->IsValid())
            continue;
        // A candidate whose input is not connected was not used, and it is removed whether or not
        // the connection succeeded.
        const EPin input = added->GetInputPin(0);
        if (!input.IsValid() || !input.IsConnected())
            added->RemoveFromGraph();
    }
    return connected;
}

// Ends the chain behind the decoded grabber. The seeker supplies the IMediaSeeking that Grab uses,
// and the null renderer discards the samples, as the grabbers have already seen them.
bool DIOMediaGraph::AddSeekerAndRenderer() {
    if (!AddOwnFilter<SeekerFilter>(*this, _seeker, "Seeker")) {
        CheckHResult(E_OUTOFMEMORY, "Create Seeker Filter");
        return false;
    }
    if (!_decoded_grabber_filter.ConnectTo(_seeker, 0, 0, nullptr, 0))
        return false;
    if (CheckHResult(_seeker.RawQueryInterface(IID_IMediaSeeking, _seeking.ReleaseAndGetVoidAddress()),
                     "Seeker.QueryInterface IMediaSeeking"))
        return false;
    EFilter renderer;
    if (!CreateFilter(*this, renderer, CLSID_NullRenderer, "Null Renderer"))
        return false;
    return _seeker.ConnectTo(renderer, 0, 0, nullptr, 0);
}

namespace {
// Guards the pointer g_graph, not the work of the graph, which has its own lock. GetDIOMediaGraph
// releases this one before a frame is fetched, so a long grab does not hold it.
std::mutex g_graph_lock;
std::unique_ptr<DIOMediaGraph> g_graph;

// The media files reach the one frame graph through this.
class GraphFrameReader final : public DIOFrameReader {
public:
    RefPtr<Dib> GetFrame(DIOVideoMediaFile* file, unsigned index, const BITMAPINFOHEADER* wanted) override {
        return GetDIOMediaGraph().GetFrame(file, index, wanted);
    }
    RefPtr<Dib> GetCompressedFrame(DIOVideoMediaFile* file, int index) override {
        return GetDIOMediaGraph().GetCompressedFrame(file, index);
    }
};

GraphFrameReader g_frame_reader;
// The initialiser runs SetDIOFrameReader for its effect; the comma expression just yields a value
// for the constant. It must stay below g_frame_reader, since objects of one source file are
// initialised in the order of their definition.
[[maybe_unused]] const bool kFrameReaderInstalled = (SetDIOFrameReader(&g_frame_reader), true);
}  // namespace

// The reference stays good after the lock is released, because CloseDIOMediaGraph closes the graph
// without destroying it.
DIOMediaGraph& GetDIOMediaGraph() {
    std::lock_guard guard(g_graph_lock);
    if (!g_graph)
        g_graph = std::make_unique<DIOMediaGraph>();
    return *g_graph;
}

// Does nothing if no frame was ever asked for. A later request finds the same object and builds
// its filters again. Close waits for the graph's own lock, and so for a grab in progress.
void CloseDIOMediaGraph() {
    std::lock_guard guard(g_graph_lock);
    if (g_graph)
        g_graph->Close();
}

}  // namespace fw
