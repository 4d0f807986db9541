#include "app/appconstants.h"

namespace brisk::game {

const char* const kApplicationIdentifiers[] = {"jp.pvto.qel03", "jp.pvto.qel03", nullptr};

}  // namespace brisk::game
