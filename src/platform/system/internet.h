#pragma once

// Requests to web servers and uploads to FTP servers. A session reads a web address into memory;
// an FTP connection logs in once and then writes and deletes files on the server, block by block,
// as a program that writes a local file would. Every call blocks until the server has answered or
// a time-out has passed, and ends early when the caller's cancel flag is raised. Passwords are
// handed to the transfer library alone: no error text or log line of this class holds one.
//
// Secure connections check the server's certificate against the system's authorities, or those
// of the file or folder that SSL_CERT_FILE or SSL_CERT_DIR names, and its name against the address.
//
// One object is used by one thread at a time.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace fw {

// Percent-encodes a text for use as a value in a web address's query: every byte but letters,
// digits and "-._~" becomes "%XX".
std::string EncodeUrlQueryValue(const std::string& text);

class InternetSession {
public:
    // The agent name goes with every request. Proxies come from the system's usual settings.
    explicit InternetSession(std::string agent);
    ~InternetSession();
    InternetSession(const InternetSession&) = delete;
    InternetSession& operator=(const InternetSession&) = delete;

    // False when the transfer library could not be set up.
    bool IsOpen() const;
    const std::string& GetAgent() const { return _agent; }

    // Reads an http or https address, always fresh from the server (no cache), following
    // redirects to web addresses only. False when the server cannot be reached, the answer is an
    // error status or it is larger than `limit` bytes.
    bool ReadUrl(const std::string& url, std::string& answer, size_t limit = 1 << 20);
    // Why the last call failed; empty after a success.
    const std::string& GetLastError() const { return _error; }

    // With a secure connection required, an http address is refused before anything is sent, and
    // so is a redirect to one.
    void RequireSecure(bool required) { _secure = required; }
    // The last call failed because the server offers no secure connection that can be trusted:
    // a plain address where one is required, no TLS, or a certificate that does not check.
    bool WasRefusedAsInsecure() const { return _insecure; }

    // The seconds a connection may take to open, and that a transfer may stall.
    void SetTimeouts(long connect_seconds, long stall_seconds);
    long GetConnectTimeout() const { return _connect_timeout; }
    long GetStallTimeout() const { return _stall_timeout; }

private:
    std::string _agent;
    std::string _error;
    long _connect_timeout = 30;
    long _stall_timeout = 60;
    bool _open = false;
    bool _secure = false;
    bool _insecure = false;
};

class FtpConnection;

// A file being written on the server. Destroying it without Close abandons the transfer.
class FtpUpload {
public:
    ~FtpUpload();
    FtpUpload(const FtpUpload&) = delete;
    FtpUpload& operator=(const FtpUpload&) = delete;

    // Sends `count` bytes; the bytes taken, fewer when the transfer broke off.
    size_t Write(const void* bytes, size_t count);
    // Ends the file; true when the server confirmed that it stored it whole.
    bool Close();

    // What the transfer library reads from; the connection's own.
    struct State;

private:
    friend class FtpConnection;
    explicit FtpUpload(FtpConnection& connection);
    FtpConnection& _connection;
    std::unique_ptr<State> _state;
};

class FtpConnection {
public:
    FtpConnection(InternetSession& session, std::string server, int port, std::string user, std::string password);
    ~FtpConnection();
    FtpConnection(const FtpConnection&) = delete;
    FtpConnection& operator=(const FtpConnection&) = delete;

    // Connects and logs in; false when the server cannot be reached or refuses the login.
    bool Connect();
    // Opens a file of the login folder for writing in binary (image) mode; null when the server
    // refuses it. One upload at a time.
    std::unique_ptr<FtpUpload> OpenFile(const std::string& remote_name);
    bool DeleteFile(const std::string& remote_name);
    // A raised flag ends the call that runs, which then fails.
    void SetCancelFlag(const std::atomic<int32_t>* cancel) { _cancel = cancel; }
    const std::string& GetLastError() const { return _error; }

    // The login and every file go over TLS, asked for before the login (the default): a server
    // that does not offer it, or whose certificate does not check, is refused before the user
    // name is sent. Without it, everything goes in the clear.
    void RequireTls(bool required) { _tls = required; }
    // The last call failed because the server offers no TLS that can be trusted.
    bool WasRefusedAsInsecure() const { return _insecure; }

private:
    friend class FtpUpload;
    struct Handles;
    // Sets the options every request shares, for the address of `remote_name` (empty: the folder).
    void Prepare(const std::string& remote_name);
    // Runs the prepared request until it ends or, for an upload, until `until` says so; false
    // when it ended in an error or was cancelled.
    bool Drive(FtpUpload::State* upload, bool (*until)(FtpUpload::State&));
    bool IsCancelled() const { return _cancel && _cancel->load() != 0; }

    InternetSession& _session;
    std::string _server;
    int _port;
    std::string _user;
    std::string _password;
    std::string _error;
    const std::atomic<int32_t>* _cancel = nullptr;
    std::unique_ptr<Handles> _handles;
    bool _busy = false;
    bool _tls = true;
    bool _insecure = false;
    // After a transfer that broke off, the server's replies on that connection are out of step:
    // the next request logs in anew.
    bool _fresh = false;
};

}  // namespace fw
