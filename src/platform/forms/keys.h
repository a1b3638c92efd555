#pragma once
// Virtual key codes of the windows' key handlers.
//
// Key handlers (OnKeyDown) receive the platform's virtual key codes, the same
// numbers the window code compares with: Enter 13, Escape 27, F3 114, letters
// their upper-case character code, digits their character code. virtualKey()
// translates a Qt key into that code; qtKey() goes the other way (for code that
// synthesises key presses, such as tests).

#include <Qt>

namespace karvo {

namespace vk {
inline constexpr int Back = 8;
inline constexpr int Tab = 9;
inline constexpr int Clear = 12;
inline constexpr int Return = 13;   // Enter, also the key pad's Enter
inline constexpr int Shift = 16;
inline constexpr int Control = 17;
inline constexpr int Menu = 18;     // Alt
inline constexpr int Pause = 19;
inline constexpr int Capital = 20;
inline constexpr int Escape = 27;
inline constexpr int Space = 32;
inline constexpr int Prior = 33;    // Page Up
inline constexpr int Next = 34;     // Page Down
inline constexpr int End = 35;
inline constexpr int Home = 36;
inline constexpr int Left = 37;
inline constexpr int Up = 38;
inline constexpr int Right = 39;
inline constexpr int Down = 40;
inline constexpr int Print = 42;
inline constexpr int Snapshot = 44;
inline constexpr int Insert = 45;
inline constexpr int Delete = 46;
inline constexpr int Help = 47;
// '0'..'9' are 48..57 and 'A'..'Z' are 65..90.
inline constexpr int LWin = 91;
inline constexpr int Apps = 93;
inline constexpr int Numpad0 = 96;  // .. Numpad9 = 105
inline constexpr int Multiply = 106;
inline constexpr int Add = 107;
inline constexpr int Separator = 108;
inline constexpr int Subtract = 109;
inline constexpr int Decimal = 110;
inline constexpr int Divide = 111;
inline constexpr int F1 = 112;      // .. F24 = 135
inline constexpr int F2 = 113;
inline constexpr int F3 = 114;
inline constexpr int F4 = 115;
inline constexpr int F5 = 116;
inline constexpr int F6 = 117;
inline constexpr int F7 = 118;
inline constexpr int F8 = 119;
inline constexpr int F9 = 120;
inline constexpr int F10 = 121;
inline constexpr int F11 = 122;
inline constexpr int F12 = 123;
inline constexpr int NumLock = 144;
inline constexpr int Scroll = 145;
// Punctuation keys of a US layout.
inline constexpr int Oem1 = 186;      // ;
inline constexpr int OemPlus = 187;   // =
inline constexpr int OemComma = 188;  // ,
inline constexpr int OemMinus = 189;  // -
inline constexpr int OemPeriod = 190; // .
inline constexpr int Oem2 = 191;      // /
inline constexpr int Oem3 = 192;      // `
inline constexpr int Oem4 = 219;      // [
inline constexpr int Oem5 = 220;      // backslash
inline constexpr int Oem6 = 221;      // ]
inline constexpr int Oem7 = 222;      // '
} // namespace vk

// The virtual key code of a Qt key (Qt::Key_Return -> 13, Qt::Key_F3 -> 114,
// Qt::Key_A -> 65 ...). With Qt::KeypadModifier, digits and operators give the
// key pad's codes (Numpad0 .. Divide). 0 for a key without a code.
int virtualKey(int qtKey, Qt::KeyboardModifiers modifiers = {});

// The Qt key of a virtual key code; key pad codes give the plain digit or
// operator (add Qt::KeypadModifier yourself). 0 for a code without a key.
int qtKey(int virtualKey);

} // namespace karvo
