#pragma once

// Small skins for the albums' and panels' tests, written into a folder from which the skin
// manager reads them while a test runs.

#include <filesystem>
#include <fstream>
#include <vector>

#include "titler/ui/kit/skin.h"
#include "titler/ui/skin_fixture.h"

namespace fw::titler::test {

// A thumbnail grid of columns x rows cells of 40 x 30 at (x, y), its picture area, scroller and
// frames, added to the layers of a skin of `width` x `height`.
inline void AddGrid(std::vector<SkinLayer>& layers, int width, int height, int x, int y, int columns, int rows) {
    SkinLayer cells("Snapshot reference", width, height);
    for (int row = 0, i = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column, ++i)
            cells.Fill(RECT{x + column * 44, y + row * 34, x + column * 44 + 40, y + row * 34 + 30},
                       SkinColor(101 + i, 0, 0));
    cells.Fill(RECT{x + 2, y + 2, x + 38, y + 28}, SkinColor(200, 0, 0));
    layers.push_back(cells);
    SkinLayer frames("Snapshots", width, height);
    frames.Fill(RECT{x, y, x + 88, y + 30}, SkinColor(90, 90, 90));
    layers.push_back(frames);
}

inline std::vector<SkinLayer> PanelBase(int width, int height, uint32_t window_colour) {
    SkinLayer window("Window reference", width, height);
    window.Fill(RECT{0, 0, width, height}, window_colour);
    SkinLayer background("Background", width, height);
    background.Fill(RECT{0, 0, width, height}, SkinColor(32, 35, 42));
    return {window, background};
}

// Buttons at their "Button reference" colours, one 20 x 16 cell each along a row.
inline void AddButtons(std::vector<SkinLayer>& layers, int width, int height, int y,
                       const std::vector<uint32_t>& colours) {
    SkinLayer reference("Button reference", width, height);
    SkinLayer normal("Normal", width, height);
    SkinLayer checked("Checked", width, height);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const RECT cell{int(4 + 22 * i), y, int(24 + 22 * i), y + 16};
        reference.Fill(cell, colours[i]);
        normal.Fill(cell, SkinColor(44, 48, 57));
        checked.Fill(cell, SkinColor(47, 198, 168));
    }
    layers.push_back(reference);
    layers.push_back(normal);
    layers.push_back(checked);
}

inline void WriteSkin(const std::filesystem::path& folder, int number, int width, int height,
                      const std::vector<SkinLayer>& layers) {
    const auto bytes = SkinDocument(width, height, layers);
    std::ofstream(folder / SkinManager::FindSkinFile(number), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace fw::titler::test
