/*
 * Turns packed 4:2:2 rows into a JPEG in memory with libjpeg, spreading one row at a time to three
 * samples per pixel and leaving the chroma reduction to the compressor.
 */
#include "support/jpeg_picture.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace fw::test {

std::vector<uint8_t> Yuy2ToJpeg(const uint8_t* yuy2, int width, int height, int stride) {
    // Without a stride the rows lie back to back, two bytes per pixel.
    if (stride <= 0)
        stride = width * 2;
    jpeg_compress_struct compressor{};
    jpeg_error_mgr errors{};
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    jpeg_mem_dest(&compressor, &out, &out_size);
    compressor.image_width = static_cast<JDIMENSION>(width);
    compressor.image_height = static_cast<JDIMENSION>(height);
    compressor.input_components = 3;
    compressor.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&compressor);
    jpeg_set_colorspace(&compressor, JCS_YCbCr);
    // The defaults set sampling factors of their own, so these come after them. Luma at 2x1
    // against chroma at 1x1 halves chroma across but not down.
    compressor.comp_info[0].h_samp_factor = 2;
    compressor.comp_info[0].v_samp_factor = 1;
    jpeg_set_quality(&compressor, 90, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
    while (compressor.next_scanline < compressor.image_height) {
        const uint8_t* line = yuy2 + static_cast<size_t>(compressor.next_scanline) * static_cast<size_t>(stride);
        for (int x = 0; x < width; ++x) {
            // Two neighbouring pixels share one chroma pair: x = 5 takes its luma from byte 10 and
            // its chroma from bytes 9 and 11 of the group starting at byte 8.
            const uint8_t* pair = line + (x & ~1) * 2;
            row[size_t(x) * 3] = line[x * 2];
            row[size_t(x) * 3 + 1] = pair[1];
            row[size_t(x) * 3 + 2] = pair[3];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&compressor, rows, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    std::vector<uint8_t> picture(out, out + out_size);
    // libjpeg allocated this buffer with malloc and leaves it to the caller, so it is released
    // after the copy.
    std::free(out);
    return picture;
}

}  // namespace fw::test
