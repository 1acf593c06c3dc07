/*
 * Writes short text files into a test folder and checks the field that ReadSdiSourceField takes
 * from each one, with an empty string as the answer when it finds none or the file is missing.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/export/render/sdi_source.h"
#include "support/test_home.h"

namespace fw {
namespace {

TEST(SdiSource, TakesTheFieldAfterTheSecondTabUpToTheColon) {
    test::TestHome home;
    const auto folder = home.MakeFolder("sdi");
    struct Case {
        const char* text;
        const char* expected;
    };
    // In the last row FILE stands inside its line and still counts, and the first match wins: C
    // lies between its second tab and the colon.
    const Case cases[] = {
        {"TITLE\tx\nFILE\tid\tsong.wav:12\tmore\n", "song.wav"},
        {"FILE only one\ttab\n", ""},
        {"FILE\ta\tno colon\n", ""},
        {"nothing here\n", ""},
        {"x FILE\t1\tC:rest\nFILE\t2\tD:other\n", "C"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = (folder / std::string("c").append(std::to_string(n++)).append(".sdi")).string();
        std::ofstream(path) << c.text;
        EXPECT_EQ(ReadSdiSourceField(path), c.expected);
    }
    EXPECT_EQ(ReadSdiSourceField((folder / "missing.sdi").string()), "");
}

}  // namespace
}  // namespace fw
