// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/connection.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "comm/modbus.h"
#include "comm/serial_port.h"
#include "program/prompt.h"
#include "program/shared_flags.h"

namespace velmora {

namespace {

// Function-local statics are made on first use, so the hook and its lock exist whatever the order
// of static initialization.
std::mutex& HookMutex() {
    static std::mutex mutex;
    return mutex;
}
std::function<void()>& LineClosingHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void SetLineClosingHook(std::function<void()> hook) {
    std::lock_guard lock(HookMutex());
    LineClosingHook() = std::move(hook);
}

void UseConnectedTimings() {
    ResponseDelayMs = kConnectedDelayMs;
    StationListPollIntervalMs = kConnectedDelayMs;
    StatusPollIntervalMs = kConnectedDelayMs;
}

std::string OpenFailureText(const PortOpenError& error) {
    std::string text = kCantOpenPortText;
    if (!error.text.empty()) text += "\n" + error.text;
    return text;
}

Status Connection(int portNumber, int baudRate) {
    PortNumber = portNumber;
    BaudRate = baudRate;
    // The timings switch even when the open below fails.
    UseConnectedTimings();
    if (SerialPort().Open(portNumber, baudRate)) {
        PortOpen = 1;
        // Sets NetworkConnected under the line lock, and only when the port really is open.
        ReconnectIfOpen();
        return Status::Ok();
    }
    PortOpen = 0;
    std::string text = OpenFailureText(SerialPort::LastOpenError());
    ShowError(text);
    return Error{text};
}

void Disconnection(std::chrono::milliseconds settle) {
    // The hook is copied under the lock and called after the lock is released, so the hook may
    // itself call SetLineClosingHook without blocking.
    std::function<void()> hook;
    {
        std::lock_guard lock(HookMutex());
        hook = LineClosingHook();
    }
    if (hook) hook();
    NetworkConnected = false;
    // The wait holds no line lock, so an exchange already on the line can finish.
    std::this_thread::sleep_for(settle);
    {
        // A foreground exchange that ended during the settle time may have set the flag again.
        auto line = LockLine();
        NetworkConnected = false;
        PortOpen = 0;
        SerialPort().Close();
    }
    StationOnline = false;
    ConverterRunning = false;
    StationConfirmed = false;
    StatusPageMonitoring = false;
}

void DropConnection() {
    // The station flags are cleared before the line lock is taken; unlike Disconnection, this runs
    // no hook and has no settle wait.
    StationOnline = false;
    ConverterRunning = false;
    auto line = LockLine();
    NetworkConnected = false;
    PortOpen = 0;
    SerialPort().Close();
}

namespace {
std::atomic<int> g_foregroundUses{0};
}  // namespace

ForegroundLineUse::ForegroundLineUse() {
    // A count rather than a flag, so nested or overlapping uses keep Active true until the last
    // one ends.
    ++g_foregroundUses;
}

ForegroundLineUse::~ForegroundLineUse() {
    --g_foregroundUses;
}

bool ForegroundLineUse::Active() {
    return g_foregroundUses.load() > 0;
}

bool ReconnectIfOpen() {
    // Every close takes the line lock, so the line cannot close between the look and the set.
    auto line = LockLine();
    if (!SerialPort::IsOpen()) return false;
    NetworkConnected = true;
    return true;
}

}  // namespace velmora
