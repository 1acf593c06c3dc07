/*
 * Parses a file while its input pin connects, and takes the streams away when that fails or the
 * connection breaks. CheckConnect gets the peer's IAsyncReader, CompleteConnect hands it to Parse,
 * and BreakConnect calls Forget before dropping it. RemoveStreams moves the streams to _retired,
 * which the destructor frees.
 */
#include "platform/graph/file_parser.h"

namespace fw {

FileParser::FileParser(const char* name, IUnknown* outer, REFCLSID clsid, HRESULT* hr, const char* input_name,
                       LPCWSTR input_pin_name, const GUID& subtype)
    : CSource(name, outer, clsid, hr), _input(this, input_name, input_pin_name, subtype) {}

FileParser::~FileParser() {
    for (CSourceStream* stream : _retired)
        delete stream;
}

CBasePin* FileParser::GetPin(int index) {
    // Pin 0 is the input, so stream n of the base class is pin n + 1 here.
    return index == 0 ? &_input : CSource::GetPin(index - 1);
}

void FileParser::RemoveStreams() {
    std::vector<CSourceStream*> streams;
    {
        // The swap under this lock hides the streams at once; the peers are called after the block
        // has released it.
        CAutoLock lock(&m_cStateLock);
        streams.swap(m_paStreams);
        IncrementPinVersion();
    }
    for (CSourceStream* stream : streams) {
        ComPtr<IPin> peer;
        if (SUCCEEDED(stream->ConnectedTo(&peer)) && peer) {
            peer->Disconnect();
            stream->Disconnect();
        }
        _retired.push_back(stream);
    }
}

FileParser::Input::Input(FileParser* parser, const char* name, LPCWSTR pin_name, const GUID& subtype)
    : CBasePin(name, parser, &parser->m_cStateLock, nullptr, pin_name, PINDIR_INPUT),
      _parser(parser),
      _subtype(subtype) {}

HRESULT FileParser::Input::CheckMediaType(const CMediaType* mt) {
    return mt->majortype == MEDIATYPE_Stream && (mt->subtype == _subtype || mt->subtype == GUID_NULL) ? S_OK
                                                                                                       : S_FALSE;
}

HRESULT FileParser::Input::CheckConnect(IPin* pin) {
    const HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr))
        return hr;
    _reader = nullptr;
    return SUCCEEDED(pin->QueryInterface(IAsyncReader::kIid, _reader.ReleaseAndGetVoidAddress())) ? S_OK
                                                                                                   : E_NOINTERFACE;
}

HRESULT FileParser::Input::CompleteConnect(IPin*) {
    const HRESULT hr = _parser->Parse(_reader.Get());
    // Parse may have added streams before it failed; Forget takes them back.
    if (FAILED(hr))
        _parser->Forget();
    return hr;
}

HRESULT FileParser::Input::BreakConnect() {
    _parser->Forget();
    _reader = nullptr;
    return S_OK;
}

void RestartStream(CSourceStream& stream) {
    if (!stream.ThreadExists())
        return;
    // The flush comes first because it frees a thread blocked in a delivery downstream, which Stop
    // would otherwise wait for.
    stream.DeliverBeginFlush();
    stream.Stop();
    stream.DeliverEndFlush();
    stream.Run();
}

}  // namespace fw
