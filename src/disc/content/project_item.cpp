#include "disc/content/project_item.h"

#include <algorithm>

#include "disc/content/disc_project.h"

namespace fw::disc::content {

void RaiseContentError(LONG code) {
    throw VornException(kContentFailureBase + code, code);
}

// ---------------------------------------------------------------- item

TProjectItem::TProjectItem(const char* class_name, TProjectItem* owner)
    : TDiscApiObject(class_name), _owner(owner) {
    NonDelegatingAddRef();
}

TProjectItem::~TProjectItem() = default;

HRESULT TProjectItem::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IProjectItemObject::kIid) return GetInterface(static_cast<IProjectItemObject*>(this), object);
    if (iid == IProjectItem::kIid) return GetInterface(static_cast<IProjectItem*>(this), object);
    return TDiscApiObject::NonDelegatingQueryInterface(iid, object);
}

HRESULT TProjectItem::GetObject(TProjectItem** object) {
    if (object == nullptr) return E_POINTER;
    *object = this;
    return S_OK;
}

HRESULT TProjectItem::Advise(IProjectItemObserver* observer) {
    if (observer == nullptr) return S_OK;
    for (const auto& o : _observers)
        if (o.Get() == observer) return S_OK;
    _observers.emplace_back(observer);
    return S_OK;
}

HRESULT TProjectItem::Unadvise(IProjectItemObserver* observer) {
    _observers.erase(std::remove_if(_observers.begin(), _observers.end(),
                                    [&](const ComPtr<IProjectItemObserver>& o) { return o.Get() == observer; }),
                     _observers.end());
    return S_OK;
}

void TProjectItem::ReadFrom(TVCDReader&, int32_t) {}
void TProjectItem::WriteTo(TVCDWriter&) {}

void TProjectItem::ReadItem(TVCDReader& reader, int32_t param) {
    LoadState = 1;
    ReadFrom(reader, param);
    LoadState = 2;
}

void TProjectItem::NotifyObservers(LONG kind, LONG code) {
    // An observer may unadvise from inside its call.
    const auto observers = _observers;
    for (const auto& o : observers) o->Changed(Sender(), kind, code);
}

void TProjectItem::QueryObservers(LONG kind, LONG code, const VARIANT& params, VARIANT* responses,
                                  VARIANT_BOOL* handled, LONG* result) {
    *handled = VARIANT_FALSE;
    *result = 0;
    const auto observers = _observers;
    for (const auto& o : observers) {
        VariantClear(responses);
        o->Query(Sender(), kind, code, params, responses, handled, result);
        if (*handled != VARIANT_FALSE) break;
    }
}

void TProjectItem::BeforeDestruction() {
    NotifyObservers(0, kNotifyDestroyed);
    _observers.clear();
}

void TProjectItem::Destroy() {
    if (_destroying) return;
    _destroying = true;
    BeforeDestruction();
    delete this;
}

void TProjectItem::ReleaseSelf() { NonDelegatingRelease(); }

TProjectItem* TProjectItem::ObjectOf(IUnknown* unknown) {
    if (unknown == nullptr) return nullptr;
    ComPtr<IProjectItemObject> item;
    if (FAILED(unknown->QueryInterface(IProjectItemObject::kIid, reinterpret_cast<void**>(item.ReleaseAndGetAddressOf()))))
        return nullptr;
    TProjectItem* object = nullptr;
    item->GetObject(&object);
    return object;
}

// ---------------------------------------------------------------- track

TTrack::TTrack(const char* class_name, TDiscProject* project, uint8_t kind)
    : TProjectItem(class_name, project), _project(project), _kind(kind) {
    if (_project != nullptr) _project->AppendTrack(this);
}

TTrack::~TTrack() = default;

HRESULT TTrack::NonDelegatingQueryInterface(REFIID iid, void** object) {
    if (iid == IProjectTrack::kIid) return GetInterface(static_cast<IProjectTrack*>(this), object);
    return TProjectItem::NonDelegatingQueryInterface(iid, object);
}

void TTrack::BeforeDestruction() {
    if (_project != nullptr) _project->RemoveTrack(this);
    TProjectItem::BeforeDestruction();
}

HRESULT TTrack::GetProject(IDiscProject** value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    if (_project == nullptr) return S_OK;
    return _project->QueryInterface(IDiscProject::kIid, reinterpret_cast<void**>(value));
}

HRESULT TTrack::GetPostGapLength(LONG* value) {
    *value = PostGap;
    return S_OK;
}
HRESULT TTrack::GetPreGapLength(LONG* value) {
    *value = PreGap;
    return S_OK;
}
HRESULT TTrack::GetSize(LONGLONG* value) {
    *value = Size;
    return S_OK;
}
HRESULT TTrack::GetNumber(LONG* value) {
    *value = Number();
    return S_OK;
}
HRESULT TTrack::GetKind(BYTE* value) {
    *value = _kind;
    return S_OK;
}
HRESULT TTrack::SetPostGapLength(LONG value) {
    PostGap = value;
    return S_OK;
}
HRESULT TTrack::SetPreGapLength(LONG value) {
    PreGap = value;
    return S_OK;
}
HRESULT TTrack::SetNumber(LONG number) {
    return SafeCall([&] { Move(number); });
}

void TTrack::OpenTrack(int32_t, const TLayoutSettings&) {}
void TTrack::CloseTrack() {}

void TTrack::SetSize(int64_t size) {
    if (size == Size) return;
    Size = size;
    if (_updates == 0) NotifyObservers(0, kNotifySize);
}

void TTrack::EndUpdate() {
    if (_updates <= 0) return;
    if (--_updates == 0) NotifyObservers(0, kNotifySize);
}

void TTrack::Move(int32_t number) {
    if (number == Number() || _project == nullptr) return;
    auto& list = _project->TrackList();
    const auto here = std::find(list.begin(), list.end(), this);
    if (here == list.end()) return;
    const size_t from = size_t(here - list.begin());
    size_t to;
    if (number > int32_t(list.size())) {
        to = list.size() - 1;
    } else {
        to = 0;
        while (to < list.size() && list[to]->Number() < number) ++to;
        if (to >= list.size()) to = list.size() - 1;
    }
    if (to == from) return;
    list.erase(list.begin() + ptrdiff_t(from));
    list.insert(list.begin() + ptrdiff_t(to), this);
    _project->Renumber();
    _project->NotifyObservers(0, kNotifyTrackMoved);
}

}  // namespace fw::disc::content
