/*
 * Checks the life of reference-counted objects: how heap objects begin as orphans and are adopted
 * by a RefPtr, how locals and members are told apart from them, and how objects are cloned,
 * archived and cleaned up. The tests watch three things together: the reference count, the
 * per-class count of live objects, and the trace text. An orphan is missing from the class count
 * but is named in the trace when orphans are deleted, so a leak test needs both. The list iterator
 * over such references is tested at the end.
 */
#include "app/foundation/ref_object.h"

#include <gtest/gtest.h>

#include <list>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/foundation/list_iterator.h"
#include "platform/system/file.h"
#include "trace_capture.h"

namespace fw {

// A model object of the tests: serialisable, with a number and a reference to another object.
class Sample : public RefObject {
    // Lets the archive create a Sample from the class name it reads, for which the default
    // constructor is needed.
    DECLARE_SERIAL(Sample)
    FW_DECLARE_MEMCLASS()

public:
    Sample() = default;
    explicit Sample(LONG number) : number(number) {}
    // Copies the number and shares the link: the clone refers to the same linked object, not to a
    // copy of it.
    Sample* Clone() const override { return new Sample(*this); }
    // Both directions must handle the fields in the same order, number first and link second. The
    // link is serialised by one call that serves storing and loading alike.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << number;
        } else {
            ar >> number;
        }
        SerializeRefPtr(ar, link);
    }

    LONG number = 0;
    RefPtr<Sample> link;
};
// The schema number is stored with the class record, so it has to be raised when the layout in
// Serialize changes.
IMPLEMENT_SERIAL(Sample, RefObject, VERSIONABLE_SCHEMA | 1)
FW_IMPLEMENT_MEMCLASS(Sample, "Sample")

// Holds a RefObject as a member, as the model's composite objects do.
struct Holder {
    Sample member{7};
};

namespace {

TEST(RefObject, AHeapObjectIsAnOrphanUntilAdopted) {
    // Counts are compared with this starting value, so objects alive from elsewhere do not disturb
    // the test.
    const int32_t live = Sample::class_info.GetCount();
    Sample* sample = new Sample(1);
    EXPECT_TRUE(sample->IsOrphan());
    EXPECT_TRUE(sample->IsCounted());
    EXPECT_EQ(sample->GetRefCount(), 1);
    EXPECT_EQ(Sample::class_info.GetCount(), live) << "an orphan is not counted yet";
    {
        // A new object already has a count of 1. Adoption takes that reference over without adding
        // one, so the count is still 1 here and reaches 2 only with the second holder.
        RefPtr<Sample> held(sample);
        EXPECT_FALSE(sample->IsOrphan());
        EXPECT_EQ(sample->GetRefCount(), 1);
        EXPECT_EQ(Sample::class_info.GetCount(), live + 1);
        RefPtr<Sample> same = held;
        same = held;  // the same object again: nothing changes
        // Assigning a holder to itself must not release the object first, since with a single
        // holder that would delete it.
        held = held;
        EXPECT_EQ(sample->GetRefCount(), 2);
        EXPECT_EQ(sample->AddRef(), 3);
        EXPECT_EQ(sample->Release(), 2);
    }
    EXPECT_EQ(Sample::class_info.GetCount(), live) << "the last release deleted it";
}

TEST(RefObject, MembersAndLocalsHoldThemselves) {
    test::TraceCapture trace;
    {
        Sample local(3);
        Holder holder;
        auto* on_heap = new Holder;  // not a RefObject itself: its member is not a heap object
        for (Sample* sample : {&local, &holder.member, &on_heap->member}) {
            EXPECT_FALSE(sample->IsOrphan());
            EXPECT_FALSE(sample->IsCounted());
            EXPECT_EQ(sample->GetRefCount(), 1);
            // These objects are not orphans, so a RefPtr adds a reference to the one they hold on
            // themselves. It gives it back at the end of each turn: 1, 2, 1.
            RefPtr<Sample> borrowed(sample);
            EXPECT_EQ(sample->GetRefCount(), 2);
        }
        EXPECT_EQ(local.Release(), 0) << "the count may reach 0...";
        // Brings the count back to 1, the state in which a local can be destroyed without a
        // report. The empty trace at the end depends on it.
        EXPECT_EQ(local.AddRef(), 1) << "...but a local is never deleted by Release";
        delete on_heap;
    }
    EXPECT_EQ(trace.Text(), "");
}

TEST(RefObject, DestroyingAReferencedObjectIsReported) {
    test::TraceCapture trace;
    Sample* sample = new Sample;
    RefPtr<Sample> held(sample);
    // Detach lets go of the pointer without releasing it, so the adopted object keeps its count of
    // 1 while nobody holds it.
    held.Detach();
    delete sample;
    {
        Sample local;
        // The count is now 2, but the report says 1: a local's reference to itself is not counted
        // as an outside one.
        local.AddRef();
    }
    EXPECT_EQ(trace.Text(),
              "RefObject: destroying object with 1 references\n"
              "RefObject: destroying object with 1 references\n");
}

TEST(RefObject, AFailedConstructionLeavesNothingBehind) {
    struct Failing : RefObject {
        explicit Failing(bool fail) {
            if (fail) throw std::runtime_error("refused");
        }
    };
    struct Argument {
        explicit Argument(bool fail) {
            if (fail) throw std::runtime_error("no argument");
        }
    };
    struct TakesArgument : RefObject {
        explicit TakesArgument(const Argument&) {}
    };
    test::TraceCapture trace;
    // The base is already built when the constructor throws, so it is destroyed again and must
    // leave the orphan list.
    EXPECT_THROW(new Failing(true), std::runtime_error);
    // The argument may be made after the block: the note of the block must go with it.
    EXPECT_THROW(new TakesArgument(Argument(true)), std::runtime_error);
    // If a note of the failed allocation were left over, this local would be taken for the heap
    // object it announced.
    Sample local;
    EXPECT_FALSE(local.IsCounted());
    RefPtr<Failing> fine(new Failing(false));
    EXPECT_EQ(fine->GetRefCount(), 1);
    // Deleting an orphan directly takes it off the list; the exit walk must not meet it.
    delete new Sample;
    RefObject::DeleteOrphans();
    // None of the failed or deleted objects may still be on the list; the walk would otherwise
    // name them here.
    EXPECT_EQ(trace.Count("Deleting orphan"), 0);
}

TEST(RefObject, ClonesAreNewOrphans) {
    test::TraceCapture trace;
    RefPtr<Sample> original(new Sample(5));
    RefPtr<Sample> copy(original->Clone());
    EXPECT_NE(copy.Get(), original.Get());
    EXPECT_EQ(copy->number, 5);
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_TRUE(copy->IsCounted());
    // The temporary is gone after this line, while its clone lives on as an orphan until it is
    // adopted below and deleted with that holder.
    RefObject* plain = RefObject().Clone();
    EXPECT_TRUE(plain->IsOrphan());
    EXPECT_EQ(plain->GetRefCount(), 1);
    RefPtr<RefObject> adopt(plain);
    // One copy comes from each of the two Clone calls. Handing objects to a RefPtr copies none.
    EXPECT_EQ(trace.Count("RefObject copy constructor invoked\n"), 2);
}

TEST(RefObject, NestedAndDeepConstructionIsSorted) {
    // Deeper than any fixed stack: a chain of 50 objects, each made while making the one before.
    struct Chain : RefObject {
        explicit Chain(int depth) : next(depth > 0 ? new Chain(depth - 1) : nullptr) {}
        RefPtr<Chain> next;
    };
    RefPtr<Chain> chain(new Chain(50));
    int length = 0;
    // Walks with plain pointers, so the counts checked inside the loop are not raised by the walk
    // itself.
    for (Chain* link = chain; link != nullptr; link = link->next) {
        EXPECT_TRUE(link->IsCounted());
        EXPECT_FALSE(link->IsOrphan());
        EXPECT_EQ(link->GetRefCount(), 1);
        ++length;
    }
    // The depths run from 50 down to 0, which makes 51 objects.
    EXPECT_EQ(length, 51);
    // A local made afterwards is not mistaken for a heap object.
    Sample local;
    EXPECT_FALSE(local.IsCounted());
}

// Four threads make 2000 objects each. Heap notes of one thread must not affect a local of
// another, and the reference count must bear changes from several threads at once.
TEST(RefObject, ThreadsMakeAndAdoptObjectsAtOnce) {
    const int32_t live = Sample::class_info.GetCount();
    std::vector<std::thread> threads;
    RefPtr<Sample> shared(new Sample);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&shared] {
            for (int i = 0; i < 2000; ++i) {
                RefPtr<Sample> made(new Sample(i));
                // All threads add and release references to this one object. A lost update would
                // leave a final count other than 1.
                made->link = shared;
                Sample local;
                ASSERT_FALSE(local.IsCounted());
                ASSERT_EQ(made->GetRefCount(), 1);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(shared->GetRefCount(), 1);
    // The starting count was taken before this object was made, so it has to go before the
    // comparison.
    shared = nullptr;
    EXPECT_EQ(Sample::class_info.GetCount(), live);
}

// What a user sees at exit: an object that nobody adopted is named and deleted.
TEST(RefObject, UnadoptedObjectsAreDeletedAtExit) {
    test::TraceCapture trace;
    struct Watched : RefObject {
        explicit Watched(bool* gone) : gone(gone) {}
        ~Watched() override { *gone = true; }
        // Points to a flag outside the object, so the flag can still be read after the object has
        // been deleted.
        bool* gone;
    };
    bool gone = false;
    new Watched(&gone);
    RefPtr<Sample> kept(new Sample);
    RefObject::DeleteOrphans();
    EXPECT_TRUE(gone);
    EXPECT_EQ(trace.Count("Deleting orphan "), 1);
    // Looks for the end of the name only, because a local class may be reported with the scopes
    // around it.
    EXPECT_NE(trace.Text().find("Watched\n"), std::string::npos) << trace.Text();
    EXPECT_EQ(kept->GetRefCount(), 1) << "adopted objects are left alone";
}

std::vector<BYTE> Store(std::list<RefPtr<Sample>>& list) {
    CMemFile file;
    {
        // The archive lives in an inner block because its destructor writes out what is still
        // buffered. Reading the file's bytes before that could miss the end.
        CArchive ar(&file, CArchive::store);
        SerializeRefList(ar, list);
    }
    const auto* bytes = file.GetBuffer();
    // The buffer belongs to the file object and goes with it, so the bytes are copied out.
    return std::vector<BYTE>(bytes, bytes + file.GetLength());
}

// The file reads directly from the parameter, which therefore has to live until loading ends.
// Taking it by value also lets callers pass a shortened copy.
std::list<RefPtr<Sample>> Load(std::vector<BYTE> bytes) {
    CMemFile file(bytes.data(), static_cast<uint32_t>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    std::list<RefPtr<Sample>> list;
    SerializeRefList(ar, list);
    return list;
}

TEST(RefObject, ListsOfReferencesGoThroughTheArchive) {
    std::list<RefPtr<Sample>> clips;
    for (LONG n : {10, 20, 30}) clips.push_back(RefPtr<Sample>(new Sample(n)));
    // The third object is written in full inside the first, as its link. When the list reaches it
    // again, the archive stores a reference to the object already written.
    clips.front()->link = clips.back();  // the third clip is referenced twice
    const auto bytes = Store(clips);
    // A count word of 3, then a new class record for the first object.
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 0xFF);
    EXPECT_EQ(bytes[3], 0xFF);

    const auto loaded = Load(bytes);
    ASSERT_EQ(loaded.size(), 3u);
    std::vector<LONG> numbers;
    for (const auto& clip : loaded) {
        EXPECT_FALSE(clip->IsOrphan());
        numbers.push_back(clip->number);
    }
    EXPECT_EQ(numbers, (std::vector<LONG>{10, 20, 30}));
    EXPECT_EQ(loaded.front()->link.Get(), loaded.back().Get()) << "read once";
    // One reference comes from the list and one from the first clip's link; the archive must not
    // keep one of its own.
    EXPECT_EQ(loaded.back()->GetRefCount(), 2) << "held twice";
    EXPECT_EQ(loaded.front()->GetRefCount(), 1);
}

TEST(RefObject, AnObjectOfTheWrongClassIsRefused) {
    // A plain RefObject where a Sample is expected.
    std::list<RefPtr<RefObject>> plain{RefPtr<RefObject>(new RefObject)};
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        SerializeRefList(ar, plain);
    }
    std::vector<BYTE> bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    EXPECT_THROW(Load(bytes), CArchiveException);
    // Without its last byte the data must still end in an archive exception.
    bytes.resize(bytes.size() - 1);
    EXPECT_THROW(Load(bytes), CArchiveException);
}

TEST(RefObject, AFailedLoadLeavesNoOrphanBehind) {
    // Clears orphans of earlier tests, so that the count at the end speaks for this test alone.
    RefObject::DeleteOrphans();
    const int32_t live = Sample::class_info.GetCount();
    std::vector<BYTE> bytes;
    {
        std::list<RefPtr<Sample>> clips{RefPtr<Sample>(new Sample(1)), RefPtr<Sample>(new Sample(2))};
        // The linked object is stored inside the first one, so some of the cuts below fall in the
        // middle of a nested load.
        clips.front()->link = RefPtr<Sample>(new Sample(3));
        bytes = Store(clips);
    }
    // Tries every shortened length from 0 up to one byte less than the whole. Wherever the data
    // breaks off, loading must throw and release what it had already made.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_THROW(Load(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length))),
                     CArchiveException);
    }
    test::TraceCapture trace;
    RefObject::DeleteOrphans();
    EXPECT_EQ(trace.Count("Deleting orphan "), 0);
    // Completes the orphan check above: an object that was adopted but never released would not be
    // listed as an orphan, but would raise this count.
    EXPECT_EQ(Sample::class_info.GetCount(), live);
}

TEST(CListIterator, WalksBothWays) {
    RefPtr<Sample> a(new Sample(1)), b(new Sample(2)), c(new Sample(3));
    std::list<RefPtr<Sample>> list{a, b, c};
    CListIterator<std::list<RefPtr<Sample>>, Sample> it(list);
    EXPECT_EQ(it.Current(), a.Get()) << "a new iterator stands on the first element";
    EXPECT_EQ(it.First(), a.Get());
    EXPECT_EQ(it.Next(), b.Get());
    EXPECT_EQ(it.Prev(), a.Get());
    // Turning round moves exactly one element from the current one; none is repeated or skipped.
    EXPECT_EQ(it.Next(), b.Get());
    EXPECT_EQ(it.GetIndex(), 1);
    EXPECT_EQ(it.Next(), c.Get());
    // Stepping past the end leaves the iterator without a current element, and Last puts it back
    // on the list.
    EXPECT_EQ(it.Next(), nullptr);
    EXPECT_EQ(it.Current(), nullptr);
    EXPECT_EQ(it.Last(), c.Get());
    EXPECT_EQ(it.GetIndex(), 2);
    EXPECT_EQ(it.Prev(), b.Get());
    EXPECT_EQ(it.Next(), c.Get());
    EXPECT_EQ(it.Prev(), b.Get());
    EXPECT_EQ(it.Prev(), a.Get());
    EXPECT_EQ(it.GetIndex(), 0);
    EXPECT_EQ(it.Prev(), nullptr);

    // The iterator also takes lists of plain pointers. On an empty list every move answers
    // nullptr.
    std::list<Sample*> empty;
    CListIterator<std::list<Sample*>, Sample> none(empty);
    EXPECT_EQ(none.First(), nullptr);
    EXPECT_EQ(none.Next(), nullptr);
    EXPECT_EQ(none.Last(), nullptr);
    EXPECT_EQ(none.Prev(), nullptr);
    EXPECT_EQ(none.Current(), nullptr);
}

}  // namespace
}  // namespace fw
