/*
 * Fetches web addresses into a string and uploads or deletes files over FTP, all through libcurl.
 * ReadUrl is a single blocking call with a handle of its own. An FtpConnection keeps one easy
 * handle for all its operations and runs it in a multi handle, so that an upload can stop between
 * blocks and wait for the caller. Each operation calls Prepare, adds the handle, sets _busy and
 * runs Drive; whichever way the transfer ends, the handle is removed and _busy cleared. An open
 * FtpUpload keeps the connection busy and uses its handles, so it must be closed or destroyed
 * before the next operation and before the connection goes.
 */
#include "platform/system/internet.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace fw {

namespace {

void InitialiseLibrary() {
    // libcurl's global set-up has to come before its other calls. Sessions and connections both
    // come through here, and call_once makes a second thread wait until the first is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t AppendAnswer(char* data, size_t size, size_t count, void* user) {
    auto* target = static_cast<std::pair<std::string*, size_t>*>(user);
    const size_t bytes = size * count;
    // Tested before appending, so the answer never grows past the limit. With a limit of 10 and 8
    // bytes held, 2 more are accepted and 3 are refused; returning less than was offered makes
    // libcurl stop with an error.
    if (target->first->size() + bytes > target->second) {
        return 0;  // too large: the transfer fails
    }
    target->first->append(data, bytes);
    return bytes;
}

// Keeps a request quiet: nothing on the terminal, no signals, no other protocols.
void CommonOptions(CURL* easy, const InternetSession& session) {
    // Without this libcurl may use signals for its timeouts, which does not suit a program with
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, session.GetAgent().c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, session.GetConnectTimeout());
    // Together with the next option this gives up when less than one byte a second arrives over
    // the stall time. There is no limit on the total time, so a slow but steady transfer goes on.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, session.GetStallTimeout());
    // Certificates are always checked, against the authorities the usual variables name, if any.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host being contacted.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* file = std::getenv("SSL_CERT_FILE"); file && *file) curl_easy_setopt(easy, CURLOPT_CAINFO, file);
    if (const char* folder = std::getenv("SSL_CERT_DIR"); folder && *folder) curl_easy_setopt(easy, CURLOPT_CAPATH, folder);
}

// The failures that say a server offers no secure connection that can be trusted.
bool IsInsecureFailure(CURLcode code) {
    return code == CURLE_USE_SSL_FAILED || code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CONNECT_ERROR ||
           code == CURLE_SSL_CACERT_BADFILE || code == CURLE_SSL_ISSUER_ERROR || code == CURLE_SSL_PINNEDPUBKEYNOTMATCH;
}

bool IsHttpsAddress(const std::string& url) {
    return url.size() > 8 && (url.compare(0, 8, "https://") == 0 || url.compare(0, 8, "HTTPS://") == 0);
}

std::string ErrorText(CURLcode code, const char* detail) {
    std::string text = curl_easy_strerror(code);
    if (detail && *detail) {
        text += ": ";
        text += detail;
    }
    return text;
}

}  // namespace

std::string EncodeUrlQueryValue(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Works byte by byte, so a space becomes "%20" and a two-byte UTF-8 character becomes two
    // escapes. The bytes must be unsigned: a negative value shifted right would index before kHex.
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// ---- Web requests ---------------------------------------------------------------------------------------

InternetSession::InternetSession(std::string agent) : _agent(std::move(agent)) {
    InitialiseLibrary();
    _open = true;
}

InternetSession::~InternetSession() = default;

bool InternetSession::IsOpen() const {
    return _open;
}

void InternetSession::SetTimeouts(long connect_seconds, long stall_seconds) {
    _connect_timeout = connect_seconds;
    _stall_timeout = stall_seconds;
}

bool InternetSession::ReadUrl(const std::string& url, std::string& answer, size_t limit) {
    answer.clear();
    _error.clear();
    _insecure = false;
    // Refused before anything is sent. The protocol options below hold redirects to the same rule.
    if (_secure && !IsHttpsAddress(url)) {
        _error = "the address is not a secure (https) one";
        _insecure = true;
        return false;
    }
    CURL* easy = curl_easy_init();
    if (!easy) {
        _error = "the transfer library could not start a request";
        return false;
    }
    char detail[CURL_ERROR_SIZE] = {};
    // libcurl keeps only pointers to this pair and to `detail`, so both must live until the
    // transfer is over.
    std::pair<std::string*, size_t> target{&answer, limit};
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    CommonOptions(easy, *this);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, _secure ? "https" : "http,https");
    // In secure mode a redirect to plain http fails as an unsupported protocol, which is why that
    // code counts as insecure below.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, _secure ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendAnswer);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &target);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, detail);
    const CURLcode code = curl_easy_perform(easy);
    long status = 0;
    // The status belongs to the handle and must be read before the clean-up.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    // libcurl does not copy the list, so it is freed only after the handle that uses it.
    curl_slist_free_all(headers);
    if (code != CURLE_OK) {
        _error = ErrorText(code, detail);
        _insecure = IsInsecureFailure(code) || (_secure && code == CURLE_UNSUPPORTED_PROTOCOL);
        answer.clear();
        return false;
    }
    // For libcurl an error page is a successful transfer. It is cleared here so that nobody takes
    // it for the answer.
    if (status >= 400) {
        _error = "the server answered with status " + std::to_string(status);
        answer.clear();
        return false;
    }
    return true;
}

// ---- FTP --------------------------------------------------------------------------------------------------

struct FtpConnection::Handles {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* commands = nullptr;
    char detail[CURL_ERROR_SIZE] = {};
    // The order matters: the easy handle leaves the multi handle before either is cleaned up, and
    // the command list goes last because the easy handle may still point to it.
    ~Handles() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        curl_slist_free_all(commands);
    }
};

// What the library reads from while a file is written: the caller's block, the end, and whether
// the library has asked for data since the block was handed over.
struct FtpUpload::State {
    // Points into the caller's memory without copying it; set only while Write runs.
    const unsigned char* block = nullptr;
    size_t left = 0;
    size_t taken = 0;
    bool end = false;
    bool asked = false;
    // ReadBlock had nothing to give, and the transfer rests until curl_easy_pause wakes it.
    bool paused = false;
    // The transfer is over, well or badly, and the handle must no longer be touched for this
    // upload.
    bool finished = false;
    bool ok = false;
};

namespace {

size_t ReadBlock(char* buffer, size_t size, size_t count, void* user) {
    auto* state = static_cast<FtpUpload::State*>(user);
    state->asked = true;
    // Returning 0 tells libcurl that the file ends here, so an empty block must pause the transfer
    // instead, until Close has set `end`.
    if (state->left == 0) {
        if (state->end) return 0;
        state->paused = true;
        return CURL_READFUNC_PAUSE;
    }
    // A block may take several calls: 100000 bytes read through a 65536-byte buffer go as 65536
    // and then 34464, and the call after that pauses.
    const size_t bytes = std::min(size * count, state->left);
    std::memcpy(buffer, state->block, bytes);
    state->block += bytes;
    state->left -= bytes;
    state->taken += bytes;
    return bytes;
}

// Called by the library about once a second, also while it waits for a server's reply.
int CheckCancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancel = static_cast<const std::atomic<int32_t>* const*>(user);
    // `user` is the address of the connection's pointer, so a flag set or exchanged after Prepare
    // is still seen. A null pointer means nothing can cancel; returning 1 makes libcurl abort the
    // transfer.
    return *cancel && (*cancel)->load() != 0 ? 1 : 0;
}

bool AskedForData(FtpUpload::State& state) {
    return state.asked;
}

bool BlockTaken(FtpUpload::State& state) {
    // The pause shows that the library came back for more after copying the last byte, so the
    // caller may reuse its buffer.
    return state.left == 0 && state.paused;
}

}  // namespace

FtpConnection::FtpConnection(InternetSession& session, std::string server, int port, std::string user,
                             std::string password)
    : _session(session),
      _server(std::move(server)),
      _port(port),
      _user(std::move(user)),
      _password(std::move(password)),
      _handles(std::make_unique<Handles>()) {
    InitialiseLibrary();
    // A failure here is not reported until Connect tests both handles.
    _handles->multi = curl_multi_init();
    _handles->easy = curl_easy_init();
}

FtpConnection::~FtpConnection() {
    // Nothing of the password stays behind in this object's memory.
    std::fill(_password.begin(), _password.end(), '\0');
}

void FtpConnection::Prepare(const std::string& remote_name) {
    CURL* easy = _handles->easy;
    // Clears the options of the last operation but keeps live connections, so the login can be
    // reused. Only after this may the old command list be freed, since the handle pointed to it.
    curl_easy_reset(easy);
    curl_slist_free_all(_handles->commands);
    _handles->commands = nullptr;
    _handles->detail[0] = '\0';
    std::string url = "ftp://" + _server + ":" + std::to_string(_port) + "/";
    if (!remote_name.empty()) {
        // Escaping keeps characters such as "#" or "%" in a name from being read as URL syntax.
        char* escaped = curl_easy_escape(easy, remote_name.c_str(), static_cast<int>(remote_name.size()));
        url += escaped ? escaped : "";
        curl_free(escaped);
    }
    CommonOptions(easy, _session);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(easy, CURLOPT_USERNAME, _user.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, _password.c_str());
    curl_easy_setopt(easy, CURLOPT_TRANSFERTEXT, 0L);
    // TLS is asked for before the login, for the commands and for every file.
    curl_easy_setopt(easy, CURLOPT_USE_SSL, _tls ? long(CURLUSESSL_ALL) : long(CURLUSESSL_NONE));
    curl_easy_setopt(easy, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, _handles->detail);
    // Asked for once, after a transfer that failed or was broken off, so that the next one does
    // not continue on a connection in an unknown state.
    if (_fresh) {
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        _fresh = false;
    }
    // Despite its name this option is needed for cancelling: libcurl calls CheckCancel only while
    // progress reports are on.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CheckCancel);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &_cancel);
}

// Runs the transfer until it ends, fails or is cancelled, or until `until` reports that the caller
// has what it waits for. In that last case the result is true while the transfer is still under
// way and _busy stays set. Without `until` only the end of the transfer gives true.
bool FtpConnection::Drive(FtpUpload::State* upload, bool (*until)(FtpUpload::State&)) {
    CURLM* multi = _handles->multi;
    for (;;) {
        if (IsCancelled()) {
            _error = "cancelled";
            _fresh = true;
            curl_multi_remove_handle(multi, _handles->easy);
            _busy = false;
            // Keeps later calls to Write and Close, and the destructor, away from the handle that
            // was just removed.
            if (upload) upload->finished = true;
            return false;
        }
        int running = 0;
        CURLMcode mcode = curl_multi_perform(multi, &running);
        if (mcode != CURLM_OK) {
            _error = curl_multi_strerror(mcode);
            curl_multi_remove_handle(multi, _handles->easy);
            _busy = false;
            if (upload) upload->finished = true;
            return false;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            // Copied first, because the message is no longer valid once the handle is removed.
            const CURLcode code = message->data.result;
            curl_multi_remove_handle(multi, _handles->easy);
            _busy = false;
            if (code != CURLE_OK) {
                _error = ErrorText(code, _handles->detail);
                _insecure = _tls && IsInsecureFailure(code);
                _fresh = true;
            }
            if (upload) {
                upload->finished = true;
                upload->ok = code == CURLE_OK;
            }
            return code == CURLE_OK;
        }
        // Tested after the messages, so a transfer that has already ended is reported by its
        // result and not as one still going on.
        if (upload && until && until(*upload)) {
            return true;
        }
        // Waits at most 100 ms, so a cancel is noticed soon even when the server is silent.
        mcode = curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        if (mcode != CURLM_OK) {
            _error = curl_multi_strerror(mcode);
            curl_multi_remove_handle(multi, _handles->easy);
            _busy = false;
            if (upload) upload->finished = true;
            return false;
        }
    }
}

bool FtpConnection::Connect() {
    _error.clear();
    _insecure = false;
    if (!_handles->multi || !_handles->easy) {
        _error = "the transfer library could not start a request";
        return false;
    }
    if (_busy) {
        _error = "an upload is still open";
        return false;
    }
    Prepare(std::string());
    // Without a body libcurl only connects and logs in, and no folder listing is fetched.
    curl_easy_setopt(_handles->easy, CURLOPT_NOBODY, 1L);
    curl_multi_add_handle(_handles->multi, _handles->easy);
    _busy = true;
    return Drive(nullptr, nullptr);
}

bool FtpConnection::DeleteFile(const std::string& remote_name) {
    _error.clear();
    _insecure = false;
    if (_busy || !_handles->easy) {
        _error = "an upload is still open";
        return false;
    }
    Prepare(std::string());
    // The list is kept in _handles because libcurl does not copy it; the next Prepare or the
    // destructor frees it. A refused command fails the transfer and so gives false.
    _handles->commands = curl_slist_append(nullptr, ("DELE " + remote_name).c_str());
    curl_easy_setopt(_handles->easy, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(_handles->easy, CURLOPT_QUOTE, _handles->commands);
    curl_multi_add_handle(_handles->multi, _handles->easy);
    _busy = true;
    return Drive(nullptr, nullptr);
}

std::unique_ptr<FtpUpload> FtpConnection::OpenFile(const std::string& remote_name) {
    _error.clear();
    _insecure = false;
    if (_busy || !_handles->easy) {
        _error = "an upload is still open";
        return nullptr;
    }
    // A slash would lead to another folder, and a line end would break the FTP command apart.
    if (remote_name.empty() || remote_name.find_first_of("/\r\n") != std::string::npos) {
        _error = "not a file name of the login folder";
        return nullptr;
    }
    std::unique_ptr<FtpUpload> upload(new FtpUpload(*this));
    // libcurl keeps this pointer for the whole upload. The state has its own allocation, so
    // handing the upload to the caller does not move it.
    FtpUpload::State* state = upload->_state.get();
    Prepare(remote_name);
    CURL* easy = _handles->easy;
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &ReadBlock);
    curl_easy_setopt(easy, CURLOPT_READDATA, state);
    curl_multi_add_handle(_handles->multi, easy);
    _busy = true;
    // Open once the server has taken the command and the library waits for the file's bytes.
    if (!Drive(state, &AskedForData) || state->finished) {
        if (_error.empty()) _error = "the server ended the transfer at once";
        upload->_state->finished = true;
        return nullptr;
    }
    return upload;
}

FtpUpload::FtpUpload(FtpConnection& connection) : _connection(connection), _state(std::make_unique<State>()) {}

FtpUpload::~FtpUpload() {
    // An upload dropped without Close is broken off. The connection is left in the middle of a
    // transfer, hence the request for a new one.
    if (!_state->finished && _connection._busy) {
        curl_multi_remove_handle(_connection._handles->multi, _connection._handles->easy);
        _connection._busy = false;
        _connection._fresh = true;
    }
}

size_t FtpUpload::Write(const void* bytes, size_t count) {
    State& state = *_state;
    if (state.finished || count == 0) return 0;
    state.block = static_cast<const unsigned char*>(bytes);
    state.left = count;
    state.taken = 0;
    if (state.paused) {
        // Cleared before the transfer is woken, because curl_easy_pause may call ReadBlock at once
        // and that may set it again. For the same reason the block is in place before this point.
        state.paused = false;
        curl_easy_pause(_connection._handles->easy, CURLPAUSE_CONT);
    }
    _connection.Drive(&state, &BlockTaken);
    // Fewer than `count` when the transfer failed or was cancelled. A full count means that
    // libcurl has taken the bytes; whether the server accepted the file is known only from Close.
    const size_t taken = state.taken;
    state.block = nullptr;
    state.left = 0;
    return taken;
}

bool FtpUpload::Close() {
    State& state = *_state;
    // Closing again, or after a failure, repeats the known result.
    if (state.finished) return state.ok;
    // Set before the transfer is woken, so that ReadBlock answers with the end of the file instead
    // of pausing again.
    state.end = true;
    state.block = nullptr;
    state.left = 0;
    if (state.paused) {
        state.paused = false;
        curl_easy_pause(_connection._handles->easy, CURLPAUSE_CONT);
    }
    // With no condition to stop at, this waits for the server's final reply.
    _connection.Drive(&state, nullptr);
    return state.finished && state.ok;
}

}  // namespace fw
