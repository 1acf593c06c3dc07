/*
 * These tests check the report of what a title asked for and did not get: typefaces, styles and
 * files. Names go into the report's lists without repeats, and ShowReport turns each list that has
 * entries into one message and returns how many it showed. The fixture replaces the global message
 * services with a recorder, so the tests can read the messages. The last test fills a report the
 * real way, by storing a document in memory and loading it into another.
 */
#include "titler/model/load_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "titler/klang/frame.h"
#include "titler/klang/kcommand.h"
#include "titler/klang/kerror.h"
#include "titler/model/commands.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/texture.h"
#include "titler/model/title_archive.h"

namespace fw::titler {
namespace {

namespace fs = std::filesystem;

// Messages are kept in the order they come, boxes apart from status lines. A fatal message lands
// among the boxes, so a check on their number would notice it as well.
struct Shown : MessageServices {
    std::vector<std::string> boxes, status;
    void ShowMessage(const std::string& text, bool as_box) override {
        (as_box ? boxes : status).push_back(text);
    }
    void ShowFatal(const std::string& text) override { boxes.push_back(text); }
};

struct LoadReports : ::testing::Test {
    void SetUp() override {
        previous = GetMessageServices();
        SetMessageServices(&shown);
    }
    // The services are reached through a global pointer and `shown` dies with the fixture, so the
    // earlier services must go back before that.
    void TearDown() override { SetMessageServices(previous); }
    Shown shown;
    MessageServices* previous = nullptr;
};

TEST_F(LoadReports, NamesAreKeptOnceIgnoringCase) {
    LoadReport report;
    // The return value tells whether the name was added. The first spelling stays: "arial" is
    // refused and "Arial" is not rewritten.
    EXPECT_TRUE(LoadReport::AddUnique(report.missing_files, "Arial"));
    EXPECT_FALSE(LoadReport::AddUnique(report.missing_files, "arial"));
    EXPECT_EQ(report.missing_files, (std::vector<std::string>{"Arial"}));

    // A file found elsewhere is not also missing, and the other way round.
    report.AddFoundElsewhere("Sky.BMP");
    // The list that gets a name first keeps it. "sky.bmp" is dropped because "Sky.BMP" was found
    // elsewhere, and "ARIAL" is dropped because "Arial" is already missing.
    report.AddMissingFile("sky.bmp");
    report.AddFoundElsewhere("ARIAL");
    EXPECT_EQ(report.missing_files, (std::vector<std::string>{"Arial"}));
    EXPECT_EQ(report.found_elsewhere, (std::vector<std::string>{"Sky.BMP"}));

    // Bold and italic are added to the name as text, so each combination is an entry of its own.
    // The last pair repeats the one before it, and five calls leave four entries.
    for (auto [bold, italic] :
         {std::pair{false, false}, {true, false}, {false, true}, {true, true}, {true, true}})
        report.AddMissingStyle("Serif", bold, italic);
    EXPECT_EQ(report.missing_styles,
              (std::vector<std::string>{"Serif", "Serif - Bold", "Serif - Italic", "Serif - Bold - Italic"}));

    report.AddReplacement("Gone Sans", "");  // nothing was drawn instead: not a replacement
    report.AddReplacement("Gone Sans", "Liberation Sans");
    // The asked and used typefaces are two lists read side by side. A repeated request must add to
    // neither, or "Other" would stand in the second list with no partner in the first.
    report.AddReplacement("GONE SANS", "Other");
    EXPECT_EQ(report.asked_typefaces, (std::vector<std::string>{"Gone Sans"}));
    EXPECT_EQ(report.used_typefaces, (std::vector<std::string>{"Liberation Sans"}));

    report.Clear();
    EXPECT_TRUE(report.IsEmpty());
    EXPECT_FALSE(report.shown);
}

TEST_F(LoadReports, EachKindIsOneWarningInItsOrder) {
    LoadReport report;
    // An empty report shows nothing at all, not even a heading.
    EXPECT_EQ(0, report.ShowReport());
    EXPECT_TRUE(shown.boxes.empty());

    report.AddMissingFile("/titles/gone.bmp");
    EXPECT_EQ(1, report.ShowReport());
    ASSERT_EQ(1u, shown.boxes.size());
    // A message is its heading, a blank line, one name to a line after a tab, then a blank line
    // and the closing text.
    EXPECT_EQ(shown.boxes[0], ModelMessage(kMsgReportMissingFilesHeading) + "\n\n\t/titles/gone.bmp\n\n" +
                                  ModelMessage(kMsgReportMissingFilesClosing));
    EXPECT_TRUE(report.shown);

    shown.boxes.clear();
    report.AddMissingStyle("Serif", true, false);
    report.AddReplacement("Gone Sans", "Liberation Sans");
    report.AddMissingFile("/titles/also.bmp");
    // Showing a report does not empty it, so gone.bmp appears again beside also.bmp. The order is
    // fixed as replacements, files, styles, although the style was added first here.
    EXPECT_EQ(3, report.ShowReport());
    ASSERT_EQ(3u, shown.boxes.size());
    EXPECT_EQ(shown.boxes[0], ModelMessage(kMsgReportReplacedHeading) +
                                  "\n\n\tGone Sans -> Liberation Sans\n\n" +
                                  ModelMessage(kMsgReportReplacedClosing));
    EXPECT_NE(shown.boxes[1].find("\t/titles/gone.bmp\n\t/titles/also.bmp\n"), std::string::npos);
    // The list of styles has no closing text, so its message ends after the last name.
    EXPECT_EQ(shown.boxes[2], ModelMessage(kMsgReportStylesHeading) + "\n\n\tSerif - Bold\n");

    // The short form names the files only, without the closing text.
    EXPECT_EQ(report.ShortSection(),
              ModelMessage(kMsgReportMissingFilesHeading) + "\n\n\t/titles/gone.bmp\n\t/titles/also.bmp\n");
    for (unsigned id : {kMsgReportStylesHeading, kMsgReportMissingFilesHeading, kMsgReportMissingFilesClosing,
                        kMsgReportReplacedHeading, kMsgReportReplacedClosing})
        EXPECT_FALSE(ModelMessage(id).empty()) << id;
}

TEST_F(LoadReports, AnErrorBoundaryShowsOnTheStatusLine) {
    LoadReport report;
    report.AddMissingFile("gone.bmp");
    KFRAME* frame = k_current_frame();
    ASSERT_NE(frame, nullptr);
    // The frame is not the test's own, so its flags are saved and put back straight after the
    // call. The second half of the test also needs them back, since it expects a box again.
    const auto flags = frame->flags;
    frame->flags |= kFrameErrorBoundary;
    report.ShowReport();
    frame->flags = flags;
    EXPECT_TRUE(shown.boxes.empty());
    ASSERT_EQ(1u, shown.status.size());

    // At most the status buffer's 2047 characters are shown.
    for (int i = 0; i < 300; ++i)
        report.AddMissingFile("/a/long/folder/of/pictures/picture" + std::to_string(i) + ".bmp");
    // Each of the 300 names has at least 39 characters, over 11,000 in all, so the text is certain
    // to be cut.
    report.ShowReport();
    ASSERT_EQ(1u, shown.boxes.size());
    EXPECT_EQ(2047u, shown.boxes[0].size());
}

// A title whose fifty letters ask for a typeface this machine lacks and whose look fills them
// with a picture that has gone: loading names each once.
TEST_F(LoadReports, LoadingATitleNamesTheMissingTypefaceAndPictureOnce) {
    k_register_builtins();
    InstallGeometryHandlers();
    InstallModelCommands();
    SetScreenBox(576, 4.0 / 3.0);
    // The process id in the name keeps test runs that happen at the same time out of each other's
    // folder.
    const fs::path folder = fs::temp_directory_path() / ("fw-load-report-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // The picture folder is a global setting. It is saved here and restored once loading is over,
    // so that later tests do not look in a deleted folder.
    const std::string saved_folder = PictureFolder();
    SetPictureFolder(folder.string());
    // Nothing ever writes this file. The folder exists but stays empty, so the texture's name
    // leads nowhere.
    const std::string picture = (folder / "gone.bmp").string();

    KGEN_DOC document;
    document.OnNewDocument();
    auto* look = new LOOK;
    auto* texture = new TEXTURE;
    texture->SetName(picture);
    look->InsertDetail(new FACE(texture, 50, 0, 0, 0), 0);
    auto* field = new FIELD;
    field->SetLookSilently(look);
    field->SetFont(new FONT("Nosuchface Sans", 40));
    field->SetFbox(new FBOX(-300, 200, 300, -200));
    document.GetRoot()->Attach(field, kAttachLastChild);
    field->FillFromText(std::string(50, 'x'));

    MEMFILE file(4096, true, true, true);
    ASSERT_TRUE(StoreDocumentImage(&document, &file));
    // Storing leaves the position at the end of the data, and loading reads from the current
    // position.
    file.SeekToBegin();
    KGEN_DOC loaded;
    loaded.OnNewDocument();
    {
        // The inner block ends the archive's life while the file and the document it points to
        // still exist.
        CArchive ar(&file, CArchive::load, 512);
        ar.m_pDocument = &loaded;
        // This clears what OnNewDocument set up and also empties the report, so the entries
        // checked below come from Serialize.
        loaded.DeleteContents();
        loaded.Serialize(ar);
    }
    SetPictureFolder(saved_folder);
    fs::remove_all(folder);

    EXPECT_EQ(loaded.load_report.asked_typefaces, (std::vector<std::string>{"Nosuchface Sans"}));
    EXPECT_EQ(loaded.load_report.missing_files, (std::vector<std::string>{picture}));
    // Anything shown during loading is dropped, so that only the report's own boxes are counted.
    shown.boxes.clear();
    EXPECT_EQ(2, loaded.load_report.ShowReport());
    ASSERT_EQ(2u, shown.boxes.size());
    // Which typeface stands in depends on the fonts installed on the machine, so the check stops
    // at the arrow.
    EXPECT_NE(shown.boxes[0].find("\tNosuchface Sans -> "), std::string::npos) << shown.boxes[0];
    EXPECT_NE(shown.boxes[1].find("\t" + picture + "\n"), std::string::npos) << shown.boxes[1];

    // New contents start a new report.
    loaded.DeleteContents();
    EXPECT_TRUE(loaded.load_report.IsEmpty());
}

}  // namespace
}  // namespace fw::titler
