#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "titler/model/geometry/justify.h"

namespace fw::titler {
namespace {

// "ab cd" set at 0: letters 10 wide, a space 5 wide; the row may run from 0 to 100.
std::vector<ROW_LETTER> Row(bool wrapped) {
    std::vector<ROW_LETTER> row;
    double x = 0;
    for (char c : std::string("ab cd")) {
        ROW_LETTER l;
        l.space = c == ' ';
        const double width = l.space ? 5 : 10;
        l.start = x, l.end = x + width, l.along = x;
        x += width;
        row.push_back(l);
    }
    row.back().row_mark = wrapped;
    return row;
}

std::vector<double> Along(const std::vector<ROW_LETTER>& row) {
    std::vector<double> a;
    for (const ROW_LETTER& l : row)
        a.push_back(l.along);
    return a;
}

TEST(Justification, RowsMoveAndStretchByTheirCode) {
    struct Case { int code; bool wrapped; std::vector<double> along; };
    const Case cases[] = {
        {kJustifyEnd, false, {55, 65, 75, 80, 90}},
        {kJustifyCentre, false, {27.5, 37.5, 47.5, 52.5, 62.5}},
        // The last row of a paragraph stays at the start; every row stretches with code 6.
        {kJustifyFullParagraph, false, {0, 10, 20, 25, 35}},
        {kJustifyFullEvery, false, {0, 23.75, 47.5, 66.25, 90}},  // 55 spread over 4 gaps; ends at 100
        {kJustifyFullParagraph, true, {0, 23.75, 47.5, 66.25, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::vector<ROW_LETTER> row = Row(c.wrapped);
        ROW_LIMITS limits;
        limits.start = 0, limits.end = 100, limits.code = c.code;
        JustifyRow(row, 0, limits);
        const std::vector<double> along = Along(row);
        for (std::size_t i = 0; i < along.size(); ++i)
            EXPECT_NEAR(along[i], c.along[i], 1e-9) << i;
    }
}

TEST(Justification, ASpacerKeepsTheRowAsItIs) {
    std::vector<ROW_LETTER> row = Row(false);
    row[2].spacer = true;  // a tab
    ROW_LIMITS limits;
    limits.start = 0, limits.end = 100, limits.code = kJustifyFullEvery;
    EXPECT_EQ(JustifyRow(row, 0, limits), -1);
    EXPECT_EQ(Along(row), Along(Row(false)));
}

TEST(Justification, AWrappedSpaceAndARowEndTakeNoStretch) {
    // "ab cd " wrapped after its last space, then the same row ended by a line end.
    for (const bool by_return : {false, true}) {
        SCOPED_TRACE(by_return);
        std::vector<ROW_LETTER> row = Row(false);
        ROW_LETTER end;
        end.space = !by_return;
        end.row_mark = !by_return;
        end.row_end = by_return;
        end.start = 45, end.end = by_return ? 45 : 50, end.along = 45;
        row.push_back(end);
        ROW_LIMITS limits;
        limits.start = 0, limits.end = 100, limits.code = kJustifyFullEvery;
        EXPECT_EQ(JustifyRow(row, 0, limits), 6);
        // One gap before the space and three before letters share the 55 left over.
        EXPECT_NEAR(row[4].along, 90, 1e-9);
        EXPECT_NEAR(row[5].along, 100, 1e-9);
    }
}

TEST(Justification, VerticalRowsRunDownwards) {
    // Three letters 10 high from y 0 downwards; the column runs from 0 to -100.
    std::vector<ROW_LETTER> column(3);
    for (int i = 0; i < 3; ++i)
        column[i].along = column[i].start = -10.0 * i, column[i].end = -10.0 * i - 10;
    ROW_LIMITS limits;
    limits.start = 0, limits.end = -100, limits.vertical = true;
    for (const auto& [code, first] : {std::pair{kJustifyBottomCode, -70.0}, std::pair{kJustifyCentre, -35.0},
                                      std::pair{kJustifyTopCode, 0.0}}) {
        SCOPED_TRACE(code);
        std::vector<ROW_LETTER> placed = column;
        limits.code = code;
        JustifyRow(placed, 0, limits);
        EXPECT_NEAR(placed[0].along, first, 1e-9);
        EXPECT_NEAR(placed[2].along, first - 20, 1e-9);
    }
}

TEST(Justification, RowBlocksSitInTheBox) {
    const DBOX box{0, 100, 200, 0}, extent{0, 60, 100, 40};
    double offset, spread;
    BlockOffset(box, extent, 1, kJustifyFullParagraph, false, &offset, &spread);
    EXPECT_EQ(offset, 40);  // a single row sits at the top
    EXPECT_EQ(spread, 0);
    BlockOffset(box, extent, 3, kJustifyFullParagraph, false, &offset, &spread);
    EXPECT_EQ(spread, 40);
    BlockOffset(box, extent, 2, kJustifyCentre, false, &offset, &spread);
    EXPECT_EQ(offset, 0);
    BlockOffset(box, extent, 2, kJustifyBottomCode, false, &offset, &spread);
    EXPECT_EQ(offset, -40);

    std::vector<ROW_LETTER> letters(4);
    letters[1].row_end = true;
    PlaceRows(letters, 10, 5, 2, kJustifyFullParagraph, false, 0, 0);
    EXPECT_EQ(letters[0].across, 10);
    EXPECT_EQ(letters[1].across, 10);
    EXPECT_EQ(letters[2].across, 5);
}

}  // namespace
}  // namespace fw::titler
