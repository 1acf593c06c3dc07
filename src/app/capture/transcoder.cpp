/*
 * Wraps a recording in a movie of two clips and drives the file maker over it. Start deletes the
 * old target and sets the maker up, Run sets it going, and the other methods ask the maker how it
 * stands, so Start has to succeed before Run.
 */
#include "app/capture/transcoder.h"

#include <filesystem>

#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/scene.h"

namespace fw {

Transcoder::Transcoder() : _maker(new FileMaker) {}

Transcoder::~Transcoder() {
    if (_maker) {
        _maker->Stop();
        _maker->Reset();
    }
}

bool Transcoder::Start(const MovieFormat& source, const MovieFormat& target) {
    _source = source;
    _target = target;
    std::error_code error;
    // This overload reports through the error code instead of throwing, and the result is ignored:
    // a target that does not exist yet is no obstacle.
    std::filesystem::remove(_target.GetName(), error);
    RefPtr<ClipList> clips = new ClipList;
    // The recording as one scene, its pictures on the first video track and its sound on the first
    // sound track.
    RefPtr<Clip> video = Scene::CreateClipForFile(_source.GetName(), 0);
    if (!clips || !video)
        return false;
    // Built on the video clip's asset, so both clips refer to the same recording.
    RefPtr<Clip> sound = new Clip(video->GetAsset(), 0, 2);
    clips->AddTail(video.Get());
    clips->AddTail(sound.Get());
    return _maker->Initialize(_target, clips.Get());
}

bool Transcoder::Run() {
    return _maker->Start();
}

bool Transcoder::IsRunning() {
    return _maker->IsRunning();
}

int Transcoder::GetPosition() {
    Timecode frames = -1;
    if (!_maker->GetPosition(frames))
        return -1;
    return frames;
}

bool Transcoder::HasFailed() const {
    return _maker->HasFailed();
}

HRESULT Transcoder::GetError() const {
    return _maker->GetError();
}

}  // namespace fw
