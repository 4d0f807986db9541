#include "zu/foundation/log.h"
#include "spfxengine/spfxengine.h"
#include "brisk/fw/util/md5.h"
