#include "disc/content/tree_interfaces.h"

#include <stdexcept>

#include "disc/access/disc_object.h"
#include "disc/content/data_track.h"
#include "platform/object/utf.h"

namespace fw::disc::content {

namespace {

std::u16string Text(const OLECHAR* text) { return text != nullptr ? std::u16string(text) : std::u16string(); }
BSTR Bstr(const std::u16string& text) { return SysAllocStringLen(text.data(), UINT(text.size())); }
BSTR Bstr(const std::string& text) { return Bstr(Utf8ToUtf16(text)); }

// Runs a method's body: exceptions become results.
template <class Body>
HRESULT Guard(Body&& body) noexcept {
    try {
        body();
        return S_OK;
    } catch (const VornException& e) {
        return e.HResult;
    } catch (const std::out_of_range&) {
        return E_INVALIDARG;
    } catch (...) {
        return E_FAIL;
    }
}

// Not reference counted: the tree owns its items.
#define FW_UNCOUNTED                                   \
    ULONG AddRef() override { return 1; }              \
    ULONG Release() override { return 1; }

class TFileObject : public IFile {
public:
    explicit TFileObject(TBaseFile* file) : f(file) {}
    FW_UNCOUNTED
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = (iid == IFile::kIid || iid == IUnknown::kIid) ? static_cast<IFile*>(this) : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    HRESULT Reserved1(LONG) override { return S_OK; }
    HRESULT get_Index(LONG* v) override { return Guard([&] { *v = f->Index(); }); }
    HRESULT get_CreationDate(DATE* v) override { return Guard([&] { *v = f->Created; }); }
    HRESULT get_AccessDate(DATE* v) override { return Guard([&] { *v = f->Accessed; }); }
    HRESULT get_ModificationDate(DATE* v) override { return Guard([&] { *v = f->Modified; }); }
    HRESULT get_Date(DATE* v) override { return Guard([&] { *v = f->Created; }); }
    HRESULT get_Name(BSTR* v) override { return Guard([&] { *v = Bstr(f->Name()); }); }
    HRESULT get_StartSector(LONG* v) override { return Guard([&] { *v = f->StartSector; }); }
    HRESULT get_ShortName(BSTR* v) override { return Guard([&] { *v = Bstr(f->ShortName); }); }
    HRESULT get_Linked(VARIANT_BOOL* v) override { return Guard([&] { *v = VARIANT_FALSE; }); }
    HRESULT get_FileName(BSTR* v) override { return Guard([&] { *v = Bstr(FileNamePart(f->SourcePath)); }); }
    HRESULT get_Parent(IFileSystemFolder** v) override {
        return Guard([&] { *v = FolderInterface(f->Parent()); });
    }
    HRESULT get_SourcePath(BSTR* v) override { return Guard([&] { *v = Bstr(f->SourcePath); }); }
    HRESULT get_SectorCount(LONG* v) override { return Guard([&] { *v = LONG(f->SectorCount()); }); }
    HRESULT get_ShortName2(BSTR* v) override { return get_ShortName(v); }
    HRESULT get_ShortPath(BSTR* v) override {
        return Guard([&] {
            if (f->Parent() == nullptr) {
                *v = Bstr(std::u16string());
                return;
            }
            std::string path = f->Parent()->ShortName;
            if (path.empty() || path.back() != '\\') path.push_back('\\');
            *v = Bstr(path + f->ShortName);
        });
    }
    HRESULT get_Size(LONGLONG* v) override { return Guard([&] { *v = f->GetSize(); }); }
    HRESULT get_EntryKind(BYTE* v) override { return Guard([&] { *v = f->EntryKind; }); }
    HRESULT Reserved19(LONG* v) override { return Guard([&] { *v = 0; }); }
    HRESULT put_CreationDate(DATE v) override { return Guard([&] { f->Created = v; }); }
    HRESULT put_AccessDate(DATE v) override { return Guard([&] { f->Accessed = v; }); }
    HRESULT put_ModificationDate(DATE v) override { return Guard([&] { f->Modified = v; }); }
    HRESULT put_Date(DATE v) override { return Guard([&] { f->Created = v; }); }
    HRESULT put_Name(const OLECHAR* v) override { return Guard([&] { f->SetName(Text(v)); }); }
    HRESULT put_StartSector(LONG v) override { return Guard([&] { f->SetStartSector(v); }); }
    HRESULT put_ShortName(const OLECHAR* v) override { return Guard([&] { f->ShortName = Utf16ToUtf8(Text(v)); }); }
    HRESULT Reserved27(LONG) override { return S_OK; }
    HRESULT Reserved28(LONG) override { return S_OK; }
    HRESULT put_Size(LONGLONG v) override { return Guard([&] { f->SetSize(v); }); }
    HRESULT put_EntryKind(BYTE v) override { return Guard([&] { f->EntryKind = v; }); }
    HRESULT get_Priority(LONG* v) override { return Guard([&] { *v = f->Priority; }); }
    HRESULT put_Priority(LONG v) override { return Guard([&] { f->Priority = v; }); }
    HRESULT get_Checksum(LONG* v) override { return Guard([&] { *v = f->ChecksumValue(); }); }
    HRESULT get_Excluded(VARIANT_BOOL* v) override { return Guard([&] { *v = f->Excluded() ? VARIANT_TRUE : VARIANT_FALSE; }); }
    HRESULT get_Path(BSTR* v) override { return Guard([&] { *v = Bstr(f->Path()); }); }

private:
    TBaseFile* f;
};

class TFolderObject;

class TFileListObject : public IFileSystemFileList {
public:
    explicit TFileListObject(TFileFolder* folder) : d(folder) {}
    FW_UNCOUNTED
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = (iid == IFileSystemFileList::kIid || iid == IUnknown::kIid) ? static_cast<IFileSystemFileList*>(this) : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    HRESULT Delete(LONG index) override { return Guard([&] { d->DeleteFile(index); }); }
    HRESULT get_Count(LONG* v) override { return Guard([&] { *v = LONG(d->Files().size()); }); }
    HRESULT get_Item(LONG index, IFile** v) override {
        return Guard([&] { *v = FileInterface(d->Files().at(size_t(index)).get()); });
    }

private:
    TFileFolder* d;
};

class TFolderListObject : public IFileSystemFolderList {
public:
    explicit TFolderListObject(TFileFolder* folder) : d(folder) {}
    FW_UNCOUNTED
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = (iid == IFileSystemFolderList::kIid || iid == IUnknown::kIid) ? static_cast<IFileSystemFolderList*>(this) : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    HRESULT Remove(IFileSystemFolder* folder) override;
    HRESULT Delete(LONG index) override {
        return Guard([&] { d->RemoveFolder(d->Folders().at(size_t(index)).get()); });
    }
    HRESULT Find(const OLECHAR* name, IFileSystemFolder** v) override {
        return Guard([&] { *v = FolderInterface(d->Folder(Text(name))); });
    }
    HRESULT get_Count(LONG* v) override { return Guard([&] { *v = LONG(d->Folders().size()); }); }
    HRESULT get_Item(LONG index, IFileSystemFolder** v) override {
        return Guard([&] { *v = FolderInterface(d->Folders().at(size_t(index)).get()); });
    }
    HRESULT Add(const OLECHAR* name, IFileSystemFolder** v) override {
        return Guard([&] { *v = FolderInterface(d->AddFolder(Text(name))); });
    }

private:
    TFileFolder* d;
};

class TFolderObject : public IFileSystemFolder {
public:
    explicit TFolderObject(TFileFolder* folder) : d(folder), files(folder), folders(folder) {}
    FW_UNCOUNTED
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = (iid == IFileSystemFolder::kIid || iid == IUnknown::kIid) ? static_cast<IFileSystemFolder*>(this) : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    TFileFolder* Folder() const { return d; }

    HRESULT AddFile(const OLECHAR* path, IFile** v) override {
        return Guard([&] { *v = FileInterface(d->AddFile(Text(path))); });
    }
    HRESULT AddFileEntry(IFile* source, IFile** v) override;
    HRESULT AddFolderTree(const OLECHAR* path, IFileSystemFolder** v) override {
        return Guard([&] { *v = FolderInterface(d->AddFolderTree(Text(path))); });
    }
    HRESULT AddFolderEntry(IFileSystemFolder* source, IFileSystemFolder** v) override {
        return Guard([&] {
            *v = nullptr;
            auto* s = dynamic_cast<TFolderObject*>(source);
            if (s == nullptr) throw std::invalid_argument("not a folder of a tree");
            *v = FolderInterface(d->AddFolderEntry(*s->Folder()));
        });
    }
    HRESULT AddLink(const OLECHAR* name, IFile** v) override {
        return Guard([&] { *v = FileInterface(d->AddLink(Text(name))); });
    }
    HRESULT AddFolder(const OLECHAR* name, IFileSystemFolder** v) override {
        return Guard([&] { *v = FolderInterface(d->AddFolder(Text(name))); });
    }
    HRESULT GetInfo(TFolderInfoRecord* info) override {
        return Guard([&] {
            const TFolderInfo i = d->GetInfo();
            *info = {i.Folders, i.Files, i.Bytes, i.Sectors};
        });
    }
    HRESULT get_Index(LONG* v) override { return Guard([&] { *v = d->Index(); }); }
    HRESULT get_DataTrack(IUnknown** v) override {
        return Guard([&] {
            *v = nullptr;
            if (d->DataTrack() == nullptr) return;
            OleCheck(d->DataTrack()->QueryInterface(IUnknown::kIid, reinterpret_cast<void**>(v)));
        });
    }
    HRESULT get_CreationDate(DATE* v) override { return Guard([&] { *v = d->Created; }); }
    HRESULT get_Files(IFileSystemFileList** v) override { return Guard([&] { *v = &files; }); }
    HRESULT get_Parent(IFileSystemFolder** v) override { return Guard([&] { *v = FolderInterface(d->Parent()); }); }
    HRESULT get_Name(BSTR* v) override { return Guard([&] { *v = Bstr(d->Name()); }); }
    HRESULT get_ShortName(BSTR* v) override { return Guard([&] { *v = Bstr(d->ShortName); }); }
    HRESULT Reserved15(LONG) override { return S_OK; }
    HRESULT get_Folders(IFileSystemFolderList** v) override { return Guard([&] { *v = &folders; }); }
    HRESULT MoveFolder(IFileSystemFolder* folder, VARIANT_BOOL* moved) override {
        return Guard([&] {
            auto* s = dynamic_cast<TFolderObject*>(folder);
            *moved = s != nullptr && d->MoveFolder(s->Folder()) ? VARIANT_TRUE : VARIANT_FALSE;
        });
    }
    HRESULT get_Path(BSTR* v) override { return Guard([&] { *v = Bstr(d->Path()); }); }
    HRESULT AddCustomFile(const OLECHAR* name, IFile** v) override {
        return Guard([&] { *v = FileInterface(d->AddCustomFile(Text(name))); });
    }
    HRESULT put_Name(const OLECHAR* v) override { return Guard([&] { d->SetName(Text(v)); }); }

private:
    TFileFolder* d;
    TFileListObject files;
    TFolderListObject folders;
};

HRESULT TFolderListObject::Remove(IFileSystemFolder* folder) {
    return Guard([&] {
        if (auto* s = dynamic_cast<TFolderObject*>(folder)) d->RemoveFolder(s->Folder());
    });
}

HRESULT TFolderObject::AddFileEntry(IFile* source, IFile** v) {
    return Guard([&] {
        *v = nullptr;
        BSTR path = nullptr, short_name = nullptr;
        LONG start = 0;
        BYTE kind = 0;
        OleCheck(source->get_FileName(&path));
        OleCheck(source->get_ShortName(&short_name));
        OleCheck(source->get_StartSector(&start));
        OleCheck(source->get_EntryKind(&kind));
        TLinkFile probe(nullptr);
        probe.SourcePath = Text(path);
        probe.ShortName = Utf16ToUtf8(Text(short_name));
        probe.StartSector = start;
        probe.EntryKind = kind;
        SysFreeString(path);
        SysFreeString(short_name);
        *v = FileInterface(d->AddFileEntry(probe));
    });
}

class TFilterObject : public IFileFilter {
public:
    explicit TFilterObject(TFileFilter* filter) : f(filter) {}
    FW_UNCOUNTED
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = (iid == IFileFilter::kIid || iid == IUnknown::kIid) ? static_cast<IFileFilter*>(this) : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    HRESULT get_Count(LONG* v) override { return Guard([&] { *v = LONG(f->Patterns.size()); }); }
    HRESULT get_Pattern(LONG index, BSTR* v) override {
        return Guard([&] {
            const bool inside = index >= 0 && size_t(index) < f->Patterns.size();
            *v = Bstr(inside ? f->Patterns[size_t(index)] : std::string());
        });
    }
    HRESULT get_ExcludeHidden(VARIANT_BOOL* v) override { return Guard([&] { *v = f->ExcludeHidden ? VARIANT_TRUE : VARIANT_FALSE; }); }
    HRESULT get_ExcludeSystem(VARIANT_BOOL* v) override { return Guard([&] { *v = f->ExcludeSystem ? VARIANT_TRUE : VARIANT_FALSE; }); }
    HRESULT put_ExcludeHidden(VARIANT_BOOL v) override { return Guard([&] { f->ExcludeHidden = v != 0; }); }
    HRESULT put_ExcludeSystem(VARIANT_BOOL v) override { return Guard([&] { f->ExcludeSystem = v != 0; }); }
    HRESULT AddPattern(const OLECHAR* p) override { return Guard([&] { f->Patterns.push_back(Utf16ToUtf8(Text(p))); }); }
    HRESULT DeletePattern(LONG index) override {
        return Guard([&] {
            if (index < 0 || size_t(index) >= f->Patterns.size()) throw std::out_of_range("List index out of bounds");
            f->Patterns.erase(f->Patterns.begin() + index);
        });
    }
    HRESULT get_Enabled(BYTE* v) override { return Guard([&] { *v = f->Enabled; }); }
    HRESULT put_Enabled(BYTE v) override { return Guard([&] { f->Enabled = v; }); }

private:
    TFileFilter* f;
};

class TAutorunObject : public IAutorunSettings {
public:
    TAutorunObject(TDataTrack* track) : t(track) {}
    FW_UNCOUNTED
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = (iid == IAutorunSettings::kIid || iid == IUnknown::kIid) ? static_cast<IAutorunSettings*>(this) : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    HRESULT get_OpenFile(IFile** v) override { return Guard([&] { *v = open; }); }
    HRESULT get_IconFile(IFile** v) override { return Guard([&] { *v = icon; }); }
    HRESULT get_Enabled(VARIANT_BOOL* v) override { return Guard([&] { *v = t->Autorun.Enabled ? VARIANT_TRUE : VARIANT_FALSE; }); }
    HRESULT put_OpenFile(IFile* file) override { return Guard([&] { Hold(file, &open, &t->Autorun.OpenPath); }); }
    HRESULT put_IconFile(IFile* file) override { return Guard([&] { Hold(file, &icon, &t->Autorun.IconPath); }); }
    HRESULT put_Enabled(VARIANT_BOOL v) override { return Guard([&] { t->Autorun.Enabled = v != 0; }); }

private:
    // Holds the entry and takes its disc path without the leading backslash.
    void Hold(IFile* file, IFile** held, std::u16string* path) {
        if (file == *held) return;
        *held = file;
        path->clear();
        if (file == nullptr) return;
        BSTR text = nullptr;
        OleCheck(file->get_Path(&text));
        *path = Text(text);
        SysFreeString(text);
        if (!path->empty() && (*path)[0] == u'\\') path->erase(0, 1);
    }
    TDataTrack* t;
    IFile* open = nullptr;
    IFile* icon = nullptr;
};

struct TTrackInterfaces {
    explicit TTrackInterfaces(TDataTrack* track) : filter(&track->Filter), autorun(track) {}
    TFilterObject filter;
    TAutorunObject autorun;
};

#undef FW_UNCOUNTED

}  // namespace

namespace {
TTrackInterfaces& TrackInterfacesOf(TDataTrack* track) {
    if (!track->Interfaces) track->Interfaces = std::make_shared<TTrackInterfaces>(track);
    return *static_cast<TTrackInterfaces*>(track->Interfaces.get());
}
}  // namespace

IFileFilter* FilterInterface(TDataTrack* track) { return track ? &TrackInterfacesOf(track).filter : nullptr; }
IAutorunSettings* AutorunInterface(TDataTrack* track) { return track ? &TrackInterfacesOf(track).autorun : nullptr; }

IFileSystemFolder* FolderInterface(TFileFolder* folder) {
    if (folder == nullptr) return nullptr;
    if (!folder->Interfaces) folder->Interfaces = std::make_shared<TFolderObject>(folder);
    return static_cast<TFolderObject*>(folder->Interfaces.get());
}

IFile* FileInterface(TBaseFile* file) {
    if (file == nullptr) return nullptr;
    if (!file->Interfaces) file->Interfaces = std::make_shared<TFileObject>(file);
    return static_cast<TFileObject*>(file->Interfaces.get());
}

}  // namespace fw::disc::content
