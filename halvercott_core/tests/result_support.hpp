// The error a result carries, for expectations on failures: a result that succeeded gives a
// stand-in error saying so, so that the expectation fails with that text instead of the test
// reading an error that is not there.
#pragma once

#include <gtest/gtest.h>

#include "halvercott/common.hpp"

// Expects or asserts that a Result or Status succeeded, showing its error when it did not.
#define EXPECT_OK(expr)                                        \
  do {                                                         \
    const auto& ok_result_ = (expr);                           \
    EXPECT_TRUE(ok_result_.has_value()) << ok_result_.error(); \
  } while (false)
#define ASSERT_OK(expr)                                        \
  do {                                                         \
    const auto& ok_result_ = (expr);                           \
    ASSERT_TRUE(ok_result_.has_value()) << ok_result_.error(); \
  } while (false)

namespace halvercott::test_support {

template <typename T>
Error error_of(const Result<T>& result) {
  if (result) return Error(ErrorKind{}, "the operation succeeded");
  return result.error();
}

}  // namespace halvercott::test_support
