#pragma once
// The tray icon image built into the program: a 128 x 128 RGBA PNG
// (icons/tray-icon.png, drawn by icons/make_tray_icon.py).
#include <cstdint>
#include <span>

namespace kestrune {

std::span<const std::uint8_t> tray_icon_png();

}  // namespace kestrune
