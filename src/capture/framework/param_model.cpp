/*
 * Holds capture parameters that depend on one another and keeps each value inside its current list
 * or range. A change is stored, recorded by the owning set if it is collecting, and passed to the
 * dependents, which revalidate and may change in turn. Setters that find nothing new return early,
 * which is how such a chain comes to rest. FinishConstruction must run once the parameters are
 * added, as it attaches the dependencies.
 */
#include "capture/framework/param_model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/object/memory.h"

namespace fw::capture {

// The starting value also becomes the default; neither is checked here.
CParamBase::CParamBase(CParamSet* owner, REFGUID id, LONG value)
    : _owner(owner), _id(id), _value(value), _default(value) {}

// These three are the answers of a parameter without text, list or range; the classes below
// override the ones they support.
HRESULT CParamBase::SetValueText(const std::string&) { return E_NOTIMPL; }
HRESULT CParamBase::GetValidValues(std::vector<LONG>&) const { return E_FAIL; }
HRESULT CParamBase::GetRange(LONG*, LONG*, LONG*) const { return E_FAIL; }

// Dependents are told of every change, but the owner records it only while a collecting call is
// running.
void CParamBase::Changed() {
    if (_owner && _owner->_collecting)
        _owner->RecordChanged(this);
    NotifyDependents();
}

// Does not check the value, so callers must. The hook runs after the value is stored and before
// dependents hear of it, so both see the new value.
void CParamBase::StoreValue(LONG value, bool run_hook) {
    _value = value;
    if (run_hook)
        OnValueChanged();
    Changed();
}

// Setting the present value again succeeds without running the hook or notifying anyone.
HRESULT CParamBase::SetValue(LONG value, bool run_hook) {
    if (!IsValidValue(value))
        return E_FAIL;
    if (value != _value)
        StoreValue(value, run_hook);
    return S_OK;
}

HRESULT CParamBase::SetValueAndCollect(LONG value, GUID** changed, ULONG* count) {
    if (!changed || !count)
        return E_POINTER;
    if (!_owner)
        return E_FAIL;
    // Collecting is on only while this value is stored, so the list holds this parameter and those
    // of the same set that changed as a result. An invalid value switches it off again and leaves
    // the caller's outputs untouched.
    _owner->_changed.clear();
    _owner->_collecting = true;
    if (!IsValidValue(value)) {
        _owner->_collecting = false;
        return E_FAIL;
    }
    if (value != _value)
        StoreValue(value, true);
    _owner->_collecting = false;
    return _owner->TakeChangedIds(changed, count);
}

// Changes neither the value nor the dependents; it only has to be valid at this moment.
HRESULT CParamBase::SetDefault(LONG value) {
    if (!IsValidValue(value))
        return E_FAIL;
    _default = value;
    return S_OK;
}

void CParamBase::SetAvailable(bool available) {
    if (_available == available)
        return;
    _available = available;
    Changed();
}

void CParamBase::SetAdjustable(bool adjustable) {
    if (_adjustable == adjustable)
        return;
    _adjustable = adjustable;
    Changed();
}

void CParamBase::NotifyDependents() {
    // A dependent may attach nothing new while notified, but copy anyway: revalidation can be deep.
    const std::vector<CParamBase*> dependents = _dependents;
    for (CParamBase* dependent : dependents)
        dependent->Revalidate();
}

// Adding the same dependent twice has no effect, so one notification revalidates it once.
void CParamBase::AddDependent(CParamBase* dependent) {
    if (dependent && std::find(_dependents.begin(), _dependents.end(), dependent) == _dependents.end())
        _dependents.push_back(dependent);
}

// ---- lists

std::string CValidValuesParam::GetValueText() const {
    const LONG value = Value();
    // Names are indexed by the value itself, not by its place in the list of valid values; a value
    // without a name gives an empty text.
    if (value < 0 || static_cast<size_t>(value) >= _names.size())
        return {};
    return _names[static_cast<size_t>(value)];
}

HRESULT CValidValuesParam::SetValueText(const std::string& text) {
    for (size_t i = 0; i < _names.size(); ++i) {
        if (_names[i] != text)
            continue;
        const LONG value = static_cast<LONG>(i);
        // A known name can still be refused: with names A, B, C and valid values 0 and 2, the text
        // B means 1 and fails.
        if (!IsValidValue(value))
            return E_FAIL;
        if (value != Value())
            StoreValue(value, true);
        return S_OK;
    }
    return E_FAIL;
}

HRESULT CValidValuesParam::GetValidValues(std::vector<LONG>& values) const {
    values = _values;
    return S_OK;
}

bool CValidValuesParam::IsValidValue(LONG value) const {
    return std::find(_values.begin(), _values.end(), value) != _values.end();
}

void CValidValuesParam::SetValidValues(const std::vector<LONG>& values) {
    // An empty list makes the parameter unavailable but keeps the old list and value, which are
    // there again when a filled list arrives.
    if (values.empty()) {
        SetAvailable(false);
        return;
    }
    SetAvailable(true);
    if (values == _values)
        return;
    _values = values;
    Changed();
    SnapToValidValue();
    // Changed has already notified the dependents before the value was snapped; this call lets
    // them see the settled value and default.
    NotifyDependents();
}

void CValidValuesParam::SnapToValidValue() {
    if (_values.empty())
        return;
    // The difference is taken in 64 bits so that distant values cannot overflow. On a tie the
    // earlier entry stays: with 0, 2, 4 in the list, a value of 3 becomes 2.
    const auto distance = [this](LONG v) { return std::llabs(static_cast<long long>(v) - Value()); };
    LONG nearest = _values.front();
    for (LONG v : _values)
        if (distance(v) < distance(nearest))
            nearest = v;
    if (nearest != Value())
        StoreValue(nearest, true);
    if (!IsValidValue(Default()) && IsValidValue(Value()))
        SetDefaultUnchecked(Value());
    // With a single valid value there is nothing to choose.
    SetAdjustable(_values.size() != 1);
}

void CValidValuesParam::SetValueNames(std::string path, std::vector<std::string> names) {
    SetPath(std::move(path));
    _names = std::move(names);
}

// ---- ranges

CLinearRangeParam::CLinearRangeParam(CParamSet* owner, REFGUID id, LONG value, LONG minimum, LONG maximum,
                                     LONG step)
    : CParamBase(owner, id, value), _maximum(maximum), _minimum(minimum), _step(step) {}

HRESULT CLinearRangeParam::GetRange(LONG* minimum, LONG* maximum, LONG* step) const {
    if (!minimum || !maximum || !step)
        return E_POINTER;
    *minimum = _minimum;
    *maximum = _maximum;
    *step = _step;
    return S_OK;
}

bool CLinearRangeParam::IsValidValue(LONG value) const {
    if (value < _minimum || value > _maximum)
        return false;
    // Steps count from the minimum, not from zero: with minimum 10 and step 5, 20 is valid and 22
    // is not. A step of 0 allows the whole range.
    return _step == 0 || (static_cast<long long>(value) - _minimum) % _step == 0;
}

void CLinearRangeParam::ClampToRange() {
    bool has_candidate = false;
    LONG candidate = 0;
    if (Value() > _maximum) {
        candidate = _maximum;
        has_candidate = true;
    } else if (Value() < _minimum) {
        candidate = _minimum;
        has_candidate = true;
    }
    if (has_candidate && IsValidValue(candidate) && candidate != Value())
        StoreValue(candidate, true);
    if (_step != 0) {
        // Moving the minimum shifts the step grid, so the value is rounded down to it. With range
        // 1 to 13 and step 4, a value of 8 becomes 1 + 4 * 1 = 5.
        const long long snapped =
            _minimum + static_cast<long long>(_step) * ((static_cast<long long>(Value()) - _minimum) / _step);
        const LONG snapped_value = static_cast<LONG>(snapped);
        if (snapped_value != Value() && IsValidValue(snapped_value))
            StoreValue(snapped_value, true);
    }
    // The default is replaced only when it has become invalid and the current value is valid.
    if (!IsValidValue(Default()) && IsValidValue(Value()))
        SetDefaultUnchecked(Value());
    SetAdjustable(_minimum != _maximum);
}

void CLinearRangeParam::SetMinimum(LONG value) {
    if (value == _minimum)
        return;
    _minimum = value;
    // The maximum is pulled along so the range never inverts. Setting the minimum of a 1 to 5
    // range to 8 gives 8 to 8; a value of 3 becomes 8 and the parameter is no longer adjustable.
    if (_maximum < value)
        _maximum = value;
    Changed();
    ClampToRange();
    NotifyDependents();
}

void CLinearRangeParam::SetMaximum(LONG value) {
    if (value == _maximum)
        return;
    _maximum = value;
    // The mirror case: a maximum below the minimum pulls the minimum down with it.
    if (value < _minimum)
        _minimum = value;
    Changed();
    ClampToRange();
    NotifyDependents();
}

// ---- sets

void CParamSet::AddParameter(CParamBase* parameter) {
    if (parameter && std::find(_parameters.begin(), _parameters.end(), parameter) == _parameters.end())
        _parameters.push_back(parameter);
}

CParamBase* CParamSet::FindParameter(REFGUID id) const {
    for (CParamBase* parameter : _parameters)
        if (parameter->Id() == id)
            return parameter;
    return nullptr;
}

void CParamSet::RecordChanged(CParamBase* parameter) {
    // A parameter that changes several times in one collecting call is listed once, at the place
    // of its first change.
    if (std::find(_changed.begin(), _changed.end(), parameter) == _changed.end())
        _changed.push_back(parameter);
}

HRESULT CParamSet::TakeChangedIds(GUID** ids, ULONG* count) {
    if (!ids || !count)
        return E_POINTER;
    *ids = nullptr;
    *count = 0;
    // Task memory of at least one byte, so that an empty answer is still a block the caller frees.
    auto* block = static_cast<GUID*>(CoTaskMemAlloc(std::max<size_t>(1, _changed.size()) * sizeof(GUID)));
    // On this failure the outputs are already null and 0, and the recorded changes stay in the
    // list.
    if (!block)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < _changed.size(); ++i)
        block[i] = _changed[i]->Id();
    *ids = block;
    *count = static_cast<ULONG>(_changed.size());
    _changed.clear();
    return S_OK;
}

void CParamSet::FinishConstruction() {
    // Two passes are needed: revalidating can change values, and those changes reach only
    // dependents that are already attached.
    for (CParamBase* parameter : _parameters)
        parameter->AttachDependencies();
    for (CParamBase* parameter : _parameters)
        parameter->Revalidate();
}

}  // namespace fw::capture
