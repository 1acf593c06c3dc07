/*
 * Checks who keeps a KOBJ alive: KPTR holders, raw slots managed by SetPtr and UnsetPtr, lists,
 * and the purge of objects that nobody holds. A heap object starts out floating and stops being so
 * once a holder takes a reference; an embedded object starts with one reference and is not deleted
 * by counting. The live counts and the stack of pending allocations are shared by all objects, so
 * tests compare against a starting value or leave the stack empty. The last test sends references
 * through an archive and checks the class on both storing and loading.
 */
#include "titler/klang/kobj.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "k_test_support.h"
#include "platform/system/file.h"
#include "titler/klang/knode.h"
#include "titler/klang/typed_refs.h"

namespace fw::titler {
namespace {

using testing::ErrorOf;

TEST(KObj, AnUnreferencedHeapObjectGoesWithThePurge) {
    const int live = KNODE::registration.live_count;
    // Nobody takes a reference to this one, so the purge deletes it and the pointer must not be
    // used afterwards; kept survives through its KPTR.
    auto* lost = new KNODE;
    KPTR<KNODE> kept(new KNODE);
    EXPECT_TRUE(lost->IsFloating());
    EXPECT_EQ(KNODE::registration.live_count, live + 2);
    KOBJ::PurgeFloating();
    EXPECT_EQ(KNODE::registration.live_count, live + 1);
    EXPECT_EQ(kept->RefCount(), 1);
    EXPECT_FALSE(kept->IsFloating());
}

TEST(KObj, AnEmbeddedObjectIsNotHeapAndNeverDeletedByCounting) {
    const int live = KOBJ::registration.live_count;
    {
        KOBJ embedded;
        EXPECT_FALSE(embedded.IsHeap());
        EXPECT_EQ(KOBJ::registration.live_count, live);
        // The count goes from 1 to 2 and back to 1 when the slot is cleared. It does not reach 0,
        // and the object ends with its scope.
        KPTR<KOBJ> slot(&embedded);
        EXPECT_EQ(embedded.RefCount(), 2);
        slot = nullptr;
        EXPECT_EQ(embedded.RefCount(), 1);
    }
    EXPECT_EQ(KOBJ::registration.live_count, live);
}

TEST(KObj, TheNewObjectStackHoldsAHundredPendingAllocations) {
    std::vector<void*> pending;
    for (int i = 0; i < 100; ++i)
        KOBJ::NewPush(&pending);  // any address: nothing is constructed there
    // This is push number 101, one over the limit. Raising the error must also empty the stack, or
    // the hundred entries would still be pending for later allocations.
    EXPECT_EQ(ErrorOf([] { KOBJ::NewPush(nullptr); }), "KOBJ::NewPush stack limit");
    // The stack is empty again: a new object is found as heap.
    KPTR<KOBJ> object(new KOBJ);
    EXPECT_TRUE(object->IsHeap());
}

TEST(KObj, CountingErrorsAreFatal) {
    KOBJ embedded;
    // Takes the count from 1 to 0, which is still allowed, so that the next decrement is the one
    // too many.
    KOBJ::DecrementCount(&embedded);  // the static list's reference
    const std::string message = ErrorOf([&] { KOBJ::DecrementCount(&embedded); });
    EXPECT_EQ(message, "DecrementCount: trying to decrement a reference count of 0");
    EXPECT_EQ(ErrorOf([] { KOBJ::UnsetPtr(nullptr); }), "KOBJ::UnsetPtr(): trying to unset NULL pointer address");
    embedded.AddRef();  // so that its destructor finds the count it expects
}

TEST(KObj, TheNotSetMarkerReleasesTheOldObjectAndCountsNothing) {
    KPTR<KOBJ> keep(new KOBJ);
    KOBJ* slot = nullptr;
    KOBJ::SetPtr(&slot, keep.get());
    EXPECT_EQ(keep->RefCount(), 2);
    // The marker is a number and not the address of an object: the old object is released, but
    // nothing may be counted through the new value, and the slot must not be followed.
    KOBJ::SetPtr(&slot, reinterpret_cast<KOBJ*>(std::uintptr_t(kNoObjectMarker)));
    EXPECT_EQ(keep->RefCount(), 1);
}

TEST(KObj, MakeUniqueCopiesASharedObject) {
    KPTR<KNODE> shared(new KNODE);
    KPTR<KNODE> other(shared);
    KOBJ* slot = nullptr;
    KOBJ::SetPtr(&slot, shared.get());
    // Two KPTRs and the slot make three references. The slot receives a copy and gives up its
    // share, which leaves shared with two.
    KOBJ::MakeUnique(&slot);
    EXPECT_NE(slot, shared.get());
    EXPECT_EQ(shared->RefCount(), 2);
    // The slot is a plain pointer with no destructor, so its reference to the copy has to be
    // dropped by hand.
    KOBJ::UnsetPtr(&slot);
}

TEST(KObj, EqualityAndRegistrations) {
    KPTR<KOBJ> a(new KOBJ), b(new KOBJ);
    // Two separate plain objects count as equal: the comparison is not one of addresses.
    EXPECT_EQ(a->IsEqual(b.get()), 1);
    EXPECT_EQ(a->IsEqual(nullptr), 0);
    EXPECT_EQ(FindRegistration(KTag("node")), &KNODE::registration);
    EXPECT_EQ(FindRegistration(KTag("var")) != nullptr, true);
    EXPECT_EQ(FindRegistration(0), nullptr);
    std::string name;
    ClassNameOfTag(name, KTag("kobj"));
    EXPECT_EQ(name, "KOBJ");
    KPTR<KNODE> node(new KNODE);
    node->GetTypeName(name);
    EXPECT_EQ(name, "KNODE");
}

TEST(KObj, KoblistCountsItsElements) {
    KPTR<KOBJ> a(new KOBJ), b(new KOBJ);
    {
        KOBLIST list;
        list.AddTail(a.get());
        list.AddHead(b.get());
        EXPECT_EQ(a->RefCount(), 2);
        EXPECT_EQ(list.GetHead(), b.get());
        // Moving must keep the count at 2, one for the KPTR and one for the list.
        EXPECT_TRUE(list.MoveToTail(b.get()));
        EXPECT_EQ(list.GetTail(), b.get());
        EXPECT_EQ(b->RefCount(), 2);
        EXPECT_TRUE(list.Remove(b.get()));
        // The first Remove took b out, so a second one finds nothing and must not lower the count
        // again.
        EXPECT_FALSE(list.Remove(b.get()));
        EXPECT_EQ(b->RefCount(), 1);
    }
    // The list gives up its remaining element when it is destroyed.
    EXPECT_EQ(a->RefCount(), 1);
}

TEST(KObj, TypedReferencesCheckTheClass) {
    const std::string path = ::testing::TempDir() + "refs.bin";
    KPTR<KOBJ> node(new KNODE);
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        SerializeKobjPtr(node, ar);  // a subclass passes the KOBJ check
        KPTR<KOBJ> none;
        SerializeKobjPtr(none, ar);
        ar.Close();
    }
    {
        CFile file(path, CFile::modeRead);
        CArchive ar(&file, CArchive::load);
        KPTR<KOBJ> read, none;
        // References are read in the order they were stored: the node first, then the empty one,
        // which must come back empty.
        SerializeKobjPtr(read, ar);
        SerializeKobjPtr(none, ar);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->Tag(), KTag("node"));
        EXPECT_FALSE(none);
    }
    // Loading a plain object where a node is required is the archive's bad-class error.
    {
        CFile file(path + "2", CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        KPTR<KOBJ> plain(new KOBJ);
        SerializeKobjPtr(plain, ar);
        ar.Close();
    }
    CFile file(path + "2", CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    KPTR<KNODE> slot;
    // The cause has to be examined as well as the type, so the exception is caught by hand;
    // without the ADD_FAILURE, a load that succeeded would go unnoticed.
    try {
        SerializeObjectPtr(slot, ar);
        ADD_FAILURE() << "loaded a KOBJ into a KNODE slot";
    } catch (const CArchiveException& error) {
        EXPECT_EQ(error.m_cause, CArchiveException::badClass);
    }
    // Storing a plain object where a node is required names both classes.
    KPTR<KOBJ> plain(new KOBJ);
    CFile out(path + "3", CFile::modeCreate | CFile::modeWrite);
    CArchive store(&out, CArchive::store);
    // The required class is passed explicitly because the slot's own type, KOBJ, would accept the
    // plain object.
    const std::string message = ErrorOf([&] { SerializeObjectPtr(plain.Slot(), store, RUNTIME_CLASS(KNODE)); });
    EXPECT_NE(message.find("KNODE"), std::string::npos);
    EXPECT_NE(message.find("KOBJ"), std::string::npos);
}

}  // namespace
}  // namespace fw::titler
