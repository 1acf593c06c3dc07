/*
 * Builds small KNODE trees and checks their links, child counts, reference counts and stored form
 * after attaching, detaching, sorted insertion, walking and archiving. A tree keeps its attached
 * nodes alive, so new nodes are often handed over as raw pointers; nodes that must survive a
 * detach or a refused attach are held by a KPTR. The soft-error switch and the live-object count
 * are shared by all nodes, so tests use up the first and compare the second with a starting value.
 * The archive tests write a temporary file, close it and read it back.
 */
#include "titler/klang/knode.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "k_test_support.h"
#include "platform/system/file.h"

namespace fw::titler {
namespace {

using testing::ErrorOf;

// Holds the root by reference; the children live through their links to it. Pointers returned by
// Child are borrowed and stay good while the node is attached or held elsewhere.
struct Tree {
    KPTR<KNODE> root{new KNODE};
    KNODE* Child() {
        auto* node = new KNODE;
        root->Attach(node, kAttachLastChild);
        return node;
    }
    // Follows the forward links alone, so a wrong LastChild or Previous would not show here and
    // has to be checked separately.
    std::vector<KNODE*> Children() const {
        std::vector<KNODE*> children;
        for (KNODE* at = root->FirstChild(); at; at = at->Next())
            children.push_back(at);
        return children;
    }
};

TEST(KNode, ReportsEveryBadAttach) {
    KPTR<KNODE> a(new KNODE), b(new KNODE), c(new KNODE);
    a->Attach(b.get(), kAttachLastChild);
    struct Case { std::function<void()> run; const char* message; };
    // The cases run in order on the same three nodes, so a refused attach must change nothing: c
    // is offered four times and still has to be free. The message for b depends on its having been
    // attached above.
    const Case cases[] = {
        {[&] { a->Attach(a.get(), kAttachLastChild); }, "can't attach node to itself"},
        {[&] { a->Attach(b.get(), kAttachLastChild); }, "attaching attached node"},
        {[&] { a->Attach(nullptr, kAttachLastChild); }, "attaching NULL node"},
        {[&] { a->Attach(c.get(), 'q'); }, "bad attach call"},
        {[&] { a->Attach(c.get(), kAttachFirstSibling); }, "trying to attach first to anchor"},
        {[&] { a->Attach(c.get(), kAttachBefore); }, "trying to insert before anchor"},
        {[&] { a->Attach(c.get(), kAttachAfterParent); }, "attaching to NULL node"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.run), c.message);
    // A refused attach must not leave a half-made link: c still has no parent and a still has b as
    // its one child.
    EXPECT_EQ(c->Parent(), nullptr);
    EXPECT_EQ(a->ChildCount(), 1);
}

TEST(KNode, SoftAttachErrorsAreOrdinaryErrors) {
    KPTR<KNODE> a(new KNODE);
    // While the switch is on, the message gains the prefix "Attach failed: ". One error uses the
    // switch up, so nothing has to be reset for later tests.
    KNODE::SetAttachErrorsSoft(true);
    EXPECT_EQ(ErrorOf([&] { a->Attach(a.get(), kAttachLastChild); }), "Attach failed: can't attach node to itself");
    // The switch goes off after one error.
    try {
        a->Attach(a.get(), kAttachLastChild);
    } catch (const FOLIO_EXCEPTION& error) {
        EXPECT_EQ(error.Code(), kErrorFatal);
    }
}

TEST(KNode, AttachesAtEveryPosition) {
    Tree tree;
    KNODE* b = tree.Child();
    EXPECT_EQ(tree.root->FirstChild(), b);
    EXPECT_EQ(tree.root->LastChild(), b);
    KPTR<KNODE> a(new KNODE), c(new KNODE), d(new KNODE), e(new KNODE), z(new KNODE);
    // The order grows as a b, then a b c, then a b c z, then d a b c z. The last-sibling attach
    // goes through c and the first-sibling attach through b, as the anchor may be anywhere in the
    // row.
    b->Attach(a.get(), kAttachBefore);
    b->Attach(c.get(), kAttachAfter);
    c->Attach(z.get(), kAttachLastSibling);
    b->Attach(d.get(), kAttachFirstSibling);
    const std::vector<KNODE*> expected = {d.get(), a.get(), b, c.get(), z.get()};
    EXPECT_EQ(tree.Children(), expected);
    EXPECT_EQ(tree.root->LastChild(), z.get());
    // Wrapping: e takes b's place and b becomes its last child.
    b->Attach(e.get(), kAttachWrap);
    // Counting from 0, b stood at place 2 of d a b c z, so e must now be found there.
    EXPECT_EQ(tree.root->ChildAt(2), e.get());
    EXPECT_EQ(e->LastChild(), b);
    EXPECT_EQ(b->Parent(), e.get());
}

TEST(KNode, DetachingKeepsCountsRight) {
    Tree tree;
    KNODE* a = tree.Child();
    KPTR<KNODE> b(tree.Child());
    KNODE* c = tree.Child();
    const int a_count = a->RefCount(), c_count = c->RefCount();
    // The KPTR keeps b alive after the detach, when it loses the two references that came with its
    // place in the row. The neighbours a and c lose b but gain each other, so their counts stay
    // the same.
    const int b_count = b->RefCount();
    b->Detach();
    EXPECT_EQ(a->RefCount(), a_count);
    EXPECT_EQ(c->RefCount(), c_count);
    EXPECT_EQ(b->RefCount(), b_count - 2);
    EXPECT_EQ(a->Next(), c);
    EXPECT_EQ(c->Previous(), a);
    EXPECT_EQ(b->Parent(), nullptr);

    Tree single;
    KPTR<KNODE> only(single.Child());
    only->Detach();
    // With a sole child, both end pointers of the parent must be cleared; the one reference left
    // is the KPTR's.
    EXPECT_EQ(single.root->FirstChild(), nullptr);
    EXPECT_EQ(single.root->LastChild(), nullptr);
    EXPECT_EQ(only->RefCount(), 1);
}

TEST(KNode, AChainHeadGoesWhenOnlyTheChainHoldsIt) {
    // The count covers all live nodes, including any left by other tests, so the difference is
    // what matters.
    const int live = KNODE::registration.live_count;
    {
        KPTR<KNODE> head(new KNODE);
        head->Attach(new KNODE, kAttachAfter);
        head->Next()->Attach(new KNODE, kAttachAfter);
        // The chain itself refers back to its head, so the head's count does not reach zero when
        // the KPTR lets go. The mark lets the head go once nothing but the chain holds it, and the
        // two nodes after it follow.
        mark_head_list(head.get());
    }
    EXPECT_EQ(KNODE::registration.live_count, live);
}

TEST(KNode, InsertsSortedAndRefusesDuplicates) {
    Tree tree;
    // Gives a negative, zero or positive result for before, equal or after. The keys are small, so
    // the subtraction of two ints cannot overflow.
    auto by_index = [](KNODE* node, KNODE* child) {
        return static_cast<int>(node->Holder()) - static_cast<int>(child->Holder());
    };
    // Keys 2, 1, 3 give holder values 4, 2, 6, inserted out of order; the list must read 2, 4, 6.
    for (int key : {2, 1, 3}) {
        auto* node = new KNODE;
        node->SetHolder(std::uintptr_t(key * 2));  // the holder field serves as a key here
        EXPECT_EQ(KNODE::InsertSorted(tree.root.get(), node, by_index), 1);
    }
    std::vector<std::uintptr_t> keys;
    for (KNODE* at : tree.Children())
        keys.push_back(at->Holder());
    EXPECT_EQ(keys, (std::vector<std::uintptr_t>{2, 4, 6}));
    KPTR<KNODE> duplicate(new KNODE);
    duplicate->SetHolder(4);
    // Holder value 4 is already in the list, so the result is 0 and the node stays unattached,
    // owned by its KPTR.
    EXPECT_EQ(KNODE::InsertSorted(tree.root.get(), duplicate.get(), by_index), 0);
    EXPECT_EQ(tree.Children().size(), 3u);
    EXPECT_EQ(ErrorOf([&] { KNODE::InsertSorted(nullptr, duplicate.get(), by_index); }), "No list!!");
    // The field otherwise holds the address of a variable, so the plain numbers are cleared before
    // the nodes are destroyed.
    for (KNODE* at : tree.Children())
        at->SetHolder(0);
    duplicate->SetHolder(0);
}

TEST(KNode, StepsAndWalksInDocumentOrder) {
    Tree tree;
    KNODE* a = tree.Child();
    KNODE* b = tree.Child();
    auto* a1 = new KNODE;
    a->Attach(a1, kAttachLastChild);
    // The tree is root(a(a1), b). The last argument turns on wrapping: right of b there is
    // nothing, but with wrapping the step comes round to a.
    EXPECT_EQ(KNODE::Step(b, 'r', false), nullptr);
    EXPECT_EQ(KNODE::Step(b, 'r', true), a);
    EXPECT_EQ(KNODE::Step(a, 'l', true), b);
    EXPECT_EQ(KNODE::Step(a1, 'h', false), tree.root.get());
    // 'n' goes down before it goes sideways, so the walk is a, a1, b and then null; 'p' runs the
    // same path backwards, and from the root it wraps to the last node, b.
    EXPECT_EQ(KNODE::Step(a, 'n', false), a1);
    EXPECT_EQ(KNODE::Step(a1, 'n', false), b);
    EXPECT_EQ(KNODE::Step(b, 'n', false), nullptr);
    EXPECT_EQ(KNODE::Step(b, 'p', false), a1);
    EXPECT_EQ(KNODE::Step(tree.root.get(), 'p', true), b);
    // Document order counts the root as 0, a as 1, a1 as 2 and b as 3, whereas ChildIndex counts
    // among siblings alone and gives 1 for b.
    EXPECT_EQ(KNODE::OrderIndex(tree.root.get(), b), 3);
    EXPECT_EQ(KNODE::NodeAtOrder(tree.root.get(), 2), a1);
    EXPECT_EQ(tree.root->ChildIndex(b), 1);
    EXPECT_TRUE(KNODE::IsAncestorOrSelf(tree.root.get(), a1));
    EXPECT_FALSE(KNODE::IsAncestorOrSelf(b, a1));
}

TEST(KNode, AChildThatHoldsItsParentOrIsAttachedAlreadyIsRefused) {
    // A node (class index 1, object 2) whose one child (object 3) has the first node as its child;
    // and a node whose child (object 3, no children) is named again as its second child.
    const std::vector<std::vector<unsigned char>> images = {
        {0xFF, 0xFF, 1, 0, 5, 0, 'K', 'N', 'O', 'D', 'E', 1, 0, 0x01, 0x80, 1, 0, 2, 0, 0, 0, 0, 0},
        {0xFF, 0xFF, 1, 0, 5, 0, 'K', 'N', 'O', 'D', 'E', 1, 0, 0x01, 0x80, 1, 0, 0, 0, 3, 0, 0, 0},
    };
    const std::string path = ::testing::TempDir() + "loop.bin";
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<unsigned char>& bytes = images[i];
        {
            // The inner block closes the file before it is opened again for reading.
            CFile file(path, CFile::modeCreate | CFile::modeWrite);
            file.Write(bytes.data(), uint32_t(bytes.size()));
        }
        CFile file(path, CFile::modeRead);
        CArchive ar(&file, CArchive::load);
        EXPECT_THROW(ar.ReadObject(RUNTIME_CLASS(KNODE)), CArchiveException);
        // Objects which the failed read created and left without a holder are deleted here, before
        // the next image is loaded.
        KOBJ::PurgeFloating();
    }
}

TEST(KNode, StoresItsChildrenInOrder) {
    const std::string path = ::testing::TempDir() + "node.bin";
    {
        Tree tree;
        // Each of the three children gets a child of its own, so the reading side also proves that
        // deeper levels are stored.
        for (int i = 0; i < 3; ++i)
            tree.Child()->Attach(new KNODE, kAttachLastChild);
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        ar << static_cast<const CObject*>(tree.root.get());
        // The archive buffers its output; closing it writes the rest to the file before the file
        // is closed.
        ar.Close();
    }
    CFile file(path, CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    KPTR<KNODE> loaded(static_cast<KNODE*>(ar.ReadObject(RUNTIME_CLASS(KNODE))));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->ChildCount(), 3);
    for (KNODE* child = loaded->FirstChild(); child; child = child->Next()) {
        // Parent links must lead to the newly loaded node.
        EXPECT_EQ(child->Parent(), loaded.get());
        EXPECT_EQ(child->ChildCount(), 1);
    }
}

}  // namespace
}  // namespace fw::titler
