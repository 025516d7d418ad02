#pragma once
// The labels of the program's two fixed windows, as the shell knows them.
// Machine windows take labels of their own (console_lanes/machine_window).
#include <string_view>

namespace kestrune {

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kApprovalWindow = "approval";

}  // namespace kestrune
