/*
 * Checks that integers are stored low byte first and load back unchanged.
 */
#include "le.h"

#include <gtest/gtest.h>

namespace {

TEST(LittleEndian, FieldsRoundTripLeastSignificantByteFirst) {
  uint8_t b[4] = {};
  store_le16(b, 0xFFFE);
  EXPECT_EQ(b[0], 0xFE);
  EXPECT_EQ(b[1], 0xFF);
  EXPECT_EQ(load_le16(b), 0xFFFE);

  store_le32(b, 0x11223344);
  EXPECT_EQ(b[0], 0x44);
  EXPECT_EQ(b[3], 0x11);
  EXPECT_EQ(load_le32(b), 0x11223344u);

  // -200 is stored as 38 FF FF FF, and load_le32s must bring back the sign.
  store_le32(b, static_cast<uint32_t>(-200));
  EXPECT_EQ(load_le32s(b), -200);
}

}  // namespace
