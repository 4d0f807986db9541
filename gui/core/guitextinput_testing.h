#pragma once

namespace mk::gui::testing {

// Tests: the logical pixels per inch the text-entry dialog takes in place of the display's; 0 and 0
// give the display's back.
void setTextInputDpi(float horizontal, float vertical);

}  // namespace mk::gui::testing
