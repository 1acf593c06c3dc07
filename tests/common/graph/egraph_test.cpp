/*
 * Drives the graph wrappers, device search, transport commands, reference-counted objects and
 * string helpers with small objects made for the tests. Graph tests take a graph from NewGraph,
 * fill it with PassFilter objects through Add, then connect, walk and remove them through EFilter
 * and EPin. Device tests register names in a category of their own and expect DeviceLookup to
 * number them in that order. The running object table, clock speed, registered modules and orphan
 * list outlive a single test, so what a test changes there has to be undone before the next one.
 */
#include "common/graph/egraph.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "common/graph/device_lookup.h"
#include "common/graph/ref_object.h"
#include "platform/archive/archive.h"
#include "platform/graph/graph.h"
#include "platform/object/memory.h"
#include "platform/object/moniker.h"
#include "platform/object/utf.h"
#include "platform/system/file.h"
#include "platform/system/paths.h"
#include "support/fixed_type_pin.h"
#include "trace_capture.h"

namespace fw {
namespace {

constexpr CLSID kPassClsid{0x7E570001, 0x2222, 0x4333, {0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x01}};
// Listed in neither kOwnClasses nor any other table here; creating it is expected to fail with
// 80040154.
constexpr CLSID kUnknownClsid{0x7E570002, 0x2222, 0x4333, {0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x02}};

// Used both by RgbOutput and for the text that the DumpChain test expects, so the two cannot drift
// apart.
CMediaType Rgb() {
    CMediaType mt;
    MediaTypeUtil::SetVideoInfo(mt, 16, 16, 32, BI_RGB, 400000);
    return mt;
}

class PassFilter;

class AnyInput : public CBaseInputPin {
public:
    AnyInput(CBaseFilter* filter, CCritSec* lock, LPCWSTR name)
        : CBaseInputPin("in", filter, lock, nullptr, name) {}
    // A refusal is S_FALSE, which is itself a success code: a caller has to compare with S_OK, not
    // test for failure.
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt->majortype == MEDIATYPE_Video ? S_OK : S_FALSE;
    }
};

class RgbOutput : public test::FixedTypeOutputPin {
public:
    RgbOutput(CBaseFilter* filter, CCritSec* lock, LPCWSTR name)
        : FixedTypeOutputPin("out", filter, lock, nullptr, name, Rgb(), 1024) {}
    HRESULT CheckMediaType(const CMediaType* mt) override {
        return mt->majortype == MEDIATYPE_Video ? S_OK : S_FALSE;
    }
};

// A filter whose pins come in the order of `layout`: 'i' input, 'o' output.
class PassFilter : public CBaseFilter {
public:
    // The number in a name is the position among all pins, not among those of one direction:
    // "ioio" gives In0, Out1, In2, Out3. An empty layout gives a filter without pins.
    explicit PassFilter(const char* layout = "io") : CBaseFilter("pass", nullptr, &_lock, kPassClsid) {
        int n = 0;
        for (const char* c = layout; *c; ++c, ++n) {
            const std::u16string name = (*c == 'i' ? u"In" : u"Out") + std::u16string(1, char16_t(u'0' + n));
            if (*c == 'i')
                _pins.emplace_back(new AnyInput(this, &_lock, name.c_str()));
            else
                _pins.emplace_back(new RgbOutput(this, &_lock, name.c_str()));
        }
    }
    // Ignores the outer object and leaves the result untouched, so a filter made this way does not
    // aggregate and reports no failure.
    PassFilter(IUnknown*, HRESULT*) : PassFilter("io") {}
    int GetPinCount() override { return int(_pins.size()); }
    CBasePin* GetPin(int index) override {
        // The sign is tested before the cast to size_t, which would turn -1 into a huge index. Out
        // of range gives null.
        return index >= 0 && index < int(_pins.size()) ? _pins[size_t(index)].get() : nullptr;
    }

private:
    // Declared before _pins, so it is destroyed after them: the pins were given its address.
    CCritSec _lock;
    std::vector<std::unique_ptr<CBasePin>> _pins;
};

const ClassEntry kOwnClasses[] = {{kPassClsid, "pass", fw::CreateAggregatable<PassFilter>}};
// Handed straight to CoCreateInstance in one test, and registered for a moment in another so that
// a device can be bound to its filter.
const ModuleRecord kOwnTable{"graphtest.ax", kOwnClasses, {}};

// EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void. After
// a failure the caller goes on with a wrapper that has no graph.
EGraphBuilder NewGraph() {
    EGraphBuilder graph;
    EXPECT_TRUE(graph.CoCreateInstance(1));
    return graph;
}

EFilter Add(EGraphBuilder& graph, const char* layout, const char* name) {
    // This reference ends with the function; afterwards the filter lives by the references taken
    // during Attach.
    ComPtr<PassFilter> filter(new PassFilter(layout));
    EFilter wrapper;
    EXPECT_TRUE(wrapper.Attach(filter.Get(), graph, name));
    return wrapper;
}

TEST(EFilter, CreationAsksTheOwnTableFirstAndTracesOnlyFailures) {
    test::TraceCapture trace;
    EGraphBuilder graph = NewGraph();
    EFilter own;
    // The class is found although no module is registered, because the table is passed along. The
    // 0 asks for a return value instead of an exception.
    ASSERT_TRUE(own.CoCreateInstance(graph, kPassClsid, "Pass", 0, &kOwnTable));
    EXPECT_EQ("Pass", own.QueryName());
    EXPECT_EQ("", trace.Text());

    EFilter missing(graph, kUnknownClsid, "Nothing", 0);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(0u, trace.Text().find("FAILED 80040154: EFilter::CoCreateInstance( Nothing )  "));
    // The failed creation has left nothing in the graph; the one filter is "Pass".
    EXPECT_EQ(1, graph.FilterCount());

    std::unique_ptr<ComException> thrown;
    try {
        // Same request with the last argument 1: the failure now arrives as an exception instead
        // of an invalid wrapper.
        EFilter again(graph, kUnknownClsid, "Nothing", 1);
    } catch (ComException* e) {
        thrown.reset(e);
    }
    ASSERT_TRUE(thrown);
    EXPECT_EQ("EFilter::CoCreateInstance( Nothing )", thrown->Operation());
}

TEST(EFilter, PinsByDirectionNameAndPosition) {
    EGraphBuilder graph = NewGraph();
    EFilter filter = Add(graph, "ioio", "four");
    // Outputs are counted from 0 on their own. In "ioio" they sit at positions 1 and 3, so output
    // 1 is the pin at position 3, named Out3.
    const EPin second_output = filter.GetPin(PINDIR_OUTPUT, 1);
    ASSERT_TRUE(second_output.IsValid());
    EXPECT_EQ(filter.GetPin(3).Get(), second_output.Get());
    EXPECT_EQ("Out3", second_output.Name());
    EXPECT_EQ(3, filter.GetPinIndex(PINDIR_OUTPUT, "Out3"));
    // The inputs are In0 and In2, so index 2 asks for a third one and gets an invalid pin, not an
    // exception.
    EXPECT_FALSE(filter.GetPin(PINDIR_INPUT, 2).IsValid());
    EXPECT_EQ(2, filter.CountInputPins());
    // This index counts outputs only, whereas GetPinIndex above gives the position among all pins:
    // 1 here, 3 there, for the same pin.
    EXPECT_EQ(1, filter.OutputPinIndex(second_output.Get()));
    EFilter other = Add(graph, "io", "other");
    // A pin of another filter gives 0 here, not -1, so a 0 does not prove that the pin belongs to
    // this filter.
    EXPECT_EQ(0, filter.InputPinIndex(other.GetInputPin(0).Get()));
    // Position 0 is the input In0, so this 0 counts outputs and means Out1. The search for audio
    // answers -1 when no output fits.
    EXPECT_EQ(0, filter.FindVideoOutput());
    EXPECT_EQ(-1, filter.FindAudioOutput());
    EXPECT_EQ(filter.GetPin("In2").Get(), filter.GetPin(PINDIR_INPUT, 1).Get());
}

TEST(EFilter, RemoveDownstreamTakesTheFiltersBelow) {
    EGraphBuilder graph = NewGraph();
    EFilter a = Add(graph, "o", "A");
    EFilter b = Add(graph, "ioo", "B");
    EFilter c = Add(graph, "ii", "C");
    ASSERT_TRUE(a.ConnectTo(b, 0, 0, nullptr, 0));
    ASSERT_TRUE(b.ConnectTo(c, 0, 0, nullptr, 0));
    // The second link makes C reachable from B by two ways, so the walk must cope with a filter it
    // has already met.
    ASSERT_TRUE(b.ConnectTo(c, 1, 1, nullptr, 0));
    a.RemoveDownstream();
    // B and C are gone, and C went although it has no outputs. A, where the walk began, stays and
    // its output is free again.
    EXPECT_EQ(1, graph.FilterCount());
    EXPECT_FALSE(a.GetOutputPin(0).IsConnected());
}

TEST(EFilter, DumpChainMarksTheAskedFilter) {
    test::TraceCapture trace;
    EGraphBuilder graph = NewGraph();
    EFilter a = Add(graph, "o", "A"), b = Add(graph, "io", "B"), c = Add(graph, "io", "C"),
            d = Add(graph, "i", "D");
    ASSERT_TRUE(a.ConnectTo(b, 0, 0, nullptr, 0));
    ASSERT_TRUE(b.ConnectTo(c, 0, 0, nullptr, 0));
    ASSERT_TRUE(c.ConnectTo(d, 0, 0, nullptr, 0));
    // Asked in the middle of the chain, the dump still starts at the topmost filter A and runs
    // down to D. The media type follows the output count, so D, with no outputs, ends its line
    // after "O:0 ".
    c.DumpChain(0);
    const std::string type = MediaTypeUtil::DescribeBase(Rgb());
    EXPECT_EQ("Chain: \n    A     I:0, O:1 " + type + "\n    B     I:1, O:1 " + type +
                  "\n ** C **  I:1, O:1 " + type + "\n    D     I:1, O:0 \n",
              trace.Text());
    EXPECT_EQ("D", c.LastDownstream().QueryName());
    // Upstream goes one filter up, to B and not to A, while LastDownstream goes all the way to the
    // end.
    EXPECT_EQ("B", c.Upstream().QueryName());
}

TEST(EFilter, InsertBeforeSplicesIntoAConnection) {
    EGraphBuilder graph = NewGraph();
    EFilter a = Add(graph, "o", "A"), b = Add(graph, "i", "B"), middle = Add(graph, "io", "M");
    ASSERT_TRUE(a.ConnectTo(b, 0, 0, nullptr, 0));
    // The link A to B becomes A to M to B; the caller does not have to break the old one first.
    ASSERT_TRUE(middle.InsertBefore(b, 0));
    EXPECT_EQ("M", b.Upstream().QueryName());
    EXPECT_EQ("A", middle.Upstream().QueryName());
    // After the splice the peer of this input is the output of M, so that link is the one that
    // breaks.
    EXPECT_TRUE(b.DisconnectPins(0, 0));
    EXPECT_FALSE(b.GetInputPin(0).IsConnected());
    EXPECT_TRUE(b.GetInputPin(0).Disconnect()) << "an unconnected pin disconnects at once";
}

TEST(EGraphBuilder, StateControlWithoutFiltersAndStates) {
    EGraphBuilder graph = NewGraph();
    // With no filters there is nothing to start or stop. S_FALSE is a success code, so a caller
    // testing only for failure sees none.
    EXPECT_EQ(S_FALSE, graph.Run());
    EXPECT_EQ(S_FALSE, graph.Pause());
    EXPECT_EQ(S_FALSE, graph.Stop());
    EXPECT_EQ(S_FALSE, graph.Restart());
    EXPECT_EQ(State_Stopped, graph.GetState());
    // Never given a graph by CoCreateInstance. Its state reads as intermediate and so differs from
    // that of an empty but existing graph, which is stopped.
    EGraphBuilder empty;
    EXPECT_EQ(VFW_S_STATE_INTERMEDIATE, empty.GetState());
    EXPECT_EQ(GUID_NULL, graph.FindRegisteredFilter("No filter bears this name"));
    EXPECT_EQ(CLSID_NullRenderer, graph.FindRegisteredFilter("Null Renderer"));
}

// A filter that never finishes going to running.
class StuckFilter : public PassFilter {
public:
    StuckFilter() : PassFilter("") {}
    // Returns at once whatever wait is asked for, and never with S_OK. The state itself is the
    // true one; only the result says that the change is still under way.
    HRESULT GetState(DWORD, FILTER_STATE* state) override {
        *state = m_State;
        return VFW_S_STATE_INTERMEDIATE;
    }
};

TEST(EGraphBuilder, RunGivesUpOnAGraphThatNeverRuns) {
    // Raised for the wait that must end in VFW_E_TIMEOUT. The setting does not belong to the graph
    // and would stay for later tests, so it returns to 1.0 right after Run.
    fw::Clock::SetSpeed(50.0);
    EGraphBuilder graph = NewGraph();
    ComPtr<StuckFilter> stuck(new StuckFilter);
    EFilter wrapper;
    wrapper.Attach(stuck.Get(), graph, "stuck");
    EXPECT_EQ(VFW_E_TIMEOUT, graph.Run());
    fw::Clock::SetSpeed(1.0);
    graph.Stop();
}

std::vector<std::u16string> RunningNames() {
    ComPtr<IRunningObjectTable> table;
    ComPtr<IEnumMoniker> entries;
    EXPECT_EQ(S_OK, GetRunningObjectTable(0, table.ReleaseAndGetAddressOf()));
    EXPECT_EQ(S_OK, table->EnumRunning(entries.ReleaseAndGetAddressOf()));
    std::vector<std::u16string> names;
    ComPtr<IMoniker> moniker;
    // The end of the list is S_FALSE, also a success code, so the loop must compare with S_OK or
    // it would not end. Each pass releases the previous moniker before taking the next.
    while (entries->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        LPOLESTR name = nullptr;
        EXPECT_EQ(S_OK, moniker->GetDisplayName(nullptr, nullptr, &name));
        names.emplace_back(name);
        // The name was allocated for the caller, who has to free it; names already holds a copy.
        CoTaskMemFree(name);
    }
    return names;
}

TEST(EGraphBuilder, GraphsAreFoundInTheRunningObjectTableUntilRevoked) {
    EGraphBuilder graph = NewGraph();
    IUnknown* object = graph.GetFilterGraph();
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, EGraphBuilder::AddToRot(object, &cookie));
    const auto names = RunningNames();
    // Exactly one entry: making the graph registers nothing by itself, and no earlier test may
    // have left an entry behind.
    ASSERT_EQ(1u, names.size());
    char expected[64];
    // The address is padded to at least 8 digits and may take 16 on a 64-bit system. The process
    // id is in hexadecimal too. At most 42 characters and the closing zero go into the 64.
    std::snprintf(expected, sizeof expected, "!FilterGraph %08" PRIXPTR " pid %08x",
                  reinterpret_cast<uintptr_t>(object), static_cast<unsigned>(::getpid()));
    EXPECT_EQ(expected, fw::Utf16ToUtf8(names[0]));

    // A viewer binds the name back to the very graph.
    ComPtr<IMoniker> moniker;
    // The display name already begins with the delimiter "!", which is passed separately here, so
    // + 1 skips it; otherwise the new moniker would not equal the registered one.
    ASSERT_EQ(S_OK, CreateItemMoniker(u"!", names[0].c_str() + 1, moniker.ReleaseAndGetAddressOf()));
    ComPtr<IGraphBuilder> bound;
    ASSERT_EQ(S_OK,
              moniker->BindToObject(nullptr, nullptr, IGraphBuilder::kIid, bound.ReleaseAndGetVoidAddress()));
    EXPECT_EQ(graph.GetFilterGraph(), static_cast<IFilterGraph*>(bound.Get()));

    // Revoking the entries registers and revokes at once: the existing entry stays.
    graph.RevokeGraphRotEntries();
    EXPECT_EQ(1u, RunningNames().size());
    EGraphBuilder::RemoveFromRot(cookie);
    EXPECT_TRUE(RunningNames().empty());
    ComPtr<IRunningObjectTable> table;
    ASSERT_EQ(S_OK, GetRunningObjectTable(0, table.ReleaseAndGetAddressOf()));
    // A cookie is good for one removal: a second one is refused.
    EXPECT_EQ(E_INVALIDARG, table->Revoke(cookie));
    ComPtr<IUnknown> gone;
    // The moniker is still alive and unchanged, so the failure comes from the table having no
    // entry for it.
    EXPECT_EQ(MK_E_UNAVAILABLE, table->GetObject(moniker.Get(), gone.ReleaseAndGetAddressOf()));
}

TEST(EGraphBuilder, DisconnectStopsAtAPeerThatIsNotConnected) {
    EGraphBuilder graph = NewGraph();
    EFilter a = Add(graph, "o", "A"), b = Add(graph, "i", "B");
    // A pin without a peer counts as disconnected already, so this succeeds. Disconnect, which
    // names both ends, reports false when the two are not connected.
    EXPECT_TRUE(graph.DisconnectPin(a.GetOutputPin(0), 0));
    EXPECT_FALSE(graph.Disconnect(a.GetOutputPin(0), b.GetInputPin(0), 2));
    ASSERT_TRUE(graph.ConnectWithConverter(a.GetOutputPin(0), b.GetInputPin(0)));
    EXPECT_EQ(2, graph.FilterCount()) << "a direct connection makes no converter";
    // B loses its connection but stays in the graph, and the result is still 1. This differs from
    // EFilter::RemoveDownstream, which in the test above also took C, a filter without outputs.
    EXPECT_EQ(1, graph.RemoveDownstream(a.GetOutputPin(0)));
    EXPECT_EQ(2, graph.FilterCount()) << "a renderer without outputs stays";
    EXPECT_FALSE(b.GetInputPin(0).IsConnected());
}

// Devices of a category of the test's own.
constexpr CLSID kCategory{0x7E570003, 0x2222, 0x4333, {0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x03}};

// Registers the names in the order given, so a position in the list is the Index a lookup should
// report, and takes them out again at the end of the scope. All tests share kCategory; a record
// left behind would shift the numbers of the next test. Each record carries kPassClsid, so binding
// a device leads to a PassFilter.
struct Devices {
    explicit Devices(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            graph::DeviceRecord record;
            record.category = kCategory;
            record.friendly_name = fw::Utf8ToUtf16(name);
            record.clsid = kPassClsid;
            keys.push_back(graph::RegisterDevice(record));
        }
    }
    ~Devices() {
        for (int key : keys)
            graph::UnregisterDevice(key);
    }
    std::vector<int> keys;
};

TEST(DeviceLookup, EmptyCategoryFindsNothing) {
    DeviceLookup lookup(kCategory);
    // An empty prefix fits any name, so the false comes from the category having no devices.
    EXPECT_FALSE(lookup.FindByNamePrefix(""));
    EXPECT_EQ("", lookup.GetFriendlyName());
    EXPECT_EQ(-1, lookup.GetAcmId());
}

TEST(DeviceLookup, SearchesAndTheCursor) {
    Devices devices{"Adaptec 1394 DV Camera", "Sony -DV deck", "Microsoft DV Camera and VCR",
                    "Talverne Kanto MJPEG KLV"};
    DeviceLookup lookup(kCategory);
    EXPECT_TRUE(lookup.SelectDvDevice());
    // All three DV names could be candidates, yet the Microsoft one at 2 wins over the two listed
    // before it.
    EXPECT_EQ(2, lookup.Index());
    EXPECT_TRUE(lookup.FindByNamePrefix("Sony"));
    EXPECT_EQ(1, lookup.Index());
    EXPECT_FALSE(lookup.FindByNamePrefix("deck")) << "only the beginning of the name counts";
    EXPECT_TRUE(lookup.FindByNamePrefix("Other JPEG VR codec")) << "hardware MJPEG codecs match each other";
    EXPECT_EQ(3, lookup.Index());
    EXPECT_TRUE(lookup.MoveTo(3));
    // The cursor also moves backwards, with no new enumeration by the caller.
    EXPECT_TRUE(lookup.MoveTo(0));
    EXPECT_EQ("Adaptec 1394 DV Camera", lookup.GetFriendlyName());
    EXPECT_TRUE(lookup.FindCaptureCard());
    EXPECT_EQ(-1, lookup.GetAcmId());
    EXPECT_FALSE(lookup.FindClipcaseUsb());
    // A search that fails leaves no position: the device selected before it is lost as well.
    EXPECT_EQ(-1, lookup.Index());
    // The two parts need not be adjacent: both occur in "Microsoft DV Camera and VCR". The calls
    // that follow work on this device.
    EXPECT_TRUE(lookup.FindByNameParts("Microsoft", "VCR"));
    EXPECT_EQ(0u, lookup.GetDisplayName().find("@device:sw:"));
    ComPtr<IBaseFilter> filter;
    // BindFilter needs the module, since the device record holds just a class id. The check in
    // between is an EXPECT, so the module is unregistered even when binding fails.
    fw::RegisterModule(kOwnTable);
    EXPECT_TRUE(lookup.BindFilter(&filter));
    fw::UnregisterModule(kOwnTable);
}

TEST(DeviceLookup, TheCaptureSearchTakesABeginningOrAnyMjpegCardOfTheKind) {
    Devices devices{"Talverne Kanto", "Studio JPEG ZOV 1", "Studio JPEG VR10", "Talverne Kanto Pro", "studio jpeg zov"};
    DeviceLookup lookup(kCategory);
    struct Case {
        const char* name;
        int index;  // -1: not found
    };
    // A name matches when it begins the device's name, with case respected: "Talverne Kanto Pro"
    // skips the shorter name at 0 and finds 3, "Talverne" takes the first fit, 0, and "talverne
    // kanto" finds nothing. JPEG names follow a looser rule: "Studio JPEG VR10" gives 1, the first
    // card of the kind, although its exact name stands at 2. JPEG alone, as in "JPEG card", is not
    // enough.
    for (const Case& c : {Case{"Talverne Kanto Pro", 3}, Case{"Talverne Kanto", 0}, Case{"Talverne Kanto Pro X", -1},
                          Case{"Talverne", 0}, Case{"talverne kanto", -1}, Case{"VR10 JPEG card", 1},
                          Case{"Studio JPEG VR10", 1}, Case{"JPEG card", -1}}) {
        // One lookup serves all cases, so every search has to start at the first device again:
        // index 3 is followed by index 0.
        EXPECT_EQ(lookup.FindByFriendlyName(c.name), c.index >= 0) << c.name;
        EXPECT_EQ(lookup.Index(), c.index) << c.name;
    }
}

TEST(DeviceLookup, WithoutTheSystemDriverTheOtherDvDeviceIsChosen) {
    Devices devices{"Adaptec 1394 DV Camera", "Sony -DV deck"};
    DeviceLookup lookup(kCategory);
    EXPECT_TRUE(lookup.SelectDvDevice());
    // The Adaptec device comes first and also has DV in its name, but is passed over.
    EXPECT_EQ(1, lookup.Index());
    EXPECT_TRUE(lookup.FindDvDevice(GUID_NULL)) << "a device whose id cannot be read passes";
}

TEST(DeviceLookup, DivxCodecsMatchInTheCaptureForm) {
    Devices devices{"DivX Pro 5.0 Codec"};
    DeviceLookup lookup(kCategory);
    // Neither name begins with the other. The plain search refuses the pair, while FindByPrefix
    // accepts one DivX name for another.
    EXPECT_FALSE(lookup.FindByNamePrefix("DIVX MPEG-4"));
    EXPECT_TRUE(lookup.FindByPrefix("DIVX MPEG-4"));
}

TEST(DeviceLookup, PropertyBagsAreWritable) {
    Devices devices{"Writable device"};
    for (int round = 0; round < 2; ++round) {
        // A new lookup in each round: the second reads through its own enumeration what the first
        // wrote, so the value must be kept with the registered device and not with the moniker.
        // Without it the id would be -1.
        DeviceLookup lookup(kCategory);
        ASSERT_TRUE(lookup.MoveTo(0));
        ComPtr<IMoniker> moniker;
        ASSERT_TRUE(lookup.GetMoniker(&moniker));
        ComPtr<IPropertyBag> bag;
        ASSERT_EQ(S_OK, moniker->BindToStorage(nullptr, nullptr, IPropertyBag::kIid,
                                               bag.ReleaseAndGetVoidAddress()));
        if (round == 0) {
            COleVariant id(LONG(42));
            ASSERT_EQ(S_OK, bag->Write(u"AcmId", &id));
        } else {
            EXPECT_EQ(42, lookup.GetAcmId()) << "what was written is there in the next enumeration";
        }
    }
}

// Answers the raw device command with one fixed response byte and implements nothing else.
class FakeTransport : public fw::ComObject<IAMExtTransport> {
public:
    explicit FakeTransport(BYTE response) : _response(response) {}
    HRESULT GetTransportBasicParameters(LONG parameter, LONG* value, LPOLESTR* text) override {
        if (parameter != ED_RAW_EXT_DEV_CMD || !value || !text)
            return E_INVALIDARG;
        // The reply overwrites the first byte of the caller's buffer. The parameter is typed as
        // text, but it carries bytes.
        reinterpret_cast<BYTE*>(*text)[0] = _response;
        return S_OK;
    }
    HRESULT GetCapability(LONG, LONG*, double*) override { return E_NOTIMPL; }
    HRESULT put_MediaState(LONG) override { return E_NOTIMPL; }
    HRESULT get_MediaState(LONG*) override { return E_NOTIMPL; }
    HRESULT put_LocalControl(LONG) override { return E_NOTIMPL; }
    HRESULT get_LocalControl(LONG*) override { return E_NOTIMPL; }
    HRESULT GetStatus(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SetTransportBasicParameters(LONG, LONG, LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT GetTransportVideoParameters(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SetTransportVideoParameters(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT GetTransportAudioParameters(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SetTransportAudioParameters(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT put_Mode(LONG) override { return E_NOTIMPL; }
    HRESULT get_Mode(LONG*) override { return E_NOTIMPL; }
    HRESULT put_Rate(double) override { return E_NOTIMPL; }
    HRESULT get_Rate(double*) override { return E_NOTIMPL; }

private:
    BYTE _response;
};

TEST(AvcController, ResponseCodesDecide) {
    struct Case {
        BYTE response;
        bool accepted;
    };
    for (const Case& c : {Case{9, true}, Case{11, true}, Case{12, true}, Case{8, false}, Case{10, false}}) {
        // A BYTE would be printed as a character, so the cast makes the failing case readable as a
        // number.
        SCOPED_TRACE(int(c.response));
        AvcController controller;
        ComPtr<IAMExtTransport> transport(new FakeTransport(c.response));
        controller.SetExtTransport(transport.Get());
        // Made anew for each case, because the transport writes its response into the buffer it is
        // given.
        BYTE command[8] = {0x00, 0x20, 0xC3, 0x75};
        EXPECT_EQ(c.accepted, controller.SendAvcCommand(command, 4, 0));
    }
    AvcController none;
    BYTE command[8] = {};
    // Without a transport the command is refused with false rather than crashing.
    EXPECT_FALSE(none.SendAvcCommand(command, 4, 0));
}

// A transport that parks inside the command until told to go on, and notes when it is destroyed.
class ParkingTransport : public FakeTransport {
public:
    // The flags are references to variables of the test, so the destructor can still report when
    // the object itself is gone.
    ParkingTransport(std::atomic<bool>& entered, std::atomic<bool>& go_on, std::atomic<bool>& destroyed)
        : FakeTransport(9), _entered(entered), _go_on(go_on), _destroyed(destroyed) {}
    ~ParkingTransport() override { _destroyed = true; }
    HRESULT GetTransportBasicParameters(LONG parameter, LONG* value, LPOLESTR* text) override {
        // Set before the wait: the test releases the controller's reference only after seeing
        // this.
        _entered = true;
        while (!_go_on)
            std::this_thread::yield();
        alive_after_release = !_destroyed;
        return FakeTransport::GetTransportBasicParameters(parameter, value, text);
    }
    // Static, so it can be read after the transport is destroyed. It starts as false, so a true
    // also proves that the command got past the wait.
    static inline std::atomic<bool> alive_after_release{false};

private:
    std::atomic<bool>& _entered;
    std::atomic<bool>& _go_on;
    std::atomic<bool>& _destroyed;
};

TEST(AvcController, ACommandUnderWayKeepsItsTransportWhenTheInterfacesGo) {
    std::atomic<bool> entered{false}, go_on{false}, destroyed{false};
    AvcController controller;
    {
        // The inner scope ends the test's own reference, which leaves the controller as the owner
        // before the command starts.
        ComPtr<IAMExtTransport> transport(new ParkingTransport(entered, go_on, destroyed));
        controller.SetExtTransport(transport.Get());
    }
    std::thread sender([&] {
        BYTE command[8] = {0x00, 0x20, 0xC3, 0x75};
        EXPECT_TRUE(controller.SendAvcCommand(command, 4, 0));
    });
    // Without this wait ReleaseInterfaces could run first, and the sender would find no transport
    // at all.
    while (!entered)
        std::this_thread::yield();
    controller.ReleaseInterfaces();  // the controller's reference goes while the command runs
    // Set only after ReleaseInterfaces has returned, so that call must not wait for the running
    // command: both sides would then wait forever.
    go_on = true;
    // The sender must have finished before the flags are checked, since its reference is the last
    // one.
    sender.join();
    EXPECT_TRUE(ParkingTransport::alive_after_release);
    EXPECT_TRUE(destroyed) << "the command's own reference is given back when it ends";
}

struct Counted : modules::RefObject {
    static int alive;
    Counted() { ++alive; }
    // Counts copies too. A generated copy constructor would skip the increment while the
    // destructor still subtracts, and alive would fall below the true number.
    Counted(const Counted& other) : modules::RefObject(other) { ++alive; }
    ~Counted() override { --alive; }
};
int Counted::alive = 0;

TEST(RefObject, OrphansAndReferences) {
    test::TraceCapture trace;
    {
        fw::RefPtr<Counted> held(new Counted);
        EXPECT_EQ(1, held->ReferenceCount());
        EXPECT_FALSE(held->IsOrphan());
        EXPECT_EQ(2, held->AddRef());
        held->Release();
    }
    EXPECT_EQ(0, Counted::alive);
    EXPECT_EQ("", trace.Text());

    // No reference is ever taken, which makes the object an orphan; it lives on until
    // DeleteOrphans.
    new Counted;
    EXPECT_EQ(1u, modules::RefObject::OrphanCount());
    modules::RefObject::DeleteOrphans();
    EXPECT_EQ(0, Counted::alive);
    // The line names the base class, although the object is a Counted.
    EXPECT_EQ("Deleting orphan class RefObject *\n", trace.Text());

    Counted prototype;
    for (int i = 0; i < 20; ++i)
        fw::RefPtr<modules::RefObject> copy(prototype.Clone());
    // The twenty clones were each held and let go, and the prototype, a local object, does not
    // count as an orphan either.
    EXPECT_EQ(0u, modules::RefObject::OrphanCount());
}

TEST(RefObject, DestroyingAReferencedMemberIsTraced) {
    test::TraceCapture trace;
    auto* holder = new Counted;
    fw::RefPtr<Counted> keep(holder);
    {
        Counted member;
        EXPECT_EQ(1, member.ReferenceCount());
        // A local object starts with a count of 1 and this raises it to 2. The trace speaks of 1
        // reference, so the object's own initial one is left out.
        member.AddRef();
    }
    EXPECT_NE(std::string::npos, trace.Text().find("RefObject: destroying object with 1 references\n"));
}

}  // namespace
}  // namespace fw

#include "common/graph/lib_string.h"
#include "support/test_home.h"

namespace fw {
namespace {

TEST(LibString, TimecodesAndNames) {
    modules::AString text;
    // 90000 frames at 25 per second are 3600 seconds, one hour. The flag keeps the leading zero;
    // without it leading zeros and empty leading fields go, so 25 frames give "1:00" and 0 gives
    // "0".
    text.FormatTimecode(90000, true, 25);
    EXPECT_EQ("01:00:00:00", text);
    text.FormatTimecode(90000, false, 25);
    EXPECT_EQ("1:00:00:00", text);
    text.FormatTimecode(0, false, 25);
    EXPECT_EQ("0", text);
    text.FormatTimecode(25, false, 25);
    EXPECT_EQ("1:00", text);
    modules::AString name("  a:b?c ");
    // Outer spaces are trimmed, ':' becomes '-' and '?' becomes a space.
    name.MakeValidFileName();
    EXPECT_EQ("a-b c", name);
    modules::AString a("a");
    // The replacement contains the searched text, so the search must continue behind what was
    // inserted or it would never end.
    EXPECT_TRUE(a.ReplaceAll("a", "aa"));
    EXPECT_EQ("aa", a);
    modules::AString clip("Clip 12");
    // The space before the number goes as well.
    clip.StripTrailingNumber();
    EXPECT_EQ("Clip", clip);
}

TEST(LibString, BuildFoldersAndTheProgramsPlace) {
    // A build folder is recognised without regard to case, and it and the folder above give way to
    // "dll/", with the part before them kept as written. Any other folder comes back unchanged.
    // The match need not start at a folder's beginning: in "xframewellLT" the x stays and gives
    // "xdll".
    struct Case {
        const char* program_folder;
        const char* library_folder;
    } cases[] = {
        {"/src/framewellLT/release/", "/src/dll/"},
        {"/Src/FrameWellHW/Debug/", "/Src/dll/"},
        {"/src/FRAMEWELLLT/DEBUG/", "/src/dll/"},
        {"/opt/framewell/bin/", "/opt/framewell/bin/"},
        {"/src/xframewellLT/release/", "/src/xdll/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.library_folder, modules::AString::LibraryFolderFor(c.program_folder)) << c.program_folder;

    modules::AString program;
    program.GetModulePath();
    EXPECT_EQ(fw::ModulePath(), program);
    modules::AString folder(program);
    folder.GetDirectory();
    modules::AString parent;
    parent.GetParentOfProgramFolder();
    ASSERT_FALSE(parent.empty());
    EXPECT_EQ('/', parent.back());
    // Position 0 means that the program's folder lies below the parent; the next check excludes
    // that the two are equal.
    EXPECT_EQ(0u, folder.find(parent));
    EXPECT_LT(parent.size(), folder.size());

    EXPECT_TRUE(modules::AString("//host/share/a.avi").IsUncPath());
    EXPECT_FALSE(modules::AString("/host/a.avi").IsUncPath());
    // Backslashes count as separators and come out as slashes, with the last one kept.
    modules::AString stored("clips\\day\\a.avi");
    stored.GetFolderPath();
    EXPECT_EQ("clips/day/", stored);
    // FormatLastError takes its code from errno, so nothing that may change errno belongs between
    // here and that call.
    errno = ENOENT;
    modules::AString error;
    error.FormatLastError();
    EXPECT_EQ(std::string(std::strerror(ENOENT)), error);
}

TEST(LibString, SerializeRoundTrips) {
    CMemFile file;
    {
        CArchive store(&file, CArchive::store);
        modules::AString text("Clip \xC3\xA9 1.avi");
        text.Serialize(store);
        // The archive has to be closed before the file is rewound and read, since it may still
        // hold buffered data.
        store.Close();
    }
    file.SeekToBegin();
    CArchive load(&file, CArchive::load);
    modules::AString back;
    back.Serialize(load);
    EXPECT_EQ("Clip \xC3\xA9 1.avi", back);
}

TEST(LibString, UniqueNumberedNames) {
    // Empty, without the names that an earlier run in this process took.
    std::filesystem::remove_all(test::ProcessHome().Root() / "numbered");
    const auto folder = test::ProcessHome().MakeFolder("numbered");
    modules::AString first((folder / "Clip 7.avi").string());
    // "Clip 7.avi" does not exist, yet the number goes up: the result is never the name that was
    // passed in.
    first.MakeUniqueNumberedName();
    EXPECT_EQ((folder / "Clip 8.avi").string(), first);
    // The temporary stream closes at the end of the statement, so the file exists when the next
    // name is sought.
    std::ofstream((folder / "Clip 8.avi").string()) << "x";
    modules::AString next((folder / "Clip 7.avi").string());
    next.MakeUniqueNumberedName();
    EXPECT_EQ((folder / "Clip 9.avi").string(), next);
    modules::AString bare((folder / "Clip.AVI").string());
    // A name without a number starts at 1, and the extension comes out in lower case.
    bare.MakeUniqueNumberedName();
    EXPECT_EQ((folder / "Clip 1.avi").string(), bare);
    // Every numbered name taken: nothing is free, and an existing name is never offered.
    std::ofstream((folder / "Full 9999.avi").string()) << "x";
    modules::AString full((folder / "Full 9998.avi").string());
    full.MakeUniqueNumberedName();
    // 9999 is the highest number. Past it the string becomes empty, which a caller has to check
    // before using it as a path.
    EXPECT_EQ("", full);
    modules::AString last((folder / "Last 9999.avi").string());
    last.MakeUniqueNumberedName();
    EXPECT_EQ("", last);
}

struct MadeOnAThread : modules::RefObject {
    // Atomic, unlike Counted::alive, because four threads change it at once.
    static std::atomic<int> alive;
    MadeOnAThread() { ++alive; }
    ~MadeOnAThread() override { --alive; }
};
std::atomic<int> MadeOnAThread::alive{0};

// The storyboard's renderer, the streaming threads and the interface make these objects at the
// same time: each new one is known as a heap object and goes with its last reference.
TEST(RefObject, ObjectsMadeOnSeveralThreadsAtOnceAreHeapObjectsThatGoWithTheirLastReference) {
    std::atomic<int> not_heap{0};
    auto make = [&] {
        for (int i = 0; i < 20000; ++i) {
            // Held at once and released at the end of the pass, so objects come and go on all four
            // threads, 80000 in total.
            fw::RefPtr<MadeOnAThread> made(new MadeOnAThread);
            if (!made->IsHeapObject()) ++not_heap;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(make);
    // Both counters are final only after all threads have ended.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(not_heap.load(), 0);
    EXPECT_EQ(MadeOnAThread::alive.load(), 0);
}

}  // namespace
}  // namespace fw
