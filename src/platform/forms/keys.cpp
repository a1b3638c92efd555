/*
 * Translates between Qt keys and the virtual key codes that key handlers receive. Both directions
 * compute digits, letters and function keys from their ranges and look up the rest in the same two
 * tables. Several Qt keys can share one code, so a round trip may end at a different key:
 * Key_Colon gives 186, which gives back Key_Semicolon.
 */
#include "keys.h"

namespace karvo {

namespace {

struct KeyPair {
    int qt;
    int vk;
};

// Keys whose code is not a plain range of characters or function keys.
constexpr KeyPair kKeys[] = {
    {Qt::Key_Backspace, vk::Back},     {Qt::Key_Tab, vk::Tab},
    {Qt::Key_Backtab, vk::Tab},        {Qt::Key_Clear, vk::Clear},
    {Qt::Key_Return, vk::Return},      {Qt::Key_Enter, vk::Return},
    {Qt::Key_Shift, vk::Shift},        {Qt::Key_Control, vk::Control},
    {Qt::Key_Alt, vk::Menu},           {Qt::Key_Pause, vk::Pause},
    {Qt::Key_CapsLock, vk::Capital},   {Qt::Key_Escape, vk::Escape},
    {Qt::Key_Space, vk::Space},        {Qt::Key_PageUp, vk::Prior},
    {Qt::Key_PageDown, vk::Next},      {Qt::Key_End, vk::End},
    {Qt::Key_Home, vk::Home},          {Qt::Key_Left, vk::Left},
    {Qt::Key_Up, vk::Up},              {Qt::Key_Right, vk::Right},
    {Qt::Key_Down, vk::Down},          {Qt::Key_Print, vk::Snapshot},
    {Qt::Key_Insert, vk::Insert},      {Qt::Key_Delete, vk::Delete},
    {Qt::Key_Help, vk::Help},          {Qt::Key_Meta, vk::LWin},
    {Qt::Key_Menu, vk::Apps},          {Qt::Key_NumLock, vk::NumLock},
    {Qt::Key_ScrollLock, vk::Scroll},  {Qt::Key_Semicolon, vk::Oem1},
    {Qt::Key_Colon, vk::Oem1},         {Qt::Key_Equal, vk::OemPlus},
    {Qt::Key_Plus, vk::OemPlus},       {Qt::Key_Comma, vk::OemComma},
    {Qt::Key_Less, vk::OemComma},      {Qt::Key_Minus, vk::OemMinus},
    {Qt::Key_Underscore, vk::OemMinus},{Qt::Key_Period, vk::OemPeriod},
    {Qt::Key_Greater, vk::OemPeriod},  {Qt::Key_Slash, vk::Oem2},
    {Qt::Key_Question, vk::Oem2},      {Qt::Key_QuoteLeft, vk::Oem3},
    {Qt::Key_AsciiTilde, vk::Oem3},    {Qt::Key_BracketLeft, vk::Oem4},
    {Qt::Key_BraceLeft, vk::Oem4},     {Qt::Key_Backslash, vk::Oem5},
    {Qt::Key_Bar, vk::Oem5},           {Qt::Key_BracketRight, vk::Oem6},
    {Qt::Key_BraceRight, vk::Oem6},    {Qt::Key_Apostrophe, vk::Oem7},
    {Qt::Key_QuoteDbl, vk::Oem7},
};

// Operators of the key pad (with Qt::KeypadModifier).
constexpr KeyPair kKeypad[] = {
    {Qt::Key_Asterisk, vk::Multiply}, {Qt::Key_Plus, vk::Add},
    {Qt::Key_Minus, vk::Subtract},    {Qt::Key_Period, vk::Decimal},
    {Qt::Key_Comma, vk::Decimal},     {Qt::Key_Slash, vk::Divide},
};

} // namespace

int virtualKey(int key, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // Key_5 stays 53 on the main keyboard and becomes 96 + 5 = 101 on the key pad.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? vk::Numpad0 + (key - Qt::Key_0) : key;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return key;   // Qt's letter keys are the upper-case character codes
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return vk::F1 + (key - Qt::Key_F1);
    // Must come before kKeys, which also lists plus, minus, period, comma and slash: Key_Plus is
    // 107 from the key pad but 187 otherwise. Pad keys missing from kKeypad, such as Enter, fall
    // through to kKeys.
    if (keypad) {
        for (const KeyPair &pair : kKeypad)
            if (pair.qt == key)
                return pair.vk;
    }
    for (const KeyPair &pair : kKeys)
        if (pair.qt == key)
            return pair.vk;
    // Key_Asterisk without the keypad modifier ends here, since only kKeypad lists it.
    return 0;
}

int qtKey(int code)
{
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
        return code;
    if (code >= vk::Numpad0 && code <= vk::Numpad0 + 9)
        return Qt::Key_0 + (code - vk::Numpad0);
    if (code >= vk::F1 && code <= vk::F1 + 23)
        return Qt::Key_F1 + (code - vk::F1);
    // Period stands before comma in kKeypad, so vk::Decimal gives Key_Period. The two tables share
    // no virtual code, so the order of these two loops does not matter.
    for (const KeyPair &pair : kKeypad)
        if (pair.vk == code)
            return pair.qt;
    // Reordering kKeys can change results here: 13 gives Key_Return and 9 gives Key_Tab because
    // they precede Key_Enter and Key_Backtab.
    for (const KeyPair &pair : kKeys)   // the first entry of a code is its usual key
        if (pair.vk == code)
            return pair.qt;
    // Reached also by named codes that neither table holds, such as vk::Print and vk::Separator.
    return 0;
}

} // namespace karvo
