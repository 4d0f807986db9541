#pragma once

namespace mk::gui {

// Eases from `from` to `to` at t (0..1): type 1 sine out, 2 sine in, 3 sine in and out; any other
// type is linear.
float GuiEase(int type, float from, float to, float t);

}  // namespace mk::gui
