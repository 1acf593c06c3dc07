#pragma once

// A disc image file standing where a disc is expected. Four formats: the layer's own (track data,
// a track table, optional CD-Text and a 12-byte trailer "VIMG"), a plain ISO image, an ISO image
// split into part files, and a cue sheet with BIN data. Reading tells the format from the file;
// writing uses the format the client set before opening.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "disc/access/disc_base.h"

namespace fw::disc {

class TImageDisc;

class TImageTrack : public TDiscTrack, public IImageTrack {
public:
    explicit TImageTrack(TImageDisc* disc);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT get_FileName(BSTR* value) override;
    HRESULT get_Offset(LONGLONG* value) override;
    HRESULT get_Size(LONGLONG* value) override;

    void DoOpen() override;

    LONGLONG Offset = 0;
    std::string FileName;
    // A track of a cue sheet streams its own data file.
    bool OwnFile = false;
};

class TImageDisc : public TDisc, public IImageDisc {
public:
    explicit TImageDisc(IUnknown* outer = nullptr);
    ~TImageDisc() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT get_Format(TDiscImageFormat* value) override;
    HRESULT put_Format(TDiscImageFormat value) override;
    HRESULT get_FileName(BSTR* value) override;

    void DoOpen(TDiscAccessMode mode) override;
    void DoClose(bool do_cancel) override;
    void SetTrackPosition(TDiscTrack& track) override;
    ComPtr<TDiscTrack> CreateTrack() override;
    LONG GetCapacity() override;
    LONG GetUsedCapacity() override;

    TStream* ImageStream() const { return _image_stream.get(); }

    // The files a read of the image takes its data from, and those that a write would replace:
    // what a copy must not have in common.
    std::vector<std::string> FilesRead() const;
    std::vector<std::string> FilesWritten() const;

    std::string FileName;
    TDiscImageFormat Format = difTalverne;
    // Stands for the 1 GiB part size in tests.
    int64_t MaxPartSize = TFilelistStream::kMaxPartSize;

private:
    void OpenForReading();
    void ReadOwnFormat(int64_t table_offset);
    void ReadCueSheet();
    bool ReadIso();
    void WriteTable();
    void WriteCueSheet();
    // A new image is written under temporary names beside its own and put in place when whole,
    // so that a failed or stopped write leaves the old image as it was. The temporary name that
    // stands for `final_name` until then.
    std::string PendingName(const std::string& final_name);
    void CommitPending();
    void DiscardPending();

    std::unique_ptr<TStream> _image_stream;
    // Temporary name and final name of each file being written, in the order made.
    std::vector<std::pair<std::string, std::string>> _pending;
};

// The magic of the own format's trailer.
inline constexpr char kImageTrailerMagic[] = "VIMG";
inline constexpr int kImageTrailerSize = 12;
inline constexpr int kImageDiscHeaderSize = 8;
inline constexpr int kImageTrackEntrySize = 33;

}  // namespace fw::disc
