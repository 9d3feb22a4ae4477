// SPDX-License-Identifier: GPL-3.0-or-later
// The converter as a Modbus slave: its identity, its registers, and the answer to a request.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "drive.h"
#include "register_bank.h"

namespace velmora::sim {

// Modbus exception codes the converter answers with.
inline constexpr std::uint8_t kIllegalFunction = 0x01;
inline constexpr std::uint8_t kIllegalDataAddress = 0x02;
inline constexpr std::uint8_t kIllegalDataValue = 0x03;

class Converter {
  public:
    Converter(int address, int model);

    int address() const { return address_; }
    const std::string& version() const { return version_; }
    RegisterBank& registers() { return registers_; }

    void SetModel(int model);
    // The drive behind the command and set-point registers (not owned); none: no such registers.
    void AttachDrive(Drive* drive) { drive_ = drive; }
    // Reads of more than maxBlock registers are refused with exception 0x03; without block
    // reads, a read of several registers that touches a parameter gets exception 0x02.
    void SetReadLimits(int maxBlock, bool blockReads);
    // Writes to a stuck register are acknowledged but leave its value as it was.
    void AddStuckRegister(std::uint16_t reg) { stuck_.insert(reg); }
    // A firmware version and the parameter registers of its factory table.
    void SetVersion(const std::string& name, int number,
                    const std::map<std::uint16_t, std::uint16_t>& parameters);

    // The answer to a request frame with a good CRC addressed to this converter or broadcast
    // (address 0). No answer to a broadcast.
    std::optional<std::vector<std::uint8_t>> Handle(const std::vector<std::uint8_t>& request);

  private:
    std::vector<std::uint8_t> ReadHolding(std::uint16_t first, std::uint16_t count);
    std::vector<std::uint8_t> WriteSingle(const std::vector<std::uint8_t>& request);
    std::vector<std::uint8_t> Diagnostics(const std::vector<std::uint8_t>& request);
    std::vector<std::uint8_t> Exception(std::uint8_t function, std::uint8_t code) const;

    int address_;
    std::string version_;
    RegisterBank registers_;
    Drive* drive_ = nullptr;
    int maxBlock_ = 125;
    bool blockReads_ = true;
    std::set<std::uint16_t> stuck_;
};

}  // namespace velmora::sim
