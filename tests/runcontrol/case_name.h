// The readable name of a table case: its `name` field.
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

}  // namespace fwxtest
