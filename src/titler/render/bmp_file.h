#pragma once

// BMP files and bitmap resources as frame buffers, and frame buffers written as BMP files of a
// chosen depth.

#include <cstdint>
#include <vector>

#include "titler/klang/kobj.h"

class CFile;

namespace fw::titler {

class FBUF;

// The file's picture as one packed bitmap: the 40-byte header (a 12-byte core header widened),
// the colour table in 4-byte entries, then the pixel rows. Empty for a file that is not a BMP or
// whose header, table and pixels do not fit the file.
std::vector<std::uint8_t> ReadBmpBlock(CFile& file);
// The block's picture in the buffer's pixels: an empty buffer takes its size, a sized one gets
// it at its top-left, cut to its box. False for an empty or unreadable block.
bool BmpBlockToFrameBuffer(FBUF& buffer, const std::vector<std::uint8_t>& block);
bool ReadBmpIntoFrameBuffer(CFile& file, FBUF& buffer);
// A bitmap resource of the program's resources as a new buffer of its size; none when there is
// no such bitmap.
KPTR<FBUF> FrameBufferFromBitmapResource(unsigned id);
// Writes the buffer as a BMP of 1, 4, 8, 16 or 24 bits a pixel (deeper asks are written at 24)
// without its alpha; false with nothing written for another depth or an empty buffer.
bool WriteFrameBufferAsBmp(CFile& file, const FBUF& buffer, int depth);

}  // namespace fw::titler
