/*
 * Runs small test commands through the undoer and checks the counter they change, the stack counts
 * and the byte total. A command's Do writes what its Undo will need into an archive, and Serialize
 * stores the command itself, so a redo can run it after the executed object is gone. Subclasses
 * override one trait apiece to choose merging, minor steps or no undo at all. The counter is
 * global and outlives a test, so the fixture's constructor sets it back to zero.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/model/command.h"
#include "app/model/undoer.h"
#include "app/foundation/x_mem_file.h"
#include "model_fixture.h"
#include "platform/archive/archive.h"

namespace fw::test {

// A counter that commands change; the state every test command edits.
int g_value = 0;

// Sets the counter; its undo record is the value it found.
class SetValueCommand : public Command {
    DECLARE_SERIAL(SetValueCommand)

public:
    // The defaults let this serve as the default constructor, which creating the object from an
    // archive needs. The padding has no effect on the counter; it makes the stored command larger
    // by that many bytes.
    explicit SetValueCommand(int value = 0, int padding = 0) : _value(value), _padding(padding) {}
    // Loading has to mirror storing: value, padding count, then the filler bytes. The filler is
    // read and dropped so that the archive stands at the end of this object for whoever reads
    // next. A padding of 3 gives two LONGs and three bytes.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << static_cast<LONG>(_value) << static_cast<LONG>(_padding);
            for (int i = 0; i < _padding; ++i) ar << static_cast<BYTE>(0);
        } else {
            LONG value = 0, padding = 0;
            ar >> value >> padding;
            _value = value;
            _padding = padding;
            for (int i = 0; i < _padding; ++i) {
                BYTE b;
                ar >> b;
            }
        }
    }
    // The old value is recorded before it is overwritten. With the counter at 5, a command for 9
    // writes 5; in the other order it would write 9 and the undo would change nothing.
    void Do(CArchive& ar) override {
        ar << static_cast<LONG>(g_value);
        g_value = _value;
    }
    void Undo(CArchive& ar) override {
        LONG old = 0;
        ar >> old;
        g_value = old;
    }

private:
    int _value;
    int _padding;
};
IMPLEMENT_SERIAL(SetValueCommand, Command, VERSIONABLE_SCHEMA | 1)

// The same, in long runs that undo as one step.
class SeekValueCommand : public SetValueCommand {
    DECLARE_SERIAL(SeekValueCommand)

public:
    explicit SeekValueCommand(int value = 0) : SetValueCommand(value) {}
    // Lets a run of these share one undo entry. SetValueCommand does not override it, and its runs
    // stay separate entries.
    bool CanMerge() const override { return true; }
};
IMPLEMENT_SERIAL(SeekValueCommand, Command, VERSIONABLE_SCHEMA | 1)

class SelectValueCommand : public SetValueCommand {
    DECLARE_SERIAL(SelectValueCommand)

public:
    explicit SelectValueCommand(int value = 0) : SetValueCommand(value) {}
    bool IsMinorStep() const override { return true; }
};
IMPLEMENT_SERIAL(SelectValueCommand, Command, VERSIONABLE_SCHEMA | 1)

class TransportValueCommand : public SetValueCommand {
    DECLARE_SERIAL(TransportValueCommand)

public:
    explicit TransportValueCommand(int value = 0) : SetValueCommand(value) {}
    bool IsUndoable() const override { return false; }
};
IMPLEMENT_SERIAL(TransportValueCommand, Command, VERSIONABLE_SCHEMA | 1)

// Fails in the middle of its work.
class FailingCommand : public Command {
    DECLARE_SERIAL(FailingCommand)

public:
    // Throws before anything is written to the undo archive.
    void Do(CArchive&) override { throw std::runtime_error("disk gone"); }
};
IMPLEMENT_SERIAL(FailingCommand, Command, VERSIONABLE_SCHEMA | 1)

// Notes whether another thread could take the movie lock while its Undo ran.
class LockProbeCommand : public Command {
    DECLARE_SERIAL(LockProbeCommand)

public:
    // The probe's result is the undo record itself, so it reaches Undo through the archive.
    void Do(CArchive& ar) override { ar << static_cast<BYTE>(Probe()); }
    void Undo(CArchive& ar) override {
        BYTE during_do = 0;
        ar >> during_do;
        lock_free_in_do = during_do != 0;
        lock_free_in_undo = Probe();
    }
    // Tries the lock from a second thread because the mutex is recursive: the thread that holds it
    // could lock it again and would see it as free. The join comes before the result is read.
    static bool Probe() {
        bool free = false;
        std::thread([&] {
            std::recursive_mutex& lock = Movie::GetCurrent()->GetLock();
            free = lock.try_lock();
            if (free) lock.unlock();
        }).join();
        return free;
    }
    // Static because the executed temporary is gone by the time of the undo. Both flags start as
    // true, the value the test rejects, so an Undo that did not run cannot pass.
    static inline bool lock_free_in_do = true;
    static inline bool lock_free_in_undo = true;
};
IMPLEMENT_SERIAL(LockProbeCommand, Command, VERSIONABLE_SCHEMA | 1)

class CommandTest : public ModelTest {
protected:
    CommandTest() { g_value = 0; }
    Undoer& undoer = GetUndoer();
};

// A trailing "Command" is dropped and the rest is split before its capitals. A name that is
// nothing but the suffix becomes empty, and one without it is kept whole.
TEST(CommandName, DerivesFromTheClassName) {
    EXPECT_EQ(Command::NameFromClassName("SetMovieViewCommand"), "Set Movie View");
    EXPECT_EQ(Command::NameFromClassName("MovieSaveCommand"), "Movie Save");
    EXPECT_EQ(Command::NameFromClassName("Command"), "");
    EXPECT_EQ(Command::NameFromClassName("Select"), "Select");
    EXPECT_EQ(SetValueCommand().GetName(), "Set Value");
}

TEST_F(CommandTest, UndoAndRedoReplayTheRecordedState) {
    // The two steps record 0 and 5, which is what the two undos bring back. Both commands are
    // temporaries, so the redos work from their stored form.
    SetValueCommand(5).Execute();
    SetValueCommand(9).Execute();
    EXPECT_EQ(g_value, 9);
    undoer.OnUndo();
    EXPECT_EQ(g_value, 5);
    undoer.OnUndo();
    EXPECT_EQ(g_value, 0);
    EXPECT_FALSE(undoer.CanUndo());
    undoer.OnRedo();
    undoer.OnRedo();
    EXPECT_EQ(g_value, 9);
    // A new command after an undo drops what could have been redone.
    undoer.OnUndo();
    SetValueCommand(1).Execute();
    EXPECT_FALSE(undoer.CanRedo());
}

TEST_F(CommandTest, PushAndUndoabilityDecideWhatTheStacksKeep) {
    SetValueCommand(1).Execute();
    undoer.OnUndo();
    ASSERT_TRUE(undoer.CanRedo());
    // The first argument is the push: false runs the command without keeping a checkpoint. The
    // next command does ask to be pushed but is not undoable, so the redo entry outlives both.
    SetValueCommand(2).Execute(false, false);
    TransportValueCommand(3).Execute();
    EXPECT_EQ(g_value, 3);
    EXPECT_EQ(undoer.GetUndoCount(), 0u);
    EXPECT_TRUE(undoer.CanRedo()) << "only a pushed checkpoint clears the redo stack";
}

TEST_F(CommandTest, TheButtonsShowTheStacksAfterEveryStep) {
    SetValueCommand(1).Execute();
    EXPECT_TRUE(_view.undo_shown) << "the first edit can be undone at once";
    undoer.OnUndo();
    EXPECT_FALSE(_view.undo_shown);
    EXPECT_TRUE(_view.redo_shown);
    SetValueCommand(2).Execute();
    EXPECT_TRUE(_view.undo_shown);
    EXPECT_FALSE(_view.redo_shown) << "a new edit clears what could be redone";
}

TEST_F(CommandTest, MergingCommandsUndoAsOneRun) {
    for (int v = 1; v <= 5; ++v) SeekValueCommand(v * 10).Execute();
    EXPECT_EQ(undoer.GetUndoCount(), 1u);
    // The run set 10, 20, 30, 40 and 50. Its undo goes to the value before the first, and the redo
    // ends on the last.
    undoer.OnUndo();
    EXPECT_EQ(g_value, 0);
    undoer.OnRedo();
    EXPECT_EQ(g_value, 50);
    // Different classes, or a class that does not merge, stay apart.
    SetValueCommand(1).Execute();
    SetValueCommand(2).Execute();
    EXPECT_EQ(undoer.GetUndoCount(), 3u);
}

TEST_F(CommandTest, MinorStepsGoWithTheEditBelowThem) {
    SetValueCommand(1).Execute();     // insert
    SelectValueCommand(2).Execute();  // select
    SetValueCommand(3).Execute();     // split
    SelectValueCommand(4).Execute();  // select
    std::string name;
    // The counter went 1, 2, 3, 4. This undo takes back the selection (4 to 3) and the split (3 to
    // 2), then stops at the earlier selection, which waits for the insert below it.
    undoer.OnUndo();
    EXPECT_EQ(g_value, 2) << "the last selection and the split are taken back together";
    // The top entry is a selection, yet the name offered is that of the edit beneath it.
    ASSERT_TRUE(undoer.CanUndo(&name));
    EXPECT_EQ(name, "Set Value");
    undoer.OnRedo();
    EXPECT_EQ(g_value, 3);
    EXPECT_FALSE(undoer.CanRedo()) << "only a minor step is left to redo";
    undoer.OnUndo();
    // Takes the selection of 2 and the insert of 1 together, which empties the history.
    undoer.OnUndo();
    EXPECT_EQ(g_value, 0);
    SelectValueCommand(7).Execute();
    EXPECT_FALSE(undoer.CanUndo());
}

TEST_F(CommandTest, TheByteLimitDropsOldStepsAndAStepTooLargeIsNotKept) {
    SetValueCommand(1).Execute();
    const int32_t small = undoer.GetUndoBytes();
    ASSERT_GT(small, 28);
    // Two steps that fill the limit exactly are kept; one more pushes the oldest out.
    SetValueCommand(2, Undoer::kByteLimit - 2 * small).Execute();
    // The second step is small plus its padding, so limit minus small; with the first step's small
    // the sum is exactly the limit.
    EXPECT_EQ(undoer.GetUndoBytes(), Undoer::kByteLimit);
    EXPECT_EQ(undoer.GetUndoCount(), 2u);
    // Adding a third small step would make limit plus small, so the oldest goes and the total is
    // the limit again.
    SetValueCommand(3).Execute();
    EXPECT_EQ(undoer.GetUndoCount(), 2u);
    EXPECT_EQ(undoer.GetUndoBytes(), Undoer::kByteLimit);
    undoer.OnUndo();
    undoer.OnUndo();
    EXPECT_EQ(g_value, 1) << "the step that set 1 is gone";
    EXPECT_FALSE(undoer.CanUndo());
    undoer.OnRedo();
    undoer.OnRedo();
    // A step of the limit or more is not kept; the older steps are, and the next undo goes back
    // past it to the state before the step below it.
    const int32_t before = undoer.GetUndoBytes();
    // The padding alone equals the limit, so the whole step is larger. The top entry is still the
    // step that set 3, whose record is 2, and the next undo therefore takes the counter from 4 to
    // 2.
    SetValueCommand(4, Undoer::kByteLimit).Execute();
    EXPECT_EQ(g_value, 4);
    EXPECT_EQ(undoer.GetUndoCount(), 2u);
    EXPECT_EQ(undoer.GetUndoBytes(), before);
    undoer.OnUndo();
    EXPECT_EQ(g_value, 2);
    undoer.OnUndo();
    EXPECT_EQ(g_value, 1);
    EXPECT_FALSE(undoer.CanUndo());
}

TEST_F(CommandTest, CheckpointSizeCountsFileNameAndOverhead) {
    RefPtr<Checkpoint> checkpoint = new Checkpoint(false);
    {
        SetValueCommand command(1);
        CArchive ar(checkpoint->GetFile(), CArchive::store);
        ar.WriteObject(&command);
        // Closing flushes the archive into the checkpoint's file, whose length is read next.
        ar.Close();
    }
    const auto length = static_cast<int32_t>(checkpoint->GetMemFile()->GetLength());
    EXPECT_EQ(checkpoint->GetName(), "Set Value");
    // "Set Value" has 9 characters, and 28 is the fixed overhead of a checkpoint.
    EXPECT_EQ(checkpoint->GetSize(), length + 9 + 28);
}

TEST_F(CommandTest, AFailingCommandLeavesTheMovieUnlockedAndTheHistoryAlone) {
    SetValueCommand(1).Execute();
    // The exception has to pass through Execute to the caller, and the step must not be counted.
    EXPECT_THROW(FailingCommand().Execute(), std::runtime_error);
    EXPECT_EQ(undoer.GetUndoCount(), 1u);
    // Another thread can take the movie lock: nothing was left held.
    bool locked = false;
    std::thread([&] {
        locked = GetMovie().GetLock().try_lock();
        if (locked) GetMovie().GetLock().unlock();
    }).join();
    EXPECT_TRUE(locked);
}

TEST_F(CommandTest, DoAndUndoRunUnderTheMovieLock) {
    LockProbeCommand().Execute();
    undoer.OnUndo();
    EXPECT_FALSE(LockProbeCommand::lock_free_in_do);
    EXPECT_FALSE(LockProbeCommand::lock_free_in_undo);
    EXPECT_TRUE(LockProbeCommand::Probe()) << "and the lock is free afterwards";
}

TEST_F(CommandTest, UndoEntriesNameTheStep) {
    SetValueCommand(1).Execute();
    struct Recorder : CCmdUI {
        void Enable(BOOL on) override { enabled = on; }
        void SetText(const std::string& t) override { text = t; }
        bool enabled = false;
        std::string text;
    } entry;
    undoer.OnUpdateUndo(&entry);
    EXPECT_TRUE(entry.enabled);
    EXPECT_EQ(entry.text, "Undo Set Value\tCtrl+Z");
    undoer.OnUpdateRedo(&entry);
    EXPECT_FALSE(entry.enabled);
    // The tab and "Ctrl+Y" make the seven characters compared. The words before them are left
    // open, since nothing can be redone here.
    EXPECT_EQ(entry.text.substr(entry.text.size() - 7), "\tCtrl+Y");
}

}  // namespace fw::test
