#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace fw {

// MD5 over any number of pieces.
class Md5 {
public:
    using Digest = std::array<uint8_t, 16>;

    Md5();
    ~Md5();
    void Update(std::span<const uint8_t> bytes);
    void Update(std::string_view text);
    // The digest; the object then starts over.
    Digest Final();

    static Digest Of(std::span<const uint8_t> bytes);

private:
    struct State;
    std::unique_ptr<State> _state;
};

// The RC4 stream cipher: enciphering and deciphering are the same operation, and the key stream
// continues from one call to the next. Keys are 1 to 256 bytes.
class Rc4 {
public:
    explicit Rc4(std::span<const uint8_t> key);
    ~Rc4();
    void Crypt(std::span<uint8_t> bytes);
    void Crypt(const uint8_t* in, uint8_t* out, size_t count);

private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace fw
