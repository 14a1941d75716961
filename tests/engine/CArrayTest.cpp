/*
 * Pins down the array's bounds: an index outside 0 to size - 1 and a negative size throw, and
 * growth fills with default values.
 */
#include <gtest/gtest.h>

#include "engine/platform/CArray.h"

TEST(CArrayTest, IndexOutsideTheArrayThrows)
{
    CArray<int> list;
    EXPECT_THROW(list[0], CInvalidArgException);
    EXPECT_EQ(list.Add(7), 0);
    EXPECT_EQ(list.Add(8), 1);
    EXPECT_EQ(list[1], 8);
    // Two elements make 1 the last valid index.
    EXPECT_THROW(list[2], CInvalidArgException);
    EXPECT_THROW(list[-1], CInvalidArgException);
}

TEST(CArrayTest, SetSizeGrowsWithDefaultsAndZeroEmpties)
{
    CArray<int> list;
    list.SetSize(0);  // emptying an empty array is harmless
    list.SetSize(3);
    EXPECT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list[2], 0);
    list.SetSize(0);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_THROW(list.SetSize(-1), CInvalidArgException);
}
