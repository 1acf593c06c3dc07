/*
 * Moves values, strings and object graphs between a CFile and a byte buffer, one direction per
 * archive, with numbers stored lowest byte first. The range from _cursor to _end is free room when
 * storing and unread bytes when loading; Put, Need and Read keep it supplied, and the operators
 * build on them. Classes and objects take numbers from one running count when they first appear,
 * and later mentions store just the number, so loading must fill its slots in the order in which
 * storing gave the numbers out. Failed checks throw CArchiveException, and the container functions
 * at the end use the same operators.
 */
#include "platform/archive/archive.h"

#include <algorithm>
#include <cstring>

#include "platform/object/trace.h"
#include "platform/object/utf.h"
#include "platform/system/file.h"

// ---- CArchiveException --------------------------------------------------------------------------

CArchiveException::CArchiveException(int cause, std::string file_name)
    : std::runtime_error(CauseText(cause)), m_cause(cause), m_strFileName(std::move(file_name)) {}

// Runs while the exception's base is still being constructed, so it may depend on nothing but
// `cause`.
const char* CArchiveException::CauseText(int cause) {
    switch (cause) {
        case none:
            return "Archive: no error";
        case genericException:
            return "Archive: unknown error";
        case readOnly:
            return "Archive: attempt to write to an archive opened for loading";
        case endOfFile:
            return "Archive: unexpected end of file";
        case writeOnly:
            return "Archive: attempt to read from an archive opened for storing";
        case badIndex:
            return "Archive: invalid object or class reference";
        case badClass:
            return "Archive: unexpected or unknown class";
        case badSchema:
            return "Archive: unsupported class version";
        case bufferFull:
            return "Archive: buffer full";
        default:
            return "Archive: unknown error";
    }
}

// Never returns. The checks in this archive rely on that: the code after them goes on as if the
// condition held.
void CArchiveException::Throw(int cause, const std::string& file_name) {
    throw CArchiveException(cause, file_name);
}

// ---- Buffer -------------------------------------------------------------------------------------

namespace {
// FillBuffer stops when the buffer is full, so the buffer must hold the largest request made
// through Need, which is 8 bytes for a number.
constexpr std::size_t kMinimumBuffer = 128;
// Limits how far a string grows before the data for that growth has been read.
constexpr std::size_t kStringChunk = 65536;
}  // namespace

// The archive keeps the file pointer until Close or Abort, so the file must live at least that
// long. A buffer size that is zero, negative or below the minimum becomes 128.
CArchive::CArchive(CFile* file, UINT mode, int buffer_size) : m_nMode(mode), m_pFile(file) {
    if (!file)
        CArchiveException::Throw(CArchiveException::genericException);
    m_strFileName = file->GetFilePath();
    _buffer.resize(
        std::max<std::size_t>(kMinimumBuffer, buffer_size > 0 ? static_cast<std::size_t>(buffer_size) : 0));
    _cursor = _buffer.data();
    // Loading starts with no unread bytes, so the first read fills the buffer; storing starts with
    // the whole buffer as room.
    _end = IsLoading() ? _buffer.data() : _buffer.data() + _buffer.size();
    // Slot 0 stands for the null object, so real classes and objects start at 1.
    _load_map.push_back({nullptr, false});
}

// Closes an archive that is still attached, unless the mode asks for no flush. The file itself is
// not closed here.
CArchive::~CArchive() {
    if (m_pFile && !(m_nMode & bNoFlushOnDelete)) {
        try {
            Close();
        } catch (...) {
            // A destructor cannot throw; a caller who must know calls Close itself.
            fw::TracePrintf("CArchive: closing \"%s\" failed, the last writes may be lost\n",
                            m_strFileName.c_str());
        }
    }
    // Needed after a Close that threw, which leaves the file pointer set.
    Abort();
}

// A detached archive is reported first, as genericException, whatever its direction was.
void CArchive::CheckStoring() const {
    if (!m_pFile)
        CArchiveException::Throw(CArchiveException::genericException, m_strFileName);
    if (IsLoading())
        CArchiveException::Throw(CArchiveException::readOnly, m_strFileName);
}

void CArchive::CheckLoading() const {
    if (!m_pFile)
        CArchiveException::Throw(CArchiveException::genericException, m_strFileName);
    if (IsStoring())
        CArchiveException::Throw(CArchiveException::writeOnly, m_strFileName);
}

// Brings the file position in line with what the caller has written or taken. Does nothing once
// the archive is detached.
void CArchive::Flush() {
    if (!m_pFile)
        return;
    if (IsStoring()) {
        const auto pending = static_cast<std::size_t>(_cursor - _buffer.data());
        // Reset before the write, so that if the write throws, a later Flush does not send the
        // same bytes again.
        _cursor = _buffer.data();
        if (pending)
            m_pFile->Write(_buffer.data(), static_cast<UINT>(pending));
    } else {
        // Give back what was read ahead, so the file stands right behind the last value taken.
        const auto unread = static_cast<std::size_t>(_end - _cursor);
        // With 128 bytes read ahead and 20 taken, the file moves back by 108. The buffer is then
        // empty, so the next read starts from the file again.
        _cursor = _end = _buffer.data();
        if (unread)
            m_pFile->Seek(-static_cast<int64_t>(unread), CFile::current);
    }
}

// Detaches only after a successful flush. A second call finds no file and does nothing.
void CArchive::Close() {
    Flush();
    m_pFile = nullptr;
}

// Detaches without writing pending bytes or moving the file back, and resets the buffer to its
// starting state.
void CArchive::Abort() {
    m_pFile = nullptr;
    _cursor = _buffer.data();
    _end = IsLoading() ? _buffer.data() : _buffer.data() + _buffer.size();
}

// Moves the unread bytes to the front and reads behind them until `wanted` bytes are there, the
// buffer is full or the file ends. Coming up short is no error here; the caller compares _cursor
// and _end. The caller must have checked that a file is attached.
void CArchive::FillBuffer(std::size_t wanted) {
    const auto left = static_cast<std::size_t>(_end - _cursor);
    if (left && _cursor != _buffer.data())
        std::memmove(_buffer.data(), _cursor, left);
    _cursor = _buffer.data();
    _end = _buffer.data() + left;
    while (static_cast<std::size_t>(_end - _cursor) < wanted) {
        const auto room = static_cast<std::size_t>(_buffer.data() + _buffer.size() - _end);
        if (room == 0)
            break;
        // Asks for all the room rather than just the missing bytes, so that many small values
        // share one file read. The file may return less, hence the loop.
        const UINT got = m_pFile->Read(_end, static_cast<UINT>(room));
        if (got == 0)
            break;
        _end += got;
    }
}

// After this returns, `bytes` bytes lie in one piece at _cursor. The request must not exceed the
// buffer size, or it ends in endOfFile even when the file holds more.
void CArchive::Need(std::size_t bytes) {
    CheckLoading();
    if (static_cast<std::size_t>(_end - _cursor) < bytes) {
        FillBuffer(bytes);
        if (static_cast<std::size_t>(_end - _cursor) < bytes)
            CArchiveException::Throw(CArchiveException::endOfFile, m_strFileName);
    }
}

// Copies into the buffer and flushes when it is full. With a 128-byte buffer holding 100 bytes, a
// block of 300 first fills the last 28, then the buffer is flushed and the other 272 go directly
// to the file.
void CArchive::Put(const void* bytes, std::size_t count) {
    CheckStoring();
    const auto* from = static_cast<const BYTE*>(bytes);
    while (count) {
        const auto room = static_cast<std::size_t>(_end - _cursor);
        if (room == 0) {
            // Earlier bytes must reach the file before a direct write, or the order in the file
            // would change.
            Flush();
            if (count >= _buffer.size()) {
                // A large block goes straight to the file.
                m_pFile->Write(from, static_cast<UINT>(std::min<std::size_t>(count, 0x40000000)));
                // Each direct write is held to 0x40000000 bytes, so that the size fits the UINT
                // that the file takes.
                const std::size_t done = std::min<std::size_t>(count, 0x40000000);
                from += done;
                count -= done;
                continue;
            }
            // The rest is smaller than the buffer, which is now empty, so the next round copies it
            // in.
            continue;
        }
        const std::size_t part = std::min(room, count);
        std::memcpy(_cursor, from, part);
        _cursor += part;
        from += part;
        count -= part;
    }
}

// Returns the number of bytes delivered, which is less than `count` only when the file has no
// more. Callers that need all of them use ReadExact.
UINT CArchive::Read(void* buffer, UINT count) {
    CheckLoading();
    auto* to = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        // The file is touched only when the buffer has run dry, so bytes read ahead are delivered
        // before any that are read directly.
        if (_cursor == _end) {
            const UINT left = count - done;
            if (left >= _buffer.size()) {
                // Large reads bypass the buffer.
                const UINT got = m_pFile->Read(to + done, left);
                if (got == 0)
                    break;
                done += got;
                continue;
            }
            FillBuffer(1);
            if (_cursor == _end)
                break;
        }
        const UINT part =
            static_cast<UINT>(std::min<std::size_t>(static_cast<std::size_t>(_end - _cursor), count - done));
        std::memcpy(to + done, _cursor, part);
        _cursor += part;
        done += part;
    }
    return done;
}

// Like Read, but too little data is an error. The bytes that did arrive are already in `buffer`
// when endOfFile is thrown.
void CArchive::ReadExact(void* buffer, std::size_t count) {
    auto* to = static_cast<BYTE*>(buffer);
    while (count) {
        // Split because Read counts in UINT while `count` may be larger.
        const UINT part = static_cast<UINT>(std::min<std::size_t>(count, 0x40000000));
        if (Read(to, part) != part)
            CArchiveException::Throw(CArchiveException::endOfFile, m_strFileName);
        to += part;
        count -= part;
    }
}

void CArchive::Write(const void* buffer, UINT count) {
    // An empty write still fails on an archive that is detached or open for loading.
    if (count == 0) {
        CheckStoring();
        return;
    }
    Put(buffer, count);
}

// ---- Fixed-width values -------------------------------------------------------------------------

template <class T>
T CArchive::GetLittle() {
    Need(sizeof(T));
    std::uint64_t value = 0;
    // Starts at the last byte, so the first stored byte ends up lowest: 34 12 gives 0x1234.
    // Counting down inside the condition avoids wrapping the unsigned index below zero.
    for (std::size_t i = sizeof(T); i-- > 0;)
        value = (value << 8) | _cursor[i];
    _cursor += sizeof(T);
    return static_cast<T>(value);
}

// Takes the bytes off by shifting, so the stored order does not depend on the machine: the WORD
// 0x1234 becomes 34 12.
template <class T>
void CArchive::PutLittle(T value) {
    BYTE bytes[sizeof(T)];
    auto bits = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i, bits >>= 8)
        bytes[i] = static_cast<BYTE>(bits);
    Put(bytes, sizeof(T));
}

CArchive& CArchive::operator<<(BYTE value) {
    return PutLittle(value), *this;
}
CArchive& CArchive::operator<<(WORD value) {
    return PutLittle(value), *this;
}
CArchive& CArchive::operator<<(DWORD value) {
    return PutLittle(value), *this;
}
// Signed and character types go through the unsigned type of the same width, so the bit pattern is
// kept: -1 is stored as FF FF FF FF.
CArchive& CArchive::operator<<(LONG value) {
    return PutLittle(static_cast<DWORD>(value)), *this;
}
CArchive& CArchive::operator<<(SHORT value) {
    return PutLittle(static_cast<WORD>(value)), *this;
}
CArchive& CArchive::operator<<(char value) {
    return PutLittle(static_cast<BYTE>(value)), *this;
}
CArchive& CArchive::operator<<(signed char value) {
    return PutLittle(static_cast<BYTE>(value)), *this;
}
CArchive& CArchive::operator<<(char16_t value) {
    return PutLittle(static_cast<WORD>(value)), *this;
}
CArchive& CArchive::operator<<(bool value) {
    return PutLittle(static_cast<BYTE>(value ? 1 : 0)), *this;
}
// A long takes eight bytes in the data whatever its size on the platform, while a LONG takes four.
// Changing either would break existing archives.
CArchive& CArchive::operator<<(long value) {
    return PutLittle(static_cast<std::uint64_t>(value)), *this;
}
CArchive& CArchive::operator<<(unsigned long value) {
    return PutLittle(static_cast<std::uint64_t>(value)), *this;
}
CArchive& CArchive::operator<<(long long value) {
    return PutLittle(static_cast<std::uint64_t>(value)), *this;
}
CArchive& CArchive::operator<<(unsigned long long value) {
    return PutLittle(static_cast<std::uint64_t>(value)), *this;
}

// Stores the bit pattern and not a converted number, so that negative zero and NaN values keep
// their bits. The copy avoids reading a float through a pointer to another type.
CArchive& CArchive::operator<<(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof bits);
    return PutLittle(bits), *this;
}

CArchive& CArchive::operator<<(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return PutLittle(bits), *this;
}

// The byte order is that of GuidToBytes, and loading must use its counterpart GuidFromBytes.
CArchive& CArchive::operator<<(const GUID& value) {
    const auto bytes = fw::GuidToBytes(value);
    Put(bytes.data(), bytes.size());
    return *this;
}

// In this and the other numeric loaders the value is assigned after the read has succeeded, so it
// keeps its old content when the data ends early.
CArchive& CArchive::operator>>(BYTE& value) {
    return value = GetLittle<BYTE>(), *this;
}
CArchive& CArchive::operator>>(WORD& value) {
    return value = GetLittle<WORD>(), *this;
}
CArchive& CArchive::operator>>(DWORD& value) {
    return value = GetLittle<DWORD>(), *this;
}
CArchive& CArchive::operator>>(LONG& value) {
    return value = static_cast<LONG>(GetLittle<DWORD>()), *this;
}
CArchive& CArchive::operator>>(SHORT& value) {
    return value = static_cast<SHORT>(GetLittle<WORD>()), *this;
}
CArchive& CArchive::operator>>(char& value) {
    return value = static_cast<char>(GetLittle<BYTE>()), *this;
}
CArchive& CArchive::operator>>(signed char& value) {
    return value = static_cast<signed char>(GetLittle<BYTE>()), *this;
}
CArchive& CArchive::operator>>(char16_t& value) {
    return value = static_cast<char16_t>(GetLittle<WORD>()), *this;
}
// Any byte other than 0 loads as true.
CArchive& CArchive::operator>>(bool& value) {
    return value = GetLittle<BYTE>() != 0, *this;
}
// Must take all eight stored bytes even where a long is smaller, or the next value would start in
// the wrong place.
CArchive& CArchive::operator>>(long& value) {
    return value = static_cast<long>(GetLittle<std::uint64_t>()), *this;
}
CArchive& CArchive::operator>>(unsigned long& value) {
    return value = static_cast<unsigned long>(GetLittle<std::uint64_t>()), *this;
}
CArchive& CArchive::operator>>(long long& value) {
    return value = static_cast<long long>(GetLittle<std::uint64_t>()), *this;
}
CArchive& CArchive::operator>>(unsigned long long& value) {
    return value = static_cast<unsigned long long>(GetLittle<std::uint64_t>()), *this;
}

CArchive& CArchive::operator>>(float& value) {
    const DWORD bits = GetLittle<DWORD>();
    std::memcpy(&value, &bits, sizeof bits);
    return *this;
}

CArchive& CArchive::operator>>(double& value) {
    const std::uint64_t bits = GetLittle<std::uint64_t>();
    std::memcpy(&value, &bits, sizeof bits);
    return *this;
}

CArchive& CArchive::operator>>(GUID& value) {
    BYTE bytes[16];
    // Reads into a local array first, so `value` is unchanged if the data ends early.
    ReadExact(bytes, sizeof bytes);
    value = fw::GuidFromBytes(bytes);
    return *this;
}

// ---- Counts and strings -------------------------------------------------------------------------

void CArchive::WriteCount(ULONGLONG count) {
    // The largest value of each width announces the next wider one and so cannot be a count
    // itself. 0xFFFE takes 2 bytes, 0xFFFF takes 2 + 4, and 0xFFFFFFFF takes 2 + 4 + 8.
    if (count < 0xFFFF) {
        *this << static_cast<WORD>(count);
        return;
    }
    *this << static_cast<WORD>(0xFFFF);
    if (count < 0xFFFFFFFF) {
        *this << static_cast<DWORD>(count);
        return;
    }
    *this << static_cast<DWORD>(0xFFFFFFFF) << static_cast<unsigned long long>(count);
}

// Returns the count as stored, without comparing it to the data that follows. Callers should not
// allocate for all of it before the elements have arrived.
ULONGLONG CArchive::ReadCount() {
    const WORD short_count = GetLittle<WORD>();
    if (short_count != 0xFFFF)
        return short_count;
    const DWORD count = GetLittle<DWORD>();
    if (count != 0xFFFFFFFF)
        return count;
    return GetLittle<std::uint64_t>();
}

// Length 5 is stored as 05 and length 300 as FF 2C 01. A wide string puts FF FE FF in front, so 5
// UTF-16 units become FF FE FF 05. Since 0xFFFE marks wide text, a length of 0xFFFE already moves
// on to the four-byte form. Wide lengths count units, not bytes.
void CArchive::WriteStringLength(ULONGLONG length, bool wide) {
    if (wide)
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFE);
    if (length < 0xFF) {
        *this << static_cast<BYTE>(length);
    } else if (length < 0xFFFE) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(length);
    } else if (length < 0xFFFFFFFF) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(length);
    } else {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(0xFFFFFFFF)
              << static_cast<unsigned long long>(length);
    }
}

// Reverses WriteStringLength. `wide` may be null when the caller does not need to know the
// character size.
ULONGLONG CArchive::ReadStringLength(bool* wide) {
    bool is_wide = false;
    BYTE byte_length = GetLittle<BYTE>();
    if (byte_length < 0xFF) {
        if (wide)
            *wide = false;
        return byte_length;
    }
    WORD word_length = GetLittle<WORD>();
    // The marker carries no length, so the length starts afresh with its one-byte form.
    if (word_length == 0xFFFE) {
        is_wide = true;
        byte_length = GetLittle<BYTE>();
        if (byte_length < 0xFF) {
            if (wide)
                *wide = true;
            return byte_length;
        }
        word_length = GetLittle<WORD>();
    }
    if (wide)
        *wide = is_wide;
    if (word_length < 0xFFFF)
        return word_length;
    const DWORD length = GetLittle<DWORD>();
    if (length < 0xFFFFFFFF)
        return length;
    return GetLittle<std::uint64_t>();
}

// The characters of a counted string as stored bytes (UTF-16 converted to UTF-8). Read in chunks:
// a length that the data does not hold ends in endOfFile without a large allocation first.
std::string CArchive::ReadCharacters(ULONGLONG length, bool wide) {
    if (wide) {
        std::u16string text;
        while (length) {
            const std::size_t part = static_cast<std::size_t>(std::min<ULONGLONG>(length, kStringChunk));
            const std::size_t at = text.size();
            text.resize(at + part);
            // 8192 bytes, or 4096 units, so a full chunk takes 16 steps and the stack use stays
            // small.
            BYTE bytes[2 * kStringChunk / 16];
            for (std::size_t done = 0; done < part;) {
                const std::size_t step = std::min<std::size_t>(part - done, sizeof bytes / 2);
                ReadExact(bytes, step * 2);
                for (std::size_t i = 0; i < step; ++i)
                    text[at + done + i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
                done += step;
            }
            length -= part;
        }
        // Converted in one go at the end, because a surrogate pair may lie across two chunks.
        return fw::Utf16ToUtf8(text);
    }
    std::string text;
    while (length) {
        const std::size_t part = static_cast<std::size_t>(std::min<ULONGLONG>(length, kStringChunk));
        const std::size_t at = text.size();
        text.resize(at + part);
        ReadExact(text.data() + at, part);
        length -= part;
    }
    return text;
}

// Stores the bytes as they are, with a length in front and no terminator.
CArchive& CArchive::operator<<(std::string_view text) {
    WriteStringLength(text.size(), false);
    Put(text.data(), text.size());
    return *this;
}

CArchive& CArchive::operator<<(const std::string& text) {
    return *this << std::string_view(text);
}

// A null pointer is stored as an empty string, a single 00 byte, and cannot be told from one when
// loaded.
CArchive& CArchive::operator<<(const char* text) {
    return *this << std::string_view(text ? text : "");
}

// Always marked as wide, even when the text is plain ASCII or empty.
CArchive& CArchive::operator<<(std::u16string_view text) {
    WriteStringLength(text.size(), true);
    for (char16_t c : text)
        PutLittle(static_cast<WORD>(c));
    return *this;
}

CArchive& CArchive::operator<<(const std::u16string& text) {
    return *this << std::u16string_view(text);
}

CArchive& CArchive::operator<<(const char16_t* text) {
    return *this << std::u16string_view(text ? text : u"");
}

// Returns narrow text with its stored bytes unconverted, unlike the string operator, which passes
// them through StoredTextToUtf8. Wide text comes back as UTF-8 in both.
std::string CArchive::ReadStringBytes() {
    bool wide = false;
    const ULONGLONG length = ReadStringLength(&wide);
    return ReadCharacters(length, wide);
}

CArchive& CArchive::operator>>(std::string& text) {
    bool wide = false;
    const ULONGLONG length = ReadStringLength(&wide);
    std::string stored = ReadCharacters(length, wide);
    // Wide text has already become UTF-8 in ReadCharacters, so only narrow text still needs
    // converting.
    text = wide ? std::move(stored) : fw::StoredTextToUtf8(stored);
    return *this;
}

// Goes through the UTF-8 loader, so it accepts strings stored in either form.
CArchive& CArchive::operator>>(std::u16string& text) {
    std::string utf8;
    *this >> utf8;
    text = fw::Utf8ToUtf16(utf8);
    return *this;
}

// Writes the bare characters with neither length nor line end. Text meant for ReadString needs its
// '\n' from the caller.
void CArchive::WriteString(std::string_view text) {
    Put(text.data(), text.size());
}

// Reads up to and including the next '\n' and leaves the line end out: "ab\r\n" gives "ab". An
// empty line returns true; false means that no byte was left. A last line without '\n' is still
// returned.
bool CArchive::ReadString(std::string& line) {
    CheckLoading();
    line.clear();
    bool any = false;
    for (;;) {
        if (_cursor == _end) {
            FillBuffer(1);
            if (_cursor == _end)
                break;
        }
        any = true;
        const char c = static_cast<char>(*_cursor++);
        if (c == '\n')
            break;
        line.push_back(c);
    }
    // Done after the loop, because a '\r' inside the line must stay.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}

// ---- Objects and classes ------------------------------------------------------------------------

void CArchive::CheckCount() const {
    // Called before a number is given out, so that no entry is added beyond the limit.
    if (m_nMapCount >= kMaxMapCount)
        CArchiveException::Throw(CArchiveException::badIndex, m_strFileName);
}

// Small numbers share one WORD with the class bit: object 5 is stored as 5, class 5 as kClassTag |
// 5. From kBigObjectTag up, that value comes first as a marker and the number follows in a DWORD
// with its own class bit.
void CArchive::WriteIndexTag(DWORD index, bool is_class) {
    if (index < kBigObjectTag) {
        *this << static_cast<WORD>(is_class ? (kClassTag | index) : index);
    } else {
        *this << kBigObjectTag << static_cast<DWORD>(is_class ? (kBigClassTag | index) : index);
    }
}

// The first mention of a class stores its description, later ones just its number.
void CArchive::WriteClass(const CRuntimeClass* run_time_class) {
    CheckStoring();
    if (!run_time_class || !run_time_class->IsSerializable())
        CArchiveException::Throw(CArchiveException::badClass, m_strFileName);
    const auto known = _store_map.find(run_time_class);
    if (known != _store_map.end()) {
        WriteIndexTag(known->second, true);
        return;
    }
    *this << kNewClassTag;
    run_time_class->Store(*this);
    CheckCount();
    // The number is taken after Store, just as ReadClass adds its slot after Load. Both sides must
    // keep this order to agree on the numbers.
    _store_map[run_time_class] = m_nMapCount++;
}

// Stores a null tag, the number of an object seen before, or the class followed by the object's
// content. Objects are recognised by address, so they must stay alive, and their addresses must
// not be reused, until storing is finished.
void CArchive::WriteObject(const CObject* object) {
    CheckStoring();
    if (!object) {
        *this << kNullTag;
        return;
    }
    const auto known = _store_map.find(object);
    if (known != _store_map.end()) {
        WriteIndexTag(known->second, false);
        return;
    }
    WriteClass(object->GetRuntimeClass());
    CheckCount();
    // Entered before Serialize, so that an object that leads back to itself is stored as a number
    // instead of recursing without end. The class already has its number, so it comes before its
    // first object.
    _store_map[object] = m_nMapCount++;
    // Serialize is not const, though storing changes nothing.
    const_cast<CObject*>(object)->Serialize(*this);
}

// Reads a tag and returns the class it names, either new or by number. If the tag is an object
// reference, it returns null and puts the number in `object_tag`; a caller that passes null there
// gets badIndex instead.
const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* expected, UINT* schema, DWORD* object_tag) {
    CheckLoading();
    const WORD tag = GetLittle<WORD>();
    // Both tag sizes are brought to one 32-bit form. For a short tag the class bit moves up
    // sixteen places and the number stays in the low bits, so the tests below need not know which
    // size was stored.
    DWORD full_tag;
    if (tag == kBigObjectTag)
        full_tag = GetLittle<DWORD>();
    else
        full_tag = (DWORD{static_cast<WORD>(tag & kClassTag)} << 16) | (tag & static_cast<WORD>(~kClassTag));

    if (!(full_tag & kBigClassTag)) {
        // An object reference where the caller wanted a class.
        if (!object_tag)
            CArchiveException::Throw(CArchiveException::badIndex, m_strFileName);
        *object_tag = full_tag;
        return nullptr;
    }

    const CRuntimeClass* found;
    UINT stored_schema;
    if (tag == kNewClassTag) {
        found = CRuntimeClass::Load(*this, &stored_schema);
        if (!found || !found->IsSerializable())
            CArchiveException::Throw(CArchiveException::badClass, m_strFileName);
        // The flag bit is masked off because the data holds the plain version number. A different
        // version is accepted only from a class that declares itself versionable. If such a class
        // is at version 3 and the data says 2, then 2 is remembered and reported for its later
        // objects too.
        if ((found->m_wSchema & ~VERSIONABLE_SCHEMA) != stored_schema) {
            if (!(found->m_wSchema & VERSIONABLE_SCHEMA))
                CArchiveException::Throw(CArchiveException::badSchema, m_strFileName);
            _schema_map[found] = stored_schema;
        }
        CheckCount();
        _load_map.push_back({found, true});
        ++m_nMapCount;
    } else {
        const DWORD index = full_tag & ~kBigClassTag;
        // The kind of slot must be checked before the cast below, because class and object
        // pointers share one table.
        if (index == 0 || index >= _load_map.size() || !_load_map[index].is_class)
            CArchiveException::Throw(CArchiveException::badIndex, m_strFileName);
        found = static_cast<const CRuntimeClass*>(_load_map[index].pointer);
        const auto versioned = _schema_map.find(found);
        stored_schema =
            versioned != _schema_map.end() ? versioned->second : (found->m_wSchema & ~VERSIONABLE_SCHEMA);
    }

    if (expected && !found->IsDerivedFrom(expected))
        CArchiveException::Throw(CArchiveException::badClass, m_strFileName);
    // ReadObject takes the version here and sets it around Serialize itself; other callers find it
    // through GetObjectSchema.
    if (schema)
        *schema = stored_schema;
    else
        m_nObjectSchema = stored_schema;
    return found;
}

// Returns null, an object that was read before, or a new one built from the data. In a fresh
// archive the first object's class takes slot 1 and the object slot 2, so a later tag of 2 returns
// the same pointer.
CObject* CArchive::ReadObject(const CRuntimeClass* expected) {
    UINT schema = 0;
    DWORD object_tag = 0;
    const CRuntimeClass* run_time_class = ReadClass(expected, &schema, &object_tag);

    if (!run_time_class) {
        // Slot 0 passes this test, since it is no class, and then yields the null object.
        if (object_tag >= _load_map.size() || _load_map[object_tag].is_class)
            CArchiveException::Throw(CArchiveException::badIndex, m_strFileName);
        if (object_tag == 0)
            return nullptr;
        auto* object = static_cast<CObject*>(const_cast<void*>(_load_map[object_tag].pointer));
        // A slot whose object was deleted after a failed load.
        if (!object)
            CArchiveException::Throw(CArchiveException::badIndex, m_strFileName);
        if (expected && !object->IsKindOf(expected))
            CArchiveException::Throw(CArchiveException::badClass, m_strFileName);
        // In a cycle this object may still be in the middle of its own Serialize; IsStillLoading
        // tells.
        return object;
    }

    // Checked before the object is created, so that a full table leaves nothing to clean up.
    CheckCount();
    CObject* object = run_time_class->CreateObject();
    if (!object)
        CArchiveException::Throw(CArchiveException::badClass, m_strFileName);
    // Mapped before it is loaded, so that what it contains can refer back to it.
    const std::size_t slot = _load_map.size();
    // Until the slot exists nothing else refers to the object, so a failed push must discard it
    // here.
    try {
        _load_map.push_back({object, false, true});
    } catch (...) {
        object->DiscardAfterFailedLoad();
        throw;
    }
    ++m_nMapCount;

    // Serialize may read further objects, each with its own version. Restoring the old value lets
    // the outer object still ask for its version after a nested one was read, and this holds on
    // failure too.
    const UINT saved_schema = m_nObjectSchema;
    m_nObjectSchema = schema;
    try {
        object->Serialize(*this);
    } catch (...) {
        m_nObjectSchema = saved_schema;
        // The object goes, and with it whatever it took over while loading: no slot from here on
        // may be followed again.
        for (std::size_t i = slot; i < _load_map.size(); ++i)
            if (!_load_map[i].is_class)
                _load_map[i].pointer = nullptr;
        // Comes after the slots are cleared, so that the table never points to a discarded object.
        object->DiscardAfterFailedLoad();
        throw;
    }
    m_nObjectSchema = saved_schema;
    // Reached by index, since objects read in between may have grown the table and moved its
    // entries.
    _load_map[slot].loading = false;
    return object;
}

// Lets a caller tell a finished object from one that a cycle returned early. An object not in the
// table counts as finished.
bool CArchive::IsStillLoading(const CObject* object) const {
    // From the newest entry back: an object just read is found at once, and where a freed
    // object's address came back for a later one, the later entry is the one that counts.
    for (auto entry = _load_map.rbegin(); entry != _load_map.rend(); ++entry)
        if (!entry->is_class && entry->pointer == object)
            return entry->loading;
    return false;
}

// Stores or checks a class without an object. When loading, its version is left for
// GetObjectSchema, and an object reference in its place throws badIndex.
void CArchive::SerializeClass(const CRuntimeClass* run_time_class) {
    if (IsStoring())
        WriteClass(run_time_class);
    else
        ReadClass(run_time_class, nullptr, nullptr);
}

// Gives an object a number without storing anything, so that references to it can be resolved.
// Storing and loading must call it at the same point in the sequence, or all later numbers shift.
void CArchive::MapObject(const CObject* object) {
    if (!m_pFile)
        CArchiveException::Throw(CArchiveException::genericException, m_strFileName);
    CheckCount();
    if (IsStoring()) {
        // An object that already has a number keeps it, and the count moves only for a new entry.
        if (object && _store_map.emplace(object, m_nMapCount).second)
            ++m_nMapCount;
    } else {
        _load_map.push_back({object, false});
        ++m_nMapCount;
    }
}

// Hands the version out once: a second call gets 0xFFFFFFFF until another class or object sets it.
// Serialize should keep the result if it needs it more than once.
UINT CArchive::GetObjectSchema() {
    const UINT schema = m_nObjectSchema;
    m_nObjectSchema = 0xFFFFFFFF;
    return schema;
}

// ---- Collections --------------------------------------------------------------------------------

namespace fw {
namespace {

// Reserves no more than the data can plausibly hold; the vector grows as elements really arrive.
constexpr std::size_t kReserveLimit = 65536;

// A count, then each element in order; a list grows as elements arrive, a vector reserves at most
// kReserveLimit ahead.
template <class Container>
void SerializeElements(CArchive& ar, Container& values) {
    if (ar.IsStoring()) {
        ar.WriteCount(values.size());
        for (const auto& value : values)
            ar << value;
        return;
    }
    const ULONGLONG count = ar.ReadCount();
    // Filled separately and moved over at the end, so `values` keeps its content if loading
    // throws.
    Container loaded;
    // A stored count of 1000000 reserves room for 65536 elements; a list has no reserve and skips
    // this.
    if constexpr (requires { loaded.reserve(std::size_t{}); })
        loaded.reserve(static_cast<std::size_t>(std::min<ULONGLONG>(count, kReserveLimit)));
    for (ULONGLONG i = 0; i < count; ++i) {
        typename Container::value_type value;
        ar >> value;
        loaded.push_back(std::move(value));
    }
    values = std::move(loaded);
}

}  // namespace

// Each element takes four bytes after the count.
void SerializeDwordArray(CArchive& ar, std::vector<DWORD>& values) {
    SerializeElements(ar, values);
}
// Each element takes two bytes, so {1, 2} is stored as 02 00 01 00 02 00.
void SerializeWordArray(CArchive& ar, std::vector<WORD>& values) {
    SerializeElements(ar, values);
}
// Has the same stored form as an element-by-element array, but moves the bytes in blocks.
void SerializeByteArray(CArchive& ar, std::vector<BYTE>& values) {
    if (ar.IsStoring()) {
        ar.WriteCount(values.size());
        ar.Write(values.data(), static_cast<UINT>(values.size()));
        return;
    }
    const ULONGLONG count = ar.ReadCount();
    std::vector<BYTE> loaded;
    for (ULONGLONG done = 0; done < count;) {
        // Grows only as data arrives: a count of 100000 is read as 65536 and then 34464 bytes, and
        // a false count ends in endOfFile after at most one block too many.
        const std::size_t part = static_cast<std::size_t>(std::min<ULONGLONG>(count - done, kReserveLimit));
        loaded.resize(loaded.size() + part);
        ar.ReadExact(loaded.data() + loaded.size() - part, part);
        done += part;
    }
    values = std::move(loaded);
}

// Each string carries its own length and, when loaded, is converted as by the string operator.
void SerializeStringArray(CArchive& ar, std::vector<std::string>& values) { SerializeElements(ar, values); }

// Has the same stored form as the string array, so either function can load what the other stored.
void SerializeStringList(CArchive& ar, std::list<std::string>& values) { SerializeElements(ar, values); }

}  // namespace fw
