#pragma once

// The navigation command compiler: the 8-byte commands of program chains and buttons that the
// authored links and targets need, in the disc's own coding (command group in the top three bits
// of the first byte, big-endian operands).

#include <cstdint>

#include "disc/author/project.h"

namespace fw::navcmd {

// Menus a jump or call can name.
inline constexpr uint8_t kTitleMenu = 2;  // of the video manager
inline constexpr uint8_t kRootMenu = 3;   // of a title set

// General registers the engine uses.
inline constexpr uint8_t kReturnPageRegister = 0;  // the menu page a title returns to
inline constexpr uint8_t kScratchRegister = 1;

// Ends playback.
CDiscAuth_Command Exit();
// Jumps to title `title` of the disc (from the first play or the video manager's menus; players
// refuse it in a title).
CDiscAuth_Command JumpTitle(uint8_t title);
// Jumps to title `title` of the current title set (from its menus or titles).
CDiscAuth_Command JumpTitleSetTitle(uint8_t title);
// Jumps to chapter `part` of title `title` of the current title set (from its menus or titles).
CDiscAuth_Command JumpChapter(uint8_t title, uint16_t part);
// Jumps to menu `menu` of title set `vts` (title `title` of it), from the first play or the
// video manager's menus.
CDiscAuth_Command JumpTitleSetMenu(uint8_t vts, uint8_t title, uint8_t menu);
// Jumps to menu `menu` of the video manager.
CDiscAuth_Command JumpManagerMenu(uint8_t menu);
// Calls menu `menu` of the current title set from a title; `resume_cell` is where a resume goes on.
CDiscAuth_Command CallTitleSetMenu(uint8_t menu, uint8_t resume_cell);
// Calls menu `menu` of the video manager from a title.
CDiscAuth_Command CallManagerMenu(uint8_t menu, uint8_t resume_cell);
// Goes on with program chain `pgc` of the current domain.
CDiscAuth_Command LinkChain(uint16_t pgc);
// The same when general register `reg` holds `value`.
CDiscAuth_Command LinkChainIf(uint8_t reg, uint16_t value, uint16_t pgc);
// Goes on at command `line` (from 1) of the same list when general register `reg` holds `value`.
CDiscAuth_Command GoToIf(uint8_t reg, uint16_t value, uint8_t line);
// Goes on with program `program` of the current chain.
CDiscAuth_Command LinkProgram(uint8_t program);
// The next or previous program of the current chain, and its first cell again.
CDiscAuth_Command LinkNextProgram();
CDiscAuth_Command LinkPreviousProgram();
CDiscAuth_Command LinkTopCell();
// The chain's go-up chain, and resuming where a call left a title.
CDiscAuth_Command LinkGoUp();
CDiscAuth_Command Resume();
// General register `reg` = `value`, and = general register `from`.
CDiscAuth_Command SetRegister(uint8_t reg, uint16_t value);
CDiscAuth_Command CopyRegister(uint8_t reg, uint8_t from);
// General register `reg` = `value`, then on to the chain's post commands.
CDiscAuth_Command SetRegisterThenPostCommands(uint8_t reg, uint16_t value);

}  // namespace fw::navcmd
