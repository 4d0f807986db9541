#pragma once
#include <string>
#include "zu/foundation/log.h"
#include "gui/core/guiid.h"
#include "game/app/gamesystem.h"
