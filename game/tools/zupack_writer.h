#pragma once

#include <string>

// Engine text packs (".zupack") from JSON: the runtime's JSON reader makes the pack, and the 16-byte
// file header the pack loaders check goes in front of it.
namespace brisk::game::tools {

// The pack file of the JSON text; empty, with the reason in `error`, when the text does not parse.
std::string zupackFromJson(const std::string& json, std::string& error);

}  // namespace brisk::game::tools
