/*
 * Checks which markup is stripped from message HTML, then runs the message dialog modally on a
 * page from a loopback server and on one that cannot be read. The fixture's Run queues a step that
 * polls inside the dialog's message loop, copies what the dialog shows into the fixture and
 * presses a button. The test compares those copies after DoModal returns, and a second Run
 * overwrites the first one's.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/foundation/astring.h"
#include "app/shell/newsbeacon_dialog.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/skin.h"
#include "platform/ui/html_view.h"
#include "platform/ui/ui_test.h"
#include "resources/string_ids.h"
#include "support/loopback_servers.h"
#include "support/test_home.h"

namespace fw {
namespace {

// Tag names match in any case, and an unclosed script takes the rest of the text with it. Removing
// an event attribute leaves the space before it, hence "<body >". "ontology" stays because a
// leading "on" counts only for attributes inside a tag.
TEST(HtmlPage, ScriptsAndEventAttributesAreDropped) {
    const struct {
        const char* html;
        const char* expected;
    } cases[] = {
        {"<p>a</p><script>steal()</script><p>b</p>", "<p>a</p><p>b</p>"},
        {"<P>a<SCRIPT type=x>x</SCRIPT >b", "<P>ab"},
        {"<body onload=\"go()\"><a href=x onclick='y()'>l</a>", "<body ><a href=x >l</a>"},
        {"<p>ontology stays</p>", "<p>ontology stays</p>"},
        {"<p>a<script>never closed", "<p>a"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::WithoutScripts(c.html), c.expected) << c.html;
}

class MessageDialog : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        ASSERT_TRUE(_modules.Load());
        GetSkinCache()->Flush();
    }
    // Runs the dialog until its page has been read and taken (or could not be read), then notes
    // what it shows and answers with `answer`.
    int Run(NewsbeaconMessageDlg& dialog, UINT answer) {
        auto step = std::make_shared<std::function<void()>>();
        *step = [&, step] {
            // Posting the step again, rather than looping here, lets the dialog handle its own
            // messages between polls.
            if (!dialog.ReadingEnded()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                RunOnUiThread(*step);
                return;
            }
            // As the dialog's timer does, unless it has already.
            dialog.TakePage();
            // Copied before the button is pressed, while the dialog's controls still exist.
            shown = dialog.Page().GetText();
            CWnd* loading = dialog.GetDlgItem(NewsbeaconMessageDlg::kLoading);
            loading_shown = loading && loading->IsWindowVisible();
            CWnd* dismiss = dialog.GetDlgItem(NewsbeaconMessageDlg::kDismiss);
            dismiss_text = dismiss ? dismiss->GetWindowText() : "";
            // A button click arrives as WM_COMMAND with the control's id in the low word and zero
            // in the high word, so the bare id is enough.
            dialog.SendMessage(WM_COMMAND, answer, 0);
            *step = nullptr;
        };
        // Queued first, because DoModal blocks until the step has answered.
        test::Script({[step] { (*step)(); }});
        return static_cast<int>(dialog.DoModal());
    }

    test::TestHome _home;
    ResourceModules _modules;
    std::string shown, dismiss_text;
    // Starts true, so the EXPECT_FALSE below passes only if the step really ran.
    bool loading_shown = true;
};

TEST_F(MessageDialog, ShowsTheMessagePageWithoutItsScriptsAndAnswersWithTheButtonPressed) {
    test::LoopbackHttpServer server([](const std::string& target) -> std::string {
        if (target == "/offer.html")
            return "<html><body><h1>A new look</h1><p>Try the new titles.</p>"
                   "<script>document.write('from a script')</script></body></html>";
        return {};
    });
    NewsbeaconMessageDlg offer(nullptr, server.Address() + "/offer.html", false, false, true);
    EXPECT_EQ(Run(offer, NewsbeaconMessageDlg::kLater), int(NewsbeaconMessageDlg::kLater));
    EXPECT_NE(shown.find("A new look"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Try the new titles."), std::string::npos);
    // The script's own text also contains the word, so one search covers both the source and its
    // output.
    EXPECT_EQ(shown.find("script"), std::string::npos) << "a script is neither run nor shown";
    EXPECT_FALSE(loading_shown) << "the placeholder goes once the page is there";
    EXPECT_EQ(dismiss_text, AString::LoadResourceString(ids::kNextMessage)) << "more offers follow";

    // An update, though more follow, closes; a page that cannot be read keeps the placeholder.
    NewsbeaconMessageDlg update(nullptr, "http://127.0.0.1:1/offer.html", true, true, true);
    // ReadingEnded has to turn true after a failed read as well, or Run would go on polling.
    EXPECT_EQ(Run(update, NewsbeaconMessageDlg::kAccept), int(NewsbeaconMessageDlg::kAccept));
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(loading_shown);
    EXPECT_EQ(dismiss_text, AString::LoadResourceString(ids::kCloseMessage));
}

}  // namespace
}  // namespace fw
