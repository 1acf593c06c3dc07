/*
 * Tests the dialog that measures how fast a drive reads and writes, against the real drive of the
 * test's home. The probe for a free file name is checked by itself, and the dialog is then run
 * silently, with its result shown, and for an unknown drive. The silent run also checks that the
 * speeds reach the settings.
 */
#include "app/shell/capture/data_rate_dlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../../model/model_fixture.h"
#include "app/uikit/resource_modules.h"
#include "platform/system/volume.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_test.h"

namespace fw::test {
namespace {

class DataRateDlgTest : public ModelTest {
protected:
    void SetUp() override {
        StartTestUi();
        _modules.SetScreenSizeForTest(SIZE{1024, 768});
        ASSERT_TRUE(_modules.Load());
    }
    ResourceModules _modules;
};

TEST_F(DataRateDlgTest, TheTestFileNeverTakesTheNameOfAFileThatIsThere) {
    const std::filesystem::path folder = _home.MakeFolder("root");
    std::ofstream(folder / "Testfile") << "kept";
    std::ofstream(folder / "Testfile-") << "kept too";
    // Two likely names are already taken, so the probe has to find another. The sizes checked
    // below, 4 and 8 bytes, show that neither file was written over.
    const std::string probe = DataRateDlg::ProbeTestFile(folder.string());
    ASSERT_FALSE(probe.empty());
    EXPECT_EQ(std::filesystem::path(probe).parent_path(), folder);
    EXPECT_FALSE(std::filesystem::exists(probe)) << "the probe is removed again";
    EXPECT_EQ(std::filesystem::file_size(folder / "Testfile"), 4u);
    EXPECT_EQ(std::filesystem::file_size(folder / "Testfile-"), 8u);
    EXPECT_EQ(DataRateDlg::ProbeTestFile((folder / "missing").string()), "");
}

TEST_F(DataRateDlgTest, ASilentTestEndsByItselfAndTheSettingsThenKnowTheDrive) {
    const std::string drive = MountPointOf(_home.Root().string());
    DataRateDlg dialog(nullptr, drive, false);
    EXPECT_EQ(dialog.DoModal(), DataRateDlg::kMeasured);
    EXPECT_GT(dialog.GetReadSpeed(), 0);
    EXPECT_GT(dialog.GetWriteSpeed(), 0);
    // The usable rate is nine tenths of the slower direction: 1000 for reading and 800 for writing
    // would give 720.
    EXPECT_EQ(dialog.GetRate(), std::min(dialog.GetReadSpeed(), dialog.GetWriteSpeed()) * 9 / 10);

    int32_t read = 0, write = 0;
    // The settings are asked with a folder's path and have to find the drive it lies on
    // themselves.
    _settings.GetDiskSpeeds(_home.Root().string(), read, write);
    EXPECT_EQ(read, dialog.GetReadSpeed());
    EXPECT_EQ(write, dialog.GetWriteSpeed());
}

TEST_F(DataRateDlgTest, AShownResultWaitsForOkWhichEscapeAndCloseCannotReplace) {
    const std::string drive = MountPointOf(_home.Root().string());
    DataRateDlg dialog(nullptr, drive, true);
    // DoModal blocks, so both steps are queued first. Escape is pressed once OK is visible, and
    // the second step then finds the dialog still open and ends it through OnOK.
    Script({[&] {
                ASSERT_TRUE(PumpUntil([&] {
                    CWnd* ok = dialog.GetDlgItem(IDOK);
                    return ok && ok->IsWindowVisible();
                }));
                input::Key(VK_ESCAPE);
            },
            [&] {
                EXPECT_TRUE(dialog.GetSafeHwnd()) << "Escape does not end the test";
                EXPECT_NE(dialog.GetResultText().find("Read speed: "), std::string::npos)
                    << dialog.GetResultText();
                EXPECT_NE(dialog.GetResultText().find("Usable for capture: "), std::string::npos);
                dialog.OnOK();
            }});
    EXPECT_EQ(dialog.DoModal(), DataRateDlg::kMeasured);
}

TEST_F(DataRateDlgTest, ADriveTheLibraryDoesNotKnowIsNotMeasured) {
    DataRateDlg dialog(nullptr, "/no/such/drive", true);
    EXPECT_EQ(dialog.DoModal(), DataRateDlg::kNotMeasured);
    EXPECT_EQ(dialog.GetRate(), 0);
}

}  // namespace
}  // namespace fw::test
