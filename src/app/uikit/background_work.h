#pragma once

namespace fw {

// The program's background work (the renderers and analysers that run behind the editing) pauses
// while a tool's own editor holds the screen, and goes on after it. The program installs the
// switch when it is loaded; without it nothing pauses.
using BackgroundWorkSwitch = void (*)(bool suspend);
void InstallBackgroundWorkSwitch(BackgroundWorkSwitch change);
// Pauses (true) or resumes (false) the background work; nothing while none is installed.
void SuspendBackgroundWork(bool suspend);

}  // namespace fw
