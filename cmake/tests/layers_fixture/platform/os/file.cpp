#include "platform/os/file.h"
#include <crypto/md5.h>
#include <mkmedia/soundmanager.h>
