// Colours and fonts of the forms, in the class library's terms.
#pragma once

#include <QColor>
#include <QFont>
#include <cstdint>

namespace vcl {

// A colour value holds red in its lowest byte, green in the next and blue in the third.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor cl3DLight = 0xE3E3E3;
constexpr TColor clBtnFace = 0xF0F0F0;
constexpr TColor clWindowText = clBlack;

QColor ToQColor(TColor c);

// The forms' font: Tahoma where the machine has it (fonts-wine's copy is registered on first use),
// else DejaVu Sans (or the desktop's sans font) of the same pixel height. A height is given as the
// class library's negative character height.
QFont FormFont(int height, bool bold = false);

}  // namespace vcl
