#pragma once

// The interfaces through which clients build a data track's tree: folders (`IFileSystemFolder`),
// their file and folder lists, and file entries (`IFile`). The tree's items are owned by their
// folders, so reference counting is switched off: releasing an interface never frees an item.

#include "disc/content/file_tree.h"
#include "platform/object/unknown.h"
#include "platform/object/variant.h"

namespace fw::disc::content {

struct IFile;
struct IFileSystemFolder;

struct TFolderInfoRecord {
    int64_t Folders = 0, Files = 0, Bytes = 0, Sectors = 0;
};

struct IFileSystemFileList : IUnknown {
    static constexpr IID kIid = MakeGuid("{BB48C063-6808-11D2-83E4-0020AFB537B8}");
    virtual HRESULT Delete(LONG index) = 0;
    virtual HRESULT get_Count(LONG* value) = 0;
    virtual HRESULT get_Item(LONG index, IFile** value) = 0;
};

struct IFileSystemFolderList : IUnknown {
    static constexpr IID kIid = MakeGuid("{1333156F-D905-474F-AD4A-3FC4E48A5724}");
    virtual HRESULT Remove(IFileSystemFolder* folder) = 0;
    virtual HRESULT Delete(LONG index) = 0;
    virtual HRESULT Find(const OLECHAR* name, IFileSystemFolder** value) = 0;
    virtual HRESULT get_Count(LONG* value) = 0;
    virtual HRESULT get_Item(LONG index, IFileSystemFolder** value) = 0;
    virtual HRESULT Add(const OLECHAR* name, IFileSystemFolder** value) = 0;
};

struct IFileSystemFolder : IUnknown {
    static constexpr IID kIid = MakeGuid("{A900153B-525A-4006-AE2F-C899D3C8024A}");
    virtual HRESULT AddFile(const OLECHAR* path, IFile** file) = 0;
    virtual HRESULT AddFileEntry(IFile* source, IFile** file) = 0;
    virtual HRESULT AddFolderTree(const OLECHAR* path, IFileSystemFolder** folder) = 0;
    virtual HRESULT AddFolderEntry(IFileSystemFolder* source, IFileSystemFolder** folder) = 0;
    virtual HRESULT AddLink(const OLECHAR* name, IFile** file) = 0;
    virtual HRESULT AddFolder(const OLECHAR* name, IFileSystemFolder** folder) = 0;
    virtual HRESULT GetInfo(TFolderInfoRecord* info) = 0;
    virtual HRESULT get_Index(LONG* value) = 0;
    virtual HRESULT get_DataTrack(IUnknown** value) = 0;
    virtual HRESULT get_CreationDate(DATE* value) = 0;
    virtual HRESULT get_Files(IFileSystemFileList** value) = 0;
    virtual HRESULT get_Parent(IFileSystemFolder** value) = 0;
    virtual HRESULT get_Name(BSTR* value) = 0;
    virtual HRESULT get_ShortName(BSTR* value) = 0;
    virtual HRESULT Reserved15(LONG value) = 0;
    virtual HRESULT get_Folders(IFileSystemFolderList** value) = 0;
    virtual HRESULT MoveFolder(IFileSystemFolder* folder, VARIANT_BOOL* moved) = 0;
    virtual HRESULT get_Path(BSTR* value) = 0;
    virtual HRESULT AddCustomFile(const OLECHAR* name, IFile** file) = 0;
    virtual HRESULT put_Name(const OLECHAR* value) = 0;
};

struct IFile : IUnknown {
    static constexpr IID kIid = MakeGuid("{EFE70EE5-D7CC-477B-861C-BE6CF4C2A528}");
    virtual HRESULT Reserved1(LONG value) = 0;
    virtual HRESULT get_Index(LONG* value) = 0;
    virtual HRESULT get_CreationDate(DATE* value) = 0;
    virtual HRESULT get_AccessDate(DATE* value) = 0;
    virtual HRESULT get_ModificationDate(DATE* value) = 0;
    virtual HRESULT get_Date(DATE* value) = 0;
    virtual HRESULT get_Name(BSTR* value) = 0;
    virtual HRESULT get_StartSector(LONG* value) = 0;
    virtual HRESULT get_ShortName(BSTR* value) = 0;
    virtual HRESULT get_Linked(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_FileName(BSTR* value) = 0;
    virtual HRESULT get_Parent(IFileSystemFolder** value) = 0;
    virtual HRESULT get_SourcePath(BSTR* value) = 0;
    virtual HRESULT get_SectorCount(LONG* value) = 0;
    virtual HRESULT get_ShortName2(BSTR* value) = 0;
    virtual HRESULT get_ShortPath(BSTR* value) = 0;
    virtual HRESULT get_Size(LONGLONG* value) = 0;
    virtual HRESULT get_EntryKind(BYTE* value) = 0;
    virtual HRESULT Reserved19(LONG* value) = 0;
    virtual HRESULT put_CreationDate(DATE value) = 0;
    virtual HRESULT put_AccessDate(DATE value) = 0;
    virtual HRESULT put_ModificationDate(DATE value) = 0;
    virtual HRESULT put_Date(DATE value) = 0;
    virtual HRESULT put_Name(const OLECHAR* value) = 0;
    virtual HRESULT put_StartSector(LONG value) = 0;
    virtual HRESULT put_ShortName(const OLECHAR* value) = 0;
    virtual HRESULT Reserved27(LONG value) = 0;
    virtual HRESULT Reserved28(LONG value) = 0;
    virtual HRESULT put_Size(LONGLONG value) = 0;
    virtual HRESULT put_EntryKind(BYTE value) = 0;
    virtual HRESULT get_Priority(LONG* value) = 0;
    virtual HRESULT put_Priority(LONG value) = 0;
    virtual HRESULT get_Checksum(LONG* value) = 0;
    virtual HRESULT get_Excluded(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_Path(BSTR* value) = 0;
};

struct IFileFilter : IUnknown {
    static constexpr IID kIid = MakeGuid("{E4F541D1-68E0-4A93-86C2-F8396E38C368}");
    virtual HRESULT get_Count(LONG* value) = 0;
    virtual HRESULT get_Pattern(LONG index, BSTR* value) = 0;
    virtual HRESULT get_ExcludeHidden(VARIANT_BOOL* value) = 0;
    virtual HRESULT get_ExcludeSystem(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_ExcludeHidden(VARIANT_BOOL value) = 0;
    virtual HRESULT put_ExcludeSystem(VARIANT_BOOL value) = 0;
    virtual HRESULT AddPattern(const OLECHAR* pattern) = 0;
    virtual HRESULT DeletePattern(LONG index) = 0;
    virtual HRESULT get_Enabled(BYTE* value) = 0;
    virtual HRESULT put_Enabled(BYTE value) = 0;
};

struct IAutorunSettings : IUnknown {
    static constexpr IID kIid = MakeGuid("{435E0311-21C7-45BE-A85A-70EB141DD96C}");
    virtual HRESULT get_OpenFile(IFile** value) = 0;
    virtual HRESULT get_IconFile(IFile** value) = 0;
    virtual HRESULT get_Enabled(VARIANT_BOOL* value) = 0;
    virtual HRESULT put_OpenFile(IFile* file) = 0;
    virtual HRESULT put_IconFile(IFile* file) = 0;
    virtual HRESULT put_Enabled(VARIANT_BOOL value) = 0;
};

// A data track's filter and autorun settings as their interfaces (owned by the track).
IFileFilter* FilterInterface(TDataTrack* track);
IAutorunSettings* AutorunInterface(TDataTrack* track);

// The interfaces of a folder and of a file entry of the tree; null for none.
IFileSystemFolder* FolderInterface(TFileFolder* folder);
IFile* FileInterface(TBaseFile* file);

}  // namespace fw::disc::content
