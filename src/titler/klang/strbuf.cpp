#include "titler/klang/strbuf.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "platform/text/code_page.h"

namespace fw::titler {
namespace {

// The one shared empty buffer: never written, never freed.
char16_t g_empty[1] = {0};

int Length16(const char16_t* text) {
    if (!text)
        return 0;
    int n = 0;
    while (text[n])
        ++n;
    return n;
}

char16_t Lower(char16_t c) { return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c))); }

}  // namespace

int STRBUF::SafeLength(const char16_t* text) { return Length16(text); }

STRBUF::STRBUF() : _data(g_empty) {}
STRBUF::STRBUF(const STRBUF& other) : STRBUF() { Assign(other._data, other._length); }
STRBUF::STRBUF(STRBUF&& other) noexcept : _data(other._data), _length(other._length), _capacity(other._capacity) {
    other._data = g_empty;
    other._length = other._capacity = 0;
}
STRBUF::STRBUF(const char16_t* text) : STRBUF() { Assign(text, Length16(text)); }
STRBUF::STRBUF(const char* text) : STRBUF() {
    if (text)
        AssignConverted(text);
}
STRBUF::STRBUF(const std::string& text) : STRBUF() { AssignConverted(text); }
STRBUF::STRBUF(const char* text, int count) : STRBUF() {
    if (text && count > 0)
        AssignConverted(std::string_view(text, std::size_t(count)));
}
STRBUF::STRBUF(char16_t character, int n) : STRBUF() {
    if (n <= 0)
        return;
    Reallocate(n, false);
    std::fill(_data, _data + n, character);
    _length = n;
    _data[n] = 0;
}
STRBUF::STRBUF(int room) : STRBUF() {
    if (room <= 0)
        return;
    Reallocate(room, false);
    _length = room;
    _data[room] = 0;
}

STRBUF::~STRBUF() {
    if (_data != g_empty)
        delete[] _data;
}

bool STRBUF::UsesSharedEmpty() const { return _data == g_empty; }

void STRBUF::Reallocate(int capacity, bool keep) {
    auto* fresh = new char16_t[std::size_t(capacity) + 1];
    int kept = 0;
    if (keep) {
        kept = std::min(_length, capacity);
        std::copy(_data, _data + kept, fresh);
    }
    fresh[kept] = 0;
    if (_data != g_empty)
        delete[] _data;
    _data = fresh;
    _capacity = capacity;
    _length = kept;
}

void STRBUF::Assign(const char16_t* text, int n) {
    if (n <= 0) {
        if (_capacity == 0) {
            Empty();
            return;
        }
        _length = 0;
        _data[0] = 0;
        return;
    }
    if (_capacity < n) {
        // The text may lie in the old buffer: copy before freeing it.
        auto* fresh = new char16_t[std::size_t(n) + 1];
        std::copy(text, text + n, fresh);
        if (_data != g_empty)
            delete[] _data;
        _data = fresh;
        _capacity = n;
    } else {
        std::memmove(_data, text, std::size_t(n) * sizeof(char16_t));
    }
    _length = n;
    _data[n] = 0;
}

void STRBUF::AssignConverted(std::string_view stored) {
    const std::u16string wide = text::Utf16FromUtf8(text::Utf8FromStored(stored));
    Assign(wide.data(), static_cast<int>(wide.size()));
}

STRBUF& STRBUF::operator=(const STRBUF& other) {
    if (this != &other)
        Assign(other._data, other._length);
    return *this;
}
STRBUF& STRBUF::operator=(STRBUF&& other) noexcept {
    if (this != &other) {
        if (_data != g_empty)
            delete[] _data;
        _data = other._data;
        _length = other._length;
        _capacity = other._capacity;
        other._data = g_empty;
        other._length = other._capacity = 0;
    }
    return *this;
}
STRBUF& STRBUF::operator=(const char16_t* text) {
    Assign(text, Length16(text));
    return *this;
}
STRBUF& STRBUF::operator=(char16_t character) {
    if (_capacity == 0)
        Reallocate(1, false);
    _data[0] = character;
    _data[1] = 0;
    _length = 1;
    return *this;
}
STRBUF& STRBUF::operator=(const char* text) {
    if (text)
        AssignConverted(text);
    else
        Assign(nullptr, 0);
    return *this;
}
STRBUF& STRBUF::operator=(const std::string& text) {
    AssignConverted(text);
    return *this;
}
STRBUF& STRBUF::operator=(char character) {
    const char text[2] = {character, 0};
    AssignConverted(std::string_view(text, character ? 1 : 0));
    return *this;
}

STRBUF& STRBUF::Append(const char16_t* text, int n) {
    if (n <= 0)
        return *this;
    if (_capacity < _length + n) {
        auto* fresh = new char16_t[std::size_t(_length + n) + 1];
        std::copy(_data, _data + _length, fresh);
        std::copy(text, text + n, fresh + _length);
        if (_data != g_empty)
            delete[] _data;
        _data = fresh;
        _capacity = _length + n;
    } else {
        std::memmove(_data + _length, text, std::size_t(n) * sizeof(char16_t));
    }
    _length += n;
    _data[_length] = 0;
    return *this;
}

STRBUF& STRBUF::operator+=(const char16_t* text) { return Append(text, Length16(text)); }
STRBUF& STRBUF::operator+=(char16_t character) { return Append(&character, 1); }
STRBUF& STRBUF::operator+=(const STRBUF& other) {
    if (&other == this) {
        const STRBUF copy(other);
        return Append(copy._data, copy._length);
    }
    return Append(other._data, other._length);
}

namespace {

STRBUF Joined(const char16_t* a, int na, const char16_t* b, int nb) {
    STRBUF result;
    if (na + nb == 0)
        return result;
    char16_t* buffer = result.GetBufferSetLength(na + nb);
    std::copy(a, a + na, buffer);
    std::copy(b, b + nb, buffer + na);
    return result;
}

}  // namespace

STRBUF operator+(const STRBUF& a, const STRBUF& b) { return Joined(a._data, a._length, b._data, b._length); }
STRBUF operator+(const STRBUF& a, const char16_t* b) { return Joined(a._data, a._length, b, Length16(b)); }
STRBUF operator+(const char16_t* a, const STRBUF& b) { return Joined(a, Length16(a), b._data, b._length); }

STRBUF STRBUF::Left(int n) const { return Span(0, std::clamp(n, 0, _length)); }

STRBUF STRBUF::Span(int index, int count, int extra) const {
    STRBUF result;
    index = std::clamp(index, 0, _length);
    count = std::clamp(count, 0, _length - index);
    extra = std::max(extra, 0);
    if (count + extra == 0)
        return result;
    result.Reallocate(count + extra, false);
    std::copy(_data + index, _data + index + count, result._data);
    // The room asked for counts as length; the characters past `count` are zeros.
    std::fill(result._data + count, result._data + count + extra + 1, char16_t(0));
    result._length = count + extra;
    return result;
}

char16_t* STRBUF::GetBuffer(int minimum) {
    if (_capacity < minimum) {
        const int length = _length;
        Reallocate(minimum, true);
        _length = length;
    }
    return _data;
}

char16_t* STRBUF::GetBufferSetLength(int n) {
    GetBuffer(n);
    if (_data == g_empty)
        return _data;
    _length = n;
    _data[n] = 0;
    return _data;
}

void STRBUF::ReleaseBuffer(int n) {
    if (_data == g_empty)
        return;
    if (n < 0)
        n = Length16(_data);
    n = std::min(n, _capacity);
    _length = n;
    _data[n] = 0;
}

void STRBUF::Empty() {
    if (_data != g_empty)
        delete[] _data;
    _data = g_empty;
    _length = _capacity = 0;
}

int STRBUF::Find(char16_t character) const {
    for (int i = 0; i < _length; ++i)
        if (_data[i] == character)
            return i;
    return -1;
}

int STRBUF::FindOneOf(const char16_t* set) const {
    for (int i = 0; i < _length; ++i)
        for (const char16_t* c = set; c && *c; ++c)
            if (_data[i] == *c)
                return i;
    return -1;
}

void STRBUF::Reverse() { std::reverse(_data, _data + _length); }

int STRBUF::Compare(const char16_t* other) const {
    const char16_t* a = _data;
    const char16_t* b = other ? other : g_empty;
    for (;; ++a, ++b) {
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (*a == 0)
            return 0;
    }
}

int STRBUF::CompareNoCase(const char16_t* other) const {
    const char16_t* a = _data;
    const char16_t* b = other ? other : g_empty;
    for (;; ++a, ++b) {
        const char16_t x = Lower(*a), y = Lower(*b);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

}  // namespace fw::titler
