#pragma once

#include <list>

namespace fw {

class Notifier;

// What an observer of a `Notifier` implements. A notification carries only the notifier; the
// subscriber reads from it whatever it needs.
class Subscriber {
public:
    virtual void OnNotify(Notifier* notifier) = 0;
    // The notifier is being destroyed: a subscriber that keeps a pointer to it drops it here and
    // must not call it afterwards.
    virtual void OnNotifierGone(Notifier* notifier);
    virtual ~Subscriber() = default;
};

// Tells its subscribers, in the order they subscribed, that it has changed. It neither owns its
// subscribers nor holds references to them. Not thread-safe: subscription, notification and
// destruction happen on the thread that changes the notifier.
//
// A subscriber may unsubscribe itself or any other subscriber while it is being notified; a
// subscriber removed before its turn is not called in that walk.
class Notifier {
public:
    Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    virtual void Subscribe(Subscriber* subscriber);
    virtual void Unsubscribe(Subscriber* subscriber);
    virtual void Notify();
    virtual ~Notifier();

    bool IsSubscribed(const Subscriber* subscriber) const;

private:
    using List = std::list<Subscriber*>;

    // One walk in progress: the node it moves to next. Walks nest when a subscriber notifies
    // again from inside its notification.
    struct Walk {
        List::iterator next;
        Walk* outer;
    };

    template <typename Call>
    void WalkSubscribers(Call call);

    List _subscribers;
    Walk* _walks = nullptr;
};

}  // namespace fw
