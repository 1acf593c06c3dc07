#pragma once

// The disc-menu title of two buttons the menu tests share.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/model/titler/titler.h"
#include "app/foundation/astring.h"
#include "platform/text/char_class.h"
#include "resources/string_ids.h"

namespace fw::test {

// Lays out in the program's titler a menu title of two buttons, "Play the movie" above "Chapters",
// as the shipped menus place them, and saves it in `folder` as `name` with the titles' extension;
// the path it was saved to. A title that cannot be laid out or saved fails the test.
inline std::string SaveTwoButtonMenuTitle(const std::filesystem::path& folder, const std::string& name) {
    Titler& titler = GetTitler();
    EXPECT_TRUE(titler.SetMacro(
        "field look=(look (face (rgb 100. 84. 40.))) string=\"Play the movie\" "
        "box=(fbox top=65. bottom=5. left=-300. right=300.) horizontal=center vertical=center "
        "button_info=(button_info button_type=normal)\n"
        "field look=(look (face (rgb 100. 84. 40.))) string=\"Chapters\" "
        "box=(fbox top=-45. bottom=-105. left=-300. right=300.) horizontal=center vertical=center "
        "button_info=(button_info button_type=normal)"));
    const std::string extension =
        text::ToLower(AString::LoadResourceString(ids::kTitleFileExtension, false, true));
    const std::string path = (folder / (name + extension)).string();
    EXPECT_TRUE(titler.SaveToFile(path, false));
    return path;
}

}  // namespace fw::test
