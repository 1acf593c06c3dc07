#pragma once

// A tape subunit as it answers AV/C command frames on the bus: it reads each frame byte by byte, moves
// its tape in the program's clock time at the speed of its mode (play 1, wind 10 times, slowest trick
// speed a fifth), stops at the tape's ends, steps one picture when paused, ejects, and answers its
// transport state and the time code of the picture under the head. Its tape is write-protected
// unless made writable: recording is rejected. A frame of another subunit, an opcode or operand it
// does not know, or a command type it does not take gets "not implemented"; a frame that is not whole
// quadlets, or any frame once it is unplugged, gets no answer at all. Every frame it was sent is kept.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/system/clock.h"

namespace fw::test {

class SimulatedAvcDeck {
public:
    // A tape of `pictures` pictures at 25 (PAL) or 30 a second; `loaded` false: no tape in.
    SimulatedAvcDeck(long pictures, bool pal, bool loaded = true)
        : _pictures(pictures), _pal(pal), _loaded(loaded) {}

    void MakeWritable() { _writable = true; }
    // A tape that ends where its recording does: recording carries its end along, up to a cassette
    // of `most` pictures.
    void EndWhereRecorded(long most) { _most = most; }
    // Off the bus: no frame is answered any more.
    void Unplug() { _plugged = false; }
    double Position() {
        std::lock_guard lock(_mutex);
        Advance();
        return _position;
    }
    void SetPosition(double pictures) {
        std::lock_guard lock(_mutex);
        Advance();
        _position = pictures;
    }
    // The transport plays forward at its speed.
    bool PlaysForward() {
        std::lock_guard lock(_mutex);
        Advance();
        return _plugged && _state_opcode == 0xC3 && _state_operand == 0x75;
    }
    std::vector<std::vector<uint8_t>> Sent() {
        std::lock_guard lock(_mutex);
        return _sent;
    }

    // False: the frame got no response.
    bool Answer(const std::vector<uint8_t>& command, std::vector<uint8_t>* response) {
        std::lock_guard lock(_mutex);
        Advance();
        _sent.push_back(command);
        if (!_plugged || command.size() < 4 || command.size() % 4 != 0)
            return false;
        *response = command;
        uint8_t& code = (*response)[0];
        const uint8_t type = command[0], subunit = command[1], opcode = command[2], operand = command[3];
        code = kNotImplemented;
        if (subunit == 0xFF && type == kStatus && opcode == 0x18 && command.size() >= 8) {
            (*response)[4] = 0x80;  // output plug 0 sends DV
            code = kStable;
            return true;
        }
        if (subunit != 0x20)
            return true;
        if (type == kStatus) {
            if (opcode == 0xD0 && operand == 0x7F) {
                (*response)[2] = _state_opcode;
                (*response)[3] = _state_operand;
                code = kStable;
            } else if (opcode == 0x51 && operand == 0x71 && command.size() >= 8) {
                if (!_loaded) {
                    code = kRejected;
                    return true;
                }
                const long rate = _pal ? 25 : 30;
                const long at = long(std::floor(_position));
                const auto bcd = [](long value) { return uint8_t(value / 10 * 16 + value % 10); };
                (*response)[4] = bcd(at % rate);
                (*response)[5] = bcd(at / rate % 60);
                (*response)[6] = bcd(at / rate / 60 % 60);
                (*response)[7] = bcd(at / rate / 3600 % 24);
                code = kStable;
            }
            return true;
        }
        if (type != kControl)
            return true;
        code = Control(opcode, operand);
        return true;
    }

private:
    static constexpr uint8_t kControl = 0x00, kStatus = 0x01;
    static constexpr uint8_t kNotImplemented = 0x08, kAccepted = 0x09, kRejected = 0x0A, kStable = 0x0C;

    uint8_t Control(uint8_t opcode, uint8_t operand) {
        if (opcode == 0xC1) {  // load medium
            if (operand != 0x60)
                return kNotImplemented;
            _loaded = false;
            Enter(0xC1, 0x60, 0);
            return kAccepted;
        }
        if (opcode != 0xC2 && opcode != 0xC3 && opcode != 0xC4)
            return kNotImplemented;
        if (!_loaded)
            return opcode == 0xC4 && operand == 0x60 ? kAccepted : kRejected;
        if (opcode == 0xC2) {
            if (operand != 0x75 && operand != 0x7D)
                return kNotImplemented;
            if (!_writable)
                return kRejected;
            Enter(0xC2, operand, operand == 0x75 ? 1.0 : 0.0);
            return kAccepted;
        }
        if (opcode == 0xC4) {
            switch (operand) {
                case 0x60:
                    Enter(0xC4, 0x60, 0);
                    return kAccepted;
                case 0x65:
                    Enter(0xC4, 0x65, -10);
                    return kAccepted;
                case 0x75:
                    Enter(0xC4, 0x75, 10);
                    return kAccepted;
                default:
                    return kNotImplemented;
            }
        }
        // Play: forward, the pauses, one picture on or back (only when paused), the trick speeds.
        switch (operand) {
            case 0x75:
                Enter(0xC3, 0x75, 1);
                return kAccepted;
            case 0x7D:
            case 0x6D:
                Enter(0xC3, operand, 0);
                return kAccepted;
            case 0x30:
            case 0x40:
                if (_state_opcode != 0xC3 || (_state_operand != 0x7D && _state_operand != 0x6D))
                    return kRejected;
                _position = std::clamp(std::floor(_position) + (operand == 0x30 ? 1 : -1), 0.0,
                                       double(_pictures - 1));
                return kAccepted;
            case 0x31:
                Enter(0xC3, operand, 0.2);
                return kAccepted;
            case 0x3F:
                Enter(0xC3, operand, 10);
                return kAccepted;
            case 0x41:
                Enter(0xC3, operand, -0.2);
                return kAccepted;
            case 0x4F:
                Enter(0xC3, operand, -10);
                return kAccepted;
            default:
                return kNotImplemented;
        }
    }
    void Enter(uint8_t opcode, uint8_t operand, double speed) {
        _state_opcode = opcode;
        _state_operand = operand;
        _speed = speed;
    }
    void Advance() {
        const uint64_t now = Clock::TickMs64();
        const double elapsed = double(now - _moved_at) / 1000.0 * (_pal ? 25 : 30);
        _moved_at = now;
        _position += _speed * elapsed;
        if (_state_opcode == 0xC2 && _state_operand == 0x75 && _most > _pictures)
            _pictures = std::min(_most, std::max(_pictures, long(std::ceil(_position)) + 1));
        if (_position < 0 || _position > _pictures - 1) {
            _position = std::clamp(_position, 0.0, double(_pictures - 1));
            Enter(0xC4, 0x60, 0);  // the tape's end stops it
        }
    }

    std::mutex _mutex;
    long _pictures;
    long _most = 0;
    const bool _pal;
    bool _loaded;
    bool _writable = false;
    bool _plugged = true;
    uint8_t _state_opcode = 0xC4, _state_operand = 0x60;
    double _speed = 0;
    double _position = 0;
    uint64_t _moved_at = Clock::TickMs64();
    std::vector<std::vector<uint8_t>> _sent;
};

}  // namespace fw::test
