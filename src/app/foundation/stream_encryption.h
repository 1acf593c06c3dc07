#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "app/foundation/app_services.h"

namespace fw {

class Rc4;

// Enciphers a byte stream into a file or another stream with RC4, and deciphers it back. The
// 40-bit key is derived, at every call and never stored, from an MD5 digest over pieces of the
// pass phrase joined with the key material, the key number and the name: the first five digest
// bytes followed by eleven zero bytes, as keys of this kind have always been made, so files
// written by earlier versions still open. The output has exactly the input's length and no header.
//
// The key material is the setting "Export key material" (installation values); without one the
// program's long-standing material is used.
//
// One object serves one operation at a time, on the calling thread.
class StreamEncryption {
public:
    // Input from the caller's stream, which must outlive the object.
    StreamEncryption(std::istream* input, std::string name, int32_t key_number);
    // Input from the file at `input_path`, opened anew for each operation.
    StreamEncryption(std::string input_path, std::string name, int32_t key_number);
    ~StreamEncryption();
    StreamEncryption(const StreamEncryption&) = delete;
    StreamEncryption& operator=(const StreamEncryption&) = delete;

    // The key for `pass_phrase`; false when it could not be made.
    bool GetCryptKey(std::unique_ptr<Rc4>& key, const std::string& pass_phrase);

    // False when there is no input, the input cannot be read, the key cannot be made or a stream
    // turns bad; what was written to `output` until then remains.
    bool Encrypt(std::ostream& output, const std::string& pass_phrase);
    bool Decrypt(std::ostream& output, const std::string& pass_phrase);
    // Writes the whole result beside the target and only then replaces it: a failure leaves an
    // existing file as it was and no fragment behind.
    bool EncryptToFile(const std::string& output_path, const std::string& pass_phrase);
    bool DecryptToFile(const std::string& output_path, const std::string& pass_phrase);

    // Bytes enciphered at a time.
    static constexpr size_t kBlockSize = 1000;
    static constexpr char kKeyMaterialSetting[] = "Export key material";
    static constexpr char kDefaultKeyMaterial[] = "5206R418C093KTV2047756QNEBFYLG602";

private:
    bool Transform(std::ostream& output, const std::string& pass_phrase);
    bool TransformToFile(const std::string& output_path, const std::string& pass_phrase);

    std::istream* _input;
    std::string _input_path;
    std::string _name;
    int32_t _key_number;
};

// The key material in force: the setting of `settings`, else the long-standing default.
std::string StreamKeyMaterial(Settings* settings = GetSettings());

}  // namespace fw
