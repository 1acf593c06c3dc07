#pragma once

#include <cstdint>

namespace fw::test {

// Numbers that look random but are the same on every run: tests that damage input or add noise
// fail the same way each time. Each value is the sequence's next state.
struct RepeatableRandom {
    explicit RepeatableRandom(uint32_t seed) : state(seed) {}
    uint32_t Next() { return state = state * 1664525u + 1013904223u; }
    // A byte from the state's top bits, the sequence's most random ones.
    uint8_t Byte() { return uint8_t(Next() >> 24); }
    uint32_t state;
};

}  // namespace fw::test
