/*
 * Builds the filter chain for one video stream and checks which filters stand in it, in what order
 * and with what parameters. The fixture makes kChainTable the default class table, so the filters
 * the cut manager creates are StandIn objects that negotiate types but process no pictures. Build
 * puts a FixedSource into the graph, lets the manager connect it to the mixer, and returns the
 * names ChainFrom reads by walking the connections. What the manager sets on a filter lands in the
 * map behind Params, which outlives the filters and has to be cleared between chains.
 */
#include <gtest/gtest.h>

#include <map>

#include "../../model/model_fixture.h"
#include "app/graph/cuts/video_cut_manager.h"
#include "app/graph/mixer_wrappers.h"
#include "common/codec/params.h"
#include "common/interfaces/dv_codec.h"
#include "common/interfaces/mpeg_codec.h"
#include "common/interfaces/vari_speed.h"
#include "filters/suite_video/suite_video.h"
#include "platform/graph/base_filter.h"
#include "platform/object/module.h"
#include "support/fixed_type_pin.h"

namespace fw::test {
namespace {

// These ids have to equal the ones the manager creates its filters by, or the entries in
// kChainClasses are not found.
constexpr CLSID kColourConverter = MakeGuid("{FFC1DA18-DA45-4B32-B4E6-808FF87AB21D}");
constexpr CLSID kAntiJitter = MakeGuid("{5389AE33-9983-4998-89A1-91E95DEBF1C8}");
constexpr CLSID kDeinterlacer = MakeGuid("{96A6F294-84B5-4779-AA94-9C9AD33ABEC6}");
constexpr CLSID kImageScaler = MakeGuid("{3E43D293-F36C-47DF-B046-E6AB3EBC2927}");

CMediaType Picture(LONG width, LONG height, WORD bits, DWORD compression, const GUID& subtype) {
    CMediaType mt;
    MediaTypeUtil::SetVideoInfo(mt, width, height, bits, compression, 400000);
    // Set after SetVideoInfo, so the caller's subtype is the one that stays.
    mt.subtype = subtype;
    return mt;
}

CMediaType Rgb32(LONG width, LONG height) {
    return Picture(width, height, 32, 0, MEDIASUBTYPE_RGB32);
}
CMediaType Yuy2(LONG width, LONG height) {
    return Picture(width, height, 16, MakeFourCC('Y', 'U', 'Y', '2'), MEDIASUBTYPE_YUY2);
}

// What a stand-in filter delivers from what it was given.
enum class Role { kPass, kToRgb32, kToYuy2 };

// The parameters and display resolution each stand-in was told, by its name in the graph.
std::map<std::string, std::map<LONG, LONG>>& Params() {
    // One map for the whole process: entries of an earlier test stay until somebody clears them.
    static std::map<std::string, std::map<LONG, LONG>> params;
    return params;
}

// The output pin keeps a pointer to its filter, and the filter creates the pin, so one has to be
// declared ahead. The pin's members that need the full StandIn are defined below it.
class StandIn;

class StandInInput : public CBaseInputPin {
public:
    StandInInput(CBaseFilter* filter, CCritSec* lock) : CBaseInputPin("in", filter, lock, nullptr, u"In") {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt->majortype == MEDIATYPE_Video ? S_OK : S_FALSE;
    }
};

class StandInOutput : public CBaseOutputPin {
public:
    StandInOutput(StandIn* filter, CCritSec* lock);
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt->majortype == MEDIATYPE_Video ? S_OK : S_FALSE;
    }
    HRESULT GetMediaType(int position, CMediaType* mt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        request->cBuffers = 1;
        // 4 << 20 is 4194304 bytes, enough for the largest picture used here: 720 x 576 in 32 bits
        // takes 1658880.
        request->cbBuffer = 4 << 20;
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }

private:
    // Not owned: the filter holds this pin in a unique_ptr and so outlives it.
    StandIn* _owner;
};

// A filter of the video chains: one input, one output, the parameter interface, and for the DV
// decoder its resolution.
class StandIn : public CBaseFilter, public IGetSetParam, public IIPDVDec, public IVariSpeed {
public:
    StandIn(Role role, const CLSID& clsid) : CBaseFilter("stand-in", nullptr, &_lock, clsid), _role(role) {
        _input = std::make_unique<StandInInput>(this, &_lock);
        _output = std::make_unique<StandInOutput>(this, &_lock);
    }
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // With several interface bases each cast picks the matching part of the object; handing
        // out a plain `this` would give the caller the wrong method table.
        if (iid == IGetSetParam::kIid)
            return GetInterface(static_cast<IGetSetParam*>(this), object);
        if (iid == IIPDVDec::kIid)
            return GetInterface(static_cast<IIPDVDec*>(this), object);
        if (iid == IVariSpeed::kIid)
            return GetInterface(static_cast<IVariSpeed*>(this), object);
        return CBaseFilter::NonDelegatingQueryInterface(iid, object);
    }
    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override {
        // The cast gives both branches a common type, as the two pin classes are unrelated
        // pointers to the compiler. Indexes other than 0 and 1 give null.
        return index == 0 ? static_cast<CBasePin*>(_input.get()) : index == 1 ? _output.get() : nullptr;
    }

    HRESULT SetParam(LONG id, LONG value) override {
        // A second value for the same id replaces the first, so the tests see the last one set.
        Params()[Name()][id] = value;
        return S_OK;
    }
    HRESULT GetParam(LONG, LONG*) override { return E_INVALIDARG; }
    // The display resolution shares the map with the parameters under the key -1. Reading it
    // before it was set inserts a 0 there, which would show up in a test that compares the whole
    // map.
    HRESULT get_IPDisplay(int* display) override {
        *display = Params()[Name()][-1];
        return S_OK;
    }
    HRESULT put_IPDisplay(int display) override {
        Params()[Name()][-1] = display;
        return S_OK;
    }
    // The speed calls succeed without leaving a trace in Params; the tests recognise the speed
    // filter by its name in the graph.
    HRESULT GetFrameDuration(LONG*) override { return S_OK; }
    HRESULT SetFrameDuration(int64_t) override { return S_OK; }
    HRESULT SetSlowMotion() override { return S_OK; }
    HRESULT SetFastMotion() override { return S_OK; }
    HRESULT IsSlowMotion(LONG*) override { return S_OK; }
    HRESULT EnableTimeScaling() override { return S_OK; }

    // What the output offers: the input's type, turned by the role.
    bool Offered(CMediaType* mt) {
        // Without an input type there is nothing to derive from, and the output pin then reports
        // that it has no types.
        if (!_input->IsConnected())
            return false;
        const CMediaType& in = _input->CurrentMediaType();
        const BITMAPINFOHEADER* header = MediaTypeUtil::GetBitmapInfoHeader(in);
        // In an MPEG-2 format the bitmap header sits inside the larger structure, so it is taken
        // from there.
        if (const MPEG2VIDEOINFO* mpeg = MediaTypeUtil::GetMpeg2VideoInfo(in))
            header = &mpeg->hdr.bmiHeader;
        // A top-down bitmap has a negative height; -576 becomes 576, so the offered picture has a
        // positive one. Without a header the size is 720 x 576.
        const LONG width = header ? header->biWidth : 720, height = header ? std::abs(header->biHeight) : 576;
        switch (_role) {
            case Role::kPass:
                *mt = in;
                break;
            case Role::kToRgb32:
                *mt = Rgb32(width, height);
                break;
            case Role::kToYuy2:
                *mt = Yuy2(width, height);
                break;
        }
        return true;
    }

private:
    std::string Name() {
        FILTER_INFO info{};
        // QueryFilterInfo adds a reference to the graph it returns. Without the release below,
        // each recorded parameter would keep the graph alive.
        QueryFilterInfo(&info);
        if (info.pGraph)
            info.pGraph->Release();
        std::string name;
        // Narrowing each character keeps plain ASCII names intact, which the names compared in the
        // tests are.
        for (const char16_t* c = info.achName; *c; ++c)
            name.push_back(char(*c));
        return name;
    }

    CCritSec _lock;
    Role _role;
    std::unique_ptr<StandInInput> _input;
    std::unique_ptr<StandInOutput> _output;
};

StandInOutput::StandInOutput(StandIn* filter, CCritSec* lock)
    : CBaseOutputPin("out", filter, lock, nullptr, u"Out"), _owner(filter) {}

HRESULT StandInOutput::GetMediaType(int position, CMediaType* mt) {
    if (position < 0)
        return E_INVALIDARG;
    if (position > 0 || !_owner->Offered(mt))
        return VFW_S_NO_MORE_ITEMS;
    return S_OK;
}

// A reference as template argument needs an object with static storage, which the class ids at
// namespace scope have. Each pair of role and id thus becomes a class of its own with a creation
// function that the table can hold.
template <Role role, const CLSID& clsid>
class StandInOf : public StandIn {
public:
    StandInOf(IUnknown*, HRESULT*) : StandIn(role, clsid) {}
};

template <Role role, const CLSID& clsid>
constexpr auto MakeStandIn = CreateAggregatable<StandInOf<role, clsid>>;

// The roles shape the chains: the DV and MPEG decoders deliver YUY2, so an RGB32 target still
// needs the converter, while the MJPEG decompressor delivers RGB32 at once. The scaler passes its
// input type on, so its work shows in its parameters and not in the picture size.
const ClassEntry kChainClasses[] = {
    {CLSID_VariSpeedFilter, "speed", MakeStandIn<Role::kPass, CLSID_VariSpeedFilter>},
    {kColourConverter, "csc", MakeStandIn<Role::kToRgb32, kColourConverter>},
    {kAntiJitter, "jitter", MakeStandIn<Role::kPass, kAntiJitter>},
    {kDeinterlacer, "deinterlace", MakeStandIn<Role::kPass, kDeinterlacer>},
    {kImageScaler, "scaler", MakeStandIn<Role::kPass, kImageScaler>},
    {CLSID_DvDecoderFilter, "dv", MakeStandIn<Role::kToYuy2, CLSID_DvDecoderFilter>},
    {CLSID_TalverneMpeg2Decoder, "mpeg", MakeStandIn<Role::kToYuy2, CLSID_TalverneMpeg2Decoder>},
    {suitevideo::CLSID_MjpegDecompressor, "mjpeg",
     MakeStandIn<Role::kToRgb32, suitevideo::CLSID_MjpegDecompressor>},
    {suitevideo::CLSID_FieldSwapper, "swap", MakeStandIn<Role::kPass, suitevideo::CLSID_FieldSwapper>},
    {suitevideo::CLSID_AlphaTransform, "alpha", MakeStandIn<Role::kPass, suitevideo::CLSID_AlphaTransform>},
};
const ModuleRecord kChainTable{"chaintest.ax", kChainClasses, {}};

// A source of one fixed type.
class FixedSource : public CBaseFilter {
public:
    explicit FixedSource(const CMediaType& type) : CBaseFilter("source", nullptr, &_lock, GUID_NULL) {
        _output = std::make_unique<Output>(this, &_lock, type);
    }
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? _output.get() : nullptr; }

private:
    class Output : public test::FixedTypeOutputPin {
    public:
        Output(CBaseFilter* filter, CCritSec* lock, const CMediaType& type)
            : FixedTypeOutputPin("out", filter, lock, nullptr, u"Out", type, 4 << 20) {}
        // Accepts exactly the offered type, so the manager cannot connect the source with a type
        // of its own making.
        HRESULT CheckMediaType(const CMediaType* mt) override {
            return *mt == OfferedType() ? S_OK : S_FALSE;
        }
    };

    CCritSec _lock;
    std::unique_ptr<Output> _output;
};

// The names from the source's output to the mixer, in order.
std::vector<std::string> ChainFrom(const EFilter& source) {
    // The source itself is left out. The walk follows output 0 of each filter and ends where that
    // has no partner, which makes the mixer the last name.
    std::vector<std::string> names;
    EPin pin = source.GetOutputPin(0).ConnectedTo();
    while (pin.IsValid()) {
        EFilter filter = pin.Filter();
        names.push_back(filter.QueryName());
        pin = filter.GetOutputPin(0).ConnectedTo();
    }
    return names;
}

// The cut manager as the composite source drives one stream through it.
class VideoChainTest : public ModelTest {
protected:
    VideoChainTest() {
        // The table has to be in place before the manager creates filters. The checks below use
        // EXPECT because ASSERT returns from the function, which a constructor does not allow.
        EFilter::SetDefaultClassTable(&kChainTable);
        Params().clear();
        EXPECT_TRUE(_graph.CoCreateInstance());
        EXPECT_TRUE(_mixer.Create(_graph));
    }
    // The table is set for the whole process, so it is taken back for the tests that follow.
    ~VideoChainTest() override { EFilter::SetDefaultClassTable(nullptr); }

    // Builds the chain of a stream of `data` into a target type of the format's frame.
    std::vector<std::string> Build(const CMediaType& data, const CMediaType& target, int field_order,
                                   bool draft = false) {
        MovieFormat format;
        format.SetInterleave(field_order);
        _manager.CreateWithFormat(&_graph, &_mixer, true, &target, -1, 0, &_elements, nullptr, nullptr,
                                  format, draft, 0);
        ComPtr<IBaseFilter> source(new FixedSource(data));
        _source.Attach(source.Get(), _graph, "Source");
        // The result is kept aside because the names are returned; a test checks it before it
        // reads the chain.
        _connected = _manager.AddToMixer(&_source, &data, 0, &data);
        return ChainFrom(_source);
    }

    // Members are destroyed in reverse order, so the graph goes last, after the source, the
    // manager and the mixer.
    EGraphBuilder _graph;
    EMultiplexor _mixer;
    EVideoCutManager _manager;
    ElementList _elements;
    EFilter _source;
    bool _connected = false;
};

TEST_F(VideoChainTest, ASourceOfTheTargetTypeGoesStraightToTheSpeedFilter) {
    const std::vector<std::string> chain = Build(Rgb32(352, 288), Rgb32(352, 288), 0);
    EXPECT_TRUE(_connected);
    ASSERT_EQ(chain.size(), 2u);
    // rfind from position 0 matches only at the start, so this tests the prefix and leaves the
    // rest of the name open.
    EXPECT_EQ(chain[0].rfind("SloMo ", 0), 0u) << chain[0];
    EXPECT_EQ(chain[1], "Multiplexor");
}

TEST_F(VideoChainTest, AProgressiveSourceIntoAnInterlacedFrameGetsTheAntiJitterFilter) {
    std::vector<std::string> chain = Build(Yuy2(720, 576), Rgb32(720, 576), 1);
    EXPECT_TRUE(_connected);
    ASSERT_EQ(chain.size(), 5u);
    EXPECT_EQ(chain[0].rfind("FastMo ", 0), 0u);
    EXPECT_EQ(std::vector<std::string>(chain.begin() + 1, chain.begin() + 3),
              (std::vector<std::string>{"CSC", "AntiJitter"}));
    // Compares the whole map, so a parameter set beyond these two fails the test as well.
    EXPECT_EQ(Params()["CSC"], (std::map<LONG, LONG>{{0, 1}, {120, 255}}));
    EXPECT_EQ(Params()["AntiJitter"][1], 63);
}

TEST_F(VideoChainTest, AOneFieldFrameGetsNoFieldFilterButTheScaler) {
    // The only chain here that is built as a draft.
    const std::vector<std::string> chain = Build(Yuy2(720, 576), Rgb32(352, 288), 1, true);
    EXPECT_TRUE(_connected);
    ASSERT_EQ(chain.size(), 5u);
    EXPECT_EQ(chain[1], "CSC");
    EXPECT_EQ(chain[2], "Scaler");
    EXPECT_EQ(Params()["Scaler"][1], 2);
    EXPECT_EQ(Params()["Scaler"][112], 2);
}

TEST_F(VideoChainTest, DvIsDecodedAtTheSizeTheTargetNeeds) {
    const CMediaType dv = Picture(720, 576, 24, MakeFourCC('d', 'v', 's', 'd'), MEDIASUBTYPE_dvsd);
    for (const auto& [width, height, resolution] :
         {std::tuple{352, 288, 1001}, std::tuple{720, 576, 1000}, std::tuple{176, 144, 1002}}) {
        SCOPED_TRACE(width);
        // Parameter 4 is expected at 720 but not at 176, which comes next; left uncleared, the
        // entry of the 720 pass would fail the 176 pass.
        Params().clear();
        const std::vector<std::string> chain = Build(dv, Rgb32(width, height), 0);
        EXPECT_TRUE(_connected);
        ASSERT_GE(chain.size(), 3u);
        EXPECT_EQ(chain[0], "DV Video Decoder");
        EXPECT_EQ(Params()["DV Video Decoder"][-1], resolution);
        EXPECT_EQ(Params()["DV Video Decoder"][101], 255);
        // count looks without inserting, whereas operator[] would create the entry it is asked
        // about.
        EXPECT_EQ(Params()["DV Video Decoder"].count(4), resolution == 1000 ? 1u : 0u);
        // The next pass needs an empty graph: the manager lets go of its chain first, then the
        // graph is made anew, and the mixer is created again in the new one.
        _manager.Clear(true);
        _graph.Clear();
        ASSERT_TRUE(_graph.CoCreateInstance());
        _mixer.Reset();
        ASSERT_TRUE(_mixer.Create(_graph));
    }
}

TEST_F(VideoChainTest, MpegAlwaysPassesTheConverter) {
    CMediaType mpeg;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = 352;
    header.biHeight = 288;
    MediaTypeUtil::SetMpeg2Video(mpeg, header, 400000, 0);
    // Source and target have the same size, so the converter is not there for scaling: the decoder
    // gives YUY2 and the target is RGB32.
    const std::vector<std::string> chain = Build(mpeg, Rgb32(352, 288), 0);
    EXPECT_TRUE(_connected);
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(chain[0], "MPEG2 Decoder");
    EXPECT_EQ(chain[1], "CSC");
}

TEST_F(VideoChainTest, SoftwareMjpegOfAFullFrameIsAskedForOneField) {
    const CMediaType mjpeg = Picture(720, 576, 24, MakeFourCC('M', 'J', 'P', 'G'), MEDIASUBTYPE_MJPG);
    std::vector<std::string> chain = Build(mjpeg, Rgb32(352, 288), 0);
    EXPECT_TRUE(_connected);
    ASSERT_GE(chain.size(), 3u);
    EXPECT_EQ(chain[0], "Talverne MJPEG Decompressor");
    EXPECT_EQ(chain[1], "Scaler");
    CMediaType link;
    // From the source to the decompressor, then to its output: this is the type agreed between the
    // decompressor and the scaler.
    ASSERT_TRUE(_source.GetOutputPin(0).ConnectedTo().Filter().GetOutputPin(0).ConnectionMediaType(&link));
    const BITMAPINFOHEADER* asked = MediaTypeUtil::GetBitmapInfoHeader(link);
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->biHeight, 288);
    EXPECT_EQ(asked->biBitCount, 32);
    EXPECT_EQ(chain[2], "Alpha Transform");
}

}  // namespace
}  // namespace fw::test
