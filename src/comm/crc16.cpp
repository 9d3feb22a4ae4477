// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/crc16.h"

namespace velmora {

std::uint16_t Crc16(const std::uint8_t* bytes, std::size_t count) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            // Bits are processed least significant first; whenever a 1 is shifted out, the
            // reflected polynomial is XORed in.
            bool carry = crc & 1;
            crc >>= 1;
            if (carry) crc ^= 0xA001;
        }
    }
    return crc;
}

void PutCrc16(std::uint8_t* frame, std::size_t n) {
    std::uint16_t crc = Crc16(frame, n);
    frame[n] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[n + 1] = static_cast<std::uint8_t>(crc >> 8);
}

bool Crc16Matches(const std::uint8_t* frame, std::size_t count) {
    // A frame needs at least one byte besides its two CRC bytes.
    if (count < 3) return false;
    std::uint16_t crc = Crc16(frame, count - 2);
    // The CRC is stored low byte first, as PutCrc16 writes it.
    return frame[count - 2] == (crc & 0xFF) && frame[count - 1] == (crc >> 8);
}

}  // namespace velmora
