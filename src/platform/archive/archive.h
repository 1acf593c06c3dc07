#pragma once

// The versioned object archive: a buffered, little-endian stream of values, strings and objects
// over a CFile, in one direction.
//
// Objects are written with their class: the first object of a class brings a class record
// (WORD 0xFFFF, then the record), later ones a class reference (WORD 0x8000 | class index); an
// object already written is a WORD back-reference to its index; null is WORD 0. Classes and objects
// share one index sequence from 1 over the whole archive. An index of 0x7FFF or more is written as
// WORD 0x7FFF followed by a DWORD (the index for an object, 0x80000000 | index for a class).
//
// Counted strings: a length below 255 is one byte; below 0xFFFE the byte 0xFF and a WORD; else
// 0xFF, WORD 0xFFFF and a DWORD (and DWORD 0xFFFFFFFF with a 64-bit length above that). UTF-16
// strings are marked by 0xFF and WORD 0xFFFE before their length, which counts characters.
// Counts: below 0xFFFF a WORD; else WORD 0xFFFF and a DWORD (and DWORD 0xFFFFFFFF with a 64-bit count).
//
// Every failure throws: CArchiveException for the archive's own faults (wrong direction, bad tag,
// unknown class, schema, end of data), CFileException from the file below.

#include <cstdint>
#include <list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/archive/object.h"
#include "platform/object/guid.h"
#include "platform/object/types.h"

class CFile;
class CDocument;

class CArchiveException : public std::runtime_error {
public:
    enum Cause {
        none = 0,
        genericException = 1,
        readOnly = 2,   // an attempt to store into a loading archive
        endOfFile = 3,  // the data ended inside a value
        writeOnly = 4,  // an attempt to load from a storing archive
        badIndex = 5,   // a back-reference or class reference to nothing, or of the wrong kind
        badClass = 6,   // an unknown class, or not of the expected class
        badSchema = 7,  // a stored schema that a non-versionable class does not read
        bufferFull = 8,
    };

    explicit CArchiveException(int cause = none, std::string file_name = {});

    // "Archive: unexpected end of file" and the like.
    static const char* CauseText(int cause);
    [[noreturn]] static void Throw(int cause, const std::string& file_name = {});

    int m_cause;
    std::string m_strFileName;
};

class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    // The file must stay open for the archive's life. A storing archive writes at the file's
    // position; a loading one reads from there. `buffer_size` is how much is read ahead or gathered
    // before a write.
    explicit CArchive(CFile* file, UINT mode, int buffer_size = 4096);
    // Flushes a storing archive unless bNoFlushOnDelete was given or it was aborted; errors are swallowed.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return (m_nMode & load) != 0; }
    bool IsStoring() const { return (m_nMode & load) == 0; }
    bool IsByteSwapping() const { return false; }
    // True when a loading archive has no more buffered bytes (the file may still have some).
    bool IsBufferEmpty() const { return _cursor == _end; }
    CFile* GetFile() const { return m_pFile; }

    // Storing: writes out what is buffered. Loading: drops what was read ahead, so that the file's
    // position is right behind the last value read.
    void Flush();
    // Flush, then detach from the file (which stays open).
    void Close();
    // Detaches from the file without flushing and without throwing.
    void Abort();

    // Raw bytes. Read returns how many were there (fewer only at the end); it never throws for a short read.
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    // Exactly `count` bytes, or endOfFile.
    void ReadExact(void* buffer, std::size_t count);

    // Fixed-width values, little-endian.
    CArchive& operator<<(BYTE value);
    CArchive& operator<<(WORD value);
    CArchive& operator<<(DWORD value);
    CArchive& operator<<(LONG value);
    CArchive& operator<<(SHORT value);
    CArchive& operator<<(char value);
    CArchive& operator<<(signed char value);
    CArchive& operator<<(char16_t value);
    CArchive& operator<<(bool value);  // one byte
    CArchive& operator<<(float value);
    CArchive& operator<<(double value);
    CArchive& operator<<(long value);  // 64 bits here
    CArchive& operator<<(unsigned long value);
    CArchive& operator<<(long long value);
    CArchive& operator<<(unsigned long long value);
    CArchive& operator<<(const GUID& value);

    CArchive& operator>>(BYTE& value);
    CArchive& operator>>(WORD& value);
    CArchive& operator>>(DWORD& value);
    CArchive& operator>>(LONG& value);
    CArchive& operator>>(SHORT& value);
    CArchive& operator>>(char& value);
    CArchive& operator>>(signed char& value);
    CArchive& operator>>(char16_t& value);
    CArchive& operator>>(bool& value);
    CArchive& operator>>(float& value);
    CArchive& operator>>(double& value);
    CArchive& operator>>(long& value);
    CArchive& operator>>(unsigned long& value);
    CArchive& operator>>(long long& value);
    CArchive& operator>>(unsigned long long& value);
    CArchive& operator>>(GUID& value);

    // Counted strings. 8-bit text is written as its bytes (UTF-8). Reading gives UTF-8: a UTF-16
    // string is converted, and 8-bit bytes that are not valid UTF-8 are taken as Windows-1252.
    CArchive& operator<<(const std::string& text);
    CArchive& operator<<(std::string_view text);
    CArchive& operator<<(const char* text);
    CArchive& operator<<(const std::u16string& text);
    CArchive& operator<<(std::u16string_view text);
    CArchive& operator<<(const char16_t* text);
    // Any other pointer would silently become a bool: refused at compile time.
    template <class T>
    requires(!std::is_base_of_v<CObject, T>) CArchive& operator<<(const T*) = delete;
    CArchive& operator>>(std::string& text);
    CArchive& operator>>(std::u16string& text);
    // The stored bytes as they stand (a UTF-16 string comes back as UTF-8).
    std::string ReadStringBytes();
    // The length prefix alone; `*wide` tells whether UTF-16 characters follow.
    ULONGLONG ReadStringLength(bool* wide);
    void WriteStringLength(ULONGLONG length, bool wide);

    // Element counts.
    void WriteCount(ULONGLONG count);
    ULONGLONG ReadCount();

    // Lines of text, without a length: WriteString writes the text as it stands; ReadString reads
    // up to and without the next "\n" (a "\r" before it is dropped), false at the end of the data.
    void WriteString(std::string_view text);
    bool ReadString(std::string& line);

    // Objects and classes.
    void WriteObject(const CObject* object);
    // Reads an object reference: a new object (made empty by its class and loaded), an object read
    // before in this archive, or null. With `expected` set, anything not of that kind is badClass.
    // A new object whose loading fails is deleted before the exception leaves.
    CObject* ReadObject(const CRuntimeClass* expected);
    // Whether `object` is one this archive is still reading (a reference back to an enclosing
    // object).
    bool IsStillLoading(const CObject* object) const;
    void WriteClass(const CRuntimeClass* run_time_class);
    // Reads a class tag (new record or class reference); `*schema` receives the stored schema.
    const CRuntimeClass* ReadClass(const CRuntimeClass* expected = nullptr, UINT* schema = nullptr,
                                   DWORD* object_tag = nullptr);
    void SerializeClass(const CRuntimeClass* run_time_class);
    // Gives `object` the next index without writing or reading it, so later references find it.
    void MapObject(const CObject* object);
    // Storing: whether the object was written (or mapped) into this archive already.
    bool IsStored(const CObject* object) const { return _store_map.count(object) != 0; }

    // The stored schema of the object being loaded, once: a second call answers 0xFFFFFFFF.
    UINT GetObjectSchema();
    void SetObjectSchema(UINT schema) { m_nObjectSchema = schema; }

    CArchive& operator<<(const CObject* object) {
        WriteObject(object);
        return *this;
    }
    // Any object, checked only against CObject; typed reads go through the DECLARE_SERIAL operator.
    CArchive& operator>>(CObject*& object) {
        object = ReadObject(nullptr);
        return *this;
    }

    // The document that this archive saves or loads, for objects that ask about it.
    CDocument* m_pDocument = nullptr;
    UINT m_nMode;
    UINT m_nObjectSchema = 0xFFFFFFFF;
    std::string m_strFileName;

    static constexpr WORD kNullTag = 0;
    static constexpr WORD kNewClassTag = 0xFFFF;
    static constexpr WORD kClassTag = 0x8000;
    static constexpr DWORD kBigClassTag = 0x80000000;
    static constexpr WORD kBigObjectTag = 0x7FFF;
    static constexpr DWORD kMaxMapCount = 0x3FFFFFFE;

private:
    struct LoadEntry {
        const void* pointer;
        bool is_class;
        bool loading = false;  // an object whose Serialize has not returned yet
    };

    void CheckStoring() const;
    void CheckLoading() const;
    void FillBuffer(std::size_t wanted);
    void Need(std::size_t bytes);
    void Put(const void* bytes, std::size_t count);
    template <class T>
    T GetLittle();
    template <class T>
    void PutLittle(T value);
    void CheckCount() const;
    void WriteIndexTag(DWORD index, bool is_class);
    std::string ReadCharacters(ULONGLONG length, bool wide);

    CFile* m_pFile;
    std::vector<BYTE> _buffer;
    BYTE* _cursor = nullptr;  // next byte to read, or next free byte to write
    BYTE* _end = nullptr;     // end of the read-ahead (loading) or of the buffer (storing)
    DWORD m_nMapCount = 1;
    std::unordered_map<const void*, DWORD> _store_map;
    std::vector<LoadEntry> _load_map;
    std::unordered_map<const CRuntimeClass*, UINT> _schema_map;
};

namespace fw {

// Collections in the archive's usual forms: a count, then each element.
void SerializeDwordArray(CArchive& ar, std::vector<DWORD>& values);
void SerializeWordArray(CArchive& ar, std::vector<WORD>& values);
void SerializeByteArray(CArchive& ar, std::vector<BYTE>& values);
void SerializeStringArray(CArchive& ar, std::vector<std::string>& values);
void SerializeStringList(CArchive& ar, std::list<std::string>& values);

}  // namespace fw
