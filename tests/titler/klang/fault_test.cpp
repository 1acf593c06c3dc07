/*
 * Checks the message made from a fault's code and addresses, and how far the frame stack is cut
 * back after a fault. The unwinding test builds its own frames on top of the base frame and ends
 * with all of them gone.
 */
#include "titler/klang/fault.h"

#include <gtest/gtest.h>

#include "titler/klang/frame.h"

namespace fw::titler {
namespace {

TEST(Faults, NameTheFaultAndItsAddresses) {
    // The third field selects the wording, 1 for writing and 0 for reading, and the fourth is the
    // location. Addresses are padded to eight hex digits.
    EXPECT_EQ(FaultText({kFaultAccessViolation, 0x401000, 1, 0}),
              "Access violation at 0x00401000 writing location 0x00000000");
    EXPECT_EQ(FaultText({kFaultAccessViolation, 0x10, 0, 0xABC}), "Access violation at 0x00000010 reading location 0x00000ABC");
    EXPECT_EQ(FaultText({0xC0000094u, 0x1234, 0, 0}), "Integer divide by zero at 0x00001234");
    EXPECT_EQ(FaultText({0x12345678u, 0xFF, 0, 0}), "Undefined exception at 0x000000FF");
}

TEST(Faults, UnwindingStopsPastAnErrorBoundary) {
    KFRAME* outer = k_push_frame();
    KFRAME* boundary = k_push_frame();
    boundary->flags |= kFrameErrorBoundary;
    k_push_frame();
    k_push_frame()->flags |= kFrameStop;
    outer->flags |= kFrameStop;
    // Removes the two inner frames and the boundary itself, then clears the stop flag of the frame
    // it ends on. The second call meets no boundary and goes down to the base frame.
    UnwindFrames();
    EXPECT_EQ(k_current_frame(), outer);
    EXPECT_FALSE(outer->flags & kFrameStop);
    UnwindFrames();
    EXPECT_EQ(k_current_frame(), k_base_frame());
}

}  // namespace
}  // namespace fw::titler
