#pragma once

// The bases of everything a disc project holds. `TProjectItem` gives projects, tracks and the
// project list their owner, their observers and the persistence hooks; `TTrack` adds what every
// track has: its project, number, kind, gaps and size, and keeps the project's track list and the
// observers informed. Items keep a reference to themselves: clients releasing their interfaces do
// not destroy them; their owner does (`Destroy`).

#include <cstdint>
#include <vector>

#include "disc/access/disc_object.h"
#include "disc/content/content_interfaces.h"

namespace fw::disc::content {

class TVCDReader;
class TVCDWriter;
class TDiscProject;

// Raises the content library's error `code` (HRESULT 0x85200000 + code).
[[noreturn]] void RaiseContentError(LONG code);

class TProjectItem : public TDiscApiObject, public IProjectItemObject, public IProjectItem {
public:
    TProjectItem(const char* class_name, TProjectItem* owner);
    ~TProjectItem() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT GetObject(TProjectItem** object) override;
    HRESULT Advise(IProjectItemObserver* observer) override;
    HRESULT Unadvise(IProjectItemObserver* observer) override;

    // Persistence: every persisted class writes and reads its own body.
    virtual void ReadFrom(TVCDReader& reader, int32_t param);
    virtual void WriteTo(TVCDWriter& writer);
    // Sets the load state around ReadFrom.
    void ReadItem(TVCDReader& reader, int32_t param);

    void NotifyObservers(LONG kind, LONG code);
    // Asks the observers in order until one handles the question.
    void QueryObservers(LONG kind, LONG code, const VARIANT& params, VARIANT* responses, VARIANT_BOOL* handled,
                        LONG* result);
    size_t ObserverCount() const { return _observers.size(); }

    // Tears the item down and frees it, whatever references clients still hold.
    void Destroy();

    // 0 created empty, 1 being read from a file, 2 read from a file.
    uint8_t LoadState = 0;
    TProjectItem* Owner() const { return _owner; }
    // The item's own IUnknown as observers see it.
    IUnknown* Sender() { return static_cast<IProjectItem*>(this); }

    // The object behind an interface of the library, or null.
    static TProjectItem* ObjectOf(IUnknown* unknown);

protected:
    // What the item does before it is freed; the base notifies code 40 and lets the observers go.
    virtual void BeforeDestruction();

public:
    // Drops the item's reference to itself: the last client reference then frees it.
    void ReleaseSelf();

private:
    TProjectItem* _owner;
    std::vector<ComPtr<IProjectItemObserver>> _observers;
    bool _destroying = false;
};

// Layout settings a project hands each track it opens for writing.
struct TLayoutSettings {
    LONG Capacity = 0;
    LONG StartAddress = 0;
    LONG MediumType = 0;
};

enum TTrackKind : uint8_t {
    tkData = 0,
    tkAudio = 1,
    tkImage = 2,
    tkImageOther = 3,
    tkCustom = 4,
    tkReserved = 5,
};

class TTrack : public TProjectItem, public IProjectTrack {
public:
    // Joins `project` (when given), which refuses a 101st track.
    TTrack(const char* class_name, TDiscProject* project, uint8_t kind);
    ~TTrack() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT GetProject(IDiscProject** value) override;
    HRESULT GetPostGapLength(LONG* value) override;
    HRESULT GetPreGapLength(LONG* value) override;
    HRESULT GetSize(LONGLONG* value) override;
    HRESULT GetNumber(LONG* value) override;
    HRESULT GetKind(BYTE* value) override;
    HRESULT SetPostGapLength(LONG value) override;
    HRESULT SetPreGapLength(LONG value) override;
    HRESULT SetNumber(LONG number) override;

    // Prepares the track's sector stream for writing, and releases it.
    virtual void OpenTrack(int32_t start_position, const TLayoutSettings& settings);
    virtual void CloseTrack();
    // The track as the access layer writes it; null for a kind that is not written.
    virtual IDiscTrack* DiscTrack() { return nullptr; }

    virtual void SetSize(int64_t size);
    void BeginUpdate() { ++_updates; }
    void EndUpdate();
    void IncreaseSize(int64_t delta) { SetSize(Size + delta); }
    void DecreaseSize(int64_t delta) { SetSize(Size - delta); }

    TDiscProject* Project() const { return _project; }
    uint8_t Kind() const { return _kind; }
    int32_t Number() const { return Index + 1; }
    void Move(int32_t number);

    int32_t PostGap = 0;
    int32_t PreGap = 0;
    int64_t Size = 0;
    int32_t Index = 0;
    uint8_t SecondType = 0;

protected:
    void BeforeDestruction() override;

private:
    TDiscProject* _project;
    uint8_t _kind;
    int _updates = 0;
};

}  // namespace fw::disc::content
