/*
 * Exercises the INI reader and writer against real files in the test process's home folder. Each
 * test puts raw bytes on disk, opens them by path and checks what comes back through the typed
 * getters. The write test also compares the whole file byte by byte, so that untouched lines are
 * covered too.
 */
#include "platform/system/ini_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/file_bytes.h"
#include "support/test_home.h"

namespace {

using fw::test::ReadFileBytes;

// Written by hand as another program would: a byte-order mark, CR LF ends, comments, blanks and quotes.
constexpr char kHandWritten[] =
    "\xEF\xBB\xBF; codec list\r\n"
    "[Codecs]\r\n"
    "Count = 3\r\n"
    "Name=\"Motion JPEG\"\r\n"
    "\r\n"
    "[Drives]\r\n"
    "D = 0x1F\r\n"
    "Negative=-12abc\r\n"
    "Text=not a number\r\n";

TEST(IniFile, ReadsAHandWrittenFile) {
    const auto path = fw::test::ProcessHome().MakeFolder("ini") / "codecs.ini";
    std::ofstream(path, std::ios::binary) << kHandWritten;
    const fw::IniFile ini(path.string());
    // Section and key names match in any case: the file holds "Codecs" and "Count".
    EXPECT_EQ(ini.GetInt("codecs", "COUNT", -1), 3);
    EXPECT_EQ(ini.GetString("Codecs", "name", ""), "Motion JPEG");
    EXPECT_EQ(ini.GetInt("Drives", "D", 0), 31);
    // Reading stops at the first character that is no digit: "-12abc" gives -12.
    EXPECT_EQ(ini.GetInt("Drives", "Negative", 0), -12);
    // The default stands in for a missing key only: text without a number gives 0, not 5.
    EXPECT_EQ(ini.GetInt("Drives", "Text", 5), 0);
    EXPECT_EQ(ini.GetInt("Drives", "Missing", 5), 5);
    EXPECT_EQ(ini.GetString("Nowhere", "x", "fallback"), "fallback");
    const auto section = ini.GetSection("DRIVES");
    ASSERT_EQ(section.size(), 3u);
    EXPECT_EQ(section[0], (std::pair<std::string, std::string>{"D", "0x1F"}));
    EXPECT_EQ(ini.GetSectionNames(), (std::vector<std::string>{"Codecs", "Drives"}));
    // A file that does not exist reads as an empty one.
    EXPECT_TRUE(fw::IniFile("/nonexistent/x.ini").GetSection("a").empty());
}

TEST(IniFile, WritesKeepEverythingElseAsItWas) {
    const auto path = fw::test::ProcessHome().MakeFolder("ini") / "round.ini";
    std::ofstream(path, std::ios::binary) << "; keep me\n[A]\nx=1\n\n[B]\ny=2\n";
    fw::IniFile ini(path.string());
    ASSERT_TRUE(ini.WriteString("a", "X", "10"));   // replaces, keeps the stored key's place
    ASSERT_TRUE(ini.WriteString("A", "z", "new"));  // appended to its section
    ASSERT_TRUE(ini.WriteInt("C", "count", 7));     // a new section at the end
    EXPECT_EQ(ReadFileBytes(path), "; keep me\n[A]\nX=10\nz=new\n\n[B]\ny=2\n\n[C]\ncount=7\n");
    ASSERT_TRUE(ini.DeleteKey("B", "y"));
    ASSERT_TRUE(ini.DeleteSection("C"));
    EXPECT_EQ(ini.GetString("B", "y", "gone"), "gone");
    EXPECT_EQ(ini.GetInt("C", "count", -1), -1);
    EXPECT_EQ(ini.GetInt("A", "x", 0), 10);
    // An equals sign would end the key early and a line break would split the value, so both are
    // refused.
    EXPECT_FALSE(ini.WriteString("A", "bad=key", "v"));
    EXPECT_FALSE(ini.WriteString("A", "k", "two\nlines"));

    fw::IniFile fresh((path.parent_path() / "fresh.ini").string());
    ASSERT_TRUE(fresh.WriteString("Install", "Path", "/opt/x"));
    EXPECT_EQ(fresh.GetString("install", "path", ""), "/opt/x");
}

}  // namespace
