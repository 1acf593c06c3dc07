#include "app/foundation/stream_encryption.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

#include "app/foundation/settings.h"
#include "platform/system/atomic_file.h"
#include "platform/system/crypto.h"

namespace fw {

namespace {

// The digest bytes a 40-bit key keeps; the rest of the 128-bit RC4 key is a zero salt.
constexpr size_t kKeyBytes = 5;
constexpr size_t kRc4KeyBytes = 16;

}  // namespace

std::string StreamKeyMaterial(Settings* settings) {
    if (settings == nullptr) return StreamEncryption::kDefaultKeyMaterial;
    // Not written back: the material stays out of the registry unless an installation sets it.
    return settings->GetString(HKEY_LOCAL_MACHINE, Settings::GetInstallSection(), StreamEncryption::kKeyMaterialSetting,
                               StreamEncryption::kDefaultKeyMaterial, false);
}

StreamEncryption::StreamEncryption(std::istream* input, std::string name, int32_t key_number)
    : _input(input), _name(std::move(name)), _key_number(key_number) {}

StreamEncryption::StreamEncryption(std::string input_path, std::string name, int32_t key_number)
    : _input(nullptr), _input_path(std::move(input_path)), _name(std::move(name)), _key_number(key_number) {}

StreamEncryption::~StreamEncryption() = default;

bool StreamEncryption::GetCryptKey(std::unique_ptr<Rc4>& key, const std::string& pass_phrase) {
    const std::string key_text = pass_phrase + StreamKeyMaterial();
    const auto piece = [&key_text](size_t from, size_t length) {
        return from < key_text.size() ? std::string_view(key_text).substr(from, length) : std::string_view();
    };
    const std::array<uint8_t, 4> number = {
        static_cast<uint8_t>(_key_number), static_cast<uint8_t>(_key_number >> 8),
        static_cast<uint8_t>(_key_number >> 16), static_cast<uint8_t>(static_cast<uint32_t>(_key_number) >> 24)};
    Md5 hash;
    hash.Update(piece(4, 4));
    hash.Update(std::span<const uint8_t>(number));
    hash.Update(piece(13, 8));
    hash.Update(std::string_view(_name));
    hash.Update(piece(21, 6));
    const Md5::Digest digest = hash.Final();
    std::array<uint8_t, kRc4KeyBytes> rc4_key{};
    std::copy_n(digest.begin(), kKeyBytes, rc4_key.begin());
    key = std::make_unique<Rc4>(rc4_key);
    return true;
}

bool StreamEncryption::Transform(std::ostream& output, const std::string& pass_phrase) {
    std::ifstream file;
    std::istream* input = _input;
    if (input == nullptr) {
        if (_input_path.empty()) return false;
        file.open(_input_path, std::ios::binary);
        if (!file) return false;
        input = &file;
    }
    std::unique_ptr<Rc4> key;
    if (!GetCryptKey(key, pass_phrase)) return false;
    std::array<char, kBlockSize> block;
    for (;;) {
        input->read(block.data(), block.size());
        const auto count = static_cast<size_t>(input->gcount());
        if (input->bad()) return false;
        key->Crypt(std::span(reinterpret_cast<uint8_t*>(block.data()), count));
        output.write(block.data(), static_cast<std::streamsize>(count));
        if (!output) return false;
        if (input->eof()) return true;
    }
}

bool StreamEncryption::Encrypt(std::ostream& output, const std::string& pass_phrase) {
    return Transform(output, pass_phrase);
}

// RC4 is its own inverse: deciphering runs the same key stream over the bytes.
bool StreamEncryption::Decrypt(std::ostream& output, const std::string& pass_phrase) {
    return Transform(output, pass_phrase);
}

bool StreamEncryption::TransformToFile(const std::string& output_path, const std::string& pass_phrase) {
    std::ostringstream result;
    if (!Transform(result, pass_phrase)) return false;
    AtomicFile file(output_path);
    if (!file.IsReady()) return false;
    const std::string bytes = result.str();
    try {
        constexpr size_t kChunk = 1 << 20;
        for (size_t at = 0; at < bytes.size(); at += kChunk) {
            file.Write(bytes.data() + at, static_cast<uint32_t>(std::min(kChunk, bytes.size() - at)));
        }
    } catch (...) {
        file.Discard();
        return false;
    }
    return file.Commit();
}

bool StreamEncryption::EncryptToFile(const std::string& output_path, const std::string& pass_phrase) {
    return TransformToFile(output_path, pass_phrase);
}

bool StreamEncryption::DecryptToFile(const std::string& output_path, const std::string& pass_phrase) {
    return TransformToFile(output_path, pass_phrase);
}

}  // namespace fw
