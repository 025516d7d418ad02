#include "tray/tray_icon.hpp"

#include <cstddef>

namespace kestrune {
namespace embedded {
// Written by the build from icons/tray-icon.png (cmake/tray_icon.cmake).
extern const unsigned char tray_icon_png[];
extern const std::size_t tray_icon_png_size;
}  // namespace embedded

std::span<const std::uint8_t> tray_icon_png() { return {embedded::tray_icon_png, embedded::tray_icon_png_size}; }

}  // namespace kestrune
