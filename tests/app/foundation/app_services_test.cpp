/*
 * Drives the free service functions twice, first with nothing installed and then with a recording
 * object behind them. The installed pointer is process-wide state: the first test needs it null on
 * entry, and the second puts null back before its local object goes out of scope. Without an
 * object, questions answer false or nullopt and commands have no effect. With one, calls are
 * forwarded and their answers passed back.
 */
#include "app/foundation/app_services.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace fw {
namespace {

// Services as a shell would give them, recording what it was asked.
class RecordingServices final : public AppServices {
public:
    bool ShowHelpTopic(unsigned topic_id) override {
        topics.push_back(topic_id);
        return true;
    }
    void CloseSplashScreen() override { ++splash_closed; }
    bool FocusMainView() override { return true; }
    std::optional<AppMode> Mode() const override { return mode; }
    void AddToRecentFiles(const std::string& path) override { recent.push_back(path); }
    void RemoveFromRecentFiles(const std::string& path) override { forgotten.push_back(path); }
    bool CaptureWindowIsCapturing() override { return false; }
    bool SendToCaptureWindow(unsigned /*command*/) override { return false; }
    bool PostToWindow(void* window, unsigned message) override {
        posted.emplace_back(window, message);
        return true;
    }
    bool ShowNotice(const std::string& text, const std::string& caption) override {
        // The caption goes first although it is the second parameter, so text "Controls 2" with
        // caption "Line In" is kept as "Line In: Controls 2".
        notices.push_back(caption + ": " + text);
        return true;
    }
    bool AltKeyIsDown() const override { return alt; }

    std::vector<unsigned> topics;
    int splash_closed = 0;
    AppMode mode = AppMode::kMakeMovie;
    std::vector<std::string> recent, forgotten;
    std::vector<std::pair<void*, unsigned>> posted;
    std::vector<std::string> notices;
    bool alt = false;
};

TEST(AppServices, WithoutAShellEveryQuestionAnswersThatThereIsNoApplication) {
    // Stops the test if something is still installed, since the calls below would then reach it.
    ASSERT_EQ(GetAppServices(), nullptr);
    EXPECT_FALSE(ShowHelpTopic(12));
    EXPECT_FALSE(FocusMainView());
    EXPECT_EQ(ApplicationMode(), std::nullopt);
    CloseSplashScreen();
    AddToRecentFiles("/home/movie.fwm");
    RemoveFromRecentFiles("/home/movie.fwm");
    int window = 0;
    EXPECT_FALSE(PostToWindow(&window, 0x8001));
    EXPECT_FALSE(ShowNotice("Controls 2", "Line In"));
    EXPECT_FALSE(AltKeyIsDown());
}

TEST(AppServices, TheInstalledServicesAnswerUntilTheyAreTakenBack) {
    RecordingServices services;
    InstallAppServices(&services);
    EXPECT_TRUE(ShowHelpTopic(12));
    EXPECT_TRUE(FocusMainView());
    EXPECT_EQ(ApplicationMode(), AppMode::kMakeMovie);
    // Changing the field after installation must show in the next answer, so the mode is asked for
    // at each call and not remembered.
    services.mode = AppMode::kCapture;
    EXPECT_EQ(ApplicationMode(), AppMode::kCapture);
    CloseSplashScreen();
    AddToRecentFiles("/home/movie.fwm");
    RemoveFromRecentFiles("/home/old.fwm");
    EXPECT_EQ(services.forgotten, std::vector<std::string>{"/home/old.fwm"});
    EXPECT_EQ(services.topics, std::vector<unsigned>{12});
    EXPECT_EQ(services.splash_closed, 1);
    EXPECT_EQ(services.recent, std::vector<std::string>{"/home/movie.fwm"});
    int window = 0;
    // The recorder would accept a null window and log it. The false answer and the single entry in
    // posted show that null is turned away before the services are asked.
    EXPECT_FALSE(PostToWindow(nullptr, 0x8001));
    EXPECT_TRUE(PostToWindow(&window, 0x8001));
    EXPECT_EQ(services.posted, (std::vector<std::pair<void*, unsigned>>{{&window, 0x8001}}));
    EXPECT_TRUE(ShowNotice("Controls 2", "Line In"));
    EXPECT_EQ(services.notices, std::vector<std::string>{"Line In: Controls 2"});
    EXPECT_FALSE(AltKeyIsDown());
    services.alt = true;
    EXPECT_TRUE(AltKeyIsDown());

    InstallAppServices(nullptr);
    EXPECT_FALSE(ShowHelpTopic(13));
    EXPECT_EQ(ApplicationMode(), std::nullopt);
    // Topic 13 never reached the object, which still holds topic 12 alone.
    EXPECT_EQ(services.topics.size(), 1u);
}

}  // namespace
}  // namespace fw
