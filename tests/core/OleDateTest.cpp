/*
 * Checks that dates and times survive the conversion to a day count and back, and which parts are
 * refused.
 */
#include <gtest/gtest.h>

#include "core/OleDate.h"

namespace {

TEST(OleDate, KnownDatesAndParts) {
  OleDate d = OleDate::FromDateTime(2026, 12, 19, 8, 30, 15);
  EXPECT_EQ(d.GetYear(), 2026);
  EXPECT_EQ(d.GetMonth(), 12);
  EXPECT_EQ(d.GetDay(), 19);
  EXPECT_EQ(d.GetHour(), 8);
  EXPECT_EQ(d.GetMinute(), 30);
  EXPECT_EQ(d.GetSecond(), 15);
  EXPECT_EQ(d.GetDayOfWeek(), 7);  // a Saturday
  // Day 0 is 30 December 1899, so 1 January 1900 is day 2.
  EXPECT_DOUBLE_EQ(OleDate::FromDateTime(1900, 1, 1, 0, 0, 0).dt, 2.0);
  EXPECT_EQ(OleDate::FromDateTime(2024, 6, 2, 0, 0, 0).GetDayOfWeek(), 1);  // Sunday is 1
}

TEST(OleDate, TimeOfDayRoundTripsAndBadPartsAreInvalid) {
  OleDate t = OleDate::FromTime(18, 30, 0);
  EXPECT_EQ(t.GetHour(), 18);
  EXPECT_EQ(t.GetMinute(), 30);
  EXPECT_EQ(t.SecondsOfDay(), 18 * 3600 + 30 * 60);
  EXPECT_FALSE(OleDate::FromTime(24, 0, 0).IsValid());
  // A zero value is a valid date, not a marker for "unset".
  OleDate zero{};
  EXPECT_TRUE(zero.IsValid());
  EXPECT_EQ(zero.GetYear(), 1899);
}

}  // namespace
