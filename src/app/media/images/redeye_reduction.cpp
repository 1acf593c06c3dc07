/*
 * Corrects red eyes in a block copied out of the picture and writes the block back only after the
 * component reports success, so a failure leaves the picture as it was. The component lives in one
 * static pointer that RedeyeReduceImage fills on demand and ReleaseRedeyeComponent empties.
 */
#include "app/media/images/redeye_reduction.h"

#include "common/bitmap/dib.h"
#include "components/redeye/redeye.h"
#include "platform/object/com_ptr.h"
#include "platform/object/module.h"
#include "platform/object/trace.h"

namespace fw {
namespace {

// Created by the first call that needs it and kept for the rest of the process.
ComPtr<IRedEyeCorrection>& Component() {
    static ComPtr<IRedEyeCorrection> component;
    return component;
}

}  // namespace

bool RedeyeReduceImage(Dib* picture, const FloatRect& r) {
    if (picture == nullptr || !picture->IsValid()) return false;
    const int picture_width = picture->Width();
    const int picture_height = picture->Height();
    // Fractions become pixels by cutting off the remainder: a left edge of 0.25 in a picture 1001
    // pixels wide gives x = 250.
    const int w = static_cast<int>(picture_width * r.width);
    const int h = static_cast<int>(picture_height * r.height);
    const int x = static_cast<int>(picture_width * r.left);
    const int y = static_cast<int>(picture_height * r.top);
    // In a picture 100 pixels wide, x = 90 and w = 20 would end at 110, so right becomes 100.
    const int bottom = y + h >= picture_height ? picture_height : y + h;
    const int right = x + w >= picture_width ? picture_width : x + w;

    // The block keeps the unclipped size; only the part inside the picture is copied and written back.
    RefPtr<Dib> block = new Dib(w, h, picture->BitCount());
    const POINT origin{x, y};
    block->Copy(picture, nullptr, &origin);

    ComPtr<IRedEyeCorrection>& component = Component();
    if (!component) {
        IRedEyeCorrection* made = nullptr;
        if (FAILED(CoCreateInstance(CLSID_RedEyeCorrection, nullptr, CLSCTX_ALL, IRedEyeCorrection::kIid,
                                    reinterpret_cast<void**>(&made))) ||
            made == nullptr) {
            TracePrintf("GraphicAsset::RedeyeReduceImage: Error: Cannot initialize red eye correction\n");
            return false;
        }
        // Attach takes over the reference the creation returned; adding another would keep the
        // component from ever being freed.
        component.Attach(made);
    }

    // Source and destination are the same buffer, so the block is corrected in place. The last
    // argument is bytes per pixel.
    const HRESULT hr = component->Correct(block->Bits(), block->Bits(), w, h, static_cast<LONG>(block->Stride()),
                                          block->BitCount() / 8);
    if (hr < 0) {
        TracePrintf("GraphicAsset::RedeyeReduceImage: Error: red eye correction failed\n");
        return false;
    }
    const RECT target{x, y, right, bottom};
    const POINT block_origin{0, 0};
    picture->Copy(block, &target, &block_origin);
    return true;
}

void ReleaseRedeyeComponent() {
    // A later correction finds the pointer empty and creates the component again.
    Component() = nullptr;
}

}  // namespace fw
