#pragma once

#include <string>

#include "platform/audio/event.h"

// Process-wide state of the output shared by its streams.
namespace mk::sound::output {

// This index's event, made the first time a stream of that index opens after an output start;
// null when the system refused one.
platform::audio::Event* eventFor(int index);

// The id of the endpoint named by the latest default change (at most 127 bytes).
void setNewDefault(const char* id);
std::string newDefault();

bool suspended();

// Tells the demand listener that stream `index` (-1: every stream) may take a hand-over now.
void notifyDemand(int index);

}  // namespace mk::sound::output
