// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/line_sync.h"

#include <algorithm>
#include <chrono>

namespace velmora {

LineSync::Frame LineSync::FrameOf(const ModbusRequest& request) {
    Frame f;
    std::copy_n(request.bytes.begin(), f.size(), f.begin());
    return f;
}

bool LineSync::Station::Holds(const Frame& frame) const {
    return std::find(unanswered.begin(), unanswered.begin() + count, frame) !=
           unanswered.begin() + count;
}

LineSync::LineSync()
    // Another run of the program starts from other data, so that its checks are not
    // answered by a late echo of this one.
    : nextData_(static_cast<std::uint16_t>(
          std::chrono::steady_clock::now().time_since_epoch().count() >> 10)) {}

void LineSync::Reset() {
    stations_ = {};
}

bool LineSync::MayGo(const ModbusRequest& request) const {
    const Station& s = Slot(request.address());
    if (request.answerRepeatsRequest()) return !s.Holds(FrameOf(request));
    return s.state == State::kInStep;
}

bool LineSync::Pending(int address, int function) const {
    const Station& s = Slot(address);
    return std::any_of(s.unanswered.begin(), s.unanswered.begin() + s.count,
                       [function](const Frame& f) { return f[1] == function; });
}

ModbusRequest LineSync::CheckFor(int address) {
    ModbusRequest check;
    // The usual echo test's data is the one most likely to be answered late.
    do {
        check = ModbusRequest::Echo(address, nextData_++);
    } while (check.data() == kEchoData || Slot(address).Holds(FrameOf(check)));
    return check;
}

void LineSync::Answered(const ModbusRequest& request) {
    Station& s = Slot(request.address());
    s.state = State::kInStep;
    s.count = 0;
    s.next = 0;
}

void LineSync::Unanswered(const ModbusRequest& request) {
    Station& s = Slot(request.address());
    // A late read answer is kept out by the check before the next read. The late answer of an
    // echo or a write names its function and repeats the request, so it cannot pass for a
    // read's: it only needs remembering.
    if (!request.answerRepeatsRequest()) {
        s.state = State::kOutOfStep;
        return;
    }
    const Frame frame = FrameOf(request);
    if (s.Holds(frame)) return;
    s.unanswered[static_cast<std::size_t>(s.next)] = frame;
    s.next = (s.next + 1) % kRemembered;
    s.count = std::min(s.count + 1, kRemembered);
}

}  // namespace velmora
