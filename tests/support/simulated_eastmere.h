/*
 * Frames enter through GetTransportBasicParameters, the one transport method that does any work;
 * the rest of the transport interface returns E_NOTIMPL. It logs the frame, then hands it to
 * Answer, which decodes it, updates or reads the public fields, and writes any reply data into the
 * caller's own buffer. A test can therefore preset the fields before a STATUS frame, or inspect
 * them and the log after a CONTROL frame.
 */
#pragma once

// The Eastmere device's transport as its AV/C unit answers vendor-dependent frames: it keeps a mode,
// four video controls and two audio input levels, takes CONTROL frames that set them and answers
// STATUS frames with them, and rejects any frame of another company or with an opcode it lacks.

#include <array>
#include <cstring>
#include <vector>

#include "platform/graph/interfaces.h"
#include "platform/graph/types.h"

namespace fw::test {

class SimulatedEastmere final : public IAMExtTransport {
public:
    explicit SimulatedEastmere(std::array<BYTE, 3> company) : _company(company) {}

    std::vector<std::vector<BYTE>> frames;  // every frame received, as sent
    // Stays -1 until a mode frame is accepted; the accepted values are 0, 4 and 12, so -1 means
    // none has arrived.
    int mode = -1;
    // Indexed in the order of the codes table in Answer; only index 2 is stored as signed.
    std::array<int, 4> video{128, 71, 0, 64};
    int left = 0, right = 0;

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IAMExtTransport::kIid)) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constants and Release never deletes, so the creator owns the object and must
    // keep it alive while any interface pointer is in use.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetCapability(LONG, LONG*, double*) override { return E_NOTIMPL; }
    HRESULT put_MediaState(LONG) override { return E_NOTIMPL; }
    HRESULT get_MediaState(LONG*) override { return E_NOTIMPL; }
    HRESULT put_LocalControl(LONG) override { return E_NOTIMPL; }
    HRESULT get_LocalControl(LONG*) override { return E_NOTIMPL; }
    HRESULT GetStatus(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SetTransportBasicParameters(LONG, LONG, LPCOLESTR) override { return E_NOTIMPL; }
    HRESULT GetTransportVideoParameters(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SetTransportVideoParameters(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT GetTransportAudioParameters(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT SetTransportAudioParameters(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT put_Mode(LONG) override { return E_NOTIMPL; }
    HRESULT get_Mode(LONG*) override { return E_NOTIMPL; }
    HRESULT put_Rate(double) override { return E_NOTIMPL; }
    HRESULT get_Rate(double*) override { return E_NOTIMPL; }

    HRESULT GetTransportBasicParameters(LONG parameter, LONG* value, LPOLESTR* text) override {
        if (parameter != ED_RAW_EXT_DEV_CMD || !value || !text || !*text)
            return E_INVALIDARG;
        BYTE* frame = reinterpret_cast<BYTE*>(*text);
        // The copy must come before Answer, which overwrites parts of the same buffer.
        frames.emplace_back(frame, frame + *value);
        // A rejected frame still returns S_OK; the refusal shows only in byte 0 of the buffer.
        frame[0] = Answer(frame, *value);
        return S_OK;
    }

private:
    BYTE Answer(BYTE* f, LONG length) {
        constexpr BYTE kAccepted = 0x09, kRejected = 0x0A, kStable = 0x0C;
        // The length test comes first so that the header reads up to f[7] stay within the frame.
        if (length < 8 || f[2] != 0x00 || std::memcmp(f + 3, _company.data(), 3) != 0 || f[6] != 0x08)
            return kRejected;
        const BYTE type = f[0], subunit = f[1], op = f[7];
        if (type == 0x00 && subunit == 0x20 && op == 0x20 && length == 9) {
            if (f[8] != 4 && f[8] != 0 && f[8] != 12)
                return kRejected;
            mode = f[8];
            return kAccepted;
        }
        if (type == 0x01 && subunit == 0x38 && length == 16 && op == 0x33) {
            // Bytes 12 and 13 go back as they were sent. A negative value is narrowed to its two's
            // complement byte, so -10 is sent as 0xF6.
            f[8] = BYTE(video[0]), f[9] = BYTE(video[1]), f[10] = BYTE(video[2]), f[11] = BYTE(video[3]);
            f[14] = BYTE(left), f[15] = BYTE(right);
            return kStable;
        }
        if (type == 0x01 && subunit == 0x38 && length == 16 && op == 0x66) {
            f[10] = BYTE(left), f[11] = BYTE(right);
            return kStable;
        }
        if (type == 0x00 && subunit == 0x38 && length == 12 && op == 0x66 && f[8] == 0x11 && f[9] == 0x03) {
            // The cast restores the sign: 0xF6 is stored as -10, not 246.
            left = static_cast<signed char>(f[10]);
            right = static_cast<signed char>(f[11]);
            return kAccepted;
        }
        if (type == 0x00 && subunit == 0x38 && length == 12 && f[8] == 0x03) {
            const BYTE codes[4] = {0x33, 0x55, 0x5C, 0x5B};
            for (int i = 0; i < 4; ++i)
                if (op == codes[i]) {
                    // With f[9] at 0xF6, opcode 0x5C stores -10 while the other three store 246.
                    // An opcode outside the table leaves the loop and is rejected.
                    video[i] = i == 2 ? static_cast<signed char>(f[9]) : f[9];
                    return kAccepted;
                }
        }
        return kRejected;
    }

    std::array<BYTE, 3> _company;
};

}  // namespace fw::test
