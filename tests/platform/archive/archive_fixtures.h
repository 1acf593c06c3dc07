#pragma once

// Small archivable classes shaped like the program's own: a movie that owns its tapes and scenes,
// scenes that share a tape, and a versionable tape.

#include <set>
#include <string>
#include <vector>

#include "platform/archive/archive.h"

namespace fw::test {

// Every fixture object alive, so that a test can see that a failed load left nothing behind.
inline int g_live_objects = 0;

class Counted : public CObject {
protected:
    Counted() { ++g_live_objects; }
    ~Counted() override { --g_live_objects; }
};

class Sync : public Counted {
    DECLARE_SERIAL(Sync)
public:
    void Serialize(CArchive& ar) override { SerializeDwordArray(ar, offsets); }
    std::vector<DWORD> offsets;
};

// Versionable: schema 3 adds `start`; older records read without it.
class Tape : public Counted {
    DECLARE_SERIAL(Tape)
public:
    ~Tape() override { delete sync; }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << name << start;
            ar.WriteObject(sync);
        } else {
            read_schema = ar.GetObjectSchema();
            ar >> name;
            if (read_schema >= 3)
                ar >> start;
            ar >> sync;
        }
    }
    std::string name;
    DWORD start = 0;
    Sync* sync = nullptr;  // owned
    UINT read_schema = 0;
};

// Refers to a tape that the movie owns.
class Scene : public Counted {
    DECLARE_SERIAL(Scene)
public:
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteObject(tape);
            ar << title << frames;
        } else {
            document = ar.m_pDocument;
            ar >> tape >> title >> frames;
        }
    }
    Tape* tape = nullptr;  // shared
    std::u16string title;
    DWORD frames = 0;
    CDocument* document = nullptr;
};

class Movie : public Counted {
    DECLARE_SERIAL(Movie)
public:
    ~Movie() override {
        for (auto* scene : scenes)
            delete scene;
        for (auto* tape : tapes)
            delete tape;
    }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteCount(tapes.size());
            for (auto* tape : tapes)
                ar << tape;
            ar.WriteCount(scenes.size());
            for (auto* scene : scenes)
                ar << scene;
        } else {
            for (auto count = ar.ReadCount(); count > 0; --count) {
                Tape* tape;
                ar >> tape;
                tapes.push_back(tape);
            }
            for (auto count = ar.ReadCount(); count > 0; --count) {
                Scene* scene;
                ar >> scene;
                scenes.push_back(scene);
            }
        }
    }
    std::vector<Tape*> tapes;
    std::vector<Scene*> scenes;
};

// A base that is not archived itself, and an archivable class derived from it.
class Media : public Counted {
    DECLARE_DYNAMIC(Media)
};

class Clip : public Media {
    DECLARE_SERIAL(Clip)
public:
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring())
            ar << length;
        else
            ar >> length;
    }
    LONG length = 0;
};

// Any objects, owned once each however often they appear.
class Bag : public Counted {
    DECLARE_SERIAL(Bag)
public:
    ~Bag() override {
        for (auto* item : std::set<CObject*>(items.begin(), items.end()))
            delete item;
    }
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteCount(items.size());
            for (auto* item : items)
                ar << item;
        } else {
            for (auto count = ar.ReadCount(); count > 0; --count) {
                CObject* item;
                ar >> item;
                items.push_back(item);
            }
        }
    }
    std::vector<CObject*> items;
};

}  // namespace fw::test
