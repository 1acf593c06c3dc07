/*
 * Runs commands that reach outside the interpreter: undo and redo, the heap dump, the tone and the
 * program's version. Scripts go through the safe executor, which hands back errors as text. The
 * undo store is installed through a global pointer, so a test that sets one has to clear it again.
 */
#include "titler/klang/host_commands.h"

#include <gtest/gtest.h>

#include "platform/multimedia/sound_output.h"
#include "platform/system/clock.h"
#include "platform/system/version.h"
#include "titler/klang/frame.h"
#include "titler/klang/kerror.h"
#include "k_test_support.h"
#include "titler/klang/sysvar.h"

namespace fw::titler {
namespace {

struct CountingStore final : testing::LoggingUndoStore {
    int undone = 0, redone = 0;
    void Undo() override { ++undone; }
    void Redo() override { ++redone; }
};

std::string Outcome(const char* text) {
    k_register_builtins();
    std::string error;
    KVAL result = k_execute_safe(text, error);
    if (!error.empty())
        return "error: " + error;
    return k_text(&result) ? k_text(&result) : "<undefined>";
}

TEST(HostCommands, ReachTheUndoStoreWhenThereIsOne) {
    // Without a store both commands do nothing and raise no error, so the script goes on to its
    // last line.
    EXPECT_EQ(Outcome("undo\nredo\n1"), "1");
    CountingStore store;
    SetUndoStore(&store);
    Outcome("undo\nundo\nredo");
    // The store is a local variable; the pointer is cleared before it goes out of scope.
    SetUndoStore(nullptr);
    EXPECT_EQ(store.undone, 2);
    EXPECT_EQ(store.redone, 1);
    EXPECT_EQ(Outcome("heapdump"), "0");
}

TEST(HostCommands, BeepReturnsWhenTheToneHasEnded) {
    // Keeps the sound card out of it, so the test does not depend on the machine's hardware.
    SoundOutput::SetCardAllowed(false);
    const std::uint64_t start = Clock::TickMs64();
    EXPECT_EQ(Outcome("beep 440 40\n7"), "7");
    // The second number of `beep` is the length in milliseconds. The statement after it may run
    // only when that time has passed.
    EXPECT_GE(Clock::TickMs64() - start, 40u);
}

TEST(HostCommands, VersionIsTheProgramsFileVersion) {
    k_register_builtins();
    KVAL first, second;
    k_get_sysvar(sysvar_lookup("@version", 0), &first);
    // The variable is read twice, to show that a second read gives the same text and leaves the
    // first value intact.
    k_get_sysvar(sysvar_lookup("@version", 0), &second);
    EXPECT_EQ(std::string(k_string_data(&first)), ProgramVersion().Item("FileVersion"));
    EXPECT_FALSE(std::string(k_string_data(&first)).empty());
    EXPECT_EQ(k_string_data(&first), GetSoftwareVersion());
    EXPECT_EQ(std::string(k_string_data(&second)), std::string(k_string_data(&first)));
}

}  // namespace
}  // namespace fw::titler
