#pragma once

// What the filters share that parse a file read through their input pin (splitters, parsers,
// remultiplexers): the file reader upstream is asked for what it needs through its IAsyncReader,
// nothing is pushed to the input, and what the file holds goes out of source streams whose seeking
// restarts them at the new place.

#include <vector>

#include "platform/graph/position.h"
#include "platform/graph/source.h"
#include "platform/object/com_ptr.h"

namespace fw {

// A filter whose input pin (pin 0, before the streams) takes a file reader. The file is parsed
// when the input connects; a parse that fails refuses the connection, and a broken connection
// forgets the file.
class FileParser : public CSource {
public:
    // `subtype` is the stream subtype the input takes besides an unnamed one.
    FileParser(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr, const char* input_name,
               LPCWSTR input_pin_name, const GUID& subtype);
    ~FileParser() override;

    int GetPinCount() override { return CSource::GetPinCount() + 1; }
    CBasePin* GetPin(int index) override;

protected:
    // Reads what the file holds, on the connecting thread; `reader` stays valid until Forget.
    virtual HRESULT Parse(IAsyncReader* reader) = 0;
    // The file is gone (or could not be parsed): by default its streams are removed.
    virtual void Forget() { RemoveStreams(); }
    // The streams of a file that is gone: disconnected and hidden, but kept until the filter goes,
    // since callers may still hold them.
    void RemoveStreams();

private:
    class Input final : public CBasePin {
    public:
        Input(FileParser* parser, const char* name, LPCWSTR pin_name, const GUID& subtype);
        HRESULT CheckMediaType(const CMediaType* mt) override;
        HRESULT CheckConnect(IPin* pin) override;
        HRESULT CompleteConnect(IPin* pin) override;
        HRESULT BreakConnect() override;
        HRESULT BeginFlush() override { return E_UNEXPECTED; }
        HRESULT EndFlush() override { return E_UNEXPECTED; }

    private:
        FileParser* _parser;
        GUID _subtype;
        ComPtr<IAsyncReader> _reader;
    };

    Input _input;
    std::vector<CSourceStream*> _retired;
};

// Restarts a running source stream at its new place: what is on its way downstream is flushed.
void RestartStream(CSourceStream& stream);

// The seeking of a parser's source stream: a new start or stop restarts the stream there
// (`Stream::Restart`); only the normal rate is taken. `lock` guards the positions.
template <class Stream>
class RestartingSeeking final : public CSourceSeeking {
public:
    RestartingSeeking(const char* name, Stream* stream, CCritSec* lock)
        : CSourceSeeking(name, static_cast<IPin*>(stream), nullptr, lock), _stream(stream) {}

    // A new file's length: it plays from its start to its end.
    void SetDuration(REFERENCE_TIME duration) {
        CAutoLock hold(m_pLock);
        m_rtDuration = duration;
        m_rtStop = duration;
        m_rtStart = 0;
    }
    REFERENCE_TIME Start() { return m_rtStart; }
    REFERENCE_TIME Stop() { return m_rtStop; }
    HRESULT ChangeStart() override {
        _stream->Restart();
        return S_OK;
    }
    HRESULT ChangeStop() override {
        _stream->Restart();
        return S_OK;
    }
    HRESULT ChangeRate() override { return m_dRateSeeking == 1.0 ? S_OK : E_INVALIDARG; }

private:
    Stream* _stream;
};

}  // namespace fw
