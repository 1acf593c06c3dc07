#pragma once

// Brings the titles of a video DVD into the album: opens a disc or folder through the DVD reader,
// answers questions about its titles, names the output files and copies the chosen titles, each
// into one MPEG file, on a worker thread of its own while the dialog shows the progress.
//
// A title that cannot be copied (its file cannot be made, the disc cannot be read or the file
// cannot be written) leaves no partial file behind and is counted as failed, with its reason.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/foundation/timecode.h"
#include "disc/reader/dvd_disc_reader.h"
#include "platform/object/hresult.h"

struct IStream;

namespace fw {

class ProgressDlg;

class DvdTitleImport {
public:
    // Results of `CopyTitle`.
    static constexpr HRESULT kCopyDone = 0;
    static constexpr HRESULT kCopyNoStream = 1;
    static constexpr HRESULT kCopyNotDvd = 2;
    static constexpr HRESULT kCopyCancelled = 3;
    static constexpr HRESULT kCopyCreateFailed = 4;
    static constexpr HRESULT kCopyReadFailed = 5;
    static constexpr HRESULT kCopyWriteFailed = 6;
    static constexpr HRESULT kCopyNoDisc = E_FAIL;
    // The size of one copied block and of the reader's blocks.
    static constexpr uint32_t kCopyBlock = 32768;
    static constexpr uint32_t kReadBlock = 4096;
    static constexpr int kMaxTitle = 99;

    DvdTitleImport() = default;
    ~DvdTitleImport();
    DvdTitleImport(const DvdTitleImport&) = delete;
    DvdTitleImport& operator=(const DvdTitleImport&) = delete;

    // Closes the disc; the title selection stays.
    void Close();
    // The reader's result: 0 and 4097 mean the disc was read.
    uint32_t Open(const std::string& path);
    static bool IsOpenResultGood(uint32_t result) {
        return result == kDvdReadOk || result == kDvdReadNoTitles;
    }

    int GetTitleCount() const;
    int GetDiscKind() const;
    uint64_t GetTitleSize(int n) const;
    Timecode GetTitleDuration(int n) const;
    int GetTitleAudioMode(int n) const;
    bool IsTitleWide(int n) const;
    // 0 with `*stream` set (the caller releases it), else the reader's error.
    uint32_t GetTitleStream(int n, IStream** stream);
    const std::string& GetName() const { return _name; }

    void SetOutput(const std::string& folder, const std::string& base_name, bool numbered);
    bool AddTitle(int n);
    const std::vector<int>& GetTitles() const { return _titles; }
    // The file of title n: the base name, with "_%2d" of the number when numbered, ".mpg", in the
    // output folder.
    std::string MakeFileName(int n) const;
    HRESULT CopyTitle(int n, const std::string& path);
    // Copies the chosen titles on a worker thread; false when none is chosen, one runs already or
    // the thread cannot start.
    bool StartCopy();
    // Until the copy ends, the progress every 500 ms; then 100.
    bool WaitWithProgress(ProgressDlg* dialog);
    // Waits for the worker thread to end.
    void Join();
    // Percent of the chosen titles' bytes copied; 0 while nothing has a size.
    int GetProgress() const;
    uint64_t GetTitleBytesCopied() const { return _title_bytes; }
    uint64_t GetBytesCopied() const { return _copied_bytes; }
    uint64_t GetBytesToCopy() const { return _total_bytes; }
    uint64_t GetTotalSize() const { return _total_bytes; }
    bool IsBusy() const { return _busy; }
    void Cancel() { _cancel = true; }

    // The last run's titles that failed, with the result of each.
    struct Failure {
        int title;
        HRESULT result;
    };
    std::vector<Failure> GetFailures() const;
    int GetCopiedCount() const { return _copied_count; }

private:
    const DVDTitle* Title(int n) const;
    void CopyTitles();

    DVDDisc* _disc = nullptr;
    std::string _name;
    std::atomic<uint64_t> _title_bytes{0};
    std::atomic<uint64_t> _copied_bytes{0};
    uint64_t _total_bytes = 0;
    std::string _folder;
    bool _numbered = true;
    std::atomic<bool> _busy{false};
    std::atomic<bool> _cancel{false};
    std::vector<int> _titles;
    std::thread _worker;
    mutable std::mutex _lock;
    std::vector<Failure> _failures;
    std::atomic<int> _copied_count{0};
};

}  // namespace fw
