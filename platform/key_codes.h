#pragma once

namespace mv {

// DOS key codes, as the keyboard delivers them: an ordinary key is its character code,
// an extended key 256 plus the scan code that an enhanced keyboard's BIOS reports.
namespace key {

inline constexpr int kExtendedBase = 256;
constexpr int Extended(int scan_code) {
  return kExtendedBase + scan_code;
}

// Ordinary keys.
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kEsc = 27;
inline constexpr int kSpace = 32;

// Extended keys.
inline constexpr int kCtrlAt = Extended(3);  // Ctrl+2 / Ctrl+Space: character 0
inline constexpr int kShiftTab = Extended(15);
inline constexpr int kF1 = Extended(59);
inline constexpr int kF2 = Extended(60);
inline constexpr int kF3 = Extended(61);
inline constexpr int kF4 = Extended(62);
inline constexpr int kF5 = Extended(63);
inline constexpr int kF6 = Extended(64);
inline constexpr int kF7 = Extended(65);
inline constexpr int kF8 = Extended(66);
inline constexpr int kF9 = Extended(67);
inline constexpr int kF10 = Extended(68);
inline constexpr int kHome = Extended(71);
inline constexpr int kUp = Extended(72);
inline constexpr int kPgUp = Extended(73);
inline constexpr int kLeft = Extended(75);
inline constexpr int kRight = Extended(77);
inline constexpr int kEnd = Extended(79);
inline constexpr int kDown = Extended(80);
inline constexpr int kPgDn = Extended(81);
inline constexpr int kIns = Extended(82);
inline constexpr int kDel = Extended(83);
inline constexpr int kShiftF1 = Extended(84);
inline constexpr int kShiftF3 = Extended(86);
inline constexpr int kCtrlF5 = Extended(98);
inline constexpr int kCtrlLeft = Extended(115);
inline constexpr int kCtrlRight = Extended(116);
inline constexpr int kCtrlEnd = Extended(117);
inline constexpr int kCtrlPgDn = Extended(118);
inline constexpr int kCtrlHome = Extended(119);
inline constexpr int kCtrlPgUp = Extended(132);
inline constexpr int kF11 = Extended(133);
inline constexpr int kF12 = Extended(134);
inline constexpr int kShiftF11 = Extended(135);
inline constexpr int kCtrlUp = Extended(141);
inline constexpr int kCtrlDown = Extended(145);
inline constexpr int kCtrlIns = Extended(146);
inline constexpr int kCtrlDel = Extended(147);
inline constexpr int kAltUp = Extended(152);

// Alt with a key: Alt+letter is 256 plus the letter's scan code, Alt+1 .. Alt+0, Alt+- and
// Alt+= are 376 .. 387; a few of them by name.
inline constexpr int kAltBackspace = Extended(0x0E);
inline constexpr int kAltQ = Extended(0x10);
inline constexpr int kAltEnter = Extended(0x1C);
inline constexpr int kAltA = Extended(0x1E);
inline constexpr int kAltJ = Extended(0x24);
inline constexpr int kAltBackquote = Extended(0x29);
inline constexpr int kAltBackslash = Extended(0x2B);
inline constexpr int kAltZ = Extended(0x2C);
inline constexpr int kAltX = Extended(0x2D);
inline constexpr int kAltN = Extended(0x31);
inline constexpr int kAltSlash = Extended(0x35);
inline constexpr int kAlt1 = Extended(0x78);
inline constexpr int kAlt0 = Extended(0x81);
inline constexpr int kAltEquals = Extended(0x83);
inline constexpr int kAltTab = Extended(0xA5);
// Alt with a key that has no Alt code of its own on the PC (Alt+!, Alt+e-acute, Alt+Ctrl+A):
// a scan code no keyboard reports, so no step takes it for a key of its own.
inline constexpr int kAltOther = Extended(0xFF);

}  // namespace key

}  // namespace mv
