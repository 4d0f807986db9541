#pragma once

// Text conversions of the GUI. The narrow ("ANSI") code page of this system is UTF-8: invalid bytes
// decode as U+FFFD and an unpaired surrogate encodes as U+FFFD; nothing throws.

#include <string>
#include <string_view>

namespace mk::gui::GuiText {

std::u16string ansiToWide(std::string_view text);
std::string wideToUtf8(std::u16string_view text);
// A NUL-terminated text; null gives the empty text.
std::u16string utf8ToWide(const char* text);
// A counted wide text (NULs inside it included) to the narrow code page.
std::string bstrToAnsi(std::u16string_view text);

}  // namespace mk::gui::GuiText
