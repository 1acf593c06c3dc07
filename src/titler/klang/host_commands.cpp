#include "titler/klang/host_commands.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/graph/formats.h"
#include "platform/multimedia/sound_output.h"
#include "platform/system/clock.h"
#include "platform/system/version.h"
#include "titler/klang/command_tables.h"
#include "titler/klang/perform.h"
#include "titler/klang/sysvar.h"

namespace fw::titler {
namespace {

UndoStore* g_undo_store = nullptr;

constexpr DWORD kToneRate = 22050;
constexpr double kToneLevel = 0.25 * 32767.0;
constexpr std::int32_t kMaxToneMs = 60000;

void GetVersion(KVAL* destination, SYSVAR*) { k_set_string(GetSoftwareVersion().c_str(), destination); }

constexpr ParamRecord kBeepParams[] = {
    {"frequency", nullptr, kTypeInt | kParConstantDefault, nullptr, nullptr, nullptr, 500, nullptr, 0, nullptr, 0},
    {"length", nullptr, kTypeInt | kParConstantDefault | kParLast, nullptr, nullptr, nullptr, 500, nullptr, 0, nullptr,
     0}};

}  // namespace

void SetUndoStore(UndoStore* store) { g_undo_store = store; }
UndoStore* GetUndoStore() { return g_undo_store; }

namespace khost {

void undo() {
    // Restoring a step may run commands of its own (closing a document that the step opened),
    // so it runs as the step's own work, not as calls made by this command.
    if (g_undo_store)
        k_run_outside_command([] { g_undo_store->Undo(); });
}

void redo() {
    // The step is replayed as it was first run, not as a call made by this command.
    if (g_undo_store)
        k_run_outside_command([] { g_undo_store->Redo(); });
}

void beep(std::int32_t frequency, std::int32_t length) {
    if (length <= 0)
        return;
    length = std::min(length, kMaxToneMs);
    const WAVEFORMATEX format = PcmWaveFormat(kToneRate, 16, 1);
    const auto frames = std::size_t(std::uint64_t(kToneRate) * std::uint64_t(length) / 1000u);
    std::vector<std::int16_t> tone(frames);
    const double step = 2.0 * std::numbers::pi * double(std::max(frequency, 0)) / double(kToneRate);
    for (std::size_t i = 0; i < frames; ++i)
        tone[i] = std::int16_t(std::lround(kToneLevel * std::sin(step * double(i))));
    auto output = SoundOutput::Open(format);
    if (!output || !output->Write(reinterpret_cast<const BYTE*>(tone.data()), tone.size() * sizeof tone[0])) {
        Clock::SleepMs(std::uint32_t(length));
        return;
    }
    // Returns when the tone has been heard, not merely queued.
    const std::uint64_t deadline = Clock::TickMs64() + std::uint64_t(length) + 1000;
    while (output->PlayedFrames() < frames && Clock::TickMs64() < deadline)
        Clock::SleepMs(5);
}

std::int32_t heapdump() { return 0; }

}  // namespace khost

const std::string& GetSoftwareVersion() {
    static const std::string version = ProgramVersion().Item("FileVersion");
    return version;
}

void InstallHostHandlers() {
    InstallHandler<&khost::undo>("undo");
    InstallHandler<&khost::redo>("redo");
    InstallHandler<&khost::beep>("beep", kBeepParams);
    InstallHandler<&khost::heapdump>("heapdump");
}

void InstallHostSysvars() { SetSysvarRoutines("version", GetVersion, nullptr); }

}  // namespace fw::titler
