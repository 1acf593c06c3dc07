/*
 * Adapts the file makers to the job interface that the make-movie panels poll: one adapter
 * forwards each call to the maker it holds, and the two factories differ only in the maker they
 * put into it. The segment job is not created here; it is the shared segment maker, so a caller
 * gets a plain pointer and must not delete it.
 */
#include "app/export/render/render_jobs.h"

#include "app/export/render/file_maker.h"
#include "app/export/render/segment_concatenator.h"
#include "app/export/render/segment_maker.h"
#include "app/model/clip_list.h"

namespace fw {

namespace {

class FileMakerJob final : public FileJob {
public:
    explicit FileMakerJob(FileMaker* maker) : _maker(maker) {}
    // The reference in _maker is released after this body, so the maker is still there to be
    // stopped.
    ~FileMakerJob() override { _maker->Stop(); }

    bool Initialize(const MovieFormat& format, ClipList* clips) override { return _maker->Initialize(format, clips); }
    bool Start() override { return _maker->Start(); }
    void Stop() override { _maker->Stop(); }
    bool IsRunning() override { return _maker->IsRunning(); }
    Timecode GetDuration() override {
        Timecode frames;
        _maker->GetDuration(frames);
        return frames;
    }
    Timecode GetPositionValue() override { return _maker->GetPositionValue(); }
    bool HasFailed() override { return _maker->HasFailed(); }
    std::vector<std::pair<std::string, int>> UnconnectedSources() override { return _maker->UnconnectedSources(); }

private:
    RefPtr<FileMaker> _maker;
};

}  // namespace

std::unique_ptr<FileJob> CreateFileMakerJob() {
    return std::make_unique<FileMakerJob>(new FileMaker);
}

std::unique_ptr<FileJob> CreateConcatenatorJob() {
    return std::make_unique<FileMakerJob>(new SegmentConcatenator);
}

SegmentJob* MovieSegmentMaker() {
    return GetSegmentMaker();
}

}  // namespace fw
