/*
 * Carries a capture's parameters over to the filters that do the work, and splices pass-through
 * filters into a graph. The Apply functions read what they need from the parameter source, fall
 * back to fixed values where a read fails, and write numbered settings to an encoder or
 * multiplexer; the two MPEG versions share one reader and differ in the numbers they write. The
 * Insert functions all go through InsertTap, which opens an existing connection, puts the new
 * filter in between and restores the stream if that fails.
 */
#include "capture/framework/encoder_settings.h"

#include <initializer_list>
#include <utility>

#include "capture/framework/capture_params.h"
#include "capture/framework/grab_taps.h"
#include "common/interfaces/scene_detect.h"

namespace fw::capture {
namespace {

struct MpegInputs {
    LONG constraint = 0, standard = 0, peak = 0, bitrate = 0, rate_control = 0, gop = 0, distance = 0;
    LONG quality = 3, aspect = 0, frame_format = 0, encoding = 0;
    LONG buffer = 0, code = 0, gop_length = 0;
};

// On failure the start value is returned even if the source has already written to `value`, so
// callers never see a half-read parameter.
LONG Read(ParamSource& params, REFGUID id, LONG start) {
    LONG value = start;
    if (FAILED(params.ReadParameter(id, &value)))
        return start;
    return value;
}

// The inputs and the constraint's buffer value, code and GOP length.
MpegInputs ReadMpegInputs(ParamSource& params) {
    MpegInputs in;
    in.constraint = Read(params, PRMID_FormatConstraint, 0);
    in.standard = Read(params, PRMID_VideoStandard, 0);
    in.peak = Read(params, PRMID_PeakVideoBitrate, 0);
    in.bitrate = Read(params, PRMID_VideoBitrate, 0);
    in.rate_control = Read(params, PRMID_RateControlMode, 0);
    in.gop = Read(params, PRMID_GopLength, 0);
    in.distance = Read(params, PRMID_GopIPDistance, 0);
    in.quality = Read(params, PRMID_VideoEncodingQuality, 3);
    in.aspect = Read(params, PRMID_AspectRatio, 0);
    in.frame_format = Read(params, PRMID_FrameFormat, 0);
    in.encoding = Read(params, PRMID_VideoEncodingFormat, 0);
    // Used by constraints 1 to 3 in place of the set's own GOP length, which counts only for the
    // other constraints.
    const LONG disc_gop = in.standard != 0 ? 12 : 15;
    switch (in.constraint) {
    case 0:
        in.gop_length = in.gop;
        break;
    case 1:
        in.buffer = 607456;
        in.code = 401;
        in.gop_length = disc_gop;
        // Constraint 1 forces the peak to the plain bitrate in every rate control mode and drops
        // the aspect ratio.
        in.peak = in.bitrate;
        in.aspect = 0;
        break;
    case 2:
        in.buffer = 1900000;
        in.code = 401;
        in.gop_length = disc_gop;
        break;
    case 3:
        // A peak of 8000000 gives 3729300; 9000000, and also 0 for an unset peak, give 3923920.
        // The peak tested is the stored one, since the callers replace it only after this function
        // returns.
        in.buffer = in.peak >= 1 && in.peak <= 8999999 ? 3729300 : 3923920;
        in.code = 401;
        in.gop_length = disc_gop;
        break;
    default:
        in.gop_length = in.gop;
        break;
    }
    return in;
}

template <class Target>
HRESULT WriteAll(Target* target, std::initializer_list<std::pair<LONG, LONG>> writes) {
    // Writes in list order and stops at the first failure; settings written before it stay in the
    // encoder.
    for (const auto& [id, value] : writes) {
        const HRESULT hr = target->SetParam(id, value);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

}  // namespace

HRESULT ApplyMpegEncoderSettings(ParamSource& params, IMpegEncoderSettings* encoder) {
    if (!encoder)
        return E_POINTER;
    MpegInputs in = ReadMpegInputs(params);
    const bool mpeg1 = in.encoding == kVideoMpeg1;
    // In mode 0 the peak is made equal to the bitrate, whatever peak the set holds. This has to
    // come before the writes, which send both.
    if (in.rate_control == 0)
        in.peak = in.bitrate;
    HRESULT hr = WriteAll(encoder, {{32, in.buffer},
                                    {33, in.code},
                                    {6, in.rate_control},
                                    {1, in.peak},
                                    {21, in.bitrate},
                                    {11, mpeg1 ? 4 : 2},
                                    {28, 0},
                                    {18, 112},
                                    {17, 87},
                                    {2, in.gop_length},
                                    {14, 0},
                                    {3, in.distance},
                                    {9, mpeg1 ? 1 : 2}});
    if (FAILED(hr))
        return hr;
    // An encoder may refuse setting 34. It then gets setting 5 instead, whose result is ignored,
    // so quality alone cannot fail the whole call.
    if (FAILED(encoder->SetParam(34, in.quality)))
        encoder->SetParam(5, 1);
    // Frame format 3 sets 8 but not 10; formats 0 and 2 set both, and the remaining values
    // neither.
    const LONG f = in.frame_format;
    hr = WriteAll(encoder, {{12, 1},
                            {7, 10},
                            {8, (f == 0 || f == 2 || f == 3) ? 1 : 0},
                            {10, (f == 0 || f == 2) ? 1 : 0},
                            {13, 0},
                            {16, in.aspect},
                            {20, 8},
                            {29, 0},
                            {30, -1},
                            {31, 0}});
    return FAILED(hr) ? hr : S_OK;
}

LONG MpegEncoderQuality(LONG quality) {
    // Quality 3 becomes 4400 and 7 becomes 10000; a value outside 1 to 7 becomes 0.
    constexpr LONG kScale[] = {1500, 3000, 4400, 5800, 7200, 8600, 10000};
    return quality >= 1 && quality <= 7 ? kScale[quality - 1] : 0;
}

// The version for encoders behind IGetSetParam. Here all settings go out in one list, so a refused
// quality ends the call and leaves the later ones unwritten, unlike in the version above.
HRESULT ApplyMpegEncoderSettings(ParamSource& params, IGetSetParam* encoder) {
    if (!encoder)
        return E_POINTER;
    MpegInputs in = ReadMpegInputs(params);
    // Only some sources want the scaled quality; for the others the stored number goes to the
    // encoder as it is.
    if (params.MapsEncodingQuality())
        in.quality = MpegEncoderQuality(in.quality);
    const bool mpeg1 = in.encoding == kVideoMpeg1;
    LONG buffer_size = 112;
    // All four conditions must hold: MPEG-1 in mode 0 at 1150000 gets 20, but the same stream
    // under constraint 1 keeps 112, as does one at exactly 2000000.
    if (mpeg1 && in.rate_control == 0 && in.bitrate < 2000000 && in.constraint != 1)
        buffer_size = 20;
    if (in.rate_control == 0)
        in.peak = in.bitrate;
    const LONG f = in.frame_format;
    // Formats 0, 2 and 3 map to 1, 2 and 3; format 1 and unknown ones map to 0.
    const LONG interlace = f == 0 ? 1 : f == 2 ? 2 : f == 3 ? 3 : 0;
    const HRESULT hr = WriteAll(encoder, {{248, in.buffer},
                                          {249, in.code},
                                          {231, in.rate_control},
                                          {228, in.peak},
                                          {236, in.bitrate},
                                          {234, mpeg1 ? 4 : 2},
                                          {243, buffer_size},
                                          {241, 87},
                                          {229, in.gop_length},
                                          {235, 0},
                                          {230, in.distance},
                                          {233, mpeg1 ? 1 : 2},
                                          {1, in.quality},
                                          {237, 1},
                                          {232, 10},
                                          {238, 0},
                                          {11, interlace},
                                          {239, in.aspect},
                                          {244, 8},
                                          {245, 0},
                                          {246, -1},
                                          {247, 0},
                                          {240, 0}});
    return FAILED(hr) ? hr : S_OK;
}

// Only the last write, the quality, decides the result; an encoder that refuses one of the earlier
// settings still gets the rest.
HRESULT ApplyDvEncoderSettings(ParamSource& params, IGetSetParam* encoder, LONG value) {
    if (!encoder)
        return E_POINTER;
    const LONG standard = Read(params, PRMID_VideoStandard, 0);
    encoder->SetParam(101, standard == 0 ? 2000 : 2001);
    const bool wide = Read(params, PRMID_AspectRatio, 0) == 1;
    encoder->SetParam(11, wide ? 0x100009 : 0x40003);
    if (wide)
        encoder->SetParam(12, 1);
    encoder->SetParam(10, value);
    return encoder->SetParam(4, Read(params, PRMID_VideoEncodingQuality, 25));
}

HRESULT ApplyMuxSettings(ParamSource& params, IGetSetParam* mux) {
    if (!mux)
        return E_POINTER;
    const LONG constraint = Read(params, PRMID_FormatConstraint, 0);
    const LONG rate = Read(params, PRMID_MuxBitrate, 0);
    const LONG resolution = Read(params, PRMID_CaptureSize, 0);
    const LONG height = ResolutionHeight(resolution);
    const LONG bitrate = Read(params, PRMID_VideoBitrate, 0);
    LONG type = 0;
    // The type is settled before the first write, so an unsupported constraint or encoding leaves
    // the multiplexer untouched. Types 2 to 4 need nothing more than setting 205; types 5 and 6,
    // which occur only without a constraint, are spelled out below.
    switch (constraint) {
    case 0: {
        const LONG encoding = Read(params, PRMID_VideoEncodingFormat, 0);
        if (encoding == kVideoMpeg1)
            type = 5;
        else if (encoding == kVideoMpeg2)
            type = 6;
        else
            return E_FAIL;
        break;
    }
    case 1: type = 2; break;
    case 2: type = 3; break;
    case 3: type = 4; break;
    default: return E_FAIL;
    }
    HRESULT hr = mux->SetParam(205, type);
    if (FAILED(hr))
        return hr;
    if (type == 5) {
        hr = WriteAll(mux, {{208, 2324}, {210, 1}});
        // The ceiling is a tenth above the rate: 1500000 gives 1650000. With no rate set, both
        // settings keep what the multiplexer has.
        if (SUCCEEDED(hr) && rate != 0)
            hr = WriteAll(mux, {{206, rate}, {207, rate + rate / 10}});
        if (SUCCEEDED(hr))
            hr = WriteAll(mux, {{209, 1}, {211, 1}, {212, 0}});
    } else if (type == 6 && height <= 480) {
        hr = WriteAll(mux, {{208, 2324}, {210, 1}, {215, 1}});
        // Above 2600000 setting 207 is left as it is; the branch for taller pictures always writes
        // it.
        if (SUCCEEDED(hr) && bitrate <= 2600000)
            hr = mux->SetParam(207, 2788800);
        if (SUCCEEDED(hr))
            hr = WriteAll(mux, {{209, 1}, {211, 0}, {212, 1}});
    } else if (type == 6) {
        hr = WriteAll(mux, {{208, 2048}, {210, 1}, {207, 10080000}, {209, 1}, {211, 1}, {212, 1}});
    }
    return FAILED(hr) ? hr : S_OK;
}

LONG Layer2ChannelMode(LONG coding) {
    // Coding 7, which ApplyLayer2Settings assumes when the parameter cannot be read, takes the
    // default and gives 2.
    switch (coding) {
    case 0: return 8;
    case 1: return 1;
    case 2: return 4;
    default: return 2;
    }
}

HRESULT ApplyLayer2Settings(ParamSource& params, IGetSetParam* encoder) {
    if (!encoder)
        return E_FAIL;
    // An unreadable bitrate and a stored 0 are treated alike and both become 48000.
    LONG bitrate = Read(params, PRMID_AudioBitrate, 0);
    if (bitrate == 0)
        bitrate = 48000;
    HRESULT hr = encoder->SetParam(1201, bitrate);
    // Setting 1202 is written under constraint 2 only; otherwise the encoder keeps its own value.
    if (SUCCEEDED(hr) && Read(params, PRMID_FormatConstraint, 0) == 2)
        hr = encoder->SetParam(1202, 1);
    if (SUCCEEDED(hr))
        hr = encoder->SetParam(1203, 0);
    LONG coding = 7;
    // Set again on failure, because the read may have changed `coding` before it failed.
    if (FAILED(params.ReadParameter(PRMID_AudioCodingMode, &coding)))
        coding = 7;
    if (SUCCEEDED(hr))
        hr = encoder->SetParam(1204, Layer2ChannelMode(coding));
    return FAILED(hr) ? hr : S_OK;
}

// ---- taps

HRESULT InsertTap(EGraphBuilder& graph, const EFilter& upstream, int output, REFCLSID clsid, const char* name,
                  EFilter* tap, const ModuleRecord* own_table) {
    if (!graph.IsValid() || !upstream.IsValid())
        return E_FAIL;
    const EPin out = upstream.GetOutputPin(output);
    if (!out.IsValid())
        return E_FAIL;
    EFilter created;
    // The filter is created before the stream is opened, so a failure here leaves the existing
    // connection as it was. The exception is thrown as a pointer, and the handler has to delete
    // it.
    try {
        if (!created.CoCreateInstance(graph, clsid, name, 0, own_table))
            return E_FAIL;
    } catch (ComException* error) {
        delete error;
        return E_FAIL;
    }
    // Taken before the disconnect, after which the output no longer knows its peer. An unconnected
    // output is allowed: the tap is then joined on its input side only.
    const EPin peer = out.ConnectedPin();
    // A tap passes its samples on unchanged, so it carries the type both sides already agreed on:
    // left to choose again, the upstream filter may offer one the downstream filter refuses.
    CMediaType agreed;
    const bool typed = peer.IsValid() && out.ConnectionMediaType(&agreed);
    if (peer.IsValid())
        graph.Disconnect(out, peer, 2);
    bool joined = typed ? graph.ConnectDirect(out, created.GetInputPin(0), &agreed, 2)
                        : graph.Connect(out, created.GetInputPin(0), 2);
    if (joined && peer.IsValid())
        joined = graph.Connect(created.GetOutputPin(0), peer, 2);
    if (!joined) {
        // The stream goes on as it went before the tap was tried.
        created.RemoveFromGraph();
        // Tries the agreed type first, then a free choice. E_UNEXPECTED tells the caller that the
        // stream stays broken, while E_FAIL means the tap is missing but an earlier connection is
        // back.
        if (peer.IsValid() && !out.IsConnected() &&
            !(typed && graph.ConnectDirect(out, peer, &agreed, 2)) && !graph.Connect(out, peer, 2))
            return E_UNEXPECTED;
        return E_FAIL;
    }
    if (tap)
        *tap = created;
    return S_OK;
}

HRESULT InsertSceneDetector(EGraphBuilder& graph, const EFilter& upstream, int output) {
    return InsertTap(graph, upstream, output, CLSID_SceneDetectFilter, kSceneDetectorName, nullptr);
}

HRESULT InsertFrameGrabber(EGraphBuilder& graph, const EFilter& upstream, int output, EFilter* tap) {
    EFilter grabber;
    HRESULT hr = InsertTap(graph, upstream, output, CLSID_VideoGrabFrame, kVideoGrabberName, &grabber);
    if (FAILED(hr))
        return hr;
    ComPtr<IVideoGrabFrame> callback;
    hr = grabber.RawQueryInterface(IVideoGrabFrame::kIid, callback.ReleaseAndGetVoidAddress());
    if (FAILED(hr) || !callback) {
        // Without its callback the grabber is of no use: the stream is joined again without it.
        const EPin in = grabber.GetInputPin(0);
        // Both neighbours are looked up before the removal, which breaks the connections they are
        // found through.
        const EPin before = in.ConnectedPin();
        const EPin after = grabber.GetOutputPin(0).ConnectedPin();
        grabber.RemoveFromGraph();
        if (before.IsValid() && after.IsValid())
            graph.Connect(before, after, 2);
        return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    // The grabber starts with no callback; whoever takes `tap` can set one later.
    callback->SetGrabCallback(nullptr, nullptr);
    if (tap)
        *tap = grabber;
    return S_OK;
}

HRESULT InsertAudioGrabber(EGraphBuilder& graph, const EFilter& upstream, int output) {
    ComPtr<IBaseFilter> previous;
    // An audio grabber found in the graph is taken out first and its neighbours are joined again,
    // so that repeated calls do not stack grabbers. The rejoining has to precede InsertTap: if the
    // old grabber sat on this output, its downstream neighbour is the peer the new one must feed.
    if (SUCCEEDED(graph.FindFilterByClsid(CLSID_AudioGrab, previous.ReleaseAndGetAddressOf())) && previous) {
        EFilter old(previous.Get());
        const EPin before = old.GetInputPin(0).ConnectedPin();
        const EPin after = old.GetOutputPin(0).ConnectedPin();
        old.RemoveFromGraph();
        if (before.IsValid() && after.IsValid())
            graph.Connect(before, after, 2);
    }
    return InsertTap(graph, upstream, output, CLSID_AudioGrab, kAudioGrabberName, nullptr);
}

}  // namespace fw::capture
