/*
 * Checks how a card's composite and S-Video connectors are listed, selected and read back through
 * a crossbar filter. The small capturer creates its graph and binds the crossbar before each
 * selection or query, then leaves the work to CrossbarVideoSources. The tests vary which crossbar
 * input each connector is wired to, how the crossbar is bound and under which name it is looked
 * up. Simulated devices log the calls they receive, so routing is checked at the device as well as
 * through the helper's answers.
 */
#include "capture/framework/video_sources.h"

#include <gtest/gtest.h>

#include "capture/framework/capturer.h"
#include "common/graph/device_lookup.h"
#include "support/simulated_devices.h"

namespace fw::capture {
namespace {

// A card's capturer that answers its two inputs through the crossbar helper.
class TwoInputCapturer final : public CCapturer {
public:
    // The layout gives the crossbar input of each connector. The binding decides whether the
    // crossbar is connected, looked up every time and required. The name is what the crossbar
    // filter is found by.
    TwoInputCapturer(CrossbarVideoSources::Layout layout, CrossbarVideoSources::Binding binding,
                     std::string crossbar)
        : CCapturer(FrameworkSettings{}),
          _sources(layout),
          _binding(binding),
          _crossbar(std::move(crossbar)) {}

    HRESULT GetCurrentVideoSourceInfo(BSTR* name, LONG* type, LONG* type_index) override {
        // Checked first, so a null pointer is refused before a graph is created or a crossbar
        // bound.
        if (!name || !type || !type_index)
            return E_POINTER;
        const HRESULT hr = BindCrossbar();
        return FAILED(hr) ? hr : _sources.Current(name, type, type_index);
    }
    // The second argument is ignored, since the card has one connector of each type. With S_OK
    // handed to Select, a type that is no connector, such as the tuner, succeeds without routing
    // anything.
    HRESULT SetVideoSource(LONG type, LONG) override {
        const HRESULT hr = BindCrossbar();
        return FAILED(hr) ? hr : _sources.Select(type, S_OK);
    }
    // Needs neither graph nor crossbar, so the connectors can be listed before anything is bound.
    HRESULT GetVideoSourceInfo(ULONG index, BSTR* name, LONG* type, LONG* type_index) override {
        return CrossbarVideoSources::Info(index, name, type, type_index);
    }
    const CrossbarVideoSources& Sources() const { return _sources; }
    EFilter& Device() { return _device_filter; }

protected:
    HRESULT BuildPreviewGraph() override { return E_NOTIMPL; }
    HRESULT BuildCaptureGraph() override { return E_NOTIMPL; }
    // Choosing a source needs no capture parameters, so there is no set.
    std::unique_ptr<CCaptureParamSet> CreateParamSet() override { return nullptr; }

private:
    // Runs ahead of each selection and query, so both steps have to bear repetition. The graph
    // comes first because Bind works in it; whether a later call searches for the crossbar again
    // is up to the binding.
    HRESULT BindCrossbar() {
        const HRESULT hr = CreateGraph();
        return FAILED(hr) ? hr : _sources.Bind(_graph, _crossbar, _device_filter, _binding);
    }
    CrossbarVideoSources _sources;
    CrossbarVideoSources::Binding _binding;
    std::string _crossbar;
};

// The caller must have plugged in the simulated device, or the lookup by name finds nothing. The
// checks are EXPECT because ASSERT works only in functions that return void; after a failed one
// the function carries on.
ComPtr<TwoInputCapturer> MakeCapturer(const char* device, CrossbarVideoSources::Layout layout,
                                      CrossbarVideoSources::Binding binding, std::string crossbar) {
    RegisterModule(graph::RuntimeModule());
    ComPtr<TwoInputCapturer> capturer(new TwoInputCapturer(layout, binding, std::move(crossbar)));
    DeviceLookup lookup(CLSID_VideoInputDeviceCategory);
    EXPECT_TRUE(lookup.FindByName(device));
    ComPtr<IMoniker> moniker;
    EXPECT_TRUE(lookup.GetMoniker(moniker.GetAddressOf()));
    EXPECT_EQ(capturer->Init(GUID_NULL, moniker.Get()), S_OK);
    return capturer;
}

// Takes over the string: copies its text and frees it, so a name may be passed here once only.
// Null gives an empty text, and SysFreeString accepts null.
std::u16string Take(BSTR name) {
    std::u16string text(name ? name : u"");
    SysFreeString(name);
    return text;
}

TEST(CrossbarVideoSources, ReportsTheTwoConnectorsAndNothingPastThem) {
    struct Row {
        ULONG index;
        HRESULT result;
        const char16_t* name;
        LONG type;
    };
    // Index 2 is past the last connector: the call fails, the name stays empty and the type reads
    // -1.
    for (const Row& row :
         {Row{0, S_OK, u"Video Composite", 0}, Row{1, S_OK, u"Video SVideo", 1}, Row{2, E_FAIL, u"", -1}}) {
        BSTR name = nullptr;
        LONG type = -1, type_index = -1;
        EXPECT_EQ(CrossbarVideoSources::Info(row.index, &name, &type, &type_index), row.result);
        EXPECT_EQ(Take(name), row.name);
        EXPECT_EQ(type, row.type);
    }
    LONG type = 0;
    EXPECT_EQ(CrossbarVideoSources::Info(0, nullptr, &type, &type), E_POINTER);
}

TEST(CrossbarVideoSources, RoutesTheChosenConnectorThroughTheCardsCrossbar) {
    test::SimulatedDevice card(*test::FindSimulatedModel("zoran-pelko80"));
    auto capturer = MakeCapturer("Talverne Pelko 80", {}, {}, "Talverne Pelko 80 Crossbar");
    ASSERT_EQ(capturer->SetVideoSource(kVideoSourceSVideo, 0), S_OK);
    BSTR name = nullptr;
    LONG type = -1, type_index = -1;
    ASSERT_EQ(capturer->GetCurrentVideoSourceInfo(&name, &type, &type_index), S_OK);
    EXPECT_EQ(Take(name), u"Video SVideo");
    EXPECT_EQ(type, kVideoSourceSVideo);
    // The crossbar feeds the capture filter's analog input.
    EXPECT_TRUE(capturer->Sources().Filter().GetOutputPin(0).IsConnected());
    EXPECT_EQ(capturer->Device().GetInputPin(0).ConnectedPin().Get(),
              capturer->Sources().Filter().GetOutputPin(0).Get());
    ASSERT_EQ(capturer->SetVideoSource(kVideoSourceComposite, 0), S_OK);
    ASSERT_EQ(capturer->GetCurrentVideoSourceInfo(&name, &type, &type_index), S_OK);
    EXPECT_EQ(Take(name), u"Video Composite");
    // A tuner is no connector of this card: nothing is routed.
    card.State().ClearCalls();
    EXPECT_EQ(capturer->SetVideoSource(kVideoSourceTuner, 0), S_OK);
    for (const std::string& call : card.State().Calls())
        EXPECT_EQ(call.find("Route"), std::string::npos) << call;
    // An input that is no connector of the card is no source.
    auto other = MakeCapturer("Talverne Pelko 80", {.composite_input = 0, .svideo_input = 3}, {},
                              "Talverne Pelko 80 Crossbar");
    ASSERT_EQ(other->SetVideoSource(kVideoSourceComposite, 0), S_OK);
    ComPtr<IAMCrossbar> crossbar;
    // Reaches past the helper to the crossbar itself, to set a route that this layout would not
    // choose.
    ASSERT_EQ(
        other->Sources().Filter().RawQueryInterface(IAMCrossbar::kIid, crossbar.ReleaseAndGetVoidAddress()),
        S_OK);
    // Output 0 now takes input 1. The layout knows inputs 0 and 3 only, so the query that follows
    // has no source to name.
    ASSERT_EQ(crossbar->Route(0, 1), S_OK);
    EXPECT_EQ(other->GetCurrentVideoSourceInfo(&name, &type, &type_index), E_FAIL);
}

TEST(CrossbarVideoSources, ACardMayWireItsConnectorsTheOtherWayRound) {
    test::SimulatedDevice card(*test::FindSimulatedModel("zoran-corbel"));
    auto capturer = MakeCapturer("Talverne Corbel", {.composite_input = 1, .svideo_input = 0}, {},
                                 "Talverne Corbel Crossbar");
    // Cleared after the capturer is made, so that the route found below comes from the selection.
    card.State().ClearCalls();
    ASSERT_EQ(capturer->SetVideoSource(kVideoSourceComposite, 0), S_OK);
    const auto calls = card.State().Calls();
    // Output 0 from input 1: the composite connector follows the layout given above.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "IAMCrossbar::Route(0,1)"), calls.end());
    BSTR name = nullptr;
    LONG type = -1, type_index = -1;
    ASSERT_EQ(capturer->GetCurrentVideoSourceInfo(&name, &type, &type_index), S_OK);
    EXPECT_EQ(Take(name), u"Video Composite");
}

TEST(CrossbarVideoSources, AMissingCrossbarIsAnErrorOnlyWhereTheCardSaysSo) {
    test::SimulatedDevice camera(*test::FindSimulatedModel("camera"));
    BSTR name = nullptr;
    LONG type = -1, type_index = -1;
    // Found once and kept: a missing crossbar leaves the sources without a crossbar.
    auto lenient = MakeCapturer("Simulated USB Camera", {}, {}, "Simulated USB Camera Crossbar");
    // The binding tolerates the missing crossbar, so the error comes from having nothing to route.
    EXPECT_EQ(lenient->SetVideoSource(kVideoSourceComposite, 0), E_POINTER);
    EXPECT_EQ(lenient->GetCurrentVideoSourceInfo(&name, &type, &type_index), E_POINTER);
    // Found every time and required.
    auto strict = MakeCapturer("Simulated USB Camera", {.no_crossbar = E_FAIL},
                               {.connect = false, .every_time = true, .must_find = true},
                               "Simulated USB Camera Crossbar");
    EXPECT_EQ(strict->SetVideoSource(kVideoSourceComposite, 0), E_FAIL);
    // No crossbar name at all.
    auto unnamed = MakeCapturer("Simulated USB Camera", {}, {}, "");
    EXPECT_EQ(unnamed->SetVideoSource(kVideoSourceComposite, 0), E_FAIL);
}

TEST(CrossbarVideoSources, ABindingEveryTimeReplacesTheCrossbarInTheGraph) {
    test::SimulatedDevice card(*test::FindSimulatedModel("zoran-selvi2"));
    auto capturer =
        MakeCapturer("Talverne SELVI 2", {}, {.connect = false, .every_time = true, .must_find = true},
                     "Talverne SELVI 2 Crossbar");
    // Two selections make two bindings, each with its own search for the crossbar.
    ASSERT_EQ(capturer->SetVideoSource(kVideoSourceSVideo, 0), S_OK);
    ASSERT_EQ(capturer->SetVideoSource(kVideoSourceComposite, 0), S_OK);
    // The binding has connect off, so the crossbar stands in the graph with its output open
    // although both selections succeeded.
    EXPECT_FALSE(capturer->Sources().Filter().GetOutputPin(0).IsConnected());
    // One crossbar in the graph under its name.
    EGraphBuilder graph = const_cast<EFilter&>(capturer->Sources().Filter()).Graph();
    ComPtr<IEnumFilters> filters;
    ASSERT_EQ(graph.Get()->EnumFilters(filters.GetAddressOf()), S_OK);
    // Counts by class and not by name, so a crossbar left over under another name would show as
    // well.
    int count = 0;
    // ReleaseAndGetAddressOf gives back the previous filter before Next stores another; at the end
    // Next no longer returns S_OK and the loop stops.
    for (ComPtr<IBaseFilter> filter; filters->Next(1, filter.ReleaseAndGetAddressOf(), nullptr) == S_OK;)
        count += EFilter(filter.Get()).GetClassID() == test::CLSID_SimulatedCrossbar ? 1 : 0;
    EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace fw::capture
