// The simulator's transmitter on a line of the test's own, with the clock in the test's hand:
// bytes leave one at a time, never before their wire time, and evenly after a late wake-up.
#include <gtest/gtest.h>

#include "transmitter.h"

namespace velmora::sim {
namespace {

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

TEST(Transmitter, BytesLeaveOneACharacterTimeApartEvenAfterALateWakeUp) {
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

    // On time: byte 0, and byte 1 a character later.
    ASSERT_TRUE(tx.Pump(line, start + character));
    ASSERT_EQ(line.writes.size(), 1u);
    EXPECT_EQ(tx.NextDue(), start + format.WireTime(2));

    // Woken four characters late: one byte now, the next a character after it, not all
    // that were due at once.
    const Clock::time_point late = start + format.WireTime(2) + 4 * character;
    ASSERT_TRUE(tx.Pump(line, late));
    ASSERT_EQ(line.writes.size(), 2u);
    ASSERT_TRUE(tx.NextDue().has_value());
    // (Wire times are rounded to whole microseconds.)
    EXPECT_NEAR(std::chrono::duration_cast<std::chrono::microseconds>(*tx.NextDue() - late).count(),
                std::chrono::duration_cast<std::chrono::microseconds>(character).count(), 1);

    Clock::time_point now = late;
    while (tx.Busy()) {
        ASSERT_TRUE(tx.NextDue().has_value());
        now = *tx.NextDue();
        ASSERT_TRUE(tx.Pump(line, now));
    }
    std::vector<std::uint8_t> sent;
    for (const auto& w : line.writes) {
        EXPECT_EQ(w.size(), 1u);
        sent.insert(sent.end(), w.begin(), w.end());
    }
    EXPECT_EQ(sent, answer);
    EXPECT_FALSE(tx.NextDue().has_value());
}

}  // namespace
}  // namespace velmora::sim
