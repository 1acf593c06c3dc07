#pragma once

// A string of 16-bit characters with an exact-size buffer: every growth allocates exactly the new
// size, and an empty string shares one never-written, never-freed buffer. Converts from 8-bit
// text as stored text is read (UTF-8, else Windows-1252).

#include <string>
#include <string_view>

namespace fw::titler {

class STRBUF {
public:
    STRBUF();
    STRBUF(const STRBUF& other);
    STRBUF(STRBUF&& other) noexcept;
    STRBUF(const char16_t* text);
    STRBUF(const char* text);
    STRBUF(const std::string& text);
    STRBUF(const char* text, int count);
    STRBUF(char16_t character, int n);
    explicit STRBUF(int room);  // capacity and length `room`, only the terminator set
    ~STRBUF();

    STRBUF& operator=(const STRBUF& other);
    STRBUF& operator=(STRBUF&& other) noexcept;
    STRBUF& operator=(const char16_t* text);
    STRBUF& operator=(char16_t character);
    STRBUF& operator=(const char* text);
    STRBUF& operator=(const std::string& text);
    STRBUF& operator=(char character);
    void Assign(const char16_t* text, int n);

    STRBUF& Append(const char16_t* text, int n);
    STRBUF& operator+=(const char16_t* text);
    STRBUF& operator+=(char16_t character);
    STRBUF& operator+=(const STRBUF& other);
    friend STRBUF operator+(const STRBUF& a, const STRBUF& b);
    friend STRBUF operator+(const STRBUF& a, const char16_t* b);
    friend STRBUF operator+(const char16_t* a, const STRBUF& b);

    STRBUF Left(int n) const;
    STRBUF Span(int index, int count, int extra = 0) const;
    char16_t* GetBuffer(int minimum);
    char16_t* GetBufferSetLength(int n);
    void ReleaseBuffer(int n = -1);
    void Empty();
    int Find(char16_t character) const;
    int FindOneOf(const char16_t* set) const;
    void Reverse();
    int Compare(const char16_t* other) const;
    int CompareNoCase(const char16_t* other) const;

    const char16_t* Data() const { return _data; }
    operator const char16_t*() const { return _data; }
    int Length() const { return _length; }
    int Capacity() const { return _capacity; }
    bool IsEmpty() const { return _length == 0; }
    bool UsesSharedEmpty() const;
    std::u16string_view View() const { return {_data, static_cast<std::size_t>(_length)}; }
    char16_t operator[](int index) const { return _data[index]; }

    static int SafeLength(const char16_t* text);

private:
    void Reallocate(int capacity, bool keep);
    void AssignConverted(std::string_view text);

    char16_t* _data;
    int _length = 0;
    int _capacity = 0;
};

}  // namespace fw::titler
