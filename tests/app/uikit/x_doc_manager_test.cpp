/*
 * Checks what XDocManager puts into a file dialog and what it does with the answer, without
 * showing one. The fixture installs an answerer that records every request and returns the
 * prepared answer, so a test sets the answer first, calls DoPromptFileName, then reads the
 * request. The answerer, the settings and the resource chain are process-wide, and TearDown puts
 * them back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/foundation/settings.h"
#include "app/foundation/app_services.h"
#include "app/uikit/resource_modules.h"
#include "app/uikit/x_doc_manager.h"
#include "platform/text/resource_library.h"
#include "platform/ui/ui_test.h"

namespace fw {
namespace {

class XDocManagerTest : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        // The chain is saved before the modules are loaded, so that TearDown can restore the state
        // from before this test.
        _saved_chain = resources::Chain();
        _modules = std::make_unique<ResourceModules>();
        ASSERT_TRUE(_modules->Load());
        // The callback holds a pointer to the fixture, so it has to be removed before the fixture
        // goes away; TearDown does that first.
        SetFileDialogAnswerer([this](const FileDialogRequest& request) -> std::optional<FileDialogAnswer> {
            requests.push_back(request);
            return answer;
        });
    }
    void TearDown() override {
        SetFileDialogAnswerer(nullptr);
        // A test may have registered a Settings object on its own stack, which is already gone by
        // now, so the global pointer must be cleared.
        SetSettings(nullptr);
        _modules.reset();
        resources::SetChain(_saved_chain);
    }
    std::vector<FileDialogRequest> requests;
    FileDialogAnswer answer;
    std::unique_ptr<ResourceModules> _modules;
    std::vector<std::shared_ptr<const ResourceLibrary>> _saved_chain;
};

TEST_F(XDocManagerTest, WithoutTemplatesItOffersTheProjectFormatsAndAllFilesInTheNamesFolder) {
    XDocManager manager;
    std::string name = "/somewhere/else/trip.fwm";
    answer.path = "/chosen/trip.fdv";
    answer.filter_index = 1;
    ASSERT_TRUE(manager.DoPromptFileName(name, XDocManager::kSaveTitle, 0, false, nullptr));
    EXPECT_EQ(name, "/chosen/trip.fdv");
    ASSERT_EQ(requests.size(), 1u);
    const FileDialogRequest& shown = requests.front();
    EXPECT_FALSE(shown.open);
    EXPECT_EQ(shown.filter, "Framewell DV (*.fdv)|*.fdv|Framewell VR10plus (*.fvr)|*.fvr|All Files (*.*)|*.*||");
    // The incoming name is split in two: its directory becomes the start folder and its last part
    // the proposed file name, extension included.
    EXPECT_EQ(shown.folder_path, "/somewhere/else");
    EXPECT_EQ(shown.file_name, "trip.fwm");
    EXPECT_EQ(shown.title, "Save As");
    EXPECT_EQ(shown.ok_text, "Save") << "the save titles get a Save button";
    EXPECT_EQ(shown.cancel_text, "Cancel");
}

TEST_F(XDocManagerTest, AnOpenPromptStartsInTheLastMoviesFolderAndCancelKeepsTheName) {
    Settings settings;
    settings.Load();
    SetSettings(&settings);
    const std::string movies = (std::filesystem::path(std::getenv("HOME")) / "movies").string();
    settings.SetMovieFile(movies + "/last.fwm");
    XDocManager manager;
    std::string name;
    // An empty path in the answer stands for a cancelled dialog: the call returns false and the
    // name isn't touched.
    answer.path.clear();
    EXPECT_FALSE(manager.DoPromptFileName(name, 61440, 0, true, nullptr));
    EXPECT_EQ(name, "");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests.front().open);
    // The name is empty and gives no folder, so the folder of the movie file in the settings is
    // used.
    EXPECT_EQ(requests.front().folder_path, movies);
    EXPECT_EQ(requests.front().ok_text, "OK");
}

}  // namespace
}  // namespace fw
