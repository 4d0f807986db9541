#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace brisk::game {

// A closed list of words an attribute may take, each standing for the number the record stores.
// Lookups are exact and case-sensitive: no trimming, no prefixes, no numbers in place of words.
using AdvKeywordTable = std::map<std::string, int32_t, std::less<>>;

// Stores the word's value into dest and returns ""; otherwise returns "unknown enum value [word]"
// and leaves dest as it was.
std::string lookupKeyword(const AdvKeywordTable& table, std::string_view word, int32_t& dest);

const AdvKeywordTable& channelModeKeywords();
const AdvKeywordTable& bgProjectionKeywords();
const AdvKeywordTable& cameraInterpKeywords();
const AdvKeywordTable& cameraMoveWayKeywords();
const AdvKeywordTable& charaBlendKeywords();
const AdvKeywordTable& charaEyeblinkKeywords();
const AdvKeywordTable& charaMnInterpKeywords();
const AdvKeywordTable& charaProjectionKeywords();
const AdvKeywordTable& charaTransitionKeywords();
const AdvKeywordTable& timeModKeywords();
const AdvKeywordTable& gaussianAlgorithmKeywords();
const AdvKeywordTable& gaussianDepthOpKeywords();
const AdvKeywordTable& colorEffectAlgorithmKeywords();
const AdvKeywordTable& mediaStopModeKeywords();
const AdvKeywordTable& particleShapeKeywords();
const AdvKeywordTable& particleShotTypeKeywords();
const AdvKeywordTable& particleOpacityFuncKeywords();
const AdvKeywordTable& particleRandomTypeKeywords();
const AdvKeywordTable& resolveWayKeywords();

}  // namespace brisk::game
