/*
 * Pins the wording and rounding of copy progress, from single time, size and speed texts up to
 * progress_texts, which combines them. Amounts are in bytes and elapsed times in milliseconds.
 * Without a usable speed there is no result at all, rather than a zero.
 */
#include "copy/progress_texts.h"

#include <gtest/gtest.h>

namespace {

using namespace kesta::copy;

TEST(ProgressTexts, TimesSizesAndSpeeds) {
    const std::pair<std::uint32_t, const char*> times[] = {
        {0, "00 sec"}, {7, "07 sec"}, {59, "59 sec"}, {60, "01:00"}, {3725, "62:05"}, {6000, "100:00"}};
    for (const auto& [seconds, text] : times) EXPECT_EQ(time_text(seconds), text) << seconds;
    const std::pair<std::uint32_t, const char*> speeds[] = {
        {0, "0 Bytes/sec"}, {999, "999 Bytes/sec"}, {1000, "1 KB/sec"}, {999999, "999 KB/sec"},
        {1500000, "1 MB/sec"}, {4000000000u, "4 GB/sec"}};
    for (const auto& [speed, text] : speeds) EXPECT_EQ(speed_text(speed), text) << speed;
    EXPECT_EQ(size_text(1234567), "1234KB");
    EXPECT_EQ(size_text(999), "0KB");
}

TEST(ProgressTexts, SpeedFromWholeTenthsOfASecond) {
    // 1999 ms count as 19 whole tenths, giving 10000 / 19 = 526 bytes a second.
    EXPECT_EQ(transfer_speed(1000, 1999), 1000u * 10 / 19);
    EXPECT_EQ(transfer_speed(5000, 99), std::nullopt) << "before the first tenth";
    EXPECT_EQ(transfer_speed(0, 5000), std::nullopt) << "nothing moved yet";
    EXPECT_EQ(transfer_speed(1, 500000), std::nullopt) << "rounds down to nothing";
    EXPECT_EQ(transfer_speed(4000000000u, 1000), 4000000000u) << "no overflow on the way";
}

TEST(ProgressTexts, RemainingTimeNeverRunsBelowZero) {
    const auto texts = progress_texts(100000, 50000, 10000);  // 5000 bytes/sec
    ASSERT_TRUE(texts.has_value());
    EXPECT_EQ(texts->total_time, "20 sec");
    EXPECT_EQ(texts->remaining_time, "10 sec");
    EXPECT_EQ(texts->speed, "5 KB/sec");
    // More bytes are done than the total, so the remainder would be negative; it must show as
    // zero.
    const auto ahead = progress_texts(100000, 130000, 10000);
    ASSERT_TRUE(ahead.has_value());
    EXPECT_EQ(ahead->remaining_time, "00 sec");
    EXPECT_FALSE(progress_texts(100000, 0, 10000).has_value());
}

}  // namespace
