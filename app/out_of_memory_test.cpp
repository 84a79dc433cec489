// Tests of the out-of-memory handler, in child processes.
#include "app/out_of_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

namespace {

// An allocation the system refuses at once, without touching memory. Called
// as a function, operator new cannot be optimised away.
void allocateTooMuch() {
  void* volatile p = ::operator new(SIZE_MAX / 4);
  ::operator delete(p);
}

class OutOfMemoryDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator reports the failure itself";
#endif
  }
};

TEST_F(OutOfMemoryDeathTest, StopsWithOneLineAndItsExitCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        installOutOfMemoryHandler();
        allocateTooMuch();
      },
      ::testing::ExitedWithCode(kOutOfMemoryExitCode),
      "^courselinks: out of memory\n$");
}

TEST_F(OutOfMemoryDeathTest, WithoutHandlerTheFailureThrows) {
  // The handler is installed only in the child processes above.
  EXPECT_THROW(allocateTooMuch(), std::bad_alloc);
}

}  // namespace
