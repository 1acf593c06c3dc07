/*
 * Compares MD5 and RC4 with the openssl command line tool on the same pseudo-random bytes. The
 * input goes to a file in the test's own folder, openssl writes its answer beside it, and the test
 * computes the same result in memory over several calls. Where openssl fails to run or reports an
 * error, the test skips instead of failing.
 */
#include "platform/system/crypto.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "platform/system/process.h"
#include "support/file_bytes.h"
#include "support/test_home.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> RandomBytes(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(generator());
    return bytes;
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are written
    // out before openssl opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
    return fw::test::ReadFileData(path);
}

std::string Hex(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t b : bytes) {
        // High half first and in lower case, as openssl prints it: 0x3c gives 3 and then 12, so
        // "3c".
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// Runs openssl with its output in a file; skips the test when it is not installed.
bool RunOpenssl(const std::vector<std::string>& arguments) {
    fw::Process::Options quiet;
    quiet.quiet = true;
    const auto code = fw::RunProcess("openssl", arguments, quiet);
    return code && *code == 0;
}

TEST(Md5, MatchesOpensslOverPiecesOfAnySize) {
    const auto folder = fw::test::ProcessHome().MakeFolder("md5");
    const auto data = RandomBytes(2500, 1);
    WriteFile(folder / "in.bin", data);
    if (!RunOpenssl(
            {"dgst", "-md5", "-r", "-out", (folder / "digest").string(), (folder / "in.bin").string()})) {
        GTEST_SKIP() << "openssl is not available";
    }
    std::ifstream digest_file(folder / "digest");
    std::string expected;
    // With -r the digest comes first and the file name after it; extraction stops at the blank
    // between them.
    digest_file >> expected;

    EXPECT_EQ(Hex(fw::Md5::Of(data)), expected);
    fw::Md5 pieces;
    pieces.Update(std::span(data).first(4));
    // MD5 works in blocks of 64 bytes. The first 4 bytes leave a block part filled, and this piece
    // completes it and ends 44 bytes into another (1004 = 15 * 64 + 44), so carrying over is
    // tested twice.
    pieces.Update(std::span(data).subspan(4, 1000));
    pieces.Update(std::span(data).subspan(1004));
    EXPECT_EQ(Hex(pieces.Final()), expected);
    // After Final the object starts over.
    pieces.Update("abc");
    EXPECT_EQ(Hex(pieces.Final()), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Rc4, MatchesOpensslAndContinuesItsKeyStream) {
    const auto folder = fw::test::ProcessHome().MakeFolder("rc4");
    const auto data = RandomBytes(2500, 2);
    WriteFile(folder / "plain", data);
    struct Case {
        const char* cipher;
        std::vector<uint8_t> key;
    };
    const Case cases[] = {
        {"-rc4-40", {0x11, 0x22, 0x33, 0x44, 0x55}},
        {"-rc4", {0x11, 0x22, 0x33, 0x44, 0x55, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cipher);
        const auto out = folder / "cipher";
        // RC4 sits in the legacy provider of newer openssl; naming a provider stops the default
        // one from loading by itself, so both are named.
        if (!RunOpenssl({"enc", c.cipher, "-K", Hex(c.key), "-nosalt", "-provider", "legacy", "-provider",
                         "default", "-in", (folder / "plain").string(), "-out", out.string()})) {
            GTEST_SKIP() << "openssl has no RC4 here";
        }
        const auto expected = ReadFile(out);
        ASSERT_EQ(expected.size(), data.size());

        auto enciphered = data;
        fw::Rc4 cipher(c.key);
        // In blocks of 1000, as a stream is enciphered: the key stream runs on across calls.
        for (size_t at = 0; at < enciphered.size(); at += 1000) {
            cipher.Crypt(std::span(enciphered).subspan(at, std::min<size_t>(1000, enciphered.size() - at)));
        }
        EXPECT_EQ(enciphered, expected);

        std::vector<uint8_t> back(enciphered.size());
        // Deciphering is the same operation, but it needs a fresh object: the key stream of the
        // first one has already advanced by 2500 bytes.
        fw::Rc4(c.key).Crypt(enciphered.data(), back.data(), back.size());
        EXPECT_EQ(back, data);
    }
    EXPECT_THROW(fw::Rc4(std::span<const uint8_t>{}), std::invalid_argument);
}

}  // namespace
