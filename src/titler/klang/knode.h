#pragma once

// A place in an ordered tree: a doubly linked, counted sibling chain, an uncounted parent and the
// counted first and last children. Commands, actions, parameters, frames, programs, symbols,
// variables and every title node are KNODEs. Trees change on the interpreter's thread.

#include "titler/klang/kobj.h"

namespace fw::titler {

// Attach position codes.
enum : int {
    kAttachFirstSibling = 'a',
    kAttachFirstChild = 'd',
    kAttachLastChild = 'e',
    kAttachBefore = 'l',
    kAttachWrap = 'm',
    kAttachAfter = 'r',
    kAttachAfterParent = 't',
    kAttachLastSibling = 'z',
};

class KNODE : public KOBJ {
    DECLARE_SERIAL(KNODE)
    KOBJ_DECLARE_REGISTRATION
public:
    KNODE();
    // With the registration of a derived class (title nodes and the language's own nodes).
    explicit KNODE(KREGISTRATION* registration);
    ~KNODE() override;

    void Serialize(CArchive& ar) override;
    KOBJ* Duplicate() override;

    // Attaches a free node relative to this one; returns it.
    virtual KNODE* Attach(KNODE* node, int code);
    virtual void Detach();

    void DetachChildren();
    void DetachSubtree();
    static void DetachChain(KNODE* node);
    void Unwrap();

    static int InsertSorted(KNODE* list, KNODE* node, int (*compare)(KNODE* node, KNODE* child));
    static KNODE* Step(KNODE* node, int code, bool wrap);
    static KNODE* NextUpward(KNODE* node, bool wrap);
    static KNODE* NextInOrder(KNODE* node, bool wrap);
    static KNODE* WalkToKind(KNODE* node, const CRuntimeClass* run_time_class, int code, bool wrap);
    static bool IsAncestorOrSelf(const KNODE* node, const KNODE* other);
    int ChildIndex(const KNODE* child) const;
    KNODE* ChildAt(int n) const;
    static int OrderIndex(KNODE* start, KNODE* node);
    static KNODE* NodeAtOrder(KNODE* start, int n);
    int ForEachChild(int (*callback)(KNODE* child, void* user), void* user);
    static int ForEachSibling(KNODE* node, int (*callback)(KNODE* node, void* user), void* user);

    // While set, the next attach error is the ordinary "Attach failed: %s" (and the switch goes off).
    static void SetAttachErrorsSoft(bool soft);

    KNODE* Next() const { return static_cast<KNODE*>(_next.get()); }
    KNODE* Previous() const { return static_cast<KNODE*>(_previous.get()); }
    KNODE* Parent() const { return _parent; }
    KNODE* FirstChild() const { return static_cast<KNODE*>(_first_child.get()); }
    KNODE* LastChild() const { return static_cast<KNODE*>(_last_child.get()); }
    int ChildCount() const;

    // The editor keeps the active document's current node; attach code m and Unwrap restore it.
    struct CurrentNodeKeeper {
        virtual ~CurrentNodeKeeper() = default;
        virtual KNODE* CurrentNode() = 0;
        virtual void SetCurrentNode(KNODE* node) = 0;
    };
    static void SetCurrentNodeKeeper(CurrentNodeKeeper* keeper);

protected:
    // Reads the children stored after a node, up to the null that ends them, each attached last.
    // A child that is still being read holds this node, and one already attached has its place in
    // the tree: either is damage, refused before attaching it made a loop or failed.
    void ReadChildren(CArchive& ar, const CRuntimeClass* kind);

private:
    friend void break_list(KOBJ* node);
    [[noreturn]] static void AttachError(const char* message);
    KNODE* InsertAfter(KNODE* node);

    KPTR<KOBJ> _next;
    KPTR<KOBJ> _previous;
    KNODE* _parent = nullptr;
    KPTR<KOBJ> _first_child;
    KPTR<KOBJ> _last_child;
};

void break_list(KOBJ* node);
void mark_head_list(KNODE* node);

}  // namespace fw::titler
