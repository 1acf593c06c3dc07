#pragma once

// Tagged project files. Format 2 ("QXR") wraps the project and each track in chunks of a 12-byte
// header (tag, param, size); format 1 ("VCD") is a flat sequence with a kind byte before each
// track. Projects are written in format 2 and read in both. Every persisted class writes and
// reads its own body through the filers' typed primitives; classes are found by their tags.
//
// A file that ends inside a record, or whose chunks do not fit in it, is refused with
// `EProjectFileError`: nothing is made of missing data.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "disc/access/streams.h"
#include "disc/content/file_tree.h"

namespace fw::disc::content {

class EProjectFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr uint16_t kProjectFileVersion = 36;

struct TChunkHeader {
    char Tag[4] = {};
    int32_t Param = 0;
    uint32_t Size = 0;
    std::string TagText() const { return std::string(Tag, 4); }
};

class TVCDFiler {
public:
    TVCDFiler(TStream* stream, bool owns);
    virtual ~TVCDFiler();
    TStream& Stream() { return *_stream; }
    uint8_t Format = 1;
    uint16_t Version = 0;

protected:
    TStream* _stream;
    bool _owns;
};

class TDiscProject;

class TVCDReader : public TVCDFiler {
public:
    using TVCDFiler::TVCDFiler;
    virtual std::unique_ptr<TDiscProject> ReadProject();
    uint8_t ReadByte();
    double ReadDouble();
    TDateTime ReadDateTime();
    int64_t ReadInt64();
    int32_t ReadInteger();
    std::string ReadString();
    virtual std::u16string ReadWideString();
    virtual bool ReadChunkHeader(TChunkHeader& header);
    // A 16-bit length that counts itself, then the bytes: what fits `capacity` (the length word
    // included) goes into the buffer, the surplus is skipped.
    void ReadSizedBlock(uint8_t* buffer, size_t capacity);
    void ReadBuffer(void* buffer, int64_t count);
    // The header and the project record only.
    std::unique_ptr<TDiscProject> ReadProjectInfo();

protected:
    bool ReadHeader(const char* magic);
};

class TVCDReader2 : public TVCDReader {
public:
    explicit TVCDReader2(TStream* stream, bool owns) : TVCDReader(stream, owns) { Format = 2; }
    std::unique_ptr<TDiscProject> ReadProject() override;
    std::u16string ReadWideString() override;
    bool ReadChunkHeader(TChunkHeader& header) override;
};

class TVCDWriter : public TVCDFiler {
public:
    using TVCDFiler::TVCDFiler;
    virtual void BeginChunk(const char* tag, int32_t param) {
        (void)tag;
        (void)param;
    }
    virtual void EndChunk() {}
    virtual void WriteProject(TDiscProject& project);
    void WriteByte(uint8_t value);
    void WriteDouble(double value);
    void WriteDateTime(TDateTime value);
    void WriteInt64(int64_t value);
    void WriteInteger(int32_t value);
    void WriteString(const std::string& text);
    virtual void WriteWideString(const std::u16string& text);
    void WriteBuffer(const void* buffer, int64_t count);
};

class TVCDWriter2 : public TVCDWriter {
public:
    explicit TVCDWriter2(TStream* stream, bool owns) : TVCDWriter(stream, owns) { Format = 2; }
    void BeginChunk(const char* tag, int32_t param) override;
    void EndChunk() override;
    void WriteWideString(const std::u16string& text) override;

private:
    struct TObjectInfo {
        int64_t SizePosition;
        std::string Tag;
    };
    std::vector<TObjectInfo> _open;
};

// 2 for "QXR", 1 for "VCD", 0 otherwise; the stream is left at 0.
int DetectProjectFormat(TStream& stream);
std::unique_ptr<TVCDReader> MakeReader(int format, TStream* stream, bool owns);
std::unique_ptr<TVCDWriter> MakeWriter(int format, TStream* stream, bool owns);

// The 50-byte project summary record.
struct TProjectSummary {
    int8_t DataTracks = 0, AudioTracks = 0, OtherTracks = 0;
    int64_t Reserved = 0;
    uint8_t ProjectType = 0;
};

// A disc project as its file holds it: the record and the tracks (data tracks; the other kinds
// are kept out of this library's files until their classes exist).
class TDiscProject {
public:
    void WriteTo(TVCDWriter& writer);
    void ReadFrom(TVCDReader& reader, int32_t param);
    void ReadTracks(TVCDReader& reader, int64_t end);
    TDataTrack* AddDataTrack();
    void Save(const std::string& path);
    static std::unique_ptr<TDiscProject> Open(const std::string& path);

    int32_t FileSize = 0;
    TProjectSummary Summary;
    uint8_t ReservedByte = 0;
    std::string Title, Performer, ReservedText;
    std::string CdText[6];  // Title, Performer, Songwriter, Composer, Arranger, Message
    std::vector<std::unique_ptr<TDataTrack>> Tracks;
    int32_t TrackCountRead = 0;
};

// The class registry: tag → a maker of the object that reads that record.
using ProjectClassReader = std::function<void(TDiscProject* owner, TVCDReader& reader, int32_t param)>;
void RegisterProjectClass(const std::string& tag, ProjectClassReader reader);
const ProjectClassReader* FindProjectClass(const std::string& tag);

// The data track's record and its tree's records.
void WriteDataTrack(TDataTrack& track, TVCDWriter& writer);
void ReadDataTrack(TDataTrack& track, TVCDReader& reader, int32_t param);

}  // namespace fw::disc::content
