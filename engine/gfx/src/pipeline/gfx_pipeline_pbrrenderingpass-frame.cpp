// The deferred pass's frame: the fixed order of its steps from the gathered queues to the image in the
// temporary main buffer.

#include "zu/gfx/pbrrenderingpass.h"

void zuPBRRenderingPass::render(zuDevice*, zuJobGroup*) {}
