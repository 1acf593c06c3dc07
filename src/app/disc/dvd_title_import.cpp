/*
 * Copies chosen DVD titles into MPEG files on a worker thread while another thread polls the
 * progress. Open comes first, as it resets the name and folder that SetOutput fills, and AddTitle
 * takes its sizes from the open disc. StartCopy then runs CopyTitles, which hands each queued
 * number to CopyTitle. The threads share atomics for the byte counts and the busy and cancel
 * flags, and a mutex guards the failure list.
 */
#include "app/disc/dvd_title_import.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "app/uikit/progress_dialog.h"
#include "platform/object/stream.h"
#include "platform/object/trace.h"

// After the stream header, whose lock constants the system header would otherwise hide.
#include <fcntl.h>
#include <unistd.h>

namespace fw {

// The order matters: the worker reads _disc, so it has to end before Close frees it. Close also
// clears the cancel flag, which would let a worker that is still running go on copying.
DvdTitleImport::~DvdTitleImport() {
    Cancel();
    Join();
    Close();
}

void DvdTitleImport::Close() {
    if (_disc) {
        RemoveStruct(_disc);
        delete _disc;
        _disc = nullptr;
    }
    _title_bytes = 0;
    _copied_bytes = 0;
    _name.clear();
    _folder.clear();
    _busy = false;
    _cancel = false;
    _numbered = true;
}

uint32_t DvdTitleImport::Open(const std::string& path) {
    Close();
    _disc = new DVDDisc{};
    const uint32_t result = ReadDvdDisc(_disc, path.c_str());
    if (IsOpenResultGood(result))
        _name = path;
    return result;
}

// Title numbers start at 1 and the array at 0. Every per-title getter goes through this check, so
// an unknown number gives them a null title and a neutral answer.
const DVDTitle* DvdTitleImport::Title(int n) const {
    if (!_disc || _disc->kind <= 0 || n < 1 || n > _disc->title_count || !_disc->titles)
        return nullptr;
    return &_disc->titles[n - 1];
}

int DvdTitleImport::GetTitleCount() const {
    return _disc ? _disc->title_count : 0;
}

int DvdTitleImport::GetDiscKind() const {
    return _disc && _disc->kind >= kDvdKindVideo && _disc->kind <= kDvdKindMinusVr ? _disc->kind : 0;
}

uint64_t DvdTitleImport::GetTitleSize(int n) const {
    const DVDTitle* title = Title(n);
    // Both sectors belong to the title, hence the + 1: sectors 100 to 109 are 10 sectors, or 20480
    // bytes. The cast to 64 bits keeps large titles from overflowing.
    return title ? (uint64_t{title->last_sector} - title->first_sector + 1) * 2048 : 0;
}

Timecode DvdTitleImport::GetTitleDuration(int n) const {
    const DVDTitle* title = Title(n);
    return title ? Timecode::FromSeconds(title->duration) : Timecode(0);
}

int DvdTitleImport::GetTitleAudioMode(int n) const {
    const DVDTitle* title = Title(n);
    return title ? title->audio : 0;
}

bool DvdTitleImport::IsTitleWide(int n) const {
    const DVDTitle* title = Title(n);
    return title && title->aspect == 169;
}

uint32_t DvdTitleImport::GetTitleStream(int n, IStream** stream) {
    if (stream)
        *stream = nullptr;
    if (!_disc || _disc->kind <= 0)
        return 0;
    return fw::GetTitleStream(_disc, n, kReadBlock, stream);
}

void DvdTitleImport::SetOutput(const std::string& folder, const std::string& base_name, bool numbered) {
    _folder = folder;
    _name = base_name;
    _numbered = numbered;
}

bool DvdTitleImport::AddTitle(int n) {
    if (n < 1 || n > kMaxTitle)
        return false;
    _titles.push_back(n);
    // The size is added now, so a number that the open disc does not have is still queued but adds
    // 0 bytes to the total.
    _total_bytes += GetTitleSize(n);
    return true;
}

std::string DvdTitleImport::MakeFileName(int n) const {
    std::string file = _name;
    if (_numbered) {
        char number[16];
        // The number is padded with a space, not a zero: base name "Trip" gives "Trip_ 5.mpg" for
        // title 5 and "Trip_12.mpg" for title 12.
        std::snprintf(number, sizeof number, "_%2d", n);
        file += number;
    }
    std::string dir = _folder;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    return dir + file + ".mpg";
}

HRESULT DvdTitleImport::CopyTitle(int n, const std::string& path) {
    if (!_disc || !_disc->titles)
        return kCopyNoDisc;
    if (_cancel)
        return kCopyCancelled;
    if (_disc->kind < 1)
        return kCopyNotDvd;
    IStream* raw = nullptr;
    // A reader error and a missing stream count alike. From here on each way out has to release
    // the stream.
    if (fw::GetTitleStream(_disc, n, kReadBlock, &raw) != 0 || !raw)
        return kCopyNoStream;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        raw->Release();
        TracePrintf("DvdTitleImport::CopyTitle - cannot create %s\n", path.c_str());
        return kCopyCreateFailed;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    _title_bytes = 0;
    std::vector<uint8_t> buffer(kCopyBlock);
    HRESULT result = kCopyDone;
    for (;;) {
        ULONG got = 0;
        const HRESULT hr = raw->Read(buffer.data(), kCopyBlock, &got);
        if (FAILED(hr)) {
            result = kCopyReadFailed;
            break;
        }
        size_t written = 0;
        // write may take fewer bytes than asked, so the rest is offered again until the block is
        // out or a call makes no headway.
        while (written < got) {
            const ssize_t put = ::write(fd, buffer.data() + written, got - written);
            if (put <= 0)
                break;
            written += static_cast<size_t>(put);
        }
        if (written < got) {
            result = kCopyWriteFailed;
            break;
        }
        _title_bytes += got;
        _copied_bytes += got;
        // Checked after each block, so a cancel takes effect within one block of at most 32768
        // bytes.
        if (_cancel) {
            result = kCopyCancelled;
            break;
        }
        // The last block can arrive together with a result other than S_OK; it has been written by
        // now, so the loop can end without losing it.
        if (hr != S_OK || got == 0)
            break;
    }
    // A delayed write error may show up only in close, so its result decides too, but it does not
    // replace an earlier reason.
    if (::close(fd) != 0 && result == kCopyDone)
        result = kCopyWriteFailed;
    raw->Release();
    if (result != kCopyDone)
        ::unlink(path.c_str());
    return result;
}

void DvdTitleImport::CopyTitles() {
    for (int n : _titles) {
        if (_cancel)
            break;
        const std::string path = MakeFileName(n);
        const HRESULT result = CopyTitle(n, path);
        if (result == kCopyDone) {
            ++_copied_count;
        } else if (result != kCopyCancelled) {
            // A cancelled title is not a failure; others are listed and the loop goes on with the
            // next title.
            TracePrintf("DvdTitleImport::CopyTitles - title %d not copied (%d)\n", n,
                        static_cast<int>(result));
            std::lock_guard lock(_lock);
            _failures.push_back({n, result});
        }
    }
    // _busy is cleared last: once a waiting thread sees it false, the cancel flag is already reset
    // for the next run.
    _cancel = false;
    _busy = false;
}

bool DvdTitleImport::StartCopy() {
    if (_titles.empty() || _busy)
        return false;
    // A worker that has finished stays joinable until joined, and assigning a new thread over a
    // joinable one would end the program.
    Join();
    // Set before the thread starts, so that WaitWithProgress called right after StartCopy does not
    // take the copy for finished.
    _busy = true;
    {
        std::lock_guard lock(_lock);
        _failures.clear();
    }
    _copied_count = 0;
    try {
        _worker = std::thread([this] { CopyTitles(); });
    } catch (const std::system_error&) {
        _busy = false;
        return false;
    }
    return true;
}

void DvdTitleImport::Join() {
    // A thread cannot join itself, so a call from the worker does nothing.
    if (_worker.joinable() && _worker.get_id() != std::this_thread::get_id())
        _worker.join();
}

bool DvdTitleImport::WaitWithProgress(ProgressDlg* dialog) {
    while (_busy) {
        if (dialog)
            dialog->SetProgress(GetProgress());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    Join();
    if (dialog)
        dialog->SetProgress(100);
    return true;
}

int DvdTitleImport::GetProgress() const {
    const uint64_t written = _copied_bytes, total = _total_bytes;
    const int progress =
        total ? static_cast<int>(static_cast<double>(written) / static_cast<double>(total) * 100.0) : 0;
    TracePrintf("written = %" PRIu64 "  total = %" PRIu64 " progress = %d %%\n", written, total, progress);
    return progress;
}

std::vector<DvdTitleImport::Failure> DvdTitleImport::GetFailures() const {
    std::lock_guard lock(_lock);
    return _failures;
}

}  // namespace fw
