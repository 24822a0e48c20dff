// The readable name of a case of a table: its `name` field. Keep names short (a few words):
// ctest pads every line of its output to the longest full test name.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace fwxtest {

struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& c) const {
        return c.param.name;
    }
};
inline constexpr CaseName caseName{};

}  // namespace fwxtest
