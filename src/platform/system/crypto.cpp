#include "platform/system/crypto.h"

#include <nettle/arcfour.h>
#include <nettle/md5.h>

#include <stdexcept>

namespace fw {

struct Md5::State {
    md5_ctx context;
};

Md5::Md5() : _state(std::make_unique<State>()) {
    md5_init(&_state->context);
}
Md5::~Md5() = default;

void Md5::Update(std::span<const uint8_t> bytes) {
    md5_update(&_state->context, bytes.size(), bytes.data());
}

void Md5::Update(std::string_view text) {
    md5_update(&_state->context, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
}

Md5::Digest Md5::Final() {
    Digest digest{};
    md5_digest(&_state->context, digest.size(), digest.data());  // also starts over
    return digest;
}

Md5::Digest Md5::Of(std::span<const uint8_t> bytes) {
    Md5 hash;
    hash.Update(bytes);
    return hash.Final();
}

struct Rc4::State {
    arcfour_ctx context;
};

Rc4::Rc4(std::span<const uint8_t> key) : _state(std::make_unique<State>()) {
    if (key.size() < ARCFOUR_MIN_KEY_SIZE || key.size() > ARCFOUR_MAX_KEY_SIZE) {
        throw std::invalid_argument("RC4 keys are 1 to 256 bytes");
    }
    arcfour_set_key(&_state->context, key.size(), key.data());
}

Rc4::~Rc4() = default;

void Rc4::Crypt(std::span<uint8_t> bytes) {
    arcfour_crypt(&_state->context, bytes.size(), bytes.data(), bytes.data());
}

void Rc4::Crypt(const uint8_t* in, uint8_t* out, size_t count) {
    arcfour_crypt(&_state->context, count, out, in);
}

}  // namespace fw
