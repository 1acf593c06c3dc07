/*
 * Writes two time codes through a storing archive into a memory file, compares the raw bytes, then
 * loads them back; using an archive against its direction, or reading past its end, must throw
 * CArchiveException.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/foundation/timecode.h"
#include "platform/archive/archive.h"
#include "platform/system/file.h"

namespace fw {
namespace {

TEST(TimecodeArchive, OneLittleEndianWordAndTheDirectionChecked) {
    CMemFile file;
    {
        // The archive must end with this block, since closing it flushes its buffer into the file
        // read below.
        CArchive ar(&file, CArchive::store);
        Timecode one(-35);
        one.Serialize(ar);
        ar << Timecode(0x01020304);
        Timecode read_back;
        EXPECT_THROW(ar >> read_back, CArchiveException);
    }
    const std::vector<BYTE> bytes(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    // -35 is 0xFFFFFFDD, so its lowest byte DD comes first.
    EXPECT_EQ(bytes, (std::vector<BYTE>{0xDD, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01}));

    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    Timecode first, second;
    first.Serialize(ar);
    ar >> second;
    EXPECT_EQ(first.GetValue(), -35);
    EXPECT_EQ(second.GetValue(), 0x01020304);
    try {
        ar << first;
        ADD_FAILURE() << "storing into a loading archive";
    } catch (const CArchiveException& error) {
        EXPECT_EQ(error.m_cause, CArchiveException::readOnly);
    }
    Timecode past_the_end;
    EXPECT_THROW(ar >> past_the_end, CArchiveException);
}

}  // namespace
}  // namespace fw
