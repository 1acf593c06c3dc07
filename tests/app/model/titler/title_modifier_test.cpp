/*
 * Checks how a title template's macro text is cut into letter styles, breaks, a head and a tail,
 * and how it is put together again around new text. The tests on plain strings drive a modifier
 * through Start, AddLine and Finish. The CreditsSample tests save a real title, hang it on a clip
 * and go through Initialize, AddLine and Commit, or through ApplyCreditsSample. They share the
 * running titler's preview document, so a template is saved before the modifier runs, and a file
 * is loaded again before its rows are read.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "app/model/titler/title_modifier.h"
#include "app/model/titler/pal_titler.h"
#include "app/model/titler/titler.h"
#include "app/model/clip.h"
#include "app/model/graphic_asset.h"
#include "app/model/model_fixture.h"
#include "app/model/track_info.h"
#include "app/foundation/astring.h"
#include "platform/text/char_class.h"
#include "resources/string_ids.h"
#include "titler/control/control_module.h"
#include "titler/control/kiro_ctrl.h"
#include "titler/model/dnode.h"
#include "titler/model/geometry/kcolor.h"
#include "titler/model/kgen_doc.h"
#include "titler/render/size_box.h"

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
    // Three letters on the first text line give one style, not three. A style is what follows the
    // quoted letter, up to and including the line feed.
    ASSERT_EQ(modifier.Styles().size(), 2u);
    EXPECT_EQ(modifier.Styles()[0], "look=l1 font=f1 \n");
    EXPECT_EQ(modifier.Styles()[1], "look=l2 font=f2 \n");
    // The "@l = " prefix is dropped and the tabs stay. Both closing newlines go to the second text
    // line, so an empty line adds to the break before it instead of making a third style.
    EXPECT_EQ(modifier.Breaks()[0], "\t\tnewline font=f1 \n");
    EXPECT_EQ(modifier.Breaks()[1], "\t\tnewline font=f2 \n\t\tnewline font=f2 \n");
    // The head ends with the field's opening line and the tail begins with its closing brace, so
    // head, lines and tail joined in that order form a whole macro again.
    EXPECT_EQ(modifier.Head(), "clear\n\tstyle font \"Times New Roman\" 40\n\tfield {\n");
    EXPECT_EQ(modifier.Tail(), "\t}\n\tjustify center\n");
}

TEST(TitleModifier, WritesEachCodeUnitInTheStyleOfItsTemplateLine) {
    TitleModifier modifier;
    modifier.Start(kTemplate, false);
    // The template line is counted from zero, so 1 picks the style and the double break of the "D"
    // line.
    ASSERT_TRUE(modifier.AddLine(std::string("AB"), 1));
    // A template line out of range takes the first one's style; a Japanese letter keeps its code.
    ASSERT_TRUE(modifier.AddLine(u"\u65e5", 5));
    const std::string out = modifier.Finish(false);
    // The quoted letter is "*" for every character, and the decimal code carries the real one: "A"
    // is 65 and U+65E5 is 26085. Each added line opens with an extra line feed and closes with the
    // break of the template line it was given.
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
    // The empty line before the text uses the first template line's break and the one after it the
    // last's. That is why f2 appears here although the only added line is in style 0.
    const std::string out = roll.Finish(true);
    EXPECT_EQ(out, roll.Head() + "\n\t\tnewline font=f1 \n" +
                       "\n\t\tletter \"*\" look=l1 font=f1 code=88 \n\t\tnewline font=f1 \n" +
                       "\n\t\tnewline font=f2 \n\t\tnewline font=f2 \n" + roll.Tail());

    TitleModifier empty;
    empty.Start("clear\n\tbox 0 0 1 1\n", false);
    EXPECT_TRUE(empty.Styles().empty());
    EXPECT_FALSE(empty.AddLine(std::string("X"), 0));
    EXPECT_FALSE(empty.Commit());
}

TEST(TitleModifier, FontsChangeOnlyForLanguagesThatNeedTheirOwn) {
    const std::string quoted = "\tstyle font \"Times New Roman\" 40\n";
    EXPECT_EQ(TitleModifier::FixFont(quoted, "en"), quoted);
    // The name goes out with its quotes and the new font comes in with a space on each side. The
    // spaces already around the name remain, which makes two in a row before and after Arial.
    EXPECT_EQ(TitleModifier::FixFont(quoted, "ko"), "\tstyle font  Arial  40\n");
    EXPECT_EQ(TitleModifier::FixFont(quoted, "ja"), "\tstyle font  \"MS UI Gothic\"  40\n");
    EXPECT_EQ(TitleModifier::FixFont("\tstyle font Arial 40\n", "zh"), "\tstyle font  Arial  40\n");
    // A named argument is no name: the font goes in before it.
    EXPECT_EQ(TitleModifier::FixFont("\tstyle font size=40 \n", "zh"), "\tstyle font  Arial size=40 \n");
    // An unterminated name and a token without a space after it stay.
    EXPECT_EQ(TitleModifier::FixFont("\tstyle font \"Times\n", "ko"), "\tstyle font \"Times\n");
    // An unquoted name counts only when a space ends it. Here a line feed follows, so the line is
    // returned unchanged even for a language that needs its own font.
    EXPECT_EQ(TitleModifier::FixFont("\tstyle font Arial\n", "ko"), "\tstyle font Arial\n");
    EXPECT_EQ(TitleModifier::FixFont("\tbox 1 2 3 4\n", "ko"), "\tbox 1 2 3 4\n");
}

struct CreditsSample : test::ModelTest {
    void SetUp() override {
        ASSERT_TRUE(test::StartPalTitler());
        GetTitler().Clear();
    }

    // SaveToFile writes this document and LoadFromFile fills it, so tests build a title here and
    // read one back from here.
    static titler::KGEN_DOC& Preview() { return *titler::KiroModule::Get().PreviewDocument(); }

    // A look of one face in a colour.
    static titler::KPTR<titler::LOOK> Face(std::uint32_t colour) {
        titler::KPTR<titler::LOOK> look = new titler::LOOK;
        look->InsertDetail(new titler::FACE(new titler::KCOLOR(colour), 10, 0, titler::kExportThis, 0), 0);
        return look;
    }

    // The look of every letter of each row of the title's first field, by the row's text.
    static std::vector<std::pair<std::string, titler::LOOK*>> Rows() {
        // One empty row is there from the start because the loop writes to rows.back() before it
        // has met a line feed. The LOOK pointers are borrowed from the letters: use them before
        // the titler loads or clears anything.
        std::vector<std::pair<std::string, titler::LOOK*>> rows(1);
        // When the first child is missing or is no field the cast gives null, the loop does not
        // run and the result is empty.
        auto* field = dynamic_cast<titler::FIELD*>(Preview().GetRoot()->FirstChild());
        for (titler::LETTER* l = field ? field->FirstLetter() : nullptr; l; l = l->NextLetter()) {
            if (l->Code() == 10) {
                rows.emplace_back();
                continue;
            }
            // The cast keeps one byte of the code, which is enough for the plain ASCII texts used
            // here.
            rows.back().first += char(l->Code());
            // The row's first look stands for the whole row. A later letter with a different look
            // adds "!" to the text, so a mixed row fails the comparison of texts: "Role" with an
            // odd last letter reads "Role!".
            if (!rows.back().second)
                rows.back().second = l->GetLook(false);
            else if (!rows.back().second->IsEqual(l->GetLook(false)))
                rows.back().first += "!";
        }
        // A text ending in a line feed leaves an empty row behind it, which would upset the row
        // count.
        while (!rows.empty() && rows.back().first.empty())
            rows.pop_back();
        return rows;
    }
};

TEST_F(CreditsSample, WritesTheCreditsIntoASelectedTitleInItsRowsStyles) {
    // A template of three rows, each in a colour of its own.
    auto* field = new titler::FIELD;
    field->SetFont(titler::KPTR<titler::FONT>(new titler::FONT("Arial", 40)).get());
    field->SetFbox(titler::KPTR<titler::FBOX>(new titler::FBOX(-300, 200, 300, -200)).get());
    Preview().GetRoot()->Attach(field, titler::kAttachLastChild);
    field->FillFromText("Title\nRole\nName\n");
    const titler::KPTR<titler::LOOK> looks[] = {Face(0xFFFF0000u), Face(0xFF00FF00u), Face(0xFF0000FFu)};
    int row = 0;
    for (titler::LETTER* l = field->FirstLetter(); l; l = l->NextLetter()) {
        l->SetFont(static_cast<titler::FONT*>(field->GetFont()->Duplicate()));
        l->SetLookSilently(looks[row].get());
        // The row moves on only after the line feed has taken its look, so a break belongs to the
        // row it ends. The index goes 0, 1, 2 and stays at 2 after the last break, within the
        // three looks.
        row += l->Code() == 10 && row < 2;
    }
    const std::string extension = text::ToLower(AString::LoadResourceString(ids::kTitleFileExtension, false, true));
    const std::string path = HomePath("credits" + extension);
    ASSERT_TRUE(GetTitler().SaveToFile(path, false));
    RefPtr<Clip> clip = new Clip(RefPtr<Asset>(new GraphicAsset(path)).Get(), 0, track::kGraphic);
    clip->SetDuration(100, false);
    List().AddTail(clip.Get());
    List().UpdateTimes();
    // This has to come before SetSelected, since the refusal depends on nothing being selected.
    EXPECT_FALSE(ApplyCreditsSample()) << "nothing is selected";
    clip->SetSelected(true);

    ASSERT_TRUE(ApplyCreditsSample());
    const std::string made = clip->GetAsset()->GetPath();
    EXPECT_NE(made, path);
    ASSERT_TRUE(GetTitler().LoadFromFile(made));
    const auto rows = Rows();
    // The number is an index into looks: 0 for the heading, 1 for a role, 2 for a name. Seven rows
    // come from a template of three, so the last two styles are used in turn.
    const std::vector<std::pair<std::string, int>> expected = {
        {"My Music Video", 0}, {"Starring", 1},    {"Mira Lenz", 2}, {"Produced By", 1},
        {"Paul Okoro", 2},     {"Directed By", 1}, {"Ines Varga", 2}};
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].first, expected[i].first);
        ASSERT_TRUE(rows[i].second);
        // The title was read back from a file and has look objects of its own, so they are
        // compared by content and not by address.
        EXPECT_TRUE(rows[i].second->IsEqual(looks[expected[i].second].get())) << rows[i].first;
    }
    // The template's own file is left as it was.
    ASSERT_TRUE(GetTitler().LoadFromFile(path));
    EXPECT_EQ(Rows().front().first, "Title");
}

TEST_F(CreditsSample, NoOtherThreadUsesTheTitlerBetweenReadingTheTemplateAndCommitting) {
    auto* field = new titler::FIELD;
    field->SetFbox(titler::KPTR<titler::FBOX>(new titler::FBOX(-300, 200, 300, -200)).get());
    Preview().GetRoot()->Attach(field, titler::kAttachLastChild);
    field->FillFromText("Title\n");
    const std::string extension = text::ToLower(AString::LoadResourceString(ids::kTitleFileExtension, false, true));
    const std::string path = HomePath("held" + extension);
    ASSERT_TRUE(GetTitler().SaveToFile(path, false));
    RefPtr<Clip> clip = new Clip(RefPtr<Asset>(new GraphicAsset(path)).Get(), 0, track::kGraphic);
    clip->SetDuration(100, false);
    // What a streaming thread finds when it comes to render a title.
    const auto free_for_another_thread = [] {
        bool free = false;
        // The try is made on a thread of its own because a thread that already holds a lock cannot
        // learn from try_lock whether others could take it. The join ensures that the result is
        // written before it is read.
        std::thread([&] {
            if ((free = GetTitler().GetLock().try_lock()))
                GetTitler().GetLock().unlock();
        }).join();
        return free;
    };
    TitleModifier modifier;
    ASSERT_TRUE(modifier.Initialize(clip.Get()));
    EXPECT_FALSE(free_for_another_thread());
    ASSERT_TRUE(modifier.AddLine(std::string("New"), 0));
    EXPECT_FALSE(free_for_another_thread());
    // The modifier is still in scope after this, so the lock found free below was released by
    // Commit and not by the destructor.
    ASSERT_TRUE(modifier.Commit());
    EXPECT_TRUE(free_for_another_thread());
    EXPECT_NE(clip->GetAsset()->GetPath(), path);

    // A clip without a title holds nothing.
    RefPtr<Clip> plain = new Clip(RefPtr<Asset>(new GraphicAsset(HomePath("none.png"))).Get(), 0, track::kGraphic);
    // This modifier also outlives the check, so a failed Initialize must itself leave the lock
    // free.
    TitleModifier refused;
    EXPECT_FALSE(refused.Initialize(plain.Get()));
    EXPECT_TRUE(free_for_another_thread());
}

}  // namespace
}  // namespace fw
