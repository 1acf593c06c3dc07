/*
 * Checks the connection point class with a small event interface, a sink that remembers the last
 * value it received, and a source that owns one point. A sink gets a cookie from Advise, Fire
 * walks the point's current sinks and calls each one directly, and the cookie given to Unadvise
 * ends the delivery. The tests also check the sink list, the way back to the container, the
 * refusal of an unsuitable sink, and the task allocator that supplies one.
 */
#include "platform/object/connection.h"

#include <gtest/gtest.h>

#include "platform/object/memory.h"

namespace {

struct INotify : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{5A0C1E70-3B2D-4F6A-8C9E-1D2F3A4B5C6D}");
    virtual void Changed(int value) = 0;
};

class Sink final : public fw::ComObject<INotify> {
public:
    void Changed(int value) override { last = value; }
    int last = 0;
};

class Source final : public fw::ComObject<IConnectionPointContainer> {
public:
    Source() : _point(new fw::ConnectionPoint(INotify::kIid, this)) {}
    HRESULT EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
        if (!point)
            return E_POINTER;
        *point = nullptr;
        if (iid != INotify::kIid)
            return CONNECT_E_NOCONNECTION;
        return _point.CopyTo(point);
    }
    void Fire(int value) {
        // Both casts rely on earlier steps: the constructor made _point as an fw::ConnectionPoint,
        // and Advise turns away objects that lack INotify.
        for (const auto& sink : static_cast<fw::ConnectionPoint*>(_point.Get())->Sinks())
            static_cast<INotify*>(sink.Get())->Changed(value);
    }

private:
    ComPtr<IConnectionPoint> _point;
};

TEST(ConnectionPoint, SubscribedSinksHearEventsUntilTheyUnsubscribe) {
    ComPtr<Source> source(new Source);
    ComPtr<Sink> first(new Sink), second(new Sink);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(source->FindConnectionPoint(INotify::kIid, &point), S_OK);
    // The failed lookup sets the out pointer to null, so the point has to be fetched again before
    // Advise.
    EXPECT_EQ(source->FindConnectionPoint(IID_IUnknown, &point), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(source->FindConnectionPoint(INotify::kIid, &point), S_OK);

    DWORD a = 0, b = 0;
    ASSERT_EQ(point->Advise(static_cast<INotify*>(first.Get()), &a), S_OK);
    ASSERT_EQ(point->Advise(static_cast<INotify*>(second.Get()), &b), S_OK);
    EXPECT_NE(a, b);
    source->Fire(5);
    EXPECT_EQ(first->last, 5);
    EXPECT_EQ(second->last, 5);

    EXPECT_EQ(point->Unadvise(a), S_OK);
    EXPECT_EQ(point->Unadvise(a), CONNECT_E_NOCONNECTION);
    source->Fire(6);
    EXPECT_EQ(first->last, 5);
    EXPECT_EQ(second->last, 6);

    ComPtr<IEnumConnections> list;
    ASSERT_EQ(point->EnumConnections(&list), S_OK);
    CONNECTDATA data[2] = {};
    ULONG fetched = 0;
    // One sink is left where two are asked for, so the call reports S_FALSE with a count of 1.
    EXPECT_EQ(list->Next(2, data, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(data[0].dwCookie, b);
    // Next hands out a counted reference in pUnk, which the caller must release.
    data[0].pUnk->Release();

    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(point->GetConnectionPointContainer(&container), S_OK);
    EXPECT_EQ(container.Get(), static_cast<IConnectionPointContainer*>(source.Get()));
}

TEST(ConnectionPoint, RefusesASinkWithoutTheEventInterface) {
    fw::ConnectionPoint point(INotify::kIid, nullptr);
    // The object lives on the stack, so this extra reference keeps balanced AddRef and Release
    // pairs from bringing the count to zero.
    point.AddRef();
    ComPtr<IMalloc> not_a_sink;
    ASSERT_EQ(CoGetMalloc(1, &not_a_sink), S_OK);
    // Starting at 7 shows that a refused Advise itself writes 0 to the cookie.
    DWORD cookie = 7;
    EXPECT_EQ(point.Advise(not_a_sink.Get(), &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(point.Advise(nullptr, &cookie), E_POINTER);
}

TEST(TaskAllocator, HandsOutTaskMemory) {
    ComPtr<IMalloc> allocator;
    ASSERT_EQ(CoGetMalloc(1, &allocator), S_OK);
    void* block = allocator->Alloc(100);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(allocator->GetSize(block), 100u);
    // Memory from either face of the task allocator is freed by the other.
    CoTaskMemFree(block);
    block = CoTaskMemAlloc(10);
    allocator->Free(block);
}

}  // namespace
