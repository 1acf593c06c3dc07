#pragma once

// Image tracks: sectors taken from a file, either its bytes as they are (a prepared track image in
// the track's sector mode) or an MPEG program stream packed one pack a sector into mode-2 form-2
// sectors of 2336 bytes, each behind a doubled subheader that marks it as video, audio, padding or
// empty.

#include <cstdint>
#include <memory>
#include <string>

#include "disc/access/cd_text.h"
#include "disc/access/streams.h"
#include "disc/content/bit_stream.h"
#include "disc/content/content_interfaces.h"
#include "disc/content/project_item.h"

namespace fw::disc::content {

class TImageTrackStream : public TStream {
public:
    // A window of `size` bytes from `offset` of the file, behind `lead_in` and before `lead_out`
    // bytes of empty data.
    TImageTrackStream(const std::string& path, int64_t offset, int64_t size, int64_t lead_in, int64_t lead_out);
    ~TImageTrackStream() override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t offset, int origin) override;
    int64_t Size() override { return _total; }

protected:
    TRangeStream* _window;
    int64_t _lead_in, _data, _lead_out, _total;
    int64_t _position = 0;
};

class TVideoTrackStream : public TImageTrackStream {
public:
    // Lead-in and lead-out in bytes of 2324-byte units; `audio_coding` 0, 1 or 2.
    TVideoTrackStream(const std::string& path, int64_t offset, int64_t size, int64_t lead_in, int64_t lead_out,
                      int audio_coding);
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, int origin) override;

private:
    void EmptySector(uint8_t* sector) const;
    std::unique_ptr<TMPEGVideoBitStream> _reader;
    int _audio_coding;
    bool _ended = false;
};

class TDiscProject;

// An image track (kind 2): the sectors of a file, with the access layer's disc-track face, a
// stream over the sectors while the track is open, and its own CD-Text.
class TImageTrack : public TTrack, public IProjectImageTrack, public IDiscTrack {
public:
    explicit TImageTrack(TDiscProject* project = nullptr) : TImageTrack("TImageTrack", project, tkImage) {}
    ~TImageTrack() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    // IProjectImageTrack.
    HRESULT GetIndices(std::vector<LONG>* value) override;
    HRESULT GetLeadInLength(LONG* value) override;
    HRESULT GetFileName(BSTR* value) override;
    HRESULT GetDataSize(LONGLONG* value) override;
    HRESULT GetStartOffset(LONGLONG* value) override;
    HRESULT GetVideoMode(LONG* value) override;
    HRESULT GetISRCText(BSTR* value) override;
    HRESULT GetFlagD(VARIANT_BOOL* value) override;
    HRESULT GetFlagC(VARIANT_BOOL* value) override;
    HRESULT GetLeadOutLength(LONG* value) override;
    HRESULT GetSectorMode(LONG* value) override;
    HRESULT GetUserValue(LONG* value) override;
    HRESULT SetIndices(const std::vector<LONG>& value) override;
    HRESULT SetControlBits(LONG value) override;
    HRESULT SetLeadInLength(LONG value) override;
    HRESULT SetFileName(const OLECHAR* value) override;
    HRESULT SetDataSize(LONGLONG value) override;
    HRESULT SetStartOffset(LONGLONG value) override;
    HRESULT SetVideoMode(LONG value) override;
    HRESULT SetISRCText(const OLECHAR* value) override;
    HRESULT SetFlagD(VARIANT_BOOL value) override;
    HRESULT SetFlagC(VARIANT_BOOL value) override;
    HRESULT SetLeadOutLength(LONG value) override;
    HRESULT SetSectorMode(LONG value) override;
    HRESULT SetUserValue(LONG value) override;

    // IDiscTrack.
    HRESULT Open() override;
    HRESULT Assign(IDiscTrack*) override { return S_OK; }
    HRESULT Close() override;
    HRESULT get_Length(LONG* value) override;
    HRESULT get_PostGapLength(LONG* value) override;
    HRESULT get_PreGapLength(LONG* value) override;
    HRESULT get_SectorMode(TSectorMode* value) override;
    HRESULT get_SectorSize(LONG* value) override;
    HRESULT get_Status(TDiscTrackStatus*) override { return S_OK; }
    HRESULT put_Length(LONG value) override;
    HRESULT put_PostGapLength(LONG value) override;
    HRESULT put_PreGapLength(LONG value) override;
    HRESULT put_SectorMode(TSectorMode value) override;
    HRESULT get_Session(LONG* value) override;
    HRESULT put_Session(LONG) override { return S_OK; }
    HRESULT get_ControlBits(BYTE*) override { return S_OK; }
    HRESULT put_ControlBits(BYTE) override { return S_OK; }
    HRESULT Commit() override { return S_OK; }
    HRESULT get_Position(LONG* value) override;
    HRESULT put_Status(TDiscTrackStatus) override { return S_OK; }
    HRESULT get_ForcedPostGapLength(LONG* value) override;
    HRESULT get_Index(LONG*) override { return S_OK; }
    HRESULT GetISRC(BYTE isrc[16], VARIANT_BOOL* valid) override;
    HRESULT SetISRC(const BYTE*) override { return S_OK; }
    HRESULT get_Indexes(std::vector<LONG>* value) override;
    HRESULT put_Indexes(const std::vector<LONG>&) override { return S_OK; }

    void ReadFrom(TVCDReader& reader, int32_t param) override;
    void WriteTo(TVCDWriter& writer) override;
    void OpenTrack(int32_t start_position, const TLayoutSettings& settings) override;
    void OpenTrack(int32_t start_position) { OpenTrack(start_position, TLayoutSettings{}); }
    void CloseTrack() override;
    IDiscTrack* DiscTrack() override { return this; }

    TStream* Stream() const { return _stream.get(); }
    // Sectors of the track: lead-in, data and lead-out.
    virtual int32_t Length() const;
    virtual int32_t SectorSize() const;
    virtual int32_t Position() const { return StartPosition - PreGap; }
    virtual void SetLength(int32_t sectors) { DataSize = sectors; }
    // Stores the mode and the sector size that the access layer's sector-mode class gives for it
    // (the mode is stored also when the class refuses it).
    void SetMode(int32_t mode);
    // A new name takes the file's size as the data size.
    virtual void SetFileName(const std::string& path);
    TCDTextInfo& CDTextObject() { return *_cd_text; }

    int32_t LeadIn = 0, LeadOut = 0;
    std::string FileName;
    int64_t DataSize = 0, StartOffset = 0;
    int32_t VideoMode = 0;
    int32_t SectorMode = 0;
    int32_t ModeSectorSize = 2048;
    std::vector<LONG> Indices;
    std::string ISRC;
    uint8_t FlagC = 0, FlagD = 0;
    int32_t UserValue = 0;
    uint8_t ReservedA = 0, ReservedB = 0;
    uint8_t ExtensionFlag = 0;
    std::string ExtensionText;
    int32_t ExtensionValue = 0;
    uint8_t ExtensionByte = 0;
    int32_t StartPosition = 0;

protected:
    TImageTrack(const char* class_name, TDiscProject* project, uint8_t kind);
    std::unique_ptr<TStream> _stream;

private:
    TCDTextInfo* _cd_text = nullptr;
    TVornStreamAdapter* _adapter = nullptr;
};

// An audio track (kind 1): 2352-byte CD audio sectors from an audio file that the outside audio
// reader decodes. Its data size holds its length in sectors.
class TAudioTrack : public TImageTrack, public IProjectAudioTrack {
public:
    explicit TAudioTrack(TDiscProject* project = nullptr);
    ~TAudioTrack() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT GetAudioValue(LONG* value) override;
    HRESULT GetFileName(BSTR* value) override;
    HRESULT SetFileName(const OLECHAR* value) override;

    void ReadFrom(TVCDReader& reader, int32_t param) override;
    void OpenTrack(int32_t start_position, const TLayoutSettings& settings) override;
    using TImageTrack::OpenTrack;
    int32_t Length() const override { return int32_t(DataSize); }
    int32_t SectorSize() const override { return 2352; }
    int32_t Position() const override { return -1; }
    // Stores the name; a new one drops the open file and takes length and audio value from the
    // file (raises when the reader cannot open it; the name stays).
    void SetFileName(const std::string& path) override;
    // Takes length and audio value from the file as it is now.
    void Refresh();

    int32_t AudioValue = 0;
    bool HasAudioValue = false;

private:
    ComPtr<IAudioFile> _file;
};

// The process's audio reader, created on first use; released with the root object.
IAudioReader* AudioReader();
void ReleaseAudioReader();

}  // namespace fw::disc::content
