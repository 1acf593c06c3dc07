#pragma once

// Three small RIFF WAVE pieces: WaveFile, a MediaFile that reads the PCM audio of a ".wav" file
// through the multimedia file functions; CdWaveWriter, which stores ripped CD audio as a ".wav" file;
// and SoundEffectFile, the base of the RIFF-based sound-effect readers.

#include <memory>
#include <string>
#include <vector>

#include "app/media/files/media_file.h"
#include "platform/multimedia/mmio.h"
#include "platform/system/atomic_file.h"
#include "platform/system/file.h"

namespace fw {

class WaveFile : public MediaFile {
    DECLARE_DYNCREATE(WaveFile)

public:
    WaveFile();
    WaveFile(const std::string& path, int kind, int stream_index);
    WaveFile(const WaveFile& other);
    ~WaveFile() override;

    WaveFile* Clone() const override;
    unsigned GetLength() override { return static_cast<unsigned>(_sample_count); }
    double GetRate() override;
    const WAVEFORMATEX* GetWaveFormatEx() override;
    // 0 past the data chunk.
    unsigned ReadSource(unsigned byte_offset, void* buffer, unsigned bytes) override;
    // Only kind 1, stream 0. Refuses files without a format, without a size, with 0-bit or 4-bit
    // mono audio, or whose chunks run past their parent.
    bool Open(const std::string& path, int kind, int stream_index) override;
    void Close() override;

private:
    bool WalkChunks();

    WaveFormat _format;
    int _has_format = 0;
    HMMIO _file = nullptr;
    int _data_size = 0;
    int _data_offset = 0;
    int _sample_count = 0;
};

// Writes a 46-byte header (an 18-byte "fmt " chunk) and the appended data. The header is completed
// when the writer is destroyed while still open; Discard deletes the file instead.
class CdWaveWriter {
public:
    CdWaveWriter();
    ~CdWaveWriter();
    CdWaveWriter(const CdWaveWriter&) = delete;
    CdWaveWriter& operator=(const CdWaveWriter&) = delete;

    bool Open(const std::string& path);
    void SetFormat(const WAVEFORMATEX& format);
    // False when the writer is not open or the bytes could not all be written.
    bool Append(const std::vector<BYTE>& bytes);
    // Writes the header and puts the file in place; false, with an old file of that name as it
    // was, when it cannot. The destructor finishes a writer still open.
    bool Finish();
    void Discard();
    bool IsOpen() const { return _open != 0; }
    // Why the file could not be made or written, naming it; empty when nothing failed.
    std::string LastError() const { return _file ? _file->LastError() : std::string(); }

    static constexpr int kHeaderSize = 46;

private:
    std::string _path;
    // Written aside and put in place only when finished: a copy that fails or is killed leaves an
    // old file of that name as it was.
    std::unique_ptr<AtomicFile> _file;
    int _open = 0;
    int _header_size = kHeaderSize;
    int _data_bytes = 0;
    WAVEFORMATEX _format;
};

// Opens a RIFF file with the multimedia file functions and hands it to the subclass's parser.
class SoundEffectFile {
public:
    SoundEffectFile() = default;
    virtual ~SoundEffectFile();
    SoundEffectFile(const SoundEffectFile&) = delete;
    SoundEffectFile& operator=(const SoundEffectFile&) = delete;

    bool Open(const std::string& path);
    virtual void Close();
    virtual bool Parse() = 0;

    const std::string& GetPath() const { return _path; }

protected:
    std::string _path;
    HMMIO _file = nullptr;
    int _data_size = 0;
    int _data_offset = 0;
    std::vector<BYTE> _data;
};

// The six trace lines of a sub-chunk that claims to end beyond its parent chunk. `lead` is the first
// line's format, with the path for %s.
void TraceCorruptChunk(const char* lead, const std::string& path, const MMCKINFO& parent,
                       const MMCKINFO& child);

}  // namespace fw
