#include "app/filters/audio/gain_table.h"

#include <cmath>

namespace fw {
namespace {

// The curve's anchors (knot index, level in tenths of a decibel); the knots between two anchors lie on
// the straight line between them, rounded to whole tenths.
struct Anchor {
    int knot;
    int level;
};
constexpr Anchor kAnchors[] = {
    {0, -1200}, {6, -1100},  {12, -1000}, {18, -900}, {34, -800}, {49, -700}, {65, -600}, {82, -500},
    {99, -400}, {126, -300}, {165, -200}, {236, -100}, {383, 0},  {385, 0},   {444, 50},  {510, 100},
    {512, 100},
};

}  // namespace

int GainTable::Knot(int index) {
    if (index <= 0)
        return kAnchors[0].level;
    for (size_t a = 1; a < std::size(kAnchors); ++a) {
        const Anchor& from = kAnchors[a - 1];
        const Anchor& to = kAnchors[a];
        if (index <= to.knot) {
            const double t = double(index - from.knot) / double(to.knot - from.knot);
            return int(std::lround(from.level + t * (to.level - from.level)));
        }
    }
    return kAnchors[std::size(kAnchors) - 1].level;
}

GainTable::GainTable() {
    for (int i = 0; i < kEntries; ++i) {
        const int k = i * 64 / 125, r = i * 64 % 125;
        double c = Knot(k);
        if (r != 0)
            c = Knot(k) + ((i * 64) * 0.008 - k) * (Knot(k + 1) - Knot(k));
        _gains[size_t(i)] = float(std::pow(10.0, c / 200.0));
    }
}

const GainTable& GainTable::Get() {
    static const GainTable table;
    return table;
}

float GainTable::Lookup(int value) const {
    if (value < 0)
        return _gains[0];
    if (value >= kEntries)
        return _gains[kEntries - 1];
    return _gains[size_t(value)];
}

}  // namespace fw
