// SPDX-License-Identifier: GPL-3.0-or-later
// Our master against a Modbus RTU slave that nobody here wrote: libmodbus, on its own
// pseudo-terminal, wired to ours by a relay thread (a null-modem cable).
#include <modbus/modbus.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "pty_pair.h"

namespace velmora {
namespace {

using test::PtyPair;

// Copies bytes both ways between the masters of two pseudo-terminals until stopped.
class NullModem {
  public:
    NullModem(int a, int b)
        : stop_(eventfd(0, EFD_CLOEXEC)), thread_([this, a, b] { Run(a, b); }) {}
    ~NullModem() {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(stop_, &one, sizeof one);
        thread_.join();
        close(stop_);
    }

  private:
    void Run(int a, int b) {
        for (;;) {
            pollfd p[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (poll(p, 3, -1) < 0 || (p[2].revents & POLLIN)) return;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & POLLIN)) continue;
                std::uint8_t buf[256];
                ssize_t n = read(p[i].fd, buf, sizeof buf);
                if (n > 0) [[maybe_unused]]
                    ssize_t w = write(i == 0 ? b : a, buf, n);
            }
        }
    }
    int stop_;
    std::thread thread_;
};

// A libmodbus RTU slave at address 1 with 100 holding registers, served until stopped.
class LibmodbusSlave {
  public:
    explicit LibmodbusSlave(const std::string& device) {
        ctx_ = modbus_new_rtu(device.c_str(), 9600, 'N', 8, 1);
        map_ = modbus_mapping_new(0, 0, 100, 0);
        if (!ctx_ || !map_ || modbus_set_slave(ctx_, 1) != 0 || modbus_connect(ctx_) != 0) return;
        // Wake up now and then to see whether to stop.
        modbus_set_indication_timeout(ctx_, 0, 50000);
        // libmodbus cannot frame a function it lacks (the echo a master sends before it reads
        // from a station): after the CRC error it must drop the rest of that frame, as
        // an RTU slave does on the silence after it, and not take the next request for part
        // of it.
        modbus_set_error_recovery(ctx_, MODBUS_ERROR_RECOVERY_PROTOCOL);
        modbus_set_response_timeout(ctx_, 0, 20000);
        for (int i = 0; i < 100; ++i)
            map_->tab_registers[i] = static_cast<std::uint16_t>(0x1000 + i);
        connected_ = true;
        thread_ = std::thread([this] { Serve(); });
    }
    ~LibmodbusSlave() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (ctx_) {
            modbus_close(ctx_);
            modbus_free(ctx_);
        }
        if (map_) modbus_mapping_free(map_);
    }
    bool ok() const { return connected_; }
    // Only read once the exchange that wrote it has ended.
    int Register(int i) const { return map_->tab_registers[i]; }

  private:
    void Serve() {
        std::uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!stop_) {
            int n = modbus_receive(ctx_, query);
            if (n > 0) modbus_reply(ctx_, query, n, map_);
        }
    }
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    bool connected_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(LibmodbusPeer, ReadsAndWritesItsRegisters) {
    PtyPair ours, theirs;
    ASSERT_TRUE(ours.ok() && theirs.ok());
    NullModem cable(ours.master(), theirs.master());
    LibmodbusSlave slave(theirs.slavePath());
    ASSERT_TRUE(slave.ok());
    ASSERT_TRUE(SerialPort().OpenDevice(ours.slavePath(), 9600, 0));
    ResponseDelayMs = 200;

    // A station that stays silent to the echo gets no read before it answered something that
    // proves it holds no late answer: here a write, whose answer repeats it.
    ModbusRequest read = ModbusRequest::Read(1, 10, 3);
    ModbusAnswer answer = Exchange(read);
    EXPECT_FALSE(answer.ok(read));

    ModbusRequest write = ModbusRequest::Write(1, 42, 0xBEEF);
    EXPECT_EQ(Transact(write), 8);
    answer = Exchange(read);
    ASSERT_TRUE(answer.ok(read)) << answer.count;
    EXPECT_EQ(answer.Register(0), 0x100A);
    EXPECT_EQ(answer.Register(2), 0x100C);
    read = ModbusRequest::Read(1, 42, 1);
    answer = Exchange(read);
    ASSERT_TRUE(answer.ok(read));
    EXPECT_EQ(answer.Register(0), 0xBEEF);

    EXPECT_EQ(Exchange(ModbusRequest::Read(1, 200, 1)).exception(), 2);  // beyond its map

    SerialPort().Close();
    ResponseDelayMs = 0;
}

}  // namespace
}  // namespace velmora
