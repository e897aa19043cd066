#pragma once

// For tables of cases that are tests of their own (TEST_P), so that a case that cannot
// run here skips alone, with its reason, and the report names it: each case has a `name`
// of letters, digits and underscores, which becomes the test's name. (Give the case a
// PrintTo that prints its name too: the test's name in CTest is then free of its bytes.)

#include <gtest/gtest.h>

#include <string>

namespace zarvo::testing {

struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

}  // namespace zarvo::testing
