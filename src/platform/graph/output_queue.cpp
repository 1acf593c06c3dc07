/*
 * Passes samples and stream events to a downstream pin, either on the caller's thread or through a
 * list that Worker empties on its own thread. End of stream, new segment and send-anyway requests
 * travel in the same list as the samples, so they keep their place in the order. _mutex guards the
 * lists and state flags and is released around calls to the downstream pin, while _changed wakes
 * the worker, producers waiting for room and a flush waiting for the worker. A delivery result
 * other than S_OK stays in _last_result and stops further deliveries until EndFlush resets it.
 */
#include "platform/graph/output_queue.h"

COutputQueue::COutputQueue(IPin* input_pin, HRESULT* hr, BOOL auto_mode, BOOL queue, LONG batch_size,
                           BOOL batch_exact, LONG list_size, DWORD, bool flushing_opt)
    : _pin(input_pin),
      _queue(queue),
      _batch_size(std::max<LONG>(1, batch_size)),
      _batch_exact(batch_exact),
      _list_size(list_size),
      _flushing_opt(flushing_opt) {
    if (!input_pin ||
        FAILED(input_pin->QueryInterface(IMemInputPin::kIid, _input.ReleaseAndGetVoidAddress()))) {
        if (hr)
            *hr = E_NOINTERFACE;
        return;
    }
    // Auto mode: a thread only when the downstream pin may block.
    if (auto_mode)
        _queue = _input->ReceiveCanBlock() == S_OK;
    // The thread starts last, once _input is set, because Worker delivers through it.
    if (_queue)
        _thread = std::thread([this] { Worker(); });
}

COutputQueue::~COutputQueue() {
    {
        // Setting the flag under the mutex keeps the worker from missing the wake-up between
        // testing its condition and going to sleep. What is still queued is released, not
        // delivered, and the join comes first so that the worker no longer uses the members being
        // destroyed.
        std::lock_guard lock(_mutex);
        _terminate = true;
    }
    _changed.notify_all();
    if (_thread.joinable())
        _thread.join();
    FreeSamples();
}

// The lists are swapped out under the lock and released after it, so that code run by a sample's
// Release does not run with _mutex held.
void COutputQueue::FreeSamples() {
    std::deque<Item> items;
    std::vector<IMediaSample*> batch;
    {
        std::lock_guard lock(_mutex);
        items.swap(_items);
        batch.swap(_batch);
    }
    for (auto& item : items)
        if (item.kind == Item::kSample)
            item.sample->Release();
    for (IMediaSample* sample : batch)
        sample->Release();
}

// Call this without _mutex, as the downstream call may block. The references are released whether
// or not the batch was delivered, and the batch comes back empty. Since only S_OK lets a batch
// through, an S_FALSE from downstream also makes later batches drop.
void COutputQueue::DeliverNow(std::vector<IMediaSample*>& batch) {
    if (batch.empty())
        return;
    HRESULT hr = _last_result.load();
    if (hr == S_OK) {
        LONG processed = 0;
        hr = _input->ReceiveMultiple(batch.data(), LONG(batch.size()), &processed);
        _last_result = hr;
    }
    for (IMediaSample* sample : batch)
        sample->Release();
    batch.clear();
}

HRESULT COutputQueue::Receive(IMediaSample* sample) {
    LONG processed = 0;
    return ReceiveMultiple(&sample, 1, &processed);
}

HRESULT COutputQueue::ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) {
    if (processed)
        *processed = 0;
    if (!_queue) {
        // Direct: the caller's thread delivers, in batches.
        std::vector<IMediaSample*> ready;
        {
            std::lock_guard lock(_mutex);
            // Refused samples are released too, because the queue has taken over their references;
            // processed stays 0.
            if (_flushing || _last_result.load() != S_OK) {
                for (LONG i = 0; i < count; ++i)
                    samples[i]->Release();
                return _flushing ? S_FALSE : _last_result.load();
            }
            for (LONG i = 0; i < count; ++i)
                _batch.push_back(samples[i]);
            // With an exact batch size of 4, three samples arriving one at a time stay in _batch
            // and the fourth sends them all. Without it, each call delivers at once.
            if (LONG(_batch.size()) >= _batch_size || !_batch_exact)
                ready.swap(_batch);
        }
        DeliverNow(ready);
        if (processed)
            *processed = count;
        return _last_result.load();
    }
    std::unique_lock lock(_mutex);
    if (_flushing || _last_result.load() != S_OK) {
        lock.unlock();
        for (LONG i = 0; i < count; ++i)
            samples[i]->Release();
        return _flushing ? S_FALSE : _last_result.load();
    }
    for (LONG i = 0; i < count; ++i) {
        // A bounded queue makes its producer wait for room.
        _changed.wait(lock, [this] {
            return _list_size <= 0 || LONG(_items.size()) < _list_size || _flushing || _terminate;
        });
        // Samples before i are already in _items and belong to the queue, so only the rest are
        // released. If a flush interrupts a call of five at i = 2, samples 2, 3 and 4 go here.
        if (_flushing || _terminate) {
            for (LONG j = i; j < count; ++j)
                samples[j]->Release();
            return S_FALSE;
        }
        _items.push_back(Item{Item::kSample, samples[i], 0, 0, 0});
    }
    _changed.notify_all();
    if (processed)
        *processed = count;
    // This reports an earlier delivery; the samples just queued may not have gone down yet.
    return _last_result.load();
}

void COutputQueue::EOS() {
    if (!_queue) {
        std::vector<IMediaSample*> ready;
        {
            std::lock_guard lock(_mutex);
            ready.swap(_batch);
        }
        // The partial batch goes first, so that its samples arrive before the end of the stream.
        // After a failed delivery the end is not signalled.
        DeliverNow(ready);
        if (_last_result.load() == S_OK)
            _pin->EndOfStream();
        return;
    }
    {
        std::lock_guard lock(_mutex);
        // Unlike samples, this entry does not wait for room, so the list can grow past _list_size.
        _items.push_back(Item{Item::kEndOfStream, nullptr, 0, 0, 0});
    }
    _changed.notify_all();
}

void COutputQueue::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    if (!_queue) {
        std::vector<IMediaSample*> ready;
        {
            std::lock_guard lock(_mutex);
            ready.swap(_batch);
        }
        // Held samples belong to the old segment and must go down before the new one is announced.
        DeliverNow(ready);
        _pin->NewSegment(start, stop, rate);
        return;
    }
    {
        std::lock_guard lock(_mutex);
        _items.push_back(Item{Item::kNewSegment, nullptr, start, stop, rate});
    }
    _changed.notify_all();
}

void COutputQueue::BeginFlush() {
    {
        std::lock_guard lock(_mutex);
        // The order matters: the flag turns producers away, then the list is emptied, then the
        // downstream pin is told to flush, which lets a blocked Receive return. Waiting for the
        // worker before that last step could hang.
        _flushing = true;
    }
    _changed.notify_all();
    FreeSamples();
    _pin->BeginFlush();
    // Wait until the thread is out of the downstream pin.
    std::unique_lock lock(_mutex);
    // In direct mode _delivering is never set, so this returns at once.
    _changed.wait(lock, [this] { return !_delivering || _terminate; });
}

void COutputQueue::EndFlush() {
    // EOS, NewSegment and SendAnyway still add entries during a flush, so the list is emptied
    // again. New samples are refused until the downstream pin has finished its own EndFlush.
    FreeSamples();
    _pin->EndFlush();
    std::lock_guard lock(_mutex);
    _flushing = false;
    _last_result = S_OK;
}

void COutputQueue::SendAnyway() {
    if (!_queue) {
        std::vector<IMediaSample*> ready;
        {
            std::lock_guard lock(_mutex);
            ready.swap(_batch);
        }
        DeliverNow(ready);
        return;
    }
    {
        std::lock_guard lock(_mutex);
        _items.push_back(Item{Item::kSendAnyway, nullptr, 0, 0, 0});
    }
    _changed.notify_all();
}

LONG COutputQueue::QueuedCount() {
    std::lock_guard lock(_mutex);
    return _queue ? LONG(_items.size()) : 0;
}

BOOL COutputQueue::IsIdle() {
    std::lock_guard lock(_mutex);
    return _items.empty() && _batch.empty() && !_delivering;
}

void COutputQueue::Worker() {
    std::vector<IMediaSample*> batch;
    std::unique_lock lock(_mutex);
    for (;;) {
        _changed.wait(lock, [this] { return _terminate || !_items.empty(); });
        if (_terminate)
            break;
        Item item = _items.front();
        _items.pop_front();
        // This is set under the same lock as the pop, so IsIdle and BeginFlush cannot miss an item
        // that has left the list but is still being handled.
        _delivering = true;
        // Wakes a producer waiting for room in a bounded list.
        _changed.notify_all();
        lock.unlock();
        if (_pop_event)
            _pop_event->Set();
        switch (item.kind) {
            case Item::kSample:
                batch.push_back(item.sample);
                if (LONG(batch.size()) >= _batch_size)
                    DeliverNow(batch);
                break;
            case Item::kSendAnyway:
                DeliverNow(batch);
                break;
            case Item::kEndOfStream:
                DeliverNow(batch);
                if (_last_result.load() == S_OK)
                    _pin->EndOfStream();
                break;
            case Item::kNewSegment:
                DeliverNow(batch);
                _pin->NewSegment(item.start, item.stop, item.rate);
                break;
        }
        lock.lock();
        // Without an exact batch size, what is there goes down when the queue runs dry.
        if (_items.empty() && !_batch_exact && !batch.empty()) {
            lock.unlock();
            DeliverNow(batch);
            lock.lock();
        }
        // FreeSamples cannot reach this local batch, so samples held when a flush is seen are
        // dropped here, before _delivering is cleared and BeginFlush may return.
        if (_flushing) {
            lock.unlock();
            for (IMediaSample* sample : batch)
                sample->Release();
            batch.clear();
            lock.lock();
        }
        _delivering = false;
        _changed.notify_all();
    }
    lock.unlock();
    for (IMediaSample* sample : batch)
        sample->Release();
}
