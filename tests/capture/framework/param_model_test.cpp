/*
 * Exercises list and range parameters on their own: how they snap, clamp, carry names and pass
 * changes on. A small follower range takes its maximum from a list parameter, so a change of the
 * list travels through its dependents to the follower's Revalidate. Set and parameters live on
 * each test's stack and refer to one another by raw pointer, the set being declared first.
 */
#include "capture/framework/param_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/object/memory.h"

namespace fw::capture {
namespace {

constexpr GUID kListId = MakeGuid("{00000001-0000-0000-0000-000000000001}");
constexpr GUID kRangeId = MakeGuid("{00000002-0000-0000-0000-000000000002}");
constexpr GUID kFollowerId = MakeGuid("{00000003-0000-0000-0000-000000000003}");

class TestSet : public CParamSet {};

// Follows the list: its range tops out at the list's value.
class Follower : public CLinearRangeParam {
public:
    Follower(CParamSet* set, CParamBase* source) : CLinearRangeParam(set, kFollowerId, 50, 0, 100), _source(source) {}
    // The cascade test calls neither this nor AddDependent itself; adding the parameters and
    // finishing the set has to bring it about.
    void AttachDependencies() override { _source->AddDependent(this); }
    // Moves the maximum only; the value is pulled along by SetMaximum, so a source of 30 turns 50
    // into 30.
    void Revalidate() override { SetMaximum(_source->Value()); }

private:
    CParamBase* _source;
};

// Writes one value and returns the ids of the parameters it changed, in the order reported. The
// callee allocates the array, so it is copied and then freed here. With nothing reported, the null
// pointer and zero count give an empty vector.
std::vector<GUID> Collect(CParamBase& parameter, LONG value, HRESULT* hr) {
    GUID* ids = nullptr;
    ULONG count = 0;
    *hr = parameter.SetValueAndCollect(value, &ids, &count);
    std::vector<GUID> result(ids, ids + count);
    CoTaskMemFree(ids);
    return result;
}

TEST(ParamModel, SnapsToTheNearestValueAndKeepsTheEarlierOnATie) {
    TestSet set;
    CValidValuesParam list(&set, kListId, 300);
    // 300 is 100 away from both 200 and 400, so the one listed first wins.
    list.SetValidValues({200, 400});
    EXPECT_EQ(list.Value(), 200);
    EXPECT_EQ(list.Default(), 200);  // the default followed the value into the list
    EXPECT_TRUE(list.IsAdjustable());
    list.SetValidValues({400});
    EXPECT_EQ(list.Value(), 400);
    EXPECT_FALSE(list.IsAdjustable());
    // An empty list makes the parameter unavailable but leaves its last value standing.
    list.SetValidValues({});
    EXPECT_FALSE(list.IsAvailable());
    EXPECT_EQ(list.Value(), 400);
}

TEST(ParamModel, RangesCheckTheirStepAndClampWhenTheyChange) {
    TestSet set;
    CLinearRangeParam range(&set, kRangeId, 1700000, 1000000, 10000000);
    EXPECT_EQ(range.SetValue(1000001, true), S_OK);
    CLinearRangeParam stepped(&set, kRangeId, 1700000, 1000000, 10000000, 500000);
    // 1000001 is inside the range but off the 500000 step.
    EXPECT_EQ(stepped.SetValue(1000001, true), E_FAIL);
    stepped.ClampToRange();
    // 1700000 lies between the steps 1500000 and 2000000 and lands on the lower, which is also the
    // nearer.
    EXPECT_EQ(stepped.Value(), 1500000);

    CLinearRangeParam moved(&set, kRangeId, 5, 0, 10);
    // A minimum above the maximum lifts the maximum too: 0 to 10 becomes 20 to 20, leaving nothing
    // to adjust.
    moved.SetMinimum(20);
    EXPECT_EQ(moved.Maximum(), 20);
    EXPECT_EQ(moved.Value(), 20);
    EXPECT_FALSE(moved.IsAdjustable());
}

TEST(ParamModel, NamedValuesReadAndWriteTheirText) {
    TestSet set;
    CValidValuesParam list(&set, kListId, 0);
    list.SetValueNames("/*/Thing", {"Zero", "One", "Two"});
    list.SetValidValues({0, 1});
    EXPECT_EQ(list.GetValueText(), "Zero");
    EXPECT_EQ(list.SetValueText("One"), S_OK);
    EXPECT_EQ(list.Value(), 1);
    EXPECT_EQ(list.SetValueText("Two"), E_FAIL);   // named, but not allowed
    EXPECT_EQ(list.SetValueText("one"), E_FAIL);   // case counts
    EXPECT_EQ(list.SetValueText("Three"), E_FAIL);
    // 7 has no name, so the text is empty.
    list.SetValidValues({7});
    EXPECT_EQ(list.GetValueText(), "");
}

TEST(ParamModel, CollectsEveryParameterThatACascadeChangedOnce) {
    TestSet set;
    CValidValuesParam list(&set, kListId, 100);
    list.SetValidValues({100, 60, 30});
    Follower follower(&set, &list);
    set.AddParameter(&list);
    set.AddParameter(&follower);
    set.FinishConstruction();
    EXPECT_EQ(follower.Maximum(), 100);
    EXPECT_EQ(follower.Value(), 50);

    HRESULT hr = E_FAIL;
    // The list already stands at 100: the write succeeds and reports no change.
    EXPECT_EQ(Collect(list, 100, &hr), std::vector<GUID>{});
    EXPECT_EQ(hr, S_OK);
    // The follower loses both its maximum of 100 and its value of 50, yet its id appears once.
    EXPECT_EQ(Collect(list, 30, &hr), (std::vector<GUID>{kListId, kFollowerId}));
    EXPECT_EQ(follower.Value(), 30);
    // A write of a value outside the list is refused, not snapped to the nearest as a new list
    // would do.
    EXPECT_EQ(Collect(list, 45, &hr), std::vector<GUID>{});
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_FALSE(set.IsCollecting());
}

TEST(ParamModel, AListInANewOrderIsAChange) {
    TestSet set;
    CValidValuesParam list(&set, kListId, 1);
    list.SetValidValues({1, 2});
    Follower follower(&set, &list);
    list.AddDependent(&follower);
    // Put out of step by hand, so that a notification shows: Revalidate brings it back to the
    // list's value, 1.
    follower.SetMaximum(0);
    list.SetValidValues({2, 1});
    EXPECT_EQ(follower.Maximum(), 1);  // notified although the values are the same
    EXPECT_EQ(list.ValidValues(), (std::vector<LONG>{2, 1}));
}

}  // namespace
}  // namespace fw::capture
