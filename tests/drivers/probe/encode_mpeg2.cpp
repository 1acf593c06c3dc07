// `encode mpeg2 IN OUT WIDTHxHEIGHT [i420|yuy2|rgb24] [NAME=VALUE...]`: raw pictures through the
// MPEG video encoder filter in a graph without a clock, to an MPEG-1 or MPEG-2 video elementary
// stream. Names set the filter's public parameters: rate (frames per second x 1000), bitrate, avg,
// vbr, gop, pdist, closed, mpeg, interlace, aspect, quality (0-7), minq, search, vbvsize, vbvlevel,
// dc, yuv422, realtime, profile, level; constrain=vcd|svcd|dvd applies the settings page's choice.
// `encode mpeg2 IN OUT pal|ntsc KBIT`: raw YUY2 pictures of 720 x 576 at 25 or 720 x 480 at 29.97
// a second with the settings page's DVD choice, averaging KBIT kbit/s.
// Prints one line: pictures in, bytes out and the seconds it took.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/interfaces/mpeg_codec.h"
#include "filters/mpeg/codec_module.h"
#include "filters/mpeg/encoder/encoder_page_model.h"
#include "filters/mpeg/encoder/mpeg_encoder_filter.h"
#include "platform/graph/graph.h"
#include "platform/object/com_ptr.h"
#include "platform/object/module.h"
#include "probe/encoder_modules.h"
#include "probe/made_file.h"
#include "probe/probe_command.h"

namespace fw::probe {
namespace {

// Runs raw pictures through a graph of three filters, picture source to MPEG encoder to stream
// writer. EncodeMpeg2 parses the words into a layout and a list of settings and describes the
// pictures as a media type. It then sets the parameters, connects the input, applies the page's
// choice and connects the output, in that order. The source delivers one picture a sample and ends
// at the first incomplete read; the writer counts bytes and remembers a failed write. Both results
// are checked after the graph stops and before Commit.
constexpr CLSID kFileSourceClsid = MakeGuid("{7C0D1E55-52A1-4F0B-9B33-1E2D3C4B5A61}");
constexpr CLSID kFileWriterClsid = MakeGuid("{7C0D1E56-52A1-4F0B-9B33-1E2D3C4B5A62}");

// The bits are the average per pixel over all planes, which is why i420 has 12: full-size luma
// plus two quarter-size chroma planes.
struct Layout {
    const char* name;
    const GUID* subtype;
    uint32_t fourcc;
    int bits;
};
const Layout kLayouts[] = {
    {"i420", &MEDIASUBTYPE_I420, MakeFourcc('I', '4', '2', '0'), 12},
    {"yuy2", &MEDIASUBTYPE_YUY2, MakeFourcc('Y', 'U', 'Y', '2'), 16},
    {"rgb24", &MEDIASUBTYPE_RGB24, 0, 24},
};

// The pictures of a file, one a sample, without times.
class PictureStream : public CSourceStream {
public:
    // Borrows the file and never closes it, so the caller must keep it open for as long as the
    // graph can run.
    PictureStream(CSource* filter, HRESULT* hr, CMediaType type, std::FILE* file, size_t picture_bytes)
        : CSourceStream("picture stream", hr, filter, u"Out"), _type(std::move(type)), _file(file),
          _picture_bytes(picture_bytes) {}
    HRESULT GetMediaType(CMediaType* mt) override {
        *mt = _type;
        return S_OK;
    }
    // Accepts only the exact type it offers, so a connection cannot settle on a size or layout
    // other than the one used to cut up the file.
    HRESULT CheckMediaType(const CMediaType* mt) override { return *mt == _type ? S_OK : E_FAIL; }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        request->cBuffers = 4;
        // FillBuffer reads a whole picture into one buffer, so a buffer must hold at least that
        // many bytes.
        request->cbBuffer = LONG(_picture_bytes);
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }
    HRESULT FillBuffer(IMediaSample* sample) override {
        BYTE* buffer = nullptr;
        sample->GetPointer(&buffer);
        const size_t got = std::fread(buffer, 1, _picture_bytes, _file);
        if (got != _picture_bytes) {
            // Both endings stop the stream, but only a partial read is marked as an error. With
            // pictures of 100 bytes and a file of 250, two are delivered, the third read gets 50,
            // and the flag is set; a file of 200 ends with a read of 0 and leaves it clear.
            _short = got != 0;
            return S_FALSE;
        }
        sample->SetActualDataLength(LONG(got));
        sample->SetTime(nullptr, nullptr);
        // Raw pictures do not depend on one another, so each one is a sync point.
        sample->SetSyncPoint(TRUE);
        ++_pictures;
        return S_OK;
    }
    int Pictures() const { return _pictures; }
    bool EndedShort() const { return _short; }

private:
    CMediaType _type;
    std::FILE* _file;
    size_t _picture_bytes;
    int _pictures = 0;
    bool _short = false;
};

class PictureSource : public CSource {
public:
    PictureSource(const CMediaType& type, std::FILE* file, size_t picture_bytes)
        : CSource("picture source", nullptr, kFileSourceClsid) {
        HRESULT hr = S_OK;
        // As in the DirectShow base classes, the stream adds itself to the filter as a pin and the
        // filter deletes it. This pointer only gives access to the counters and is valid while the
        // filter lives.
        stream = new PictureStream(this, &hr, type, file, picture_bytes);
    }
    PictureStream* stream;
};

// Writes every sample's bytes to a file as it comes.
class StreamWriter : public CBaseRenderer {
public:
    explicit StreamWriter(std::FILE* file) : CBaseRenderer(kFileWriterClsid, "stream writer", nullptr, nullptr), _file(file) {}
    HRESULT CheckMediaType(const CMediaType* mt) override { return mt->majortype == MEDIATYPE_Video ? S_OK : E_FAIL; }
    // Reports success even when the write failed, so the graph runs on to its end and the failure
    // shows only through Failed(). The byte count is of what arrived, so it is meaningful only
    // once Failed() is known to be false.
    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        const size_t n = size_t(sample->GetActualDataLength());
        if (_file && std::fwrite(data, 1, n, _file) != n) _failed = true;
        _bytes += n;
        return S_OK;
    }
    // S_OK makes the base renderer take the sample at once instead of scheduling it by its times.
    HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
    size_t Bytes() const { return _bytes; }
    bool Failed() const { return _failed; }

private:
    std::FILE* _file;
    size_t _bytes = 0;
    bool _failed = false;
};

// The numbers are the parameter ids passed to SetParam. `quality` and `constrain` are absent
// because the parser treats them separately.
const std::map<std::string, LONG> kPublicNames = {
    {"bitrate", 228}, {"gop", 229},      {"pdist", 230},   {"rate", 220},     {"vbr", 231},
    {"search", 232},  {"mpeg", 233},     {"minq", 234},    {"closed", 235},   {"avg", 236},
    {"realtime", 237}, {"yuv422", 238},  {"aspect", 239},  {"vbvlevel", 241}, {"vbvsize", 243},
    {"dc", 244},      {"interlace", 11}, {"profile", 202}, {"level", 201},
};

// Only failure codes throw; other success codes, such as S_FALSE, pass.
void Check(HRESULT hr, const std::string& what) {
    if (FAILED(hr)) {
        char code[16];
        std::snprintf(code, sizeof code, "%08x", unsigned(hr));
        throw ProbeError(what + " failed: " + code);
    }
}

void EncodeMpeg2(std::span<const std::string> args) {
    const std::string& in = Arg(args, 0, "IN");
    const std::string& out = Arg(args, 1, "OUT");
    RefuseOutputsOverInputs({in}, {out});
    const std::string& size = Arg(args, 2, "pal|ntsc or WIDTHxHEIGHT");
    int width = 0, height = 0;
    const Layout* layout = &kLayouts[0];
    std::vector<std::pair<LONG, LONG>> settings;
    std::string constrain;
    // Means that no quality was given, since 0 is itself a valid choice.
    LONG quality = -1;
    LONG rate = 25000;
    LONG average = 0;
    size_t first_word = 3;
    if (size == "pal" || size == "ntsc") {
        const long kbit = Number(Arg(args, 3, "KBIT"), "KBIT");
        if (kbit <= 0 || kbit > 9800) throw ProbeError("KBIT is 1 to 9800, not " + args[3]);
        width = 720;
        height = size == "pal" ? 576 : 480;
        rate = size == "pal" ? 25000 : 29970;
        layout = &kLayouts[1];
        // Goes in ahead of the words parsed below. Settings are applied in list order, so a later
        // `rate=` is set after this one and replaces it.
        settings.emplace_back(kPublicNames.at("rate"), rate);
        constrain = "dvd";
        average = LONG(kbit * 1000);
        first_word = 4;
    } else if (std::sscanf(size.c_str(), "%dx%d", &width, &height) != 2 || width < 16 || height < 16 ||
               width > 4095 || height > 4095) {
        throw ProbeError("the size is pal, ntsc or WIDTHxHEIGHT, not " + size);
    }
    for (size_t i = first_word; i < args.size(); ++i) {
        const std::string& word = args[i];
        bool named_layout = false;
        for (const Layout& l : kLayouts) {
            if (word == l.name) {
                layout = &l;
                named_layout = true;
            }
        }
        if (named_layout) continue;
        const size_t equals = word.find('=');
        if (equals == std::string::npos) throw ProbeError("expected NAME=VALUE, not " + word);
        const std::string name = word.substr(0, equals), value = word.substr(equals + 1);
        if (name == "constrain") {
            constrain = value;
        } else if (name == "quality") {
            quality = Number(value, name);
        } else if (kPublicNames.count(name) != 0) {
            const LONG number = Number(value, name);
            // The rate is needed twice: as an encoder parameter and for the frame time in the
            // input's media type.
            if (name == "rate") rate = number;
            settings.emplace_back(kPublicNames.at(name), number);
        } else {
            throw ProbeError("no setting named " + name);
        }
    }
    RegisterEncoderModules();

    CMediaType type;
    type.SetType(&MEDIATYPE_Video);
    type.SetSubtype(layout->subtype);
    type.SetFormatType(&FORMAT_VideoInfo);
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    *info = VIDEOINFOHEADER{};
    // Converts frames per second x 1000 to a frame time in units of 100 ns, rounded to nearest:
    // 25000 gives 400000 and 29970 gives 333667.
    info->AvgTimePerFrame = REFERENCE_TIME(1e10 / double(rate) + 0.5);
    info->bmiHeader.biSize = 40;
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = WORD(layout->bits);
    info->bmiHeader.biCompression = layout->fourcc;
    // The reads, the sample buffers and the media type all take this size, so it has to match the
    // file's layout exactly. For i420 at 720 x 576 it is 414720 x 12 / 8 = 622080 bytes.
    const size_t picture_bytes = size_t(width) * size_t(height) * size_t(layout->bits) / 8;
    info->bmiHeader.biSizeImage = DWORD(picture_bytes);
    type.SetSampleSize(ULONG(picture_bytes));

    // Both files are declared before the graph and filters, which hold bare FILE pointers, so they
    // are destroyed after this function's references to those are released.
    std::unique_ptr<std::FILE, FileCloser> source_file(std::fopen(in.c_str(), "rb"));
    if (!source_file) throw ProbeError("cannot open " + in);
    MadeFile output(out);

    ComPtr<IGraphBuilder> graph;
    Check(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::kIid,
                           graph.ReleaseAndGetVoidAddress()),
          "making the graph");
    ComPtr<IBaseFilter> encoder;
    Check(CoCreateInstance(CLSID_TalverneMpeg2Encoder, nullptr, CLSCTX_INPROC_SERVER, IBaseFilter::kIid,
                           encoder.ReleaseAndGetVoidAddress()),
          "making the encoder");
    ComPtr<IGetSetParam> params;
    Check(encoder->QueryInterface(IGetSetParam::kIid, params.ReleaseAndGetVoidAddress()), "the encoder's parameters");
    ComPtr<PictureSource> source(new PictureSource(type, source_file.get(), picture_bytes));
    ComPtr<StreamWriter> writer(new StreamWriter(output.File()));
    Check(graph->AddFilter(source.Get(), u"source"), "adding the source");
    Check(graph->AddFilter(encoder.Get(), u"encoder"), "adding the encoder");
    Check(graph->AddFilter(writer.Get(), u"writer"), "adding the writer");
    // Settings that shape the input come first; the page's choice follows the input's size and rate.
    for (const auto& [id, value] : settings) Check(params->SetParam(id, value), "setting " + std::to_string(id));
    // Scales 0-7 to 0-10000, rounding up: 3 gives 30006 / 7 = 4286, and 7 gives exactly 10000.
    if (quality >= 0) Check(params->SetParam(1, (quality * 10000 + 6) / 7), "setting the quality");
    // Returns the filter's first pin of the wanted direction, or a null pointer when the
    // enumeration runs out.
    auto pin = [](IBaseFilter* filter, PIN_DIRECTION direction) {
        ComPtr<IEnumPins> pins;
        filter->EnumPins(&pins);
        for (;;) {
            ComPtr<IPin> p;
            ULONG fetched = 0;
            if (pins->Next(1, &p, &fetched) != S_OK) return ComPtr<IPin>();
            PIN_DIRECTION d;
            p->QueryDirection(&d);
            if (d == direction) return p;
        }
    };
    // A direct connection lets the graph insert no converter, so the encoder itself must take the
    // layout as it is.
    Check(graph->ConnectDirect(pin(source.Get(), PINDIR_OUTPUT).Get(), pin(encoder.Get(), PINDIR_INPUT).Get(), nullptr),
          "connecting the source");
    if (!constrain.empty()) {
        mpeg::EncoderPageModel page(params.Get());
        // Constrain answers with a message when it refuses the choice and with an empty string
        // when it accepts.
        const std::string message = page.Constrain(constrain);
        if (!message.empty()) throw ProbeError(message);
        // Comes after Constrain, so that KBIT has the last word on the average, and before Write,
        // so that it is among the settings written.
        if (average > 0) page.Change(mpeg::kAverageEdit, average);
        Check(page.Write(), "writing the page's settings");
    }
    Check(graph->ConnectDirect(pin(encoder.Get(), PINDIR_OUTPUT).Get(), pin(writer.Get(), PINDIR_INPUT).Get(), nullptr),
          "connecting the writer");
    ComPtr<IMediaFilter> timing;
    Check(graph->QueryInterface(IMediaFilter::kIid, timing.ReleaseAndGetVoidAddress()), "the graph's clock");
    // Without this call the graph would choose a reference clock by default when it runs.
    timing->SetSyncSource(nullptr);

    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    graph->QueryInterface(IMediaControl::kIid, control.ReleaseAndGetVoidAddress());
    graph->QueryInterface(IMediaEvent::kIid, events.ReleaseAndGetVoidAddress());
    const auto began = std::chrono::steady_clock::now();
    Check(control->Run(), "running the graph");
    LONG code = 0;
    // The limit is one day in milliseconds, 86400000, which fits a LONG.
    const HRESULT waited = events->WaitForCompletion(24 * 3600 * 1000, &code);
    // Stopping ends the source's streaming thread, so the counters, plain members without a lock,
    // no longer change when they are read below.
    control->Stop();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // The wait can also succeed on an error or abort event, so the event code has to be compared
    // as well.
    if (waited != S_OK || code != EC_COMPLETE) throw ProbeError("the graph did not complete: event " + std::to_string(code));
    if (writer->Failed()) throw ProbeError("cannot write " + out);
    if (source->stream->EndedShort()) {
        throw ProbeError("the input ends inside picture " + std::to_string(source->stream->Pictures()));
    }
    // Reached only when the run completed, the writes succeeded and the input ended on a picture
    // boundary.
    output.Commit();
    std::printf("%d pictures, %zu bytes, %.3f s\n", source->stream->Pictures(), writer->Bytes(), seconds);
}

const EncodeFormat kMpeg2{"mpeg2", "IN OUT pal|ntsc KBIT | IN OUT WIDTHxHEIGHT [i420|yuy2|rgb24] [NAME=VALUE...]",
                          &EncodeMpeg2};

}  // namespace
}  // namespace fw::probe
