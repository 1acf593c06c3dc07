#pragma once

// Servers that speak TLS on the loopback address, run as outside programs for tests of secure
// transfers: a web server (openssl's own test server, which answers every request with a page of
// the session's details) and an FTP server that takes TLS only (vsftpd). Each listens on a free
// port, serves until destroyed and then ends; nothing leaves the machine.

#include <sys/types.h>

#include <string>
#include <vector>

namespace fw::test {

// A key and a certificate for 127.0.0.1, made for the test in a folder of its own. The
// certificate signs itself: a client that takes it as its authority trusts the servers below.
class TestCertificate {
public:
    TestCertificate();
    ~TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    const std::string& Folder() const { return _folder; }
    std::string CertificateFile() const { return _folder + "/cert.pem"; }
    std::string KeyFile() const { return _folder + "/key.pem"; }

private:
    std::string _folder;
};

// An outside server program; stopped when destroyed.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    int Port() const { return _port; }
    // False when it could not be started or did not listen within a few seconds.
    bool Running() const { return _pid > 0 && _listening; }

protected:
    // Starts `argv` on a free port (it replaces "{port}" in every argument) and waits until it
    // takes connections. Its output goes to `log_file`; `extra_environment` ("NAME=value") comes
    // before the test's own variables.
    void Start(std::vector<std::string> argv, const std::string& log_file,
               const std::vector<std::string>& extra_environment = {});
    void Stop();

private:
    pid_t _pid = -1;
    int _port = 0;
    bool _listening = false;
};

// "https://127.0.0.1:<port>/" answers with an HTML page of the session's details.
class LoopbackHttpsServer : public ServerProcess {
public:
    explicit LoopbackHttpsServer(const TestCertificate& certificate);
    std::string Address() const;
};

// One anonymous login (any password) whose login folder is `Folder()`. It takes no login and no
// file without TLS. The login folder is not the login's to write (the server refuses to run an
// anonymous login in a folder it may write), so a file to be uploaded is made first, empty and
// writable, with `Expect`.
class LoopbackFtpsServer : public ServerProcess {
public:
    explicit LoopbackFtpsServer(const TestCertificate& certificate);
    ~LoopbackFtpsServer();

    void Expect(const std::string& name);
    // The bytes of a file in the login folder.
    std::string Read(const std::string& name) const;
    const std::string& Folder() const { return _root; }

private:
    std::string _folder, _root;
};

// Whether the FTP server program is installed and can run (it needs the privileges to enter its
// login folder as a closed root).
bool CanRunFtpsServer();

}  // namespace fw::test
