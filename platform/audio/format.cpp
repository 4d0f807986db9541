/*
 * Names status codes and builds the wave formats the engine mixes in, deriving the byte sizes from
 * channels, sample width and rate. One or two channels get a plain format tag; more get the
 * extensible form, whose real sample type sits in subFormat, which is why isFloat looks at both.
 */
#include "platform/audio/audio.h"

namespace platform::audio {

const char* statusName(Status s) {
  switch (s) {
    case kPointer: return "E_POINTER";
    case kInvalidArgument: return "E_INVALIDARG";
    case kNotInitialized: return "AUDCLNT_E_NOT_INITIALIZED";
    case kAlreadyInitialized: return "AUDCLNT_E_ALREADY_INITIALIZED";
    case kDeviceInvalidated: return "AUDCLNT_E_DEVICE_INVALIDATED";
    case kNotStopped: return "AUDCLNT_E_NOT_STOPPED";
    case kBufferTooLarge: return "AUDCLNT_E_BUFFER_TOO_LARGE";
    case kOutOfOrder: return "AUDCLNT_E_OUT_OF_ORDER";
    case kUnsupportedFormat: return "AUDCLNT_E_UNSUPPORTED_FORMAT";
    case kInvalidSize: return "AUDCLNT_E_INVALID_SIZE";
    case kBufferOperationPending: return "AUDCLNT_E_BUFFER_OPERATION_PENDING";
    case kEndpointCreateFailed: return "AUDCLNT_E_ENDPOINT_CREATE_FAILED";
    case kServiceNotRunning: return "AUDCLNT_E_SERVICE_NOT_RUNNING";
    case kEventHandleNotSet: return "AUDCLNT_E_EVENTHANDLE_NOT_SET";
    case kBufferSizeError: return "AUDCLNT_E_BUFFER_SIZE_ERROR";
    case kBufferError: return "AUDCLNT_E_BUFFER_ERROR";
    // Success codes end here too, as they have no case above.
    default: return "UNKNOWN";
  }
}

bool WaveFormat::isFloat() const {
  return formatTag == kFormatIeeeFloat || (formatTag == kFormatExtensible && subFormat == SubFormat::kIeeeFloat);
}

WaveFormat makeWaveFormat(bool isFloat, int channels, uint32_t rate) {
  WaveFormat f;
  f.channels = uint16_t(channels);
  f.samplesPerSec = rate;
  f.bitsPerSample = isFloat ? 32 : 16;
  // Six channels of 16 bits make 12 bytes a frame, and at 48000 that is 576000 bytes a second.
  f.blockAlign = uint16_t(channels * f.bitsPerSample / 8);
  f.avgBytesPerSec = rate * f.blockAlign;
  if (channels <= 2) {
    f.formatTag = isFloat ? kFormatIeeeFloat : kFormatPcm;
    return f;
  }
  // Speaker positions of the usual layouts: front left/right, centre, low frequency, back pair.
  static const uint32_t kMasks[] = {0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
  f.formatTag = kFormatExtensible;
  f.cbSize = 22;
  f.validBitsPerSample = f.bitsPerSample;
  // Indexed by channel count, so 6 gives 0x3F; above eight channels no positions are given.
  f.channelMask = channels < 9 ? kMasks[channels] : 0;
  f.subFormat = isFloat ? SubFormat::kIeeeFloat : SubFormat::kPcm;
  return f;
}

}  // namespace platform::audio
