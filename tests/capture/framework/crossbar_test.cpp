/*
 * Tests CCrossbar, which starts from the capture filter's analog input pin and offers the
 * crossbar's video inputs as numbered, named routes. The fixture puts a simulated card's capture
 * filter and crossbar into one graph but leaves them unconnected. A test connects them first when
 * it wants routes, as the constructor finds the crossbar through that connection. What reached the
 * device is read from the simulated card's record of calls.
 */
#include "capture/framework/crossbar.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/graph/device_lookup.h"
#include "common/graph/egraph.h"
#include "support/simulated_devices.h"

namespace fw::capture {
namespace {

// A simulated card's capture filter and crossbar in one graph.
class Crossbar : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterModule(graph::RuntimeModule());
        ASSERT_TRUE(_graph.CoCreateInstance(0));
        _capture = Bind(CLSID_VideoInputDeviceCategory, "Simulated Analog Capture Card");
        _crossbar = Bind(AM_KSCATEGORY_CROSSBAR, "Simulated Analog Capture Card Crossbar");
        _analog_in = _capture.GetPin("Analog Video In");
        ASSERT_TRUE(_analog_in.IsValid());
    }

    // The filter is added to the graph under the device's own name. EXPECT is used because
    // GoogleTest's ASSERT macros can't be used in a function that returns a value.
    EFilter Bind(REFCLSID category, const char* name) {
        DeviceLookup devices(category);
        ComPtr<IBaseFilter> filter;
        EXPECT_TRUE(devices.FindByName(name) && devices.BindFilter(&filter)) << name;
        EFilter wrapped;
        wrapped.Attach(filter.Get(), _graph, name);
        return wrapped;
    }

    // Connecting is kept out of SetUp so that a test can also look at a pin with nothing behind
    // it.
    void Connect() { ASSERT_TRUE(_graph.Connect(_crossbar.GetOutputPin(0), _analog_in, 0)); }

    // The recorded call is compared as text, arguments included, so "Route(0,2)" and "Route(0,3)"
    // are different calls.
    bool Routed(const std::string& call) {
        const auto calls = _card.State().Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    // Declared first, the device is made before the graph and its filters and destroyed after
    // them.
    test::SimulatedDevice _card{*test::FindSimulatedModel("card")};
    EGraphBuilder _graph;
    EFilter _capture;
    EFilter _crossbar;
    EPin _analog_in;
};

TEST_F(Crossbar, NamesTheRoutesAfterTheirConnectors) {
    Connect();
    // The result starts as a failure, so S_OK below must have been written by the constructor. The
    // test without a connection starts from S_OK for the same reason.
    HRESULT hr = E_FAIL;
    CCrossbar crossbar(_analog_in.Get(), &hr);
    ASSERT_EQ(hr, S_OK);
    LONG count = 0;
    ASSERT_EQ(crossbar.GetInputCount(&count), S_OK);
    ASSERT_EQ(count, 4);  // the audio inputs are no routes
    const char* const expected[] = {"Video Tuner", "Video Composite 1", "Video Composite 2", "Video SVideo"};
    for (LONG i = 0; i < count; ++i) {
        std::string name;
        ASSERT_EQ(crossbar.GetInputName(i, &name), S_OK);
        EXPECT_EQ(name, expected[i]);
    }
    LONG type = 0;
    ASSERT_EQ(crossbar.GetInputType(3, &type), S_OK);
    EXPECT_EQ(type, PhysConn_Video_SVideo);
    // Four routes are numbered 0 to 3, so 4 is the first index that must be refused.
    EXPECT_EQ(crossbar.GetInputType(4, &type), E_FAIL);
    EXPECT_EQ(crossbar.FindInputIndexRelatedToName("Video SVideo"), 3);
    EXPECT_EQ(crossbar.FindInputIndexRelatedToName("Video RGB"), -1);
}

TEST_F(Crossbar, RoutesTheVideoWithItsSoundAndKeepsTheInputWhenARouteFails) {
    Connect();
    HRESULT hr = E_FAIL;
    CCrossbar crossbar(_analog_in.Get(), &hr);
    ASSERT_EQ(crossbar.SetInputIndex(2), S_OK);
    // Choosing route 2 takes two calls: input 2 goes to output 0 for the picture, and input 5 to
    // output 1 for its sound.
    EXPECT_TRUE(Routed("IAMCrossbar::Route(0,2)"));
    EXPECT_TRUE(Routed("IAMCrossbar::Route(1,5)"));
    // The device is told to refuse the picture's route to input 3. The error comes back to the
    // caller, and the current index has to stay at 2, the last route that worked.
    _card.State().FailNext("IAMCrossbar::Route(0,3)", E_FAIL);
    EXPECT_EQ(crossbar.SetInputIndex(3), E_FAIL);
    LONG current = -1;
    ASSERT_EQ(crossbar.GetInputIndex(&current), S_OK);
    EXPECT_EQ(current, 2);
    EXPECT_EQ(crossbar.SetInputIndex(9), E_FAIL);
}

TEST_F(Crossbar, AnUnconnectedPinHasNoRoutes) {
    HRESULT hr = S_OK;
    CCrossbar crossbar(_analog_in.Get(), &hr);
    EXPECT_EQ(hr, E_FAIL);
    LONG count = -1;
    // After a failed construction the object can still be asked: it reports success and no routes,
    // overwriting the -1.
    ASSERT_EQ(crossbar.GetInputCount(&count), S_OK);
    EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace fw::capture
