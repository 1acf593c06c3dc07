/*
 * Calls each subscriber through a walk that survives changes to the list. Walks in progress are
 * chained from `_walks`, innermost first, and Unsubscribe corrects them before it erases a node.
 * Notify and the destructor share this walk.
 */
#include "app/foundation/notifier.h"

#include <algorithm>

#include "platform/object/trace.h"

namespace fw {

void Subscriber::OnNotifierGone(Notifier*) {}

void Notifier::Subscribe(Subscriber* subscriber) {
    if (IsSubscribed(subscriber)) {
        TracePrintf("Notifier::Subscribe already subscribed\n");
        return;
    }
    _subscribers.push_back(subscriber);
}

void Notifier::Unsubscribe(Subscriber* subscriber) {
    const auto node = std::find(_subscribers.begin(), _subscribers.end(), subscriber);
    if (node == _subscribers.end()) {
        TracePrintf("Notifier::Unsubscribe subscriber not found\n");
        return;
    }
    // A walk that was about to move onto this node moves past it instead.
    for (Walk* walk = _walks; walk != nullptr; walk = walk->outer) {
        // Must come before the erase, which invalidates iterators to this node only; the other
        // positions in the list stay valid.
        if (walk->next == node) ++walk->next;
    }
    _subscribers.erase(node);
}

template <typename Call>
void Notifier::WalkSubscribers(Call call) {
    Walk walk{_subscribers.begin(), _walks};
    _walks = &walk;
    // Takes the walk off the chain even when a call throws; otherwise `_walks` would point at a
    // dead stack object.
    struct Unlink {
        Walk*& walks;
        Walk* outer;
        ~Unlink() { walks = outer; }
    } unlink{_walks, walk.outer};
    // A subscriber added during the walk is reached too, unless the last one was being called,
    // since `next` is then already the end.
    while (walk.next != _subscribers.end()) {
        Subscriber* current = *walk.next;
        ++walk.next;  // taken before the call, so the call may remove its own node
        call(current);
    }
}

void Notifier::Notify() {
    WalkSubscribers([this](Subscriber* subscriber) { subscriber->OnNotify(this); });
}

Notifier::~Notifier() {
    // Derived parts of the notifier are already destroyed here, so subscribers can use it only as
    // a plain Notifier.
    WalkSubscribers([this](Subscriber* subscriber) { subscriber->OnNotifierGone(this); });
    _subscribers.clear();
}

bool Notifier::IsSubscribed(const Subscriber* subscriber) const {
    return std::find(_subscribers.begin(), _subscribers.end(), subscriber) != _subscribers.end();
}

}  // namespace fw
