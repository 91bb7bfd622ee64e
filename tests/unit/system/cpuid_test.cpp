#include "system/cpuid.h"

#include <gtest/gtest.h>

namespace lumora::sys {
namespace {

// The machine key of the protected values rests on this staying the same on one machine.
TEST(ProcessorIdTest, IsStableAndNotBlank) {
  const TProcessorId first = ProcessorId();
  for (int i = 0; i < 50; ++i) {
    const TProcessorId again = ProcessorId();
    ASSERT_EQ(again.eax, first.eax);
    ASSERT_EQ(again.edx, first.edx);
    ASSERT_EQ(again.ecx, first.ecx);
  }
  EXPECT_NE(first.eax | first.edx | first.ecx, 0u);
}

}  // namespace
}  // namespace lumora::sys
