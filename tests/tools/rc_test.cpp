/*
 * Runs the resource compiler over small YAML sources and checks what it leaves behind: the
 * library, the header of constants and the messages of a failed build. The tests pass the paths
 * that Source returns to Run, and look into the out and include folders under _dir only after the
 * exit status has shown success. The last test runs no compiler and feeds shortened copies of an
 * existing library to the loader.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/text/resource_library.h"
#include "tools/rc_fixture.h"

namespace fw {
namespace {

namespace fs = std::filesystem;

using test::RcRun;

class ResourceCompiler : public test::RcFixture {
protected:
    std::string Header() { return Read(_dir / "include" / "string_ids.h"); }
};

TEST_F(ResourceCompiler, CompilesTextsIntoALibraryAndNamedIds) {
    const auto shell = Source("shell.yaml", R"(library: Lib
strings:
  - { name: kAppTitle, number: 57344, text: "Framewell" }
  - { name: kEmpty, number: 7, text: "" }
  - { name: kLeadingZero, number: 010, text: "ten" }
)");
    // The literal is split after \x9F because a hex escape swallows the hex digits that follow it,
    // and the e of the text is one. The doubled backslash leaves YAML its own \n escape, which
    // becomes a real line break.
    const auto other = Source("other.yaml", "library: Lib\nstrings:\n  - name: kUmlaut\n    number: 0x10\n    text: \"Gr\xC3\xBC\xC3\x9F""e\\n%s\"\n");
    ASSERT_EQ(Run({shell, other}).status, 0);

    std::string error;
    const auto library = ResourceLibrary::Open((_dir / "out" / "Lib.fwres").string(), &error);
    ASSERT_TRUE(library) << error;
    EXPECT_EQ(library->StringCount(), 4u);
    EXPECT_EQ(library->FindString(10).value(), "ten");
    EXPECT_EQ(library->FindString(57344).value(), "Framewell");
    EXPECT_EQ(library->FindString(7).value(), "");
    EXPECT_EQ(library->FindString(16).value(), "Gr\xC3\xBC\xC3\x9F""e\n%s");
    // Number 010 must be read as decimal 10; an octal reading would have stored the text under 8.
    // Entry 7 holds an empty text and is still found, so empty and absent stay distinct.
    EXPECT_FALSE(library->FindString(8));

    const auto header = Header();
    EXPECT_NE(header.find("inline constexpr uint32_t kAppTitle = 57344;"), std::string::npos);
    EXPECT_NE(header.find("inline constexpr uint32_t kUmlaut = 16;"), std::string::npos);
}

TEST_F(ResourceCompiler, StopsTheBuildOnAFaultySource) {
    struct Case {
        const char* what;
        const char* second;
        const char* message;
    };
    // The first source defines kFirst as 5, so the two clash cases repeat either that number or
    // that name and leave the other one free.
    const Case cases[] = {
        {"same number", "  - { name: kOther, number: 5, text: b }\n", "already kFirst"},
        {"same name", "  - { name: kFirst, number: 6, text: b }\n", "already defined"},
        {"bad name", "  - { name: other_name, number: 6, text: b }\n", "not a constant name"},
        {"bad number", "  - { name: kOther, number: -1, text: b }\n", "not a number"},
        {"missing text", "  - { name: kOther, number: 6 }\n", "missing text"},
        {"unknown key", "  - { name: kOther, number: 6, text: b, colour: red }\n", "unknown key"},
        {"not UTF-8", "  - { name: kOther, number: 6, text: \"\xE9t\xE9\" }\n", "not valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto first = Source("first.yaml", "library: Lib\nstrings:\n  - { name: kFirst, number: 5, text: a }\n");
        std::string text = "library: Lib\nstrings:\n";
        text += c.second;
        const auto second = Source("second.yaml", text);
        const auto run = Run({first, second});
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("second.yaml:"), std::string::npos) << run.output;
    }
}

TEST_F(ResourceCompiler, KeepsOneNumberApartInTwoLibraries) {
    // Numbers must differ only within one library, but both names land in the same string_ids.h
    // and so must differ.
    const auto language = Source("language.yaml", "library: Language\nstrings:\n  - { name: kTitle, number: 2, text: a }\n");
    const auto partner = Source("partner.yaml", "library: Partner\nstrings:\n  - { name: kPartnerTitle, number: 2, text: b }\n");
    ASSERT_EQ(Run({language, partner}).status, 0);
    EXPECT_EQ(ResourceLibrary::Open((_dir / "out" / "Partner.fwres").string())->FindString(2).value(), "b");
}

TEST(ResourceLibrary, RefusesEveryTruncationOfAGoodLibrary) {
    // The library the build compiled from the repository's own sources.
    const auto path = resources::LibraryPath(resources::kLanguageLibrary);
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The whole file must load first, or the refusals below would prove nothing.
    ASSERT_TRUE(ResourceLibrary::FromBytes(bytes, path));
    size_t refused = 0;
    // The sizes run from 0 to one byte short of the whole, so the refusals must add up to the
    // file's size.
    for (size_t size = 0; size < bytes.size(); ++size) {
        const auto library = ResourceLibrary::FromBytes({bytes.begin(), bytes.begin() + ptrdiff_t(size)}, path);
        if (!library) ++refused;
    }
    EXPECT_EQ(refused, bytes.size());
    std::string error;
    EXPECT_FALSE(ResourceLibrary::Open(path + ".missing", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace fw
