/*
 * Turns a Targa file held in memory into 0xAARRGGBB pixels, top row first and left to right.
 * ParseHeader validates the fixed header and, where a footer is present, fetches the alpha type
 * from the extension area. Decode works from that Header: it reads the colour map, checks the data
 * length before allocating, expands raw or run-length pixels and settles last whether the alpha is
 * real. Refusals return false through Fail, while a read past the end throws FormatError, which
 * DecodeTargaImage turns into a refusal too.
 */
#include "common/bitmap/targa_file.h"

#include <algorithm>
#include <cstring>

#include "platform/object/byte_reader.h"

namespace fw {

namespace {

constexpr std::size_t kHeaderSize = 18;
constexpr std::size_t kFooterSize = 26;
constexpr std::size_t kOriginSize = 4;
constexpr char kSignature[] = "TRUEVISION-XFILE.";
// The extension area's attributes type: what the alpha bits hold.
constexpr std::size_t kExtensionSize = 495;
constexpr std::size_t kAttributesAt = 494;
constexpr int kAttributesAlpha = 3;
constexpr int kAttributesPremultiplied = 4;

enum Kind { kColourMapped = 1, kTrueColour = 2, kGrey = 3 };
// Added to a kind for its packed form: type 10 is 2 | 8, true colour in run-length packets, and
// Kind() masks it back to 2.
constexpr int kRunLength = 8;
// Pixels in one run-length packet at most.
constexpr std::size_t kMaxRun = 128;

struct Header {
    int id_length = 0;
    int map_type = 0;
    int type = 0;
    int map_first = 0;
    int map_length = 0;
    int map_bits = 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    int alpha_bits = 0;
    bool right_to_left = false;
    bool top_down = false;
    // What the extension area says of the alpha bits: -1 when there is none to say.
    int attributes = -1;

    int Kind() const { return type & 7; }
    bool RunLength() const { return (type & kRunLength) != 0; }
    // A true-colour file may carry a map as well, which has to be stepped over. Entry depths round
    // up to whole bytes: 256 entries of 15 bits take 512 bytes, of 24 bits 768.
    std::size_t MapBytes() const {
        return map_type == 1 ? std::size_t(map_length) * ((map_bits + 7) / 8) : 0;
    }
    std::size_t DataAt() const { return kHeaderSize + id_length + MapBytes(); }
};

// Returns false so that a caller can refuse in one statement; why may be null, as when only the
// size is asked for.
bool Fail(std::string* why, const char* text) {
    if (why)
        *why = text;
    return false;
}

// The signature follows two 4-byte offsets and is compared with its closing zero: 8 + 18 makes the
// 26 bytes. The size test keeps the footer from overlapping the header.
bool HasFooter(std::span<const std::uint8_t> d) {
    return d.size() >= kHeaderSize + kFooterSize &&
           std::memcmp(d.data() + d.size() - kFooterSize + 8, kSignature, sizeof kSignature) == 0;
}

bool ParseHeader(std::span<const std::uint8_t> d, Header* h, std::string* why) {
    if (d.size() < kHeaderSize)
        return Fail(why, "the file is shorter than a Targa header");
    ByteReader in(d);
    h->id_length = in.U8();
    h->map_type = in.U8();
    h->type = in.U8();
    h->map_first = in.U16();
    h->map_length = in.U16();
    h->map_bits = in.U8();
    in.Skip(kOriginSize);
    h->width = in.U16();
    h->height = in.U16();
    h->depth = in.U8();
    // A descriptor of 0x28, for example, means eight alpha bits and rows stored from the top.
    const std::uint8_t descriptor = in.U8();
    h->alpha_bits = descriptor & 0x0F;
    h->right_to_left = (descriptor & 0x10) != 0;
    h->top_down = (descriptor & 0x20) != 0;
    if (h->map_type > 1)
        return Fail(why, "its colour map is of no known kind");
    switch (h->type) {
        case kColourMapped:
        case kColourMapped | kRunLength:
            if (h->map_type != 1 || h->map_length == 0)
                return Fail(why, "its colours refer to a map it does not hold");
            if (h->depth != 8 && h->depth != 16)
                return Fail(why, "its colour indices are neither 8 nor 16 bits");
            break;
        case kTrueColour:
        case kTrueColour | kRunLength:
            if (h->depth != 15 && h->depth != 16 && h->depth != 24 && h->depth != 32)
                return Fail(why, "its pixels are of a depth Targa does not have");
            break;
        case kGrey:
        case kGrey | kRunLength:
            if (h->depth != 8 && h->depth != 16)
                return Fail(why, "its grey pixels are neither 8 nor 16 bits");
            break;
        default:
            return Fail(why, "its picture type is none of the raw or run-length ones");
    }
    // Checked even when the pixels do not use the map, since its size decides where they begin.
    if (h->map_type == 1 && h->map_bits != 15 && h->map_bits != 16 && h->map_bits != 24 && h->map_bits != 32)
        return Fail(why, "its colour map's entries are of a depth Targa does not have");
    if (h->width == 0 || h->height == 0)
        return Fail(why, "its picture has no pixels");
    // Widened first, because two 16-bit sides can multiply to more than an int holds.
    if (std::uint64_t(h->width) * std::uint64_t(h->height) > kMaxTargaPixels)
        return Fail(why, "its picture is too large");
    if (h->DataAt() > d.size())
        return Fail(why, "the file ends inside its header");
    if (HasFooter(d)) {
        ByteReader footer(d.subspan(d.size() - kFooterSize));
        // An offset of 0 means no extension area; it fails the next test, as DataAt() is at least
        // 18.
        const std::uint32_t extension = footer.U32();
        // An extension area out of place is passed over: the picture is read without it.
        if (extension >= h->DataAt() && extension <= d.size() - kFooterSize) {
            ByteReader area(d.subspan(extension, d.size() - kFooterSize - extension));
            // The area begins with its own size. The length test guarantees that byte 494, its
            // last, can be read.
            if (area.Size() >= kExtensionSize && area.U16() == kExtensionSize) {
                area.Seek(kAttributesAt);
                h->attributes = area.U8();
            }
        }
    }
    return true;
}

// Whether the stored alpha bits are to be taken as alpha: where the extension area tells, as it
// says; else when the descriptor counts any, and always for 32 bits, whose writers often count none.
bool AlphaMeant(const Header& h, int bits) {
    // The extension area overrules the depth: any other type there means no alpha, even for 32-bit
    // pixels.
    if (h.attributes >= 0)
        return h.attributes == kAttributesAlpha || h.attributes == kAttributesPremultiplied;
    if (bits == 32)
        return true;
    if (bits == 16)
        return h.alpha_bits > 0;
    return false;
}

// One stored value of `bits` (15, 16, 24 or 32) as 0xAARRGGBB; 16 bits carry one alpha bit.
std::uint32_t Colour(std::span<const std::uint8_t> p, int bits, bool alpha) {
    if (bits == 15 || bits == 16) {
        const unsigned v = unsigned(p[0]) | unsigned(p[1]) << 8;
        // Repeats the top bits at the bottom so the range ends at full white: 31 becomes 255, 16
        // becomes 132, 0 stays 0.
        const auto five = [](unsigned c) { return (c << 3) | (c >> 2); };
        const std::uint32_t a = alpha ? ((v & 0x8000) ? 0xFF : 0) : 0xFF;
        return a << 24 | five((v >> 10) & 0x1F) << 16 | five((v >> 5) & 0x1F) << 8 | five(v & 0x1F);
    }
    // Bytes are stored blue, green, red, then alpha.
    const std::uint32_t a = bits == 32 && alpha ? p[3] : 0xFF;
    return a << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

}  // namespace

// Targa has no mark at its start, so a footer or a plausible header is enough. True does not
// promise that the picture decodes.
bool LooksLikeTarga(std::span<const std::uint8_t> data) {
    Header h;
    return HasFooter(data) || ParseHeader(data, &h, nullptr);
}

bool ReadTargaSize(std::span<const std::uint8_t> data, int* width, int* height, bool* has_alpha) {
    Header h;
    if (!ParseHeader(data, &h, nullptr))
        return false;
    if (width)
        *width = h.width;
    if (height)
        *height = h.height;
    // An indexed picture takes its alpha from the map's entries, so their depth counts and not
    // that of the indices. The answer rests on the header alone; Decode may still find the alpha
    // unused and report none.
    const int bits = h.Kind() == kColourMapped ? h.map_bits : h.depth;
    if (has_alpha)
        *has_alpha = h.Kind() == kGrey ? h.depth == 16 : AlphaMeant(h, bits);
    return true;
}

namespace {

// Throws FormatError where the data end before what the header promises.
bool Decode(std::span<const std::uint8_t> d, TargaImage* image, std::string* why) {
    Header h;
    if (!ParseHeader(d, &h, why))
        return false;
    const int bytes = (h.depth + 7) / 8;
    const int kind = h.Kind();

    ByteReader in(d);
    // The colour map, as colours.
    std::vector<std::uint32_t> map;
    const int map_bits = h.map_bits;
    const bool map_alpha = h.map_type == 1 && AlphaMeant(h, map_bits);
    in.Seek(kHeaderSize + h.id_length);
    if (kind == kColourMapped) {
        const std::size_t entry = (map_bits + 7) / 8;
        map.resize(std::size_t(h.map_length));
        for (std::uint32_t& colour : map)
            colour = Colour(in.Bytes(entry), map_bits, map_alpha);
    }
    const bool pixel_alpha = kind == kColourMapped ? map_alpha
                             : kind == kGrey       ? h.depth == 16
                                                   : AlphaMeant(h, h.depth);

    // Set inside to_colour, which has no way to stop the loops, and tested once they end: one bad
    // index refuses the whole picture.
    bool index_past_map = false;
    const auto to_colour = [&](std::span<const std::uint8_t> p) -> std::uint32_t {
        switch (kind) {
            case kColourMapped: {
                // The map may start at a number above 0. With map_first 16, a stored 20 reads
                // map[4], while a stored 10 gives -6 and is out of range.
                const int index = (h.depth == 8 ? int(p[0]) : int(p[0] | p[1] << 8)) - h.map_first;
                if (index < 0 || index >= h.map_length) {
                    index_past_map = true;
                    return 0;
                }
                return map[std::size_t(index)];
            }
            case kGrey: {
                const std::uint32_t a = h.depth == 16 ? p[1] : 0xFF;
                // The multiplication copies the grey into all three colours: 0x80 becomes
                // 0x808080.
                return a << 24 | std::uint32_t(p[0]) * 0x010101u;
            }
            default:
                return Colour(p, h.depth, pixel_alpha);
        }
    };

    const std::size_t total = std::size_t(h.width) * h.height;
    in.Seek(h.DataAt());
    // Refused before the picture's memory is taken: a raw picture needs all its pixels, a run-length
    // one at least a packet for every run of them.
    const std::size_t least = h.RunLength() ? (total + kMaxRun - 1) / kMaxRun * (1 + bytes) : total * bytes;
    // For 300 pixels of 24 bits, a raw picture needs 900 bytes; a run-length one needs at least
    // three packets of 4 bytes, so 12.
    if (in.Remaining() < least)
        return Fail(why, "the file ends before its last pixel");
    // The image is written from here on, so its contents count only when the answer is true.
    image->width = h.width;
    image->height = h.height;
    image->pixels.assign(total, 0);
    // Maps the n-th pixel in file order to its place. In a 4 by 3 picture stored bottom-up, n = 1
    // is stored row 0, column 1, and lands in row 2, at index 9.
    const auto place = [&](std::size_t n, std::uint32_t colour) {
        const int stored_row = int(n / std::size_t(h.width)), stored_column = int(n % std::size_t(h.width));
        const int row = h.top_down ? stored_row : h.height - 1 - stored_row;
        const int column = h.right_to_left ? h.width - 1 - stored_column : stored_column;
        image->pixels[std::size_t(row) * h.width + column] = colour;
    };

    if (!h.RunLength()) {
        for (std::size_t n = 0; n < total; ++n)
            place(n, to_colour(in.Bytes(bytes)));
    } else {
        // Packets may run on from one row into the next, as older writers make them.
        for (std::size_t n = 0; n < total;) {
            const unsigned packet = in.U8();
            // The low seven bits hold the count less one: 0x83 repeats one value four times, 0x03
            // is followed by four values. Cutting the count to what is left keeps an overlong last
            // packet inside the pixels.
            const std::size_t count = std::min<std::size_t>((packet & 0x7F) + 1, total - n);
            if (packet & 0x80) {
                const std::uint32_t colour = to_colour(in.Bytes(bytes));
                for (std::size_t k = 0; k < count; ++k)
                    place(n++, colour);
            } else {
                for (std::size_t k = 0; k < count; ++k)
                    place(n++, to_colour(in.Bytes(bytes)));
            }
        }
    }
    if (index_past_map)
        return Fail(why, "a colour index lies past its colour map");

    image->has_alpha = pixel_alpha;
    if (pixel_alpha) {
        // Alpha bits all clear over colours are a picture written without its alpha: it is opaque.
        // Only a picture of nothing but zeros is wholly transparent.
        const auto& pixels = image->pixels;
        const bool clear =
            std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p >> 24) == 0; });
        const bool empty = std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p == 0; });
        const bool opaque =
            std::all_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p >> 24) == 0xFF; });
        // For an already opaque picture only the flag changes; for the cleared one the OR makes
        // the colours visible.
        if ((clear && !empty) || opaque) {
            for (std::uint32_t& p : image->pixels)
                p |= 0xFF000000u;
            image->has_alpha = false;
        } else if (h.attributes == kAttributesPremultiplied) {
            for (std::uint32_t& p : image->pixels) {
                const std::uint32_t a = p >> 24;
                // Zero would divide by zero below, and at 255 the colours are the same either way.
                if (a == 0 || a == 0xFF)
                    continue;
                // Undoes the premultiplication, rounding to nearest: 64 at alpha 128 gives (16320
                // + 64) / 128 = 128. The limit catches a colour stored larger than its alpha,
                // which would pass 255.
                const auto straight = [a](std::uint32_t c) {
                    return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
                };
                p = a << 24 | straight((p >> 16) & 0xFF) << 16 | straight((p >> 8) & 0xFF) << 8 |
                    straight(p & 0xFF);
            }
        }
    }
    return true;
}

}  // namespace

bool DecodeTargaImage(std::span<const std::uint8_t> data, TargaImage* image, std::string* why) {
    // The length test in Decode is only a lower bound for run-length data, so a stream can still
    // run out in the middle of a packet.
    try {
        return Decode(data, image, why);
    } catch (const FormatError&) {
        return Fail(why, "the file ends before its last pixel");
    }
}

}  // namespace fw
