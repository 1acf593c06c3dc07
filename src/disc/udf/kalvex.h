#pragma once

// Kalvex: our UDF/ISO 9660 file-system library. It builds a volume of ISO 9660 (levels 1 to 3),
// Joliet and UDF 1.02 structures from the files and folders a caller sends, lays the files out
// (fixed sectors, sectors counted from an anchor file, priorities, files already on the medium),
// keeps the structures in temporary files and hands out every sector of the volume through
// region reads, while the caller supplies the file data itself. Its reader parses the same file
// systems through a sector callback. The library is a module of its own ("kalvex.dll"): callers
// load it by name and bind the entry points below by their names.

#include <cstdint>

#include "platform/object/module.h"

namespace fw::kalvex {

inline constexpr int32_t kVersion = 4;

// Results: 0 for success, else one of these.
enum Error : int32_t {
    kOk = 0,
    kErrorBadBlock = 256,           // no control block, or one of the other kind
    kErrorNoMoreFiles = 768,        // no (further) file or directory entry
    kErrorBadRecord = 1024,         // a record without a name, or with an impossible size
    kErrorFileTooLarge = 1025,      // a file whose extents do not fit its UDF file entry
    kErrorTooManyDirectories = 1026,  // more directories than an ISO 9660 path table can number
    kErrorCapacity = 1280,          // the volume does not fit the capacity given
    kErrorFixedOverlap = 1281,      // two files given fixed sectors overlap
    kErrorBadParameters = 1282,     // an unsupported sector size or no file system chosen
    kErrorReadState = 1536,         // unknown directory, absent file system, or reader not ready
    kErrorNoParent = 1537,          // a record sent before any parent was set
    kErrorParentNotFound = 1538,    // the parent directory was never sent
    kErrorListState = 1539,         // a record sent outside StartAllFileDir ... EndAllFileDir
    kErrorNoEndArea = 1541,         // the volume has no end area
    kErrorFirstPositionState = 1542,
    kErrorNextPositionState = 1543,
    kErrorTempWrite = 2048,         // a temporary file could not be made or written
    kErrorRegionFile = 2051,
    kErrorStartFile = 2052,
    kErrorEndFile = 2053,
    kErrorState = 2304,             // wrong state, bad region or no buffer
    kErrorSectorRead = 2560,        // the reader's sector callback failed
    kErrorBadVolume = 2561,         // a descriptor or directory of the volume is damaged
};

// The file-systems word: bits 0-3 the ISO 9660 level (0 none, 1, 2, 3 or more for level 3),
// bit 4 Joliet, bits 8-11 UDF 1.02 (any non-zero value), bit 12 a further UDF option (kept).
inline constexpr uint32_t kIsoLevelMask = 0x0F;
inline constexpr uint32_t kJoliet = 0x10;
inline constexpr uint32_t kUdfMask = 0xF00;
inline constexpr uint32_t kUdfOption = 0x1000;

// Flags of a file or directory record.
inline constexpr uint16_t kFlagForm2 = 0x0001;        // data written with 2324 payload bytes a sector
inline constexpr uint16_t kFlagLink = 0x0002;         // data already on the medium at start_sector
inline constexpr uint16_t kFlagEntryKind1 = 0x0004;
inline constexpr uint16_t kFlagIfo = 0x0008;
inline constexpr uint16_t kFlagBup = 0x0010;
inline constexpr uint16_t kFlagVob = 0x0020;
inline constexpr uint16_t kFlagAob = 0x0040;
inline constexpr uint16_t kFlagRelated = 0x0080;      // start_sector counts from the related entry
inline constexpr uint16_t kFlagLinkForm2 = 0x0100;

// Windows attribute bits that the records carry.
inline constexpr uint32_t kAttributeHidden = 0x2;
inline constexpr uint32_t kAttributeDirectory = 0x10;

// One file or directory, as the caller sends it (udfSendFileDir). Times are FILETIMEs in UTC
// (100 ns since 1601). The library copies what it needs; the texts need live only for the call.
struct EntryRecord {
    void* item = nullptr;           // the caller's handle, given back with the file positions
    uint16_t kind = 0;              // 1 directory, 0 file
    uint16_t one = 1;
    uint16_t flags = 0;
    uint64_t created = 0;
    uint64_t modified = 0;
    uint64_t accessed = 0;
    uint32_t attributes = 0;
    const char* short_name = nullptr;   // 8.3 name, 8-bit, zero-terminated
    uint16_t name_length = 0;           // bytes of `name`
    const char16_t* name = nullptr;     // UTF-16, not terminated
    uint64_t size = 0;
    uint32_t directory_handle = 0;  // written by the library for a directory: select it as parent
    uint32_t start_sector = 0;      // fixed sector: from the file-data region's start, or from the
                                    // related entry's sector, or on the medium for links
    void* related = nullptr;        // the related entry's item (kFlagRelated)
    int32_t priority = 0;           // higher first in the file-data region; equal ones in send order
};

// The name callback: the library asks for a Joliet name (kind 0, UTF-16 bytes) when an entry's name
// is too long for Joliet, and for an ISO 9660 name (kind 1, 8-bit) for every entry. The answer is
// taken when `valid` is non-zero; otherwise the library forms the name itself.
struct NameRequest {
    int32_t kind = 0;
    void* item = nullptr;
    intptr_t argument = 0;          // the entry's kind (1 directory)
    int32_t valid = 0;
    uint8_t name[128] = {};
    int32_t length = 0;             // bytes
};
using NameCallback = void (*)(void* context, NameRequest* request);

// The volume parameter block (udfInit). Text fields are fixed width: ISO fields 8-bit and space
// filled, Joliet fields UTF-16 and space filled, UDF fields UTF-16 and zero-terminated.
struct Parameters {
    uint32_t file_systems = 0x11;
    int32_t variant = 255;
    uint32_t first_sector = 0;      // the volume's first sector on the medium
    uint32_t capacity = 0;          // sectors; 0 for no limit
    uint32_t total_fixed_length = 0;  // the volume is at least this long
    uint32_t sector_size = 2048;    // 2048, or 2336 for a CD-ROM XA (mode 2) volume
    uint32_t flags = 0;
    uint8_t identifier_given = 0;
    uint8_t identifier[16] = {};    // unique volume identifier; the caller fills it when zero
    const char* temp_path = nullptr;  // folder for the temporary files; the system's when none
    char16_t udf_volume_identifier[64] = {};
    char16_t udf_volume_set_identifier[64] = {};
    char volume_identifier[32] = {};
    char system_identifier[32] = {};
    char volume_set_identifier[128] = {};
    char publisher_identifier[128] = {};
    char preparer_identifier[128] = {};
    char application_identifier[128] = {};
    char copyright_file_identifier[37] = {};
    char abstract_file_identifier[37] = {};
    char bibliographic_file_identifier[37] = {};
    char16_t joliet_volume_identifier[16] = {};
    char16_t joliet_system_identifier[16] = {};
    char16_t joliet_volume_set_identifier[64] = {};
    char16_t joliet_publisher_identifier[64] = {};
    char16_t joliet_preparer_identifier[64] = {};
    char16_t joliet_application_identifier[64] = {};
    char16_t joliet_copyright_file_identifier[18] = {};
    char16_t joliet_abstract_file_identifier[18] = {};
    char16_t joliet_bibliographic_file_identifier[18] = {};
    uint32_t pass_through = 0;
    // Volume dates (FILETIME, UTC; 0 = not given: now for creation and modification, none else).
    uint64_t creation_date = 0;
    uint64_t modification_date = 0;
    uint64_t expiration_date = 0;
    uint64_t effective_date = 0;
    // El Torito: the boot image (its record, not in any directory), its size in sectors and the
    // emulation code (2 floppy, 4 hard disk, 0 none) with, for a hard disk, the partition type of the
    // image's partition table; no boot record without an image.
    const EntryRecord* boot_image = nullptr;
    uint32_t boot_sector_count = 0;
    uint8_t boot_emulation = 0;
    uint8_t boot_system_type = 0;   // hard-disk emulation: the image's partition type
    NameCallback name_callback = nullptr;
    void* name_context = nullptr;
};

// The information buffer: [0] its size in bytes, [1] total sectors, [2] region count n, then n
// triples (start sector, sector count, flags); flag bit 0 marks the file-data region.
inline constexpr uint32_t kRegionFileData = 1;
inline constexpr int kMaxRegions = 11;

struct FilePosition {
    void* item = nullptr;           // the file's record handle
    uint32_t start = 0;             // sector, from the file-data region's start
};

// Reading: the library asks the caller for sectors relative to the volume's start.
inline constexpr int32_t kReadSectors = 256;
struct ReadRequest {
    int32_t kind = kReadSectors;
    uint32_t first = 0;
    uint32_t count = 0;
    uint8_t* buffer = nullptr;      // count × 2048 bytes: the user data of each sector
};
using SectorCallback = int32_t (*)(void* context, ReadRequest* request);  // 0 = read

struct ReadParameters {
    uint32_t volume_start = 0;      // absolute sector of the volume's first sector
    uint32_t buffer_size = 4096;
    uint32_t sector_size = 2048;    // 2048 (or 0 for it): another size is refused
    void* context = nullptr;
    SectorCallback callback = nullptr;
};

// One entry of a directory read back.
struct ReadEntry {
    uint32_t kind = 0;              // 1 directory, 0 file
    uint32_t directory = 0;         // for a directory: its identifier for udfGetFirstFile
    char16_t name[256] = {};        // zero-terminated (Joliet and UDF names; ISO names widened)
    char name8[256] = {};           // the ISO 9660 name as recorded (8-bit), zero-terminated
    uint64_t size = 0;
    uint32_t start_sector = 0;      // absolute sector of the data (or of the directory)
    uint64_t created = 0;           // FILETIME, UTC
    uint64_t modified = 0;
    uint64_t accessed = 0;
};

// File systems of a volume read back (udfGetReadInformation kind 1).
inline constexpr uint32_t kPresentIso = 0x001;
inline constexpr uint32_t kPresentJoliet = 0x010;
inline constexpr uint32_t kPresentUdf = 0x100;

struct ReadInformation {
    int32_t kind = 1;               // 1, 16, 257 or 258
    uint32_t file_systems = 0;      // kind 1
    uint16_t volume_tag = 0;        // kind 1: a checksum of the volume's first descriptor
    uint32_t values[3] = {};        // kind 16: volume sectors, logical block size, volume start
    // kind 257: ISO 9660 and Joliet identifiers, zero-terminated
    char iso_volume_identifier[33] = {};
    char iso_system_identifier[33] = {};
    char iso_volume_set_identifier[129] = {};
    char iso_publisher_identifier[129] = {};
    char iso_application_identifier[129] = {};
    char16_t joliet_volume_identifier[17] = {};
    // kind 258: UDF identifiers, zero-terminated
    char16_t udf_logical_volume_identifier[64] = {};
    char16_t udf_volume_set_identifier[64] = {};
};

// Entry points, bound by these names.
using GetVersionFunction = int32_t (*)();
using InitFunction = void* (*)(const Parameters* parameters);
using BlockFunction = int32_t (*)(void* block);
using SetParentDirectoryFunction = int32_t (*)(void* block, uint32_t directory);
using SendFileDirFunction = int32_t (*)(void* block, EntryRecord* record);
using GetInfosFunction = int32_t (*)(void* block, uint32_t* total, uint32_t* start, uint32_t* end);
using GetInfoBufferFunction = int32_t (*)(void* block, uint32_t* buffer, uint32_t size);
using GetAreaSectorsFunction = int32_t (*)(void* block, uint32_t first, uint32_t count, uint8_t* buffer);
using GetSectorsFunction = int32_t (*)(void* block, uint32_t region, uint32_t first, uint32_t count,
                                       uint8_t* buffer);
using FilePositionFunction = int32_t (*)(void* block, FilePosition* position);
using ConvertFileDataFunction = int32_t (*)(void* block, void* file, uint32_t first, uint32_t count,
                                            uint8_t* buffer);
using CheckIsoNameFunction = int32_t (*)(const char* name, uint32_t level);
using ReadInitFunction = void* (*)(ReadParameters* parameters);
using GetFirstFileFunction = int32_t (*)(void* block, uint32_t directory, ReadEntry* entry);
using GetNextFileFunction = int32_t (*)(void* block, ReadEntry* entry);
using GetReadInformationFunction = int32_t (*)(void* block, ReadInformation* request);
using SetReadFileSystemFunction = int32_t (*)(void* block, uint32_t file_system);

int32_t udfGetVersion();
void* udfInit(const Parameters* parameters);
int32_t udfDeInit(void* block);
int32_t udfStartAllFileDir(void* block);
int32_t udfSetParentDirectory(void* block, uint32_t directory);
int32_t udfSendFileDir(void* block, EntryRecord* record);
int32_t udfEndAllFileDir(void* block);
int32_t udfGetInfos(void* block, uint32_t* total, uint32_t* start, uint32_t* end);
int32_t udfGetInfoBuffer(void* block, uint32_t* buffer, uint32_t size);
int32_t udfGetStartSectors(void* block, uint32_t first, uint32_t count, uint8_t* buffer);
int32_t udfGetEndSectors(void* block, uint32_t first, uint32_t count, uint8_t* buffer);
int32_t udfGetSectors(void* block, uint32_t region, uint32_t first, uint32_t count, uint8_t* buffer);
int32_t udfGetFirstFilePosition(void* block, FilePosition* position);
int32_t udfGetNextFilePosition(void* block, FilePosition* position);
int32_t udfConvertFileData(void* block, void* file, uint32_t first, uint32_t count, uint8_t* buffer);
// 0 when `name` is a valid ISO 9660 file identifier (without version) at that level, else 1024.
int32_t udfCheckISO9660Name(const char* name, uint32_t level);
void* udfReadInit(ReadParameters* parameters);
int32_t udfReadDeInit(void* block);
int32_t udfGetFirstFile(void* block, uint32_t directory, ReadEntry* entry);
int32_t udfGetNextFile(void* block, ReadEntry* entry);
int32_t udfGetReadInformation(void* block, ReadInformation* request);
int32_t udfSetReadFileSystem(void* block, uint32_t file_system);

// The module record ("kalvex.dll") with the entry points by name.
const ModuleRecord& KalvexModule();

}  // namespace fw::kalvex
