#include "disc/content/dvd_info_pgc.h"

#include "disc/content/dvd_info.h"

namespace fw::disc::content {
namespace {

constexpr int kAudioStreamSlots = 8;
constexpr int kSubPictureStreamSlots = 32;
constexpr int64_t kCellPlaybackSize = 24;
constexpr int64_t kCellPositionSize = 4;
constexpr int64_t kCommandSize = 8;

int FromBcd(uint8_t v) {
    return (v >> 4) * 10 + (v & 0x0F);
}

std::string ByteValue(uint8_t v) {
    return (v & 0x80) ? std::to_string(v & 0x7F) : std::string("-1");
}

const char* const kMenuNames[] = {"UNKNOWN-MENU1", "UNKNOWN-MENU2", "TITLE", "ROOT",
                                  "SUB_PICTURE",   "AUDIO",         "ANGLE", "PTT"};
const char* const kSetOperations[] = {"UNKNOWN", "MOV", "SWP", "ADD", "SUB", "MUL",
                                      "DIV",     "MOD", "RND", "AND", "OR",  "XOR"};

void ReadCommands(const TInfoBytes& table, int64_t& at, int count, TProgramChainCommands& into) {
    for (int i = 0; i < count; ++i, at += kCommandSize) {
        std::array<uint8_t, 8> bytes{};
        table.Copy(at, bytes.data(), kCommandSize);
        into.emplace_back(bytes);
    }
}

void WriteCommands(TInfoWriter& w, const TProgramChainCommands& commands) {
    for (auto& c : commands)
        w.Bytes(c.CommandBytes().data(), kCommandSize);
}

}  // namespace

std::string PlaybackTimeText(const std::array<uint8_t, 4>& code) {
    return FormatText("%.2d:%.2d:%.2d.%.2d", FromBcd(code[0]), FromBcd(code[1]), FromBcd(code[2]),
                      FromBcd(code[3] & 0x3F));
}

void TProgramChainCommand::SetCommandBytes(const std::array<uint8_t, 8>& bytes) {
    _bytes = bytes;
    _operation = TDVDNavigationCommand(bytes[0] >> 5);
    _compare = TDVDNavigationCompareOption((bytes[1] >> 4) & 7);
}

std::string TProgramChainCommand::HexCommand() const {
    std::string text;
    for (uint8_t b : _bytes)
        text += FormatText("%.2X ", b);
    return text;
}

std::string TProgramChainCommand::TextCommand() const {
    const auto& b = _bytes;
    const int sub = b[1] & 0x0F;
    switch (_operation) {
        case ncGoTo:
            if (sub == 1)
                return FormatText("GoTo %d", b[7]);
            if (sub == 2)
                return "Break";
            if (sub == 3)
                return "SetTmpPML";
            return "";
        case ncLink:
            if (b[0] & 0x10) {
                switch (sub) {
                    case 1:
                        return "Exit";
                    case 2:
                        return FormatText("JumpTT %d", b[5] & 0x7F);
                    case 3:
                        return FormatText("JumpVTS_TT %d", b[5] & 0x7F);
                    case 5:
                        return FormatText("JumpVTS_PTT %d %d", b[5] & 0x7F, (b[2] << 8 | b[3]) & 0x3FF);
                    case 6: {
                        const int menu = b[5] & 0x0F;
                        // Only eight menu numbers have names; the others read as unknown.
                        std::string text =
                            std::string("JumpSS ") + (menu < 8 ? kMenuNames[menu] : "UNKNOWN-MENU") + " ";
                        if ((b[5] >> 6) == 2)
                            return text + FormatText("VTS %d %d", b[4] & 0x7F, b[3] & 0x7F);
                        return text + FormatText("VMG %d", (b[2] << 8 | b[3]) & 0x7FFF);
                    }
                    case 8:
                        return "CallSS";
                    default:
                        return "";
                }
            }
            switch (sub) {
                case 1:
                    return "LinkSIns";
                case 4:
                    return "LinkPGCN";
                case 5:
                    return "LinkPTTN";
                case 6:
                    return "LinkPGN";
                case 7:
                    return "LinkCN";
                default:
                    return "";
            }
        case ncSetSystem:
            if ((b[0] & 0x0F) == 1)
                return std::string("SETSYS  ") + ByteValue(b[3]) + " " + ByteValue(b[4]) + " " + ByteValue(b[5]);
            return "";
        case ncSet: {
            const int op = b[0] & 0x0F;
            return std::string("SET ") + (op < 12 ? kSetOperations[op] : "UNKNOWN") + " " + ByteValue(b[3]) +
                   " " + ByteValue(b[4]) + " " + ByteValue(b[5]);
        }
        default:
            return "UNPARSED OPERATION";
    }
}

std::string TPGCCell::AddressText() const {
    if (!Address)
        return "(Unknown)";
    return FormatText("Start: %u End: %u", Address->StartAddr, Address->LastVOBUEnd);
}

TProgramChainInformation::TProgramChainInformation(TDVDInfoComponent* owner, std::string name)
    : TDVDInfoComponent(owner, std::move(name), kPGCFixedSize) {}

std::string TProgramChainInformation::PlaybackTime() const {
    return _time_set ? PlaybackTimeText(PlaybackTimeCode) : std::string();
}

int64_t TProgramChainInformation::GetTableSize(bool InSectors) {
    int64_t size = TDVDInfoComponent::GetTableSize(InSectors);
    const size_t commands = PreCommands.size() + PostCommands.size() + CellCommands.size();
    if (commands > 0)
        size += 8 + kCommandSize * int64_t(commands);
    size += int64_t((ProgramMap.size() + 1) / 2 * 2);
    size += (kCellPlaybackSize + kCellPositionSize) * int64_t(Cells.size());
    return size;
}

void TProgramChainInformation::LoadTable(const TInfoBytes& t) {
    const TInfoBytes pgc = t.At(0, t.Table());
    pgc.U8(kPGCFixedSize - 1);  // the fixed part must be whole
    const int programs = pgc.U8(0x02) & 0x7F;
    const int cells = pgc.U8(0x03);
    pgc.Copy(0x04, PlaybackTimeCode.data(), 4);
    _time_set = true;
    UserOperations = pgc.BE32(0x08);
    AudioStreams.assign(kAudioStreamSlots, {});
    for (int i = 0; i < kAudioStreamSlots; ++i) {
        const uint8_t b = pgc.U8(0x0C + 2 * i);
        AudioStreams[size_t(i)] = {(b & 0x80) != 0, uint8_t(b & 0x07)};
    }
    SubPictureStreams.assign(kSubPictureStreamSlots, {});
    for (int i = 0; i < kSubPictureStreamSlots; ++i) {
        const int64_t at = 0x1C + 4 * i;
        auto& s = SubPictureStreams[size_t(i)];
        s.Available = (pgc.U8(at) & 0x80) != 0;
        s.Stream4_3 = pgc.U8(at) & 0x1F;
        s.StreamWide = pgc.U8(at + 1) & 0x1F;
        s.StreamLetterbox = pgc.U8(at + 2);
        s.StreamPanScan = pgc.U8(at + 3);
    }
    PGCNext = pgc.BE16(0x9C) & 0x7FFF;
    PGCPrev = pgc.BE16(0x9E) & 0x7FFF;
    PGCGoUp = pgc.BE16(0xA0);
    const uint8_t mode = pgc.U8(0xA2);
    PlayBackMode = mode == 0 ? pbmSequential : (mode & 0x80) ? pbmShuffle : pbmRandom;
    PlayBackRepeatCount = mode & 0x7F;
    StillTime = pgc.U8(0xA3);
    pgc.Copy(0xA4, Palette.data(), 64);

    PreCommands.clear();
    PostCommands.clear();
    CellCommands.clear();
    if (const uint16_t offset = pgc.BE16(0xE4)) {
        const TInfoBytes header = pgc.At(offset, pgc.Table() + " command table");
        const int pre = header.BE16(0), post = header.BE16(2), cell = header.BE16(4);
        const TInfoBytes table = header.Announced(header.BE16(6));
        table.CheckCount(8, int64_t(pre) + post + cell, kCommandSize, "commands");
        int64_t at = 8;
        ReadCommands(table, at, pre, PreCommands);
        ReadCommands(table, at, post, PostCommands);
        ReadCommands(table, at, cell, CellCommands);
    }
    ProgramMap.clear();
    if (const uint16_t offset = pgc.BE16(0xE6)) {
        const TInfoBytes map = pgc.At(offset, pgc.Table() + " program map");
        map.CheckCount(0, programs, 1, "programs");
        ProgramMap.resize(size_t(programs));
        map.Copy(0, ProgramMap.data(), programs);
    }
    Cells.clear();
    if (const uint16_t offset = pgc.BE16(0xE8)) {
        const TInfoBytes playback = pgc.At(offset, pgc.Table() + " cell playback table");
        playback.CheckCount(0, cells, kCellPlaybackSize, "cells");
        const TInfoBytes position = pgc.At(pgc.BE16(0xEA), pgc.Table() + " cell position table");
        position.CheckCount(0, cells, kCellPositionSize, "cells");
        Cells.resize(size_t(cells));
        for (int i = 0; i < cells; ++i) {
            auto& c = Cells[size_t(i)];
            const int64_t at = kCellPlaybackSize * i;
            const uint8_t b0 = playback.U8(at), b1 = playback.U8(at + 1);
            c.BlockMode = TPGCCellBlockMode(b0 >> 6);
            c.BlockType = ((b0 >> 4) & 3) != 0;
            c.Flags = TPGCCellFlags(
                ((b0 & 0x08) ? 1 << cfSeamless : 0) | ((b0 & 0x04) ? 1 << cfInterleaved : 0) |
                ((b0 & 0x02) ? 1 << cfSTC : 0) | ((b0 & 0x01) ? 1 << cfSeamlessAngleChange : 0) |
                ((b1 & 0x20) ? 1 << cfPlaybackStills : 0) | ((b1 & 0x10) ? 1 << cfAccessRestriction : 0));
            c.CellType = b1 & 0x0F;
            c.StillTime = playback.U8(at + 2);
            c.Command = playback.U8(at + 3);
            playback.Copy(at + 4, c.PlaybackTimeCode.data(), 4);
            c.FirstVOBUStart = playback.BE32(at + 8);
            c.FirstILVUEnd = playback.BE32(at + 12);
            c.LastVOBUStart = playback.BE32(at + 16);
            c.LastVOBUEnd = playback.BE32(at + 20);
            c.VOBID = position.BE16(kCellPositionSize * i);
            c.ID = position.U8(kCellPositionSize * i + 3);
        }
    }
}

void TProgramChainInformation::SaveTable(std::string& out) {
    TInfoWriter w(out);
    const size_t commands = PreCommands.size() + PostCommands.size() + CellCommands.size();
    int64_t a = kPGCFixedSize;
    uint16_t command_offset = 0, map_offset = 0, playback_offset = 0, position_offset = 0;
    if (commands > 0) {
        command_offset = uint16_t(a);
        a += 8 + kCommandSize * int64_t(commands);
    }
    if (!ProgramMap.empty()) {
        map_offset = uint16_t(a);
        a += int64_t((ProgramMap.size() + 1) / 2 * 2);
    }
    if (!Cells.empty()) {
        playback_offset = uint16_t(a);
        position_offset = uint16_t(a + kCellPlaybackSize * int64_t(Cells.size()));
    }
    w.BE16(0);
    w.U8(uint32_t(ProgramMap.size()));
    w.U8(uint32_t(Cells.size()));
    w.Bytes(PlaybackTimeCode.data(), 4);
    w.BE32(UserOperations);
    for (int i = 0; i < kAudioStreamSlots; ++i) {
        const bool present = size_t(i) < AudioStreams.size() && AudioStreams[size_t(i)].Available;
        w.U8(present ? 0x80 + AudioStreams[size_t(i)].StreamNumber : 0);
        w.U8(0);
    }
    for (int i = 0; i < kSubPictureStreamSlots; ++i) {
        if (size_t(i) < SubPictureStreams.size() && SubPictureStreams[size_t(i)].Available) {
            const auto& s = SubPictureStreams[size_t(i)];
            w.U8(0x80 + s.Stream4_3);
            w.U8(s.StreamWide);
            w.U8(s.StreamLetterbox);
            w.U8(s.StreamPanScan);
        } else {
            w.BE32(0);
        }
    }
    w.BE16(PGCNext);
    w.BE16(PGCPrev);
    w.BE16(PGCGoUp);
    w.U8((PlayBackRepeatCount & 0xFF) | (PlayBackMode == pbmShuffle ? 0x80 : 0));
    w.U8(StillTime);
    w.Bytes(Palette.data(), 64);
    w.BE16(command_offset);
    w.BE16(map_offset);
    w.BE16(playback_offset);
    w.BE16(position_offset);
    if (commands > 0) {
        w.BE16(uint32_t(PreCommands.size()));
        w.BE16(uint32_t(PostCommands.size()));
        w.BE16(uint32_t(CellCommands.size()));
        w.BE16(uint32_t(kCommandSize * commands + 7));
        WriteCommands(w, PreCommands);
        WriteCommands(w, PostCommands);
        WriteCommands(w, CellCommands);
    }
    w.Bytes(ProgramMap.data(), ProgramMap.size());
    if (ProgramMap.size() % 2)
        w.U8(0);
    for (auto& c : Cells) {
        uint8_t b0 = uint8_t(c.BlockMode << 6 | (c.BlockType ? 0x10 : 0));
        if (c.Flags & (1 << cfSeamless))
            b0 |= 0x08;
        if (c.Flags & (1 << cfInterleaved))
            b0 |= 0x04;
        if (c.Flags & (1 << cfSTC))
            b0 |= 0x02;
        if (c.Flags & (1 << cfSeamlessAngleChange))
            b0 |= 0x01;
        uint8_t b1 = c.CellType & 0x0F;
        if (c.Flags & (1 << cfPlaybackStills))
            b1 |= 0x20;
        if (c.Flags & (1 << cfAccessRestriction))
            b1 |= 0x10;
        w.U8(b0);
        w.U8(b1);
        w.U8(c.StillTime);
        w.U8(c.Command);
        w.Bytes(c.PlaybackTimeCode.data(), 4);
        w.BE32(c.FirstVOBUStart);
        w.BE32(c.FirstILVUEnd);
        w.BE32(c.LastVOBUStart);
        w.BE32(c.LastVOBUEnd);
    }
    for (auto& c : Cells) {
        w.BE16(c.VOBID);
        w.U8(0);
        w.U8(c.ID);
    }
    WrittenSize = uint32_t(w.Written());
    CheckSaveSize(GetTableSize(false), w.Written());
}

void TCategoryPGC::EncodeCategory(uint8_t category[4]) {
    category[0] = EntryPGC ? 0x80 : 0;
    category[1] = uint8_t(BlockMode << 6 | (ParentalBlock ? 0x10 : 0));
    category[2] = uint8_t(ParentalID >> 8);
    category[3] = uint8_t(ParentalID);
}

void TCategoryPGC::DecodeCategory(const uint8_t category[4]) {
    EntryPGC = (category[0] & 0x80) != 0;
    BlockMode = TVTSPGCBlockMode(category[1] >> 6);
    ParentalBlock = ((category[1] >> 4) & 3) != 0;
    ParentalID = uint16_t(category[2] << 8 | category[3]);
}

void TVTSProgramChain::EncodeCategory(uint8_t category[4]) {
    TCategoryPGC::EncodeCategory(category);
    category[0] |= TitleNumber & 0x7F;
}

void TVTSProgramChain::DecodeCategory(const uint8_t category[4]) {
    TCategoryPGC::DecodeCategory(category);
    TitleNumber = category[0] & 0x7F;
}

void TDVDMenu::EncodeCategory(uint8_t category[4]) {
    TCategoryPGC::EncodeCategory(category);
    category[0] |= MenuID & 0x0F;
}

void TDVDMenu::DecodeCategory(const uint8_t category[4]) {
    TCategoryPGC::DecodeCategory(category);
    MenuID = category[0] & 0x0F;
}

TPGCList::TPGCList(TDVDInfoComponent* owner, std::string name, bool menu_items)
    : TDVDInfoComponent(owner, std::move(name), 8), MenuItems(menu_items) {}

int64_t TPGCList::GetTableSize(bool InSectors) {
    return TDVDInfoComponent::GetTableSize(InSectors) + 8 * int64_t(Count());
}

TCategoryPGC* TPGCList::AddPGC() {
    const std::string name = FormatText("PGC%.2d", Count() + 1);
    if (MenuItems)
        return Add<TDVDMenu>(name);
    return Add<TVTSProgramChain>(name);
}

void TPGCList::LoadTable(const TInfoBytes& t) {
    FreeComponents();
    const int count = t.BE16(0);
    const TInfoBytes table = t.Announced(t.BE32(4));
    table.CheckCount(8, count, 8, "program chains");
    for (int i = 0; i < count; ++i) {
        uint8_t category[4];
        table.Copy(8 + 8 * i, category, 4);
        TCategoryPGC* pgc = AddPGC();
        pgc->DecodeCategory(category);
        pgc->LoadTable(table.At(table.BE32(8 + 8 * i + 4), table.Table() + " " + pgc->Name()));
    }
}

void TPGCList::SaveTable(std::string& out) {
    TInfoWriter w(out);
    w.BE16(uint32_t(Count()));
    w.BE16(0);
    w.BE32(uint32_t(GetTableSize(false) - 1));
    int64_t offset = 8 + 8 * int64_t(Count());
    for (int i = 0; i < Count(); ++i) {
        uint8_t category[4];
        Items(i)->EncodeCategory(category);
        w.Bytes(category, 4);
        w.BE32(uint32_t(offset));
        offset += Items(i)->GetTableSize(false);
    }
    for (int i = 0; i < Count(); ++i)
        Items(i)->SaveTable(out);
    WrittenSize = uint32_t(w.Written());
}

TMenuLanguageUnits::TMenuLanguageUnits(TDVDInfoComponent* owner, std::string name)
    : TDVDInfoComponent(owner, std::move(name), 8) {}

int64_t TMenuLanguageUnits::GetTableSize(bool InSectors) {
    return TDVDInfoComponent::GetTableSize(InSectors) + 8 * int64_t(Count());
}

TMenuLanguageUnit* TMenuLanguageUnits::AddUnit() {
    return Add<TMenuLanguageUnit>(FormatText("LanguageUnit%.2d", Count() + 1));
}

void TMenuLanguageUnits::LoadTable(const TInfoBytes& t) {
    FreeComponents();
    const int count = t.BE16(0);
    const TInfoBytes table = t.Announced(t.BE32(4));
    table.CheckCount(8, count, 8, "language units");
    for (int i = 0; i < count; ++i) {
        TMenuLanguageUnit* unit = AddUnit();
        char code[2];
        table.Copy(8 + 8 * i, code, 2);
        unit->LanguageCode.assign(code, code[1] ? 2 : code[0] ? 1 : 0);
        unit->MenuExistence = TMenuExistences(table.U8(8 + 8 * i + 3) >> 3);
        unit->LoadTable(table.At(table.BE32(8 + 8 * i + 4), table.Table() + " " + unit->Name()));
    }
}

void TMenuLanguageUnits::SaveTable(std::string& out) {
    TInfoWriter w(out);
    w.BE16(uint32_t(Count()));
    w.BE16(0);
    w.BE32(uint32_t(GetTableSize(false) - 1));
    int64_t offset = 8 + 8 * int64_t(Count());
    for (int i = 0; i < Count(); ++i) {
        const std::string& code = Items(i)->LanguageCode;
        w.U8(code.size() > 0 ? uint8_t(code[0]) : 0);
        w.U8(code.size() > 1 ? uint8_t(code[1]) : 0);
        w.U8(0);
        w.U8(uint32_t(Items(i)->MenuExistence & 0x1F) << 3);
        w.BE32(uint32_t(offset));
        offset += Items(i)->GetTableSize(false);
    }
    for (int i = 0; i < Count(); ++i)
        Items(i)->SaveTable(out);
    WrittenSize = uint32_t(w.Written());
}

}  // namespace fw::disc::content
