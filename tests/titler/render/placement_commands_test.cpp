/*
 * Runs the tree, attach, detach and scale commands as language text on a small graphic and checks
 * the node links, the current node and the placed box they leave. The fixture registers the
 * commands, hooks its undoer and document into the globals the commands work through, and builds
 * the tree before a test starts. Run demands that a command raise no error and hands back its
 * object, while Error hands back the message, so a test can check a refusal and then the state it
 * left.
 */
#include <gtest/gtest.h>

#include <string>

#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/text_edit.h"
#include "titler/model/undoer.h"
#include "titler/render/placement_commands.h"

namespace fw::titler {
namespace {

// A graphic whose root holds the fields a and b; a holds c.
struct TreeCommands : ::testing::Test {
    // OnNewDocument runs before GetRoot so that the fields hang on the new graphic's root. The
    // root is made current at the end, which is where commands without a node then start.
    void SetUp() override {
        k_register_builtins();
        InstallGeometryHandlers();
        InstallModelCommands();
        InstallPlacementCommands();
        SetUndoer(&undoer);
        undoer.Enable();
        SetScreenBox(576, 4.0 / 3.0);
        document.OnNewDocument();
        SetActiveGraphicDoc(&document);
        root = document.GetRoot();
        root->Attach(a.get(), kAttachLastChild);
        root->Attach(b.get(), kAttachLastChild);
        a->Attach(c.get(), kAttachLastChild);
        document.SetCurrentNode(root);
    }
    // The undoer and the document are members and die after this, so the globals must let go of
    // them first.
    void TearDown() override {
        SetActiveGraphicDoc(nullptr);
        SetUndoer(nullptr);
    }
    // The value that carried the object ends with this call, so callers compare the pointer and do
    // not follow it.
    KOBJ* Run(const char* text) {
        std::string error;
        KVAL result = k_execute_safe(text, error);
        EXPECT_EQ(error, "") << text;
        return k_object_or_null(&result);
    }
    std::string Error(const char* text) {
        std::string error;
        k_execute_safe(text, error);
        return error;
    }

    UNDOER undoer;
    KGEN_DOC document;
    DNODE* root = nullptr;
    // These pointers keep the fields alive after a detach, so a test can still ask a for its
    // parent.
    KPTR<FIELD> a = new FIELD, b = new FIELD, c = new FIELD;
};

TEST_F(TreeCommands, TreeWalksToTheNextNodeOfItsKindAndMakesItCurrent) {
    struct Step { const char* command; DNODE* expected; };
    // The steps chain: each starts from the node the last one left current. A second right at b
    // finds no sibling and stays, while wrap=1 returns to a. next and previous walk depth first,
    // so next goes from the root to a and then to c. A type with no match, such as letter, leaves
    // the root current.
    const Step steps[] = {
        {"tree down", a.get()},          {"tree right", b.get()},
        {"tree right", b.get()},         {"tree right wrap=1", a.get()},
        {"tree down", c.get()},          {"tree home", root},
        {"tree up", root},               {"tree next", a.get()},
        {"tree next", c.get()},          {"tree previous", a.get()},
        {"tree z", b.get()},             {"tree a", a.get()},
        {"tree up", root},               {"tree down type=letter", root},
        {"tree next type=field", a.get()}, {"tree select node=@root", root},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(Run(step.command), step.expected) << step.command;
        EXPECT_EQ(document.CurrentNode(), step.expected) << step.command;
    }
    EXPECT_NE(Error("tree down node=(point 0 0)").find("Node required"), std::string::npos);
    EXPECT_EQ(document.CurrentNode(), root);
    EXPECT_NE(Run("tree node=(rectangle attach=0)"), nullptr);
    EXPECT_EQ(document.CurrentNode(), root) << "a node outside the graphic does not become its current node";
}

TEST_F(TreeCommands, AttachAddsUnderTheCursorNodeOrWrapsTheNodeGiven) {
    Run("$n = rectangle attach=0\nattach node=$n");
    KVAL n_value = k_execute("$n");
    auto* n = dynamic_cast<DNODE*>(k_object_or_null(&n_value));
    ASSERT_TRUE(n);
    EXPECT_EQ(root->LastChild(), n) << "the cursor node was the current node, the root";
    EXPECT_EQ(document.CursorNode(), root);

    EXPECT_NE(Error("attach node=$n").find("Attach failed: attaching attached node"), std::string::npos);
    EXPECT_NE(Error("attach node=@root attachnode=@root").find("Attach failed: can't attach node to itself"),
              std::string::npos);
    Run("$o = rectangle attach=0");
    EXPECT_NE(Error("attach node=(point 0 0)").find("Node required"), std::string::npos);
    // The refusal leaves $o free, which the next attach relies on.
    EXPECT_NE(Error("attach node=$o attachnode=(point 0 0)").find("Node required"), std::string::npos);
    Run("attach node=$o attachnode=$n");
    KVAL o_value = k_execute("$o");
    EXPECT_EQ(n->LastChild(), k_object_or_null(&o_value));

    Run("$m = rectangle attach=0\nattach node=$m attachnode=$n insert=1");
    KVAL m_value = k_execute("$m");
    auto* m = dynamic_cast<DNODE*>(k_object_or_null(&m_value));
    ASSERT_TRUE(m);
    EXPECT_EQ(root->LastChild(), m) << "m takes n's place";
    EXPECT_EQ(m->LastChild(), n);

    // An attach node of no document: nothing.
    Run("$free = rectangle attach=0\n$p = rectangle attach=0\nattach node=$p attachnode=$free");
    KVAL free_value = k_execute("$free");
    EXPECT_EQ(static_cast<DNODE*>(k_object_or_null(&free_value))->FirstChild(), nullptr);
    // The program's variables let go of the nodes, which share the identity transform.
    Run("$n = 0\n$o = 0\n$m = 0\n$free = 0\n$p = 0");
}

TEST_F(TreeCommands, DetachTakesTheNodeItsSubtreeOrItsChildren) {
    Run("detach node=(tree down node=@root) what=node");
    EXPECT_EQ(root->FirstChild(), c.get()) << "a's child takes its place";
    EXPECT_EQ(c->Next(), b.get());
    EXPECT_EQ(a->Parent(), nullptr);

    // c now stands first under the root, so tree down from the root finds it.
    c->Attach(new FIELD, kAttachLastChild);
    Run("detach node=(tree down node=@root) what=children");
    EXPECT_EQ(c->FirstChild(), nullptr);
    EXPECT_EQ(root->FirstChild(), c.get());

    c->Attach(new FIELD, kAttachLastChild);
    Run("detach node=(tree down node=@root)");
    EXPECT_EQ(root->FirstChild(), b.get());
    EXPECT_NE(c->FirstChild(), nullptr) << "the whole subtree leaves together";
    EXPECT_NE(Error("detach node=(point 0 0)").find("Node required"), std::string::npos);
    Run("detach");
}

// Scaling with a pinned corner through the language keeps that corner where it was, as one step
// that undo takes back.
TEST_F(TreeCommands, PinnedScaleKeepsItsCornerAndUndoesAsOneStep) {
    // The box is 100 wide and 80 high. Doubled about its south-west corner (-50, -40), it reaches
    // -50 + 200 = 150 on the right and -40 + 160 = 120 at the top.
    b->SetFbox(new FBOX(-50, 40, 50, -40));
    b->SetSelected(true);
    document.SetCurrentNode(b.get());
    document.RecountSelection();
    // Measured in world space, so the check holds whether the command changes the box or the
    // node's transform.
    const auto placed = [&] { return b->GetBox().Transform(b->GetGlobalMatrix()); };
    ASSERT_NO_THROW(k_execute_learned("scale 2 pin=sw"));
    DBOX box = placed();
    EXPECT_NEAR(-50, box.left, 1e-9);
    EXPECT_NEAR(-40, box.bottom, 1e-9);
    EXPECT_NEAR(150, box.right, 1e-9);
    EXPECT_NEAR(120, box.top, 1e-9);
    undoer.Undo();
    box = placed();
    EXPECT_NEAR(-50, box.left, 1e-9);
    EXPECT_NEAR(-40, box.bottom, 1e-9);
    EXPECT_NEAR(50, box.right, 1e-9);
    EXPECT_NEAR(40, box.top, 1e-9);
}

}  // namespace
}  // namespace fw::titler
