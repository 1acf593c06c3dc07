/*
 * Keeps an ordered tree whose sibling and child links are counted references, while the parent
 * link is a plain pointer. Attach reduces its position codes to a few real insertions, and Detach
 * takes a node out and closes the gap. Neighbours count each other, so a chain holds itself alive
 * until it is taken apart; code that moves nodes holds its own KPTR, since dropping a link may
 * drop the last count. The walks rely on these links agreeing, and Serialize stores the children
 * recursively up to a null.
 */
#include "titler/klang/knode.h"

#include "platform/archive/archive.h"
#include "titler/klang/kerror.h"

namespace fw::titler {
namespace {

bool g_attach_errors_soft = false;
KNODE::CurrentNodeKeeper* g_current_node_keeper = nullptr;

// Keeps the active document's current node across an operation that moves nodes around.
class CurrentNodeGuard {
public:
    // The saved node is counted, so it outlives the move even if the tree lets go of it for a
    // while.
    CurrentNodeGuard() : _saved(g_current_node_keeper ? g_current_node_keeper->CurrentNode() : nullptr) {}
    ~CurrentNodeGuard() {
        if (g_current_node_keeper && g_current_node_keeper->CurrentNode() != _saved.get())
            g_current_node_keeper->SetCurrentNode(_saved.get());
    }

private:
    KPTR<KNODE> _saved;
};

// Raw access to a counted slot, for handing a count over without touching it.
KOBJ*& Raw(KPTR<KOBJ>& slot) { return *slot.Slot(); }

}  // namespace

KOBJ_IMPLEMENT_REGISTRATION(KNODE, "node")
IMPLEMENT_SERIAL(KNODE, KOBJ, 1)

KNODE::KNODE() : KOBJ(&KNODE::registration) {}
KNODE::KNODE(KREGISTRATION* registration_record) : KOBJ(registration_record) {}

// Children are detached first because their parent pointer is uncounted and would otherwise point
// at a dead node.
KNODE::~KNODE() {
    DetachChildren();
    _last_child = nullptr;
    _first_child = nullptr;
    _previous = nullptr;
    _next = nullptr;
}

void KNODE::SetAttachErrorsSoft(bool soft) { g_attach_errors_soft = soft; }
void KNODE::SetCurrentNodeKeeper(CurrentNodeKeeper* keeper) { g_current_node_keeper = keeper; }

void KNODE::AttachError(const char* message) {
    if (g_attach_errors_soft) {
        // Must be cleared before k_error, which throws.
        g_attach_errors_soft = false;
        k_error("Attach failed: %s", message);
    }
    k_fatal("%s", message);
}

// The new node shares the registration but gets neither children nor a place in a tree.
KOBJ* KNODE::Duplicate() { return new KNODE(GetRegistration()); }

int KNODE::ChildCount() const {
    int count = 0;
    for (KNODE* child = FirstChild(); child; child = child->Next())
        ++count;
    return count;
}

// Links `node` between this one and its successor. It also works in a chain without a parent,
// where `node` stays parentless too.
KNODE* KNODE::InsertAfter(KNODE* node) {
    if (node->_parent)
        AttachError("node already has parent!");
    KNODE* after = Next();
    if (after && after->Previous() != this)
        AttachError("inserting bad node");
    node->_previous = this;
    // `node` takes its count on `after` before `_next` lets go of it below; in a parentless chain
    // that may be the only count from the left.
    node->_next = after;
    if (after)
        after->_previous = node;
    _next = node;
    node->_parent = _parent;
    // With no successor the new node is the end of the chain, so the parent's last child moves to
    // it.
    if (!after && _parent)
        _parent->_last_child = node;
    return node;
}

KNODE* KNODE::Attach(KNODE* node, int code) {
    if (!node)
        AttachError("attaching NULL node");
    // Wrapping is exempt because that case detaches `node` itself.
    if (code != kAttachWrap && (node->_parent || node->Next() || node->Previous()))
        AttachError("attaching attached node");
    if (node == this)
        AttachError("can't attach node to itself");
    switch (code) {
    case kAttachFirstSibling:
        if (!_parent)
            AttachError("trying to attach first to anchor");
        if (!_parent->FirstChild())
            AttachError("parent/child ptrs");
        return _parent->FirstChild()->Attach(node, kAttachBefore);
    case kAttachFirstChild:
    case kAttachLastChild: {
        // With children present, this becomes an insertion next to the first or last one; a first
        // child of an empty parent is both ends at once.
        KNODE* end = code == kAttachFirstChild ? FirstChild() : LastChild();
        if (end) {
            if (end->_parent != this)
                AttachError(code == kAttachFirstChild ? "child doesnt point back to parent"
                                                      : "last child doesnt point back to parent");
            return end->Attach(node, code == kAttachFirstChild ? kAttachBefore : kAttachAfter);
        }
        _first_child = node;
        _last_child = node;
        node->_parent = this;
        return node;
    }
    case kAttachBefore:
        // Before a node that has a predecessor is the same as after that predecessor. What remains
        // below is the insertion in front of the first child.
        if (KNODE* before = Previous())
            return before->Attach(node, kAttachAfter);
        if (!_parent)
            AttachError("trying to insert before anchor");
        if (_parent->FirstChild() != this)
            AttachError("wrong first child?");
        // This link takes a count on the present first child before the parent's `_first_child`
        // gives its own up.
        node->_next = this;
        _previous = node;
        node->_parent = _parent;
        _parent->_first_child = node;
        return node;
    // `node` takes this node's place and this node becomes its last child: for siblings A B C,
    // wrapping B in N gives A N C with B under N. Without a parent, `node` is not placed anywhere.
    case kAttachWrap: {
        CurrentNodeGuard keep_current;
        // Between Detach and the new attachment no tree link may be holding this node.
        KPTR<KNODE> keep_this(this);
        KPTR<KNODE> keep_node(node);
        if (node->_parent || node->Next() || node->Previous())
            node->Detach();
        // Done before this node is detached, while its place is still known.
        if (_parent)
            Attach(node, kAttachBefore);
        Detach();
        node->Attach(this, kAttachLastChild);
        return node;
    }
    case kAttachAfter:
        return InsertAfter(node);
    case kAttachAfterParent:
        if (!_parent)
            AttachError("attaching to NULL node");
        return _parent->Attach(node, kAttachAfter);
    case kAttachLastSibling: {
        if (_parent) {
            if (!_parent->LastChild())
                AttachError("parent/child ptrs");
            return _parent->LastChild()->Attach(node, kAttachAfter);
        }
        // Without a parent there is no last-child link, so the chain is walked to its end.
        KNODE* last = this;
        while (last->Next())
            last = last->Next();
        return last->Attach(node, kAttachAfter);
    }
    default:
        AttachError("bad attach call");
    }
}

// Takes the node out with its own children still attached. `self` keeps it alive while the links
// that held it are dropped.
void KNODE::Detach() {
    KPTR<KNODE> self(this);
    KNODE* before = Previous();
    KNODE* after = Next();
    if (before && after) {
        // The neighbours take over this node's counted links to each other; the references they
        // held on this node go.
        KOBJ* held_by_before = Raw(before->_next);
        KOBJ* held_by_after = Raw(after->_previous);
        Raw(before->_next) = after;
        Raw(after->_previous) = before;
        Raw(_next) = nullptr;
        Raw(_previous) = nullptr;
        // The counts are dropped last, when no sibling link leads to this node any more.
        KOBJ::DecrementCount(held_by_before);
        KOBJ::DecrementCount(held_by_after);
    } else {
        // An end node moves the parent's ends: for the last of A B, the last child becomes A; for
        // an only child both become null.
        if (_parent) {
            if (!after)
                _parent->_last_child = before;
            if (!before)
                _parent->_first_child = after;
        }
        if (before) {
            before->_next = nullptr;
            _previous = nullptr;
        }
        if (after) {
            after->_previous = nullptr;
            _next = nullptr;
        }
    }
    // More than one count means that someone besides `self` still holds the node; then it lives on
    // as a free node without a parent.
    const bool survives = RefCount() > 1;
    if (survives)
        _parent = nullptr;
    // May destroy this object, so no member may be touched after it.
    self = nullptr;
}

void KNODE::DetachChildren() {
    KNODE* first = FirstChild();
    if (!first)
        return;
    // The first child goes last: while it stays, the children not yet reached still hang on its
    // chain after the local `next` is gone.
    for (KNODE* child = first->Next(); child && !child->IsDestroyed();) {
        // Read before Detach, which clears the child's own link.
        KPTR<KNODE> next(child->Next());
        child->Detach();
        child = next.get();
    }
    if (!first->IsDestroyed())
        first->Detach();
}

// Takes the tree below this node apart from the bottom up, last child first; the node itself stays
// where it is.
void KNODE::DetachSubtree() {
    while (KNODE* child = LastChild()) {
        KPTR<KNODE> keep(child);
        child->DetachSubtree();
        child->Detach();
    }
}

void KNODE::DetachChain(KNODE* node) {
    while (node && !node->IsDestroyed()) {
        KPTR<KNODE> next(node->Next());
        node->Detach();
        node = next.get();
    }
}

// Puts the children in this node's place in their order, then removes the node: P[X[a b] c]
// becomes P[a b c]. A node without a parent is left alone.
void KNODE::Unwrap() {
    if (!_parent)
        return;
    CurrentNodeGuard keep_current;
    KPTR<KNODE> self(this);
    KNODE* after = this;
    while (KNODE* child = FirstChild()) {
        KPTR<KNODE> keep(child);
        child->Detach();
        after->Attach(child, kAttachAfter);
        // The next child goes behind this one, which keeps the order.
        after = child;
    }
    Detach();
}

// Cuts a sibling chain in front of the node. Breaking P[a b c d] at c leaves P[a b] and a free
// chain c d. A null object fails the cast and is fatal too.
void break_list(KOBJ* object) {
    auto* node = dynamic_cast<KNODE*>(object);
    if (!node)
        k_fatal("trying to break_list non-node");
    KNODE* before = node->Previous();
    if (before && before->Next() != node)
        k_fatal("break_list prev/next??");
    KPTR<KNODE> keep(node);
    if (KNODE* parent = node->Parent()) {
        // The whole tail loses its parent, not just the node, because every sibling carries its
        // own parent pointer.
        for (KNODE* at = node; at; at = at->Next())
            at->_parent = nullptr;
        // Drops the parent's count on the old last child, which its predecessor's link still
        // holds, or `keep` if it is the node itself.
        parent->_last_child = before;
        if (!before)
            parent->_first_child = nullptr;
    }
    if (before) {
        before->_next = nullptr;
        node->_previous = nullptr;
    }
}

void mark_head_list(KNODE* node) {
    if (node->Previous())
        k_fatal("mark_head_list not first on list");
    node->SetFlags(kObjListHead);
}

// Returns 1 when inserted and 0 when an equal child exists, in which case `node` stays unattached.
// `compare` is negative when `node` belongs before the child.
int KNODE::InsertSorted(KNODE* list, KNODE* node, int (*compare)(KNODE* node, KNODE* child)) {
    if (!list)
        k_error("No list!!");
    KNODE* last = list->LastChild();
    // Trying the last child first makes appending already sorted input cost one comparison. With
    // 10 20 30, 40 is appended at once, while 25 goes through the loop and lands before 30.
    if (last) {
        const int order = compare(node, last);
        if (order == 0)
            return 0;
        if (order > 0) {
            list->Attach(node, kAttachLastChild);
            return 1;
        }
        for (KNODE* child = list->FirstChild(); child; child = child->Next()) {
            const int here = compare(node, child);
            if (here == 0)
                return 0;
            if (here < 0) {
                child->Attach(node, kAttachBefore);
                return 1;
            }
        }
    }
    list->Attach(node, kAttachLastChild);
    return 1;
}

namespace {

KNODE* Root(KNODE* node) {
    while (node->Parent())
        node = node->Parent();
    return node;
}

// Gives the last node of the subtree in tree order; a node without children gives itself.
KNODE* DeepestLast(KNODE* node) {
    while (node->LastChild())
        node = node->LastChild();
    return node;
}

}  // namespace

// Finds the next node in tree order outside this node's subtree, climbing until some ancestor has
// a next sibling. Past the end it gives the root when wrapping, else null.
KNODE* KNODE::NextUpward(KNODE* node, bool wrap) {
    if (!node)
        return nullptr;
    for (KNODE* at = node; at; at = at->Parent())
        if (at->Next())
            return at->Next();
    return wrap ? Root(node) : nullptr;
}

// Parent first, then children: P[a[x] b] is visited as P, a, x, b.
KNODE* KNODE::NextInOrder(KNODE* node, bool wrap) {
    if (!node)
        return nullptr;
    if (node->FirstChild())
        return node->FirstChild();
    if (node->Next())
        return node->Next();
    return NextUpward(node, wrap);
}

KNODE* KNODE::Step(KNODE* node, int code, bool wrap) {
    if (!node)
        return nullptr;
    KNODE* parent = node->Parent();
    switch (code) {
    case 'a':
        return parent ? parent->FirstChild() : nullptr;
    case 'd':
        return node->FirstChild();
    case 'e':
        return node->LastChild();
    case 'h':
        return Root(node);
    case 'u':
        return parent;
    // Sideways wrapping goes through the parent, so a parentless chain does not wrap.
    case 'l':
        if (node->Previous())
            return node->Previous();
        return wrap && parent ? parent->LastChild() : nullptr;
    case 'n':
        return NextInOrder(node, wrap);
    // The reverse of code n: in P[a[x y] b], going back from b gives y, x, a and then P.
    case 'p':
        if (node->Previous())
            return DeepestLast(node->Previous());
        if (parent)
            return parent;
        // Reached only at a root without a predecessor, where wrapping leads to the last node of
        // the tree.
        return wrap ? DeepestLast(node) : nullptr;
    case 'r':
        if (node->Next())
            return node->Next();
        return wrap && parent ? parent->FirstChild() : nullptr;
    case 's':
        return node;
    case 'z':
        return parent ? parent->LastChild() : nullptr;
    default:
        return nullptr;
    }
}

// The first step may go down to a child; from there the walk goes sideways, since repeating code d
// or e would descend a level each time.
KNODE* KNODE::WalkToKind(KNODE* node, const CRuntimeClass* run_time_class, int code, bool wrap) {
    KNODE* at = Step(node, code, wrap);
    if (code == 'd')
        code = 'r';
    else if (code == 'e')
        code = 'l';
    // With wrap the walk may come round again: stop when it does.
    for (KNODE* first = at; at; ) {
        if (at->IsKindOf(run_time_class))
            return at;
        at = Step(at, code, wrap);
        // With code d or e the starting node is never met again, so coming back to the first
        // candidate has to end the walk as well. For siblings a b c from b with code r, the walk
        // tries c and a, then ends at b itself, which is returned if it is of the kind.
        if (at == first || at == node)
            return at && at->IsKindOf(run_time_class) ? at : nullptr;
    }
    return nullptr;
}

bool KNODE::IsAncestorOrSelf(const KNODE* node, const KNODE* other) {
    for (const KNODE* at = other; at; at = at->Parent())
        if (at == node)
            return true;
    return false;
}

int KNODE::ChildIndex(const KNODE* child) const {
    int index = 0;
    for (KNODE* at = FirstChild(); at; at = at->Next(), ++index)
        if (at == child)
            return index;
    return -1;
}

// Null for a negative number or one past the last child.
KNODE* KNODE::ChildAt(int n) const {
    if (n < 0)
        return nullptr;
    KNODE* at = FirstChild();
    while (at && n-- > 0)
        at = at->Next();
    return at;
}

// Counts in tree order from `start`, which is 0: in P[a[x] b] from P, b is 3. The walk does not
// end with the subtree of `start` but goes on to what follows it; -1 when the node is not met.
int KNODE::OrderIndex(KNODE* start, KNODE* node) {
    int index = 0;
    for (KNODE* at = start; at; at = NextInOrder(at, false), ++index)
        if (at == node)
            return index;
    return -1;
}

// The inverse of OrderIndex, with null for a negative number or one past the end.
KNODE* KNODE::NodeAtOrder(KNODE* start, int n) {
    KNODE* at = n < 0 ? nullptr : start;
    for (; at && n > 0; --n)
        at = NextInOrder(at, false);
    return at;
}

int KNODE::ForEachChild(int (*callback)(KNODE* child, void* user), void* user) {
    return FirstChild() ? ForEachSibling(FirstChild(), callback, user) : 0;
}

// A non-zero result from the callback stops the walk and is returned.
int KNODE::ForEachSibling(KNODE* node, int (*callback)(KNODE* node, void* user), void* user) {
    for (KNODE* at = node; at;) {
        // Held before the callback runs, so the callback may detach the node it is given.
        KPTR<KNODE> next(at->Next());
        if (const int result = callback(at, user))
            return result;
        at = next.get();
    }
    return 0;
}

void KNODE::Serialize(CArchive& ar) {
    KOBJ::Serialize(ar);
    if (ar.IsStoring()) {
        // Written after the base data and before the children; loading has to read in the same
        // order. Each child stores its own children in turn.
        ar << static_cast<WORD>(1);
        for (KNODE* child = FirstChild(); child; child = child->Next())
            ar << static_cast<const CObject*>(child);
        ar << static_cast<const CObject*>(nullptr);
        return;
    }
    WORD schema = 0;
    ar >> schema;
    ReadChildren(ar, RUNTIME_CLASS(KNODE));
}

// Attaching each one last keeps the stored order.
void KNODE::ReadChildren(CArchive& ar, const CRuntimeClass* kind) {
    while (CObject* read = ar.ReadObject(kind)) {
        auto* child = static_cast<KNODE*>(read);
        if (ar.IsStillLoading(child) || child->Parent() || child->Next() || child->Previous())
            CArchiveException::Throw(CArchiveException::badIndex, ar.m_strFileName);
        Attach(child, kAttachLastChild);
    }
}

}  // namespace fw::titler
