/*
 * Drives the adapters that present standard C++ streams as COM IStream objects, for reading, for
 * writing and for both. The tests keep every adapter on the stack beside the stream it points to,
 * so the reference count must never delete it. End of input, failure and unsupported calls all
 * come back as S_FALSE, which SUCCEEDED accepts, so callers have to compare with S_OK.
 */
#include "app/foundation/std_istream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace fw {
namespace {

TEST(StdIStream, AnswersOnlyForItselfAndIsNeverDeleted) {
    std::istringstream text("abc");
    StdIStreamInput stream(&text);
    // Starts as a non-null pointer, so a null after a refused query shows that the adapter cleared
    // it.
    void* object = &text;
    EXPECT_EQ(stream.QueryInterface(IID_IStream, &object), S_OK);
    EXPECT_EQ(object, static_cast<IStream*>(&stream));
    // The count starts at 0, and each successful query adds one.
    EXPECT_EQ(stream.GetRefCount(), 1u);
    EXPECT_EQ(stream.QueryInterface(IID_IUnknown, &object), S_OK);
    object = &text;
    // Refused although IStream derives from this interface: the adapter knows only the two
    // identifiers above.
    EXPECT_EQ(stream.QueryInterface(IID_ISequentialStream, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(stream.QueryInterface(IID_IStream, nullptr), E_POINTER);
    // Two queries succeeded and the refused ones added nothing, so the count goes from 2 to 1.
    EXPECT_EQ(stream.Release(), 1u);
    EXPECT_EQ(stream.Release(), 0u);
    // Still usable after the count reached 0.
    char buffer[4] = {};
    ULONG read = 0;
    EXPECT_EQ(stream.Read(buffer, 3, &read), S_OK);
    EXPECT_EQ(std::string(buffer, read), "abc");
}

TEST(StdIStream, ReadsUntilTheEnd) {
    std::istringstream text(std::string(30, 'x'));
    StdIStreamInput stream(&text);
    char buffer[100];
    ULONG read = 99;
    // Fewer bytes than asked for is still S_OK; only a read that gets nothing answers S_FALSE.
    EXPECT_EQ(stream.Read(buffer, 100, &read), S_OK);
    EXPECT_EQ(read, 30u);
    EXPECT_EQ(stream.Read(buffer, 100, &read), S_FALSE);
    EXPECT_EQ(read, 0u);
    // The count pointer may be null.
    EXPECT_EQ(stream.Read(buffer, 100, nullptr), S_FALSE);
    EXPECT_EQ(stream.Write("x", 1, nullptr), S_FALSE) << "an input adapter does not write";
}

TEST(StdIStream, WritesAndReportsAFailedStream) {
    std::ostringstream out;
    StdIStreamOutput stream(&out);
    ULONG written = 99;
    EXPECT_EQ(stream.Write("hello", 5, &written), S_OK);
    EXPECT_EQ(written, 5u);
    // Writing nothing succeeds and sets the count to 0 instead of leaving the earlier 5.
    EXPECT_EQ(stream.Write("", 0, &written), S_OK);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(stream.Commit(0), S_OK);
    EXPECT_EQ(out.str(), "hello");

    // Puts the target into a failed state by hand, so the next write is refused and must report 0
    // bytes.
    out.setstate(std::ios::failbit);
    EXPECT_EQ(stream.Write("more", 4, &written), S_FALSE);
    EXPECT_EQ(written, 0u);
}

TEST(StdIStream, BothWaysAndNothingElse) {
    std::stringstream both;
    StdIStreamIO stream(&both);
    EXPECT_EQ(stream.Write("round trip", 10, nullptr), S_OK);
    char buffer[16];
    ULONG read = 0;
    EXPECT_EQ(stream.Read(buffer, sizeof buffer, &read), S_OK);
    EXPECT_EQ(std::string(buffer, read), "round trip");

    // The outputs get known values first, to show that a refused call leaves the position
    // untouched.
    ULARGE_INTEGER position;
    position.QuadPart = 1234;
    LARGE_INTEGER move;
    move.QuadPart = 0;
    EXPECT_EQ(stream.Seek(move, STREAM_SEEK_SET, &position), S_FALSE);
    EXPECT_EQ(position.QuadPart, 1234u);
    STATSTG stat{};
    EXPECT_EQ(stream.Stat(&stat, STATFLAG_NONAME), S_FALSE);
    IStream* clone = nullptr;
    EXPECT_EQ(stream.Clone(&clone), S_FALSE);
    EXPECT_EQ(clone, nullptr);
}

}  // namespace
}  // namespace fw
