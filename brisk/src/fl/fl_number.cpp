/*
 * Gives FLNumber its text by handing the plain double to the framework's shared number formatter.
 */
#include "brisk/src/fl/fl_number.h"

#include "brisk/src/fw/app/NumberText.h"

namespace brisk::fl {

FLString fl_number_to_text(const FLNumber& number) { return fw::makeNumberTextValue(number.value); }
std::string fl_number_to_std_string(const FLNumber& number) { return fw::formatNumberText(number.value); }

}  // namespace brisk::fl
