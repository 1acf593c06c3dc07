#include "capture/devices/dv_firewire/program_clock.h"

#include <algorithm>

namespace fw::firewire {
namespace {

constexpr size_t kPacket = 188;
constexpr uint8_t kSync = 0x47;
constexpr int kPatPid = 0;
constexpr uint8_t kPatTable = 0x00, kPmtTable = 0x02;
constexpr uint64_t kDefaultSpacing = 27000 * 40;  // 40 ms
constexpr uint64_t kLeastTailSpacing = 27000;     // 1 ms
// PCRs count modulo 2^33 of the 90 kHz base, 300 ticks each.
constexpr uint64_t kPcrWrap = (uint64_t(1) << 33) * 300;

int PidOf(const uint8_t* packet) {
    return ((packet[1] & 0x1F) << 8) | packet[2];
}

bool HasPcr(const uint8_t* packet) {
    return (packet[3] & 0x20) && packet[4] != 0 && (packet[5] & 0x10);
}

uint64_t PcrOf(const uint8_t* packet) {
    const uint64_t base = uint64_t(packet[6]) << 25 | uint64_t(packet[7]) << 17 | uint64_t(packet[8]) << 9 |
                          uint64_t(packet[9]) << 1 | packet[10] >> 7;
    return base * 300 + (uint64_t(packet[10] & 1) << 8 | packet[11]);
}

// An adaptation field of 183 bytes holding the PCR, then stuffing; no payload, so the continuity
// counter stays that of the PID's packet before.
std::vector<uint8_t> PcrOnlyPacket(int pid, int cc, uint64_t pcr) {
    std::vector<uint8_t> packet(kPacket, 0xFF);
    const uint64_t base = pcr / 300, extension = pcr % 300;
    packet[0] = kSync;
    packet[1] = uint8_t(pid >> 8 & 0x1F);
    packet[2] = uint8_t(pid);
    packet[3] = uint8_t(0x20 | (cc & 0x0F));
    packet[4] = 183;
    packet[5] = 0x10;
    packet[6] = uint8_t(base >> 25);
    packet[7] = uint8_t(base >> 17);
    packet[8] = uint8_t(base >> 9);
    packet[9] = uint8_t(base >> 1);
    packet[10] = uint8_t((base & 1) << 7 | 0x7E | (extension >> 8 & 1));
    packet[11] = uint8_t(extension);
    return packet;
}

}  // namespace

int64_t PcrAsTheBusReadsIt(const uint8_t* packet) {
    const uint64_t base = uint64_t(packet[6]) << 25 | uint64_t(packet[7]) << 17 | uint64_t(packet[8]) << 9 |
                          uint64_t(packet[9]) << 1 | packet[10] >> 7;
    return int64_t(int32_t(uint32_t(base))) * 300 + (int64_t(packet[10] & 1) << 8 | packet[11]);
}

void ProgramClock::Reset() {
    _pcrs.clear();
    _first_cc.fill(-1);
    _last_cc.fill(-1);
    _first_pid = _map_pid = _map_pcr_pid = -1;
    _packets = 0;
}

void ProgramClock::Scan(const uint8_t* data, size_t size) {
    for (size_t at = 0; at + kPacket <= size; at += kPacket) {
        const uint8_t* packet = data + at;
        if (packet[0] != kSync)
            continue;
        const int pid = PidOf(packet);
        if (_first_cc[size_t(pid)] < 0)
            _first_cc[size_t(pid)] = int8_t(packet[3] & 0x0F);
        _last_cc[size_t(pid)] = int8_t(packet[3] & 0x0F);
        if (packet[1] & 0x40)
            ReadTable(packet, pid);
        if (HasPcr(packet) && packet[4] >= 7) {
            Pcrs& pcrs = _pcrs[pid];
            const uint64_t pcr = PcrOf(packet);
            if (pcrs.count == 0) {
                pcrs.first = pcr;
                pcrs.first_at = _packets;
            } else if (pcrs.count == 1) {
                pcrs.second = pcr;
                pcrs.second_at = _packets;
            }
            pcrs.previous = pcrs.count ? pcrs.last : pcr;
            pcrs.last = pcr;
            ++pcrs.count;
            if (_first_pid < 0)
                _first_pid = pid;
        }
        ++_packets;
    }
}

// The program association table names the program map's PID; the program map names the PCR PID.
// Only a section that starts and ends in its packet is read, as short tables are.
void ProgramClock::ReadTable(const uint8_t* packet, int pid) {
    if (pid != kPatPid && pid != _map_pid)
        return;
    const int control = packet[3] >> 4 & 3;
    if (!(control & 1))
        return;
    size_t at = 4 + ((control & 2) ? 1 + size_t(packet[4]) : 0);
    if (at >= kPacket)
        return;
    at += 1 + size_t(packet[at]);  // the pointer field
    if (at + 12 > kPacket)
        return;
    const uint8_t* section = packet + at;
    const size_t length = size_t(section[1] & 0x0F) << 8 | section[2];
    const size_t end = std::min(kPacket - at, 3 + length);
    if (pid == kPatPid && section[0] == kPatTable && _map_pid < 0) {
        for (size_t entry = 8; entry + 4 + 4 <= end; entry += 4) {
            const int program = section[entry] << 8 | section[entry + 1];
            if (program != 0) {
                _map_pid = (section[entry + 2] & 0x1F) << 8 | section[entry + 3];
                break;
            }
        }
    } else if (pid == _map_pid && section[0] == kPmtTable && _map_pcr_pid < 0 && end >= 12) {
        _map_pcr_pid = (section[8] & 0x1F) << 8 | section[9];
    }
}

int ProgramClock::PcrPid() const {
    if (_map_pcr_pid >= 0)
        return _pcrs.count(_map_pcr_pid) ? _map_pcr_pid : -1;
    return _map_pid >= 0 ? -1 : _first_pid;
}

std::vector<uint8_t> ProgramClock::LeadPacket(int pid) const {
    const auto found = _pcrs.find(pid);
    if (found == _pcrs.end())
        return {};
    const Pcrs& pcrs = found->second;
    uint64_t before = 0;
    if (pcrs.count >= 2 && pcrs.second > pcrs.first && pcrs.second_at > pcrs.first_at)
        before = (pcrs.second - pcrs.first) * pcrs.first_at / (pcrs.second_at - pcrs.first_at);
    // Not back past 0, nor past a base of 2^31 (mod 2^32), where libiec61883 would read the lead as
    // after the stream's first PCR.
    const uint64_t base = pcrs.first / 300;
    const uint64_t since_its_turn = ((base + (uint64_t(1) << 31)) & 0xFFFFFFFFu) * 300 + pcrs.first % 300;
    before = std::min({before, pcrs.first, since_its_turn});
    const int cc = _first_cc[size_t(pid)] < 0 ? 0 : (_first_cc[size_t(pid)] + 15) % 16;
    return PcrOnlyPacket(pid, cc, pcrs.first - before);
}

std::vector<uint8_t> ProgramClock::TailPacket(int pid, int index, int count) const {
    const auto found = _pcrs.find(pid);
    if (found == _pcrs.end())
        return {};
    const Pcrs& pcrs = found->second;
    uint64_t spacing = pcrs.last > pcrs.previous ? pcrs.last - pcrs.previous : kDefaultSpacing;
    spacing = std::max(spacing, kLeastTailSpacing);
    // Drawn closer where the clock would come to a base of 2^31 (mod 2^32) within `count` of them,
    // which libiec61883 reads as a clock gone back, so long as they can be.
    const uint64_t base_to_turn = ((uint64_t(1) << 31) - (pcrs.last / 300 & 0xFFFFFFFFu)) & 0xFFFFFFFFu;
    const uint64_t to_turn = (base_to_turn ? base_to_turn : uint64_t(1) << 32) * 300 - pcrs.last % 300;
    if (spacing * uint64_t(count) >= to_turn && to_turn / uint64_t(count + 1) >= kLeastTailSpacing)
        spacing = to_turn / uint64_t(count + 1);
    return PcrOnlyPacket(pid, std::max<int>(_last_cc[size_t(pid)], 0),
                         (pcrs.last + spacing * uint64_t(index)) % kPcrWrap);
}

}  // namespace fw::firewire
