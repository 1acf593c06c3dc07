#include "disc/content/dest_disc_provider.h"

#include <algorithm>

#include "disc/access/disc_object.h"
#include "disc/content/session_import.h"

namespace fw::disc::content {

namespace {

bool IsMode1(LONG m) { return (m >= 0 && m <= 3) || m == 16 || m == 22 || m == 26; }
bool IsCdda(LONG m) { return m >= 17 && m <= 20; }
bool IsMode2(LONG m) { return (m >= 4 && m <= 15) || m == 21 || m == 24 || m == 27; }

bool RewritableDvd(LONG medium) {
    return medium == dmtDVDRAM || medium == dmtDVDRW || medium == dmtDVDPRW || medium == dmtDVDRW_DL ||
           medium == dmtDVDPRW_DL;
}

}  // namespace

void TDestDiscProvider::SettleGaps() {
    const size_t n = _tracks.size();
    for (size_t i = 0; i < n; ++i) {
        TProviderTrack& t = *_tracks[i];
        const LONG mode = t.SectorMode();
        const bool first = i == 0, last = i + 1 == n;
        const bool after_cdda = !first && IsCdda(_tracks[i - 1]->SectorMode());
        const bool after_other = !first && !IsCdda(_tracks[i - 1]->SectorMode());
        const bool next_not_cdda = !last && !IsCdda(_tracks[i + 1]->SectorMode());
        LONG post = t.PostGap();
        LONG pre = first ? 150 : t.PreGap();
        const int kind = t.Kind();
        if (kind == 0) {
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
                if (IsMode2(_tracks[i + 1]->SectorMode())) {
                    if (post >= 1 && post <= 149) post = 150;
                } else {
                    post = 150;
                }
            }
        }
        if (last) post = 150;
        t.SetGaps(pre, post);
    }
}

void TDestDiscProvider::Open() {
    SettleGaps();
    const LONG base = RewritableDvd(_medium) ? 0 : _start_address;
    if (_tracks.empty()) {
        _used = base;
        return;
    }
    LONG s = base - _tracks[0]->PreGap();
    for (TProviderTrack* t : _tracks) {
        const LONG p = t->PreGap();
        t->OpenTrack(s + p, _capacity, _start_address, _medium);
        s += p + t->Length() + t->PostGap();
    }
    _used = s;
}

void TDestDiscProvider::Close() {
    for (TProviderTrack* t : _tracks) t->CloseTrack();
}

bool TDestDiscProvider::HasCDText() const {
    return std::all_of(_tracks.begin(), _tracks.end(), [](const TProviderTrack* t) { return t->Kind() == 1; });
}

void TDestDiscProvider::PrepareDestination(IDisc* disc, const TUserQuery& ask, LONG* reserved, LONG* multi_track,
                                           bool* ready) {
    *ready = true;
    *reserved = 0;
    *multi_track = 0;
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
    *multi_track = (_tracks.size() > 1 || (_tracks.size() == 1 && _tracks[0]->Kind() == 1)) ? 1 : 0;
    TDataTrack* data = nullptr;
    for (TProviderTrack* t : _tracks)
        if (t->Kind() == 0 && (data = t->Data()) != nullptr) break;
    if (data == nullptr) return;

    OleCheck(disc->Open(damRead));
    struct Closer {
        IDisc* disc;
        ~Closer() { disc->Close(VARIANT_FALSE); }
    } closer{disc};
    LONG count = 0;
    OleCheck(disc->get_TrackCount(&count));
    ComPtr<IDiscTrack> continuation;
    size_t matches = 0;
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
        if (!data->Imports.empty()) {
            _start_address = data->Imports.front().NextAddress;
            ComPtr<IDiscWriteSettings2> second;
            OleCheck(disc->QueryInterface(IDiscWriteSettings2::kIid, reinterpret_cast<void**>(second.ReleaseAndGetAddressOf())));
            OleCheck(second->put_Overwrite(VARIANT_FALSE));
        }
    } else {
        LONG used = 0;
        OleCheck(disc->get_UsedCapacity(&used));
        _start_address = used;
    }
}

}  // namespace fw::disc::content
