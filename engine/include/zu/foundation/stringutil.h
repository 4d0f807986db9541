#pragma once

#include <string_view>

// ASCII letters compare without regard to case; every other byte (UTF-8 included) compares exactly.
bool zuStringEqualsNoCase(std::string_view a, std::string_view b);
bool zuStringEndsWithNoCase(std::string_view text, std::string_view suffix);
bool zuStringStartsWithNoCase(std::string_view text, std::string_view prefix);
