/*
 * Tests how metadata for a stretch of a source file is found, either among the records the manager
 * holds or in a motion file whose name depends on the source, from which a found chunk becomes a
 * new record. The fixture makes a source of known size, and the helpers build motion files byte by
 * byte, so that tests can place matching, decoy and damaged chunks. Other tests pass the manager
 * through an archive and back, use it from several threads, and start the graphs on a missing
 * file.
 */
#include "app/graph/analysis/metadata.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <utility>

#include "../../model/archive_round_trip.h"
#include "../../model/model_fixture.h"
#include "app/graph/analysis/scene_detector_graph.h"
#include "platform/archive/archive.h"
#include "platform/archive/variant_archive.h"

namespace fw::test {
namespace {

// The two kinds differ in their last digit alone, so comparing just the leading fields would
// confuse them.
constexpr GUID kMotion = MakeGuid("{1E5C0A11-0000-4000-8000-000000000001}");
constexpr GUID kOtherKind = MakeGuid("{1E5C0A11-0000-4000-8000-000000000002}");

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void PutInt(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// Writes 16 bytes: the three leading fields low byte first, then the last eight in the order they
// are stored.
void PutGuid(std::vector<uint8_t>& bytes, const GUID& guid) {
    PutInt(bytes, guid.Data1);
    bytes.push_back(uint8_t(guid.Data2));
    bytes.push_back(uint8_t(guid.Data2 >> 8));
    bytes.push_back(uint8_t(guid.Data3));
    bytes.push_back(uint8_t(guid.Data3 >> 8));
    bytes.insert(bytes.end(), guid.Data4, guid.Data4 + 8);
}

// One chunk: the 36-byte header and its payload; the sizes may be overridden to damage it.
std::vector<uint8_t> Chunk(const GUID& kind, int32_t first, const std::string& payload, int64_t size = -1,
                           int64_t offset = 36) {
    // The fields lie at byte 0 (zero), 4 (kind), 20 (size), 24 (payload offset), 28 (first frame)
    // and 32 (the fixed 10). A negative size asks for the true one, so "five!" gives 36 + 5 = 41,
    // while an explicit 0 is written as it is.
    std::vector<uint8_t> bytes;
    PutInt(bytes, 0);
    PutGuid(bytes, kind);
    PutInt(bytes, uint32_t(size < 0 ? 36 + payload.size() : size));
    PutInt(bytes, uint32_t(offset));
    PutInt(bytes, uint32_t(first));
    PutInt(bytes, 10);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

class MetadataTest : public ModelTest {
protected:
    MetadataTest() {
        _source = HomePath("clip.avi");
        // The length matters: the checksum test starts its sum from 1234. The temporary stream
        // closes at the end of the statement, so the file is complete before a test uses it.
        std::ofstream(_source, std::ios::binary) << std::string(1234, 'x');
    }

    // The file name contains a checksum of the source's size and path, so the source must exist
    // and stay unchanged between this call and the lookup. A second call replaces the earlier
    // chunks, and the stream closes on return.
    void WriteMotionFile(const std::vector<std::vector<uint8_t>>& chunks) {
        std::ofstream file(MetadataManager::MotionFileName(_source), std::ios::binary);
        for (const auto& chunk : chunks)
            file.write(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    }

    MetadataManager _manager;
    std::string _source;
};

TEST_F(MetadataTest, TheChecksumAddsTheFileSizeAndThePathsSignedBytes) {
    uint32_t sum = 1234;
    for (char c : _source)
        sum += uint32_t(int32_t(static_cast<signed char>(c)));
    EXPECT_EQ(MetadataManager::MotionFileChecksum(_source), sum);

    const std::string missing = "/no/such/cl\xC3\xA9.avi";  // bytes above 127 count as negative
    // A file that cannot be found counts as size -1, not 0. The sum wraps at 32 bits, so the bytes
    // C3 and A9 lower it by 61 and 87.
    uint32_t missing_sum = 0xFFFFFFFFu;
    for (char c : missing)
        missing_sum += uint32_t(int32_t(static_cast<signed char>(c)));
    EXPECT_EQ(MetadataManager::MotionFileChecksum(missing), missing_sum);

    char hex[16];
    snprintf(hex, sizeof hex, "%08X", sum);
    EXPECT_NE(MetadataManager::MotionFileName(_source).find(std::string("clip.avi") + hex),
              std::string::npos);
}

TEST_F(MetadataTest, AChunkIsFoundByStepping) {
    // Each decoy shares one property with the target: the first has its start frame, the second
    // its kind. Their sizes are 46 and 41 bytes, so the search must step to byte 87 to reach the
    // match.
    WriteMotionFile(
        {Chunk(kOtherKind, 5, "other kind"), Chunk(kMotion, 7, "seven"), Chunk(kMotion, 5, "five!")});
    MetadataRecord record;
    record.kind = kMotion;
    record.startFrame = 5;
    record.frameCount = 10;
    ASSERT_TRUE(_manager.ReadMotionFile(_source, record));
    EXPECT_EQ(record.dataSize, 5);
    EXPECT_EQ(std::string(record.data.begin(), record.data.end()), "five!");

    // No chunk starts at frame 6, and overlapping frames do not make a match.
    record.startFrame = 6;
    EXPECT_FALSE(_manager.ReadMotionFile(_source, record));
}

TEST_F(MetadataTest, DamagedChunkSizesEndTheSearchInsideTheFile) {
    struct Case {
        const char* name;
        int64_t size, offset;
    };
    // The undamaged chunk would be 41 bytes long with its payload at 36. Each case breaks one of
    // these: a size of 20 is shorter than the header, an offset of 100 lies beyond the chunk, and
    // an offset of 4 points back into the header.
    for (const Case& c :
         {Case{"zero size", 0, 36}, Case{"past the end", 1 << 30, 36}, Case{"short size", 20, 36},
          Case{"offset past the chunk", 41, 100}, Case{"offset inside the header", 41, 4}}) {
        SCOPED_TRACE(c.name);
        WriteMotionFile({Chunk(kMotion, 5, "abcde", c.size, c.offset)});
        MetadataRecord record;
        record.kind = kMotion;
        record.startFrame = 5;
        EXPECT_FALSE(_manager.ReadMotionFile(_source, record));
        EXPECT_TRUE(record.data.empty());
    }
}

TEST_F(MetadataTest, ARangeInsideAStoredRecordIsServedByIt) {
    auto* record = new MetadataRecord;
    record->kind = kMotion;
    record->sourcePath = _source;
    record->startFrame = 10;
    record->frameCount = 20;
    _manager.AddRecord(record);

    // The record covers frames 10 to 29. The lookups return the stored pointer itself, not a copy,
    // and a request for 15 to 19 gets the whole record.
    EXPECT_EQ(_manager.FindOrLoad(_source, kMotion, 10, 20, nullptr), record);
    EXPECT_EQ(_manager.FindOrLoad(_source, kMotion, 15, 5, nullptr), record);
    // One frame past its end, another kind or another file: only a motion file could serve them.
    EXPECT_EQ(_manager.FindOrLoad(_source, kMotion, 15, 16, nullptr), nullptr);
    EXPECT_EQ(_manager.FindOrLoad(_source, kOtherKind, 10, 5, nullptr), nullptr);
    EXPECT_EQ(_manager.FindOrLoad(HomePath("other.avi"), kMotion, 10, 5, nullptr), nullptr);

    // The request that failed above now succeeds from the file. The loaded record joins the first
    // one, so repeating the request yields the same pointer.
    WriteMotionFile({Chunk(kMotion, 15, "loaded")});
    MetadataRecord* loaded = _manager.FindOrLoad(_source, kMotion, 15, 16, nullptr);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->dataSize, 6);
    EXPECT_EQ(_manager.Count(), 2);
    EXPECT_EQ(_manager.FindOrLoad(_source, kMotion, 15, 16, nullptr), loaded);
}

TEST_F(MetadataTest, ParametersDecideBetweenRecordsOfOneRange) {
    auto* with = new MetadataRecord;
    with->kind = kMotion;
    with->sourcePath = _source;
    with->frameCount = 10;
    with->params = std::make_unique<std::vector<COleVariant>>(std::vector<COleVariant>{COleVariant(LONG(3))});
    _manager.AddRecord(with);

    const std::vector<COleVariant> same{COleVariant(LONG(3))};
    const std::vector<COleVariant> other{COleVariant(LONG(4))};
    // Values decide between lists of equal length: {4} does not match the stored {3}. A list of
    // another length is still served, so {4, 5} finds the record, but passing no list at all does
    // not.
    const std::vector<COleVariant> longer{COleVariant(LONG(4)), COleVariant(LONG(5))};
    EXPECT_EQ(_manager.FindOrLoad(_source, kMotion, 0, 10, &same), with);
    EXPECT_EQ(_manager.FindOrLoad(_source, kMotion, 0, 10, &other), nullptr);
    EXPECT_EQ(_manager.FindOrLoad(_source, kMotion, 0, 10, &longer), with);
    EXPECT_EQ(_manager.FindOrLoad(_source, kMotion, 0, 10, nullptr), nullptr);
}

std::vector<uint8_t> Store(MetadataManager& manager) {
    return StoredBytes([&](CArchive& ar) { manager.Serialize(ar); });
}

// Takes the bytes by value, so a caller can load the same buffer again after this copy is moved
// away.
void Load(MetadataManager& manager, std::vector<uint8_t> bytes) {
    ReadBytes(std::move(bytes), [&](CArchive& ar) { manager.Serialize(ar); });
}

TEST_F(MetadataTest, TheMovieKeepsOnlyTheRecordsItUses) {
    // An empty manager still stores its count, as four zero bytes.
    EXPECT_EQ(Store(_manager), (std::vector<uint8_t>{0, 0, 0, 0}));

    auto* used = new MetadataRecord;
    used->kind = kMotion;
    used->sourcePath = _source;
    used->startFrame = 3;
    used->frameCount = 9;
    used->data = {1, 2, 3};
    used->dataSize = 3;
    used->params = std::make_unique<std::vector<COleVariant>>(std::vector<COleVariant>{COleVariant(LONG(7))});
    used->used = true;
    _manager.AddRecord(used);
    // This record is not marked as used, so it must be missing from the stored bytes. The one
    // added to the target below must go too, because loading replaces what was there; a count of 1
    // proves both.
    _manager.AddRecord(new MetadataRecord);

    MetadataManager loaded;
    loaded.AddRecord(new MetadataRecord);
    Load(loaded, Store(_manager));
    ASSERT_EQ(loaded.Count(), 1);
    MetadataRecord* back = loaded.FindOrLoad(_source, kMotion, 3, 9, &*used->params);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->data, used->data);
    EXPECT_EQ(back->dataSize, 3);
    // The test never sets an id, yet the loaded record must have one.
    EXPECT_NE(back->recordId, GUID{});
}

TEST_F(MetadataTest, ADamagedDataSizeFailsAsAnArchiveError) {
    auto* record = new MetadataRecord;
    record->sourcePath = _source;
    record->data = {1, 2, 3, 4};
    record->used = true;
    _manager.AddRecord(record);
    std::vector<uint8_t> bytes = Store(_manager);
    // Count, kind, first frame and count come before the size.
    const size_t size_at = 4 + 16 + 4 + 4;
    // The first size is far larger than the archive, and the second is negative when read as a
    // signed 32-bit number. Both must end in the archive's own exception rather than a failed
    // allocation.
    for (const uint32_t size : {0x7FFFFFF0u, 0x80000000u}) {
        for (int i = 0; i < 4; ++i)
            bytes[size_at + i] = uint8_t(size >> (8 * i));
        MetadataManager loaded;
        EXPECT_THROW(Load(loaded, bytes), CArchiveException);
    }
}

TEST_F(MetadataTest, RecordsCanBeAddedAndLookedUpFromSeveralThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 500; ++i) {
                auto* record = new MetadataRecord;
                record->kind = kMotion;
                record->sourcePath = _source;
                // Each thread has its own range of frames, such as 2000 to 2499 for thread 2, so a
                // lookup can match no record but the one just added, even while the others are
                // adding theirs.
                record->startFrame = t * 1000 + i;
                record->frameCount = 1;
                _manager.AddRecord(record);
                EXPECT_EQ(_manager.FindOrLoad(_source, kMotion, t * 1000 + i, 1, nullptr), record);
            }
        });
    }
    // Joining first makes the count final: 4 threads with 500 records each.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(_manager.Count(), 2000);
}

TEST_F(MetadataTest, AGraphThatCannotBeBuiltIsNotRun) {
    RefPtr<Clip> clip = MakeClip(asset_type::kVideo, 0, 50, 0, HomePath("missing.avi"));
    MetadataCalculator calculator;
    calculator.SetMetadataKind(kMotion, 1);
    EXPECT_TRUE(calculator.IsMetadataKind(kMotion));
    EXPECT_TRUE(FAILED(calculator.Start(clip.Get())));
    EXPECT_FALSE(calculator.IsRunning());
    EXPECT_EQ(calculator.GetFramesDone(), 0);

    // The calculator returns its failure from Start, whereas here it is read through Failed()
    // after Run.
    SceneDetectorGraph scenes(HomePath("missing.avi"), 1);
    scenes.Run(nullptr);
    EXPECT_TRUE(scenes.Failed());
    EXPECT_TRUE(scenes.GetCuts().empty());
}

}  // namespace
}  // namespace fw::test
