/*
 * Passes the command line unchanged to startProgram, whose result becomes the exit status.
 */
#include "brisk/fw/platform/tov/programentry.h"

int main(int argc, char** argv) { return brisk::fw::startProgram(argc, argv); }
