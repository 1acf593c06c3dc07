/*
 * Checks the archive's byte format and its failures by setting hand-written bytes against what it
 * reads and writes. Tests build records with Bytes, turn them into objects with Load or get bytes
 * from objects with Store, and LoadFailure reduces a failing load to its cause. The expected bytes
 * depend on the archive numbering classes and objects in one sequence as they first appear.
 * Several tests reset g_live_objects and compare it afterwards, so a leak or a double delete shows
 * as a non-zero count.
 */
#include "platform/archive/archive.h"

#include <gtest/gtest.h>

#include <memory>

#include "archive_fixtures.h"
#include "platform/archive/variant_archive.h"
#include "platform/system/file.h"

namespace fw::test {
namespace {

// Archive bytes written out by hand, field by field.
struct Bytes {
    std::vector<BYTE> v;
    Bytes& b(BYTE x) {
        v.push_back(x);
        return *this;
    }
    // Low byte first, so 0x8003 becomes 03 80; the other multi-byte fields are built from this
    // one, which keeps the expected bytes little-endian on any host.
    Bytes& w(WORD x) { return b(static_cast<BYTE>(x)).b(static_cast<BYTE>(x >> 8)); }
    Bytes& d(DWORD x) { return w(static_cast<WORD>(x)).w(static_cast<WORD>(x >> 16)); }
    Bytes& chars(std::string_view s) {
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& wide(std::u16string_view s) {
        for (char16_t c : s)
            w(c);
        return *this;
    }
    // A new class record.
    Bytes& new_class(WORD schema, std::string_view name) {
        // The 0xFFFF tag announces a class not met before in the stream. new_class(1, "Movie")
        // gives FF FF 01 00 05 00 and then the five letters, with no terminator.
        return w(0xFFFF).w(schema).w(static_cast<WORD>(name.size())).chars(name);
    }
    // An empty UTF-16 string.
    Bytes& empty_wide() { return b(0xFF).w(0xFFFE).b(0); }
};

// Archives `root` into memory and gives the bytes. The archive keeps written data in its own
// buffer, so it is closed before the file's bytes are read, and these are copied because the file
// is local.
std::vector<BYTE> Store(const CObject* root, CDocument* document = nullptr) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.m_pDocument = document;
        ar << root;
        ar.Close();
    }
    const auto* data = file.GetBuffer();
    return std::vector<BYTE>(data, data + file.GetLength());
}

// Reads one T from `bytes`. The file is declared before the archive so that it outlives it. The
// unique_ptr takes over once the read has returned; when the read throws, freeing what was already
// built is up to the archive.
template <class T>
std::unique_ptr<T> Load(std::vector<BYTE> bytes, CDocument* document = nullptr) {
    CMemFile file(bytes.data(), static_cast<uint32_t>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    ar.m_pDocument = document;
    T* object;
    ar >> object;
    return std::unique_ptr<T>(object);
}

// The cause of the archive exception that loading `bytes` raises, or -1 when it loads.
int LoadFailure(std::vector<BYTE> bytes) {
    // Other exception types pass through and fail the test. A movie that does load is destroyed at
    // once with the temporary pointer.
    try {
        Load<Movie>(std::move(bytes));
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return -1;
}

// A movie of two tapes and three scenes: the first tape has a 300-byte name and a sync record,
// the scenes share the tapes and carry wide titles.
std::vector<BYTE> MovieBytes() {
    const std::string long_name(300, 'n');
    Bytes bytes;
    // Indices start at 1, as 0 stands for a null pointer. A new class takes one index and its
    // object the next, so later records can name either.
    bytes.new_class(1, "Movie");                          // class 1, movie object 2
    bytes.w(2);                                           // two tapes
    bytes.new_class(3, "Tape");                           // class 3, tape object 4
    bytes.b(0xFF).w(300).chars(long_name).d(0x00010203);  // name, start
    bytes.new_class(4, "Sync").w(2).d(7).d(0xFFFFFFFF);   // class 5, sync object 6
    // 0x8000 marks a reference to a class already seen, here index 3, Tape; a new object of it
    // follows and takes index 7.
    bytes.w(0x8003);                                      // tape object 7
    bytes.b(1).chars("B").d(99).w(0);                     // no sync
    bytes.w(3);                                           // three scenes
    bytes.new_class(1, "Scene");                          // class 8, scene object 9
    // Tag 4 refers back to the first tape. 0xFF and 0xFFFE introduce wide text, whose length 3
    // counts UTF-16 units, six bytes in all.
    bytes.w(4).b(0xFF).w(0xFFFE).b(3).wide(u"\u00e9t\u00e9").d(25);
    bytes.w(0x8008).w(7).b(0xFF).w(0xFFFE).b(0).d(50);             // scene object 10, tape 7
    bytes.w(0x8008).w(4).b(0xFF).w(0xFFFE).b(1).wide(u"z").d(75);  // scene object 11, tape 4 again
    return bytes.v;
}

TEST(Archive, HandMadeBytesLoadAndAreWrittenBackIdentically) {
    g_live_objects = 0;
    const auto bytes = MovieBytes();
    auto movie = Load<Movie>(bytes);
    ASSERT_EQ(movie->tapes.size(), 2u);
    ASSERT_EQ(movie->scenes.size(), 3u);
    EXPECT_EQ(movie->tapes[0]->name, std::string(300, 'n'));
    EXPECT_EQ(movie->tapes[0]->start, 0x00010203u);
    EXPECT_EQ(movie->tapes[0]->read_schema, 3u);
    ASSERT_NE(movie->tapes[0]->sync, nullptr);
    EXPECT_EQ(movie->tapes[0]->sync->offsets, (std::vector<DWORD>{7, 0xFFFFFFFF}));
    EXPECT_EQ(movie->tapes[1]->name, "B");
    EXPECT_EQ(movie->tapes[1]->sync, nullptr);
    // Back-references give the very objects read before.
    EXPECT_EQ(movie->scenes[0]->tape, movie->tapes[0]);
    EXPECT_EQ(movie->scenes[1]->tape, movie->tapes[1]);
    EXPECT_EQ(movie->scenes[2]->tape, movie->tapes[0]);
    EXPECT_EQ(movie->scenes[0]->title, u"\u00e9t\u00e9");
    EXPECT_EQ(movie->scenes[1]->title, u"");
    EXPECT_EQ(movie->scenes[2]->frames, 75u);
    EXPECT_EQ(g_live_objects, 7);

    EXPECT_EQ(Store(movie.get()), bytes);
    movie.reset();
    EXPECT_EQ(g_live_objects, 0);
}

// Cuts the movie after 0, 1, 2 and so on up to one byte short of its size, so the end falls within
// tags, lengths, strings and nested objects alike. The full length is left out because it loads.
TEST(Archive, EveryTruncationRaisesTheArchiveExceptionAndLeavesNoObject) {
    g_live_objects = 0;
    const auto bytes = MovieBytes();
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(LoadFailure(
                      std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length))),
                  CArchiveException::endOfFile);
        ASSERT_EQ(g_live_objects, 0);
    }
}

TEST(Archive, BadReferencesClassesAndSchemasAreRefused) {
    g_live_objects = 0;
    struct Case {
        const char* name;
        Bytes bytes;
        int cause;
    };
    // Movie is class 1 and its object 2, which fixes what the numbers mean: 99 lies past the map,
    // 1 is a class where an object is wanted, and 0x8002 asks for class 2, which is the movie. In
    // the last case the tape's sync slot refers to 2: the movie is already in the map while its
    // contents are read, but it is no Sync.
    const Case cases[] = {
        {"object reference beyond the map", Bytes().new_class(1, "Movie").w(1).w(99),
         CArchiveException::badIndex},
        {"object reference naming a class", Bytes().new_class(1, "Movie").w(1).w(1),
         CArchiveException::badIndex},
        {"class reference naming an object", Bytes().new_class(1, "Movie").w(1).w(0x8002),
         CArchiveException::badIndex},
        {"class reference zero", Bytes().new_class(1, "Movie").w(1).w(0x8000), CArchiveException::badIndex},
        {"unknown class", Bytes().new_class(1, "Film"), CArchiveException::badClass},
        {"class name too long", Bytes().new_class(1, std::string(64, 'M')), CArchiveException::badClass},
        {"not the expected class", Bytes().new_class(1, "Scene"), CArchiveException::badClass},
        {"tape slot holding a scene", Bytes().new_class(1, "Movie").w(1).new_class(1, "Scene").w(0).b(0).d(0),
         CArchiveException::badClass},
        {"stored schema of a fixed class", Bytes().new_class(2, "Movie"), CArchiveException::badSchema},
        {"back-reference of the wrong class",
         Bytes().new_class(1, "Movie").w(1).new_class(3, "Tape").b(0).d(0).w(2), CArchiveException::badClass},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadFailure(c.bytes.v), c.cause);
        EXPECT_EQ(g_live_objects, 0);
    }
}

// The class asked for is a bound, not an exact match: Media itself cannot be created from an
// archive, yet a Clip passes as derived from it and a Sync is refused.
TEST(Archive, AnExpectedBaseNeedNotBeArchivableItself) {
    Clip clip;
    clip.length = -3;
    Sync sync;
    for (const CObject* stored : {static_cast<const CObject*>(&clip), static_cast<const CObject*>(&sync)}) {
        std::vector<BYTE> bytes = Store(stored);
        CMemFile file(bytes.data(), static_cast<uint32_t>(bytes.size()));
        CArchive ar(&file, CArchive::load);
        if (stored == &clip) {
            std::unique_ptr<CObject> loaded(ar.ReadObject(RUNTIME_CLASS(Media)));
            ASSERT_TRUE(loaded->IsExactly(RUNTIME_CLASS(Clip)));
            EXPECT_EQ(static_cast<Clip*>(loaded.get())->length, -3);
        } else {
            EXPECT_THROW(ar.ReadObject(RUNTIME_CLASS(Media)), CArchiveException);
        }
    }
    // A class that cannot be archived cannot be stored either.
    Media* media = nullptr;
    // Plain declares no runtime class of its own, so it reports Media's, which is dynamic but not
    // serialisable.
    struct Plain : Media {};
    Plain plain;
    media = &plain;
    EXPECT_THROW(Store(media), CArchiveException);
}

TEST(Archive, VersionableClassReadsAnOlderSchema) {
    // A schema-2 tape has no start field; the class still reads it.
    Bytes bytes;
    // Two tapes; the first has the name "old" directly followed by a null sync. Were `start` read
    // regardless of schema, it would swallow that tag and the bytes after it.
    bytes.new_class(1, "Movie").w(2).new_class(2, "Tape").b(3).chars("old").w(0);
    // The class reference carries no schema, so the reader has to remember 2 from the class
    // record. The first zero is the null sync, the second the movie's scene count.
    bytes.w(0x8003).b(1).chars("x").w(0).w(0);  // a second tape of the same, older class
    auto movie = Load<Movie>(bytes.v);
    ASSERT_EQ(movie->tapes.size(), 2u);
    EXPECT_EQ(movie->tapes[0]->read_schema, 2u);
    EXPECT_EQ(movie->tapes[0]->name, "old");
    EXPECT_EQ(movie->tapes[0]->start, 0u);
    // The second object of the class gets the schema stored with the class record.
    EXPECT_EQ(movie->tapes[1]->read_schema, 2u);
}

TEST(Archive, BigIndicesUseTheEscapeTag) {
    g_live_objects = 0;
    // A bag of 32763 syncs fills indices up to 0x7FFE; then a new class at 0x7FFF, its object at
    // 0x8000, a second object of it through a big class tag, and a big back-reference.
    constexpr DWORD kSyncs = 0x7FFE - 4 + 1;
    Bytes bytes;
    bytes.new_class(1, "Bag").w(static_cast<WORD>(kSyncs + 3));
    // Bag takes 1 and 2, the Sync class 3 and the first sync 4, so the last sync lands on 4 +
    // 32763 - 1 = 0x7FFE.
    bytes.new_class(4, "Sync").w(0);
    for (DWORD i = 1; i < kSyncs; ++i)
        bytes.w(0x8003).w(0);
    bytes.new_class(1, "Scene").w(0).empty_wide().d(1);
    // 0x7FFF says that a DWORD tag follows. In it the class bit moves up to 0x80000000, so
    // 0x80007FFF is class 0x7FFF and, in the next tag, plain 0x8000 is an object.
    bytes.w(0x7FFF).d(0x80007FFF).w(0).empty_wide().d(2);
    bytes.w(0x7FFF).d(0x8000);

    auto bag = Load<Bag>(bytes.v);
    ASSERT_EQ(bag->items.size(), kSyncs + 3);
    auto* first = DynamicDowncast<Scene>(bag->items[kSyncs]);
    auto* second = DynamicDowncast<Scene>(bag->items[kSyncs + 1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->frames, 1u);
    EXPECT_EQ(second->frames, 2u);
    EXPECT_EQ(bag->items[kSyncs + 2], first);
    EXPECT_EQ(Store(bag.get()), bytes.v);
    bag.reset();
    EXPECT_EQ(g_live_objects, 0);
}

TEST(Archive, CountsAndStringLengthsUseTheirEscapes) {
    struct Row {
        ULONGLONG value;
        std::vector<BYTE> count_bytes;
        std::vector<BYTE> length_bytes;
    };
    // A count is a WORD until 0xFFFF, which announces a DWORD. A string length is a byte below
    // 255, then 0xFF and a WORD, then 0xFF, 0xFFFF and a DWORD. The WORD form ends at 0xFFFD
    // because 0xFFFE there marks wide text: 0xFFFE is thus a two-byte count but a seven-byte
    // length.
    const Row rows[] = {
        {0, {0, 0}, {0}},
        {254, {254, 0}, {254}},
        {255, {255, 0}, {0xFF, 255, 0}},
        {0xFFFD, {0xFD, 0xFF}, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFE, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0, 0}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
        {0x12345678, {0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}, {0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            ar.WriteCount(row.value);
            ar.WriteStringLength(row.value, false);
        }
        std::vector<BYTE> expected = row.count_bytes;
        expected.insert(expected.end(), row.length_bytes.begin(), row.length_bytes.end());
        EXPECT_EQ(std::vector<BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength()), expected);
        file.SeekToBegin();
        CArchive ar(&file, CArchive::load);
        EXPECT_EQ(ar.ReadCount(), row.value);
        // Starts as true so that the check below proves the call sets it for narrow text.
        bool wide = true;
        EXPECT_EQ(ar.ReadStringLength(&wide), row.value);
        EXPECT_FALSE(wide);
    }
}

TEST(Archive, StringsRoundTripNarrowWideAndLegacyBytes) {
    CMemFile file;
    const std::u16string wide(300, u'\u20ac');
    {
        CArchive ar(&file, CArchive::store);
        ar << std::string("caf\xC3\xA9") << wide;
    }
    std::vector<BYTE> stored(file.GetBuffer(), file.GetBuffer() + file.GetLength());
    // Length 5 counts the UTF-8 bytes, the last two being the accented letter. Then come the wide
    // marker FF FE FF, the length 300 as FF 2C 01, and the first unit 0x20AC as AC 20.
    const std::vector<BYTE> head{5,    'c',  'a',  'f',  0xC3, 0xA9, 0xFF,
                                 0xFE, 0xFF, 0xFF, 0x2C, 0x01, 0xAC, 0x20};
    ASSERT_GE(stored.size(), head.size());
    EXPECT_EQ(std::vector<BYTE>(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(head.size())),
              head);
    EXPECT_EQ(stored.size(), 6 + 6 + 600u);

    file.SeekToBegin();
    {
        CArchive ar(&file, CArchive::load);
        std::string narrow, wide_as_utf8;
        ar >> narrow >> wide_as_utf8;
        EXPECT_EQ(narrow, "caf\xC3\xA9");
        EXPECT_EQ(fw::Utf8ToUtf16(wide_as_utf8), wide);
    }

    // 8-bit text that is not UTF-8 is the old Windows code page.
    std::vector<BYTE> legacy{3, 0xA9, 0x80, 'x'};
    CMemFile old(legacy.data(), static_cast<uint32_t>(legacy.size()));
    CArchive ar(&old, CArchive::load);
    std::string text;
    ar >> text;
    // A UTF-8 sequence cannot begin with 0xA9, so the code page applies: 0xA9 becomes U+00A9 and
    // 0x80 becomes U+20AC, two and three bytes in UTF-8.
    EXPECT_EQ(text,
              "\xC2\xA9\xE2\x82\xAC"
              "x");
}

TEST(Archive, WrongDirectionAndClosedArchivesThrow) {
    CMemFile file;
    CArchive store(&file, CArchive::store);
    DWORD value;
    try {
        store >> value;
        ADD_FAILURE();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
    store.Close();
    EXPECT_THROW(store << value, CArchiveException);

    std::vector<BYTE> bytes{1, 2, 3, 4};
    CMemFile in(bytes.data(), 4);
    CArchive load(&in, CArchive::load);
    try {
        load << DWORD{1};
        ADD_FAILURE();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    }
    EXPECT_EQ(CArchiveException(CArchiveException::endOfFile).what(),
              std::string("Archive: unexpected end of file"));
}

TEST(Archive, ClosingALoadingArchiveLeavesTheFileBehindTheLastObject) {
    Sync sync;
    sync.offsets = {1, 2, 3};
    std::vector<BYTE> bytes = Store(&sync);
    const std::size_t object_end = bytes.size();
    bytes.insert(bytes.end(), {'T', 'A', 'I', 'L'});
    CMemFile file(bytes.data(), static_cast<uint32_t>(bytes.size()));
    {
        CArchive ar(&file, CArchive::load);
        CObject* object = ar.ReadObject(RUNTIME_CLASS(Sync));
        delete object;
        // The archive may have buffered the tail along with the object, so Close has to put the
        // file back to where reading stopped; whoever reads on from the file depends on it.
        ar.Close();
    }
    EXPECT_EQ(file.GetPosition(), object_end);
    char tail[4];
    ASSERT_EQ(file.Read(tail, 4), 4u);
    EXPECT_EQ(std::string(tail, 4), "TAIL");
}

TEST(Archive, FlushPutsTheFileAtTheArchivePositionAndAbortWritesNothing) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar << DWORD{1} << WORD{2};
        EXPECT_EQ(file.GetLength(), 0u);
        ar.Flush();
        EXPECT_EQ(ar.GetFile()->GetPosition(), 6u);
        // Back-patching: go back to the first field, overwrite it, return.
        file.Seek(0, CFile::begin);
        file.Write("\x09\0\0\0", 4);
        // The archive goes on at the file's position, so without this the next byte would land on
        // offset 4, over the WORD.
        file.Seek(0, CFile::end);
        ar << BYTE{3};
    }
    const std::vector<BYTE> expected{9, 0, 0, 0, 2, 0, 3};
    EXPECT_EQ(std::vector<BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength()), expected);

    // A file that cannot take the buffered bytes fails the Close that writes them.
    BYTE room[4];
    CMemFile full(room, sizeof room);
    {
        CArchive ar(&full, CArchive::store);
        // Both DWORDs fit the archive's buffer, so the eight bytes meet the four-byte limit only
        // when Close writes them.
        ar << DWORD{1} << DWORD{2};
        EXPECT_THROW(ar.Close(), CFileException);
    }

    CMemFile aborted;
    {
        CArchive ar(&aborted, CArchive::store);
        ar << DWORD{1};
        ar.Abort();
    }
    EXPECT_EQ(aborted.GetLength(), 0u);
}

TEST(Archive, ObjectsSeeTheDocumentOfTheArchive) {
    int marker = 0;
    // Only the address matters: Scene keeps the pointer and nothing in the fixtures follows it.
    auto* document = reinterpret_cast<CDocument*>(&marker);
    Scene scene;
    auto loaded = Load<Scene>(Store(&scene), document);
    EXPECT_EQ(loaded->document, document);
}

TEST(Archive, MappedObjectsAreReferencedNotWritten) {
    Tape tape;
    Scene scene;
    scene.tape = &tape;
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        // Enters the tape in the map without writing it, so the scene's reference finds it there
        // and no Tape record appears.
        ar.MapObject(&tape);
        ar << &scene;
    }
    // Tape was given index 1; the scene's class is 2, the scene 3, and its tape a reference to 1.
    const std::vector<BYTE> expected = Bytes().new_class(1, "Scene").w(1).empty_wide().d(0).v;
    EXPECT_EQ(std::vector<BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength()), expected);

    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    // The reader has to map the same objects in the same order before reading, or index 1 would be
    // the Scene class.
    ar.MapObject(&tape);
    Scene* back;
    ar >> back;
    EXPECT_EQ(back->tape, &tape);
    delete back;
}

TEST(Archive, CollectionsAreCountedAndElementWise) {
    std::vector<std::string> strings{"a", "bc"};
    std::list<std::string> list{"x"};
    std::vector<DWORD> dwords{0x01020304};
    std::vector<BYTE> raw{9, 8};
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        SerializeStringArray(ar, strings);
        SerializeStringList(ar, list);
        SerializeDwordArray(ar, dwords);
        SerializeByteArray(ar, raw);
    }
    // Each collection is a WORD count and its elements, with a length byte before each string.
    // Nothing separates or labels the collections, so they must be read in the order written.
    const std::vector<BYTE> expected{2, 0, 1, 'a', 2, 'b', 'c', 1, 0, 1, 'x', 1, 0, 4, 3, 2, 1, 2, 0, 9, 8};
    EXPECT_EQ(std::vector<BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength()), expected);

    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    std::vector<std::string> strings_back;
    std::list<std::string> list_back;
    std::vector<DWORD> dwords_back;
    std::vector<BYTE> raw_back;
    SerializeStringArray(ar, strings_back);
    SerializeStringList(ar, list_back);
    SerializeDwordArray(ar, dwords_back);
    SerializeByteArray(ar, raw_back);
    EXPECT_EQ(strings_back, strings);
    EXPECT_EQ(list_back, list);
    EXPECT_EQ(dwords_back, dwords);
    EXPECT_EQ(raw_back, raw);

    // A count far beyond the data ends in endOfFile, not in a huge allocation.
    std::vector<BYTE> lying{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2};
    CMemFile short_file(lying.data(), static_cast<uint32_t>(lying.size()));
    CArchive short_ar(&short_file, CArchive::load);
    std::vector<DWORD> none;
    EXPECT_THROW(SerializeDwordArray(short_ar, none), CArchiveException);
}

TEST(Archive, VariantsHaveTheirStoredForm) {
    struct Row {
        COleVariant value;
        std::vector<BYTE> bytes;
    };
    // A type WORD, then the value in its own width: true is the 16-bit 0xFFFF, and a string has a
    // byte count, 4 for "ab", before its UTF-16 units without terminator. An empty variant is the
    // type alone.
    const Row rows[] = {
        {COleVariant(LONG{5}), {3, 0, 5, 0, 0, 0}},
        {COleVariant(true), {11, 0, 0xFF, 0xFF}},
        {COleVariant(BYTE{7}), {17, 0, 7}},
        {COleVariant(1.0f), {4, 0, 0, 0, 0x80, 0x3F}},
        {COleVariant(-2.0), {5, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0}},
        {COleVariant(LONGLONG{-1}), {20, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {COleVariant("ab"), {8, 0, 4, 0, 0, 0, 'a', 0, 'b', 0}},
        {COleVariant(), {0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value.vt);
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            ar << row.value;
        }
        EXPECT_EQ(std::vector<BYTE>(file.GetBuffer(), file.GetBuffer() + file.GetLength()), row.bytes);
        file.SeekToBegin();
        CArchive ar(&file, CArchive::load);
        COleVariant back;
        ar >> back;
        EXPECT_TRUE(back == row.value);
    }
    std::vector<BYTE> unknown_type{0x09, 0x00};
    CMemFile file(unknown_type.data(), 2);
    CArchive ar(&file, CArchive::load);
    COleVariant back;
    EXPECT_THROW(ar >> back, CArchiveException);
}

TEST(RuntimeClass, CreatesByNameAndTellsKindFromExactClass) {
    const CRuntimeClass* tape_class = CRuntimeClass::FromName("Tape");
    ASSERT_EQ(tape_class, RUNTIME_CLASS(Tape));
    EXPECT_EQ(CRuntimeClass::FromName("tape"), nullptr);
    std::unique_ptr<CObject> made(CRuntimeClass::CreateObject("Tape"));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(Tape)));
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(made->IsKindOf(RUNTIME_CLASS(Scene)));
    EXPECT_TRUE(made->IsExactly(RUNTIME_CLASS(Tape)));
    EXPECT_FALSE(made->IsExactly(RUNTIME_CLASS(CObject)));
    EXPECT_EQ(DynamicDowncast<Scene>(made.get()), nullptr);
    EXPECT_NE(DynamicDowncast<Tape>(made.get()), nullptr);
    EXPECT_EQ(CRuntimeClass::CreateObject("NoSuchClass"), nullptr);
    // The flag lives in the class's schema; the stored record carries the bare 3, as MovieBytes
    // shows.
    EXPECT_EQ(tape_class->m_wSchema, VERSIONABLE_SCHEMA | 3);
    EXPECT_FALSE(RUNTIME_CLASS(CObject)->IsSerializable());
    EXPECT_FALSE(CRuntimeClass::Register(RUNTIME_CLASS(Tape)));
}

}  // namespace
}  // namespace fw::test
