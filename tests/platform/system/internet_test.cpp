/*
 * Drives the HTTP reader and the FTP uploader against servers on the loopback address, so no
 * outside network is needed. A session is made first and an FTP connection borrows it; the
 * connection is set up, connected, and then hands out one upload at a time, whose Close tells
 * whether the server took the file. Plain servers cover transfer, refusal, dropped links and
 * cancelling, while the TLS servers use a certificate made for the test. The client asks for TLS
 * on FTP by default, so tests that use the plain server turn that off before connecting.
 */
#include "platform/system/internet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <string>
#include <thread>

#include "support/loopback_servers.h"
#include "support/loopback_tls.h"

namespace fw {
namespace {

// Makes repeatable bytes with a linear congruential generator, so that a lost, doubled or moved
// block shows up in a comparison.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    uint32_t state = 12345;
    for (char& c : bytes) {
        // Unsigned arithmetic wraps at 32 bits by definition, which the generator relies on.
        state = state * 1103515245u + 12345u;
        // The top byte is taken because the low bits of such a generator repeat after a short
        // period.
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Writes `bytes` in blocks of 4096 as the upload thread does; the bytes the connection took.
size_t WriteInBlocks(FtpUpload& upload, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // The last block is whatever is left: 20603 bytes go out as five blocks of 4096 and one of
        // 123.
        const size_t n = std::min<size_t>(4096, bytes.size() - sent);
        const size_t taken = upload.Write(bytes.data() + sent, n);
        sent += taken;
        // A short count means that the connection failed, so the loop ends here; the caller sees a
        // total below the size.
        if (taken < n) break;
    }
    return sent;
}

TEST(Internet, EncodesEveryByteButTheUnreservedOnes) {
    // Each apostrophe is encoded by itself, and a blank becomes %20 rather than a plus sign.
    EXPECT_EQ(EncodeUrlQueryValue("Tom''s trip"), "Tom%27%27s%20trip");
    EXPECT_EQ(EncodeUrlQueryValue("a&b=c?d/e"), "a%26b%3Dc%3Fd%2Fe");
    EXPECT_EQ(EncodeUrlQueryValue("AZaz09-._~"), "AZaz09-._~");
    // The encoding works on bytes, so a two-byte UTF-8 character gives two escapes.
    EXPECT_EQ(EncodeUrlQueryValue("\xC3\xA9"), "%C3%A9");
}

TEST(Internet, ReadsAnAddressFreshWithTheAgentName) {
    // The server echoes the request target, so the answer proves that path and query arrived
    // whole.
    test::LoopbackHttpServer server([](const std::string& target) { return "answer for " + target; });
    InternetSession session("Test Agent");
    std::string answer;
    ASSERT_TRUE(session.ReadUrl(server.Address() + "/a/b.asp?x=1", answer)) << session.GetLastError();
    EXPECT_EQ(answer, "answer for /a/b.asp?x=1");
    const std::string headers = server.LastHeaders();
    EXPECT_NE(headers.find("User-Agent: Test Agent"), std::string::npos) << headers;
    EXPECT_NE(headers.find("Cache-Control: no-cache"), std::string::npos) << headers;
}

TEST(Internet, AnUnreachableServerOrAnotherSchemeFails) {
    InternetSession session("Test Agent");
    session.SetTimeouts(5, 5);
    // The old text shows that a failed read empties the answer instead of leaving stale data in
    // it.
    std::string answer = "old";
    int port = 0;
    {
        // A port that was just free again: nobody listens there.
        test::LoopbackHttpServer closed([](const std::string&) { return std::string(); });
        // The number must be taken before the block ends and the server goes away.
        port = closed.Port();
    }
    EXPECT_FALSE(session.ReadUrl("http://127.0.0.1:" + std::to_string(port) + "/", answer));
    EXPECT_TRUE(answer.empty());
    EXPECT_FALSE(session.GetLastError().empty());
    // A local file address is refused even where the file exists and could be read.
    EXPECT_FALSE(session.ReadUrl("file:///etc/passwd", answer));
    EXPECT_TRUE(answer.empty());
}

// A server that speaks plain FTP, as a user who turned on plain transfers reaches it.
class FtpTest : public testing::Test {
protected:
    // Members are destroyed in reverse order, so the session goes before the server; connections
    // local to a test go before both.
    test::LoopbackFtpServer _server{"alice", "s3cret"};
    InternetSession _session{"Test Agent"};
};

TEST_F(FtpTest, UploadsAFileByteForByteAndDeletesIt) {
    FtpConnection ftp(_session, "127.0.0.1", _server.Port(), "alice", "s3cret");
    ftp.RequireTls(false);
    ASSERT_TRUE(ftp.Connect()) << ftp.GetLastError();
    // The size is no multiple of the block, so a short last block is covered as well.
    const std::string bytes = Pattern(4096 * 5 + 123);
    {
        // The block ends this upload before the next file is opened on the same connection.
        std::unique_ptr<FtpUpload> upload = ftp.OpenFile("123_2.mpg");
        ASSERT_TRUE(upload) << ftp.GetLastError();
        EXPECT_EQ(WriteInBlocks(*upload, bytes), bytes.size());
        EXPECT_TRUE(upload->Close()) << ftp.GetLastError();
    }
    {
        std::unique_ptr<FtpUpload> upload = ftp.OpenFile("123.jpg");
        ASSERT_TRUE(upload) << ftp.GetLastError();
        EXPECT_EQ(upload->Write("jpeg", 4), 4u);
        EXPECT_TRUE(upload->Close());
    }
    auto files = _server.Files();
    // The count is checked before the lookups below, because operator[] would add an absent name.
    ASSERT_EQ(files.size(), 2u);
    // A plain comparison keeps twenty kilobytes of binary out of the failure message.
    EXPECT_TRUE(files["123_2.mpg"] == bytes);
    EXPECT_EQ(files["123.jpg"], "jpeg");
    // One login serves the whole session.
    EXPECT_EQ(_server.Logins(), 1);

    EXPECT_TRUE(ftp.DeleteFile("123.jpg")) << ftp.GetLastError();
    EXPECT_FALSE(ftp.DeleteFile("missing.jpg"));
    EXPECT_EQ(_server.Files().count("123.jpg"), 0u);
    EXPECT_EQ(_server.Files().count("123_2.mpg"), 1u);
}

TEST_F(FtpTest, ARefusedLoginOrAForeignNameFails) {
    FtpConnection wrong(_session, "127.0.0.1", _server.Port(), "alice", "guess");
    wrong.RequireTls(false);
    EXPECT_FALSE(wrong.Connect());
    EXPECT_FALSE(wrong.GetLastError().empty());
    // The error text may end up in front of a user or in a log, so the password must not appear in
    // it.
    EXPECT_EQ(wrong.GetLastError().find("guess"), std::string::npos);
    EXPECT_EQ(_server.Logins(), 0);

    FtpConnection ftp(_session, "127.0.0.1", _server.Port(), "alice", "s3cret");

    ftp.RequireTls(false);
    ASSERT_TRUE(ftp.Connect());
    // A name that leads out of the folder and an empty name are both refused, and the server is
    // left without files.
    EXPECT_FALSE(ftp.OpenFile("../outside.mpg"));
    EXPECT_FALSE(ftp.OpenFile(""));
    EXPECT_TRUE(_server.Files().empty());
}

TEST_F(FtpTest, ADroppedConnectionFailsTheWriteOrTheClose) {
    _server.DropAfter("123_2.mpg", 6000);
    FtpConnection ftp(_session, "127.0.0.1", _server.Port(), "alice", "s3cret");
    ftp.RequireTls(false);
    ASSERT_TRUE(ftp.Connect());
    std::unique_ptr<FtpUpload> upload = ftp.OpenFile("123_2.mpg");
    ASSERT_TRUE(upload);
    // The data is far larger than the 6000 bytes after which the server drops the link, yet blocks
    // may sit in socket buffers before the client notices. The failure may therefore show in a
    // write or only in Close.
    const std::string bytes = Pattern(200000);
    const bool all_taken = WriteInBlocks(*upload, bytes) == bytes.size();
    // Close runs only if every block was taken; either way the upload as a whole must not count as
    // a success.
    EXPECT_FALSE(all_taken && upload->Close());
    EXPECT_LT(_server.Files()["123_2.mpg"].size(), bytes.size());
}

TEST_F(FtpTest, TheCancelFlagEndsAWaitForTheServer) {
    _server.HoldConfirmation("123_2.mpg");
    FtpConnection ftp(_session, "127.0.0.1", _server.Port(), "alice", "s3cret");
    ftp.RequireTls(false);
    std::atomic<int32_t> cancel{0};
    ftp.SetCancelFlag(&cancel);
    ASSERT_TRUE(ftp.Connect());
    std::unique_ptr<FtpUpload> upload = ftp.OpenFile("123_2.mpg");
    ASSERT_TRUE(upload);
    ASSERT_EQ(upload->Write("abc", 3), 3u);
    // The flag is raised only once the server is holding its confirmation back, so the cancel
    // falls into the wait inside Close and not before it.
    std::thread canceller([&] {
        if (_server.WaitUntilHeld(60000)) cancel = 1;
    });
    EXPECT_FALSE(upload->Close());
    // The thread uses the flag and the server by reference, so it must end before they do.
    canceller.join();
    EXPECT_EQ(cancel.load(), 1);
    // After a cancel the connection still deletes what it began.
    upload.reset();
    // The flag still reads 1, so it is taken off before the next command waits for the server.
    ftp.SetCancelFlag(nullptr);
    EXPECT_TRUE(ftp.DeleteFile("123_2.mpg")) << ftp.GetLastError();
    EXPECT_TRUE(_server.Files().empty());
}

// A server that offers no TLS is refused before the login: neither the user name nor the
// password crosses the network.
TEST(Internet, FtpWithoutTlsIsRefusedBeforeTheLogin) {
    test::LoopbackFtpServer server("alice", "s3cret");
    InternetSession session("Test Agent");
    FtpConnection ftp(session, "127.0.0.1", server.Port(), "alice", "s3cret");
    // RequireTls is not called here: the refusal has to be the default.
    EXPECT_FALSE(ftp.Connect());
    EXPECT_TRUE(ftp.WasRefusedAsInsecure()) << ftp.GetLastError();
    EXPECT_EQ(server.Logins(), 0);
    for (const std::string& command : server.Commands()) {
        EXPECT_EQ(command.find("USER"), std::string::npos) << command;
        EXPECT_EQ(command.find("s3cret"), std::string::npos) << command;
    }
}

// Servers that speak TLS with a certificate made for the test, which the client trusts once the
// usual variable names it as an authority.
class SecureTransferTest : public testing::Test {
protected:
    // The last argument lets the call replace a value that is already set.
    void Trust() { ::setenv("SSL_CERT_FILE", _certificate.CertificateFile().c_str(), 1); }
    // The variable belongs to the whole process, so it is removed lest a later test start out
    // trusting this certificate.
    void TearDown() override { ::unsetenv("SSL_CERT_FILE"); }
    test::TestCertificate _certificate;
    InternetSession _session{"Test Agent"};
};

TEST_F(SecureTransferTest, ASecureSessionReadsOnlyFromAServerWhoseCertificateChecks) {
    test::LoopbackHttpsServer server(_certificate);
    ASSERT_TRUE(server.Running());
    _session.RequireSecure(true);
    std::string answer;
    // This must come before Trust, while the certificate has no known authority.
    EXPECT_FALSE(_session.ReadUrl(server.Address(), answer)) << "a certificate of no known authority";
    EXPECT_TRUE(_session.WasRefusedAsInsecure()) << _session.GetLastError();
    Trust();
    ASSERT_TRUE(_session.ReadUrl(server.Address(), answer)) << _session.GetLastError();
    EXPECT_NE(answer.find("<HTML>"), std::string::npos) << answer;
    // A read that succeeds clears the mark the refused one left.
    EXPECT_FALSE(_session.WasRefusedAsInsecure());
    // The certificate names 127.0.0.1, not another name of the same machine.
    EXPECT_FALSE(_session.ReadUrl("https://localhost:" + std::to_string(server.Port()) + "/", answer));
    EXPECT_TRUE(_session.WasRefusedAsInsecure()) << _session.GetLastError();

    // A plain address is refused before anything is sent; without the requirement it is read.
    test::LoopbackHttpServer plain([](const std::string&) { return std::string("plain"); });
    EXPECT_FALSE(_session.ReadUrl(plain.Address() + "/id", answer));
    EXPECT_TRUE(_session.WasRefusedAsInsecure());
    // An empty list of targets proves that the refusal came before any request, not after the
    // answer.
    EXPECT_TRUE(plain.Targets().empty());
    _session.RequireSecure(false);
    ASSERT_TRUE(_session.ReadUrl(plain.Address() + "/id", answer)) << _session.GetLastError();
    EXPECT_EQ(answer, "plain");
}

TEST_F(SecureTransferTest, FtpLogsInAndUploadsOverTlsToAServerWhoseCertificateChecks) {
    if (!test::CanRunFtpsServer()) GTEST_SKIP() << "the FTP server cannot run here (it needs vsftpd and root)";
    test::LoopbackFtpsServer server(_certificate);
    ASSERT_TRUE(server.Running());
    server.Expect("123_2.mpg");
    {
        // The untrusted attempt has a connection of its own, which is gone before the certificate
        // becomes trusted.
        FtpConnection untrusted(_session, "127.0.0.1", server.Port(), "anonymous", "s3cret");
        EXPECT_FALSE(untrusted.Connect());
        EXPECT_TRUE(untrusted.WasRefusedAsInsecure()) << untrusted.GetLastError();
    }
    Trust();
    FtpConnection ftp(_session, "127.0.0.1", server.Port(), "anonymous", "s3cret");
    ASSERT_TRUE(ftp.Connect()) << ftp.GetLastError();
    std::unique_ptr<FtpUpload> upload = ftp.OpenFile("123_2.mpg");
    ASSERT_TRUE(upload) << ftp.GetLastError();
    // 300000 bytes make 73 full blocks and one of 992.
    const std::string bytes = Pattern(300000);
    EXPECT_EQ(WriteInBlocks(*upload, bytes), bytes.size());
    EXPECT_TRUE(upload->Close()) << ftp.GetLastError();
    EXPECT_TRUE(server.Read("123_2.mpg") == bytes);
    // The server takes no plain login, and a plain connection is what the client asked for.
    FtpConnection plain(_session, "127.0.0.1", server.Port(), "anonymous", "s3cret");
    plain.RequireTls(false);
    EXPECT_FALSE(plain.Connect());
    // The login fails at the server; the client did not refuse the connection itself, so the mark
    // stays off.
    EXPECT_FALSE(plain.WasRefusedAsInsecure());
}

}  // namespace
}  // namespace fw
