#pragma once

// Disc projects: the description of one disc to be made, an ordered list of up to 100 tracks
// (data, audio, image, custom, reserved) with a title, the disc's CD-Text and a small summary
// record. The process holds one list of open projects, reached from the root object. Projects
// are created empty, opened from project files, or built from a disc image file.

#include <memory>
#include <string>
#include <vector>

#include "disc/access/status_display.h"
#include "disc/content/project_item.h"

namespace fw::disc::content {

class TDestDiscProvider;
class TDiscProjectInfo;
class TDataTrack;

// The 50-byte project summary record.
struct TProjectSummary {
    int8_t DataTracks = 0, AudioTracks = 0, OtherTracks = 0;
    int64_t Reserved = 0;
    uint8_t ProjectType = 0;
};

class TDiscProject : public TProjectItem, public IDiscProject {
public:
    // `owner` is the project list, or null for a project of its own (tests, the probe).
    explicit TDiscProject(TProjectItem* owner = nullptr, bool complete = true);
    ~TDiscProject() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT GetProjectType(BYTE* value) override;
    HRESULT GetContentKind(BYTE* value) override;
    HRESULT GetName(BSTR* value) override;
    HRESULT GetTrack(LONG index, IProjectTrack** value) override;
    HRESULT GetTrackCount(LONG* value) override;
    HRESULT AddTrack(BYTE kind, IProjectTrack** value) override;
    HRESULT Save(const OLECHAR* file_name) override;
    HRESULT SetProjectType(BYTE value) override;
    HRESULT SetName(const OLECHAR* value) override;
    HRESULT DeleteTrack(LONG number) override;
    HRESULT Reserved11(const OLECHAR* text, IUnknown** value) override;
    HRESULT Reserved12(const OLECHAR* text, IUnknown** value) override;

    void ReadFrom(TVCDReader& reader, int32_t param) override;
    void WriteTo(TVCDWriter& writer) override;

    // Makes a track of `kind` (0 data, 1 audio, 2 image, 4 custom, 5 reserved) at the end of the
    // list and counts it in the summary; null for another kind. Raises for a 101st track.
    TTrack* NewTrack(uint8_t kind);
    TDataTrack* AddDataTrack();
    // Appends an item that was made with this project as its owner; refuses the 101st.
    void AppendTrack(TTrack* track);
    // Takes a track out of the list without destroying it.
    void RemoveTrack(TTrack* track);
    void Renumber();
    TTrack* TrackAt(size_t index) const { return _tracks.at(index); }
    size_t TrackCount() const { return _tracks.size(); }
    const std::vector<TTrack*>& Tracks() const { return _tracks; }
    std::vector<TTrack*>& TrackList() { return _tracks; }

    // Writes the project to `path` in the format of `format` (2 unless a caller asks for 1).
    void SaveTo(const std::string& path, int format = 2);
    // Opens a project file; null when it is in neither format. Raises when it cannot be opened
    // or is damaged.
    static TDiscProject* Open(const std::string& path, TProjectItem* owner = nullptr);

    TStatusDisplay& StatusDisplay() { return *_status; }
    TDestDiscProvider& Provider() { return *_provider; }
    TDiscProjectInfo& Info() { return *_info; }
    ICDTextInfo* CDText();
    bool IsComplete() const { return _complete; }

    int32_t FileSize = 0;
    TProjectSummary Summary;
    uint8_t ReservedByte = 0;
    std::string Title, Performer, ReservedText;
    std::string FileName;
    int32_t TrackCountRead = 0;

protected:
    void BeforeDestruction() override;

private:
    ComPtr<TStatusDisplay> _status;
    TDestDiscProvider* _provider = nullptr;
    TDiscProjectInfo* _info = nullptr;
    std::vector<TTrack*> _tracks;
    bool _complete;
    bool _tearing_down = false;
};

// A project read from its file's record alone (no tracks), for its summary.
class TDiscProjectInfoHelper : public TDiscProject {
public:
    explicit TDiscProjectInfoHelper(TProjectItem* owner) : TDiscProject(owner, false) {}
};

// The summary of a project as clients read it.
class TDiscProjectInfo : public TDiscApiObject, public IDiscProjectInfo {
public:
    explicit TDiscProjectInfo(TDiscProject* project);

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT GetAudioTrackCount(LONG* value) override;
    HRESULT Reserved2(LONG* value) override;
    HRESULT GetDataTrackCount(LONG* value) override;
    HRESULT GetOtherTrackCount(LONG* value) override;
    HRESULT GetReservedValue(LONGLONG* value) override;
    HRESULT GetIsComplete(VARIANT_BOOL* value) override;
    HRESULT GetProjectType(BYTE* value) override;
    HRESULT GetTitle(BSTR* value) override;

private:
    TDiscProject* _project;
};

// The list of open projects; one per process (see the root object).
class TDiscProjects : public TProjectItem, public IDiscProjects {
public:
    TDiscProjects();
    ~TDiscProjects() override;

    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

    HRESULT OpenProject(const OLECHAR* file_name, IDiscProject** project) override;
    HRESULT NewProject(BYTE project_type, IDiscProject** project) override;
    HRESULT Item(LONG index, IDiscProject** project) override;
    HRESULT Count(LONG* value) override;
    HRESULT ImportDisc(IDisc* disc, IDiscProject** project) override;
    HRESULT RemoveProject(IDiscProject** project) override;
    HRESULT ReadProjectInfo(const OLECHAR* file_name, IDiscProjectInfo** info) override;

    static constexpr uint8_t kFormat = 2;
    size_t ProjectCount() const { return _projects.size(); }

protected:
    void BeforeDestruction() override;

private:
    void Add(TDiscProject* project);
    std::vector<TDiscProject*> _projects;
};

}  // namespace fw::disc::content
