/*
 * Checks how a title template is taken apart and written again with new text. Start splits it into
 * head, styles, breaks and tail, AddLine appends text in the look of a template line given by its
 * index, and Finish joins the parts. The expected strings are spelled out byte for byte, since
 * tabs, trailing spaces and empty lines belong to the output. FixFont is static and works on one
 * script line without that state.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/media/titler/title_modifier.h"

namespace fw {
namespace {

// A title of two text lines: "Abc" and a break, then "D"; a font line in the head.
const std::string kTemplate =
    "clear\n"
    "\tstyle font \"Times New Roman\" 40\n"
    "\tfield {\n"
    "\t\t@l = letter \"A\" look=l1 font=f1 \n"
    "\t\t@l = letter \"b\" look=l1 font=f1 \n"
    "\t\t@l = letter \"c\" look=l1 font=f1 \n"
    "\t\t@l = newline font=f1 \n"
    "\t\t@l = letter \"D\" look=l2 font=f2 \n"
    "\t\t@l = newline font=f2 \n"
    "\t\t@l = newline font=f2 \n"
    "\t}\n"
    "\tjustify center\n";

TEST(TitleModifier, TakesTheTemplateApartIntoStylesBreaksHeadAndTail) {
    TitleModifier modifier;
    modifier.Start(kTemplate, false);
    ASSERT_EQ(modifier.Styles().size(), 2u);
    EXPECT_EQ(modifier.Styles()[0], "look=l1 font=f1 \n");
    EXPECT_EQ(modifier.Styles()[1], "look=l2 font=f2 \n");
    EXPECT_EQ(modifier.Breaks()[0], "\t\tnewline font=f1 \n");
    EXPECT_EQ(modifier.Breaks()[1], "\t\tnewline font=f2 \n\t\tnewline font=f2 \n");
    EXPECT_EQ(modifier.Head(), "clear\n\tstyle font \"Times New Roman\" 40\n\tfield {\n");
    EXPECT_EQ(modifier.Tail(), "\t}\n\tjustify center\n");
}

TEST(TitleModifier, WritesEachCodeUnitInTheStyleOfItsTemplateLine) {
    TitleModifier modifier;
    modifier.Start(kTemplate, false);
    ASSERT_TRUE(modifier.AddLine(std::string("AB"), 1));
    // A template line out of range takes the first one's style; a Japanese letter keeps its code.
    ASSERT_TRUE(modifier.AddLine(u"\u65e5", 5));
    const std::string out = modifier.Finish(false);
    EXPECT_EQ(out, modifier.Head() +
                       "\n\t\tletter \"*\" look=l2 font=f2 code=65 \n\t\tletter \"*\" look=l2 font=f2 code=66 \n"
                       "\t\tnewline font=f2 \n\t\tnewline font=f2 \n"
                       "\n\t\tletter \"*\" look=l1 font=f1 code=26085 \n\t\tnewline font=f1 \n" +
                       modifier.Tail());
}

TEST(TitleModifier, ARollGetsEmptyLinesAroundTheTextAndATemplateWithoutLettersNone) {
    TitleModifier roll;
    roll.Start(kTemplate, true);
    roll.AddLine(std::string("X"), 0);
    const std::string out = roll.Finish(true);
    // The first template break goes before the text and the last one after it, so X stands between
    // one f1 newline and two f2 newlines.
    EXPECT_EQ(out, roll.Head() + "\n\t\tnewline font=f1 \n" +
                       "\n\t\tletter \"*\" look=l1 font=f1 code=88 \n\t\tnewline font=f1 \n" +
                       "\n\t\tnewline font=f2 \n\t\tnewline font=f2 \n" + roll.Tail());

    TitleModifier empty;
    empty.Start("clear\n\tbox 0 0 1 1\n", false);
    EXPECT_TRUE(empty.Styles().empty());
    // Without a letter in the template there is no style to write in, so the text is refused.
    EXPECT_FALSE(empty.AddLine(std::string("X"), 0));
    EXPECT_FALSE(empty.Commit());
}

TEST(TitleModifier, FontsChangeOnlyForLanguagesThatNeedTheirOwn) {
    const std::string quoted = "\tstyle font \"Times New Roman\" 40\n";
    EXPECT_EQ(TitleModifier::FixFont(quoted, "en"), quoted);
    // The name goes together with its quotes, and " Arial " takes its place between the two spaces
    // that stay, which makes two spaces on either side.
    EXPECT_EQ(TitleModifier::FixFont(quoted, "ko"), "\tstyle font  Arial  40\n");
    EXPECT_EQ(TitleModifier::FixFont(quoted, "ja"), "\tstyle font  \"MS UI Gothic\"  40\n");
    EXPECT_EQ(TitleModifier::FixFont("\tstyle font Arial 40\n", "zh"), "\tstyle font  Arial  40\n");
    // A named argument is no name: the font goes in before it.
    EXPECT_EQ(TitleModifier::FixFont("\tstyle font size=40 \n", "zh"), "\tstyle font  Arial size=40 \n");
    // An unterminated name and a token without a space after it stay.
    EXPECT_EQ(TitleModifier::FixFont("\tstyle font \"Times\n", "ko"), "\tstyle font \"Times\n");
    EXPECT_EQ(TitleModifier::FixFont("\tstyle font Arial\n", "ko"), "\tstyle font Arial\n");
    EXPECT_EQ(TitleModifier::FixFont("\tbox 1 2 3 4\n", "ko"), "\tbox 1 2 3 4\n");
}

}  // namespace
}  // namespace fw
