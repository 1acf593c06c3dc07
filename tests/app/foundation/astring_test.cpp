/*
 * Exercises the program's string class on paths, file sets on disk, text replacement, formatting,
 * resource texts, overwrite questions and archives. The operations mostly change the string in
 * place, so a test builds one, calls the operation and compares the object itself. File tests work
 * on real files in a folder named after the test. Settings, the partner library and the trace log
 * are process-wide, and a test that installs one takes it out again at its end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/foundation/astring.h"
#include "app/foundation/app_services.h"
#include "app/foundation/settings.h"
#include "platform/archive/archive.h"
#include "platform/object/trace.h"
#include "platform/system/file.h"
#include "platform/system/files.h"
#include "platform/system/user_folders.h"
#include "platform/text/resource_library.h"
#include "platform/ui/dialog.h"
#include "platform/text/resource_library_format.h"
#include "resources/string_ids.h"
#include "support/answered_boxes.h"
#include "support/file_bytes.h"
#include "support/test_home.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

// Must be called from a running test, because current_test_info() is null outside one. The test's
// own name keeps its files apart from those of other tests.
fs::path Folder() {
    return test::ProcessHome().MakeFolder(testing::UnitTest::GetInstance()->current_test_info()->name());
}

// Writes a single byte, which is the size the FileSize check expects. The temporary stream closes
// at the end of the statement, so the file is complete on return.
void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

using fw::test::ReadFileBytes;

TEST(AString, SplitsPaths) {
    struct Case {
        const char* path;
        void (AString::*operation)();
        const char* expected;
    };
    // An extension comes back in lower case and is just the last one, and a dot in a folder name
    // does not count. A trailing slash does not make a parent one level shallower: "/a/b/" and
    // "/a/b" both give "/a/". The root is its own parent, so climbing stops there.
    const Case cases[] = {
        {"/home/u/clip.AVI", &AString::GetDirectory, "/home/u/"},
        {"clip.avi", &AString::GetDirectory, ""},
        {"/home/u/clip.avi", &AString::GetFileName, "clip.avi"},
        {"/home/u/clip.avi", &AString::GetFileTitle, "clip"},
        {"archive.TAR.GZ", &AString::GetExtension, ".gz"},
        {"/a.b/file", &AString::GetExtension, ""},
        {"/a/b/", &AString::GetParentDirectory, "/a/"},
        {"/a/b", &AString::GetParentDirectory, "/a/"},
        {"/", &AString::GetParentDirectory, "/"},
        {"/a/b/", &AString::RemoveTrailingBackslash, "/a/b"},
        {"", &AString::GetFileName, ""},
    };
    for (const auto& c : cases) {
        AString text(c.path);
        (text.*c.operation)();
        EXPECT_EQ(text, c.expected) << c.path;
    }
    // Loses both the leading slash and the file name but keeps the closing slash.
    AString normalized("/a/b/c.txt");
    normalized.GetNormalizedDirectory();
    EXPECT_EQ(normalized, "a/b/");
    AString folder("/a/b");
    folder.TrailingBackslash(true);
    // The second call must find the slash already there and add no other.
    folder.TrailingBackslash(true);
    EXPECT_EQ(folder, "/a/b/");
    EXPECT_TRUE(AString("/").IsBareRoot());
    EXPECT_FALSE(AString("/a").IsBareRoot());
    EXPECT_FALSE(AString("").IsBareRoot());
}

TEST(AString, NamesFoldersOfTheUserAndTheProgram) {
    const std::string documents = GetUserFolder(UserFolder::kDocuments, true);
    AString personal(documents + "/Movies/trip.mpg");
    personal.ShortenPersonalPath();
    EXPECT_EQ(personal, "Documents/Movies/trip.mpg");
    // A folder that merely has the same last name is left alone: what counts is the full path of
    // the user's folder, not the word "Documents".
    AString elsewhere("/srv/Documents/trip.mpg");
    elsewhere.ShortenPersonalPath();
    EXPECT_EQ(elsewhere, "/srv/Documents/trip.mpg");
    AString program;
    program.GetModuleFolder();
    // The link leads to the running test binary. parent_path() drops the closing slash, so it is
    // added back for the comparison.
    EXPECT_EQ(program, fs::read_symlink("/proc/self/exe").parent_path().string() + "/");
    AString drive("/");
    drive.GetDrive();
    EXPECT_EQ(drive, "/");
}

TEST(AString, ChangesTheExtensionOfALongPathWithoutCuttingIt) {
    // With 300 characters in one folder name the path is longer than common fixed path buffers,
    // and no such folder is created, so the change has to work on the text alone.
    AString path("/" + std::string(300, 'p') + "/clip.mpg");
    path.ChangeExtension(".avi");
    EXPECT_EQ(path, "/" + std::string(300, 'p') + "/clip.avi");
    // An empty path stays empty and does not turn into a bare ".avi".
    AString empty;
    empty.ChangeExtension(".avi");
    EXPECT_EQ(empty, "");
}

TEST(AString, IsInFolderOnlyBelowASeparator) {
    EXPECT_TRUE(AString("/videos/a/x.avi").IsInFolder("/videos/a"));
    EXPECT_TRUE(AString("/videos/a/x.avi").IsInFolder("/videos/a/"));
    EXPECT_TRUE(AString("/videos/a/../a/x.avi").IsInFolder("/videos"));
    // "/videos/ab" begins with the text "/videos/a", so a plain prefix comparison would wrongly
    // accept it. A folder is not inside itself either.
    EXPECT_FALSE(AString("/videos/ab/x.avi").IsInFolder("/videos/a"));
    EXPECT_FALSE(AString("/videos/a").IsInFolder("/videos/a"));
    EXPECT_TRUE(AString("/x").IsInFolder("/"));
}

TEST(AString, MakesTheNextFreeNumberedNamePastAnyLimit) {
    const auto folder = Folder();
    const std::string base = folder.string() + "/";
    struct Case {
        const char* start;
        std::vector<const char*> taken;
        const char* expected;
    };
    // A name without a number gets " 1", and a trailing number is counted up until a free name is
    // found. A name made of digits alone is counted up without a space, 123 to 124. Double spaces
    // and leading zeros are not kept: "Video  012" becomes "Video 13". Going from 9999 to 10000
    // simply makes the name longer.
    const Case cases[] = {
        {"clip.avi", {}, "clip 1.avi"},
        {"clip.AVI", {"clip 1.avi", "clip 2.avi"}, "clip 3.avi"},
        {"clip 7.avi", {}, "clip 8.avi"},
        {"123.avi", {}, "124.avi"},
        {"Video  012.avi", {}, "Video 13.avi"},
        {"take 9998.avi", {"take 9999.avi"}, "take 10000.avi"},
        {"late 9999.avi", {}, "late 10000.avi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        // Files stay in the folder from one case to the next, so order matters: the first case
        // needs "clip 1.avi" to be free, and the second creates it.
        for (const auto* name : c.taken) Touch(base + name);
        AString name(base + c.start);
        name.MakeUniqueName();
        EXPECT_EQ(name, base + c.expected);
        // The call picks a name and creates nothing, so the name stays free until the caller
        // writes the file.
        EXPECT_FALSE(fs::exists(std::string(name)));
    }
    // Thirty nines do not fit in a 64-bit integer. The result is an empty string, so a caller has
    // to check for that before using the name.
    AString huge(base + "x" + std::string(30, '9') + ".avi");
    huge.MakeUniqueName();
    EXPECT_EQ(huge, "");
}

TEST(AString, DeletesOnlyACaptureAndItsNumberedContinuations) {
    const auto folder = Folder();
    // The capture is title.avi plus files with an underscore and a whole number, whatever the case
    // of the extension. title_old and title_1x have no pure number after the underscore, and
    // other_1 has a different title, so these three must survive.
    for (const char* name : {"title.avi", "title.scn", "title_1.avi", "title_1.scn", "title_2.AVI",
                             "title_old.avi", "title_1x.avi", "other_1.avi", "title_3.avi"})
        Touch(folder / name);
    ASSERT_TRUE(SetReadOnly((folder / "title_3.avi").string(), true));
    const AString capture((folder / "title.avi").string());
    // Counts title.avi, title_1.avi, title_2.AVI and title_3.avi. The two .scn files are not
    // counted, though they are deleted along with their captures.
    EXPECT_EQ(capture.CountCaptureFiles(), 4);

    EXPECT_FALSE(capture.DeleteCaptureFiles());  // the read-only continuation stays and is reported
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    // A directory iterator gives entries in no fixed order, so they are sorted before comparing.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"other_1.avi", "title_1x.avi", "title_3.avi", "title_old.avi"}));

    ASSERT_TRUE(SetReadOnly((folder / "title_3.avi").string(), false));
    // title.avi went in the first call, so this also shows that a remaining continuation is
    // deleted when the first file is no longer there.
    EXPECT_TRUE(capture.DeleteCaptureFiles());
    EXPECT_FALSE(fs::exists(folder / "title_3.avi"));
    EXPECT_TRUE(capture.DeleteCaptureFiles());  // nothing left to delete is no failure

    // An MPEG capture continues in AVI files too.
    for (const char* name : {"tape.mpg", "tape_1.avi", "tape_2.avi", "tape_3.mpg"}) Touch(folder / name);
    // The three are tape.mpg, tape_1.avi and tape_2.avi. tape_3.mpg is not counted, although its
    // number comes next.
    EXPECT_EQ(AString((folder / "tape.mpg").string()).CountCaptureFiles(), 3);
}

TEST(AString, NamesTheSceneFileOfACapture) {
    // An MPEG capture keeps its extension and has .scn added, while for AVI .scn takes the
    // extension's place. Captures of the same title in the two formats therefore get different
    // scene files.
    AString capture("/v/Tape 1.MPG");
    capture.GetSceneFileName();
    EXPECT_EQ(capture, "/v/Tape 1.MPG.scn");
    AString other("/v/Tape 1.avi");
    other.GetSceneFileName();
    EXPECT_EQ(other, "/v/Tape 1.scn");
}

TEST(AString, TellsFilesAndFolders) {
    const auto folder = Folder();
    Touch(folder / "a.avi");
    EXPECT_TRUE(AString((folder / "a.avi").string()).FileExists());
    // A wildcard pattern counts as existing when at least one file matches it.
    EXPECT_TRUE(AString((folder / "*.avi").string()).FileExists());
    EXPECT_FALSE(AString((folder / "*.mpg").string()).FileExists());
    EXPECT_FALSE(AString("").FileExists());
    EXPECT_TRUE(AString(folder.string()).IsDirectory());
    EXPECT_FALSE(AString((folder / "a.avi").string()).IsDirectory());
    EXPECT_EQ(AString((folder / "a.avi").string()).FileSize(), 1);

    // The log is open just for the one failing call and is closed before being read. Comparing the
    // whole file shows that the failure writes exactly one line, with the system's error code for
    // a file that does not exist.
    ASSERT_TRUE(trace::Open((folder / "Message.log").string()));
    const std::string missing = (folder / "missing.avi").string();
    EXPECT_EQ(AString(missing).FileSize(), -1);
    trace::Close();
    EXPECT_EQ(ReadFileBytes(folder / "Message.log"), "AString::FileSize: Error with file \"" + missing + "\", code = 2\n");

    CFileStatus status;
    ASSERT_TRUE(AString((folder / "a.avi").string()).GetFileStatus(status));
    EXPECT_EQ(status.m_size, 1u);
    EXPECT_EQ(status.m_attribute, 0);
    EXPECT_GT(status.m_mtime, 0);
    EXPECT_GE(status.m_ctime, 0);
    EXPECT_EQ(status.m_szFullName, (folder / "a.avi").string());
    ASSERT_TRUE(SetReadOnly((folder / "a.avi").string(), true));
    // The same status object is filled again and again, so each call must overwrite the attribute:
    // the folder shows the directory flag alone, then the file the read-only flag alone.
    ASSERT_TRUE(AString(folder.string()).GetFileStatus(status));
    EXPECT_EQ(status.m_attribute, CFile::directory);
    ASSERT_TRUE(AString((folder / "a.avi").string()).GetFileStatus(status));
    EXPECT_EQ(status.m_attribute, CFile::readOnly);
    ASSERT_TRUE(SetReadOnly((folder / "a.avi").string(), false));
    EXPECT_FALSE(AString(missing).GetFileStatus(status));

    fs::create_symlink(folder / "a.avi", folder / "link");
    AString link((folder / "link").string());
    // The text is replaced by the link's target. The result tells whether it was a link, so the
    // second call, now on the plain file, answers false.
    EXPECT_TRUE(link.ResolveShortcut());
    EXPECT_EQ(link, (folder / "a.avi").string());
    EXPECT_FALSE(link.ResolveShortcut());  // not a link
}

TEST(AString, ReplacesTextsAndFormats) {
    AString text("aXbXc");
    EXPECT_TRUE(text.ReplaceAll("X", "--"));
    EXPECT_EQ(text, "a--b--c");
    AString growing("ab");
    EXPECT_TRUE(growing.ReplaceAll("a", "aa"));  // ends, replacing each occurrence once
    EXPECT_EQ(growing, "aab");
    // One pass turns "aaaa" into "aa", so reaching "a" means that replaced text is searched again.
    // Doing the same in the growing case above would never end, because the replacement there
    // contains the text sought.
    AString collapsing("aaaa");
    EXPECT_TRUE(collapsing.ReplaceAll("aa", "a"));
    EXPECT_EQ(collapsing, "a");
    AString mapped("a/b:c");
    // Characters are paired by position: the first of one list becomes the first of the other, so
    // both lists need the same length.
    EXPECT_TRUE(mapped.MapCharacters("/:", "__"));
    EXPECT_EQ(mapped, "a_b_c");
    AString token("Welcome to PRODUCT_TOKEN");
    EXPECT_TRUE(token.ReplaceProductToken());
    EXPECT_EQ(token, "Welcome to Framewell");
    AString wide;
    // 1000 letters plus "-7" make 1002, so long output is not cut at a buffer's end.
    wide.Format("%s-%d", std::string(1000, 'w').c_str(), 7);
    EXPECT_EQ(wide.size(), 1002u);
    // The space before the number goes too. In "a123" just the last two digits go, leaving two
    // characters, and a text made of digits alone is not touched.
    AString stripped("Video 012");
    stripped.StripTrailingNumber();
    EXPECT_EQ(stripped, "Video");
    AString short_prefix("a123");
    short_prefix.StripTrailingNumber();
    EXPECT_EQ(short_prefix, "a1");
    AString digits("123");
    digits.StripTrailingNumber();
    EXPECT_EQ(digits, "123");
    AString suffixed("Scene_copy");
    EXPECT_TRUE(suffixed.TranslateWithSuffix("_copy"));
    EXPECT_EQ(suffixed, "Scene copy");
    // A text that does not end in the suffix is refused and left as it was.
    EXPECT_FALSE(suffixed.TranslateWithSuffix("_none"));
    EXPECT_EQ(suffixed, "Scene copy");
    AString list("<Enum><Name>Red</Name><Name>Green</Name></Enum>");
    list.TranslateEnumList();
    EXPECT_EQ(list, "<Enum><Name>Red</Name><Name>Green</Name></Enum>");
}

TEST(AString, SplitsAnEnumListAtTheFullWidthSemicolonOnlyInSimplifiedChinese) {
    const std::string names = "<Enum><Name>\xE7\xBA\xA2\xEF\xBC\x9B\xE7\xBB\xBF</Name><Name>Blue</Name></Enum>";
    Settings settings;
    settings.Load();
    // Kept so that the language can be put back at the end, after the cases have changed it.
    const std::string installed = settings.GetLanguage();
    SetSettings(&settings);
    struct Case {
        const char* language;
        const char* expected;
    };
    // For CN the first Name element becomes two elements and Blue stays one. For TW the same input
    // comes back unchanged.
    for (const auto& c : {Case{"CN", "<Enum><Name>\xE7\xBA\xA2</Name><Name>\xE7\xBB\xBF</Name><Name>Blue</Name></Enum>"},
                          Case{"TW", "<Enum><Name>\xE7\xBA\xA2\xEF\xBC\x9B\xE7\xBB\xBF</Name><Name>Blue</Name></Enum>"}}) {
        SCOPED_TRACE(c.language);
        settings.SetLanguage(c.language);
        AString list(names);
        list.TranslateEnumList();
        EXPECT_EQ(list, c.expected);
    }
    // The installed pointer refers to a local object, so it has to be cleared before the test
    // returns. The language is restored through the object itself, which works without being
    // installed.
    SetSettings(nullptr);
    settings.SetLanguage(installed);
}

TEST(AString, FormatsTimecodesAndDurations) {
    struct Case {
        int frames;
        bool full;
        const char* expected;
    };
    // At 25 frames a second, 137 frames are 5 seconds and 12 frames, and 1500 are exactly one
    // minute. The short form leaves out leading fields that are zero, down to a single "0"; the
    // full form keeps four fields of two digits.
    for (const auto& c : {Case{137, false, "5:12"}, Case{1500, false, "1:00:00"}, Case{0, false, "0"},
                          Case{137, true, "00:00:05:12"}, Case{25 * 3600 * 99, true, "99:00:00:00"}}) {
        AString text;
        text.FormatTimecode(c.frames, c.full, 25);
        EXPECT_EQ(text, c.expected);
    }
    struct Duration {
        int seconds;
        const char* expected;
        const char* short_form;
    };
    // One text for one second and for many.
    for (const auto& d : {Duration{1, "1 sec.", "1 sec."}, Duration{30, "30 sec.", "30 sec."},
                          Duration{60, "About 1 minute", "About 1 minute"},
                          Duration{95, "2 minutes", "2 minutes"}, Duration{150, "2 minutes", "3 minutes"},
                          Duration{3600, "1 hour", "60 minutes"}, Duration{3900, "1 hour 5 minutes", "65 minutes"},
                          Duration{7320, "2 hours 2 minutes", "122 minutes"}}) {
        AString text;
        text.FormatDuration(d.seconds);
        EXPECT_EQ(text, d.expected) << d.seconds;
        // Runs on the string that already holds the long form, so the call must replace the text
        // and not append to it.
        text.FormatDurationShort(d.seconds);
        EXPECT_EQ(text, d.short_form) << d.seconds;
    }
}

// A compiled library made by hand, holding the given texts.
std::shared_ptr<const ResourceLibrary> LibraryOf(const std::vector<std::pair<uint32_t, std::string>>& texts) {
    // The strings section is a count, then a number, offset and size for each text, then the text
    // bytes run together without terminators.
    std::vector<uint8_t> strings;
    const auto put = [](std::vector<uint8_t>& out, uint32_t v) {
        // Writes the low byte first, whatever the byte order of the machine.
        for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(v >> s));
    };
    put(strings, uint32_t(texts.size()));
    // Offsets count from the start of the text bytes, not of the section. Texts of 6, 15 and 0
    // bytes get offsets 0, 6 and 21.
    uint32_t offset = 0;
    for (const auto& [number, text] : texts) {
        put(strings, number);
        put(strings, offset);
        put(strings, uint32_t(text.size()));
        offset += uint32_t(text.size());
    }
    for (const auto& [number, text] : texts) strings.insert(strings.end(), text.begin(), text.end());
    // The header and one section entry come before the section. The strings are built first
    // because the entry needs their size, and its offset must equal the number of bytes written
    // before them.
    std::vector<uint8_t> bytes(std::begin(resfmt::kMagic), std::end(resfmt::kMagic));
    put(bytes, resfmt::kVersion);
    put(bytes, 1);
    put(bytes, resfmt::kStrings);
    put(bytes, resfmt::kHeaderSize + resfmt::kSectionEntrySize);
    put(bytes, uint32_t(strings.size()));
    bytes.insert(bytes.end(), strings.begin(), strings.end());
    return ResourceLibrary::FromBytes(bytes, "partner");
}

TEST(AString, LoadsResourceTextsThePartnerLibraryFirst) {
    AString text("unchanged");
    // A missing text leaves the string as it was and answers false, while the static
    // LoadResourceString gives an empty string for one.
    EXPECT_FALSE(text.LoadString(ids::kTitlerLookBrickOrange));
    EXPECT_EQ(text, "unchanged");
    EXPECT_TRUE(text.LoadString(ids::kAppTitle));
    EXPECT_EQ(text, "Framewell");
    EXPECT_EQ(AString::LoadResourceString(ids::kCutlistSegmentManagerTitle), "");

    // Holding a text is not enough for the partner library to win: the product name below still
    // comes from the program. The library is shared by the process, so it is removed at the end of
    // the test.
    resources::SetPartnerLibrary(LibraryOf({{2, "ORVANE"}, {ids::kProductName, "Partner version"},
                                            {ids::kAppTitle, ""}}));
    EXPECT_EQ(AString::LoadResourceString(ids::kCutlistSegmentManagerTitle), "ORVANE");
    EXPECT_EQ(AString::LoadResourceString(ids::kAppTitle), "Framewell");  // an empty partner text falls back
    EXPECT_EQ(AString::LoadResourceString(ids::kProductName), "Framewell");  // not a partner text
    resources::SetPartnerLibrary(nullptr);
}

TEST(AString, AsksBeforeAFileIsReplaced) {
    const auto folder = Folder();
    const AString existing((folder / "movie.mpg").string());
    Touch(std::string(existing));
    // Just Yes permits the replacement; No and Cancel both refuse it.
    for (const int answer : {IDYES, IDNO, IDCANCEL}) {
        test::AnsweredBoxes user(answer);
        EXPECT_EQ(existing.ConfirmOverwrite("movie.mpg exists."), answer == IDYES);
        ASSERT_EQ(user.shown.size(), 1u);
        EXPECT_EQ(user.shown[0].text, "movie.mpg exists.\n\nDo you want to replace it?");
        EXPECT_EQ(user.shown[0].caption, "Framewell");
        EXPECT_EQ(user.shown[0].type, UINT(MB_YESNOCANCEL | MB_ICONEXCLAMATION));
    }
    // This user would answer No, so a true result can only come from not asking. An empty question
    // permits the replacement without a box, and so does a file that does not exist yet.
    test::AnsweredBoxes user(IDNO);
    EXPECT_TRUE(existing.ConfirmOverwrite(""));
    EXPECT_TRUE(AString((folder / "new.mpg").string()).ConfirmOverwrite("asked?"));
    EXPECT_TRUE(user.shown.empty());

    // With the folder missing there is nothing to decide, so the box has just an OK button and the
    // result is false. The caller's question is not shown.
    const AString nowhere((folder / "missing" / "new.mpg").string());
    EXPECT_FALSE(nowhere.ConfirmOverwrite("asked?"));
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_EQ(user.shown[0].text, "The file " + nowhere + " cannot be written.\nThe folder does not exist.");
    EXPECT_EQ(user.shown[0].type, UINT(MB_OK));

    // A capture asks about its first continuation when only that is there.
    Touch(folder / "tape_2.avi");
    user.shown.clear();
    EXPECT_FALSE(AString((folder / "tape.avi").string()).ConfirmCaptureOverwrite("Replace the capture?"));
    ASSERT_EQ(user.shown.size(), 1u);
    // Neither other.avi nor a continuation of it exists, so no box appears and the count stays at
    // one.
    EXPECT_TRUE(AString((folder / "other.avi").string()).ConfirmCaptureOverwrite("Replace the capture?"));
    EXPECT_EQ(user.shown.size(), 1u);
}

TEST(AString, KeepsItsTextInAnArchive) {
    CMemFile file;
    const std::string long_text(300, 'L');
    {
        // The inner scope destroys the archive, which flushes its buffer into the memory file
        // before the bytes are read back.
        CArchive out(&file, CArchive::store);
        for (const auto& text : {std::string("short"), long_text}) AString(text).Serialize(out);
    }
    // The counted form: one length byte below 255, else 0xFF and a 16-bit length.
    file.SeekToBegin();
    // Nine bytes cover the first text whole, one length byte and five letters, and then the 0xFF
    // mark and two length bytes of the second.
    uint8_t head[9] = {};
    ASSERT_EQ(file.Read(head, 9), 9u);
    EXPECT_EQ(head[0], 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(head + 1), 5), "short");
    EXPECT_EQ(head[6], 0xFF);
    // The low byte comes first: 300 is 0x2C and 0x01, and 44 + 256 gives 300.
    EXPECT_EQ(head[7] | head[8] << 8, 300);
    file.SeekToBegin();
    CArchive in(&file, CArchive::load);
    AString first, second;
    first.Serialize(in);
    second.Serialize(in);
    EXPECT_EQ(first, "short");
    EXPECT_EQ(second, long_text);
}

}  // namespace
}  // namespace fw
