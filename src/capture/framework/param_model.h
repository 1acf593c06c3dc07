#pragma once

// The capture parameter model: typed parameters identified by GUID, each holding one signed 32-bit
// value, the values it currently allows, a default and the parameters that depend on it. Changing a
// parameter re-derives its dependents at once, depth first, in the order they were attached.
//
// CParamBase is one parameter; CValidValuesParam allows an ordered list of values (optionally named,
// the value then being an index into the names), CLinearRangeParam a range with a step. CParamSet
// holds the parameters of one capturer in registration order, which is also their XML order, and
// collects the parameters changed by one SetValueAndCollect call. No locks: a set belongs to one
// capturer, called on one thread.

#include <string>
#include <vector>

#include "platform/object/guid.h"
#include "platform/object/hresult.h"
#include "platform/object/types.h"

struct IStream;

namespace fw::capture {

class CParamSet;

class CParamBase {
public:
    CParamBase(CParamSet* owner, REFGUID id, LONG value);
    virtual ~CParamBase() = default;
    CParamBase(const CParamBase&) = delete;
    CParamBase& operator=(const CParamBase&) = delete;

    // The place in the XML vocabulary, such as "/*/Video/Resolution".
    virtual std::string GetPath() const { return _path; }
    virtual bool HasValueNames() const { return false; }
    virtual std::string GetValueText() const { return {}; }
    virtual HRESULT SetValueText(const std::string& text);
    virtual bool IsValueList() const { return false; }
    virtual HRESULT GetValidValues(std::vector<LONG>& values) const;
    virtual bool IsRange() const { return false; }
    virtual HRESULT GetRange(LONG* minimum, LONG* maximum, LONG* step) const;
    // Attaches this parameter as a dependent of the parameters it derives from.
    virtual void AttachDependencies() {}
    // Re-derives allowed values, default and value from the sources.
    virtual void Revalidate() {}
    // The after-change hook of a new value.
    virtual void OnValueChanged() {}
    virtual bool IsValidValue(LONG value) const = 0;

    // E_FAIL for a value that is not allowed; S_OK otherwise (also when nothing changes).
    HRESULT SetValue(LONG value, bool run_hook);
    // Sets the value and hands out, as task memory, the ids of every parameter that the call changed
    // (this one only when its own value changed), in the order they first changed.
    HRESULT SetValueAndCollect(LONG value, GUID** changed, ULONG* count);
    HRESULT SetDefault(LONG value);
    void SetAvailable(bool available);
    void SetAdjustable(bool adjustable);
    void NotifyDependents();
    void AddDependent(CParamBase* dependent);

    REFGUID Id() const { return _id; }
    LONG Value() const { return _value; }
    LONG Default() const { return _default; }
    bool IsAvailable() const { return _available; }
    bool IsAdjustable() const { return _adjustable; }
    CParamSet* Owner() const { return _owner; }

protected:
    void SetPath(std::string path) { _path = std::move(path); }
    // Stores a new value: the hook when asked, then recording and notification.
    void StoreValue(LONG value, bool run_hook);
    // Records the parameter as changed (while its set collects) and notifies its dependents.
    void Changed();
    void SetDefaultUnchecked(LONG value) { _default = value; }

private:
    CParamSet* _owner;
    bool _available = true;
    bool _adjustable = true;
    GUID _id;
    std::vector<CParamBase*> _dependents;
    LONG _value;
    LONG _default;
    std::string _path;
};

class CValidValuesParam : public CParamBase {
public:
    using CParamBase::CParamBase;

    bool HasValueNames() const override { return !_names.empty(); }
    std::string GetValueText() const override;
    HRESULT SetValueText(const std::string& text) override;
    bool IsValueList() const override { return true; }
    HRESULT GetValidValues(std::vector<LONG>& values) const override;
    void Revalidate() override { SnapToValidValue(); }
    bool IsValidValue(LONG value) const override;

    // An empty list makes the parameter unavailable and keeps the old list and value.
    void SetValidValues(const std::vector<LONG>& values);
    void SnapToValidValue();
    // The names by value, and the parameter's XML path.
    void SetValueNames(std::string path, std::vector<std::string> names);
    const std::vector<LONG>& ValidValues() const { return _values; }

private:
    std::vector<LONG> _values;
    std::vector<std::string> _names;
};

class CLinearRangeParam : public CParamBase {
public:
    CLinearRangeParam(CParamSet* owner, REFGUID id, LONG value, LONG minimum, LONG maximum, LONG step = 0);

    bool IsRange() const override { return true; }
    HRESULT GetRange(LONG* minimum, LONG* maximum, LONG* step) const override;
    void Revalidate() override { ClampToRange(); }
    bool IsValidValue(LONG value) const override;

    void SetMinimum(LONG value);
    void SetMaximum(LONG value);
    void ClampToRange();
    LONG Minimum() const { return _minimum; }
    LONG Maximum() const { return _maximum; }
    LONG Step() const { return _step; }

private:
    LONG _maximum;
    LONG _minimum;
    LONG _step;
};

// The parameters of one capturer. It owns none of them: the derived set does.
class CParamSet {
public:
    CParamSet() = default;
    virtual ~CParamSet() = default;
    CParamSet(const CParamSet&) = delete;
    CParamSet& operator=(const CParamSet&) = delete;

    void AddParameter(CParamBase* parameter);
    CParamBase* FindParameter(REFGUID id) const;
    void RecordChanged(CParamBase* parameter);
    // The ids of the changed list as task memory (E_OUTOFMEMORY when it cannot be had).
    HRESULT TakeChangedIds(GUID** ids, ULONG* count);
    // Attaches every parameter's dependencies, then revalidates each, in list order.
    void FinishConstruction();

    // The whole set as a parameter-set document; the DOM's failure when it cannot be written.
    HRESULT WriteXml(IStream* stream) const;
    // Applies a parameter-set document; a document that does not parse changes nothing and gives
    // its parse error as a failure.
    HRESULT ReadXml(IStream* stream);
    // The same on text, for callers that hold it already.
    std::string WriteXmlText() const;
    HRESULT ReadXmlText(const std::string& text);

    const std::vector<CParamBase*>& Parameters() const { return _parameters; }
    bool IsCollecting() const { return _collecting; }

private:
    friend class CParamBase;
    std::vector<CParamBase*> _changed;
    std::vector<CParamBase*> _parameters;
    bool _collecting = false;
};

// A number as the C library's atoi reads it: leading blanks, a sign, digits; anything after the
// digits is ignored and no digits give 0. Values beyond 32 bits stop at the limit.
LONG LeadingNumber(const std::string& text);

// The failure that a document which does not parse gives: the parser's error code under this base.
inline constexpr HRESULT kXmlParseErrorBase = static_cast<HRESULT>(0xC00CE000);

}  // namespace fw::capture
