/*
 * Lays a project's tracks out one after another and finds out where on the destination disc they
 * may start. PrepareDestination examines the disc and stores its medium, capacity and start
 * address; OpenTracks later reads these three, settles the gaps and gives each track its position.
 * Preparation therefore has to come before opening if the layout is to match the disc. The tracks
 * belong to the project, and the provider keeps only the layout numbers and the CD text object.
 */
#include "disc/content/dest_disc_provider.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "disc/access/disc_object.h"
#include "disc/access/streams.h"
#include "disc/content/data_track.h"
#include "disc/content/disc_project.h"
#include "disc/content/session_import.h"

namespace fw::disc::content {

namespace {

// The three classes do not overlap, and a mode may belong to none: 23, 25 and the -1 of a track
// without a disc track fail all three tests. SettleGaps then treats such a neighbour as not audio.
bool IsMode1(LONG m) { return (m >= 0 && m <= 3) || m == 16 || m == 22 || m == 26; }
bool IsCdda(LONG m) { return m >= 17 && m <= 20; }
bool IsMode2(LONG m) { return (m >= 4 && m <= 15) || m == 21 || m == 24 || m == 27; }

bool RewritableDvd(LONG medium) {
    return medium == dmtDVDRAM || medium == dmtDVDRW || medium == dmtDVDPRW || medium == dmtDVDRW_DL ||
           medium == dmtDVDPRW_DL;
}

}  // namespace

TDestDiscProvider::TDestDiscProvider(TDiscProject* project)
    : TDiscApiObject("TDestDiscProvider", project->GetOwner()), _project(project) {
    _cd_text = new TCDTextInfo(project->GetOwner());
    // Raises the object's own count, not the owner's: counting on the owner would let the project
    // keep itself alive through something it holds. The destructor gives this reference back.
    _cd_text->NonDelegatingAddRef();
}

TDestDiscProvider::~TDestDiscProvider() { _cd_text->NonDelegatingRelease(); }

HRESULT TDestDiscProvider::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IDisc::kIid) return GetInterface(static_cast<IDisc*>(this), object);
    if (iid == IDestinationDisc::kIid) return GetInterface(static_cast<IDestinationDisc*>(this), object);
    if (iid == IDestinationDiscCheck::kIid) return GetInterface(static_cast<IDestinationDiscCheck*>(this), object);
    // Asked without delegation, since a delegated query would go to the project, which sends this
    // interface back here.
    if (iid == ICDTextInfo::kIid) return _cd_text->NonDelegatingQueryInterface(iid, object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

const std::vector<TTrack*>& TDestDiscProvider::Tracks() const { return _project->Tracks(); }

// A kind without a disc track (reserved) belongs to no mode class.
LONG TDestDiscProvider::ModeOf(const TTrack* track) const {
    IDiscTrack* disc_track = const_cast<TTrack*>(track)->DiscTrack();
    if (disc_track == nullptr) return -1;
    TSectorMode mode = smMode1_ISO;
    OleCheck(disc_track->get_SectorMode(&mode));
    return mode;
}

// Fits each track's gaps to its own mode and its neighbours'. Take three tracks of kind 2 with
// modes 17, 17 and 0 and all gaps 0: the first gets 150 before and 0 after, the second 0 and 150,
// the third 150 and 150.
void TDestDiscProvider::SettleGaps() {
    const auto& tracks = Tracks();
    const size_t n = tracks.size();
    std::vector<LONG> modes(n);
    for (size_t i = 0; i < n; ++i) modes[i] = ModeOf(tracks[i]);
    for (size_t i = 0; i < n; ++i) {
        TTrack& t = *tracks[i];
        const LONG mode = modes[i];
        const bool first = i == 0, last = i + 1 == n;
        const bool after_cdda = !first && IsCdda(modes[i - 1]);
        const bool after_other = !first && !IsCdda(modes[i - 1]);
        const bool next_not_cdda = !last && !IsCdda(modes[i + 1]);
        LONG post = t.PostGap;
        // A gap stored for the first track is ignored; the others start from their own value,
        // which the branches may raise.
        LONG pre = first ? 150 : t.PreGap;
        const int kind = t.Kind() == tkImageOther ? int(tkImage) : int(t.Kind());
        if (kind == 0) {
            // The maximum keeps a longer gap set by the client: after audio, a stored 200 stays
            // 200 for a mode 1 track but becomes 225 for other modes.
            if (after_cdda) pre = std::max<LONG>(pre, IsMode1(mode) ? 150 : 225);
            if (last) post = std::max<LONG>(post, 150);
        } else if (kind == 1 || ((kind == 2 || kind == 4) && IsCdda(mode))) {
            if (after_other) pre = std::max<LONG>(pre, 150);
            if (next_not_cdda) post = 150;
        } else if ((kind == 2 || kind == 4) && IsMode1(mode)) {
            if (first) pre = 150;
            if (after_cdda) pre = std::max<LONG>(pre, 150);
            if (last) post = std::max<LONG>(post, 150);
        } else if (kind == 2 || kind == 4) {
            if (first) pre = 150;
            if (after_cdda) pre = std::max<LONG>(pre, 225);
            if (!last) {
                if (IsMode2(modes[i + 1])) {
                    // Between two mode 2 tracks no gap at all is allowed, but a short one is not:
                    // 0 stays 0, 1 to 149 become 150, and 200 stays 200.
                    if (post >= 1 && post <= 149) post = 150;
                } else {
                    post = 150;
                }
            }
        }
        // Comes after the branches and holds for all kinds, so the last post-gap is exactly 150.
        if (last) post = 150;
        t.PreGap = pre;
        t.PostGap = post;
    }
}

// Walks the tracks with a running end position. With base 0, gaps 150/0, 0/150 and 150/150 and
// lengths 1000, 2000 and 3000, the sum starts at -150, the tracks open at 0, 1000 and 3300, and
// the used capacity is 6450.
void TDestDiscProvider::OpenTracks() {
    SettleGaps();
    // On rewritable DVD media positions count from 0, and the start address reaches the tracks
    // only through the settings.
    const LONG base = RewritableDvd(_medium) ? 0 : _start_address;
    const auto& tracks = Tracks();
    if (tracks.empty()) {
        _used = base;
        return;
    }
    const TLayoutSettings settings{_capacity, _start_address, _medium};
    // Summed wide: gaps and lengths that clients set can pass any disc.
    int64_t s = int64_t(base) - tracks[0]->PreGap;
    for (TTrack* t : tracks) {
        const int64_t p = t->PreGap;
        // Tested before the cast to 32 bits, and at both ends, because a gap set by a client can
        // also be negative.
        if (s + p < INT32_MIN || s + p > INT32_MAX) throw EStreamError("The tracks do not fit on any disc");
        t->OpenTrack(int32_t(s + p), settings);
        // Stays 0 for a track without a disc track, which then takes up only its gaps.
        LONG length = 0;
        if (IDiscTrack* disc_track = t->DiscTrack()) OleCheck(disc_track->get_Length(&length));
        s += p + length + t->PostGap;
    }
    if (s < INT32_MIN || s > INT32_MAX) throw EStreamError("The tracks do not fit on any disc");
    _used = LONG(s);
}

void TDestDiscProvider::CloseTracks() {
    for (TTrack* t : Tracks()) t->CloseTrack();
}

// An empty project also answers true, as there is no track to fail the test.
bool TDestDiscProvider::HasCDText() const {
    const auto& tracks = Tracks();
    return std::all_of(tracks.begin(), tracks.end(), [](const TTrack* t) { return t->Kind() == tkAudio; });
}

HRESULT TDestDiscProvider::Open(TDiscAccessMode) {
    return SafeCall([&] { OpenTracks(); });
}

HRESULT TDestDiscProvider::Close(VARIANT_BOOL) {
    return SafeCall([&] { CloseTracks(); });
}

HRESULT TDestDiscProvider::AddTrack(IDiscTrack** value) {
    if (value != nullptr) *value = nullptr;
    return S_OK;
}

// Indexes count from 0, and the caller receives a reference of its own to release.
HRESULT TDestDiscProvider::get_Track(LONG index, IDiscTrack** value) {
    return SafeCall([&] {
        *value = nullptr;
        const auto& tracks = Tracks();
        if (index < 0 || size_t(index) >= tracks.size()) throw std::out_of_range("List index out of bounds");
        IDiscTrack* track = tracks[size_t(index)]->DiscTrack();
        if (track == nullptr) throw EOleException("Interface not supported", E_NOINTERFACE);
        track->AddRef();
        *value = track;
    });
}

HRESULT TDestDiscProvider::get_TrackCount(LONG* value) {
    *value = LONG(Tracks().size());
    return S_OK;
}

HRESULT TDestDiscProvider::get_UsedCapacity(LONG* value) {
    *value = _used;
    return S_OK;
}

HRESULT TDestDiscProvider::get_HasCDText(VARIANT_BOOL* value) {
    *value = ToVariantBool(HasCDText());
    return S_OK;
}

HRESULT TDestDiscProvider::GetUPC(BYTE*, VARIANT_BOOL* valid) {
    *valid = VARIANT_FALSE;
    return S_OK;
}

HRESULT TDestDiscProvider::PrepareDestination(IDisc* disc, LONG* reserved, LONG* multi_track, VARIANT_BOOL* ready) {
    return SafeCall([&] {
        if (disc == nullptr) throw std::invalid_argument("No destination disc");
        TStatusDisplay& status = _project->StatusDisplay();
        // An unhandled question becomes 0, the value that the other overload takes as no answer.
        const TUserQuery ask = [&status](LONG code) {
            bool handled = false;
            VariantList responses;
            const LONG answer = status.QueryUserResponse(0, code, -1, &handled, &responses);
            return handled ? answer : 0;
        };
        bool is_ready = true;
        PrepareDestination(disc, ask, reserved, multi_track, &is_ready);
        *ready = ToVariantBool(is_ready);
    });
}

// More than a look at the disc: it runs the whole preparation, so it can ask the client, import a
// session and set the start address.
HRESULT TDestDiscProvider::CheckDestination(IDisc* disc, VARIANT_BOOL* ready) {
    LONG reserved = 0, multi_track = 0;
    return PrepareDestination(disc, &reserved, &multi_track, ready);
}

void TDestDiscProvider::PrepareDestination(IDisc* disc, const TUserQuery& ask, LONG* reserved, LONG* multi_track,
                                           bool* ready) {
    *ready = true;
    *reserved = 0;
    *multi_track = 0;
    // Reset first, because each early return below leaves it as it is and the layout then starts
    // at 0.
    _start_address = 0;
    TDiscMediumType medium = dmtCDROM;
    OleCheck(disc->get_MediumType(&medium));
    _medium = medium;
    if (medium == dmtCDROM) return;
    ComPtr<IDiscWriteSettings3> settings;
    OleCheck(disc->QueryInterface(IDiscWriteSettings3::kIid, reinterpret_cast<void**>(settings.ReleaseAndGetAddressOf())));
    VARIANT_BOOL overwrite = VARIANT_FALSE;
    OleCheck(settings->get_Overwrite(&overwrite));
    if (overwrite != VARIANT_FALSE) return;
    LONG capacity = 0;
    OleCheck(disc->get_Capacity(&capacity));
    _capacity = capacity;
    const auto& tracks = Tracks();
    *multi_track = (tracks.size() > 1 || (tracks.size() == 1 && tracks[0]->Kind() == tkAudio)) ? 1 : 0;
    TDataTrack* data = nullptr;
    // Only the first data track is compared with the sessions on the disc.
    for (TTrack* t : tracks)
        if (t->Kind() == tkData) {
            data = static_cast<TDataTrack*>(t);
            break;
        }
    if (data == nullptr) return;

    OleCheck(disc->Open(damRead));
    // Closes the disc on each way out, exceptions included. It is declared after Open has
    // succeeded, so a failed Open is not closed, and before the track pointers, so these are
    // released first.
    struct Closer {
        IDisc* disc;
        ~Closer() { disc->Close(VARIANT_FALSE); }
    } closer{disc};
    LONG count = 0;
    OleCheck(disc->get_TrackCount(&count));
    ComPtr<IDiscTrack> continuation;
    size_t matches = 0;
    // Goes from the last track back. A successful probe that leaves -1 ends the search and gives
    // the track to continue from; any other number counts as a match. With two imports, two
    // numbered tracks make 2 matches and no question, while -1 on the last track makes 0 and asks
    // about importing again.
    for (LONG i = count - 1; i >= 0; --i) {
        ComPtr<IDiscTrack> track;
        OleCheck(disc->get_Track(i, track.ReleaseAndGetAddressOf()));
        int32_t number = -1;
        if (!ProbeSession(*data, track.Get(), &number)) continue;
        if (number == -1) {
            continuation = track;
            break;
        }
        ++matches;
    }
    if (matches != data->Imports.size()) {
        const LONG answer = ask ? ask(kQueryReimport) : 0;
        if (answer == kAnswerYes && continuation) {
            OleCheck(continuation->Open());
            ImportSession(*data, disc, continuation.Get());
            continuation->Close();
        }
    }
    if (continuation) {
        // Only an explicit refusal to go on with the disc erases it; no answer keeps its sessions.
        const LONG answer = ask ? ask(kQueryContinueSession) : 0;
        const bool erase = answer != kAnswerYes && answer != 0 && answer != -1;
        OleCheck(settings->put_Overwrite(erase ? VARIANT_TRUE : VARIANT_FALSE));
    }
    if (RewritableDvd(medium)) {
        // Without an import the start address of a rewritable DVD stays 0.
        if (!data->Imports.empty()) {
            _start_address = data->Imports.front().NextAddress;
            ComPtr<IDiscWriteSettings2> second;
            OleCheck(disc->QueryInterface(IDiscWriteSettings2::kIid, reinterpret_cast<void**>(second.ReleaseAndGetAddressOf())));
            OleCheck(second->put_Overwrite(VARIANT_FALSE));
        }
    } else {
        // Other media go on after what the disc already holds.
        LONG used = 0;
        OleCheck(disc->get_UsedCapacity(&used));
        _start_address = used;
    }
}

}  // namespace fw::disc::content
