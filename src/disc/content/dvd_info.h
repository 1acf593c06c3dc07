#pragma once

// The DVD-Video information model: the video manager ("VIDEO_TS.IFO") and every title set
// ("VTS_nn_0.IFO") of a VIDEO_TS folder as a tree of tables that loads from the files, can be
// changed, and is written back table by table, each file followed by its ".BUP" copy.
// A damaged file (a table or an entry that lies past the file, counts that do not fit a table's
// size) is refused with `EDVDInfoError` naming the table; nothing is read past a file's end.

#include <functional>
#include <string>
#include <vector>

#include "disc/content/dvd_info_pgc.h"

namespace fw::disc::content {

enum TDVDVolumeDiscSide { vdsReserved1, vdsSideA, vdsSideB, vdsReserved2 };
enum TDVDAudioStreamCodingMode {
    ascmAC3,
    ascmReserved1,
    ascmMPEG12,
    ascmMPEG2,
    ascmPCM,
    ascmSDDS,
    ascmDTS,
    ascmReserved2
};
enum TDVDAudioStreamQuantizationDRC {
    asqReserved,
    asqMPEGNoDynamicRange,
    asqMPEGDynamicRange,
    asqPCM16Bits,
    asqPCM20Bits,
    asqPCM24Bits
};
enum TDVDVideoStreamCompression { vscMPEG1, vscMPEG2, vscReserved };
enum TDVDVideoStreamTVSystem { vssNTSC, vssPAL, vssReserved };
enum TDVDVideoStreamAspectRatio { vsar4_3, vsarReserved, vsarReserved2, vsar16_9 };
enum TDVDVideoStreamDisplayMode { vsdmPanScan_Letter, vsdmPanScan, vsdmLetterBox, vsdmReserved };
enum TDVDVideoStreamPictureResolution { vsprHigher, vsprHigh, vsprLow, vsprLower, vsprReserved };
enum TDVDSubPictureStreamCodingMode { sscRunLength, sscReserved };
enum TVMGTitleType { ttTY, ttPB_TY1, ttPB_TY2, ttPB_TY3, ttPB_TY4, ttUOP1, ttUOP2 };

// Sets are bit masks: region r is bit r - 1, a title type or stream number k is bit k.
using TDVDRegionCode = uint8_t;  // 1..8
using TDVDRegionCodes = uint8_t;
using TDVDSubPictureStreamId = uint8_t;  // 0..31
using TVMGTitleTypes = uint8_t;
using TDVDSubPictureStreamIds = uint32_t;
inline constexpr TDVDRegionCodes kAllRegions = 0xFF;

class TDVDVideoStreamAttribute : public TDVDInfoComponent {
public:
    TDVDVideoStreamAttribute(TDVDInfoComponent* owner, std::string name)
        : TDVDInfoComponent(owner, std::move(name), 0) {}
    virtual void Encode(uint8_t* bytes);
    virtual void Decode(const uint8_t* bytes);
    TDVDVideoStreamCompression CompressionMode = vscMPEG2;
    TDVDVideoStreamTVSystem System = vssNTSC;
    TDVDVideoStreamAspectRatio AspectRatio = vsar4_3;
    TDVDVideoStreamDisplayMode DisplayMode = vsdmPanScan_Letter;
    bool Line21Switch1 = false, Line21Switch2 = false;
    TDVDVideoStreamPictureResolution PictureResolution = vsprHigher;
    bool SourceLetterBoxed = false, FilmMode = false;
};

class TDVDAudioStreamAttribute : public TDVDInfoComponent {
public:
    TDVDAudioStreamAttribute(TDVDInfoComponent* owner, std::string name)
        : TDVDInfoComponent(owner, std::move(name), 0) {}
    virtual void Encode(uint8_t* bytes);  // 8 bytes
    virtual void Decode(const uint8_t* bytes);
    TDVDAudioStreamCodingMode CodingMode = ascmAC3;
    bool MultiChannelExt = false;
    TDVDAudioStreamQuantizationDRC QuantizationDRC = asqReserved;
    int fs = 48000;
    uint8_t ChannelCount = 2;
};

class TDVDVTSAudioStreamAttribute : public TDVDAudioStreamAttribute {
public:
    using TDVDAudioStreamAttribute::TDVDAudioStreamAttribute;
    void Encode(uint8_t* bytes) override;
    void Decode(const uint8_t* bytes) override;
    std::string Language;
    uint8_t AudioType = 0, ApplicationMode = 0, ApplicationInformation = 0, SpecificCodeExtension = 0;
    uint8_t MultichannelExtension = 0;  // kept, not written
};

class TDVDSubPictureStreamAttribute : public TDVDInfoComponent {
public:
    TDVDSubPictureStreamAttribute(TDVDInfoComponent* owner, std::string name)
        : TDVDInfoComponent(owner, std::move(name), 0) {}
    virtual void Encode(uint8_t* bytes);  // 6 bytes
    virtual void Decode(const uint8_t* bytes);
    TDVDSubPictureStreamCodingMode CodingMode = sscRunLength;
};

class TDVDVTSSubPictureStreamAttribute : public TDVDSubPictureStreamAttribute {
public:
    using TDVDSubPictureStreamAttribute::TDVDSubPictureStreamAttribute;
    void Encode(uint8_t* bytes) override;
    void Decode(const uint8_t* bytes) override;
    std::string Language;
    uint8_t SubpictureType = 0, CodeExtension = 0;
    TDVDSubPictureStreamIds StreamIDs = 0;  // filled on load from the chains' stream controls
    uint8_t ApplicationType = 0;            // kept, not written
};

class TVOBUAddressMap : public TDVDInfoComponent {
public:
    TVOBUAddressMap(TDVDInfoComponent* owner, std::string name)
        : TDVDInfoComponent(owner, std::move(name), 4) {}
    int64_t GetTableSize(bool InSectors) override;
    void LoadTable(const TInfoBytes& table) override;
    void SaveTable(std::string& out) override;
    int IndexOf(uint32_t sector) const;
    std::vector<uint32_t> Entries;  // VOBU start sectors
};

struct TCellAddress {
    uint8_t CellID = 0;
    uint16_t VOBID = 0;
    uint32_t StartAddr = 0;
    uint32_t LastVOBUEnd = 0;
    uint32_t EndAddr() const { return LastVOBUEnd; }
    uint32_t LastVOBUStart = 0;
    int32_t FirstVOBUIndex = -1, LastVOBUIndex = -1;
};

// A cell address table (C_ADT).
class TCellAddressTable {
public:
    int64_t TableSize() const { return 8 + 12 * int64_t(Items.size()); }
    void Load(const TInfoBytes& table);
    void Save(std::string& out) const;
    void ComputeIndexes(TVOBUAddressMap* map);
    std::vector<TCellAddress> Items;
    TVOBUAddressMap* Map = nullptr;
};

struct TVTSTimeMap {
    uint8_t TMU = 0;
    std::vector<uint32_t> Entries;  // as stored: big-endian, top bit marks a discontinuity
    void SetData(const std::vector<uint32_t>& host_order);
};

// The time map table (VTS_TMAPTI).
class TVTSTimeMaps {
public:
    int64_t TableSize() const;
    void Load(const TInfoBytes& table);
    void Save(std::string& out) const;
    std::vector<TVTSTimeMap> Items;
};

struct TVOBS {
    std::string FileName;
    uint32_t FileSize = 0;
};
using TVOBSList = std::vector<TVOBS>;

class TVMGTitle : public TDVDInfoComponent {
public:
    TVMGTitle(TDVDInfoComponent* owner, std::string name) : TDVDInfoComponent(owner, std::move(name), 12) {}
    TVMGTitleTypes PlayBackType = 0;
    uint8_t AngleCount = 1;
    uint16_t PoTCount = 0;
    uint16_t ParentalID = 0;
    uint8_t VTSN = 0, VTS_TTN = 0;
    uint32_t TitleSetStart = 0;
};

// The title search pointer table (TT_SRPT).
class TVMGTitles : public TDVDInfoComponent {
public:
    TVMGTitles(TDVDInfoComponent* owner, std::string name) : TDVDInfoComponent(owner, std::move(name), 8) {}
    int64_t GetTableSize(bool InSectors) override;
    void LoadTable(const TInfoBytes& table) override;
    void SaveTable(std::string& out) override;
    int Count() const { return ComponentCount(); }
    TVMGTitle* Items(int index) const { return static_cast<TVMGTitle*>(Components(index)); }
    TVMGTitle* AddTitle() { return Add<TVMGTitle>(FormatText("Title%.2d", Count() + 1)); }
    TVMGTitle* Find(uint8_t vtsn, uint8_t vts_ttn) const;
};

class TVTSPartOfTitle : public TDVDInfoComponent {
public:
    TVTSPartOfTitle(TDVDInfoComponent* owner, std::string name)
        : TDVDInfoComponent(owner, std::move(name), 4) {}
    uint16_t PGCN = 0;
    uint8_t PGN = 0;
};

class TVTSTitleUnit : public TDVDInfoComponent {
public:
    TVTSTitleUnit(TDVDInfoComponent* owner, std::string name)
        : TDVDInfoComponent(owner, std::move(name), 4) {}
    int Count() const { return ComponentCount(); }
    TVTSPartOfTitle* Items(int index) const { return static_cast<TVTSPartOfTitle*>(Components(index)); }
    TVTSPartOfTitle* AddPart() { return Add<TVTSPartOfTitle>(FormatText("PartOfTitle%.2d", Count() + 1)); }
};

// The part-of-title search pointer table (VTS_PTT_SRPT).
class TVTSTitleUnits : public TDVDInfoComponent {
public:
    TVTSTitleUnits(TDVDInfoComponent* owner, std::string name)
        : TDVDInfoComponent(owner, std::move(name), 8) {}
    void LoadTable(const TInfoBytes& table) override;
    void SaveTable(std::string& out) override;
    int Count() const { return ComponentCount(); }
    TVTSTitleUnit* Items(int index) const { return static_cast<TVTSTitleUnit*>(Components(index)); }
    TVTSTitleUnit* AddUnit() { return Add<TVTSTitleUnit>(FormatText("TitleUnit%.2d", Count() + 1)); }
};

class TParentalManagementInfo : public TDVDInfoComponent {
public:
    TParentalManagementInfo(TDVDInfoComponent* owner, std::string name);
    int64_t GetTableSize(bool InSectors) override;
    std::string LevelInfo() const;
    std::string Country;  // 2 characters
    // Level 1 to 8, each VTSCount + 1 words as stored (the video manager, then each title set).
    std::array<std::vector<uint16_t>, 8> Levels;
};

// The parental management information table (PTL_MAIT).
class TParentalManagementInfoList : public TDVDInfoComponent {
public:
    TParentalManagementInfoList(TDVDInfoComponent* owner, std::string name)
        : TDVDInfoComponent(owner, std::move(name), 8) {}
    void LoadTable(const TInfoBytes& table) override;
    void SaveTable(std::string& out) override;
    int Count() const { return ComponentCount(); }
    TParentalManagementInfo* Items(int index) const {
        return static_cast<TParentalManagementInfo*>(Components(index));
    }
    TParentalManagementInfo* AddCountry() {
        return Add<TParentalManagementInfo>(FormatText("PtlMaI%.2d", Count() + 1));
    }
    uint16_t VTSCount = 0;
};

struct TTextDataItem {
    uint8_t Ident = 0;
    std::string Text;
};

struct TTextData {
    std::vector<TTextDataItem> Items;
    std::vector<int> Index;  // 1-based item numbers the unit's index table points at
};

class TTextLanguageUnit : public TDVDInfoComponent {
public:
    TTextLanguageUnit(TDVDInfoComponent* owner, std::string name)
        : TDVDInfoComponent(owner, std::move(name), 4) {}
    int64_t GetTableSize(bool InSectors) override;
    void LoadTable(const TInfoBytes& table) override;
    void SaveTable(std::string& out) override;
    std::string Country;
    uint8_t Charset = 0;
    TTextData TextData;
};

// The text data manager (TXTDT_MG).
class TTextDataManager : public TDVDInfoComponent {
public:
    TTextDataManager(TDVDInfoComponent* owner, std::string name)
        : TDVDInfoComponent(owner, std::move(name), 20) {}
    int64_t GetTableSize(bool InSectors) override;
    void LoadTable(const TInfoBytes& table) override;
    void SaveTable(std::string& out) override;
    int Count() const { return ComponentCount(); }
    TTextLanguageUnit* Items(int index) const { return static_cast<TTextLanguageUnit*>(Components(index)); }
    TTextLanguageUnit* AddUnit() {
        return Add<TTextLanguageUnit>(FormatText("LanguageUnit%.2d", Count() + 1));
    }
    std::string ID;  // 12 bytes
};

class TDVDInformation;

// Plain containers of the model: their children are its title sets or a set's stream attributes.
class TVideoTitleSets : public TDVDInfoComponent {
public:
    TVideoTitleSets(TDVDInfoComponent* owner, std::string name)
        : TDVDInfoComponent(owner, std::move(name), 0) {}
};
class TDVDVTSAudioStreams : public TDVDInfoComponent {
public:
    TDVDVTSAudioStreams(TDVDInfoComponent* owner, std::string name)
        : TDVDInfoComponent(owner, std::move(name), 0) {}
};
class TDVDVTSSubPictures : public TDVDInfoComponent {
public:
    TDVDVTSSubPictures(TDVDInfoComponent* owner, std::string name)
        : TDVDInfoComponent(owner, std::move(name), 0) {}
};

// What the video manager and a title set have in common: the menu parts and the set's files.
class TDVDInformationItem : public TDVDInfoComponent {
public:
    TDVDInformationItem(TDVDInfoComponent* owner, std::string name, int64_t fixed_size, uint8_t title_set);
    ~TDVDInformationItem() override;

    std::string GetBaseName() const;
    // Loads the set's information file through the root and lists its VOB files.
    virtual void LoadSet();
    virtual void LoadFromFile(const std::string& FileName);
    virtual void SaveSet();
    virtual void SaveToFile(const std::string& FileName);
    virtual void LinkCells();
    // Rewrites the set's sector addresses through OnCorrectAddress.
    virtual void RelocateAddresses(bool MenusOnly);
    void CreateMenuParts();
    virtual void FreeMenuParts();
    void LoadFromStream(TStream* Stream) override;
    void SaveToStream(TStream* Stream) override;

    TDVDInformation* Information() const;
    uint32_t LastSector = 0;
    uint8_t TitleSetNumber;
    uint16_t Version = 17;
    TVOBSList VOBS;
    TCellAddressTable* MenuCellAddressTable() const { return _menu_cells.get(); }
    TMenuLanguageUnits* MenuLanguageUnits = nullptr;
    TDVDAudioStreamAttribute* MenuAudioStreamAttribute = nullptr;
    TDVDSubPictureStreamAttribute* MenuSubPictureStreamAttribute = nullptr;
    TDVDVideoStreamAttribute* MenuVideoStreamAttribute = nullptr;
    TVOBUAddressMap* MenuVOBUAddressMap = nullptr;
    std::function<int64_t(uint32_t sector, bool is_last)> OnCorrectAddress;
    void CreateMenuLanguageUnits();

protected:
    // The file's bytes, whole; `file` names it in errors.
    virtual void LoadFile(const TInfoBytes& file) = 0;
    virtual void SaveFile(std::string& out) = 0;
    // The menu step shared by both kinds of set, on the management table's bytes.
    void LoadMenuPart(const TInfoBytes& file, int64_t vob_start_at, int64_t cadt_at, int64_t vobu_at);
    TInfoBytes TableAt(const TInfoBytes& file, uint32_t sector, const char* name) const;
    void LinkPGCCells(TPGCList* list, TCellAddressTable* table);
    uint32_t Correct(uint32_t sector, bool is_last);
    void RelocateCells(TCellAddressTable* table, TVOBUAddressMap* map, const std::vector<TPGCList*>& lists);
    std::unique_ptr<TCellAddressTable> _menu_cells;
};

class TVideoTitleSet : public TDVDInformationItem {
public:
    TVideoTitleSet(TDVDInfoComponent* owner, int number);
    void LinkCells() override;
    void RelocateAddresses(bool MenusOnly) override;
    // The VTSI_MAT bytes 0x100 to 0x3FF, as the set writes them.
    std::string AttributeBlock();

    uint8_t ApplicationType = 0;
    TCellAddressTable CellAddressTable;
    TVTSTimeMaps TimeMaps;
    TPGCList* ProgramChains;
    TVTSTitleUnits* TitleUnits;
    TDVDVideoStreamAttribute* VideoStreamAttribute;
    TVOBUAddressMap* VOBUAddressMap;
    TDVDVTSAudioStreams* AudioStreams;  // TDVDVTSAudioStreamAttribute children
    TDVDVTSSubPictures* SubPictures;    // TDVDVTSSubPictureStreamAttribute children
    TDVDVTSAudioStreamAttribute* AddAudioStream();
    TDVDVTSSubPictureStreamAttribute* AddSubPicture();

protected:
    void LoadFile(const TInfoBytes& file) override;
    void SaveFile(std::string& out) override;

private:
    void FillStreamIDs();
};

class TVideoManager : public TDVDInformationItem {
public:
    explicit TVideoManager(TDVDInfoComponent* owner);
    TProgramChainInformation* FirstPlayPGC;
    TVMGTitles* Titles;
    TParentalManagementInfoList* ParentalManagementInfo = nullptr;
    TTextDataManager* TextDataManager = nullptr;
    std::string ProviderIdentifier;
    TDVDRegionCodes RegionCodes = kAllRegions;
    uint16_t VolumeCount = 1, VolumeNumber = 1;
    TDVDVolumeDiscSide VolumeDiscSide = vdsSideA;
    void CreateParentalManagementInfo();
    void CreateTextDataManager();

protected:
    void LoadFile(const TInfoBytes& file) override;
    void SaveFile(std::string& out) override;
};

// The root: the video manager and the title sets of one folder.
class TDVDInformation : public TDVDInfoComponent {
public:
    TDVDInformation();
    int64_t GetFileSize(const std::string& AName);
    // Owned by the caller.
    TStream* CreateFileStream(const std::string& AName);
    // Loads the video manager and, through it, every title set.
    void LoadAll();
    // Saves every title set, then the video manager (whose title table needs their sizes).
    void SaveAll();

    TVideoManager* VideoManager;
    TVideoTitleSets* VideoTitleSets;
    int TitleSetCount() const { return VideoTitleSets->ComponentCount(); }
    TVideoTitleSet* TitleSet(int index) const {
        return static_cast<TVideoTitleSet*>(VideoTitleSets->Components(index));
    }
    TVideoTitleSet* AddTitleSet();
    std::string BasePath;
    std::function<void(const std::string& AName, int64_t& ASize)> OnGetFileSize;
    std::function<void(const std::string& AName, TStream*& AStream)> OnCreateFileStream;
    std::string JoinedPath(const std::string& AName) const;
};

}  // namespace fw::disc::content
