/*
 * Runs the file dialogs and the folder browser without a user: answerers installed in the fixture
 * record what is asked and reply from a list. A dialog may ask several times in one DoModal,
 * because a refused or missing file opens it again, so the tests check the order of requests and
 * boxes as well as the final path. The resource modules are loaded since the box texts come from
 * string resources.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/foundation/astring.h"
#include "app/uikit/file_dialogs.h"
#include "app/uikit/resource_modules.h"
#include "platform/text/resource_library.h"
#include "platform/ui/dialog.h"
#include "platform/ui/ui_test.h"

namespace fw {
namespace {

// Pairs of a label and its patterns. Answers name a filter counting from 1, so 1 is .fwm, 2 is the
// jpeg pair and 3 is any file.
constexpr char kFilter[] = "Movies (*.fwm)|*.fwm|Pictures (*.jpeg)|*.jpeg;*.jpg|All files (*.*)|*.*||";

class FileDialogsTest : public testing::Test {
protected:
    void SetUp() override {
        test::StartTestUi();
        // The chain of resource libraries is global; it is kept here and put back once the modules
        // are gone.
        _saved_chain = resources::Chain();
        _modules = std::make_unique<ResourceModules>();
        ASSERT_TRUE(_modules->Load());
        _folder = std::filesystem::path(std::getenv("HOME")) / "dialogs";
        std::filesystem::create_directories(_folder);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a dialog looks for it.
        std::ofstream(_folder / "old.fwm") << "movie";
        SetFileDialogAnswerer([this](const FileDialogRequest& request) -> std::optional<FileDialogAnswer> {
            requests.push_back(request);
            // With the list used up the reply is an empty answer, which the dialogs treat as
            // cancelled.
            if (answers.empty()) return FileDialogAnswer{};
            auto answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
        SetMessageBoxAnswerer([this](const MessageBoxRequest& request) -> std::optional<int> {
            boxes.push_back(request);
            return box_answer;
        });
    }
    void TearDown() override {
        // Both answerers hold a pointer to this fixture, so they are removed before it is
        // destroyed.
        SetFileDialogAnswerer(nullptr);
        SetMessageBoxAnswerer(nullptr);
        _modules.reset();
        resources::SetChain(_saved_chain);
    }
    std::string In(const char* name) const { return (_folder / name).string(); }
    // Builds the expected box text from the same string resource, with the path put in place of
    // its two-character %s.
    static std::string Text(UINT id, const std::string& path) {
        AString format;
        format.LoadString(id);
        const auto at = format.find("%s");
        return format.substr(0, at) + path + format.substr(at + 2);
    }

    std::vector<FileDialogRequest> requests;
    std::vector<FileDialogAnswer> answers;
    std::vector<MessageBoxRequest> boxes;
    int box_answer = IDNO;
    std::unique_ptr<ResourceModules> _modules;
    std::vector<std::shared_ptr<const ResourceLibrary>> _saved_chain;
    std::filesystem::path _folder;
};

TEST_F(FileDialogsTest, SavingOverAFileAsksAndNoOpensTheDialogAgainThere) {
    TFileDialog dialog(FALSE, "fwm", In("movie.fwm").c_str(), OFN_OVERWRITEPROMPT, kFilter, nullptr);
    // The first choice exists and the box answers No, so the dialog opens again; the second does
    // not exist and is accepted without a question.
    answers = {{In("old.fwm"), 1}, {In("new.fwm"), 1}};
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].open);
    EXPECT_EQ(requests[0].file_name, "movie.fwm");
    EXPECT_EQ(requests[0].folder_path, _folder.string());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Text(TFileDialog::kReplaceQuestion, In("old.fwm")));
    EXPECT_EQ(boxes[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(requests[1].file_name, "old.fwm") << "reopened on the refused name";
    EXPECT_EQ(requests[1].folder_path, _folder.string());
    EXPECT_EQ(dialog.GetPathName(), In("new.fwm"));
    EXPECT_EQ(dialog.m_ofn.Flags & OFN_OVERWRITEPROMPT, static_cast<DWORD>(OFN_OVERWRITEPROMPT)) << "flags given back";

    requests.clear(), boxes.clear();
    box_answer = IDYES;
    // The name has no extension; the chosen filter turns it into old.fwm, and that path is
    // returned after the single request.
    answers = {{In("old"), 1}};
    EXPECT_EQ(dialog.DoModal(), IDOK) << "Yes replaces";
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(dialog.GetPathWithExtension(), In("old.fwm"));

    requests.clear(), boxes.clear();
    answers = {};
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FileDialogsTest, OpeningAMissingFileSaysSoAndReopensWithTheFilterExtension) {
    TFileDialog dialog(TRUE, "fwm", nullptr, OFN_FILEMUSTEXIST, kFilter, nullptr);
    // The filter's extension is added before the file is looked for: "missing" is reported as
    // missing.fwm, while "old" is found as old.fwm.
    answers = {{In("missing"), 1}, {In("old"), 1}};
    EXPECT_EQ(dialog.DoModal(), IDOK);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Text(TFileDialog::kFileNotFound, In("missing.fwm")));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].file_name, "missing.fwm");
    EXPECT_EQ(dialog.GetPathWithExtension(), In("old.fwm"));

    // Without the flag nothing is checked.
    TFileDialog plain(TRUE, "fwm", nullptr, 0, kFilter, nullptr);
    boxes.clear();
    answers = {{In("missing"), 1}};
    EXPECT_EQ(plain.DoModal(), IDOK);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FileDialogsTest, TheChosenFilterGivesANameWithoutExtensionItsExtension) {
    // An extension is added to a bare name or one ending in a dot. Filter 2 gives the first of its
    // two patterns, "*.*" gives nothing, and neither does 9, which lies beyond the three filters.
    // A name with its own extension keeps it.
    struct Case {
        const char* chosen;
        DWORD filter;
        const char* expected;
    } const kCases[] = {
        {"clip", 1, "clip.fwm"},     {"clip.", 1, "clip.fwm"},      {"clip", 2, "clip.jpeg"},
        {"clip", 3, "clip"},         {"clip.avi", 1, "clip.avi"},   {"clip", 9, "clip"},
    };
    for (const auto& c : kCases) {
        // No flags are set, so the names are accepted although no such files exist.
        TFileDialog dialog(TRUE, nullptr, nullptr, 0, kFilter, nullptr);
        answers = {{In(c.chosen), c.filter}};
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.GetPathWithExtension(), In(c.expected)) << c.chosen << " " << c.filter;
    }
}

TEST_F(FileDialogsTest, TheFolderBrowserAnswersTheFolderOrCancel) {
    FolderBrowser browser(nullptr);
    answers = {{_folder.string(), 1}};
    // The title is given as a string resource number, and the request carries the text found for
    // it.
    EXPECT_EQ(browser.Browse(50227, "/tmp"), IDOK);
    EXPECT_EQ(browser.Path(), _folder.string());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].folder);
    EXPECT_EQ(requests[0].folder_path, "/tmp");
    EXPECT_EQ(requests[0].title, "Cancel");
    // The one answer was used above, so this call is cancelled; it also shows that the start
    // folder may be null.
    EXPECT_EQ(browser.Browse(50227, nullptr), IDCANCEL);
}

}  // namespace
}  // namespace fw
