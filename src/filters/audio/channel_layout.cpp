/*
 * Turns a pair of channel layout codes into a matrix of integer coefficients and applies it to
 * interleaved 16-bit frames. Build names the channels of both codes, looks up a text formula for
 * the pair and parses it into cells through SetCell; Mix then uses nothing but those cells.
 * Channels are matched by name, and a name's place in its list is also its slot in the frame. LFE
 * is split off before the lookup and handled apart.
 */
#include "filters/audio/channel_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <string_view>

namespace fw::audioconv {
namespace {

// MixlaneInit returns Build's result unchanged, so these values must stay equal to the codes in
// audio_converter.h.
constexpr int32_t kNoMemory = static_cast<int32_t>(0xA2008001u);
constexpr int32_t kNoCells = static_cast<int32_t>(0xA2008007u);

// Channel names in buffer order (fronts, centre, LFE, surrounds); empty for codes outside the table.
std::vector<std::string_view> ChannelsOf(uint32_t code) {
    switch (code) {
    // The dual-mono selections are still buffers of two channels; which of them is heard is
    // decided by the formulas alone.
    case 0: case 32: case 64: case 96: return {"Ch1", "Ch2"};
    case 1: return {"C"};
    case 2: return {"L", "R"};
    case 3: return {"L", "R", "C"};
    case 4: return {"L", "R", "S"};
    case 5: return {"L", "R", "C", "S"};
    case 6: return {"L", "R", "SL", "SR"};
    case 7: return {"L", "R", "C", "SL", "SR"};
    // From here a code is 128 plus its base code, with LFE placed before the surrounds. 128 itself
    // has no entry and so counts as unknown.
    case 129: return {"C", "LFE"};
    case 130: return {"L", "R", "LFE"};
    case 131: return {"L", "R", "C", "LFE"};
    case 132: return {"L", "R", "LFE", "S"};
    case 133: return {"L", "R", "C", "LFE", "S"};
    case 134: return {"L", "R", "LFE", "SL", "SR"};
    case 135: return {"L", "R", "C", "LFE", "SL", "SR"};
    default: return {};
    }
}

struct Entry {
    uint32_t in;
    // The terminator is needed because unused elements are zero, and 0 is itself a layout code
    // (dual mono): without -1 the padding would match it.
    std::array<int, 8> outs;  // output codes, -1 ends the list
    const char* formulas;     // "X = a Y + b Z; ..."
};

// The mixing table for codes without LFE. Channels not named in an entry stay silent or are dropped.
const Entry kTable[] = {
    {1, {2, 4, 6, -1}, "L = 0.7071 C; R = 0.7071 C"},
    {1, {3, 5, 7, -1}, "C = C"},
    {1, {0, 96, -1}, "Ch1 = 0.7071 C; Ch2 = 0.7071 C"},
    {1, {32, -1}, "Ch1 = C"},
    {1, {64, -1}, "Ch2 = C"},  // not fixed by the table above: the mirror of 1 to 32
    {2, {1, -1}, "C = 0.5 L + 0.5 R"},
    {2, {3, -1}, "L = L; R = R; C = 0.7071 L + 0.7071 R"},
    {2, {4, -1}, "L = L; R = R; S = 0.7071 L - 0.7071 R"},
    {2, {5, -1}, "L = L; R = R; C = 0.7071 L + 0.7071 R; S = 0.7071 L - 0.7071 R"},
    {2, {6, -1}, "L = L; R = R; SL = 0.7071 L - 0.7071 R; SR = -0.7071 L + 0.7071 R"},
    {2, {7, -1}, "L = L; R = R; C = 0.7071 L + 0.7071 R; SL = 0.7071 L - 0.7071 R; SR = -0.7071 L + 0.7071 R"},
    {2, {0, 96, -1}, "Ch1 = L; Ch2 = R"},
    {2, {32, -1}, "Ch1 = 0.5 L + 0.5 R"},
    {2, {64, -1}, "Ch2 = 0.5 L + 0.5 R"},
    {3, {1, -1}, "C = 0.5 L + 0.5 R + 0.2978 C"},
    {3, {2, 4, 6, -1}, "L = L + 0.7071 C; R = R + 0.7071 C"},
    {3, {5, 7, -1}, "L = L; R = R; C = C"},
    {3, {0, 96, -1}, "Ch1 = L + 0.7071 C; Ch2 = R + 0.7071 C"},
    {3, {32, -1}, "Ch1 = 0.5 L + 0.5 R + 0.2978 C"},
    {3, {64, -1}, "Ch2 = 0.5 L + 0.5 R + 0.2978 C"},
    {4, {1, -1}, "C = 0.5 L + 0.5 R + 0.25 S"},
    {4, {2, -1}, "L = L - 0.7071 S; R = R + 0.7071 S"},
    {4, {3, -1}, "L = L + 0.7071 S; R = R + 0.7071 S"},
    {4, {5, -1}, "L = L; R = R; S = S"},
    {4, {6, 7, -1}, "L = L; R = R; SL = 0.7071 S; SR = 0.7071 S"},
    {4, {0, 96, -1}, "Ch1 = L - 0.7071 S; Ch2 = R + 0.7071 S"},
    {4, {32, -1}, "Ch1 = 0.5 L + 0.5 R + 0.25 S"},
    {4, {64, -1}, "Ch2 = 0.5 L + 0.5 R + 0.25 S"},
    {5, {1, -1}, "C = 0.5 L + 0.5 R + 0.2978 C + 0.25 S"},
    {5, {2, -1}, "L = L + 0.7071 C - 0.7071 S; R = R + 0.7071 C + 0.7071 S"},
    {5, {3, -1}, "L = L + 0.7071 S; R = R + 0.7071 S; C = C"},
    {5, {4, -1}, "L = L + 0.7071 C; R = R + 0.7071 C; S = S"},
    {5, {6, -1}, "L = L + 0.7071 C; R = R + 0.7071 C; SL = 0.7071 S; SR = 0.7071 S"},
    {5, {7, -1}, "L = L; R = R; C = C; SL = 0.7071 S; SR = 0.7071 S"},
    {5, {0, 96, -1}, "Ch1 = L + 0.7071 C - 0.7071 S; Ch2 = R + 0.7071 C + 0.7071 S"},
    {5, {32, -1}, "Ch1 = 0.5 L + 0.5 R + 0.2978 C + 0.25 S"},
    {5, {64, -1}, "Ch2 = 0.5 L + 0.5 R + 0.2978 C + 0.25 S"},
    {6, {1, -1}, "C = 0.5 L + 0.5 R + 0.25 SL + 0.25 SR"},
    {6, {2, -1}, "L = L - 0.7071 SL - 0.7071 SR; R = R + 0.7071 SL + 0.7071 SR"},
    {6, {3, -1}, "L = L + 0.7071 SL; R = R + 0.7071 SR"},
    {6, {4, 5, -1}, "L = L; R = R; S = 0.7071 SL + 0.7071 SR"},
    {6, {7, -1}, "L = L; R = R; SL = SL; SR = SR"},
    {6, {0, 96, -1}, "Ch1 = L - 0.7071 SL - 0.7071 SR; Ch2 = R + 0.7071 SL + 0.7071 SR"},
    {6, {32, -1}, "Ch1 = 0.5 L + 0.5 R + 0.25 SL + 0.25 SR"},
    {6, {64, -1}, "Ch2 = 0.5 L + 0.5 R + 0.25 SL + 0.25 SR"},
    {7, {1, -1}, "C = 0.5 L + 0.5 R + 0.2978 C + 0.25 SL + 0.25 SR"},
    {7, {2, -1}, "L = L + 0.7071 C - 0.7071 SL - 0.7071 SR; R = R + 0.7071 C + 0.7071 SL + 0.7071 SR"},
    {7, {3, -1}, "L = L + 0.7071 SL; R = R + 0.7071 SR; C = C"},
    {7, {4, -1}, "L = L + 0.7071 C; R = R + 0.7071 C; S = 0.7071 SL + 0.7071 SR"},
    {7, {5, -1}, "L = L; R = R; C = C; S = 0.7071 SL + 0.7071 SR"},
    {7, {6, -1}, "L = L + 0.7071 C; R = R + 0.7071 C; SL = SL; SR = SR"},
    {7, {0, 96, -1}, "Ch1 = L + 0.7071 C - 0.7071 SL - 0.7071 SR; Ch2 = R + 0.7071 C + 0.7071 SL + 0.7071 SR"},
    {7, {32, -1}, "Ch1 = 0.5 L + 0.5 R + 0.2978 C + 0.25 SL + 0.25 SR"},
    {7, {64, -1}, "Ch2 = 0.5 L + 0.5 R + 0.2978 C + 0.25 SL + 0.25 SR"},
    {0, {1, -1}, "C = 0.5 Ch1 + 0.5 Ch2"},
    {0, {2, 3, 4, 5, 6, 7, -1}, "L = Ch1; R = Ch2"},
    {0, {32, 64, 96, -1}, "Ch1 = Ch1; Ch2 = Ch2"},
    {32, {1, 3, 5, 7, -1}, "C = Ch1"},
    {32, {2, 4, 6, -1}, "L = 0.5 Ch1; R = 0.5 Ch1"},
    {32, {64, -1}, "Ch2 = Ch1"},
    {32, {96, -1}, "Ch1 = 0.5 Ch1; Ch2 = 0.5 Ch1"},
    {32, {0, -1}, "Ch1 = Ch1; Ch2 = Ch2"},  // not fixed by the table above: both channels carried
    {64, {1, 3, 5, 7, -1}, "C = Ch2"},
    {64, {2, 4, 6, -1}, "L = 0.5 Ch2; R = 0.5 Ch2"},
    {64, {32, -1}, "Ch1 = Ch2"},
    {64, {96, -1}, "Ch1 = 0.5 Ch2; Ch2 = 0.5 Ch2"},
    {64, {0, -1}, "Ch1 = Ch1; Ch2 = Ch2"},  // as 32 to 0
    {96, {1, 3, 5, 7, -1}, "C = 0.5 Ch1 + 0.5 Ch2"},
    {96, {2, 4, 6, -1}, "L = 0.5 Ch1 + 0.5 Ch2; R = 0.5 Ch1 + 0.5 Ch2"},
    {96, {0, 32, 64, -1}, "Ch1 = 0.5 Ch1 + 0.5 Ch2; Ch2 = 0.5 Ch1 + 0.5 Ch2"},
};

// Gives null for a pair that the table does not hold; codes with LFE must be reduced to their base
// first.
const char* FindFormulas(uint32_t in, uint32_t out) {
    for (const Entry& e : kTable) {
        if (e.in != in) continue;
        for (int o : e.outs) {
            if (o < 0) break;
            if (uint32_t(o) == out) return e.formulas;
        }
    }
    return nullptr;
}

int IndexOf(const std::vector<std::string_view>& names, std::string_view name) {
    auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : int(it - names.begin());
}

// Tests a range, not the 128 bit, which 128 itself and an unset layout of 0xFFFFFFFF also carry
// although they have no LFE entry.
bool HasLfe(uint32_t code) { return code >= 129 && code <= 135; }

}  // namespace

// At least 1 for every code, so frame sizes derived from it are never zero.
int LayoutChannelCount(uint32_t code) {
    auto names = ChannelsOf(code);
    return names.empty() ? 1 : int(names.size());
}

int32_t MixMatrix::SetCell(int out_channel, int in_channel, double coefficient) {
    if (out_channel < 0 || in_channel < 0 || out_channel >= _rows || in_channel >= _cols ||
        _cells.size() < size_t(_rows) * _cols)
        return kNoMemory;
    // Rows are output channels. Truncation goes toward zero, so both signs get the same size:
    // 0.7071 x 1023 = 723.4 becomes 723, and -0.7071 becomes -723.
    _cells[size_t(out_channel) * _cols + in_channel] = int32_t(std::trunc(coefficient * 1023.0));
    return 0;
}

int32_t MixMatrix::Build(uint32_t in_code, uint32_t out_code) {
    const int rows = LayoutChannelCount(out_code);
    const int cols = LayoutChannelCount(in_code);
    const size_t cells = size_t(rows) * size_t(cols);
    if (cells == 0) return kNoCells;
    try {
        // Storage is kept from earlier builds. A smaller matrix sits packed at the front with its
        // own column count as stride, which is why just the first cells are cleared below.
        if (_cells.size() < cells) _cells.resize(cells);
    } catch (const std::bad_alloc&) {
        // With no rows SetCell refuses every cell and Mix writes nothing, so a failed build cannot
        // index past the storage.
        _rows = _cols = 0;
        return kNoMemory;
    }
    _rows = rows;
    _cols = cols;
    std::fill(_cells.begin(), _cells.begin() + ptrdiff_t(cells), 0);

    const auto in_names = ChannelsOf(in_code);
    const auto out_names = ChannelsOf(out_code);
    if (in_names.empty() || out_names.empty()) return 0;  // an unknown code mixes to silence

    int32_t result = 0;
    // A name that either layout lacks is skipped without an error.
    auto set = [&](std::string_view out_name, std::string_view in_name, double c) {
        const int o = IndexOf(out_names, out_name);
        const int i = IndexOf(in_names, in_name);
        if (o < 0 || i < 0) return;
        const int32_t r = SetCell(o, i, c);
        if (r != 0) result = r;
    };

    // Reduces both codes for the lookup: 135 becomes 7 and 130 becomes 2. LFE is carried when both
    // sides have it; otherwise it is dropped or stays silent.
    const uint32_t in_base = HasLfe(in_code) ? in_code - kLayoutLfe : in_code;
    const uint32_t out_base = HasLfe(out_code) ? out_code - kLayoutLfe : out_code;
    if (HasLfe(in_code) && HasLfe(out_code)) set("LFE", "LFE", 1.0);

    // For 130 to 135 this sets L, R and the LFE cell above. Without it the pair would use the
    // entry for 2 to 7, which derives a centre and surrounds as plain stereo does.
    if (in_code == 130 && out_code != 130 && LayoutChannelCount(out_base) >= 3) {
        // Stereo with LFE is carried as it is into bigger layouts: no centre or surround is derived.
        set("L", "L", 1.0);
        set("R", "R", 1.0);
        return result;
    }
    if (in_code == 129 && out_code == 64) {
        set("Ch2", "C", 1.0);
        return result;
    }
    // The codes differ by LFE alone, as 135 and 7 do, so the other channels are copied one to one.
    if (in_base == out_base) {
        for (std::string_view name : ChannelsOf(in_base)) set(name, name, 1.0);
        return result;
    }
    const char* formulas = FindFormulas(in_base, out_base);
    if (!formulas) return result;

    // Each formula reads "X = a Y + b Z", a missing coefficient meaning 1.
    std::istringstream all{std::string(formulas)};
    std::string formula;
    // In "L = L + 0.7071 C" the first two words give the output L. The next L is set with 1.0,
    // then 0.7071 is held until C arrives and gives the cell 723.
    while (std::getline(all, formula, ';')) {
        std::istringstream words(formula);
        std::string out_name, eq, word;
        words >> out_name >> eq;
        double sign = 1.0, coefficient = 1.0;
        while (words >> word) {
            if (word == "+") { sign = 1.0; continue; }
            if (word == "-") { sign = -1.0; continue; }
            char* end = nullptr;
            const double value = std::strtod(word.c_str(), &end);
            // A word is a coefficient when strtod uses all of it, and a channel name otherwise. A
            // sign written against the number, as in "SR = -0.7071 L", is taken by strtod itself.
            if (end != word.c_str() && *end == '\0') { coefficient = value; continue; }
            set(out_name, word, sign * coefficient);
            // Each term starts afresh, so a sign or factor does not leak into the next channel.
            sign = 1.0;
            coefficient = 1.0;
        }
    }
    return result;
}

// The buffers must not overlap: every output channel of a frame reads all of its input channels,
// and an earlier write would change them.
void MixMatrix::Mix(const int16_t* in, int16_t* out, uint32_t frames) const {
    for (uint32_t f = 0; f < frames; ++f, in += _cols, out += _rows) {
        for (int o = 0; o < _rows; ++o) {
            const int32_t* row = &_cells[size_t(o) * _cols];
            // 32 bits are enough: the heaviest row, 7 to 2, adds up to 1023 + 3 x 723 = 3192, and
            // 3192 x 32768 is about 105 million.
            int32_t sum = 0;
            for (int i = 0; i < _cols; ++i)
                if (row[i] != 0) sum += row[i] * in[i];
            // Dividing by the scale of SetCell makes a coefficient of 1 exact. With L and C both
            // at 30000, L + 0.7071 C gives 1746 x 30000 / 1023 = 51202, which is clamped to 32767.
            const int32_t q = sum / 1023;
            out[o] = int16_t(std::clamp<int32_t>(q, std::numeric_limits<int16_t>::min(),
                                                 std::numeric_limits<int16_t>::max()));
        }
    }
}

}  // namespace fw::audioconv
