/*
 * Checks the stream cipher against an outside judge, against itself and against failures of its
 * input. OpenSSL rebuilds the key from the same parts and must read the file; the other tests
 * compare enciphered texts with one another and turn them back. A key is made from the pass, a
 * name, a number and a key material, which comes from the settings handed to the application or
 * else from a built-in default. Exports to files must either succeed as a whole or leave the old
 * file alone.
 */
#include "app/foundation/stream_encryption.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "support/file_bytes.h"
#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

using fw::test::ReadFileBytes;

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before anyone reads it.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Returns standard output only. A command that cannot be run gives an empty string, and the exit
// status is not looked at.
std::string RunCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// Makes a text of exactly the given length, so tests can aim at block boundaries. The length must
// leave room for the head and the 17 characters of the closing tag.
std::string XmlText(size_t length) {
    std::string text = "<?xml version=\"1.0\"?><FramewellMovie>";
    while (text.size() < length - 17) text += "<Clip Id=\"" + std::to_string(text.size() % 97) + "\"/>";
    // Cuts the overshoot of the last element, which may split it; the result is sample text and
    // need not parse.
    text.resize(length - 17, ' ');
    text += "</FramewellMovie>";
    return text;
}

// The file is plain RC4 under the published 40-bit derivation: OpenSSL, given the digest of the
// same pieces and the key it makes, deciphers it without any of our code.
TEST(StreamEncryption, AnIndependentCipherReadsTheExport) {
    if (RunCommand("openssl version").empty()) GTEST_SKIP() << "openssl is not installed";
    const fs::path folder = test::ProcessHome().MakeFolder("encryption");
    // At 1000 bytes a block, this is two full blocks and a half. OpenSSL reads the file in a
    // single run, so the key stream has to continue across blocks instead of starting anew.
    const std::string xml = XmlText(2500);
    const std::string pass = "movie pass";
    const std::string name = "FramewellMovie";
    // Four different bytes, so that their order in the key shows; they go in lowest first.
    const int32_t number = 0x01020304;
    std::istringstream input(xml);
    StreamEncryption encryption(&input, name, number);
    ASSERT_TRUE(encryption.EncryptToFile((folder / "movie.fwx").string(), pass));
    const std::string enciphered = ReadFileBytes(folder / "movie.fwx");
    // Same length as the input: no header, salt or padding.
    ASSERT_EQ(enciphered.size(), 2500u);
    EXPECT_NE(enciphered, xml);

    const std::string key_text = pass + StreamEncryption::kDefaultKeyMaterial;
    // Offsets count through pass and material together. With a pass of ten characters, this takes
    // "e pa" from the pass, while offsets 13 and 21 below fall at 3 and 11 of the material.
    std::string pieces = key_text.substr(4, 4);
    pieces += std::string("\x04\x03\x02\x01", 4);
    pieces += key_text.substr(13, 8) + name + key_text.substr(21, 6);
    WriteFile(folder / "pieces", pieces);
    const std::string digest = RunCommand("openssl dgst -md5 -r " + (folder / "pieces").string());
    ASSERT_GE(digest.size(), 32u);
    // Ten hex digits are 5 bytes, the 40 bits of the key. 22 zeros fill it up to the 16 bytes that
    // this cipher of OpenSSL expects.
    const std::string key = digest.substr(0, 10) + std::string(22, '0');
    // RC4 sits in the legacy provider. Naming that one explicitly means the default provider must
    // be named too.
    RunCommand("openssl enc -d -provider legacy -provider default -rc4 -nosalt -K " + key + " -in " +
        (folder / "movie.fwx").string() + " -out " + (folder / "plain.xml").string());
    EXPECT_EQ(ReadFileBytes(folder / "plain.xml"), xml);
}

TEST(StreamEncryption, RoundTripsAndDependsOnEveryKeyPart) {
    const std::string text = XmlText(3000);
    // Builds a new input for each call, because enciphering reads the stream to its end.
    const auto encipher = [&text](const std::string& pass, const std::string& name, int32_t number) {
        std::istringstream input(text);
        std::ostringstream output;
        EXPECT_TRUE(StreamEncryption(&input, name, number).Encrypt(output, pass));
        return output.str();
    };
    const std::string base = encipher("long pass", "Movie", 7);
    EXPECT_EQ(base.size(), text.size());
    // Compared with == inside EXPECT_TRUE, so a failure does not print thousands of binary bytes.
    EXPECT_TRUE(encipher("long pass", "Movie", 7) == base);
    // Only characters from the fifth on take part in the key, as in every file made so far.
    EXPECT_TRUE(encipher("LONG pass", "Movie", 7) == base);
    // The changed letter is the sixth character, inside the part that takes part in the key.
    EXPECT_FALSE(encipher("long Pass", "Movie", 7) == base);
    EXPECT_FALSE(encipher("long pass", "Movie2", 7) == base);
    EXPECT_FALSE(encipher("long pass", "Movie", 8) == base);

    std::istringstream enciphered(base);
    StreamEncryption decryption(&enciphered, "Movie", 7);
    std::ostringstream plain;
    ASSERT_TRUE(decryption.Decrypt(plain, "long pass"));
    EXPECT_TRUE(plain.str() == text);

    std::istringstream empty;
    std::ostringstream nothing;
    // An empty input is a success with empty output, not an error.
    EXPECT_TRUE(StreamEncryption(&empty, "Movie", 7).Encrypt(nothing, "pass"));
    EXPECT_EQ(nothing.str(), "");
}

TEST(StreamEncryption, FilesInAndOut) {
    const fs::path folder = test::ProcessHome().MakeFolder("encryption_files");
    const std::string text = XmlText(1000);  // exactly one block
    WriteFile(folder / "in.xml", text);
    StreamEncryption from_file((folder / "in.xml").string(), "Style", 3);
    ASSERT_TRUE(from_file.EncryptToFile((folder / "out.bin").string(), "secret"));
    ASSERT_TRUE(from_file.EncryptToFile((folder / "again.bin").string(), "secret")) << "each call opens the input anew";
    EXPECT_EQ(ReadFileBytes(folder / "out.bin"), ReadFileBytes(folder / "again.bin"));
    StreamEncryption back((folder / "out.bin").string(), "Style", 3);
    ASSERT_TRUE(back.DecryptToFile((folder / "back.xml").string(), "secret"));
    EXPECT_EQ(ReadFileBytes(folder / "back.xml"), text);

    std::ostringstream output;
    // An empty path and a missing file both fail, and nothing is written to the output.
    EXPECT_FALSE(StreamEncryption(std::string(), "Style", 3).Encrypt(output, "secret"));
    EXPECT_EQ(output.str(), "");
    EXPECT_FALSE(StreamEncryption((folder / "missing.xml").string(), "Style", 3).Encrypt(output, "secret"));
}

TEST(StreamEncryption, AFailedExportLeavesTheOldFile) {
    const fs::path folder = test::ProcessHome().MakeFolder("encryption_failure");
    WriteFile(folder / "movie.fwx", "the previous export");
    // An input that turns bad half way.
    struct FailingBuffer : std::streambuf {
        // Counts over the whole life of the buffer, so once it has failed it never delivers again.
        int calls = 0;
        int_type underflow() override {
            // An istream catches what its buffer throws and marks itself bad, so the encryption
            // meets a bad stream and not an exception.
            if (++calls > 1) throw std::ios_base::failure("disk gone");
            // Static, because the stream keeps pointers into it after this function returns. 1500
            // bytes are a block and a half, so the failure comes after real data.
            static char chunk[1500];
            std::fill(std::begin(chunk), std::end(chunk), 'x');
            setg(chunk, chunk, chunk + sizeof chunk);
            return traits_type::to_int_type(chunk[0]);
        }
    } buffer;
    std::istream failing(&buffer);
    StreamEncryption encryption(&failing, "Movie", 1);
    EXPECT_FALSE(encryption.EncryptToFile((folder / "movie.fwx").string(), "pass"));
    EXPECT_EQ(ReadFileBytes(folder / "movie.fwx"), "the previous export");
    // Only the old export may be in the folder; a partly written file would raise the count to 2.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 1u) << "no fragment is left beside it";

    EXPECT_FALSE(StreamEncryption(&failing, "Movie", 1).EncryptToFile((folder / "no" / "such" / "x").string(), "p"));
}

TEST(StreamEncryption, TheKeyMaterialIsASetting) {
    EXPECT_EQ(StreamKeyMaterial(nullptr), StreamEncryption::kDefaultKeyMaterial);
    Settings settings;
    settings.Load();
    EXPECT_EQ(StreamKeyMaterial(&settings), StreamEncryption::kDefaultKeyMaterial);
    // Asked without write-back and with a default of its own, so the question neither stores
    // anything nor hides a stored value.
    EXPECT_EQ(settings.GetString(HKEY_LOCAL_MACHINE, Settings::GetInstallSection(), StreamEncryption::kKeyMaterialSetting,
                                 "absent", false),
              "absent")
        << "the default is not written into the registry";
    settings.SetString(HKEY_LOCAL_MACHINE, Settings::GetInstallSection(), StreamEncryption::kKeyMaterialSetting,
                       "0123456789ABCDEFGHIJKLMNOPQRSTUVW");
    EXPECT_EQ(StreamKeyMaterial(&settings), "0123456789ABCDEFGHIJKLMNOPQRSTUVW");

    // Once the application hands its settings over, the key follows the installed material.
    const auto encipher = [] {
        // Nothing here mentions settings: the material is looked up through the application's
        // current settings when the key is made.
        std::istringstream input("<FramewellMovie/>");
        std::ostringstream output;
        EXPECT_TRUE(StreamEncryption(&input, "Movie", 7).Encrypt(output, "pass"));
        return output.str();
    };
    const std::string with_default = encipher();
    SetSettings(&settings);
    const std::string with_setting = encipher();
    // The application keeps a plain pointer to this local object, so it has to be taken back
    // before the test ends. The last check shows that the built-in default applies again.
    SetSettings(nullptr);
    EXPECT_NE(with_setting, with_default);
    EXPECT_EQ(encipher(), with_default);
}

}  // namespace
}  // namespace fw
