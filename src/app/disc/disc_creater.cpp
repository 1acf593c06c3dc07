/*
 * Makes a disc on a worker thread that runs a state machine: the movie is compiled into an image,
 * a suitable disc is waited for, and the image is burnt once per copy. StartMake fills in the job
 * and wakes the worker; ThreadMain then calls Step round after round until the state is IDLE
 * again. The host's thread steers only through flags such as _cancel and reads state, progress and
 * messages, all under _lock. Calls to the host, and the recorder's burning and stopping, are made
 * with the lock released. Prepare accepts a new job only in IDLE.
 */
#include "app/disc/disc_creater.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/foundation/app_services.h"
#include "app/foundation/astring.h"
#include "app/foundation/settings.h"
#include "app/model/clip.h"
#include "app/model/clip_list.h"
#include "app/model/multi_track_iterator.h"
#include "disc/producer/disc_recorder.h"
#include "platform/object/trace.h"
#include "platform/system/clock.h"
#include "platform/ui/dialog.h"
#include "resources/string_ids.h"

namespace fw {

namespace {

std::string Text(unsigned id) {
    return AString::LoadResourceString(id);
}

// The string resource is itself the format, so it may hold at most two integer conversions, in the
// order a, b. A text of more than 511 characters is cut off.
std::string Format(unsigned id, int a, int b) {
    char text[512];
    std::snprintf(text, sizeof text, Text(id).c_str(), a, b);
    return text;
}

// The disc kinds that suit each family of disc types; MediaSuitsDiscType looks a medium up here,
// so a kind missing from both lists is refused.
constexpr int kRecorderKindsCd[] = {kMediaCDR, kMediaCDRW};
constexpr int kRecorderKindsDvd[] = {kMediaDVDROM,   kMediaDVDRAM, kMediaDVDRW,   kMediaDVDR,
                                     kMediaDVDPRW,   kMediaDVDPR,  kMediaDVDRWDL, kMediaDVDRDL,
                                     kMediaDVDPRWDL, kMediaDVDPRDL};

}  // namespace

const char* DiscCreater::GetStateName(int state) {
    switch (state) {
        case START:
            return "START";
        case COMPILE:
            return "COMPILE";
        case COMPILE_DONE:
            return "COMPILE_DONE";
        case WAIT_FOR_DISC:
            return "WAIT_FOR_DISC";
        case BURNING:
            return "BURNING";
        case ERROR_STATE:
            return "ERROR_STATE";
        case IDLE:
            return "IDLE";
        default:
            return "UNKNOWN";
    }
}

// Turns a producer error into the id of its text. Within a range the codes run down while the ids
// run up, so the distance from the range's highest code is added to the first id: -2003 gives
// 52719 + 3 = 52722. The range test comes first, which keeps the difference from going negative
// before it becomes unsigned.
unsigned DiscCreater::CompileErrorId(int code) {
    if (code >= -2004 && code <= -2000)
        return 52719 + unsigned(-2000 - code);
    if (code >= -1511 && code <= -1502)
        return 52709 + unsigned(-1502 - code);
    if (code == -1501)
        return 52732;
    if (code == -1021)
        return 52708;
    if (code == -1015)
        return 52707;
    if ((code >= -1020 && code <= -1016) || (code >= -1014 && code <= -1002))
        return 52706;
    if (code == -1001)
        return 52705;
    if (code == -802)
        return 52704;
    if (code == -801)
        return 52703;
    if (code == -525)
        return 54683;
    if (code >= -524 && code <= -522)
        return 54682;
    if (code == -521)
        return 54681;
    if (code == -520)
        return 53029;
    if (code >= -518 && code <= -514)
        return 52698 + unsigned(-514 - code);
    if (code >= -512 && code <= -502)
        return 52687 + unsigned(-502 - code);
    // Codes in the gaps between the ranges, such as -513 and -519, end here with the general text.
    return 52724;
}

std::string DiscCreater::CompileErrorText(int code) {
    std::string text = Text(CompileErrorId(code));
    // A resource that is absent or empty must not leave the user with a blank message.
    if (text.empty())
        text = Text(ids::kDiscCompileFailed);
    // For this code the text is put under a heading of its own, after the fallback above, so the
    // heading has something to introduce in either case.
    if (code == kProducerErrAuthoring)
        text = Text(ids::kDiscAuthoringPrefix) + "\n\n" + text;
    return text;
}

// Works as CompileErrorId does, for the recorder's errors: -570 gives 54408 + 2 = 54410. Code -567
// lies between the two ranges and has a text elsewhere, so it is tested by itself.
unsigned DiscCreater::BurnErrorId(int code) {
    if (code >= -581 && code <= -568)
        return 54408 + unsigned(-568 - code);
    if (code == -567)
        return 52772;
    if (code >= -566 && code <= -551)
        return 54391 + unsigned(-551 - code);
    if (code == -532)
        return 52728;
    return 52771;
}

// Every disc type other than DVD is taken to go on a CD.
bool DiscCreater::MediaSuitsDiscType(int media, int disc_type) {
    if (disc_type == MovieFormat::kDvd) {
        for (int kind : kRecorderKindsDvd)
            if (kind == media)
                return true;
        return false;
    }
    for (int kind : kRecorderKindsCd)
        if (kind == media)
            return true;
    return false;
}

// The thread starts in the body, when the members it uses are constructed. It blocks in ThreadMain
// until StartMake sets _wake_set.
DiscCreater::DiscCreater(DiscMakeHost* host, DiscRecorder* recorder) : _host(host), _recorder(recorder) {
    _thread = std::thread([this] { ThreadMain(); });
}

DiscCreater::~DiscCreater() {
    {
        // The flags satisfy both waits the worker may be in: the one for work in ThreadMain and
        // the one for a checked disc in StartBurning. They are set under the lock so that a worker
        // just testing its condition cannot miss the change.
        std::lock_guard lock(_lock);
        _stop = true;
        _cancel = true;
        _wake_set = true;
        _disc_ready = true;
    }
    _wake.notify_all();
    _disc_ready_cv.notify_all();
    {
        // The ten seconds only decide whether a slow end is traced; the join below waits for as
        // long as the worker needs.
        std::unique_lock lock(_lock);
        if (!_ended.wait_for(lock, std::chrono::seconds(10), [this] { return _thread_ended; }))
            TracePrintf("DiscCreater::~DiscCreater - thread still running after 10 seconds\n");
    }
    if (_thread.joinable())
        _thread.join();
    // The worker uses the producer without a lock, so it is taken down only after the join.
    if (_producer) {
        _producer->StopCompile();
        _producer.reset();
    }
}

int DiscCreater::GetState() {
    std::lock_guard lock(_lock);
    return _state;
}

// Changes the state and tells the host about the two states it has to react to. ERROR_STATE is
// sticky: only IDLE may follow it, so a later step of the same round cannot cover up a failure.
void DiscCreater::SetState(int state) {
    {
        std::lock_guard lock(_lock);
        if (state == _state || (_state == ERROR_STATE && state != IDLE))
            return;
        TracePrintf("DiscCreater::SetState from %s to %s\n", GetStateName(_state), GetStateName(state));
        _state = state;
    }
    // Called with the lock released, because the host may answer by asking for the state, the
    // message or the result, and those take the lock themselves.
    if (state == IDLE && _host)
        _host->OnWorkerIdle();
    else if (state == WAIT_FOR_DISC && _host)
        _host->OnWorkerWaiting();
}

int DiscCreater::DiscType() const {
    return _format.GetDiscType();
}

// At least one copy, also when the setting is zero or negative or there are no settings.
int DiscCreater::SettingsCopies() const {
    Settings* settings = GetSettings();
    return settings ? std::max(1, settings->GetDiscNumberOfCopies()) : 1;
}

// Takes over the job's data; false while a make is under way. The fields below are written without
// the lock, which relies on the worker leaving them alone in IDLE.
bool DiscCreater::Prepare(const MovieFormat& format, ClipList* movie, ClipList* segments) {
    {
        std::lock_guard lock(_lock);
        if (_state != IDLE)
            return false;
    }
    const uint32_t began = GetTickCount();
    _format = format;
    // The movie is copied, so that edits made during the make do not reach it, while the segments
    // are the caller's own list, held by reference. Without a movie the list is empty.
    _movie_list = RefPtr<ClipList>(new ClipList());
    if (movie)
        _movie_list->CopyJoined(*movie);
    _segment_list = RefPtr<ClipList>(segments);
    _make_duration = _movie_list->GetDuration().GetValue();
    _producer.reset();
    // Needs _format, since the disc type selects the recorder's mode, and must come before
    // BurnOption, which reads the recorder index found here.
    SetDiscRecorderDevice();
    std::lock_guard lock(_lock);
    // Success is assumed from here on and taken back by EndCancelled or ERROR_STATE.
    _success = true;
    _progress = _progress_base = 0;
    _copies_done = 0;
    TracePrintf("Initialize DiscCreater took %ums\n", unsigned(GetTickCount() - began));
    return true;
}

// Starts a make and returns at once. Option 0 compiles and burns, 1 stops at the image, and 2
// burns an image that already exists.
bool DiscCreater::StartMake(const MovieFormat& format, ClipList* movie, ClipList* segments) {
    if (!Prepare(format, movie, segments))
        return false;
    const int option = BurnOption();
    // Taken here, on the host's thread, as the make starts: the compile and the burn that read
    // them run on the worker's, while the movie may be saved under another name. A folder the host
    // holds is the one the make goes into.
    const std::string held = _host ? _host->HeldProjectFolder() : std::string();
    const std::string root = !held.empty() ? held : _host ? _host->GetProjectFolder() : std::string();
    const std::string movie_file = GetSettings() ? GetSettings()->GetMovieFile() : std::string();
    std::lock_guard lock(_lock);
    _from_image = option == 2;
    _image_only = option == 1;
    _root = root;
    _root_held = !held.empty();
    // The volume is named after the movie file without folder and extension: "films/trip.abc"
    // gives "trip". A movie that was not saved leaves it empty, and the producer is then given no
    // name.
    _volume = movie_file.empty() ? std::string() : std::filesystem::path(movie_file).stem().string();
    // True only when BurnOption turned the user's choice into an image for want of a recorder; the
    // closing message then says so.
    _no_recorder = option == 1 && GetSettings() && GetSettings()->GetDiscBurnOption() != 1;
    // Flags left from an earlier make would end this one in its first round.
    _cancel = false;
    _recorder_stopped = false;
    // An existing image enters behind the compile. The state is set directly because the lock is
    // held here and SetState takes it.
    _state = _from_image ? COMPILE_DONE : START;
    _wake_set = true;
    _wake.notify_all();
    return true;
}

int DiscCreater::BurnOption() const {
    Settings* settings = GetSettings();
    const int option = settings ? settings->GetDiscBurnOption() : 0;
    // Without a recorder a disc to be made and burnt is made as its image, and the choice stays
    // as it was for the next make, when one may be plugged in.
    return option == 0 && _recorder_index <= 0 ? 1 : option;
}

int32_t DiscCreater::GetMakeDuration() {
    return MakeDurationOf(_make_duration, BurnOption());
}

// The length of a make on the progress scale, counted in movie frames: a burnt copy weighs the
// whole movie, a compile one part in kCompileShare of it. Were the share 4, a movie of 3000 frames
// would count 750 for the image alone, 3000 for burning alone and 3750 for both.
int32_t DiscCreater::MakeDurationOf(int32_t movie_frames, int burn_option) {
    const int c = kCompileShare;
    if (burn_option == 2)
        return movie_frames;
    if (burn_option == 1)
        return movie_frames / c;
    return movie_frames + movie_frames / c;
}

// The same sum for a make not yet started, with the recorder's presence passed in; it repeats
// BurnOption's rule that burning without a recorder becomes making an image.
int32_t DiscCreater::PlanMakeDuration(int32_t movie_frames, int burn_option, bool recorder) {
    return MakeDurationOf(movie_frames, burn_option == 0 && !recorder ? 1 : burn_option);
}

int32_t DiscCreater::GetProgress() {
    std::lock_guard lock(_lock);
    return _progress;
}

bool DiscCreater::HasMessage() {
    std::lock_guard lock(_lock);
    return _new_message;
}

// Reading marks the message as seen but keeps its text, so a second call returns it again while
// HasMessage is already false.
std::string DiscCreater::GetMessage() {
    std::lock_guard lock(_lock);
    _new_message = false;
    return _message;
}

void DiscCreater::SetMessage(const std::string& text) {
    std::lock_guard lock(_lock);
    _message = text;
    _new_message = true;
}

bool DiscCreater::IsBusy() {
    return GetState() != IDLE;
}
bool DiscCreater::IsIdle() {
    return GetState() == IDLE;
}

bool DiscCreater::Succeeded() {
    std::lock_guard lock(_lock);
    return _success;
}

int DiscCreater::GetCopiesDone() {
    std::lock_guard lock(_lock);
    return _copies_done;
}

// COMPILE_DONE counts too, since the worker passes through it on the way to the wait; a make that
// ends at its image does not.
bool DiscCreater::IsWaitingForDisc() {
    std::lock_guard lock(_lock);
    return (_state == COMPILE_DONE || _state == WAIT_FOR_DISC) && !_image_only;
}

// Polls every 10 ms and adds up the sleeps rather than reading a clock, so the real wait can be
// somewhat longer than asked. With zero or less it looks once.
bool DiscCreater::WaitUntilIdle(int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (IsIdle())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return IsIdle();
}

// Asks the make to end and returns without waiting for it. True also when there is nothing to
// cancel or a cancel is already under way.
bool DiscCreater::Cancel() {
    {
        std::lock_guard lock(_lock);
        if (_state == IDLE || _cancel)
            return true;
        _cancel = true;
    }
    if (_recorder && _recorder_index > 0) {
        int error = 0;
        // Only a burn that is running and can be interrupted is stopped here. One that cannot be
        // stopped yet is tried again by IsBurnerIdle in the worker's later rounds.
        if (!_recorder->IsBurnerIdle(_recorder_index, error, 0) &&
            _recorder->CanStopBurner(_recorder_index)) {
            _recorder->StopBurner(_recorder_index);
            std::lock_guard lock(_lock);
            // Step needs to know that the recorder was really stopped: only then is the disc not
            // counted as a copy.
            _recorder_stopped = true;
        }
    }
    // A running compile is stopped by the worker, which owns the producer: the caller never waits
    // for the compile to end, and reads IsIdle to see the worker done.
    _disc_ready_cv.notify_all();
    // The worker may be waiting for a checked disc or pausing between two rounds, so both
    // conditions are signalled.
    _wake.notify_all();
    return true;
}

// On the worker's thread: asks the compile to stop and waits for it to end, its half-built image
// discarded by the producer. A compile that had put its image in place already ends without error.
bool DiscCreater::StopCompile() {
    std::unique_ptr<DiscProducer>& producer = _producer;
    if (!producer)
        return false;
    producer->StopCompile();
    int error = 0;
    while (!producer->IsCompileDone(error, 0))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return error == 0;
}

std::string DiscCreater::ImageMadeText() const {
    return _no_recorder ? Text(ids::kDiscNoRecorder) + " " + Text(ids::kDiscImageMade) : Text(ids::kDiscImageMade);
}

// Ends a make that was cancelled when its image was whole and no disc was being written. With one
// of three copies finished the message gives those two numbers. The success flag is left as it is,
// unlike in EndCancelled.
void DiscCreater::EndBeforeWriting(bool waited) {
    // "Waited for a disc" only while the recorder holds none: a disc in it was about to be written.
    const bool holds_disc = _recorder && _recorder_index > 0 && _recorder->IsBurnerReady(_recorder_index, 0);
    const int done = GetCopiesDone();
    if (done > 0)
        SetMessage(Format(ids::kDiscCopiesStopped, done, SettingsCopies()));
    else
        SetMessage(Text(waited && !holds_disc ? ids::kDiscBurnStoppedImageKept : ids::kDiscStoppedBeforeWriting));
    SetState(IDLE);
}

// A make ended by a cancel: nothing more is written, and it did not succeed. `text` says what is
// left of it.
void DiscCreater::EndCancelled(const std::string& text) {
    SetMessage(text);
    {
        // Cleared before SetState, whose IDLE notice may lead the host to ask Succeeded straight
        // away.
        std::lock_guard lock(_lock);
        _success = false;
    }
    SetState(IDLE);
}

// Reports a disc once, on the change from not ready to ready, so the user is questioned once per
// disc and not in each round.
bool DiscCreater::IsNewDiscReady() {
    if (!_recorder || _recorder_index <= 0 || GetState() == BURNING)
        return false;
    const bool ready = _recorder->IsBurnerReady(_recorder_index, 0) != 0;
    std::lock_guard lock(_lock);
    const bool fresh = ready && !_disc_seen_ready;
    if (fresh) {
        // Consent and approval were given to the disc before this one and must not carry over.
        _erase_consent = false;
        _disc_acceptable = false;
        _disc_ready = false;
    }
    _disc_seen_ready = ready;
    return fresh;
}

// ---- The worker thread ----------------------------------------------------------------------------

void DiscCreater::ThreadMain() {
    for (;;) {
        bool was_cancelled = false;
        {
            std::unique_lock lock(_lock);
            // _wake_set stays true for the whole make, so this wait blocks only between makes; the
            // IDLE round of Step clears it.
            _wake.wait(lock, [this] { return _wake_set || _stop; });
            if (_stop)
                break;
            was_cancelled = _cancel;
        }
        // Runs without the lock, since a round may compile, talk to the recorder or wait for the
        // user's answer.
        const bool waiting = Step();
        std::unique_lock lock(_lock);
        if (_stop)
            break;
        // A new cancel ends the pause at once; one already seen keeps the pace, so that a burn the
        // recorder is still stopping is not polled without rest.
        if (_state != IDLE) {
            // A drive waiting for a disc is looked at every two seconds, other work every tenth of
            // a second.
            const auto pause = std::chrono::milliseconds(waiting ? 2000 : 100);
            _wake.wait_for(lock, pause, [&] { return _stop || (_cancel && !was_cancelled); });
        }
    }
    // Leaving the loop released the lock held there, so it can be taken again; the destructor
    // waits for this flag.
    std::lock_guard lock(_lock);
    _thread_ended = true;
    _ended.notify_all();
}

// One round of the state machine; true while it waits for a disc.
bool DiscCreater::Step() {
    const int state = GetState();
    bool cancelled = false;
    {
        std::lock_guard lock(_lock);
        cancelled = _cancel;
    }
    switch (state) {
        case START:
            // Nothing has been built yet, so a cancel here has no image to stop or keep.
            if (cancelled) {
                EndCancelled(Text(ids::kMakeAborted));
            } else if (Compile()) {
                SetState(COMPILE);
                // A cancel that came while the compile was set up stops it at once.
                std::unique_lock lock(_lock);
                _wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return _stop || _cancel; });
            } else {
                SetState(ERROR_STATE);
            }
            return false;
        case COMPILE:
            if (cancelled) {
                // A stop that came once the image was whole stopped nothing of it.
                if (!StopCompile()) {
                    EndCancelled(Text(ids::kMakeAborted));
                } else if (_image_only) {
                    SetMessage(ImageMadeText());
                    SetState(IDLE);
                } else {
                    EndBeforeWriting(false);
                }
                return false;
            }
            // PollCompile also returns false on an error, having set ERROR_STATE itself; without
            // the second test a failed compile would pass for a finished one.
            if (!PollCompile() && GetState() != ERROR_STATE) {
                if (_image_only) {
                    SetMessage(ImageMadeText());
                    SetState(IDLE);
                } else {
                    SetState(COMPILE_DONE);
                }
            }
            return false;
        case COMPILE_DONE:
            if (cancelled && !_image_only) {
                EndBeforeWriting(false);
            } else if (cancelled || _image_only) {
                SetState(IDLE);
            } else {
                // Each further copy comes through here again, so every disc gets the same
                // preparation and check.
                SetState(PrepareBurning() ? WAIT_FOR_DISC : ERROR_STATE);
            }
            return false;
        case WAIT_FOR_DISC:
            if (cancelled) {
                EndBeforeWriting(true);
                return false;
            }
            if (!_recorder || _recorder_index <= 0) {
                // Without a recorder StartBurning fails at once, which turns the wait into an
                // error instead of letting it last for ever.
                BeginBurn();
                return false;
            }
            if (_recorder->IsBurnerReady(_recorder_index, 0)) {
                // The check may put a question to the user, so it runs only for a disc not seen
                // before. Its verdict stays in _disc_acceptable, which the lines below read.
                if (IsNewDiscReady())
                    CheckErasableMedia();
                bool acceptable = false;
                {
                    std::lock_guard lock(_lock);
                    acceptable = _disc_acceptable;
                }
                // Only a disc that suits, fits and is blank or may be erased is written.
                if (acceptable && _recorder->IsBurnerReady(_recorder_index, 0)) {
                    std::lock_guard lock(_lock);
                    _disc_seen_ready = true;
                }
                if (acceptable) {
                    BeginBurn();
                    return false;
                }
            } else {
                // With the drive empty the next disc has to count as new, and the verdict on the
                // last one is void.
                std::lock_guard lock(_lock);
                _disc_seen_ready = false;
                _disc_acceptable = false;
            }
            return true;
        case BURNING:
            // As with the compile, a false answer may mean an error already turned into
            // ERROR_STATE, so the state is asked as well.
            if (IsBurnerIdle() && GetState() != ERROR_STATE) {
                // A burn the recorder stopped on a cancel counts no copy; one it could not stop
                // wrote its disc whole, and counts.
                bool stopped = false;
                {
                    std::lock_guard lock(_lock);
                    stopped = _recorder_stopped;
                }
                if (cancelled && stopped) {
                    EndCancelled(Text(ids::kDiscBurnStoppedMidway));
                    return false;
                }
                if (_formatting_started) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                    if (_recorder->GetFormatStatus(_recorder_index) == kFormatBackground) {
                        SetMessage(Text(ids::kDiscFormatting));
                        SetState(WAIT_FOR_FORMAT);
                        return false;
                    }
                    _formatting_started = false;
                }
                if (SettingsCopies() >= GetCopiesDone())
                    NextCopy();
            }
            return false;
        case WAIT_FOR_FORMAT:
            if (!_recorder || !_formatting_started ||
                _recorder->GetFormatStatus(_recorder_index) != kFormatBackground) {
                _formatting_started = false;
                NextCopy();
                SetState(IDLE);
            }
            return false;
        case ERROR_STATE: {
            {
                // Result and state change under one lock, so no reader finds IDLE together with a
                // success that did not happen. SetState is not used because it would take the lock
                // again.
                std::lock_guard lock(_lock);
                _success = false;
                _state = IDLE;
            }
            if (_host)
                _host->OnWorkerIdle();
            return false;
        }
        case IDLE:
        default: {
            std::lock_guard lock(_lock);
            // With the make over, its cancel is used up, and clearing _wake_set sends ThreadMain
            // back to its wait.
            _cancel = false;
            _wake_set = false;
            return false;
        }
    }
}

// Enters BURNING before the recorder is started, then corrects the state if no burn came about. A
// disc that was not approved leads back to the wait, not to an error.
void DiscCreater::BeginBurn() {
    SetState(BURNING);
    switch (StartBurning()) {
        case Burn::kStarted:
            break;
        case Burn::kCancelled:
            // Nothing was written: the next round must not count a copy.
            EndBeforeWriting(true);
            break;
        case Burn::kNoDisc:
            SetState(WAIT_FOR_DISC);
            break;
        case Burn::kFailed:
            SetState(ERROR_STATE);
            break;
    }
}

// ---- Compiling ------------------------------------------------------------------------------------

bool DiscCreater::CreateProducer() {
    _producer.reset();
    const int type = DiscType();
    if (type < MovieFormat::kVcd || type > MovieFormat::kDvd)
        return false;
    _producer = std::make_unique<DiscProducer>();
    // The producer numbers the disc types one lower than MovieFormat does.
    if (!_producer->Create(type - 1)) {
        _producer.reset();
        return false;
    }
    Settings* settings = GetSettings();
    if (type == MovieFormat::kDvd && !(settings && settings->GetMeiCompatible()))
        _producer->SetPrevNextRemoteButtonSupport(1);
    return true;
}

// Sets a compile going and returns while it runs; PollCompile follows it from then on. False sends
// the worker to ERROR_STATE.
bool DiscCreater::Compile() {
    // The estimate is scaled down by 1000 to be compared with free KB: an estimate of
    // 4,700,000,000 needs 4,700,000 free. Tested first, before anything is built.
    if (_host && _host->EstimateImageSize() * 0.001 > double(_host->GetProjectFreeKB())) {
        SetMessage(_host->GetNoSpaceText());
        return false;
    }
    if (!CreateProducer()) {
        SetMessage(Text(ids::kDiscProducerMissing));
        return false;
    }
    // Whatever an earlier make left in these collections goes before the new producer's titles and
    // menus are built.
    _menu_map.clear();
    _menus.clear();
    _menu_programs.clear();
    _videos.clear();
    _programs.clear();
    _root_program = nullptr;
    if (!BuildTitles()) {
        // An unread message is left standing; the producer's own error is only the fallback.
        if (!HasMessage())
            SetMessage(CompileErrorText(_producer->GetLastError()));
        return false;
    }
    if (!(_menus.empty() ? BuildPlayList() : BuildMenusAndPlayList()))
        return false;
    std::string root = _root;
    // Trailing slashes are cut, so "/out/disc//" becomes "/out/disc", but a lone "/" stays as it
    // is.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    _producer->SetRootDir(root, 0);
    _producer->SetRootHeld(_root_held);
    if (!_volume.empty())
        _producer->SetDiscVolumeName(_volume);
    if (_producer->StartCompile()) {
        SetMessage(Text(ids::kDiscCompiling));
        return true;
    }
    TracePrintf("DiscCreater::Compile - %s\n", _producer->GetLastErrorText().c_str());
    SetMessage(CompileErrorText(_producer->GetLastError()));
    return false;
}

// Whether the compile still runs; its progress moves the counter.
bool DiscCreater::PollCompile() {
    if (!_producer)
        return false;
    int error = 0;
    const bool done = _producer->IsCompileDone(error, 0) != 0;
    if (error) {
        TracePrintf("DiscCreater::PollCompile - %s\n", _producer->GetLastErrorText().c_str());
        SetMessage(CompileErrorText(error));
        SetState(ERROR_STATE);
        return false;
    }
    const int c = kCompileShare;
    std::lock_guard lock(_lock);
    // The percentage is multiplied in 64 bits, as a long movie could overflow 32. Were the share
    // 4, a compile at 50 percent of 100,000 frames would stand at 50 * 100,000 / 100 / 4 = 12,500.
    _progress = _progress_base + int32_t(int64_t(_producer->GetCompileProgress()) * _make_duration / 100 / c);
    if (done) {
        // The finished compile becomes the base on which burning counts on, and progress is set to
        // exactly that, whatever percentage was read last.
        _progress_base += _make_duration / c;
        _progress = _progress_base;
    }
    return !done;
}

// ---- The recorder ---------------------------------------------------------------------------------

bool DiscCreater::SetDiscRecorderDevice() {
    Settings* settings = GetSettings();
    if (_recorder)
        _recorder->SetBurnerMode(DiscType() == MovieFormat::kDvd ? BURNER_MODE_DVD : BURNER_MODE_CD);
    // Index 0 is not a usable recorder here, so a count of one still means there is none.
    if (_recorder && _recorder->GetNumberOfBurners() > 1) {
        const std::string name = settings ? settings->GetBurnerDevice() : std::string();
        _recorder_index = _recorder->GetBurnerIndexFromName(name);
        // A recorder named in the settings but not found is replaced by the first one, and its
        // name is stored so that the settings agree with what is used.
        if (_recorder_index < 0) {
            _recorder_index = 1;
            char buffer[80] = {};
            _recorder->GetBurnerName(1, buffer, sizeof buffer);
            if (settings)
                settings->SetBurnerDevice(buffer);
        }
        TracePrintf("MakeDisk::SetDiscRecorderDevice(): burner name=\"%s\", burner index=%d\n", name.c_str(),
                    _recorder_index);
        return true;
    }
    _recorder_index = 0;
    TracePrintf("DiscCreater::SetDiscRecorderDevice(): no disc writer found\n");
    // Someone who asked only for an image need not hear that no recorder is there.
    if (!(settings && settings->GetDiscBurnOption() == 1))
        SetMessage(Text(ids::kDiscNoRecorder));
    return false;
}

void DiscCreater::OpenTray() {
    if (_recorder && _recorder_index > 0 && !_recorder->OpenBurnerTray(_recorder_index))
        TracePrintf("OpenBurnerTray() returns FALSE\n");
    // An opened tray means another disc may come, so all that was known of the old one is dropped
    // and the next ready disc counts as new.
    std::lock_guard lock(_lock);
    _erase_consent = false;
    _disc_acceptable = false;
    _disc_seen_ready = false;
}

// Gets the drive ready for the next disc. Clearing _disc_seen_ready makes even a disc already
// inside count as new, so that it goes through CheckErasableMedia before it is written.
bool DiscCreater::PrepareBurning() {
    if (!_recorder || _recorder_index <= 0) {
        TracePrintf("DiscCreater::StartBurning: Error !\n");
        return false;
    }
    {
        std::lock_guard lock(_lock);
        _disc_seen_ready = false;
        _disc_acceptable = false;
        _disc_ready = false;
    }
    if (!_recorder->IsBurnerReady(_recorder_index, 0)) {
        OpenTray();
        SetMessage(Text(ids::kDiscInsertDisc));
    } else {
        // The disc in the drive is looked at first; until then the status tells what it is for.
        SetMessage(Text(ids::kDiscBurningStarts));
    }
    return true;
}

void DiscCreater::RefuseDisc(unsigned text_id) {
    OpenTray();
    const std::string text = Text(text_id);
    // The status keeps saying it while the worker waits for another disc.
    SetMessage(text);
    if (_host)
        _host->ShowMessage(text, MB_ICONWARNING);
}

// Decides whether the disc in the drive may be written. The tests go from general to particular:
// readable, of a suitable kind, large enough, and then blank or erasable. A disc that fails one is
// ejected with the reason.
void DiscCreater::CheckErasableMedia() {
    TracePrintf("CheckErasableMedia()\n");
    {
        std::lock_guard lock(_lock);
        if (!_recorder || _recorder_index <= 0 || _checking)
            return;
        // Set for as long as the check lasts, since the lock is released while the user is asked
        // and a second check must not start meanwhile.
        _checking = true;
    }
    const std::string caption = Text(0xE000);
    auto ask = [this](const std::string& text, unsigned style) {
        // With no host there is nobody to ask, and the answer is no: nothing is erased without
        // consent.
        return _host ? _host->ShowMessage(text, style) : IDNO;
    };
    bool acceptable = false;
    // One look at the disc answers all that follows: a recorder that cannot read it says so, where
    // each question asked again would call the disc of another kind, too small or not blank.
    const bool ready = _recorder->IsBurnerReady(_recorder_index, 0) != 0;
    const DiscInfo* info = ready ? _recorder->GetDiscInfo(_recorder_index) : nullptr;
    const int media = _recorder->GetDiscMediaType(info);
    int64_t sectors = 0;
    const bool known = _recorder->GetFreeDiscSpace(info, sectors) != 0;
    if (ready && !info) {
        RefuseDisc(BurnErrorId(_recorder->GetLastError()));
    } else if (!ready || !MediaSuitsDiscType(media, DiscType())) {
        RefuseDisc(ids::kDiscUnsuitableMedium);
    } else if (!known || (_host && _host->EstimateDiscSize() > double(sectors) * 2048.0)) {
        RefuseDisc(ids::kDiscTooSmall);
    } else if (info->blank) {
        acceptable = true;
    } else if (info->erasable) {
        if (ask(Text(media == kMediaDVDRW ? ids::kDiscEraseRewritableDvd : ids::kDiscEraseRewritable),
                MB_YESNO | MB_ICONQUESTION) == IDYES) {
            TracePrintf("user confirmed OK to erase disc\n");
            std::lock_guard lock(_lock);
            _erase_consent = true;
            acceptable = true;
        } else {
            OpenTray();
            SetMessage(Text(ids::kDiscInsertDisc));
        }
    } else {
        RefuseDisc(ids::kDiscNotErasable);
    }
    {
        std::lock_guard lock(_lock);
        // Verdict and completion are published together: _disc_ready lets the wait in StartBurning
        // pass, and _disc_acceptable then tells it whether to burn.
        _disc_acceptable = acceptable;
        _disc_ready = true;
        _checking = false;
    }
    _disc_ready_cv.notify_all();
}

// Settles the speed as a multiple of the recorder's unit. With a unit of 150, a wanted speed of 8
// is looked for as 1200; if it is not offered, the last speed in the list is taken, and 2400 there
// gives 16. With no speeds listed the result is 0.
void DiscCreater::ApplyBurnSpeed() {
    Settings* settings = GetSettings();
    const int requested = settings ? settings->GetBurnerSpeed() : 1;
    int unit = 0;
    const int count = _recorder->GetNumberOfBurnSpeeds(_recorder_index, unit);
    int chosen = 0;
    if (count > 0) {
        bool found = false;
        for (int i = 0; i < count && !found; ++i)
            found = _recorder->GetBurnSpeed(_recorder_index, i) == requested * unit;
        if (found) {
            chosen = requested;
        } else {
            const int last = _recorder->GetBurnSpeed(_recorder_index, count - 1);
            // A recorder that gives no unit has its figure used as it is, which also avoids
            // dividing by zero.
            chosen = unit ? last / unit : last;
        }
    }
    // The settings are written only when the speed differs from the one last used.
    if (chosen != _burn_speed) {
        _burn_speed = chosen;
        if (settings)
            settings->SetBurnerSpeed(chosen);
    }
}

// Starts writing one copy. It needs a producer that holds the image and a disc that
// CheckErasableMedia has approved, and it returns as soon as the recorder has begun.
DiscCreater::Burn DiscCreater::StartBurning() {
    Settings* settings = GetSettings();
    if (!_recorder || _recorder_index <= 0 || (settings && settings->GetBurningMode() == 0))
        return Burn::kFailed;
    // No compile ran in this case, so a producer is set up here over the folder that holds the
    // image.
    if (_from_image) {
        if (!CreateProducer()) {
            SetMessage(Text(ids::kDiscProducerMissing));
            return Burn::kFailed;
        }
        _producer->SetRootDir(_root, 0);
        if (!_volume.empty())
            _producer->SetDiscVolumeName(_volume);
    }
    TobrinDiscBase* disc = _producer ? _producer->GetDisc() : nullptr;
    if (!disc) {
        SetMessage(_producer ? CompileErrorText(_producer->GetLastError()) : Text(ids::kDiscProducerMissing));
        return Burn::kFailed;
    }
    {
        std::unique_lock lock(_lock);
        _disc_ready_cv.wait(lock, [this] { return _disc_ready || _stop || _cancel; });
        // The cancel is tested before the verdict: after a cancel, a disc that was approved must
        // not be written either.
        if (_stop || _cancel)
            return Burn::kCancelled;
        if (!_disc_acceptable)
            return Burn::kNoDisc;
    }
    ApplyBurnSpeed();
    const int copies = SettingsCopies();
    const int done = GetCopiesDone();
    // Between copies the disc has to come out, whatever the setting. With three copies the first
    // two are ejected (1 < 3, 2 < 3), and for the last (3 < 3 is false) the setting decides.
    const int eject = done + 1 < copies ? 1 : (settings ? settings->GetEjectDisc() : 1);
    const int mode = settings && settings->GetBurningMode() == 2 ? 1 : 0;
    if (_recorder->BurnDisc(_recorder_index, disc, _burn_speed, mode, 1, 0, eject)) {
        SetMessage(Format(52735, done + 1, copies));
        return Burn::kStarted;
    }
    const int error = _recorder->GetLastError();
    SetMessage(Text(BurnErrorId(error)));
    TracePrintf("DiscCreater::StartBurning(): BurnDisc() failed, error code %d\n", error);
    return Burn::kFailed;
}

// Polls the running burn, moves the progress on and updates the status. False while the recorder
// is busy and also after an error, which sets ERROR_STATE.
bool DiscCreater::IsBurnerIdle() {
    int error = 0;
    bool idle = _recorder->IsBurnerIdle(_recorder_index, error, 0) != 0;
    bool cancelled = false, stopped = false;
    {
        std::lock_guard lock(_lock);
        cancelled = _cancel;
        stopped = _recorder_stopped;
    }
    // Catches up on a cancel that came when the recorder could not be stopped. The idle value was
    // read before this, so the stop shows in a later round.
    if (cancelled && !stopped && !idle && _recorder->CanStopBurner(_recorder_index)) {
        _recorder->StopBurner(_recorder_index);
        std::lock_guard lock(_lock);
        _recorder_stopped = true;
    }
    if (!error) {
        const int progress = _recorder->GetProgress(_recorder_index);
        if (GetState() == BURNING) {
            {
                std::lock_guard lock(_lock);
                _progress = _progress_base + int32_t(int64_t(progress) * _make_duration / 100);
            }
            ShowBurnStatus();
            if (idle) {
                std::lock_guard lock(_lock);
                // A finished copy adds the movie's full length to the base, so the next one counts
                // on from there. Approval and consent held for the disc just written.
                _progress_base += _make_duration;
                _progress = _progress_base;
                _erase_consent = false;
                _disc_acceptable = false;
            }
        }
        return idle;
    }
    TracePrintf("DiscCreater::IsBurnerIdle, Burner Error: %d\n", error);
    SetMessage(Text(BurnErrorId(error)));
    SetState(ERROR_STATE);
    return false;
}

// Builds the status anew in each poll: which copy of how many, what the recorder is doing, and
// below that whether a cancel is still being carried out or has taken effect.
void DiscCreater::ShowBurnStatus() {
    std::string text = Format(52735, GetCopiesDone() + 1, SettingsCopies()) + "\n\n";
    switch (_recorder->GetDiscStatus(_recorder_index)) {
        case kDiscStatusPreparing:
            text += Text(ids::kDiscStatusPreparing);
            break;
        case kDiscStatusWriting:
            text += Text(ids::kDiscStatusWriting);
            break;
        case kDiscStatusErasing:
            text += Text(ids::kDiscStatusErasing) + "\n" + Text(ids::kDiscStatusEraseWait) + ". " +
                    Text(ids::kDiscStatusEraseKeep);
            break;
        case kDiscStatusClosing:
            text += Text(ids::kDiscStatusClosing);
            break;
        case kDiscStatusEjecting:
            text += Text(ids::kDiscStatusEjecting);
            break;
        case kDiscStatusDone:
            text += Text(ids::kDiscStatusDone);
            break;
        default:
            break;
    }
    bool cancelled = false, stopped = false;
    {
        std::lock_guard lock(_lock);
        cancelled = _cancel;
        stopped = _recorder_stopped;
    }
    if (cancelled)
        text += Text(stopped ? ids::kDiscStatusStopped : ids::kDiscStatusStopping);
    SetMessage(text);
}

// Counts the copy just written, then goes on to the next disc or ends the make. With two copies
// set, the first call leads to COMPILE_DONE and the second to IDLE.
void DiscCreater::NextCopy() {
    int done = 0;
    {
        std::lock_guard lock(_lock);
        done = ++_copies_done;
        _disc_ready = false;
        _disc_seen_ready = false;
    }
    if (done < SettingsCopies()) {
        // Back to behind the compile, as the same image serves all copies. A cancel that could not
        // stop the burn is acted on there, and the message then counts this copy.
        SetState(COMPILE_DONE);
    } else {
        SetMessage(Text(ids::kDiscAllCopiesDone));
        SetState(IDLE);
    }
}

}  // namespace fw
