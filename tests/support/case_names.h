#pragma once
// Names for the cases of parametrised suites, so that a failure says which case failed.

#include <string>
#include <string_view>

namespace lintera::testing {

// The description as a test name: letters and digits kept, every run of anything else one "_".
std::string caseName(std::string_view description);

// For INSTANTIATE_TEST_SUITE_P: each case named by its parameter's description.
inline constexpr auto byDescription = [](const auto& info) { return caseName(info.param.description); };

}  // namespace lintera::testing
