/*
 * Turns macroblock values, DC differences and run/level pairs into bits by looking them up in the
 * decoder's tables, whose codes are strings of printed digits. The small tables are scanned on
 * each call, while the two coefficient tables are indexed once by run and level, on first use. A
 * lookup that finds nothing yields a Code of length 0: the local Put refuses it by throwing, and
 * the functions that return a Code hand it on to their caller.
 */
#include "disc/author/menu/mpeg2_codes.h"

#include <cstdlib>
#include <stdexcept>

#include "filters/videodecoder/vlc.h"

namespace fw::discmenu::codes {
namespace {

namespace vlc = videodecoder::vlc;

// Characters other than 0 and 1 are passed over, so "0000 11" gives bits 3 and length 6. The
// length is what preserves the leading zeros.
Code FromPrinted(std::string_view printed) {
    Code code;
    for (const char c : printed) {
        if (c == '0' || c == '1') {
            code.bits = code.bits << 1 | static_cast<uint32_t>(c - '0');
            ++code.length;
        }
    }
    return code;
}

Code FindValue(const videodecoder::VlcTable& table, int value) {
    for (const videodecoder::VlcCode& code : table.Codes()) {
        if (code.value == value) {
            return FromPrinted(code.bits);
        }
    }
    return {};
}

// The codes of one coefficient table by run and level.
struct CoefficientCodes {
    // Levels are indexed by magnitude, 0 to 40, since the sign is a separate bit. A pair that the
    // table lacks keeps length 0, which sends PutCoefficient to the escape.
    static constexpr int kRuns = 32, kLevels = 41;
    Code by_run_level[kRuns][kLevels];
    Code end_of_block;
    Code escape;

    explicit CoefficientCodes(const videodecoder::VlcTable& table) {
        for (const videodecoder::VlcCode& code : table.Codes()) {
            // The two markers are tested before the value is used as an array index.
            if (code.value == vlc::kEndOfBlock) {
                end_of_block = FromPrinted(code.bits);
            } else if (code.value == vlc::kEscape) {
                escape = FromPrinted(code.bits);
            } else if (code.value < kRuns && code.extra < kLevels) {
                by_run_level[code.value][code.extra] = FromPrinted(code.bits);
            }
        }
    }
};

const CoefficientCodes& TableZero() {
    static const CoefficientCodes codes(vlc::CoefficientsZero());
    return codes;
}
const CoefficientCodes& TableOne() {
    static const CoefficientCodes codes(vlc::CoefficientsOne());
    return codes;
}

void Put(BitWriter& out, const Code& code) {
    if (code.length == 0) {
        throw std::logic_error("no code for a value the encoder writes");
    }
    out.Put(code.length, code.bits);
}

}  // namespace

void PutAddressIncrement(BitWriter& out, int increment) {
    static const Code escape = FindValue(vlc::AddressIncrement(), vlc::kIncrementEscape);
    // An increment of 33 still has its own code; 70 becomes two escapes and the code for 4.
    while (increment > 33) {
        Put(out, escape);
        increment -= 33;
    }
    Put(out, FindValue(vlc::AddressIncrement(), increment));
}

Code MacroblockTypeI(int type_bits) {
    return FindValue(vlc::MacroblockTypeI(), type_bits);
}
Code MacroblockTypeP(int type_bits) {
    return FindValue(vlc::MacroblockTypeP(), type_bits);
}
Code CodedBlockPattern(int pattern) {
    return FindValue(vlc::CodedBlockPattern(), pattern);
}
Code MotionCode(int magnitude) {
    return FindValue(vlc::MotionCode(), magnitude);
}

void PutDcDifference(BitWriter& out, bool chroma, int difference) {
    const int magnitude = std::abs(difference);
    int size = 0;
    while ((1 << size) <= magnitude) {
        ++size;
    }
    Put(out, FindValue(chroma ? vlc::DcSizeChroma() : vlc::DcSizeLuma(), size));
    if (size > 0) {
        // A negative difference is stored with its top bit clear: -5 has size 3 and is written as
        // -5 + 7 = 2 (010), while +5 is written as 101.
        const int bits = difference > 0 ? difference : difference + (1 << size) - 1;
        out.Put(size, static_cast<uint32_t>(bits));
    }
}

void PutCoefficient(BitWriter& out, int run, int level, bool table_one, bool first) {
    const int magnitude = std::abs(level);
    const uint32_t sign = level < 0 ? 1 : 0;
    if (first && !table_one && run == 0 && magnitude == 1) {
        out.Put(2, 0b10 | sign);  // the first coefficient's short code
        return;
    }
    const CoefficientCodes& table = table_one ? TableOne() : TableZero();
    if (run < CoefficientCodes::kRuns && magnitude < CoefficientCodes::kLevels &&
        table.by_run_level[run][magnitude].length > 0) {
        Put(out, table.by_run_level[run][magnitude]);
        out.Put(1, sign);
        return;
    }
    Put(out, table.escape);
    out.Put(6, static_cast<uint32_t>(run));
    // Twelve bits of two's complement, so -50 goes out as 0xFCE and the sign needs no bit of its
    // own.
    out.Put(12, static_cast<uint32_t>(level) & 0xFFF);
}

void PutEndOfBlock(BitWriter& out, bool table_one) {
    Put(out, (table_one ? TableOne() : TableZero()).end_of_block);
}

}  // namespace fw::discmenu::codes
