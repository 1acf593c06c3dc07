#pragma once

// How a capturer turns its capture parameters into the numbered settings of the encoders and the
// multiplexer it puts into a capture graph, and how it puts its pass-through taps (scene detector,
// frame grabber, audio level grabber) into a connection. Every routine reads the capturer's
// parameters first; a parameter that cannot be read keeps the routine's starting value.

#include "common/codec/params.h"
#include "common/graph/egraph.h"
#include "common/interfaces/capture.h"

namespace fw::capture {

// The older face of the outside MPEG video encoder: the same set method as the parameter interface.
struct IMpegEncoderSettings : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{F1B7B341-2044-11D4-B426-005004429289}");
    virtual HRESULT SetParam(LONG id, LONG value) = 0;
};

// Reads one capture parameter of the capturer that builds the graph.
class ParamSource {
public:
    virtual ~ParamSource() = default;
    virtual HRESULT ReadParameter(REFGUID id, LONG* value) = 0;
    // Whether the encoding quality (1 to 7) reaches the MPEG encoder's parameter interface on the
    // encoder's own scale (MpegEncoderQuality) rather than unchanged.
    virtual bool MapsEncodingQuality() { return false; }
};

// The encoding quality 1 to 7 on the MPEG encoder's scale of 0 to 10000; any other value 0.
LONG MpegEncoderQuality(LONG quality);

// The MPEG video encoder through its older interface, or through its parameter interface.
HRESULT ApplyMpegEncoderSettings(ParamSource& params, IMpegEncoderSettings* encoder);
HRESULT ApplyMpegEncoderSettings(ParamSource& params, IGetSetParam* encoder);
// The DV encoder with the graph builder's value for its id 10.
HRESULT ApplyDvEncoderSettings(ParamSource& params, IGetSetParam* encoder, LONG value);
HRESULT ApplyMuxSettings(ParamSource& params, IGetSetParam* mux);
// The suite's layer-2 encoder; E_FAIL without its parameter interface.
HRESULT ApplyLayer2Settings(ParamSource& params, IGetSetParam* encoder);
// The channel coding as the layer-2 encoder's mode (Mono 8, Stereo 1, Dual 4, Joint and others 2).
LONG Layer2ChannelMode(LONG coding);

// The taps' graph names.
inline constexpr char kSceneDetectorName[] = "SceneDetector";
inline constexpr char kVideoGrabberName[] = "VideoGrabFrame";
inline constexpr char kAudioGrabberName[] = "AudioGrab";

// Puts a new filter of `clsid` into the connection of `upstream`'s output pin `output`: the pin goes
// to the tap's first input, the tap's first output to the former peer. When creation or either
// connection fails, the tap leaves the graph, the pin is joined to its former peer again and the
// result is E_FAIL.
HRESULT InsertTap(EGraphBuilder& graph, const EFilter& upstream, int output, REFCLSID clsid, const char* name,
                  EFilter* tap, const ModuleRecord* own_table = nullptr);
HRESULT InsertSceneDetector(EGraphBuilder& graph, const EFilter& upstream, int output);
// The frame grabber, with its grab routine switched off until a grab asks for a frame.
HRESULT InsertFrameGrabber(EGraphBuilder& graph, const EFilter& upstream, int output, EFilter* tap = nullptr);
// The audio level grabber; an audio grabber already in the graph leaves it first.
HRESULT InsertAudioGrabber(EGraphBuilder& graph, const EFilter& upstream, int output);

}  // namespace fw::capture
