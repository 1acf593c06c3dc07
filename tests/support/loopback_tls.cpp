/*
 * Runs openssl and vsftpd as child processes that a test can reach over TLS at 127.0.0.1. A
 * certificate has to exist first, since both server constructors pass its file paths on. They
 * build a command line and hand it to one shared start routine, which picks a port, spawns the
 * program and polls until a connection succeeds. A server that fails to start does not throw, so
 * the caller has to ask whether it is running.
 */
#include "support/loopback_tls.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "support/run_tool.h"

extern char** environ;

namespace fw::test {

namespace {

std::string MakeFolder(const char* what) {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp writes the chosen name over the X's in place, so the string returned is the real
    // path. An empty TMPDIR counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + what + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for the test server");
    return pattern;
}

// A port of the loopback address that nobody listens on just now.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, which makes bind choose a free one; getsockname then reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("no free port on the loopback address");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

bool TakesConnections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return connected;
}

std::string FtpServerProgram() {
    if (HaveTool("vsftpd")) return "vsftpd";
    return ::access("/usr/sbin/vsftpd", X_OK) == 0 ? "/usr/sbin/vsftpd" : std::string();
}

}  // namespace

TestCertificate::TestCertificate() : _folder(MakeFolder("fw-certificate")) {
    // -nodes leaves the key without a passphrase, so a server can load it unattended. The address
    // is also a subjectAltName because clients match an IP address against that.
    const ToolResult made = RunTool({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                     "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", KeyFile(),
                                     "-out", CertificateFile()});
    if (!made.ok()) throw std::runtime_error("openssl made no certificate: " + made.output);
}

TestCertificate::~TestCertificate() {
    std::error_code error;
    std::filesystem::remove_all(_folder, error);
}

void ServerProcess::Start(std::vector<std::string> argv, const std::string& log_file,
                          const std::vector<std::string>& extra_environment) {
    _port = FreePort();
    for (std::string& word : argv) {
        for (auto at = word.find("{port}"); at != std::string::npos; at = word.find("{port}"))
            word.replace(at, 6, std::to_string(_port));
    }
    std::vector<char*> args;
    for (std::string& word : argv) args.push_back(word.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard error joins the log because descriptor 1 was opened on it just before: the actions
    // run in the order added.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> environment(extra_environment);
    for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
    std::vector<char*> variables;
    for (std::string& entry : environment) variables.push_back(entry.data());
    variables.push_back(nullptr);
    const int failed = posix_spawnp(&_pid, args[0], &actions, nullptr, args.data(), variables.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number. The id is reset because Stop signals any positive id
    // it finds.
    if (failed != 0) {
        _pid = -1;
        return;
    }
    // If time runs out, the child is left alive with _listening false: Running says no, and Stop
    // still ends it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        // A child that has already exited is reaped here, which ends the wait at once and keeps
        // Stop from signalling an id the system may have given away.
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
            _pid = -1;
            return;
        }
        if (TakesConnections(_port)) {
            _listening = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

ServerProcess::~ServerProcess() {
    Stop();
}

void ServerProcess::Stop() {
    // Lets Stop run twice, as it does when a derived destructor has called it already. kill with
    // -1 would signal far more than one process.
    if (_pid <= 0) return;
    ::kill(_pid, SIGTERM);
    int status = 0;
    ::waitpid(_pid, &status, 0);
    _pid = -1;
}

LoopbackHttpsServer::LoopbackHttpsServer(const TestCertificate& certificate) {
    Start({"openssl", "s_server", "-quiet", "-accept", "127.0.0.1:{port}", "-cert", certificate.CertificateFile(),
           "-key", certificate.KeyFile(), "-www"},
          certificate.Folder() + "/https.log");
}

std::string LoopbackHttpsServer::Address() const {
    return "https://127.0.0.1:" + std::to_string(Port()) + "/";
}

bool CanRunFtpsServer() {
    // vsftpd runs anonymous logins as the "ftp" account by default, so that account must exist.
    return ::geteuid() == 0 && !FtpServerProgram().empty() && ::getpwnam("ftp") != nullptr;
}

LoopbackFtpsServer::LoopbackFtpsServer(const TestCertificate& certificate) : _folder(MakeFolder("fw-ftps")) {
    _root = _folder + "/root";
    // mkdtemp gives access to the owner alone; the chmod to 0755 lets the server's unprivileged
    // account pass through to these folders.
    const std::string empty = _folder + "/empty";
    ::mkdir(_root.c_str(), 0755);
    ::mkdir(empty.c_str(), 0755);
    ::chmod(_folder.c_str(), 0755);
    const std::string config = _folder + "/server.conf";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // server reads it.
    std::ofstream(config) << "listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nbackground=NO\n"
                             "anonymous_enable=YES\nlocal_enable=NO\nno_anon_password=YES\n"
                             "write_enable=YES\nanon_upload_enable=YES\nanon_other_write_enable=YES\n"
                             "anon_umask=022\nanon_root=" + _root + "\nsecure_chroot_dir=" + empty + "\n"
                             "seccomp_sandbox=NO\npasv_address=127.0.0.1\nxferlog_enable=NO\n"
                             "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\n"
                             "force_anon_data_ssl=YES\nrequire_ssl_reuse=NO\n"
                             "rsa_cert_file=" + certificate.CertificateFile() + "\n"
                             "rsa_private_key_file=" + certificate.KeyFile() + "\n";
    // The server's uploads break off under TLS 1.3 (its reads fail on the messages that follow the
    // handshake): it is held to TLS 1.2 through the library's configuration.
    const std::string tls_config = _folder + "/tls.cnf";
    std::ofstream(tls_config) << "openssl_conf = default_conf\n[default_conf]\nssl_conf = ssl_sect\n"
                                 "[ssl_sect]\nsystem_default = system_default_sect\n"
                                 "[system_default_sect]\nMaxProtocol = TLSv1.2\n";
    // Without a program, Start is not called and Running stays false.
    const std::string program = FtpServerProgram();
    if (!program.empty())
        Start({program, config, "-olisten_port={port}"}, _folder + "/ftps.log", {"OPENSSL_CONF=" + tls_config});
}

LoopbackFtpsServer::~LoopbackFtpsServer() {
    // The base destructor runs only after this body, so without this call the folder would go
    // while the server still used it.
    Stop();
    std::error_code error;
    std::filesystem::remove_all(_folder, error);
}

void LoopbackFtpsServer::Expect(const std::string& name) {
    // The chmod is needed because the umask narrows the mode of a new file. An existing file is
    // emptied.
    const std::string path = _root + "/" + name;
    std::ofstream(path, std::ios::trunc).close();
    ::chmod(path.c_str(), 0666);
}

std::string LoopbackFtpsServer::Read(const std::string& name) const {
    // A missing file reads as an empty string, just like an empty one.
    std::ifstream in(_root + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace fw::test
