// SPDX-License-Identifier: GPL-3.0-or-later
#include "rtu_receiver.h"

#include "comm/crc16.h"

namespace velmora::sim {

// Bytes cannot start before the previous ones have left the wire. Example: if the wire is busy
// until t+3 ms and a burst arrives at t, it is timed from t+3 ms.
Clock::time_point RtuReceiver::Advance(std::size_t count, Clock::time_point arrival) {
    // A silence between frames ends whatever was half received.
    if (state_ != State::Idle && arrival - wireEnd_ >= format_.FrameSilence()) {
        discarded_ += static_cast<long>(frame_.size());
        frame_.clear();
        state_ = State::Idle;
    }
    Clock::time_point start = arrival > wireEnd_ ? arrival : wireEnd_;
    wireEnd_ = start + format_.WireTime(count);
    return start;
}

// Example: for function 0x10 with byte count frame_[6] = 4, the request is 7 + 4 + 2 = 13 bytes.
int RtuReceiver::ExpectedLength() const {
    if (frame_.size() < 2) return 0;
    switch (frame_[1]) {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x08:
            return 8;
        case 0x0F:
        case 0x10:
            // address, function, start, count, byte count, data, CRC
            if (frame_.size() < 7) return 0;
            return 7 + frame_[6] + 2;
        default:
            return -1;
    }
}

void RtuReceiver::Feed(const std::uint8_t* bytes, std::size_t count, Clock::time_point arrival,
                       std::vector<ReceivedFrame>& frames) {
    Clock::time_point start = Advance(count, arrival);
    for (std::size_t i = 0; i < count; ++i) {
        if (state_ == State::Discard) {
            ++discarded_;
            continue;
        }
        // Any byte outside Discard starts or continues a frame. The address byte is not checked
        // here.
        state_ = State::Frame;
        frame_.push_back(bytes[i]);
        int expected = ExpectedLength();
        // The partial frame is counted as discarded, and the following bytes are too, until a
        // silence resets the state in Advance.
        if (expected < 0) {
            discarded_ += static_cast<long>(frame_.size());
            frame_.clear();
            state_ = State::Discard;
            continue;
        }
        if (expected == 0 || frame_.size() < static_cast<std::size_t>(expected)) continue;
        ReceivedFrame f;
        f.bytes.swap(frame_);
        // The frame ends where its last byte, at index i of this burst, leaves the wire.
        f.wireEnd = start + format_.WireTime(i + 1);
        f.crcOk = Crc16Matches(f.bytes.data(), f.bytes.size());
        frames.push_back(std::move(f));
        // After a bad CRC the frame boundaries cannot be trusted: wait for a silence.
        state_ = frames.back().crcOk ? State::Idle : State::Discard;
    }
}

// The half-received frame and all noise bytes count as discarded. Reception resumes only after a
// silence.
void RtuReceiver::Noise(std::size_t count, Clock::time_point arrival) {
    Advance(count, arrival);
    discarded_ += static_cast<long>(frame_.size() + count);
    frame_.clear();
    state_ = State::Discard;
}

}  // namespace velmora::sim
