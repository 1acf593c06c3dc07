#pragma once

// Program chains of the DVD-Video information model: one chain (`TProgramChainInformation`) with
// its commands, program map and cells; the chain table of a title set or of one menu language
// (`TPGCList`); and the menu language unit table (`TMenuLanguageUnits`).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "disc/content/dvd_info_base.h"

namespace fw::disc::content {

struct TCellAddress;

enum TPGCPlaybackMode { pbmSequential, pbmRandom, pbmShuffle };
enum TVTSPGCBlockMode { pgcbmNone, pgcbmFirst, pgcbmBlock, pgcbmLast };
enum TPGCCellBlockMode { cbmNone, cbmFirst, cbmBlock, cbmLast };
enum TDVDNavigationCommand {
    ncGoTo,
    ncLink,
    ncSetSystem,
    ncSet,
    ncSetCompareLinkSIns,
    ncCompare_SetLinkSIns,
    ncCompareSet_LinkSIns,
    ncReserved
};
enum TDVDNavigationCompareOption { ncoNone, ncoBC, ncoEQ, ncoNE, ncoGE, ncoGT, ncoLE, ncoLT };

// Sets are bit masks: member k is bit k.
enum TPGCCellFlag {
    cfSeamless,
    cfInterleaved,
    cfSTC,
    cfSeamlessAngleChange,
    cfPlaybackStills,
    cfAccessRestriction
};
using TPGCCellFlags = uint8_t;
enum TMenuExistence { mePTT, meAngle, meAudio, meSubPicture, meRoot };
using TMenuExistences = uint8_t;
using TDVDUserOperations = uint32_t;  // UOP0 .. UOP24

// "hh:mm:ss.ff" of four stored playback-time bytes (BCD, frame-rate code in the frame byte).
std::string PlaybackTimeText(const std::array<uint8_t, 4>& code);

struct TPGCAudioStream {
    bool Available = false;
    uint8_t StreamNumber = 0;
};

struct TPGCSubPictureStream {
    bool Available = false;
    uint8_t Stream4_3 = 0, StreamWide = 0, StreamLetterbox = 0, StreamPanScan = 0;
};

class TProgramChainCommand {
public:
    TProgramChainCommand() = default;
    explicit TProgramChainCommand(const std::array<uint8_t, 8>& bytes) { SetCommandBytes(bytes); }
    const std::array<uint8_t, 8>& CommandBytes() const { return _bytes; }
    void SetCommandBytes(const std::array<uint8_t, 8>& bytes);
    TDVDNavigationCommand Operation() const { return _operation; }
    TDVDNavigationCompareOption CompareOption() const { return _compare; }
    std::string HexCommand() const;
    std::string TextCommand() const;

private:
    std::array<uint8_t, 8> _bytes{};
    TDVDNavigationCommand _operation = ncGoTo;
    TDVDNavigationCompareOption _compare = ncoNone;
};

using TProgramChainCommands = std::vector<TProgramChainCommand>;

struct TPGCCell {
    TCellAddress* Address = nullptr;  // the linked cell address, or none
    std::string AddressText() const;
    TPGCCellBlockMode BlockMode = cbmNone;
    bool BlockType = false;
    TPGCCellFlags Flags = 0;
    uint8_t CellType = 0;
    uint8_t StillTime = 0;
    uint8_t Command = 0;
    std::array<uint8_t, 4> PlaybackTimeCode{};
    std::string PlaybackTime() const { return PlaybackTimeText(PlaybackTimeCode); }
    uint32_t FirstVOBUStart = 0, FirstILVUEnd = 0, LastVOBUStart = 0, LastVOBUEnd = 0;
    uint16_t VOBID = 0;
    uint8_t ID = 0;
};

using TPGCCells = std::vector<TPGCCell>;

inline constexpr int64_t kPGCFixedSize = 236;

class TProgramChainInformation : public TDVDInfoComponent {
public:
    TProgramChainInformation(TDVDInfoComponent* owner, std::string name);
    int64_t GetTableSize(bool InSectors) override;
    void LoadTable(const TInfoBytes& table) override;
    void SaveTable(std::string& out) override;

    std::vector<TPGCAudioStream> AudioStreams;
    std::vector<TPGCSubPictureStream> SubPictureStreams;
    TProgramChainCommands PreCommands, PostCommands, CellCommands;
    TPGCCells Cells;
    uint16_t PGCNext = 0, PGCPrev = 0, PGCGoUp = 0;
    TPGCPlaybackMode PlayBackMode = pbmSequential;
    int PlayBackRepeatCount = 0;
    uint8_t StillTime = 0;
    TDVDUserOperations UserOperations = 0;
    std::array<uint8_t, 4> PlaybackTimeCode{0, 0, 0, 0xC0};
    // Empty for a chain that was never given a time.
    std::string PlaybackTime() const;
    std::vector<uint8_t> ProgramMap;
    std::array<uint8_t, 64> Palette{};

private:
    bool _time_set = false;
};

// A chain listed in a chain table, with its category.
class TCategoryPGC : public TProgramChainInformation {
public:
    using TProgramChainInformation::TProgramChainInformation;
    virtual void EncodeCategory(uint8_t category[4]);
    virtual void DecodeCategory(const uint8_t category[4]);

    bool EntryPGC = false;
    TVTSPGCBlockMode BlockMode = pgcbmNone;
    bool ParentalBlock = false;
    uint16_t ParentalID = 0;
};

class TVTSProgramChain : public TCategoryPGC {
public:
    using TCategoryPGC::TCategoryPGC;
    void EncodeCategory(uint8_t category[4]) override;
    void DecodeCategory(const uint8_t category[4]) override;
    uint8_t TitleNumber = 0;  // 7 bits
};

class TDVDMenu : public TCategoryPGC {
public:
    using TCategoryPGC::TCategoryPGC;
    void EncodeCategory(uint8_t category[4]) override;
    void DecodeCategory(const uint8_t category[4]) override;
    uint8_t MenuID = 0;  // 4 bits
};

// A chain table (PGCIT). `MenuItems` says which chains a load creates: menus or title chains.
class TPGCList : public TDVDInfoComponent {
public:
    TPGCList(TDVDInfoComponent* owner, std::string name, bool menu_items);
    int64_t GetTableSize(bool InSectors) override;
    void LoadTable(const TInfoBytes& table) override;
    void SaveTable(std::string& out) override;

    int Count() const { return ComponentCount(); }
    TCategoryPGC* Items(int index) const { return static_cast<TCategoryPGC*>(Components(index)); }
    // Adds an empty chain of the list's item class, named "PGC%.2d".
    TCategoryPGC* AddPGC();
    bool MenuItems;
};

class TMenuLanguageUnit : public TPGCList {
public:
    TMenuLanguageUnit(TDVDInfoComponent* owner, std::string name) : TPGCList(owner, std::move(name), true) {}
    std::string LanguageCode;  // 2 characters
    TMenuExistences MenuExistence = 0;
};

// The menu language unit table (PGCI_UT).
class TMenuLanguageUnits : public TDVDInfoComponent {
public:
    TMenuLanguageUnits(TDVDInfoComponent* owner, std::string name);
    int64_t GetTableSize(bool InSectors) override;
    void LoadTable(const TInfoBytes& table) override;
    void SaveTable(std::string& out) override;

    int Count() const { return ComponentCount(); }
    TMenuLanguageUnit* Items(int index) const { return static_cast<TMenuLanguageUnit*>(Components(index)); }
    TMenuLanguageUnit* AddUnit();
};

}  // namespace fw::disc::content
