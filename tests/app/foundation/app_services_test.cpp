#include "app/foundation/app_services.h"

#include <gtest/gtest.h>

#include <string>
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

    std::vector<unsigned> topics;
    int splash_closed = 0;
    AppMode mode = AppMode::kMakeMovie;
    std::vector<std::string> recent, forgotten;
};

TEST(AppServices, WithoutAShellEveryQuestionAnswersThatThereIsNoApplication) {
    ASSERT_EQ(GetAppServices(), nullptr);
    EXPECT_FALSE(ShowHelpTopic(12));
    EXPECT_FALSE(FocusMainView());
    EXPECT_EQ(ApplicationMode(), std::nullopt);
    CloseSplashScreen();
    AddToRecentFiles("/home/movie.fwm");
    RemoveFromRecentFiles("/home/movie.fwm");
}

TEST(AppServices, TheInstalledServicesAnswerUntilTheyAreTakenBack) {
    RecordingServices services;
    InstallAppServices(&services);
    EXPECT_TRUE(ShowHelpTopic(12));
    EXPECT_TRUE(FocusMainView());
    EXPECT_EQ(ApplicationMode(), AppMode::kMakeMovie);
    services.mode = AppMode::kCapture;
    EXPECT_EQ(ApplicationMode(), AppMode::kCapture);
    CloseSplashScreen();
    AddToRecentFiles("/home/movie.fwm");
    RemoveFromRecentFiles("/home/old.fwm");
    EXPECT_EQ(services.forgotten, std::vector<std::string>{"/home/old.fwm"});
    EXPECT_EQ(services.topics, std::vector<unsigned>{12});
    EXPECT_EQ(services.splash_closed, 1);
    EXPECT_EQ(services.recent, std::vector<std::string>{"/home/movie.fwm"});

    InstallAppServices(nullptr);
    EXPECT_FALSE(ShowHelpTopic(13));
    EXPECT_EQ(ApplicationMode(), std::nullopt);
    EXPECT_EQ(services.topics.size(), 1u);
}

}  // namespace
}  // namespace fw
