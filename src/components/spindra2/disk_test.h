#pragma once

// The disk test library ("Spindra2.dll"): it knows the machine's drives (its mounted volumes, each
// named by its mount point), measures how fast the selected one writes and reads a test file, and
// records both speeds, in kilobytes per second, in the current user's registry under
// kSpeedKey + "WriteSpeed" and kSpeedKey + "ReadSpeed", as DWORD values named by the drive.
//
// The test file never replaces a file: a name that already exists is not tested. A name without a
// folder lies in the selected drive's root folder. `size` is the most kilobytes the test writes (0
// asks for a short test of a few megabytes); the test also stops writing after a fraction of a
// second, so a fast drive is not filled to learn its speed. Speeds of a drive that was never tested,
// or whose test failed, read as 0.
//
// One selection and one result per process, guarded for calls from any thread.

#include "platform/object/module.h"

namespace fw::spindra2 {

inline constexpr const char* kModuleName = "Spindra2.dll";
inline constexpr const char* kSpeedKey = "Software\\Talverne Systems\\SelkaVIDEO EXPERT\\";

using IntFunction = int (*)();
using BoolFunction = int (*)();
using TestDriveFunction = void (*)(const char* test_file, int size, int reserved1, int reserved2);
using DrivePathFunction = void (*)(char* buffer, int size);

const ModuleRecord& DiskTestModule();

}  // namespace fw::spindra2
