/*
 * Writes DWORD settings under the current user's registry key, then checks which categories and
 * levels the log accepts and what text reaches its file. LogSetCheck comes before LogPrintf, whose
 * line carries the category just checked.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "components/log/log_library.h"
#include "platform/system/registry.h"

namespace fw::tlvnlog {
namespace {

void SetValue(const char* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
}

std::string LogText() {
    std::ifstream in(LogFilePath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LogLibrary, IsOffUntilTheSettingsTurnItOn) {
    EXPECT_EQ(LogIsActive(), 0);
    EXPECT_EQ(LogSetCheck("Splice", 16), 0);
    SetValue("Active", 1);
    EXPECT_EQ(LogIsActive(), 1);
    EXPECT_EQ(LogSetCheck("Splice", 48), 1);
    EXPECT_EQ(LogSetCheck("Splice", 64), 0);
    // The value's name matches the category whatever its case, and raises the limit for that
    // category alone: Other is still refused at 80.
    SetValue("splice", 80);
    LogIsActive();
    EXPECT_EQ(LogSetCheck("Splice", 80), 1);
    EXPECT_EQ(LogSetCheck("Other", 80), 0);
}

TEST(LogLibrary, WritesLinesWithTheCheckedCategoryAndTheSuitesSizeMarks) {
    SetValue("Active", 1);
    ASSERT_EQ(LogIsActive(), 1);
    ASSERT_EQ(LogSetCheck("Splice", 16), 1);
    // The first number needs more than 32 bits, so a wrongly translated size mark would spoil it.
    // The width of 5 puts a second space before 12.5.
    LogPrintf("Receive: SyncSample[(%I64d, %ld) -> TS %I64d] %5.1f%%", int64_t(1) << 40, LONG(-7), int64_t(-3), 12.5);
    const std::string text = LogText();
    EXPECT_NE(text.find("Splice"), std::string::npos) << text;
    EXPECT_NE(text.find("Receive: SyncSample[(1099511627776, -7) -> TS -3]  12.5%"), std::string::npos) << text;
}

TEST(LogLibrary, TranslatesOnlySizeMarks) {
    EXPECT_EQ(StandardFormat("%I64d %ld %lu %lld %s %-8ld %%ld"), "%lld %d %u %lld %s %-8d %%ld");
}

}  // namespace
}  // namespace fw::tlvnlog
