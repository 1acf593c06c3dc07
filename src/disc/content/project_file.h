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
#include "platform/object/types.h"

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
class TProjectItem;
class TDataTrack;
class TImageTrack;

class TVCDReader : public TVCDFiler {
public:
    using TVCDFiler::TVCDFiler;
    // A whole file: the project (not yet in any list) or null for a file in another format.
    virtual TDiscProject* ReadProject(TProjectItem* owner);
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
    TDiscProject* ReadProjectInfo(TProjectItem* owner);

protected:
    bool ReadHeader(const char* magic);
};

class TVCDReader2 : public TVCDReader {
public:
    explicit TVCDReader2(TStream* stream, bool owns) : TVCDReader(stream, owns) { Format = 2; }
    TDiscProject* ReadProject(TProjectItem* owner) override;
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

// The class registry: tag → the maker of an object that reads that record (a project made with
// the project list as its owner, a track that joins the project it is made for).
using ProjectClassMaker = TProjectItem* (*)(TProjectItem* owner);
void RegisterProjectClass(const std::string& tag, ProjectClassMaker maker);
ProjectClassMaker FindProjectClass(const std::string& tag);

// The data track's record and its tree's records.
void WriteDataTrack(TDataTrack& track, TVCDWriter& writer);
void ReadDataTrack(TDataTrack& track, TVCDReader& reader, int32_t param);
// The image and audio tracks' records (an audio track has no item 12).
void WriteImageTrack(TImageTrack& track, TVCDWriter& writer);
void ReadImageTrack(TImageTrack& track, TVCDReader& reader);

}  // namespace fw::disc::content
