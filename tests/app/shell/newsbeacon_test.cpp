#include "app/shell/newsbeacon.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/foundation/settings.h"
#include "app/foundation/trace_capture.h"
#include "platform/system/registry.h"
#include "platform/ui/dialog.h"
#include "support/test_home.h"

namespace fw {
namespace {

// The scheme matches in any case, and user info, a query and a fragment are allowed. A port must
// be all digits and in range, so 0, 99999 and 8a fail. A space or backslash fails the whole
// address; a leading space is not trimmed.
TEST(MessageUrl, OnlyWebAddressesWithAHostAreShown) {
    struct Case {
        const char* url;
        bool safe;
    } const cases[] = {
        {"http://news.example/a.html", true},
        {"HTTPS://news.example:8443/a?b=c#d", true},
        {"https://user@news.example/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,<script>x</script>", false},
        {"ftp://news.example/a", false},
        {"http://", false},
        {"http:///path", false},
        {"http://news.example:0/", false},
        {"http://news.example:99999/", false},
        {"http://news.example:8a/", false},
        {"http://news example/", false},
        {"http://news.example\\@evil/", false},
        {" http://news.example/", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeMessageUrl(c.url), c.safe) << c.url;
}

// Records what the manager asks and answers from a script.
class ScriptedPrompts : public NewsbeaconPrompts {
public:
    // The log is borrowed and must outlive this object. Several prompts may share one log, which
    // then keeps the order of all their calls.
    explicit ScriptedPrompts(std::vector<std::string>* log, std::vector<int> answers = {})
        : _log(log), _answers(std::move(answers)) {}
    int AskYesNo(unsigned id) override {
        _log->push_back("ask " + std::to_string(id));
        // Once the scripted answers are used up the reply is No, so an unexpected question still
        // appears in the log without leading the manager further.
        if (_answers.empty()) return IDNO;
        const int answer = _answers.front();
        _answers.erase(_answers.begin());
        return answer;
    }
    void Inform(unsigned id) override { _log->push_back("inform " + std::to_string(id)); }
    int ShowMessage(const std::string& url, bool update, bool, bool more) override {
        _log->push_back("show " + url + (update ? " update" : " offer") + (more ? " more" : " last"));
        // Buttons are used in turn and start over after the last: with three set, a fourth message
        // would get the first again.
        return _buttons.empty() ? IDCANCEL : _buttons[_shown++ % _buttons.size()];
    }
    // Public so that a test can fill it through the pointer it gets from Make, before calling
    // Start.
    std::vector<int> _buttons;

private:
    std::vector<std::string>* _log;
    std::vector<int> _answers;
    size_t _shown = 0;
};

// Each test in a home of its own: the feed that another test set stays out of its settings.
class NewsbeaconTest : public ::testing::Test {
protected:
    // Members are built before this body and destroyed after the destructor's, so the registry is
    // closed both times while _home still exists.
    NewsbeaconTest() { CloseRegistry(); }
    ~NewsbeaconTest() override { CloseRegistry(); }
    void SetUp() override {
        _settings.Load();
        _folder = _home.MakeFolder("news");
        _feed = (_folder / "feed.txt").string();
        _counter = (_folder / "answers.txt").string();
        std::filesystem::remove(_counter);
    }
    void UseFeed(const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the whole feed is on
        // disk before a manager reads it. Each line holds a kind, a message address and a page
        // address, separated by tabs.
        std::ofstream(_feed) << text;
        _settings.SetString(HKEY_CURRENT_USER, "Preferences", "News Beacon script URL", "file://" + _feed);
        _settings.SetString(HKEY_CURRENT_USER, "Preferences", "News Beacon counter URL", "file://" + _counter);
    }
    std::unique_ptr<NewsbeaconMessageManager> Make(ScriptedPrompts** prompts, std::vector<int> answers = {}) {
        // The manager takes ownership below, so the pointer handed out is valid only while that
        // manager lives.
        auto owned = std::make_unique<ScriptedPrompts>(&_log, std::move(answers));
        *prompts = owned.get();
        return std::make_unique<NewsbeaconMessageManager>(&_settings, std::make_unique<FeedNewsbeacon>(),
                                                          std::move(owned));
    }
    std::string Answers() {
        // If no answer was written the file does not exist, and the result is an empty string.
        std::ifstream in(_counter);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    test::TestHome _home;
    Settings _settings;
    std::filesystem::path _folder;
    std::string _feed, _counter;
    std::vector<std::string> _log;
};

// With no server set nothing connects; a check that the user asked for from the Help menu says that
// there is no service, one in the background stays silent.
TEST_F(NewsbeaconTest, WithNoServerSetNothingConnectsAndAnAskedCheckSaysSo) {
    test::TraceCapture trace;
    const std::string no_service = "inform " + std::to_string(NewsbeaconMessageManager::kNoService);
    ScriptedPrompts* prompts;
    auto manager = Make(&prompts);
    // UseFeed was not called, so the component exists but cannot initialize. The null component
    // further down gives the same prompt but a different trace.
    manager->Start(1, 1);
    EXPECT_EQ(_log, (std::vector<std::string>{no_service}));
    EXPECT_EQ(trace.Count("NewsbeaconMessageManager::NewsbeaconMessageCheck - failed to initialize news beacon\n"), 1);

    _log.clear();
    NewsbeaconMessageManager none(&_settings, nullptr, std::make_unique<ScriptedPrompts>(&_log));
    none.Start(1, 0);
    EXPECT_EQ(_log, (std::vector<std::string>{no_service}));
    EXPECT_EQ(trace.Count("NewsbeaconMessageManager::NewsbeaconMessageCheck - failed to load CLSID_Newsbeacon\n"), 1);

    _log.clear();
    // With automatic checks on, the interval cannot be what keeps this check silent.
    _settings.SetAutomaticUpdateChecking(1);
    auto background = Make(&prompts);
    background->Start(0, 0);
    EXPECT_TRUE(_log.empty());
}

TEST_F(NewsbeaconTest, BackgroundCheckWaitsForTheIntervalWhenAutomaticChecksAreOff) {
    // A working feed is in place, so an empty log comes from the interval and not from a failed
    // read.
    UseFeed("offer\thttp://news.example/1\thttp://news.example/p1\n");
    _settings.SetAutomaticUpdateChecking(0);
    const std::time_t now = std::time(nullptr);
    // The interval is in days: 10 days is under 30, so nothing is asked, and 31 is over it, so the
    // question comes. An interval of 0 turns the question off even after 400 days. Answering No
    // still moves the date to now, which puts off the next question by a whole interval.
    struct Case {
        const char* name;
        int interval;
        std::time_t since;
        int answer;
        std::vector<std::string> log;
        bool date_now;
    } const cases[] = {
        {"10 days ago", 30, 10 * 86400, IDYES, {}, false},
        {"interval 0", 0, 400 * 86400, IDYES, {}, false},
        {"31 days, no", 30, 31 * 86400, IDNO, {"ask 52258"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _log.clear();
        _settings.SetInt(HKEY_CURRENT_USER, "Install", "Update interval", c.interval);
        _settings.SetUpdateDate(now - c.since);
        ScriptedPrompts* prompts;
        auto manager = Make(&prompts, {c.answer});
        manager->Start(0, 0);
        EXPECT_FALSE(manager->WorkerRunning());
        EXPECT_EQ(_log, c.log);
        // The clock may have moved on since `now` was taken, so a renewed date is only checked to
        // be no earlier; an untouched one must match exactly.
        if (c.date_now) EXPECT_GE(_settings.GetUpdateDate(), now);
        else EXPECT_EQ(_settings.GetUpdateDate(), now - c.since);
    }
}

TEST_F(NewsbeaconTest, BackgroundCheckFetchesOnAWorkerAndShowsLater) {
    UseFeed("offer\thttp://news.example/1\thttp://news.example/p1\n");
    _settings.SetAutomaticUpdateChecking(1);
    test::TraceCapture trace;
    ScriptedPrompts* prompts;
    auto manager = Make(&prompts);
    bool timer = false;
    // The hook runs within Start and tells the caller to begin waiting for messages. Here the test
    // does that waiting itself.
    manager->SetBackgroundStartedHook([&timer] { timer = true; });
    manager->Start(0, 0);
    EXPECT_TRUE(timer);
    // Waits at most 500 times 10 ms, about five seconds, before the assertion gives up.
    for (int i = 0; i < 500 && !manager->MessagesReady(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(manager->MessagesReady());
    EXPECT_TRUE(_log.empty()) << "nothing is shown from the worker";
    manager->ShowMessages();
    EXPECT_EQ(_log, (std::vector<std::string>{"show http://news.example/1 offer last"}));
    // Destroying the manager has to wait for the worker to end, since its EXIT trace is counted
    // straight afterwards.
    manager.reset();
    EXPECT_EQ(trace.Count("Newsbeacon thread START\n"), 1);
    EXPECT_EQ(trace.Count("Newsbeacon thread EXIT\n"), 1);
}

TEST_F(NewsbeaconTest, InteractiveCheckShowsEachMessageAndAnswersTheComponent) {
    UseFeed("# two offers, one update, one without a page and one not on the web\n"
            "offer\thttp://news.example/1\thttp://news.example/p1\n"
            "update\thttps://news.example/u\thttps://news.example/pu\n"
            "offer\thttp://news.example/empty\t\n"
            "offer\tjavascript:alert(1)\thttp://news.example/p3\n"
            "offer\thttp://news.example/2\thttp://news.example/p2\n");
    test::TraceCapture trace;
    ScriptedPrompts* prompts;
    auto manager = Make(&prompts);
    // Three of the five entries are shown, so each button is used once: accept for the first
    // offer, postpone for the update, dismiss for the last offer.
    prompts->_buttons = {NewsbeaconMessageManager::kAcceptButton, NewsbeaconMessageManager::kPostponeButton,
                         NewsbeaconMessageManager::kDismissButton};
    manager->Start(1, 0);
    EXPECT_EQ(_log, (std::vector<std::string>{"show http://news.example/1 offer more",
                                              "show https://news.example/u update more",
                                              "show http://news.example/2 offer last"}));
    const std::string answers = Answers();
    EXPECT_EQ(answers.find("accept\thttp://news.example/1\t"), 0u) << answers;
    EXPECT_NE(answers.find("postpone\thttps://news.example/u\t"), std::string::npos);
    EXPECT_NE(answers.find("dismiss\tjavascript:alert(1)\t"), std::string::npos) << "not shown, so dismissed";
    EXPECT_NE(answers.find("product=Framewell"), std::string::npos);
    EXPECT_EQ(answers.find("http://news.example/empty"), std::string::npos) << "skipped";
    EXPECT_EQ(trace.Count("Update found, message_url = <https://news.example/u>, page_url = <https://news.example/pu>\n"), 1);
    // Four, because offers are traced before they are filtered: the one without a page and the one
    // not on the web count too.
    EXPECT_EQ(trace.Count("Offer found, message_url = <"), 4);
}

TEST_F(NewsbeaconTest, EmptyResultsAndMissingFeed) {
    UseFeed("offer\thttp://news.example/1\thttp://news.example/p1\n");
    {
        SCOPED_TRACE("an update check finds only offers");
        ScriptedPrompts* prompts;
        auto manager = Make(&prompts);
        manager->Start(1, 1);
        EXPECT_EQ(_log, (std::vector<std::string>{"inform 53033"}));
    }
    _log.clear();
    // The setting still names the deleted file, so this check fails while reading, unlike one with
    // no server set.
    std::filesystem::remove(_feed);
    {
        SCOPED_TRACE("the feed is gone: ask, then retry once, then give up");
        ScriptedPrompts* prompts;
        // Yes to the first question, yes to the retry, which fails and asks again, then No, which
        // ends the check with no further notice.
        auto manager = Make(&prompts, {IDYES, IDYES, IDNO});
        manager->Start(1, 0);
        EXPECT_EQ(_log, (std::vector<std::string>{"ask 52258", "ask 52260", "ask 52260"}));
    }
    _log.clear();
    {
        SCOPED_TRACE("a background check that cannot connect says so");
        _settings.SetAutomaticUpdateChecking(1);
        ScriptedPrompts* prompts;
        auto manager = Make(&prompts, {IDNO});
        manager->Start(0, 0);
        // Both entries are there as soon as Start returns, so this failure is reported during the
        // call and not later through ShowMessages.
        EXPECT_EQ(_log, (std::vector<std::string>{"ask 52258", "inform 53003"}));
    }
}

}  // namespace
}  // namespace fw
