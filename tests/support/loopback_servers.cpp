/*
 * Runs small HTTP and FTP servers whose accept threads start a session thread for each accepted
 * connection. Sessions record what they receive under the server's lock, and the accessors return
 * copies taken under the same lock, so a test can look while transfers are running. The FTP
 * sessions also read settings the test made beforehand, to break an upload off or keep its
 * confirmation back. To shut down, a destructor sets the stop flag, wakes the accept thread and
 * joins it before the sessions.
 */
#include "support/loopback_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace fw::test {

namespace {

// A listening socket on 127.0.0.1 at a port the system picks; throws when none can be made.
int Listen(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot listen on the loopback address");
    }
    // Port 0 in bind lets the system choose, and getsockname has written the chosen port back into
    // the address, in network byte order.
    port = ntohs(address.sin_port);
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // A send may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished
        // peer into an error return instead of a SIGPIPE that would end the test process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Waits up to `timeout_ms` for a connection on a listening socket; -1 when none came.
int AcceptWithin(int listener, int timeout_ms) {
    pollfd waiting{listener, POLLIN, 0};
    if (::poll(&waiting, 1, timeout_ms) <= 0) return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// Reads one line without its line end; false when the peer closed.
bool ReadLine(int fd, std::string& buffer, std::string& line) {
    // One receive can bring several lines or half of one. What follows the line end stays in the
    // buffer for the next call, so the caller must pass the same buffer for the whole connection.
    for (;;) {
        const auto end = buffer.find('\n');
        if (end != std::string::npos) {
            line = buffer.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            buffer.erase(0, end + 1);
            return true;
        }
        char chunk[1024];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

}  // namespace

// ---- Web server -----------------------------------------------------------------------------------------

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : _handler(std::move(handler)) {
    _listener = Listen(_port);
    // The thread starts in the constructor's body, when the lock and the lists it uses have been
    // constructed.
    _accepting = std::thread([this] {
        for (;;) {
            const int client = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
            std::lock_guard hold(_lock);
            // The flag is tested and the session added under one hold of the lock, so no session
            // is added once the destructor has set the flag.
            if (_stopping) {
                if (client >= 0) ::close(client);
                return;
            }
            if (client < 0) continue;
            _sessions.emplace_back([this, client] { Serve(client); });
        }
    });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    {
        std::lock_guard hold(_lock);
        _stopping = true;
    }
    ::shutdown(_listener, SHUT_RDWR);
    // With the accept thread gone, the session list no longer changes and can be walked without
    // the lock. Holding it here would block sessions that still need it to finish.
    _accepting.join();
    for (std::thread& session : _sessions) session.join();
    ::close(_listener);
}

std::string LoopbackHttpServer::Address() const {
    return "http://127.0.0.1:" + std::to_string(_port);
}

std::vector<std::string> LoopbackHttpServer::Targets() {
    std::lock_guard hold(_lock);
    return _targets;
}

std::string LoopbackHttpServer::LastHeaders() {
    std::lock_guard hold(_lock);
    return _headers;
}

void LoopbackHttpServer::Serve(int client) {
    std::string request;
    char chunk[4096];
    // Reads up to the blank line that ends the headers; a request without one is cut off after it
    // reaches 1 MiB.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < (1 << 20)) {
        const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        request.append(chunk, static_cast<size_t>(n));
    }
    const auto line_end = request.find("\r\n");
    const std::string line = request.substr(0, line_end);
    const auto first = line.find(' ');
    const auto last = line.rfind(' ');
    // The target lies between the first and last blank of the request line: "GET /a?b=1 HTTP/1.1"
    // has them at 3 and 10, which gives the six characters "/a?b=1". A line with fewer than two
    // blanks gives an empty target.
    const std::string target = first != std::string::npos && last > first ? line.substr(first + 1, last - first - 1)
                                                                          : std::string();
    {
        std::lock_guard hold(_lock);
        _targets.push_back(target);
        _headers = line_end == std::string::npos ? std::string() : request.substr(line_end + 2);
    }
    // Called without the lock, so the handler may itself ask for the targets, which already
    // include this one. Requests on different connections can run it at the same time.
    const std::string body = _handler(target);
    SendAll(client, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body);
    ::shutdown(client, SHUT_WR);
    // Reads until the client closes its side: closing a socket with unread input can reset the
    // connection and lose the reply on its way.
    while (::recv(client, chunk, sizeof chunk, 0) > 0) {
    }
    ::close(client);
}

// ---- FTP server -------------------------------------------------------------------------------------------

LoopbackFtpServer::LoopbackFtpServer(std::string user, std::string password)
    : _user(std::move(user)), _password(std::move(password)) {
    _listener = Listen(_port);
    _accepting = std::thread([this] {
        for (;;) {
            const int control = ::accept4(_listener, nullptr, nullptr, SOCK_CLOEXEC);
            std::lock_guard hold(_lock);
            if (_stopping) {
                if (control >= 0) ::close(control);
                return;
            }
            if (control < 0) continue;
            // Listed so that the destructor can shut the connection down and wake a session that
            // waits for a command.
            _open_sockets.push_back(control);
            _sessions.emplace_back([this, control] { Serve(control); });
        }
    });
}

LoopbackFtpServer::~LoopbackFtpServer() {
    {
        std::lock_guard hold(_lock);
        _stopping = true;
        // Shuts down but does not close: the session owns the descriptor and closes it under this
        // same lock, so a number in the list still belongs to its connection.
        for (int fd : _open_sockets) ::shutdown(fd, SHUT_RDWR);
    }
    _changed.notify_all();
    ::shutdown(_listener, SHUT_RDWR);
    _accepting.join();
    for (std::thread& session : _sessions) session.join();
    ::close(_listener);
}

// One name is remembered, and a session reads it when STOR begins, so this has to be set before
// the upload starts.
void LoopbackFtpServer::DropAfter(const std::string& name, size_t bytes) {
    std::lock_guard hold(_lock);
    _drop_name = name;
    _drop_after = bytes;
}

void LoopbackFtpServer::HoldConfirmation(const std::string& name) {
    std::lock_guard hold(_lock);
    _hold_name = name;
}

void LoopbackFtpServer::Release() {
    {
        std::lock_guard hold(_lock);
        // The holding session looks at this flag between polls of 20 ms, so its reply follows
        // shortly after. The flag is not reset: later uploads of the held name are confirmed
        // without a wait.
        _released = true;
    }
    _changed.notify_all();
}

bool LoopbackFtpServer::WaitUntilHeld(int timeout_ms) {
    std::unique_lock hold(_lock);
    // The held flag stays set after the first hold, so a later call returns true at once.
    return _changed.wait_for(hold, std::chrono::milliseconds(timeout_ms), [this] { return _held; });
}

std::map<std::string, std::string> LoopbackFtpServer::Files() {
    std::lock_guard hold(_lock);
    return _files;
}

std::vector<std::string> LoopbackFtpServer::Deleted() {
    std::lock_guard hold(_lock);
    return _deleted;
}

std::vector<std::string> LoopbackFtpServer::Commands() {
    std::lock_guard hold(_lock);
    return _commands;
}

int LoopbackFtpServer::Logins() {
    std::lock_guard hold(_lock);
    return _logins;
}

bool LoopbackFtpServer::Reply(int control, const std::string& line) {
    return SendAll(control, line + "\r\n");
}

// Handles one control connection, command by command, until QUIT, a lost connection, a planned
// drop or shutdown. The login state and the passive listener belong to this connection; files and
// records are shared by all sessions.
void LoopbackFtpServer::Serve(int control) {
    std::string buffer, line, user;
    bool logged_in = false;
    int passive = -1;
    Reply(control, "220 Loopback FTP ready.");
    while (ReadLine(control, buffer, line)) {
        {
            std::lock_guard hold(_lock);
            _commands.push_back(line);
        }
        const auto blank = line.find(' ');
        std::string verb = line.substr(0, blank);
        // Commands are matched without regard to case, while the record above keeps the line as it
        // was sent.
        for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string argument = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (verb == "USER") {
            user = argument;
            Reply(control, "331 Password required.");
        } else if (verb == "PASS") {
            logged_in = user == _user && argument == _password;
            if (logged_in) {
                std::lock_guard hold(_lock);
                ++_logins;
            }
            Reply(control, logged_in ? "230 Logged in." : "530 Login incorrect.");
        } else if (verb == "QUIT") {
            // Tested before the login check, so a client can also leave without logging in.
            Reply(control, "221 Goodbye.");
            break;
        } else if (!logged_in) {
            Reply(control, "530 Please log in.");
        } else if (verb == "PWD") {
            Reply(control, "257 \"/\" is the current folder.");
        } else if (verb == "CWD") {
            Reply(control, argument == "/" ? "250 Folder changed." : "550 No such folder.");
        } else if (verb == "TYPE" || verb == "NOOP") {
            Reply(control, "200 Ok.");
        } else if (verb == "EPSV" || verb == "PASV") {
            // A repeated request replaces the listener of the one before, which would otherwise
            // stay open.
            if (passive >= 0) ::close(passive);
            int port = 0;
            passive = Listen(port);
            if (verb == "EPSV") {
                Reply(control, "229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)");
            } else {
                // This reply carries the port as two decimal bytes: port 50000 becomes 195,80,
                // since 195 * 256 + 80 = 50000.
                Reply(control, "227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
                                   std::to_string(port % 256) + ")");
            }
        } else if (verb == "STOR") {
            const int data = passive >= 0 ? AcceptWithin(passive, 10000) : -1;
            if (passive >= 0) ::close(passive);
            // A passive listener serves one transfer; the next STOR needs a new EPSV or PASV, or
            // it gets 425.
            passive = -1;
            if (data < 0) {
                Reply(control, "425 No data connection.");
                continue;
            }
            Reply(control, "150 Ok to send data.");
            size_t drop_after = 0;
            bool hold_it = false;
            {
                std::lock_guard hold(_lock);
                if (argument == _drop_name) drop_after = _drop_after;
                hold_it = argument == _hold_name;
                // The entry exists before any data arrives, so an empty upload is listed too and a
                // repeated one starts over.
                _files[argument].clear();
            }
            std::string received;
            char chunk[8192];
            bool dropped = false;
            for (;;) {
                const ssize_t n = ::recv(data, chunk, sizeof chunk, 0);
                if (n <= 0) break;
                received.append(chunk, static_cast<size_t>(n));
                {
                    std::lock_guard hold(_lock);
                    // Stored after each chunk, so a test can see a partial file, and a dropped
                    // upload leaves what had arrived.
                    _files[argument] = received;
                }
                // Checked after a whole chunk is stored, so more than the limit may be kept: with
                // a limit of 10000 and two full chunks of 8192, the file ends at 16384 bytes. Zero
                // means no drop.
                if (drop_after > 0 && received.size() >= drop_after) {
                    dropped = true;
                    break;
                }
            }
            ::close(data);
            if (dropped) {
                // The connection breaks off, as when the network goes away.
                break;
            }
            if (hold_it) {
                std::unique_lock hold(_lock);
                _held = true;
                _changed.notify_all();
                // Until released, or until the client gives up: it closes the connection or
                // goes on with another command.
                bool closed = false, moved_on = false;
                while (!_released && !_stopping && !closed && !moved_on) {
                    // The lock is let go while polling so that Release, the accessors and other
                    // sessions can go on.
                    hold.unlock();
                    pollfd peer{control, POLLIN, 0};
                    if (::poll(&peer, 1, 20) > 0) {
                        // MSG_PEEK leaves the byte in the socket, so the next command is still
                        // whole when ReadLine reads it.
                        closed = ::recv(control, chunk, 1, MSG_PEEK) <= 0;
                        moved_on = !closed;
                    }
                    hold.lock();
                }
                if (closed || _stopping) break;
                // The client stopped waiting for the confirmation, so a late 226 would be taken
                // for the answer to its new command.
                if (moved_on) continue;
            }
            Reply(control, "226 Transfer complete.");
        } else if (verb == "DELE") {
            bool found = false;
            {
                std::lock_guard hold(_lock);
                // Records the request even when no such file exists; the reply tells the two cases
                // apart.
                _deleted.push_back(argument);
                found = _files.erase(argument) > 0;
            }
            Reply(control, found ? "250 Deleted." : "550 No such file.");
        } else {
            Reply(control, "502 Not implemented.");
        }
    }
    if (passive >= 0) ::close(passive);
    // Held to the end of the function, past the close. The descriptor leaves the list first,
    // because the system may give its number to another socket as soon as it is closed.
    std::lock_guard hold(_lock);
    std::erase(_open_sockets, control);
    ::close(control);
}

}  // namespace fw::test
