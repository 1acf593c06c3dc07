/*
 * Tests the COM foundation from the bottom up: reference counting in ComPtr, interface identity in
 * ComObject, aggregation through CUnknown, and finding classes in registered modules. Small stub
 * classes make each effect visible, through counters, through the value AddRef or Release returns,
 * or through a letter that names the module an object came from. The module tests depend on
 * fixtures that register static module records before each test and remove them afterwards,
 * because creation by class id searches that shared list.
 */
#include <gtest/gtest.h>

#include "platform/object/class_factory.h"
#include "platform/object/com_ptr.h"
#include "platform/object/module.h"
#include "platform/object/stream.h"

namespace {

// A stream that refuses every query, IUnknown included, and counts the attempts.
class RefusingStream final : public ISequentialStream {
public:
    HRESULT QueryInterface(REFIID, void** object) override {
        ++queries;
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    // Counts without ever deleting, so the object can live on the stack and its count can still be
    // read after it has dropped to zero.
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }
    HRESULT Read(void*, ULONG, ULONG* read) override {
        if (read)
            *read = 0;
        return S_FALSE;
    }
    HRESULT Write(const void*, ULONG, ULONG* written) override {
        if (written)
            *written = 0;
        return S_OK;
    }

    int queries = 0;
    ULONG references = 0;
};

TEST(ComPtr, HoldsAnObjectThatRefusesEveryQueryWithoutAskingIt) {
    RefusingStream stream;
    {
        ComPtr<ISequentialStream> a(&stream);
        ComPtr<ISequentialStream> b = a;
        ComPtr<IUnknown> as_unknown = a;  // a base-class conversion, never a query
        ComPtr<IUnknown> moved = std::move(as_unknown);
        b = a;
        // Self-assignment must not release the object before taking it again.
        b = b;
        a = nullptr;
        // The two holders are b and moved: a was set to null, and the move emptied as_unknown
        // without changing the count.
        EXPECT_EQ(stream.references, 2u);
        ComPtr<ISequentialStream> c;
        c = &stream;
        // Assigning a raw pointer adds a reference of its own, as the constructor does.
        EXPECT_EQ(stream.references, 3u);
        EXPECT_FALSE(as_unknown);
    }
    EXPECT_EQ(stream.queries, 0);
    EXPECT_EQ(stream.references, 0u);

    // Only an explicit As() asks, and a refusal leaves the target empty.
    ComPtr<ISequentialStream> held(&stream);
    ComPtr<IStream> full;
    EXPECT_EQ(held.As(&full), E_NOINTERFACE);
    EXPECT_FALSE(full);
    EXPECT_EQ(stream.queries, 1);
}

TEST(ComPtr, OutParameterFormReleasesTheOldObjectFirst) {
    RefusingStream first, second;
    ComPtr<ISequentialStream> p(&first);
    // Taking the address empties the pointer first, so a callee can overwrite the slot without
    // leaking the old object.
    ISequentialStream** slot = &p;
    EXPECT_EQ(first.references, 0u);
    *slot = &second;
    // Plays the callee's part: a function that returns an interface adds the reference the caller
    // will own.
    second.AddRef();
    EXPECT_EQ(p.Get(), &second);
    // Detach gives up the pointer without releasing it and Attach takes it without adding a
    // reference, so the count stays at 1 until Reset.
    ISequentialStream* detached = p.Detach();
    EXPECT_EQ(detached, &second);
    EXPECT_EQ(second.references, 1u);
    p.Attach(detached);
    p.Reset();
    EXPECT_EQ(second.references, 0u);
}

// A stream that does nothing, optionally with further interfaces on the same object.
template <class... More>
class IdleStream : public fw::ComObject<IStream, More...> {
public:
    // These stubs exist so that the class can be instantiated; the tests use it for identity and
    // counting, not for data.
    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }
};

class Stream final : public IdleStream<> {};

TEST(ComObject, AnswersItsInterfacesTheirParentsAndReleaseGivesTrueCounts) {
    auto* stream = new Stream;
    // A new object starts with a count of zero, so the first AddRef returns 1.
    EXPECT_EQ(stream->AddRef(), 1u);
    ComPtr<ISequentialStream> parent;
    ASSERT_EQ(stream->QueryInterface(ISequentialStream::kIid, parent.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(parent.Get(), static_cast<ISequentialStream*>(stream));
    void* unknown = nullptr;
    ASSERT_EQ(stream->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(unknown), static_cast<IUnknown*>(stream));
    // Three references were held: the test's own, parent and unknown. Releasing the last of them
    // leaves 2.
    EXPECT_EQ(static_cast<IUnknown*>(unknown)->Release(), 2u);
    // Starts out non-null, so the check below shows that a refused query clears the output.
    void* none = &unknown;
    EXPECT_EQ(stream->QueryInterface(IClassFactory::kIid, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(stream->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    parent.Reset();
    // This was the last reference, so the object deletes itself and stream must not be used after
    // it.
    EXPECT_EQ(stream->Release(), 0u);
}

// Its two interfaces are separate base classes at different addresses in one object, which makes
// identity worth testing.
class TwoFaced final : public IdleStream<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT LockServer(BOOL) override { return S_OK; }
};

TEST(ComObject, EveryInterfaceOfOneObjectAnswersTheSameIdentityAndCount) {
    ComPtr<IStream> stream(new TwoFaced);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(stream.As(&factory), S_OK);
    EXPECT_NE(static_cast<void*>(stream.Get()), static_cast<void*>(factory.Get()));
    // COM compares objects by their IUnknown pointer, so a query for it must give the same address
    // whichever interface is asked.
    const ComPtr<IUnknown> from_stream = fw::QueryAs<IUnknown>(stream.Get());
    const ComPtr<IUnknown> from_factory = fw::QueryAs<IUnknown>(factory.Get());
    EXPECT_EQ(from_stream.Get(), from_factory.Get());
    // Four references: two pointers and the two identity queries, on one shared count.
    EXPECT_EQ(factory->AddRef(), 5u);
    // Drops through the stream the reference added through the factory, which works only if both
    // share one count.
    EXPECT_EQ(stream->Release(), 4u);
}

// Answers one interface with a new, separate object each time.
class WithCompanion final : public fw::ComObject<ISequentialStream> {
public:
    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }

protected:
    // False means the interface is not offered here. True means the pointer is stored and already
    // carries the caller's reference.
    bool QueryExtraInterface(REFIID iid, void** object) override {
        if (iid != IStream::kIid)
            return false;
        auto* companion = new Stream;
        // The new object has a count of zero; without this the caller would release a reference it
        // never received.
        companion->AddRef();
        *object = static_cast<IStream*>(companion);
        return true;
    }
};

TEST(ComObject, AnExtraInterfaceMayComeFromASeparateObject) {
    ComPtr<ISequentialStream> main_object(new WithCompanion);
    ComPtr<IStream> first, second;
    ASSERT_EQ(main_object.As(&first), S_OK);
    ASSERT_EQ(main_object.As(&second), S_OK);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_NE(static_cast<void*>(first.Get()), static_cast<void*>(main_object.Get()));
    // The main object's count is its own; each companion holds exactly the reference handed out.
    EXPECT_EQ(main_object->AddRef(), 2u);
    EXPECT_EQ(main_object->Release(), 1u);
    // Detach passes on the companion's single reference, so releasing it by hand returns 0 and
    // destroys the companion.
    EXPECT_EQ(first.Detach()->Release(), 0u);
}

// ---- Aggregation ----

struct IInner : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{8E1F3E10-62B4-4C51-9C47-0D3A4B5C6D01}");
    virtual int Value() = 0;
};
struct IOuter : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{8E1F3E10-62B4-4C51-9C47-0D3A4B5C6D02}");
    virtual int OuterValue() = 0;
};

class Inner final : public CUnknown, public IInner {
public:
    // The creator reads *hr to learn whether construction worked, so the constructor has to set
    // it.
    Inner(IUnknown* outer, HRESULT* hr) : CUnknown("Inner", outer) { *hr = S_OK; }
    // Defines the public IUnknown methods to forward to the outer object or, when there is none,
    // to the non-delegating versions below.
    DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
        // GetInterface adds its reference through the interface it returns, so in an aggregate the
        // outer object's count goes up.
        if (iid == IInner::kIid)
            return GetInterface(static_cast<IInner*>(this), object);
        // The base class answers IUnknown with the non-delegating one and refuses the rest.
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    }
    int Value() override { return 42; }
};

constexpr CLSID kInnerClass = fw::MakeGuid("{8E1F3E10-62B4-4C51-9C47-0D3A4B5C6D03}");
constexpr fw::ClassEntry kInnerClasses[] = {{kInnerClass, "Inner", fw::CreateAggregatable<Inner>}};
constexpr fw::ModuleRecord kInnerModule{"inner.ax", kInnerClasses, {}};

// Exposes the inner object's interface as its own.
class Outer final : public fw::ComObject<IOuter> {
public:
    HRESULT Init() {
        // An aggregated object may be asked for nothing but IUnknown at creation. The pointer
        // returned is the inner object's own, non-delegating one.
        return CoCreateInstance(kInnerClass, this, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                _inner.ReleaseAndGetVoidAddress());
    }
    int OuterValue() override { return 7; }
    // Counts on the inner object alone. A delegating interface kept here would be a reference of
    // the outer object to itself, and its count could never reach zero.
    ComPtr<IUnknown> _inner;

protected:
    bool QueryExtraInterface(REFIID iid, void** object) override {
        // Before Init has succeeded there is no inner object to ask, so the interface is simply
        // not offered.
        if (iid != IInner::kIid || !_inner)
            return false;
        // The inner object adds the reference, on us.
        return SUCCEEDED(_inner->QueryInterface(iid, object));
    }
};

class Aggregation : public ::testing::Test {
protected:
    void SetUp() override { fw::RegisterModule(kInnerModule); }
    void TearDown() override { fw::UnregisterModule(kInnerModule); }
};

TEST_F(Aggregation, InnerInterfacesSpeakForTheOuterObject) {
    const long live_before = CUnknown::LiveObjects();
    auto* outer = new Outer;
    // The outer object takes a reference before Init, so that references taken and dropped while
    // the inner object is created cannot bring its count to zero.
    outer->AddRef();
    ASSERT_EQ(outer->Init(), S_OK);
    // Only the inner object adds to this number; Outer is built on ComObject, not on CUnknown.
    EXPECT_EQ(CUnknown::LiveObjects(), live_before + 1);

    ComPtr<IInner> inner;
    ASSERT_EQ(outer->QueryInterface(IInner::kIid, inner.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(inner->Value(), 42);
    // The inner interface's reference counting and queries are the outer object's.
    EXPECT_EQ(inner->AddRef(), 3u);
    EXPECT_EQ(inner->Release(), 2u);
    ComPtr<IOuter> back;
    ASSERT_EQ(inner->QueryInterface(IOuter::kIid, back.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(back.Get(), static_cast<IOuter*>(outer));
    ComPtr<IUnknown> identity;
    ASSERT_EQ(inner->QueryInterface(IID_IUnknown, identity.ReleaseAndGetVoidAddress()), S_OK);
    // Seen from outside, the aggregate has one identity, the outer object's, even when the inner
    // interface is asked.
    EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(outer));

    // All three pointers count on the outer object, so they must go before its last Release can
    // return 0.
    inner.Reset();
    back.Reset();
    identity.Reset();
    EXPECT_EQ(outer->Release(), 0u);
    // Destroying the outer object releases _inner, which destroys the inner object too.
    EXPECT_EQ(CUnknown::LiveObjects(), live_before);
}

TEST_F(Aggregation, RequiresTheInnerUnknownAndRefusesClassesThatCannotBeAggregated) {
    Outer outer;  // never counted down to deletion: used only as an identity here
    void* object = &outer;
    // The request names an outer object but asks for IInner instead of IUnknown, which the
    // creation refuses while clearing the output.
    EXPECT_EQ(CoCreateInstance(kInnerClass, &outer, CLSCTX_INPROC_SERVER, IInner::kIid, &object),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    // A class created by CreatePlain refuses any outer object, even when IUnknown is asked for.
    EXPECT_EQ((fw::CreatePlain<Stream>(&outer, IID_IUnknown, &object)), CLASS_E_NOAGGREGATION);

    // Without an outer object the same class is an ordinary object.
    ComPtr<IInner> alone;
    ASSERT_EQ(
        CoCreateInstance(kInnerClass, nullptr, CLSCTX_ALL, IInner::kIid, alone.ReleaseAndGetVoidAddress()),
        S_OK);
    EXPECT_EQ(alone->Value(), 42);
    // With no outer object the count is the inner object's own: alone holds one reference and this
    // adds the second.
    EXPECT_EQ(alone->AddRef(), 2u);
    EXPECT_EQ(alone->Release(), 1u);
}

// ---- Modules and creation by class id ----

struct IWhich : IUnknown {
    static constexpr IID kIid = fw::MakeGuid("{8E1F3E10-62B4-4C51-9C47-0D3A4B5C6D10}");
    virtual char Module() = 0;
};

// The letter is fixed in each class table, so Module() tells which table created the object.
template <char kName>
class Which final : public fw::ComObject<IWhich> {
public:
    char Module() override { return kName; }
};

constexpr CLSID kShared = fw::MakeGuid("{8E1F3E10-62B4-4C51-9C47-0D3A4B5C6D11}");
constexpr CLSID kOnlyBeta = fw::MakeGuid("{8E1F3E10-62B4-4C51-9C47-0D3A4B5C6D12}");
constexpr CLSID kFromEntry = fw::MakeGuid("{8E1F3E10-62B4-4C51-9C47-0D3A4B5C6D13}");
constexpr CLSID kNobody = fw::MakeGuid("{8E1F3E10-62B4-4C51-9C47-0D3A4B5C6D14}");

int g_plugin_calls = 0;
void PluginEntry() {
    ++g_plugin_calls;
}

// Gamma has no class table and serves its class through this function, exported as
// DllGetClassObject.
HRESULT GammaGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    // Static, so the entry outlives the call and a factory may go on referring to it.
    static constexpr fw::ClassEntry kEntry{kFromEntry, "FromEntry", fw::CreatePlain<Which<'g'>>};
    if (clsid != kFromEntry)
        return CLASS_E_CLASSNOTAVAILABLE;
    return fw::CreateClassFactory(kEntry, iid, object);
}

// Alpha and beta both list kShared, so the letter of the object created shows which module was
// searched first.
constexpr fw::ClassEntry kAlphaClasses[] = {{kShared, "Shared", fw::CreatePlain<Which<'a'>>}};
constexpr fw::ClassEntry kBetaClasses[] = {{kShared, "Shared", fw::CreatePlain<Which<'b'>>},
                                           {kOnlyBeta, "OnlyBeta", fw::CreatePlain<Which<'B'>>}};
const fw::NamedEntry kAlphaEntries[] = {{"PluginEntry", &PluginEntry}};
// Entries are stored under one generic function type, so a caller has to cast back to the real
// signature before calling.
const fw::NamedEntry kGammaEntries[] = {
    {"DllGetClassObject", reinterpret_cast<FARPROC>(&GammaGetClassObject)}};
const fw::ModuleRecord kAlpha{"alpha.ax", kAlphaClasses, kAlphaEntries};
const fw::ModuleRecord kBeta{"beta.ax", kBetaClasses, {}};
const fw::ModuleRecord kGamma{"gamma.dll", {}, kGammaEntries};

class Modules : public ::testing::Test {
protected:
    // The order matters: a search without a module of its own takes the first match, so alpha has
    // to come before beta.
    void SetUp() override {
        ASSERT_TRUE(fw::RegisterModule(kAlpha));
        ASSERT_TRUE(fw::RegisterModule(kBeta));
        ASSERT_TRUE(fw::RegisterModule(kGamma));
    }
    void TearDown() override {
        fw::UnregisterModule(kAlpha);
        fw::UnregisterModule(kBeta);
        fw::UnregisterModule(kGamma);
    }

    // Returns the letter of the module that created the object, or '-' if creation failed. own is
    // the module whose table is searched first; null means none is preferred.
    static char Create(const fw::ModuleRecord* own, REFCLSID clsid) {
        ComPtr<IWhich> which;
        if (FAILED(fw::CreateInstance(own, clsid, nullptr, IWhich::kIid, which.ReleaseAndGetVoidAddress())))
            return '-';
        return which->Module();
    }
};

TEST_F(Modules, CreationTriesTheModulesOwnTableFirstThenEveryModuleInOrder) {
    // Beta's own table wins here although alpha was registered earlier; with null below, the
    // registration order decides.
    EXPECT_EQ(Create(&kBeta, kShared), 'b');
    EXPECT_EQ(Create(&kAlpha, kShared), 'a');
    EXPECT_EQ(Create(nullptr, kShared), 'a');
    EXPECT_EQ(Create(&kAlpha, kOnlyBeta), 'B');
    // Neither alpha nor beta lists this class, so the search goes on to gamma and its exported
    // function.
    EXPECT_EQ(Create(&kAlpha, kFromEntry), 'g');

    ComPtr<IWhich> which;
    EXPECT_EQ(CoCreateInstance(kShared, nullptr, CLSCTX_INPROC_SERVER, IWhich::kIid,
                               which.ReleaseAndGetVoidAddress()),
              S_OK);
    EXPECT_EQ(which->Module(), 'a');
    EXPECT_EQ(CoCreateInstance(kNobody, nullptr, CLSCTX_INPROC_SERVER, IWhich::kIid,
                               which.ReleaseAndGetVoidAddress()),
              REGDB_E_CLASSNOTREG);
    // The class is registered, but the modules serve in-process creation only, so asking for a
    // local server alone finds nothing.
    EXPECT_EQ(CoCreateInstance(kShared, nullptr, CLSCTX_LOCAL_SERVER, IWhich::kIid,
                               which.ReleaseAndGetVoidAddress()),
              REGDB_E_CLASSNOTREG);
    // The class is found and the interface is not, which gives a different error from an unknown
    // class.
    EXPECT_EQ(CoCreateInstance(kShared, nullptr, CLSCTX_ALL, IInner::kIid, which.ReleaseAndGetVoidAddress()),
              E_NOINTERFACE);
}

TEST_F(Modules, ClassObjectsComeFromTheTableOrTheModulesOwnEntry) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(
        fw::GetModuleClassObject(kBeta, kOnlyBeta, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()),
        S_OK);
    ComPtr<IWhich> which;
    ASSERT_EQ(factory->CreateInstance(nullptr, IWhich::kIid, which.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(which->Module(), 'B');
    // Asking one module for a class object does not fall back on the others, although beta has
    // this class.
    EXPECT_EQ(
        fw::GetModuleClassObject(kAlpha, kOnlyBeta, IID_IClassFactory, factory.ReleaseAndGetVoidAddress()),
        CLASS_E_CLASSNOTAVAILABLE);
    // Asking by class id alone searches the modules and reaches gamma's exported function.
    ASSERT_EQ(CoGetClassObject(kFromEntry, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(factory->CreateInstance(nullptr, IWhich::kIid, which.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(which->Module(), 'g');
}

TEST_F(Modules, LibrariesLoadByFileNameFromTheListOnly) {
    // A library handle is the address of its module record, which is why a record can be passed to
    // GetProcAddress below.
    EXPECT_EQ(LoadLibraryA("alpha.ax"), &kAlpha);
    // The directory is ignored with either kind of slash, and so is letter case, but the extension
    // is required: "alpha" alone finds nothing.
    EXPECT_EQ(LoadLibraryA("C:\\Program Files\\Framewell\\ALPHA.AX"), &kAlpha);
    EXPECT_EQ(LoadLibraryW(u"/opt/x/Beta.ax"), &kBeta);
    EXPECT_EQ(LoadLibraryA("alpha"), nullptr);
    // A name outside the list is refused even if the system has such a library.
    EXPECT_EQ(LoadLibraryA("libc.so.6"), nullptr);
    EXPECT_EQ(LoadLibraryA(""), nullptr);

    FARPROC entry = GetProcAddress(LoadLibraryA("alpha.ax"), "PluginEntry");
    // Has to stop the test on failure, since the pointer is called next.
    ASSERT_NE(entry, nullptr);
    entry();
    EXPECT_EQ(g_plugin_calls, 1);
    // Unlike file names, entry names are matched with their letter case.
    EXPECT_EQ(GetProcAddress(&kAlpha, "pluginentry"), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "PluginEntry"), nullptr);

    // A second record under a name already listed is refused.
    const fw::ModuleRecord twin{"ALPHA.ax", kBetaClasses, {}};
    // The name differs from alpha's only in case. The twin carries beta's table, so creating 'a'
    // afterwards shows that the first record is still the one in use.
    EXPECT_FALSE(fw::RegisterModule(twin));
    EXPECT_EQ(Create(nullptr, kShared), 'a');
}

}  // namespace
