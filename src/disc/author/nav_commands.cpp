#include "disc/author/nav_commands.h"

namespace fw::navcmd {
namespace {

// Command groups (the first byte's top bits) and the jump and link kinds of the second byte.
constexpr uint8_t kLinkGroup = 0x20;
constexpr uint8_t kJumpGroup = 0x30;
constexpr uint8_t kSetImmediate = 0x71;  // set group, immediate operand, "move"
constexpr uint8_t kSetRegister = 0x61;   // set group, register operand, "move"

constexpr uint8_t kJumpExit = 1, kJumpTitle = 2, kJumpSetTitle = 3, kJumpChapter = 5, kJumpSystem = 6, kCallSystem = 8;
constexpr uint8_t kGoTo = 1;
constexpr uint8_t kLinkSub = 1, kLinkChain = 4, kLinkProgram = 6;
constexpr uint8_t kSubTailChain = 0x0D;
constexpr uint8_t kSubTopCell = 1, kSubNextProgram = 6, kSubPreviousProgram = 7, kSubGoUp = 0x0C, kSubResume = 0x10;
constexpr uint8_t kCompareEqual = 2;

// The domains of a jump or call (top bits of byte 5).
constexpr uint8_t kToManagerMenu = 0x40, kToTitleSetMenu = 0x80;

CDiscAuth_Command Command(uint8_t b0, uint8_t b1) { return {b0, b1, 0, 0, 0, 0, 0, 0}; }

CDiscAuth_Command LinkSub(uint8_t sub) {
    CDiscAuth_Command c = Command(kLinkGroup, kLinkSub);
    c[7] = sub;
    return c;
}

}  // namespace

CDiscAuth_Command Exit() { return Command(kJumpGroup, kJumpExit); }

CDiscAuth_Command JumpTitle(uint8_t title) {
    CDiscAuth_Command c = Command(kJumpGroup, kJumpTitle);
    c[5] = title & 0x7F;
    return c;
}

CDiscAuth_Command JumpTitleSetTitle(uint8_t title) {
    CDiscAuth_Command c = Command(kJumpGroup, kJumpSetTitle);
    c[5] = title & 0x7F;
    return c;
}

CDiscAuth_Command JumpChapter(uint8_t title, uint16_t part) {
    CDiscAuth_Command c = Command(kJumpGroup, kJumpChapter);
    c[2] = uint8_t((part >> 8) & 0x03);
    c[3] = uint8_t(part);
    c[5] = title & 0x7F;
    return c;
}

CDiscAuth_Command JumpTitleSetMenu(uint8_t vts, uint8_t title, uint8_t menu) {
    CDiscAuth_Command c = Command(kJumpGroup, kJumpSystem);
    c[3] = title & 0x7F;
    c[4] = vts & 0x7F;
    c[5] = uint8_t(kToTitleSetMenu | (menu & 0x0F));
    return c;
}

CDiscAuth_Command JumpManagerMenu(uint8_t menu) {
    CDiscAuth_Command c = Command(kJumpGroup, kJumpSystem);
    c[5] = uint8_t(kToManagerMenu | (menu & 0x0F));
    return c;
}

CDiscAuth_Command CallTitleSetMenu(uint8_t menu, uint8_t resume_cell) {
    CDiscAuth_Command c = Command(kJumpGroup, kCallSystem);
    c[4] = resume_cell;
    c[5] = uint8_t(kToTitleSetMenu | (menu & 0x0F));
    return c;
}

CDiscAuth_Command CallManagerMenu(uint8_t menu, uint8_t resume_cell) {
    CDiscAuth_Command c = Command(kJumpGroup, kCallSystem);
    c[4] = resume_cell;
    c[5] = uint8_t(kToManagerMenu | (menu & 0x0F));
    return c;
}

CDiscAuth_Command LinkChain(uint16_t pgc) {
    CDiscAuth_Command c = Command(kLinkGroup, kLinkChain);
    c[6] = uint8_t((pgc >> 8) & 0x7F);
    c[7] = uint8_t(pgc);
    return c;
}

CDiscAuth_Command LinkChainIf(uint8_t reg, uint16_t value, uint16_t pgc) {
    CDiscAuth_Command c = LinkChain(pgc);
    c[1] = uint8_t(0x80 | kCompareEqual << 4 | kLinkChain);  // compared with an immediate value
    c[3] = reg & 0x0F;
    c[4] = uint8_t(value >> 8);
    c[5] = uint8_t(value);
    return c;
}

CDiscAuth_Command GoToIf(uint8_t reg, uint16_t value, uint8_t line) {
    CDiscAuth_Command c = Command(0, uint8_t(0x80 | kCompareEqual << 4 | kGoTo));
    c[3] = reg & 0x0F;
    c[4] = uint8_t(value >> 8);
    c[5] = uint8_t(value);
    c[7] = line;
    return c;
}

CDiscAuth_Command LinkProgram(uint8_t program) {
    CDiscAuth_Command c = Command(kLinkGroup, kLinkProgram);
    c[7] = program & 0x7F;
    return c;
}

CDiscAuth_Command LinkNextProgram() { return LinkSub(kSubNextProgram); }
CDiscAuth_Command LinkPreviousProgram() { return LinkSub(kSubPreviousProgram); }
CDiscAuth_Command LinkTopCell() { return LinkSub(kSubTopCell); }
CDiscAuth_Command LinkGoUp() { return LinkSub(kSubGoUp); }
CDiscAuth_Command Resume() { return LinkSub(kSubResume); }

CDiscAuth_Command SetRegister(uint8_t reg, uint16_t value) {
    CDiscAuth_Command c = Command(kSetImmediate, 0);
    c[3] = reg & 0x0F;
    c[4] = uint8_t(value >> 8);
    c[5] = uint8_t(value);
    return c;
}

CDiscAuth_Command CopyRegister(uint8_t reg, uint8_t from) {
    CDiscAuth_Command c = Command(kSetRegister, 0);
    c[3] = reg & 0x0F;
    c[5] = from & 0x0F;
    return c;
}

CDiscAuth_Command SetRegisterThenPostCommands(uint8_t reg, uint16_t value) {
    CDiscAuth_Command c = SetRegister(reg, value);
    c[1] = kLinkSub;
    c[7] = kSubTailChain;
    return c;
}

}  // namespace fw::navcmd
