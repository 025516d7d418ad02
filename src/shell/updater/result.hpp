#pragma once
#include <string>

#include "support/expected.hpp"

namespace kestrune::shell::updater {

// Every failure here is a text a page can show as it is.
template <class T>
using Result = Expected<T, std::string>;

}  // namespace kestrune::shell::updater
