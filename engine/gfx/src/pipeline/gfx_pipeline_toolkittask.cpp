#include "zu/gfx/toolkittask.h"

zuToolkitTask::~zuToolkitTask() = default;

void zuToolkitTask::setSrc(zuTexture* texture) {
  if (texture == src_.get()) return;
  src_ = texture;   // takes a reference on the new texture, gives back the old one's
}
