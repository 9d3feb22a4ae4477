// SPDX-License-Identifier: GPL-3.0-or-later
#include "boot_receiver.h"

#include "firmware/boot_frames.h"

namespace velmora::sim {

// wireEnd_ is when the last byte heard so far would have left the wire. New bytes start at that
// time or at their arrival, whichever is later, so a burst is timed as if it queued behind the
// bytes before it.
void BootReceiver::Feed(const std::uint8_t* bytes, std::size_t count, Clock::time_point arrival,
                        std::vector<BootFrameIn>& frames) {
    // A silence between frames ends whatever was half received.
    if (state_ != State::Idle && arrival - wireEnd_ >= format_.FrameSilence()) {
        // The bytes of a frame cut short by the silence are counted as discarded only here, when
        // the next bytes come.
        discarded_ += static_cast<long>(frame_.size());
        frame_.clear();
        state_ = State::Idle;
    }
    const Clock::time_point start = arrival > wireEnd_ ? arrival : wireEnd_;
    wireEnd_ = start + format_.WireTime(count);

    for (std::size_t i = 0; i < count; ++i) {
        if (state_ == State::Discard) {
            ++discarded_;
            continue;
        }
        state_ = State::Frame;
        frame_.push_back(bytes[i]);
        const std::size_t have = frame_.size();
        // Each byte is checked as it comes: the first byte must be the frame start, and from four
        // bytes on, bytes 2 and 3 must agree.
        if (frame_[0] != kBootFrameStart || (have >= 4 && frame_[2] != frame_[3])) {
            discarded_ += static_cast<long>(have);
            frame_.clear();
            state_ = State::Discard;
            continue;
        }
        // The frame is complete once it holds the header length plus the length that byte 2 gives.
        if (have < 4 || have < kBootHeaderLength + frame_[2]) continue;
        BootFrameIn f;
        f.bytes.swap(frame_);
        f.wireEnd = start + format_.WireTime(i + 1);
        f.checksumOk = BootChecksumOk(f.bytes);
        frames.push_back(std::move(f));
        // After a bad checksum the frame boundaries cannot be trusted: wait for a silence.
        state_ = frames.back().checksumOk ? State::Idle : State::Discard;
    }
}

}  // namespace velmora::sim
