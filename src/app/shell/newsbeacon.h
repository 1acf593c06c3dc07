// Online messages: asks a message component whether update or offer messages wait for this
// installation and shows each one, answering the component with the user's choice.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fw {

class Settings;

// The message component's calls. Results are negative on failure.
class INewsbeacon {
public:
    virtual ~INewsbeacon() = default;
    virtual int Initialize(const std::wstring& script_url, const std::wstring& counter_url,
                           const std::wstring& product_name, int version_major, int version_minor,
                           const std::wstring& content_dvd, int update_version, const std::wstring& language,
                           const std::wstring& product_folder) = 0;
    virtual int IsEnabled(int* enabled) = 0;
    virtual int IsOnline(int* online) = 0;
    virtual int Connect() = 0;
    virtual int FetchMessages(int interactive, int update_mode, int* count) = 0;
    virtual int GetMessage(int index, std::wstring* message_url, std::wstring* page_url, int* update) = 0;
    virtual int Postpone() = 0;
    virtual int Dismiss() = 0;
    virtual int Accept() = 0;
};

// True for an absolute http or https address with a host: the only addresses a message page may
// be shown from.
bool IsSafeMessageUrl(const std::string& url);

// The message feed: reads the script address's feed, one message a line
// "update|offer<TAB>message address<TAB>page address". With no script address set nothing is
// read and nothing connects. The feed is read from a local file ("file:" address); the
// answers are appended to the counter address when that is a local file.
class FeedNewsbeacon : public INewsbeacon {
public:
    int Initialize(const std::wstring& script_url, const std::wstring& counter_url,
                   const std::wstring& product_name, int version_major, int version_minor,
                   const std::wstring& content_dvd, int update_version, const std::wstring& language,
                   const std::wstring& product_folder) override;
    int IsEnabled(int* enabled) override;
    int IsOnline(int* online) override;
    int Connect() override;
    int FetchMessages(int interactive, int update_mode, int* count) override;
    int GetMessage(int index, std::wstring* message_url, std::wstring* page_url, int* update) override;
    int Postpone() override { return Answer("postpone"); }
    int Dismiss() override { return Answer("dismiss"); }
    int Accept() override { return Answer("accept"); }

    struct Message {
        bool update = false;
        std::string message_url, page_url;
    };

private:
    int Answer(const char* answer);
    bool ReadFeed(std::string* text) const;

    std::mutex _lock;
    std::string _script_url, _counter_url, _query;
    bool _initialized = false, _connected = false;
    std::vector<Message> _messages;
    int _last_shown = -1;
};

// What the manager shows the user; the default runs the real boxes and the message dialog.
class NewsbeaconPrompts {
public:
    virtual ~NewsbeaconPrompts() = default;
    // IDYES or IDNO.
    virtual int AskYesNo(unsigned string_id);
    virtual void Inform(unsigned string_id);
    // 2714, 2715, 2716 or IDCANCEL.
    virtual int ShowMessage(const std::string& message_url, bool update, bool update_mode, bool more_follow);
    virtual void SetWaitCursor(bool on);
};

class NewsbeaconMessageManager {
public:
    // Null component: no message component is available, and every check ends at once.
    NewsbeaconMessageManager(Settings* settings, std::unique_ptr<INewsbeacon> component,
                             std::unique_ptr<NewsbeaconPrompts> prompts = nullptr);
    ~NewsbeaconMessageManager();
    NewsbeaconMessageManager(const NewsbeaconMessageManager&) = delete;
    NewsbeaconMessageManager& operator=(const NewsbeaconMessageManager&) = delete;

    void Start(int interactive, int update_mode);
    int NewsbeaconMessageCheck();
    void Fetch();
    void ShowMessages();

    // Set by the worker when its messages are ready to be shown.
    bool MessagesReady() const { return _messages_ready; }
    void ClearMessagesReady() { _messages_ready = false; }
    bool WorkerRunning();
    // Called on the worker's start, so that the main view can start its message timer.
    void SetBackgroundStartedHook(std::function<void()> hook) { _on_background_start = std::move(hook); }

    static constexpr unsigned kUpdateQuestion = 53049, kOfferQuestion = 52258, kRetryConnect = 52260,
                              kNotConnected = 53003, kNoUpdates = 53033, kNoMessages = 52262,
                              kNoService = 59743;
    static constexpr int kAcceptButton = 2714, kPostponeButton = 2715, kDismissButton = 2716;

private:
    struct Shared;
    Settings* _settings;
    std::shared_ptr<Shared> _shared;
    std::unique_ptr<NewsbeaconPrompts> _prompts;
    int _interactive = 0, _update_mode = 0;
    std::atomic<bool> _messages_ready{false};
    std::function<void()> _on_background_start;
};

// The one manager of the run, created on first use; null before.
NewsbeaconMessageManager* GetNewsbeaconManager(bool create);
void DeleteNewsbeaconManager();

}  // namespace fw
