/*
 * Checks that ShowMessageBox puts the product name in place of each PRODUCT_TOKEN in text and
 * caption, and passes the type on unchanged. An answerer stands in for the user: it records the
 * request and presses a button, whose id the call returns.
 */
#include "app/pending/uikit.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/shell/astring.h"
#include "platform/ui/dialog.h"
#include "resources/string_ids.h"

namespace fw {
namespace {

TEST(ShowMessageBox, NamesTheProductAndAnswersTheButtonPressed) {
    std::vector<MessageBoxRequest> asked;
    SetMessageBoxAnswerer([&asked](const MessageBoxRequest& request) -> std::optional<int> {
        asked.push_back(request);
        return IDNO;
    });
    const std::string product = AString::LoadResourceString(ids::kAppTitle, false, true);
    ASSERT_FALSE(product.empty());

    EXPECT_EQ(ShowMessageBox("Close PRODUCT_TOKEN? PRODUCT_TOKEN keeps your movie.", "", 0x24, 0, 0), IDNO);
    EXPECT_EQ(ShowMessageBox("Done.", "About PRODUCT_TOKEN", 0x30, 0, 0), IDNO);
    // Removed before the checks, since the answerer refers to the local `asked`; the last call
    // also needs it gone.
    SetMessageBoxAnswerer({});

    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, "Close " + product + "? " + product + " keeps your movie.");
    EXPECT_EQ(asked[0].caption, product) << "an empty caption shows the product name";
    EXPECT_EQ(asked[0].type, 0x24u);
    EXPECT_EQ(asked[1].caption, "About " + product);
    EXPECT_EQ(asked[1].type, 0x30u);

    // With nobody to answer and no interface to show it, the box counts as closed.
    EXPECT_EQ(ShowMessageBox("Nobody sees this.", "", 0x24, 0, 0), IDCANCEL);
}

}  // namespace
}  // namespace fw
