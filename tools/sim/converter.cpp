// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter.h"

#include "comm/crc16.h"
#include "comm/modbus.h"

namespace velmora::sim {
namespace {

// The two bytes at `at` are read as a big-endian word, as Modbus sends them.
std::uint16_t Word(const std::vector<std::uint8_t>& f, std::size_t at) {
    return static_cast<std::uint16_t>(f[at] << 8 | f[at + 1]);
}

// Two bytes are appended, and PutCrc16 fills them from the bytes before them.
void Finish(std::vector<std::uint8_t>& frame) {
    frame.resize(frame.size() + 2);
    PutCrc16(frame.data(), frame.size() - 2);
}

}  // namespace

Converter::Converter(int address, int model) : address_(address) {
    SetModel(model);
    registers_.Set(kRegFirmwareVersion, 0);
    registers_.Set(kRegStatusWord, 0);  // stopped, forward
}

void Converter::SetModel(int model) {
    registers_.Set(kRegModelCode, static_cast<std::uint16_t>(model));
}

void Converter::SetVersion(const std::string& name, int number,
                           const std::map<std::uint16_t, std::uint16_t>& parameters) {
    version_ = name;
    registers_.Set(kRegFirmwareVersion, static_cast<std::uint16_t>(number));
    registers_.LoadParameters(parameters);
}

// The drive is advanced first, so reads see the motor as it is now. A broadcast read or echo is
// dropped before any work is done. A broadcast write is carried out, but its answer is thrown
// away.
std::optional<std::vector<std::uint8_t>> Converter::Handle(
    const std::vector<std::uint8_t>& request) {
    const bool broadcast = request[0] == 0;
    if (drive_) drive_->Advance(Clock::now());
    std::vector<std::uint8_t> answer;
    switch (request[1]) {
        case kFunctionRead:
            if (broadcast) return std::nullopt;  // nobody may answer a broadcast
            answer = ReadHolding(Word(request, 2), Word(request, 4));
            break;
        case kFunctionWrite:
            answer = WriteSingle(request);
            break;
        case kFunctionEcho:
            if (broadcast) return std::nullopt;
            answer = Diagnostics(request);
            break;
        default:
            answer = Exception(request[1], kIllegalFunction);
            break;
    }
    if (broadcast) return std::nullopt;
    return answer;
}

void Converter::SetReadLimits(int maxBlock, bool blockReads) {
    maxBlock_ = maxBlock;
    blockReads_ = blockReads;
}

// The count must be 1 to 125 and within maxBlock_. Without block reads, a read of two or more
// registers that touches any parameter is refused. The byte count is twice the register count, so
// 3 registers give 6. A register past 0xFFFF, or one that Get does not know, gives an
// illegal-address exception.
std::vector<std::uint8_t> Converter::ReadHolding(std::uint16_t first, std::uint16_t count) {
    if (count < 1 || count > 125 || count > maxBlock_)
        return Exception(kFunctionRead, kIllegalDataValue);
    if (!blockReads_ && count > 1)
        for (unsigned reg = first; reg < first + count && reg <= 0xFFFF; ++reg)
            if (registers_.IsParameter(static_cast<std::uint16_t>(reg)))
                return Exception(kFunctionRead, kIllegalDataAddress);
    std::vector<std::uint8_t> a{static_cast<std::uint8_t>(address_), kFunctionRead,
                                static_cast<std::uint8_t>(count * 2)};
    for (unsigned i = 0; i < count; ++i) {
        unsigned reg = first + i;
        std::optional<std::uint16_t> v;
        if (reg <= 0xFFFF) v = registers_.Get(static_cast<std::uint16_t>(reg));
        if (!v) return Exception(kFunctionRead, kIllegalDataAddress);
        a.push_back(static_cast<std::uint8_t>(*v >> 8));
        a.push_back(static_cast<std::uint8_t>(*v & 0xFF));
    }
    Finish(a);
    return a;
}

// Drive registers go to the drive, and other non-parameters are refused. A parameter listed in
// stuck_ is answered as written, but its value does not change.
std::vector<std::uint8_t> Converter::WriteSingle(const std::vector<std::uint8_t>& request) {
    const std::uint16_t reg = Word(request, 2);
    if (drive_ && Drive::IsDriveRegister(reg))
        drive_->Write(reg, Word(request, 4), Clock::now());
    else if (!registers_.IsParameter(reg))
        return Exception(kFunctionWrite, kIllegalDataAddress);
    else if (stuck_.count(reg) == 0)
        registers_.Write(reg, Word(request, 4));
    // The answer repeats the request, with our own address.
    std::vector<std::uint8_t> a(request.begin(), request.end() - 2);
    a[0] = static_cast<std::uint8_t>(address_);
    Finish(a);
    return a;
}

// The echo comes back unchanged, with its own address and CRC.
std::vector<std::uint8_t> Converter::Diagnostics(const std::vector<std::uint8_t>& request) {
    // Only "return query data" is known: the request comes back as it was.
    if (Word(request, 2) != kEchoSubFunction) return Exception(kFunctionEcho, kIllegalFunction);
    return request;
}

// An exception answer is 5 bytes: the address, the function with the exception bit set, the code,
// and the CRC.
std::vector<std::uint8_t> Converter::Exception(std::uint8_t function, std::uint8_t code) const {
    std::vector<std::uint8_t> a{static_cast<std::uint8_t>(address_),
                                static_cast<std::uint8_t>(function | kExceptionBit), code};
    Finish(a);
    return a;
}

}  // namespace velmora::sim
