#pragma once

// The content library's binding of the file-system library ("kalvex.dll", loaded by name on first
// use): `TUDFCreator` builds a volume, `TUDFReader` reads one, `TUDFImageStream` produces a built
// volume's sectors as a stream, with the files' data fetched through its open and close events.
// Every library error becomes `EUDFError`.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "disc/access/streams.h"
#include "disc/udf/kalvex.h"

namespace fw::disc::content {

class EUDFError : public std::runtime_error {
public:
    EUDFError(const std::string& message, int32_t code) : std::runtime_error(message), ErrorCode(code) {}
    int32_t ErrorCode;
};

// The library's strings.
inline constexpr char kUdfErrorText[] = "UDF Library Error: %d (0x%.8x)";          // 110
inline constexpr char kUdfNotLoadedText[] = "UDF Library could not be loaded.";      // 111
inline constexpr char kUdfNotUnloadedText[] = "UDF Library could not be unloaded.";  // 112

bool LoadUDFModule();
bool UnloadUDFModule();
// The module's load count (tests).
int UDFModuleLoadCount();
// 0 passes; any other code raises EUDFError with the library's error text.
void CheckUDF(int32_t code);

struct TUDFInfoBuffer {
    uint32_t Total = 0;
    struct Region {
        uint32_t Start = 0, Count = 0, Flags = 0;
    };
    std::vector<Region> Regions;
};

class TUDFCreator {
public:
    using UnicodeNameEvent = std::function<void(TUDFCreator* sender, bool& valid, std::u16string& name, void* item,
                                                intptr_t argument)>;
    using ISONameEvent =
        std::function<void(TUDFCreator* sender, bool& valid, std::string& name, void* item, intptr_t argument)>;

    TUDFCreator();
    ~TUDFCreator();
    TUDFCreator(const TUDFCreator&) = delete;
    TUDFCreator& operator=(const TUDFCreator&) = delete;

    // Copies the parameter block, fills a missing volume identifier with random values from 20 to
    // 219 and starts a writer block.
    void Init(const kalvex::Parameters& parameters);
    void StartAllFileDir();
    void SetParentDirectory(uint32_t directory);
    void SendFileDir(kalvex::EntryRecord& record);
    void EndAllFileDir();
    void GetInfos(uint32_t* total, uint32_t* start, uint32_t* end);
    TUDFInfoBuffer GetInfoBuffer();
    void GetStartSectors(uint32_t first, uint32_t count, uint8_t* buffer);
    void GetEndSectors(uint32_t first, uint32_t count, uint8_t* buffer);
    void ConvertFileData(void* file, uint32_t first, uint32_t count, uint8_t* buffer);
    void ReadSectors(uint32_t region, uint32_t first, uint32_t count, uint8_t* buffer);
    bool FirstFilePosition(kalvex::FilePosition* position);
    bool NextFilePosition(kalvex::FilePosition* position);
    int32_t Version();
    void Close();
    bool IsOpen() const { return _handle != nullptr; }

    UnicodeNameEvent OnUnicodeName;
    ISONameEvent OnISOName;

private:
    static void NameDispatcher(void* context, kalvex::NameRequest* request);
    void* _handle = nullptr;
    kalvex::Parameters _parameters;
    std::string _temp_path;
};

class TUDFReader {
public:
    using ReadSectorsEvent = std::function<void(TUDFReader* sender, uint32_t first, uint32_t count, uint8_t* buffer)>;

    TUDFReader();
    ~TUDFReader();
    TUDFReader(const TUDFReader&) = delete;
    TUDFReader& operator=(const TUDFReader&) = delete;

    void Open(kalvex::ReadParameters& parameters);
    void Close();
    bool FindFirst(uint32_t directory, kalvex::ReadEntry* entry);
    bool FindNext(kalvex::ReadEntry* entry);
    void ListDirectory(uint32_t directory, std::vector<kalvex::ReadEntry>* folders, std::vector<kalvex::ReadEntry>* files);
    // Bit 0 ISO 9660, bit 1 Joliet, bit 2 UDF; 0 when the call fails.
    uint8_t GetFileSystems(uint16_t* volume_tag);
    // The UDF logical volume identifier, else the Joliet volume identifier.
    std::u16string GetVolumeName(uint16_t* volume_tag);
    void SetFileSystem(uint8_t file_system);
    uint8_t FileSystem() const { return _file_system; }

    ReadSectorsEvent OnReadSectors;

private:
    static int32_t SectorDispatcher(void* context, kalvex::ReadRequest* request);
    void* _handle = nullptr;
    uint8_t _file_system = 0;
};

// A built volume's sectors as a read-only stream (positions in bytes of the output sector size).
// A file that gives fewer bytes than it announced, or any library error, fails the read.
class TUDFImageStream : public TStream {
public:
    // Hands out the file's stream, its byte count and possibly another source sector size.
    using OpenFileEvent = std::function<void(TUDFImageStream* sender, void* file, uint32_t& source_sector_size,
                                             int64_t& byte_count, TStream*& stream)>;
    using CloseFileEvent = std::function<void(TUDFImageStream* sender, void* file, TStream* stream)>;

    TUDFImageStream(TUDFCreator* creator, int32_t base_sector, uint32_t output_sector_size);
    ~TUDFImageStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Size() override { return int64_t(_info.Total) * _output; }

    const TUDFInfoBuffer& Info() const { return _info; }
    OpenFileEvent OnOpenFile;
    CloseFileEvent OnCloseFile;

private:
    enum Kind { kStructure = 0, kZero = 1, kFile = 2 };
    void Start();
    void NextPart();
    void CloseFile();
    void FileOrZeroPart(const TUDFInfoBuffer::Region& region);
    void ZeroTo(int64_t end_sector);
    void ProduceSectors(uint8_t* out, uint32_t sectors);

    TUDFCreator* _creator;
    uint32_t _output;
    int32_t _base;
    TUDFInfoBuffer _info;
    size_t _region = 0;
    int64_t _region_start = 0;
    int64_t _position = 0;  // P, in sectors
    Kind _kind = kZero;
    int64_t _sectors_left = 0;
    int64_t _file_bytes_left = 0;
    uint32_t _source_size = 2048;
    kalvex::FilePosition _next_file;
    bool _no_more_files = false;
    void* _current_file = nullptr;
    TStream* _file_stream = nullptr;
    bool _started = false;
    std::vector<uint8_t> _pending;  // produced bytes not yet delivered
    size_t _pending_offset = 0;
};

}  // namespace fw::disc::content
