#pragma once
#include "brisk/fw/frame/mainframe.h"
#include "gui/core/widget.h"
#include "mkmedia/soundmanager.h"
