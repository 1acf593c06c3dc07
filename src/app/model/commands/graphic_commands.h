#pragma once

#include <cstdint>

#include "app/model/clip_list_command.h"

namespace fw {

// The still-image settings of the photo tool. Each changes a copy of the asset of the selected still
// under the play position and swaps it into the clip, so that the base's undo record puts the old
// asset back. Not recorded in macros.

class ModifyGraphicPanZoomCommand : public ClipListCommand {
    DECLARE_SERIAL(ModifyGraphicPanZoomCommand)

public:
    ModifyGraphicPanZoomCommand(double offset_x = 0, double offset_y = 0, double scale = 0)
        : _offset_x(offset_x), _offset_y(offset_y), _scale(scale) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;

private:
    double _offset_x;
    double _offset_y;
    double _scale;
};

class ModifyGraphicRotateCommand : public ClipListCommand {
    DECLARE_SERIAL(ModifyGraphicRotateCommand)

public:
    explicit ModifyGraphicRotateCommand(int32_t degrees = 0) : _rotation(degrees) {}
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;

private:
    int32_t _rotation;
};

// Corrects red eyes inside a rectangle of the picture, as the photo tool gives it: left, top,
// width and height in fractions of the picture. Each value travels as the 32 bits of its float.
class ModifyGraphicRedeyeCommand : public ClipListCommand {
    DECLARE_SERIAL(ModifyGraphicRedeyeCommand)

public:
    ModifyGraphicRedeyeCommand(float left = 0, float top = 0, float width = 0, float height = 0);
    void Serialize(CArchive& ar) override;
    int GetNameId() const override;
    void Do(CArchive& ar) override;
    void Undo(CArchive& ar) override;

private:
    int32_t _rect[4];
};

class ModifyGraphicClearRedeyeCommand : public ClipListCommand {
    DECLARE_SERIAL(ModifyGraphicClearRedeyeCommand)

public:
    int GetNameId() const override;
    void Do(CArchive& ar) override;
};

}  // namespace fw
