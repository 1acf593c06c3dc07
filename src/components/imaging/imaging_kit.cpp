#include "components/imaging/imaging_kit.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>

#include "common/bitmap/dib.h"
#include "common/bitmap/dib_scale.h"
#include "common/bitmap/targa_file.h"
#include "platform/system/atomic_file.h"
#include "platform/object/trace.h"
#include "platform/system/files.h"

namespace fw::imaging {

namespace {

constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;
// The most memory that a picture's description decodes it into, to learn whether it has alpha:
// the most that one picture may take.
constexpr std::int64_t kLargestDescribedByDecoding = 0x8000000;

int FormatCode(const QByteArray& name) {
    if (name == "bmp") return kFormatBmp;
    if (name == "jpeg" || name == "jpg") return kFormatJpg;
    if (name == "png") return kFormatPng;
    if (name == "tiff" || name == "tif") return kFormatTif;
    if (name == "tga") return kFormatTga;
    if (name == "ppm") return kFormatPpm;
    if (name == "xpm") return kFormatXpm;
    return 1000;
}

// A file read through a descriptor of ours that still answers its name: the reader takes the name's
// extension as its first guess at the picture's kind, as it does for a file it opens itself.
class NamedFile : public QFile {
public:
    explicit NamedFile(const std::string& path) : _name(QString::fromStdString(path)) {}
    QString fileName() const override { return _name; }

private:
    QString _name;
};

// Opens the user's picture for a reader through our own open, which refuses a named pipe rather
// than waiting for its writer.
bool OpenPicture(const std::string& path, QFile& file, QImageReader& reader) {
    const int fd = OpenFileForReading(path);
    if (fd < 0) return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    reader.setDevice(&file);
    return true;
}

int ReadError(const QImageReader& reader) {
    switch (reader.error()) {
        case QImageReader::FileNotFoundError: return kErrorNotFound;
        case QImageReader::UnsupportedFormatError: return kErrorFormat;
        case QImageReader::InvalidDataError: return kErrorFormat;
        default: return kErrorRead;
    }
}

// The picture as a Dib of `bits` (0: 24, or 32 when it has alpha). The picture is turned into 32-bit
// words where it lies and a picture of 24 or 32 bits is written straight into its Dib, so that a
// large photo is held twice at most while it is made, whatever depth it was decoded at.
int ToDib(QImage& image, int bits, Dib* dib) {
    if (image.isNull()) return kErrorRead;
    const bool alpha = image.hasAlphaChannel();
    if (bits == 0) bits = alpha ? 32 : 24;
    image.convertTo(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) return kErrorNoMemory;
    if (bits == 24 || bits == 32) {
        if (!dib->Create(image.width(), image.height(), bits)) return kErrorNoMemory;
        for (int y = 0; y < image.height(); ++y) {
            // ARGB32 words are blue, green, red, alpha in memory here, as the Dib stores them.
            const uchar* from = image.constScanLine(y);
            BYTE* to = dib->RowAddress(y);
            if (bits == 32) {
                std::memcpy(to, from, static_cast<std::size_t>(image.width()) * 4);
                if (!alpha)
                    for (int x = 0; x < image.width(); ++x) to[4 * x + 3] = 255;
            } else {
                for (int x = 0; x < image.width(); ++x, from += 4, to += 3) {
                    to[0] = from[0];
                    to[1] = from[1];
                    to[2] = from[2];
                }
            }
        }
        dib->SetHasAlpha(bits == 32 && alpha);
        return 0;
    }
    Dib full;
    if (!full.Create(image.width(), image.height(), 32)) return kErrorNoMemory;
    for (int y = 0; y < image.height(); ++y) {
        // ARGB32 words are blue, green, red, alpha in memory here, as the Dib stores them.
        std::memcpy(full.RowAddress(y), image.constScanLine(y), static_cast<std::size_t>(image.width()) * 4);
        if (!alpha) {
            BYTE* p = full.RowAddress(y);
            for (int x = 0; x < image.width(); ++x) p[4 * x + 3] = 255;
        }
    }
    full.SetHasAlpha(alpha);
    if (bits == 8) return dib->MapToGreyScale(&full) ? 0 : kErrorNoMemory;
    if (!dib->Create(image.width(), image.height(), bits)) return kErrorNoMemory;
    return dib->Copy(&full, nullptr, nullptr, true) ? 0 : kErrorFormat;
}

int ToGlobal(const Dib& dib, HGLOBAL* packed) {
    const std::size_t header = dib.HeaderSize();
    const std::size_t image = dib.ImageSize();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, header + image);
    if (!block) return kErrorNoMemory;
    auto* p = static_cast<BYTE*>(GlobalLock(block));
    std::memcpy(p, dib.Info(), header);
    std::memcpy(p + header, dib.Bits(), image);
    GlobalUnlock(block);
    *packed = block;
    return 0;
}

// libjpeg's error handler for a check: errors end the decoding, warnings are only counted.
struct JpegCheck {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegCheck*>(info->err)->jump, 1); }
void JpegQuiet(j_common_ptr) {}

// Whether a JPEG file decodes to its end without a warning. A damaged or cut file still decodes in
// part, the rest guessed; such a picture is refused rather than shown half made up. The check
// decodes at an eighth of the size, which still reads every coded block.
bool JpegIsWhole(const std::string& path) {
    std::FILE* file = OpenFileStreamForReading(path);
    if (!file) return false;
    jpeg_decompress_struct info{};
    JpegCheck check{};
    info.err = jpeg_std_error(&check.manager);
    check.manager.error_exit = JpegFail;
    check.manager.output_message = JpegQuiet;
    bool whole = false;
    jpeg_create_decompress(&info);
    if (setjmp(check.jump) == 0) {
        jpeg_stdio_src(&info, file);
        jpeg_read_header(&info, TRUE);
        info.scale_num = 1;
        info.scale_denom = 8;
        info.dct_method = JDCT_IFAST;
        jpeg_start_decompress(&info);
        JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                   info.output_width * info.output_components, 1);
        while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
        jpeg_finish_decompress(&info);
        whole = check.manager.num_warnings == 0;
    }
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    return whole;
}

// The picture's size as it is shown: a photo whose camera was held upright stores its rows on their
// side and says how to turn them, which the reader does.
QSize PictureSize(QImageReader& reader) {
    QSize size = reader.size();
    if (reader.autoTransform() && (reader.transformation() & QImageIOHandler::TransformationRotate90)) size.transpose();
    return size;
}

// The kinds read by readers of our own, which see every header their writers make: BMP files by
// the Dib, Targa pictures (which carry no mark at their start) by their name or their footer.
enum class OwnKind { kNone, kBmp, kTarga };

OwnKind KindOf(const std::string& path) {
    const int fd = OpenFileForReading(path);
    if (fd < 0) return OwnKind::kNone;
    unsigned char start[2] = {};
    const bool bmp = ::pread(fd, start, 2, 0) == 2 && start[0] == 'B' && start[1] == 'M';
    unsigned char footer[18] = {};
    const off_t length = ::lseek(fd, 0, SEEK_END);
    const bool signed_targa = length >= 44 && ::pread(fd, footer, sizeof footer, length - 18) == 18 &&
                              std::memcmp(footer, "TRUEVISION-XFILE.", 18) == 0;
    ::close(fd);
    if (bmp) return OwnKind::kBmp;
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (signed_targa || ext == ".tga" || ext == ".targa") return OwnKind::kTarga;
    return OwnKind::kNone;
}

// The whole file, for the readers that decode from memory.
bool ReadWhole(const std::string& path, std::vector<std::uint8_t>* data) {
    std::FILE* file = OpenFileStreamForReading(path);
    if (!file) return false;
    std::uint8_t chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        if (data->size() + got > kMaxDibBytes) {
            std::fclose(file);
            return false;
        }
        data->insert(data->end(), chunk, chunk + got);
    }
    const bool read = !std::ferror(file);
    std::fclose(file);
    return read;
}

// A 32-bit BMP's fourth bytes are alpha unless every one is clear: most writers leave those bytes,
// reserved in the format, at 0 for an opaque picture.
bool AlphaMeant(const Dib& dib) { return dib.BitCount() == 32 && !dib.IsFullyTransparent(); }

// What the header of a picture that the kit reads itself says: its size, and 32 bits where its alpha
// means something, else 24.
void DescribeOwn(PictureInfo* info, int width, int height, bool alpha, const char* compression) {
    info->width = width;
    info->height = height;
    info->bits_per_pixel = alpha ? 32 : 24;
    info->compression = compression;
    info->flags = alpha ? kInfoHasAlpha : 0;
}

int ReadBmp(const std::string& path, QImage* image, PictureInfo* info) {
    int width = 0, height = 0, bits = 0;
    if (!Dib::DescribeFile(path, &width, &height, &bits)) return kErrorFormat;
    // A picture too large to hold is told by its size alone, before its pixels are read.
    const bool too_large = static_cast<std::int64_t>(DibRowBytes(width, 32)) * height > kLargestDescribedByDecoding;
    Dib dib;
    const bool read = !(too_large && !image) && dib.LoadFromFile(path);
    // Whether a 32-bit picture's alpha means anything, only its pixels tell; a picture whose pixels
    // cannot be read is still described by its header.
    const bool alpha = read ? AlphaMeant(dib) : bits == 32;
    if (info) DescribeOwn(info, width, height, alpha, "bmp");
    if (!image) return 0;
    if (!read) return kErrorFormat;
    Dib argb;
    if (!argb.Create(dib.Width(), dib.Height(), 32)) return kErrorNoMemory;
    argb.Set(0xFF000000);
    if (!argb.Copy(&dib)) return kErrorFormat;
    *image = QImage(dib.Width(), dib.Height(), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < dib.Height(); ++y) {
        std::memcpy(image->scanLine(y), argb.RowAddress(y), static_cast<std::size_t>(dib.Width()) * 4);
        if (!alpha) {
            BYTE* p = image->scanLine(y);
            for (int x = 0; x < dib.Width(); ++x) p[4 * x + 3] = 255;
        }
    }
    return 0;
}

int ReadTarga(const std::string& path, QImage* image, PictureInfo* info) {
    std::vector<std::uint8_t> data;
    if (!ReadWhole(path, &data)) return kErrorRead;
    int width = 0, height = 0;
    bool alpha = false;
    if (!ReadTargaSize(data, &width, &height, &alpha)) return kErrorFormat;
    if (info) {
        DescribeOwn(info, width, height, alpha, "tga");
        if (static_cast<std::int64_t>(DibRowBytes(width, 32)) * height > kLargestDescribedByDecoding) return 0;
    }
    TargaImage targa;
    std::string why;
    if (!DecodeTargaImage(data, &targa, &why)) {
        TracePrintf("Targa %s: %s\n", path.c_str(), why.c_str());
        // A picture whose pixels are damaged is still described by its header.
        return info && !image ? 0 : kErrorFormat;
    }
    if (info) {
        info->bits_per_pixel = targa.has_alpha ? 32 : 24;
        info->flags = targa.has_alpha ? kInfoHasAlpha : 0;
    }
    if (!image) return 0;
    *image = QImage(targa.width, targa.height, targa.has_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < targa.height; ++y)
        std::memcpy(image->scanLine(y), &targa.pixels[std::size_t(y) * targa.width], std::size_t(targa.width) * 4);
    return 0;
}

int ReadOwn(OwnKind kind, const std::string& path, QImage* image, PictureInfo* info) {
    return kind == OwnKind::kBmp ? ReadBmp(path, image, info) : ReadTarga(path, image, info);
}

bool IsJpeg(const QImageReader& reader) { return reader.format() == "jpeg" || reader.format() == "jpg"; }

// The reader refuses of its own accord a picture that takes more than a fixed amount of memory at
// the depth it decodes into, which for a photo decoded at 32 bits is well within the size that the
// callers allow at the photo's own depth. How large a picture may be is the callers' judgement: the
// reader is given room for this one whole, whatever size it is asked to make of it.
void MakeRoomFor(QImageReader& reader, QSize stored) {
    if (!stored.isValid()) return;
    const QImage::Format format = reader.imageFormat();
    const std::int64_t depth = format == QImage::Format_Invalid ? 64 : std::max(32, QImage(1, 1, format).depth());
    const std::int64_t bytes = static_cast<std::int64_t>(stored.width()) * stored.height() * depth / 8;
    reader.setAllocationLimit(static_cast<int>(bytes >> 20) + 1);
}

// The size a JPEG is decoded at on its way to `fit` (shown upright): the picture reduced by the
// largest of a half, a quarter and an eighth that keeps it at least that large, which the decoder
// makes from the coded blocks directly. The size is the stored one, rows not yet turned; it is
// rounded down, as a size that the picture holds that many times over in each direction.
QSize ReducedSize(QSize stored, QSize fit, bool turned) {
    if (turned) fit.transpose();
    for (int k = 8; k >= 2; k /= 2) {
        const QSize reduced(stored.width() / k, stored.height() / k);
        if (reduced.width() >= fit.width() && reduced.height() >= fit.height()) return reduced;
    }
    return stored;
}

// A TIFF whose alpha is stored apart from its colours, 8 bits a sample, read with its colours as
// they are stored. The picture reader hands such a file over with its colours multiplied by their
// alpha at 8 bits, which loses them wherever the picture is nearly transparent, or drops the alpha
// of a grey one; the Dib keeps them apart. 1 when read (or, without `image`, when the file is such a
// TIFF), 0 when the file is another kind of TIFF, which the picture reader reads as it is, or an
// error.
int ReadStraightTiff(const std::string& path, QImage* image) {
    const int fd = OpenFileForReading(path);
    if (fd < 0) return kErrorRead;
    TIFF* tif = TIFFFdOpen(fd, path.c_str(), "rm");
    if (!tif) {
        ::close(fd);
        return 0;
    }
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, format = 0, orientation = 0, extras = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    const bool has_photometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) == 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extras, &extra);
    const bool rgb = has_photometric && photometric == PHOTOMETRIC_RGB && samples == 4;
    const bool grey = has_photometric && photometric == PHOTOMETRIC_MINISBLACK && samples == 2;
    const bool ours = (rgb || grey) && bits == 8 && planar == PLANARCONFIG_CONTIG && format == SAMPLEFORMAT_UINT &&
                      orientation == ORIENTATION_TOPLEFT && extras == 1 && extra && extra[0] == EXTRASAMPLE_UNASSALPHA &&
                      width > 0 && height > 0;
    int result = ours && !image ? 1 : 0;
    if (ours && image) {
        QImage straight(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
        result = straight.isNull() ? kErrorNoMemory : 1;
        // Stored in rows, or in tiles of `tile_width` by `tile_height` pixels.
        const bool tiled = TIFFIsTiled(tif) != 0;
        std::uint32_t tile_width = width, tile_height = 1;
        if (tiled) {
            TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_width);
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_height);
        }
        const std::size_t size = static_cast<std::size_t>(tiled ? TIFFTileSize(tif) : TIFFScanlineSize(tif));
        std::vector<std::uint8_t> block(size);
        if (tile_width == 0 || tile_height == 0 || size < std::size_t{tile_width} * tile_height * samples)
            result = kErrorFormat;
        for (std::uint32_t y0 = 0; result == 1 && y0 < height; y0 += tile_height) {
            for (std::uint32_t x0 = 0; result == 1 && x0 < width; x0 += tile_width) {
                const bool read = tiled ? TIFFReadTile(tif, block.data(), x0, y0, 0, 0) >= 0
                                        : TIFFReadScanline(tif, block.data(), y0, 0) >= 0;
                if (!read) {
                    result = kErrorFormat;
                    break;
                }
                for (std::uint32_t y = y0; y < std::min(height, y0 + tile_height); ++y) {
                    auto* to = reinterpret_cast<QRgb*>(straight.scanLine(static_cast<int>(y)));
                    const std::uint8_t* from = block.data() + std::size_t{y - y0} * tile_width * samples;
                    for (std::uint32_t x = x0; x < std::min(width, x0 + tile_width); ++x, from += samples)
                        to[x] = rgb ? qRgba(from[0], from[1], from[2], from[3])
                                    : qRgba(from[0], from[0], from[0], from[1]);
                }
            }
        }
        if (result == 1) *image = std::move(straight);
    }
    TIFFClose(tif);
    return result;
}

// Reads the picture; with `fit`, a JPEG may come at a size between its own and that one.
int Read(const std::string& path, QImage* image, QSize fit = QSize()) {
    if (!std::filesystem::exists(path)) return kErrorNotFound;
    if (const OwnKind kind = KindOf(path); kind != OwnKind::kNone) return ReadOwn(kind, path, image, nullptr);
    NamedFile file(path);
    QImageReader reader;
    if (!OpenPicture(path, file, reader)) return kErrorRead;
    reader.setAutoTransform(true);
    const QSize size = PictureSize(reader);
    if (size.isValid() && static_cast<std::int64_t>(size.width()) * size.height() > kMaxPixels) return kErrorNoMemory;
    const bool jpeg = IsJpeg(reader);
    if (jpeg && !JpegIsWhole(path)) return kErrorFormat;
    const QSize stored = reader.size();
    if (jpeg && fit.isValid() && stored.isValid() && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        const bool turned = (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
        if (const QSize reduced = ReducedSize(stored, fit, turned); reduced != stored) reader.setScaledSize(reduced);
    }
    if (reader.format() == "tiff")
        if (const int result = ReadStraightTiff(path, image); result != 0) return std::min(result, 0);
    MakeRoomFor(reader, stored);
    if (!reader.read(image)) return ReadError(reader);
    return 0;
}

void PutBig32(QByteArray& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Targa, uncompressed true colour, bottom row first.
QByteArray EncodeTga(const Dib& dib) {
    QByteArray out(18, '\0');
    out[2] = 2;
    out[12] = static_cast<char>(dib.Width() & 0xFF);
    out[13] = static_cast<char>(dib.Width() >> 8);
    out[14] = static_cast<char>(dib.Height() & 0xFF);
    out[15] = static_cast<char>(dib.Height() >> 8);
    out[16] = 24;
    for (int y = dib.Height() - 1; y >= 0; --y)
        out.append(reinterpret_cast<const char*>(dib.RowAddress(y)), dib.Width() * 3);
    // The version 2 footer: no extension or developer area.
    out.append(QByteArray(8, '\0'));
    out.append("TRUEVISION-XFILE.", 17);
    out.append('\0');
    return out;
}

// Sun raster, standard type, 24 bits blue-green-red, rows padded to 16 bits.
QByteArray EncodeRas(const Dib& dib) {
    const int row = dib.Width() * 3;
    const int padded = (row + 1) & ~1;
    QByteArray out;
    PutBig32(out, 0x59A66A95);
    PutBig32(out, static_cast<std::uint32_t>(dib.Width()));
    PutBig32(out, static_cast<std::uint32_t>(dib.Height()));
    PutBig32(out, 24);
    PutBig32(out, static_cast<std::uint32_t>(padded * dib.Height()));
    PutBig32(out, 1);
    PutBig32(out, 0);
    PutBig32(out, 0);
    for (int y = 0; y < dib.Height(); ++y) {
        out.append(reinterpret_cast<const char*>(dib.RowAddress(y)), row);
        if (padded != row) out.append('\0');
    }
    return out;
}

const char* QtFormat(int format) {
    switch (format) {
        case kFormatBmp: return "bmp";
        case kFormatJpg: return "jpeg";
        case kFormatPng: return "png";
        case kFormatTif: return "tiff";
        case kFormatPpm: return "ppm";
        case kFormatXpm: return "xpm";
        default: return nullptr;
    }
}

}  // namespace

bool CanSave(int format) { return format == kFormatTga || format == kFormatRas || QtFormat(format) != nullptr; }

int FileInfo(const std::string& path, PictureInfo* info) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return kErrorNotFound;
    if (const OwnKind kind = KindOf(path); kind != OwnKind::kNone) {
        *info = PictureInfo{};
        if (const int result = ReadOwn(kind, path, nullptr, info); result < 0) return result;
        info->format = kind == OwnKind::kBmp ? kFormatBmp : kFormatTga;
        info->size_on_disk = static_cast<std::int64_t>(std::filesystem::file_size(path, error));
        info->size_in_memory = static_cast<std::int64_t>(DibRowBytes(info->width, info->bits_per_pixel)) * info->height;
        info->view_perspective = 1;
        return 0;
    }
    NamedFile file(path);
    QImageReader reader;
    if (!OpenPicture(path, file, reader)) return kErrorRead;
    reader.setAutoTransform(true);
    if (!reader.canRead()) return ReadError(reader);
    const QSize size = PictureSize(reader);
    if (!size.isValid()) return kErrorFormat;
    const QByteArray name = reader.format();
    QImage::Format format = reader.imageFormat();
    bool alpha = format != QImage::Format_Invalid && QImage(1, 1, format).hasAlphaChannel();
    if (name == "tiff" && ReadStraightTiff(path, nullptr) == 1) alpha = true;
    // A palette may carry transparency; only the picture itself tells. A picture too large to hold
    // even without alpha is told by its size alone, before its pixels are decoded.
    const bool too_large =
        static_cast<std::int64_t>(DibRowBytes(size.width(), 24)) * size.height() > kLargestDescribedByDecoding;
    if ((format == QImage::Format_Invalid || format <= QImage::Format_Indexed8) && !too_large) {
        MakeRoomFor(reader, reader.size());
        QImage image;
        if (!reader.read(&image)) return ReadError(reader);
        alpha = image.hasAlphaChannel();
    }
    info->format = FormatCode(name);
    info->width = size.width();
    info->height = size.height();
    info->bits_per_pixel = alpha ? 32 : 24;
    info->size_on_disk = static_cast<std::int64_t>(std::filesystem::file_size(path, error));
    info->size_in_memory = static_cast<std::int64_t>(DibRowBytes(size.width(), info->bits_per_pixel)) * size.height();
    info->compression = name.toStdString();
    info->view_perspective = 1;
    info->flags = (alpha ? kInfoHasAlpha : 0) | (reader.imageCount() > 1 ? kInfoSecondLoad : 0);
    return 0;
}

int Decode(const std::string& path) {
    // Every coded block of a JPEG is read at its smallest size as well.
    QImage image;
    return Read(path, &image, QSize(1, 1));
}

int LoadBitmap(const std::string& path, int bits, HGLOBAL* packed) {
    QImage image;
    if (const int result = Read(path, &image); result < 0) return result;
    Dib dib;
    if (const int result = ToDib(image, bits, &dib); result < 0) return result;
    image = QImage();
    return ToGlobal(dib, packed);
}

int LoadSecond(const std::string& path, HGLOBAL* packed) { return LoadBitmap(path, 0, packed); }

int LoadBitmapResize(const std::string& path, int width, int height, int bits, int resize_flags, HGLOBAL* packed) {
    if (width <= 0 || height <= 0) return kErrorFormat;
    QImage image;
    if (const int result = Read(path, &image, QSize(width, height)); result < 0) return result;
    Dib full;
    if (const int result = ToDib(image, bits == 8 ? 24 : bits, &full); result < 0) return result;
    image = QImage();
    Dib sized;
    if (!sized.Create(width, height, full.BitCount())) return kErrorNoMemory;
    const int mode = resize_flags == kResizeNearest ? 0 : resize_flags == kResizeBicubic ? 4 : 2;
    DibScale job(&sized, &full, mode);
    sized.SetHasAlpha(full.HasAlpha());
    if (bits == 8) {
        Dib grey;
        if (!grey.MapToGreyScale(&sized)) return kErrorNoMemory;
        return ToGlobal(grey, packed);
    }
    return ToGlobal(sized, packed);
}

int SaveBitmap(const std::string& path, const BITMAPINFO* info, const BYTE* bits, int format, int quality,
               bool keep_alpha) {
    if (!info || !bits) return kErrorFormat;
    if (!CanSave(format)) return kErrorFormat;
    Dib source(const_cast<BITMAPINFO*>(info), const_cast<BYTE*>(bits));
    QByteArray encoded;
    if (format == kFormatTga || format == kFormatRas) {
        Dib rgb;
        if (!rgb.Create(source.Width(), source.Height(), 24) || !rgb.Copy(&source, nullptr, nullptr, true)) return kErrorFormat;
        encoded = format == kFormatTga ? EncodeTga(rgb) : EncodeRas(rgb);
    } else {
        Dib argb;
        if (!argb.Create(source.Width(), source.Height(), 32)) return kErrorNoMemory;
        if (source.BitCount() == 32) {
            argb.Copy(&source);
        } else {
            argb.Set(0xFF000000);
            if (!argb.Copy(&source, nullptr, nullptr, true)) return kErrorFormat;
        }
        const bool alpha = source.BitCount() == 32 && (source.HasAlpha() || keep_alpha);
        QImage image(argb.Width(), argb.Height(), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < argb.Height(); ++y)
            std::memcpy(image.scanLine(y), argb.RowAddress(y), static_cast<std::size_t>(argb.Width()) * 4);
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, QtFormat(format));
        if (format == kFormatJpg) writer.setQuality(100 - (std::clamp(quality, 2, 255) - 2) * 100 / 253);
        if (!writer.write(image)) return kErrorFormat;
    }
    AtomicFile file(path);
    if (!file.IsReady()) return kErrorRead;
    try {
        file.Write(encoded.constData(), static_cast<uint32_t>(encoded.size()));
    } catch (const CFileException&) {
        file.Discard();
        return kErrorRead;
    }
    return file.Commit() ? 0 : kErrorRead;
}

}  // namespace fw::imaging
