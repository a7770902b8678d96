#pragma once

#include <gtest/gtest.h>
#include <string>

// Names each row of a parameterised test after its `name` field, so that a failure says which
// case broke.
struct CaseName
{
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& row) const
    {
        return row.param.name;
    }
};
