/*
 * Runs the knob, panner and level display as a host would: each is created by class id, opened in
 * a parent window and driven through IDispatch. The fixture's Open also connects a Sink to the
 * control's event connection point, and Call packs arguments for Invoke. Simulated mouse input
 * goes to the control's window, and the events it fires collect in the sink, where the tests check
 * their order and arguments. Pending messages have to be pumped between the input and the checks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/interfaces/hosted_control.h"
#include "controls/knob.h"
#include "controls/level_scope.h"
#include "controls/space_pan.h"
#include "platform/object/connection.h"
#include "platform/object/module.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"

namespace fw::controls {
namespace {

// Records the events a control fires, with their arguments in signature order.
class Sink : public ComObject<IDispatch> {
public:
    struct Event {
        DISPID id;
        std::vector<VARIANT> args;
    };
    std::vector<Event> events;
    // The connection point asks for the event interface by its own id, although it is a plain
    // IDispatch. Without this answer Advise could not obtain the interface it fires on. The
    // reference added here belongs to the asker, as with any QueryInterface.
    bool QueryExtraInterface(REFIID iid, void** object) override {
        if (iid != DIID_HostedControlEvents) return false;
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return true;
    }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        Event e{id, {}};
        // Automation passes arguments last first, so walking down from cArgs restores the
        // signature's order: for a change event, the parameter index becomes args[0] and the value
        // args[1]. The copies are shallow, which suits numbers; a string or object would not be
        // kept alive after the call.
        for (UINT i = params->cArgs; i-- > 0;) e.args.push_back(params->rgvarg[i]);
        events.push_back(e);
        return S_OK;
    }
    // Only the event ids in firing order, for checks on the sequence.
    std::vector<DISPID> Ids() const {
        std::vector<DISPID> ids;
        for (const auto& e : events) ids.push_back(e.id);
        return ids;
    }
};

// The test framework makes a new fixture for each test, so the sink starts without events and the
// cookie at 0.
class HostedControlTest : public testing::Test {
protected:
    void SetUp() override {
        // The test UI has to be running before the first window is created.
        test::StartTestUi();
        ASSERT_TRUE(_parent.CreateEx(0, WC_DEFAULT, "host", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 300}, nullptr, 0));
    }
    void TearDown() override {
        // The sink is unsubscribed before the windows go, so nothing fired during their
        // destruction reaches it. The cookie is still 0 if Open was never called, and then there
        // is no connection point to use. The control's window is destroyed before its parent.
        if (_cookie) _point->Unadvise(_cookie);
        if (_control) _control->DestroyControlWindow();
        _parent.DestroyWindow();
    }
    // Makes the control by class id, opens its window and subscribes the sink.
    HWND Open(REFCLSID clsid, RECT rect) {
        // These are EXPECT checks because ASSERT returns without a value, which does not compile
        // in a function that returns a window.
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IHostedControl, &_control), S_OK);
        EXPECT_EQ(_control->QueryInterface(IID_IDispatch, &_dispatch), S_OK);
        ComPtr<IConnectionPointContainer> container;
        EXPECT_EQ(_control->QueryInterface(IID_IConnectionPointContainer, &container), S_OK);
        EXPECT_EQ(container->FindConnectionPoint(DIID_HostedControlEvents, &_point), S_OK);
        EXPECT_EQ(_point->Advise(static_cast<IDispatch*>(_sink.Get()), &_cookie), S_OK);
        HWND window = nullptr;
        EXPECT_EQ(_control->CreateControlWindow(_parent.m_hWnd, rect, 2654, &window), S_OK);
        return window;
    }
    // Takes arguments in signature order and reverses them, the opposite of what Sink::Invoke
    // does. The reversed vector has to live until Invoke returns, since params only points at its
    // data. No named arguments are passed, for property puts as well.
    HRESULT Call(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result = nullptr) {
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
        return _dispatch->Invoke(id, IID_NULL, 0, flags, &params, result, nullptr, nullptr);
    }

    CWnd _parent;
    ComPtr<IHostedControl> _control;
    ComPtr<IDispatch> _dispatch;
    ComPtr<IConnectionPoint> _point;
    ComPtr<Sink> _sink{new Sink};
    DWORD _cookie = 0;
};

TEST_F(HostedControlTest, TheKnobTurnsWithTheRangeItIsGivenAndReportsItsTurn) {
    const HWND knob = Open(CLSID_Rotorix, RECT{10, 150, 42, 182});
    ASSERT_TRUE(knob);
    EXPECT_EQ(Call(Knob::kGapAngle, DISPATCH_PROPERTYPUT, {LongValue(-180)}), S_OK);
    EXPECT_EQ(Call(Knob::kGapWidth, DISPATCH_PROPERTYPUT, {LongValue(60)}), S_OK);
    EXPECT_EQ(Call(Knob::kTicks, DISPATCH_PROPERTYPUT, {LongValue(0)}), S_OK);
    EXPECT_EQ(Call(Knob::kSetRange, DISPATCH_METHOD, {ShortValue(0), ShortValue(1000)}), S_OK);
    EXPECT_EQ(Call(Knob::kParameterIndex, DISPATCH_PROPERTYPUT, {ShortValue(3)}), S_OK);
    EXPECT_EQ(Call(Knob::kValue, DISPATCH_PROPERTYPUT, {LongValue(1500)}), S_OK);
    VARIANT value{};
    EXPECT_EQ(Call(Knob::kValue, DISPATCH_PROPERTYGET, {}, &value), S_OK);
    EXPECT_EQ(value.lVal, 1000) << "a value past the range is clamped";
    EXPECT_TRUE(_sink->events.empty()) << "a value set by the caller fires nothing";
    EXPECT_EQ(Call(Knob::kValue, DISPATCH_PROPERTYPUT, {LongValue(500)}), S_OK);

    // Dragging up by a third of the travel adds a third of the range.
    input::Press(knob, POINT{16, 30});
    // A third of the travel adds 1000 / 3, about 333, to the 500 set above, giving 833. Window
    // coordinates grow downwards, so moving up subtracts from y.
    input::MoveTo(knob, POINT{16, 30 - Knob::kDragTravel / 3});
    input::Release(knob, POINT{16, 30 - Knob::kDragTravel / 3});
    PumpPending();
    EXPECT_EQ(Call(Knob::kValue, DISPATCH_PROPERTYGET, {}, &value), S_OK);
    EXPECT_EQ(value.lVal, 833);
    const auto ids = _sink->Ids();
    ASSERT_GE(ids.size(), 4u);
    // The number of change events during the drag is not fixed, so the sequence is checked from
    // both ends: start first, then the last change, committed and end. The size check above keeps
    // the index size - 3 valid.
    EXPECT_EQ(ids.front(), Knob::kEventTurnStart);
    EXPECT_EQ(ids[ids.size() - 2], Knob::kEventCommitted);
    EXPECT_EQ(ids.back(), Knob::kEventTurnEnd);
    const auto& change = _sink->events[ids.size() - 3];
    ASSERT_EQ(change.id, Knob::kEventChange);
    ASSERT_EQ(change.args.size(), 2u);
    EXPECT_EQ(change.args[0].vt, VT_I2);
    EXPECT_EQ(change.args[0].iVal, 3);
    EXPECT_EQ(change.args[1].vt, VT_R4);
    // The change event reports the value as a share of the range: 833 of 0 to 1000 is 0.833. The
    // property itself stays in range units.
    EXPECT_NEAR(change.args[1].fltVal, 0.833f, 1e-6);

    // An unknown member and a wrong number of arguments are told apart by their result codes;
    // kSetRange takes two.
    EXPECT_EQ(Call(99, DISPATCH_METHOD, {}), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Call(Knob::kSetRange, DISPATCH_METHOD, {ShortValue(0)}), DISP_E_BADPARAMCOUNT);
}

TEST_F(HostedControlTest, ThePannerKeepsEachTracksPositionAndReportsDrags) {
    const HWND pan = Open(CLSID_SpacePanControl, RECT{0, 0, 120, 120});
    ASSERT_TRUE(pan);
    EXPECT_EQ(Call(SpacePan::kSetNumChannels, DISPATCH_METHOD, {ShortValue(3)}), S_OK);
    EXPECT_EQ(Call(SpacePan::kSetBalance, DISPATCH_METHOD, {ShortValue(2), LongValue(250)}), S_OK);
    EXPECT_EQ(Call(SpacePan::kSetFrontBack, DISPATCH_METHOD, {ShortValue(2), LongValue(800)}), S_OK);
    EXPECT_EQ(Call(SpacePan::kEnable, DISPATCH_METHOD, {ShortValue(2), ShortValue(1)}), S_OK);
    EXPECT_EQ(Call(SpacePan::kSetCurrentTrack, DISPATCH_METHOD, {ShortValue(2)}), S_OK);
    VARIANT answer{};
    EXPECT_EQ(Call(SpacePan::kGetBalance, DISPATCH_METHOD, {ShortValue(2)}, &answer), S_OK);
    EXPECT_EQ(answer.vt, VT_I2);
    EXPECT_EQ(answer.iVal, 250);
    // Reading an unknown track is not an error: it gives 500, the middle of the scale, even for 7
    // when only 3 channels were set.
    EXPECT_EQ(Call(SpacePan::kGetFrontBack, DISPATCH_METHOD, {ShortValue(7)}, &answer), S_OK);
    EXPECT_EQ(answer.iVal, 500) << "a track never set sits in the middle";

    // Surround: a drag moves both axes.
    EXPECT_EQ(Call(SpacePan::kSetPanningMode, DISPATCH_METHOD, {ShortValue(1)}), S_OK);
    // Gets from the dispatch pointer to the C++ object behind it, one base at a time. The casts
    // are unchecked and hold only because the control lives in this process and its class is known
    // from the class id given to Open.
    auto* object = static_cast<SpacePan*>(static_cast<ControlObject*>(static_cast<IDispatch*>(_dispatch.Get())));
    const RECT client{0, 0, 120, 120};
    // PointOf needs the same client area as the rectangle given to Open, or the press would miss
    // the marker. Find(2) can be dereferenced because track 2 was given a position above.
    const POINT at = object->PointOf(*object->Find(2), client);
    input::Press(pan, at);
    // 20 to the right raises the balance above 250, and 30 up lowers the front/back value below
    // 800, so smaller values lie towards the top.
    input::MoveTo(pan, POINT{at.x + 20, at.y - 30});
    input::Release(pan, POINT{at.x + 20, at.y - 30});
    PumpPending();
    EXPECT_EQ(Call(SpacePan::kGetBalance, DISPATCH_METHOD, {ShortValue(2)}, &answer), S_OK);
    EXPECT_GT(answer.iVal, 250);
    EXPECT_EQ(Call(SpacePan::kGetFrontBack, DISPATCH_METHOD, {ShortValue(2)}, &answer), S_OK);
    EXPECT_LT(answer.iVal, 800);
    const auto ids = _sink->Ids();
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(ids.front(), SpacePan::kEventDragStart);
    EXPECT_EQ(ids[1], SpacePan::kEventMoved);
    EXPECT_EQ(ids.back(), SpacePan::kEventDragEnd);
    // Each event, start and end included, carries the track and an axis code.
    for (const auto& e : _sink->events) {
        ASSERT_EQ(e.args.size(), 2u);
        EXPECT_EQ(e.args[0].iVal, 2);
        EXPECT_EQ(e.args[1].iVal, 0) << "both axes in surround";
    }

    // Stereo: only across, and the axis says so.
    _sink->events.clear();
    EXPECT_EQ(Call(SpacePan::kSetPanningMode, DISPATCH_METHOD, {ShortValue(0)}), S_OK);
    EXPECT_EQ(Call(SpacePan::kGetFrontBack, DISPATCH_METHOD, {ShortValue(2)}, &answer), S_OK);
    const int front_back = answer.iVal;
    // Asked for again after the mode change instead of reusing the earlier point, since both the
    // mode and the position have changed.
    const POINT stereo_at = object->PointOf(*object->Find(2), client);
    input::Press(pan, stereo_at);
    // The pointer also moves 40 down, which would change front/back in surround mode. In stereo
    // that part is ignored, and the stored value survives from before.
    input::MoveTo(pan, POINT{stereo_at.x - 10, stereo_at.y + 40});
    input::Release(pan, POINT{stereo_at.x - 10, stereo_at.y + 40});
    PumpPending();
    EXPECT_EQ(Call(SpacePan::kGetFrontBack, DISPATCH_METHOD, {ShortValue(2)}, &answer), S_OK);
    EXPECT_EQ(answer.iVal, front_back);
    ASSERT_FALSE(_sink->events.empty());
    EXPECT_EQ(_sink->events.front().args[1].iVal, 1);
    EXPECT_EQ(Call(SpacePan::kSetPanningMode, DISPATCH_METHOD, {ShortValue(3)}), E_INVALIDARG);
}

TEST_F(HostedControlTest, TheSpectrumDisplayTakesThirtyTwoLevelsByReference) {
    ASSERT_TRUE(Open(CLSID_LevelScopeControl, RECT{0, 0, 200, 100}));
    float levels[LevelScope::kBands];
    // Divides by 31 and not by the 32 bands, so that the last level is exactly 1.0.
    for (int i = 0; i < LevelScope::kBands; ++i) levels[i] = static_cast<float>(i) / 31.0f;
    VARIANT pointer{};
    // Points at the first float. No length travels with it, so the array must have kBands elements
    // and stay alive during the call.
    pointer.vt = VT_BYREF | VT_R4;
    pointer.byref = levels;
    EXPECT_EQ(Call(LevelScope::kSetMeterArray, DISPATCH_METHOD, {pointer}), S_OK);
    EXPECT_EQ(Call(LevelScope::kSetSliderValue, DISPATCH_METHOD, {ShortValue(9), FloatValue(0.25f)}), S_OK);
    // Sliders run from 0 to 9, so 10 is the first index refused.
    EXPECT_EQ(Call(LevelScope::kSetSliderValue, DISPATCH_METHOD, {ShortValue(10), FloatValue(0.25f)}), DISP_E_BADINDEX);
    // A plain number in place of the reference is refused, and the level check below shows that
    // the earlier values are still there.
    EXPECT_EQ(Call(LevelScope::kSetMeterArray, DISPATCH_METHOD, {LongValue(5)}), DISP_E_TYPEMISMATCH);
    auto* scope = static_cast<LevelScope*>(static_cast<ControlObject*>(static_cast<IDispatch*>(_dispatch.Get())));
    EXPECT_FLOAT_EQ(scope->Levels()[31], 1.0f);
    EXPECT_FLOAT_EQ(scope->Sliders()[9], 0.25f);
}

}  // namespace
}  // namespace fw::controls
