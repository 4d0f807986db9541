#pragma once

#include <cstdint>

// The output: 20 shared-mode streams on the default render endpoint, one per mixer channel; the
// platform's audio engine sums them. A device thread ("mkmedia_drv") waits on the streams' events
// and fills the endpoint buffers; in the library's manual mode there is no device thread and
// soundOutputFillPending() does those fills.
namespace mk::sound {

constexpr int kOutputVoices = 20;

// Polled; 0 while in progress, 1 when done. Never fails: a stream that cannot open stays closed.
int soundOutputInitialize();
// Polled; 0 while in progress, 1 when done: wakes and joins the device thread, closes the streams,
// then the events.
int soundOutputTerminate();

// Hands interleaved 16-bit stereo of channel `channel` to its stream. -10 for a channel outside
// 0-19; 0 when refused (suspended, paused, ring full); 1 when taken. Reopens every stream on the
// new default endpoint first when the default has changed.
int soundOutputSubmit(int channel, const int16_t* samples, int valueCount);

bool isVoiceUnavailable(int index);
bool isVoiceBusy(int index);
void setVoiceInUse(int index, bool inUse);
void setVoiceSourceRate(int index, int rate);

// While set, every stream refuses hand-overs; what they hold plays out.
void setOutputSuspended(bool suspended);

// Work thread: pause or resume a stream for a paused category (stops or starts its client).
bool isVoicePaused(int index);
void setVoicePaused(int index, bool paused);
// Drops the stream's queued device data and resets its client.
void flushVoice(int index);
// True while the stream's ring holds data.
bool voiceHasQueued(int index);
// How often the stream's ring ran short while a channel held it, after a fill it covered whole:
// each gap in a sound (the device plays silence there), and the end of each sound that plays out.
// Counts over the life of the process.
int voiceGaps(int index);

// Manual mode: fills every stream whose event is set, until none is.
void soundOutputFillPending();

// Told whenever a stream may take a hand-over it refused before: a slot of its ring has gone to the
// device, its ring was emptied, it was resumed, or (index -1: every stream) the output was resumed or
// the default endpoint changed. Called on the device thread and on the threads of the calls above,
// possibly with locks of the output and of a mixer channel held: the listener takes no lock. Setting
// another listener (or null) waits for a call under way to return.
using OutputDemandListener = void (*)(void* context, int index);
void setOutputDemandListener(OutputDemandListener listener, void* context);
// Removes the listener set with this context (another one stays).
void removeOutputDemandListener(void* context);

}  // namespace mk::sound
