#include "app/foundation/notifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "trace_capture.h"

namespace fw {
namespace {

// Records its calls into a shared log and runs an optional action inside its notification.
class Recorder : public Subscriber {
public:
    Recorder(std::string name, std::string& log) : _name(std::move(name)), _log(log) {}
    void OnNotify(Notifier* notifier) override {
        _log += _name;
        if (action) action(notifier);
    }
    void OnNotifierGone(Notifier*) override { _log += "~" + _name; }
    std::function<void(Notifier*)> action;

private:
    std::string _name;
    std::string& _log;
};

struct NotifierTest : ::testing::Test {
    std::string log;
    Recorder a{"A", log}, b{"B", log}, c{"C", log};
    Notifier notifier;

    void SubscribeAll() {
        notifier.Subscribe(&a);
        notifier.Subscribe(&b);
        notifier.Subscribe(&c);
    }
    std::string NotifyOnce() {
        log.clear();
        notifier.Notify();
        return log;
    }
};

TEST_F(NotifierTest, CallsInSubscriptionOrderOnce) {
    test::TraceCapture trace;
    SubscribeAll();
    notifier.Subscribe(&a);  // a second subscription changes nothing
    EXPECT_EQ(NotifyOnce(), "ABC");
    notifier.Unsubscribe(&b);
    notifier.Unsubscribe(&b);  // not listed: the list stays as it was
    EXPECT_EQ(NotifyOnce(), "AC");
    EXPECT_EQ(trace.Count("Notifier::Subscribe already subscribed\n"), 1);
    EXPECT_EQ(trace.Count("Notifier::Unsubscribe subscriber not found\n"), 1);
}

TEST_F(NotifierTest, UnsubscribingDuringTheWalk) {
    SubscribeAll();
    b.action = [&](Notifier* n) { n->Unsubscribe(&b); };
    EXPECT_EQ(NotifyOnce(), "ABC");
    EXPECT_EQ(NotifyOnce(), "AC");

    // Removing the subscriber that comes next skips it and goes on safely.
    b.action = nullptr;
    notifier.Subscribe(&b);  // now A, C, B
    a.action = [&](Notifier* n) { n->Unsubscribe(&c); };
    EXPECT_EQ(NotifyOnce(), "AB");
    a.action = [&](Notifier* n) {
        n->Unsubscribe(&b);
        n->Unsubscribe(&a);
    };
    EXPECT_EQ(NotifyOnce(), "A");
    EXPECT_EQ(NotifyOnce(), "");
}

TEST_F(NotifierTest, NestedWalksAndLateSubscribers) {
    SubscribeAll();
    Recorder d{"D", log};
    bool nested = false;
    a.action = [&](Notifier* n) {
        if (nested) return;
        nested = true;
        n->Notify();          // an inner walk, inside which...
        n->Subscribe(&d);     // ...and after which a new subscriber arrives
    };
    b.action = [&](Notifier* n) {
        if (nested) n->Unsubscribe(&c);  // removed inside the inner walk, so both walks skip it
    };
    EXPECT_EQ(NotifyOnce(), "AABBD");
    notifier.Unsubscribe(&d);
}

TEST_F(NotifierTest, DestructionTellsEverySubscriber) {
    std::string gone;
    Recorder x{"X", gone}, y{"Y", gone};
    {
        Notifier temporary;
        temporary.Subscribe(&x);
        temporary.Subscribe(&y);
    }
    EXPECT_EQ(gone, "~X~Y");
}

}  // namespace
}  // namespace fw
