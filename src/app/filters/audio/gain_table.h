#pragma once

// The volume curve of the key-frame lists: a volume value 0..999 to a linear amplitude factor. 750,
// the lists' default, is unity; 0 is -120 dB and 999 is +10 dB. Built once per process.

#include <array>

namespace fw {

class GainTable {
public:
    static constexpr int kEntries = 1000;
    static constexpr int kKnots = 513;

    static const GainTable& Get();

    // Values below 0 give entry 0, values of 1000 and more entry 999.
    float Lookup(int value) const;
    float operator[](int value) const { return Lookup(value); }
    // The level of knot `index` in tenths of a decibel.
    static int Knot(int index);

private:
    GainTable();
    std::array<float, kEntries> _gains{};
};

}  // namespace fw
