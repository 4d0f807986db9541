#pragma once

#include <cstdint>
#include <string>

namespace brisk::game {

class AdvPlayer;

// The mouth level (0-255) the playing voices give a character made from a command with these "id"
// and "img_base" values, at the player clock's `now` (100 ns ticks). A voice speaks for the character
// when its key (or, for a speaker key, one of its "・"-separated names after the speaker hook, or the
// display text such a name stands for, found in the id) or one of its further speakers is part of
// img_base. Of the voices that speak for it, the one that started last and is still within its table
// (one level per 0.1 s) gives the level; a speaking voice without a table ends the search. 0 when no
// voice speaks.
int32_t charaMouthLevel(const AdvPlayer& player, const std::string& id, const std::string& imageBase, int64_t now);

}  // namespace brisk::game
