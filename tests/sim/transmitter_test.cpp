// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's transmitter on a line of the test's own, with the clock in the test's hand:
// bytes leave one at a time, never before their wire time, and after a late wake-up the rest
// follow evenly and still end when the answer would have ended on the wire.
#include <gtest/gtest.h>

#include "transmitter.h"

namespace velmora::sim {
namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;

class RecordingLine : public Line {
  public:
    const std::string& Path() const override { return path_; }
    int Fd() const override { return -1; }
    bool Receive(std::vector<std::uint8_t>&) override { return true; }
    bool SettingsMatch(const LineFormat&) const override { return true; }
    long Send(const std::uint8_t* bytes, std::size_t count) override {
        writes.emplace_back(bytes, bytes + count);
        return static_cast<long>(count);
    }
    std::vector<std::vector<std::uint8_t>> writes;

  private:
    std::string path_ = "test";
};

TEST(Transmitter, BytesLeaveOneAtATimeAndEvenlyAfterALateWakeUp) {
    const LineFormat format{9600, 0};
    const Nanos character = format.WireTime(1);
    const std::vector<std::uint8_t> answer = {1, 3, 2, 0x12, 0x34, 0xAA, 0xBB};
    Transmitter tx(format);
    RecordingLine line;
    const Clock::time_point start = Clock::now();
    tx.Schedule(answer, start);

    // Not before the first byte is complete on the wire.
    ASSERT_TRUE(tx.Pump(line, start + character / 2));
    EXPECT_TRUE(line.writes.empty());

    // On time: byte 0, and byte 1 at its own wire time.
    ASSERT_TRUE(tx.Pump(line, start + character));
    ASSERT_EQ(line.writes.size(), 1u);
    EXPECT_EQ(tx.NextDue(), start + format.WireTime(2));

    // Woken four characters late: one byte now, and the rest spread over the time left, not
    // all that were due at once.
    std::vector<Clock::time_point> sentAt = {start + character};
    Clock::time_point now = start + format.WireTime(2) + 4 * character;
    while (tx.Busy()) {
        ASSERT_TRUE(tx.Pump(line, now));
        sentAt.push_back(now);
        if (!tx.Busy()) break;
        ASSERT_TRUE(tx.NextDue().has_value());
        now = *tx.NextDue();
    }
    std::vector<std::uint8_t> sent;
    for (const auto& w : line.writes) {
        EXPECT_EQ(w.size(), 1u);
        sent.insert(sent.end(), w.begin(), w.end());
    }
    EXPECT_EQ(sent, answer);
    ASSERT_EQ(sentAt.size(), answer.size());
    for (std::size_t i = 0; i < sentAt.size(); ++i)
        EXPECT_GE(sentAt[i], start + format.WireTime(i + 1)) << "byte " << i << " early";
    EXPECT_LE(sentAt.back(), start + format.WireTime(answer.size())) << "the answer ends late";
    // After the late one, equal gaps (wire times are whole microseconds).
    const auto gap = duration_cast<microseconds>(sentAt[3] - sentAt[2]).count();
    EXPECT_GT(gap, 0);
    for (std::size_t i = 3; i < sentAt.size(); ++i)
        EXPECT_NEAR(duration_cast<microseconds>(sentAt[i] - sentAt[i - 1]).count(), gap, 1) << i;
    EXPECT_FALSE(tx.NextDue().has_value());
}

}  // namespace
}  // namespace velmora::sim
