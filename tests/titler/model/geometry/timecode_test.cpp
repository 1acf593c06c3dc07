/*
 * Checks the conversion between timecode text and counts of video fields, and the text of @date
 * and @time. A frame is two fields. The field rate lives in a system variable shared by the tests,
 * so those that depend on it set it first, and the one that changes it to 50 puts 60 back.
 */
#include <gtest/gtest.h>

#include <string>

#include "titler/klang/eval.h"
#include "titler/klang/frame.h"
#include "titler/klang/host_commands.h"
#include "titler/klang/sysvar.h"
#include "titler/model/geometry/geometry_commands.h"
#include "titler/model/geometry/timecode.h"

namespace fw::titler {
namespace {

// What the video standard does when it changes: @fieldspersec is read-only to programs.
void SetRate(int fields) {
    k_register_builtins();
    InstallGeometryHandlers();
    SYSVAR* record = sysvar_lookup("@fieldspersec", 0);
    // A failed assert leaves just this helper, not the calling test.
    ASSERT_TRUE(record && record->storage);
    *static_cast<std::int32_t*>(record->storage) = fields;
}

TEST(Timecodes, ParseAndFormatFieldCounts) {
    SetRate(60);
    EXPECT_EQ(FIELD_TIMECODE("00:00:01:00").Value(), 60);
    // The trailing dot adds one field: 1 frame x 2 + 1 = 3.
    const FIELD_TIMECODE odd("00:00:00:01.");
    EXPECT_EQ(odd.Value(), 3);
    EXPECT_EQ(odd.Text(), "00:00:00:01.");
    // Groups fill from the right: 1 second and 2 frames are 60 + 4 = 64.
    const FIELD_TIMECODE short_form("1:2");
    EXPECT_EQ(short_form.Value(), 64);
    EXPECT_EQ(short_form.Text(), "00:00:01:02");
    const FIELD_TIMECODE five("1:00:00:00:00");
    EXPECT_EQ(five.Value(), kNoTimecode);
    EXPECT_EQ(five.Text(), "");
    EXPECT_EQ(FIELD_TIMECODE(".").Value(), 1);
    // Counts are capped at one day: 86400 seconds x 60 = 5184000 fields.
    EXPECT_EQ(FIELD_TIMECODE(100'000'000).Value(), 86400 * 60);
    EXPECT_EQ(FIELD_TIMECODE(10).Difference(20), 0);
    EXPECT_EQ(FIELD_TIMECODE(30).Difference(20), 10);
    EXPECT_EQ(FIELD_TIMECODE().Difference(20), 0);
}

TEST(Timecodes, FollowAChangeOfStandard) {
    SetRate(60);
    EXPECT_EQ(FIELD_TIMECODE("00:00:01:00").Value(), 60);
    SetRate(50);
    EXPECT_EQ(FIELD_TIMECODE("00:00:01:00").Value(), 50);
    // 50 x 61 is one minute and one second, and the 4 fields left are 2 frames.
    EXPECT_EQ(FIELD_TIMECODE::Format(50 * 61 + 4), "00:01:01:02");
    SetRate(60);
}

TEST(Timecodes, DateAndTimeAreText) {
    k_register_builtins();
    InstallGeometryHandlers();
    std::string error;
    KVAL date = k_execute_safe("@date", error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(date.kind, kString);
    EXPECT_GT(std::string(k_string_data(&date)).size(), 6u);
    KVAL time = k_execute_safe("@time", error);
    ASSERT_EQ(time.kind, kString);
    EXPECT_NE(std::string(k_string_data(&time)).find(':'), std::string::npos);
}

}  // namespace
}  // namespace fw::titler
