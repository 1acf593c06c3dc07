#pragma once

#include <iterator>
#include <list>

namespace fw {

// Walks a list in both directions, element by element, as `T*` (the elements are pointers or
// reference-holding pointers). A new iterator stands on the first element. After a move in one
// direction, a move in the other continues from the current element, so that
// First A, Next B, Prev A, Next B gives each element once per step. Removing an element other than
// the current and next ones while walking is safe.
template <class List, class T>
class CListIterator {
public:
    explicit CListIterator(List& list) : _list(list) { First(); }
    virtual ~CListIterator() = default;

    virtual T* First() {
        _backward = false;
        _current = None();
        _index = -1;
        _next = _list.begin();
        return Next();
    }

    virtual T* Next() {
        if (_backward) {
            _backward = false;
            _next = _current == None() ? _list.begin() : std::next(_current);
        }
        _current = _next;
        if (_current == None()) return nullptr;
        ++_index;
        ++_next;
        return Element();
    }

    virtual T* Last() {
        _backward = true;
        _current = None();
        _index = static_cast<int>(_list.size());
        _next = _list.empty() ? None() : std::prev(_list.end());
        return Prev();
    }

    virtual T* Prev() {
        if (!_backward) {
            _backward = true;
            if (_current == None()) {
                _next = _list.empty() ? None() : std::prev(_list.end());
            } else {
                _next = _current == _list.begin() ? None() : std::prev(_current);
            }
        }
        _current = _next;
        if (_current == None()) return nullptr;
        --_index;
        _next = _current == _list.begin() ? None() : std::prev(_current);
        return Element();
    }

    virtual T* Current() { return _current == None() ? nullptr : Element(); }

    // The index of the current element, counted from the head; -1 before the first.
    int GetIndex() const { return _index; }

private:
    using Position = decltype(std::declval<List&>().begin());

    Position None() const { return _list.end(); }
    T* Element() const { return static_cast<T*>(*_current); }

    List& _list;
    Position _next;
    Position _current;
    int _index = -1;
    bool _backward = false;
};

}  // namespace fw
