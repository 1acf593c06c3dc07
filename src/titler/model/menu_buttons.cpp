/*
 * Turns a picture file into a shape in the document, either plain or as a menu button. Both
 * KGEN_DOC methods go through AddPictureShape, which reads the picture's size, works out a box and
 * issues the command; a plain picture passes a null button record. For a button, the file name
 * alone picks the type, and numbering follows once the shape is in.
 */
#include "titler/model/menu_buttons.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "titler/klang/kval.h"
#include "titler/model/button_info.h"
#include "titler/model/button_manager.h"
#include "titler/model/geometry/tform.h"
#include "titler/model/kgen_doc.h"
#include "titler/model/look.h"
#include "titler/model/texture.h"
#include "titler/model/title_archive.h"
#include "titler/render/picture_file.h"
#include "titler/ui/panels/editor_commands.h"

namespace fw::titler {
namespace {

// Button pictures are drawn for a frame of this size.
constexpr double kPictureFrameWidth = 2560, kPictureFrameHeight = 1920;

}  // namespace

std::int32_t ButtonTypeOfFile(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const auto has = [&](const char* word) { return name.find(word) != std::string::npos; };
    // The order of the tests decides names that hold several words: "left_frame.png" is a
    // thumbnail, because "frame" is tested first.
    if (has("frame"))
        return kButtonThumbnail;
    if (has("left") || has("prev"))
        return kButtonPrevious;
    if (has("right") || has("next"))
        return kButtonNext;
    if (has("root"))
        return kButtonRoot;
    return kButtonOrdinary;
}

namespace {

// A picture shape: a rectangle whose one face is filled with the picture, sized for the frame
// the pictures are drawn for, made by the `rectangle` command so that it is one undo step.
bool AddPictureShape(KGEN_DOC* document, const std::string& path, const DPOINT* at, const DBOX* within,
                     KOBJ* button_info) {
    PICTURE_FILE picture;
    picture.Open(path, 0, false);
    const int width = picture.width, height = picture.height;
    picture.Close();
    // Besides rejecting an unusable picture, this keeps w and h from being zero as divisors in the
    // fit below.
    if (width <= 0 || height <= 0)
        return false;
    const ScreenBox& screen = GetScreenBox();
    // A picture 1280 pixels wide takes 1280 / 2560, half the screen box's width, whatever units
    // that box uses.
    double w = width * (screen.right - screen.left) / kPictureFrameWidth;
    double h = height * (screen.top - screen.bottom) / kPictureFrameHeight;
    DPOINT centre = at ? *at : DPOINT{(screen.left + screen.right) / 2, (screen.top + screen.bottom) / 2};
    if (within && within->Width() > 0 && within->Height() > 0) {
        // The smaller ratio keeps the proportions and may also enlarge: a 2 x 1 shape within 4 x 3
        // gets min(2, 3) = 2 and becomes 4 x 2. The box's centre then replaces `at`.
        const double fit = std::min(within->Width() / w, within->Height() / h);
        w *= fit;
        h *= fit;
        centre = within->Center();
    }
    KPTR<FBOX> box(new FBOX(centre.x - w / 2, centre.y + h / 2, centre.x + w / 2, centre.y - h / 2));
    KPTR<TEXTURE> texture(new TEXTURE(path, 100, kGroupLetter, 1, 1, 0, 0, false, kAspectScale,
                                      kResolutionFullScreen, false, kAspectScale));
    KPTR<LOOK> look(new LOOK);
    look->InsertDetail(new FACE(texture.get(), 10, 0, kExportThis, 0), 0);
    const int layers = document->GetLayerCount();
    std::string error;
    IssueCommand("rectangle", {ObjectArgument(box.get()), ObjectArgument(look.get()), DefaultArgument(),
                               IntArgument(0), IntArgument(1), IntArgument(1), IntArgument(1), IntArgument(0),
                               button_info ? ObjectArgument(button_info) : DefaultArgument()},
                 &error);
    // An empty error text is not enough: the command must also have added exactly one layer.
    return error.empty() && document->GetLayerCount() == layers + 1;
}

}  // namespace

bool KGEN_DOC::AddPictureObject(const std::string& path, const DPOINT* at, const DBOX* within) {
    return AddPictureShape(this, path, at, within, nullptr);
}

bool KGEN_DOC::AddMenuButtonFromFile(const std::string& path, const DPOINT* at) {
    KPTR<BUTTON_INFO> record(new BUTTON_INFO(ButtonTypeOfFile(path), kHighlightAlpha));
    if (!AddPictureShape(this, path, at, nullptr, record.get()))
        return false;
    Buttons().Number();
    return true;
}

}  // namespace fw::titler
