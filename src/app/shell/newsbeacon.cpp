/*
 * Reads a tab-separated feed of update and offer entries from a local file and takes the user
 * through them. Start runs the check first, which covers interval, questions, component setup and
 * connection. An interactive call then fetches and shows at once, while a background call fetches
 * on a detached thread that raises a flag for a later ShowMessages. Initialize has to succeed
 * before a fetch, and GetMessage has to precede an answer, because the answer names the entry last
 * handed out. Manager and worker share the component, the count and the cancel flag through one
 * reference-counted block.
 */
#include "app/shell/newsbeacon.h"
#include "app/shell/newsbeacon_dialog.h"

#include <cctype>
#include <chrono>
#include <fstream>
#include <sstream>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/uikit/message_box.h"
#include "platform/object/trace.h"
#include "platform/ui/app.h"
#include "platform/ui/dialog.h"

namespace fw {

namespace {

// Encodes as UTF-8, picking one, two or three bytes by the size of the code. For example 0xE9
// becomes C3 A9, and 0x20AC becomes E2 82 AC.
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        const uint32_t code = static_cast<uint32_t>(c);
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// Decodes UTF-8: the lead byte tells how many bytes follow, and each of them adds six bits. C3 A9
// starts as 3 with one byte to come, then 3 * 64 + 0x29 gives 0xE9.
std::wstring Widen(const std::string& text) {
    std::wstring out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t code = c;
        size_t extra = 0;
        if (c >= 0xF0) code = c & 0x07, extra = 3;
        else if (c >= 0xE0) code = c & 0x0F, extra = 2;
        else if (c >= 0xC0) code = c & 0x1F, extra = 1;
        ++i;
        // The size test ends a sequence that is cut off by the end of the text, so nothing past
        // the string is read.
        for (; extra > 0 && i < text.size(); --extra, ++i) code = (code << 6) | (text[i] & 0x3F);
        out += static_cast<wchar_t>(code);
    }
    return out;
}

// The local path of a "file:" address, empty for anything else.
std::string LocalPath(const std::string& url) {
    // The longer prefix is tested first, as the shorter one matches it too and would leave the two
    // slashes on the path.
    if (url.rfind("file://", 0) == 0) return url.substr(7);
    if (url.rfind("file:", 0) == 0) return url.substr(5);
    return {};
}

}  // namespace

// Checks the scheme without regard to case, then the characters, then the host and port. After the
// scheme, "host:8443/news" gives the authority "host:8443", which splits into host "host" and port
// "8443".
bool IsSafeMessageUrl(const std::string& url) {
    std::string lower;
    for (char c : url) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t start;
    if (lower.rfind("https://", 0) == 0) start = 8;
    else if (lower.rfind("http://", 0) == 0) start = 7;
    else return false;
    // Spaces, control characters and backslashes are refused anywhere in the address. Some URL
    // parsers read a backslash as a slash and would end the host at another place than the search
    // below.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '\\') return false;
    const size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Whatever stands before the last @ is user information and not part of the host.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    const size_t colon = authority.rfind(':');
    std::string host = authority;
    // A bracketed IPv6 address has colons of its own, so it is not split at the last one.
    if (colon != std::string::npos && authority.find(']') == std::string::npos) {
        host = authority.substr(0, colon);
        const std::string port = authority.substr(colon + 1);
        // At most five characters, all digits, keep std::stoi within its range and free of
        // exceptions. Ports 1 to 65535 pass; 0 and 65536 do not.
        if (port.empty() || port.size() > 5) return false;
        for (char c : port)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        if (std::stoi(port) > 65535 || std::stoi(port) == 0) return false;
    }
    return !host.empty();
}

// ---- The feed component ---------------------------------------------------------------------------

int FeedNewsbeacon::Initialize(const std::wstring& script_url, const std::wstring& counter_url,
                               const std::wstring& product_name, int version_major, int version_minor,
                               const std::wstring& content_dvd, int update_version, const std::wstring& language,
                               const std::wstring& product_folder) {
    std::lock_guard<std::mutex> hold(_lock);
    _script_url = Narrow(script_url);
    _counter_url = Narrow(counter_url);
    // Cleared before the address is tested, so a failed second call leaves the component disabled
    // instead of running on the earlier setup.
    _initialized = false;
    // No server is built in: without a feed address there is nothing to ask.
    if (_script_url.empty() || LocalPath(_script_url).empty()) return -1;
    std::ostringstream query;
    query << "product=" << Narrow(product_name) << " version=" << version_major << '.' << version_minor
          << " content=" << Narrow(content_dvd) << " update=" << update_version << " language=" << Narrow(language)
          << " folder=" << Narrow(product_folder);
    // Kept for Answer, which ends each line it writes with this description of the installation.
    _query = query.str();
    _initialized = true;
    return 0;
}

int FeedNewsbeacon::IsEnabled(int* enabled) {
    std::lock_guard<std::mutex> hold(_lock);
    *enabled = _initialized ? 1 : 0;
    return 0;
}

// Takes no lock itself: the callers already hold _lock, and a std::mutex can't be locked twice by
// one thread. A file that opens but is empty counts as read and yields no messages.
bool FeedNewsbeacon::ReadFeed(std::string* text) const {
    std::ifstream in(LocalPath(_script_url), std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return true;
}

// Online here means that the feed can be read right now; the file is opened anew on each call.
int FeedNewsbeacon::IsOnline(int* online) {
    std::lock_guard<std::mutex> hold(_lock);
    std::string text;
    *online = _initialized && ReadFeed(&text) ? 1 : 0;
    return 0;
}

// Failure is 1 and not a negative number, so callers have to test for nonzero.
int FeedNewsbeacon::Connect() {
    std::lock_guard<std::mutex> hold(_lock);
    std::string text;
    _connected = _initialized && ReadFeed(&text);
    return _connected ? 0 : 1;
}

// Replaces the list of the previous fetch. List and count are reset before the first exit, so a
// failed fetch leaves no old messages behind.
int FeedNewsbeacon::FetchMessages(int /*interactive*/, int update_mode, int* count) {
    std::lock_guard<std::mutex> hold(_lock);
    _messages.clear();
    *count = 0;
    std::string text;
    if (!_initialized || !ReadFeed(&text)) return -1;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // getline splits at the line feed only, so a feed with CRLF line ends would otherwise keep
        // a carriage return in its last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // Fields missing at the end of a line stay empty; ShowMessages passes over an entry that
        // lacks either address.
        std::istringstream fields(line);
        std::string kind;
        Message message;
        std::getline(fields, kind, '\t');
        std::getline(fields, message.message_url, '\t');
        std::getline(fields, message.page_url, '\t');
        if (kind != "update" && kind != "offer") continue;
        message.update = kind == "update";
        // An update check asks for updates only; an offer check gets both.
        if (update_mode && !message.update) continue;
        _messages.push_back(message);
    }
    *count = static_cast<int>(_messages.size());
    return 0;
}

// Also remembers the index, which ties the next Accept, Postpone or Dismiss to this message.
int FeedNewsbeacon::GetMessage(int index, std::wstring* message_url, std::wstring* page_url, int* update) {
    std::lock_guard<std::mutex> hold(_lock);
    if (index < 0 || index >= static_cast<int>(_messages.size())) return -1;
    *message_url = Widen(_messages[index].message_url);
    *page_url = Widen(_messages[index].page_url);
    *update = _messages[index].update ? 1 : 0;
    _last_shown = index;
    return 0;
}

// Appends one line of answer, message address and installation description, separated by tabs.
// Without a local counter file there is nowhere to write, and that counts as success.
int FeedNewsbeacon::Answer(const char* answer) {
    std::lock_guard<std::mutex> hold(_lock);
    if (_last_shown < 0) return -1;
    const std::string path = LocalPath(_counter_url);
    if (path.empty()) return 0;
    std::ofstream out(path, std::ios::app);
    if (!out) return -1;
    out << answer << '\t' << _messages[_last_shown].message_url << '\t' << _query << '\n';
    return out ? 0 : -1;
}

// ---- Prompts --------------------------------------------------------------------------------------

int NewsbeaconPrompts::AskYesNo(unsigned string_id) {
    return ShowMessageBoxById(string_id, MB_YESNO | MB_ICONQUESTION);
}

void NewsbeaconPrompts::Inform(unsigned string_id) { ShowMessageBoxById(string_id, MB_OK | MB_ICONINFORMATION); }

// Blocks until the dialog closes; the dialog ends with the id of the pressed button, which the
// manager maps to an answer.
int NewsbeaconPrompts::ShowMessage(const std::string& message_url, bool update, bool update_mode, bool more_follow) {
    NewsbeaconMessageDlg dialog(AfxGetMainWnd(), message_url, update, update_mode, more_follow);
    return static_cast<int>(dialog.DoModal());
}

void NewsbeaconPrompts::SetWaitCursor(bool) {}

// ---- The manager ----------------------------------------------------------------------------------

// What the worker uses: it lives as long as the worker, even when the manager is gone.
struct NewsbeaconMessageManager::Shared {
    std::unique_ptr<INewsbeacon> component;
    std::mutex lock;
    // Guarded by the lock. The worker clears it as its last step under that lock, after its final
    // write to the manager.
    bool worker_running = false;
    std::atomic<bool> cancelled{false};
    // Filled by the component's fetch.
    std::atomic<int> count{0};
};

// A null component is kept and tested for later, but null prompts are replaced, so the other
// methods use _prompts without a test.
NewsbeaconMessageManager::NewsbeaconMessageManager(Settings* settings, std::unique_ptr<INewsbeacon> component,
                                                   std::unique_ptr<NewsbeaconPrompts> prompts)
    : _settings(settings), _shared(std::make_shared<Shared>()), _prompts(std::move(prompts)) {
    _shared->component = std::move(component);
    if (!_prompts) _prompts = std::make_unique<NewsbeaconPrompts>();
}

// Sets the cancel flag first, then waits up to ten seconds for the worker. The flag stops a late
// worker from writing to the manager's ready flag, and the wait lets a write already under way
// finish, since both need the lock.
NewsbeaconMessageManager::~NewsbeaconMessageManager() {
    _shared->cancelled = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(10000);
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(_shared->lock);
            if (!_shared->worker_running) break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // The worker keeps its own reference to the component and the lock.
            TracePrintf("News Beacon thread still running\n");
            break;
        }
        // Sleeps with the lock released, or the worker could not get in to report its end.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool NewsbeaconMessageManager::WorkerRunning() {
    std::lock_guard<std::mutex> hold(_shared->lock);
    return _shared->worker_running;
}

// Does nothing while a worker runs, as the mode fields and the component's message list belong to
// that fetch.
void NewsbeaconMessageManager::Start(int interactive, int update_mode) {
    if (WorkerRunning()) return;
    _interactive = interactive;
    _update_mode = update_mode;
    if (!NewsbeaconMessageCheck()) return;
    if (interactive) {
        Fetch();
        ShowMessages();
        return;
    }
    // Tested again under the lock: the check above may have shown boxes, which process messages
    // and could have let another start through.
    std::lock_guard<std::mutex> hold(_shared->lock);
    if (_shared->cancelled || _shared->worker_running) return;
    _shared->worker_running = true;
    std::shared_ptr<Shared> shared = _shared;
    // A plain pointer into the manager, which the worker may outlive. It is followed only under
    // the lock and only while cancelled is false.
    std::atomic<bool>* ready = &_messages_ready;
    const int inter = _interactive, mode = _update_mode;
    std::thread worker([shared, ready, inter, mode] {
        pthread_setname_np(pthread_self(), "NewsbeaconMsg");
        TracePrintf("Newsbeacon thread START\n");
        int count = 0;
        shared->component->FetchMessages(inter, mode, &count);
        // Stored before the ready flag is raised, so whoever sees the flag finds the final count.
        shared->count = count;
        std::lock_guard<std::mutex> hold_worker(shared->lock);
        if (!shared->cancelled) *ready = true;
        shared->worker_running = false;
        TracePrintf("Newsbeacon thread EXIT\n");
    });
    // Nobody joins the thread; worker_running is what tells that it has ended. The hook below runs
    // with the shared lock held, so it must not call WorkerRunning, which takes the same lock.
    worker.detach();
    if (_on_background_start) _on_background_start();
}

void NewsbeaconMessageManager::Fetch() {
    int count = 0;
    _shared->component->FetchMessages(_interactive, _update_mode, &count);
    _shared->count = count;
}

// Returns 1 when a fetch may follow and 0 when the check ends here. The order matters: the
// interval is tested before the component is set up, and IsEnabled has an answer only after
// Initialize.
int NewsbeaconMessageManager::NewsbeaconMessageCheck() {
    const unsigned question = _update_mode ? kUpdateQuestion : kOfferQuestion;
    INewsbeacon* component = _shared->component.get();
    // A check the user asked for always ends with a word: without a service there is nothing to ask.
    if (!component) {
        TracePrintf("NewsbeaconMessageManager::NewsbeaconMessageCheck - failed to load CLSID_Newsbeacon\n");
        if (_interactive) _prompts->Inform(kNoService);
        return 0;
    }
    bool asked = false;
    // Applies to background checks with automatic checking off: the user is asked once the
    // interval in days has passed. An interval of 7 means 604800 seconds since the stored date,
    // and 0 means never ask.
    if (!_interactive && _settings->GetAutomaticUpdateChecking() == 0) {
        const int32_t interval = _settings->GetUpdateInterval();
        if (interval == 0) return 0;
        const std::time_t now = std::time(nullptr);
        if (now - _settings->GetUpdateDate() < static_cast<std::time_t>(interval) * 86400) return 0;
        if (_prompts->AskYesNo(question) != IDYES) {
            // A refusal counts as a check, so the question returns after a full interval and not
            // at the next start.
            _settings->SetUpdateDate(now);
            return 0;
        }
        // Remembers the consent, so that the offline branch below doesn't put the same question
        // again.
        asked = true;
    }
    int32_t major = 0, minor = 0;
    _settings->GetVersionNumbers(major, minor);
    const std::string dvd = _settings->GetContentDvdVersion();
    // A version "2" is passed on as "_2"; an empty one stays empty, without the underscore.
    const std::string content = dvd.empty() ? std::string() : "_" + dvd;
    if (component->Initialize(Widen(_settings->GetNewsBeaconScriptUrl()), Widen(_settings->GetNewsBeaconCounterUrl()),
                              L"Framewell", major, minor, Widen(content), _settings->GetUpdateVersion(),
                              Widen(_settings->GetLanguage()), Widen(Settings::GetProductFolderName())) < 0) {
        TracePrintf("NewsbeaconMessageManager::NewsbeaconMessageCheck - failed to initialize news beacon\n");
        if (_interactive) _prompts->Inform(kNoService);
        return 0;
    }
    // Only background checks stop silently at a disabled component; an interactive one goes on.
    if (!_interactive) {
        int enabled = 0;
        component->IsEnabled(&enabled);
        if (enabled == 0) return 0;
    }
    int online = 0;
    component->IsOnline(&online);
    if (online != 0) return 1;
    if (!asked && _prompts->AskYesNo(question) != IDYES) {
        if (!_interactive) _prompts->Inform(kNotConnected);
        return 0;
    }
    // Repeats until the connection succeeds or the user declines another try; there is no limit on
    // the number of tries.
    while (component->Connect() != 0) {
        if (_prompts->AskYesNo(kRetryConnect) != IDYES) {
            if (!_interactive) _prompts->Inform(kNotConnected);
            return 0;
        }
    }
    return 1;
}

// Stamps the date before anything else, so a check that found nothing also starts a new interval.
// It runs on the calling thread and relies on a count left by Fetch or by the worker.
void NewsbeaconMessageManager::ShowMessages() {
    INewsbeacon* component = _shared->component.get();
    _settings->SetUpdateDate(std::time(nullptr));
    if (!component) return;
    const int count = _shared->count;
    std::wstring message_url, page_url;
    int update = 0;
    // A background offer check that finds nothing ends without a box; an update check reports it
    // in either case.
    if (count == 0) {
        if (_update_mode) _prompts->Inform(kNoUpdates);
        else if (_interactive) _prompts->Inform(kNoMessages);
        return;
    }
    for (int index = 0; index < count; ++index) {
        if (component->GetMessage(index, &message_url, &page_url, &update) < 0) break;
        const std::string message = Narrow(message_url), page = Narrow(page_url);
        TracePrintf(update ? "Update found, message_url = <%s>, page_url = <%s>\n"
                           : "Offer found, message_url = <%s>, page_url = <%s>\n",
                    message.c_str(), page.c_str());
        // An incomplete entry is passed over without any answer to the component.
        if (message.empty() || page.empty()) continue;
        // Stays in force when the address is refused, so such a message is answered with Dismiss,
        // just like a dialog closed without a choice.
        int result = IDCANCEL;
        // A page address from the server is shown only when it is a web address.
        if (IsSafeMessageUrl(message)) {
            _prompts->SetWaitCursor(true);
            result = _prompts->ShowMessage(message, update != 0, _update_mode != 0, index < count - 1);
            _prompts->SetWaitCursor(false);
        } else {
            TracePrintf("Message address <%s> is not a web address\n", message.c_str());
        }
        if (result == kAcceptButton) component->Accept();
        else if (result == kPostponeButton) component->Postpone();
        else component->Dismiss();
    }
}

namespace {
std::unique_ptr<NewsbeaconMessageManager> g_manager;
}

// With create false this returns the existing manager or null. No lock guards the pointer, so
// creating and deleting belong on one thread.
NewsbeaconMessageManager* GetNewsbeaconManager(bool create) {
    if (!g_manager && create)
        g_manager = std::make_unique<NewsbeaconMessageManager>(GetSettings(), std::make_unique<FeedNewsbeacon>());
    return g_manager.get();
}

// Runs the manager's destructor, so it can block for up to ten seconds while a fetch is under way.
// A later call with create true makes a new manager.
void DeleteNewsbeaconManager() { g_manager.reset(); }

}  // namespace fw
