#pragma once

// A web server and an FTP server on the loopback address, for tests of uploads: no network is
// needed and nothing leaves the machine. Each listens on a port the system picks, serves every
// connection on a thread of its own and stops when destroyed.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fw::test {

// Answers GET requests with the text its handler gives for the request's target (path and query).
class LoopbackHttpServer {
public:
    using Handler = std::function<std::string(const std::string& target)>;
    explicit LoopbackHttpServer(Handler handler);
    ~LoopbackHttpServer();

    int Port() const { return _port; }
    // "http://127.0.0.1:<port>".
    std::string Address() const;
    // The targets received so far, in order, and the last request's header lines.
    std::vector<std::string> Targets();
    std::string LastHeaders();

private:
    void Serve(int client);

    Handler _handler;
    int _listener = -1;
    int _port = 0;
    std::thread _accepting;
    std::vector<std::thread> _sessions;
    std::mutex _lock;
    std::vector<std::string> _targets;
    std::string _headers;
    bool _stopping = false;
};

// An FTP server with one account whose files live in memory. It speaks what an uploading client
// needs: login, PWD, TYPE, EPSV and PASV, STOR, DELE, NOOP, QUIT.
class LoopbackFtpServer {
public:
    LoopbackFtpServer(std::string user, std::string password);
    ~LoopbackFtpServer();

    int Port() const { return _port; }

    // After this many bytes of `name` the server drops the data and the control connection.
    void DropAfter(const std::string& name, size_t bytes);
    // Holds the reply that confirms `name` until Release, once the whole file has arrived.
    void HoldConfirmation(const std::string& name);
    void Release();
    // Waits until a held file has arrived whole; false after `timeout_ms`.
    bool WaitUntilHeld(int timeout_ms);

    std::map<std::string, std::string> Files();
    std::vector<std::string> Deleted();
    // Every command line received, the password's included.
    std::vector<std::string> Commands();
    int Logins();

private:
    void Serve(int control);
    bool Reply(int control, const std::string& line);

    std::string _user, _password;
    int _listener = -1;
    int _port = 0;
    std::thread _accepting;
    std::vector<std::thread> _sessions;
    std::vector<int> _open_sockets;
    std::mutex _lock;
    std::condition_variable _changed;
    std::map<std::string, std::string> _files;
    std::vector<std::string> _deleted;
    std::vector<std::string> _commands;
    std::string _drop_name;
    size_t _drop_after = 0;
    std::string _hold_name;
    bool _held = false;
    bool _released = false;
    int _logins = 0;
    bool _stopping = false;
};

}  // namespace fw::test
