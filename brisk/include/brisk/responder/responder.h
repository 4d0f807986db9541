#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The responder: a small UDP service that answers a text query with a text reply. The conductor
// query asks it first and turns to HTTPS when it fails. Packets are sealed with a time stamp and a
// digest and enciphered twice; the tables and texts behind that (the key settings "responder_*")
// only obscure the packets, they protect nothing.
namespace responder {

// Where and how long the client asks; tests point these at their own server and shorten the waits.
struct ResponderSettings {
  // The patch and conductor server, and the responder's ports on it.
  std::string conductorHost = "localhost";
  uint16_t firstPort = 65105;
  uint16_t lastPort = 65109;
  // How long one send waits for its reply, and the pause after a failed send.
  int replyWaitMs = 600;
  int retryPauseMs = 100;
};
ResponderSettings& responderSettings();

// Packet layout: a 96-byte header and a payload whose size the command gives.
constexpr size_t kPacketBufferBytes = 1304;
constexpr size_t kHeaderBytes = 96;
constexpr size_t kTextBytes = 1206;      // commands 3 (text query) and 4 (text reply)
constexpr size_t kPairBytes = 416;       // commands 1 and 2
constexpr size_t kMaxPacketBytes = kHeaderBytes + kTextBytes;
constexpr size_t kStampOffset = 0;
constexpr size_t kDigestOffset = 16;
constexpr size_t kCommandOffset = 32;   // big-endian
constexpr size_t kLengthOffset = 36;    // big-endian
constexpr size_t kStatusOffset = 40;    // little-endian, signed
constexpr size_t kDigestedFrom = 48;
constexpr uint32_t kCommandTextQuery = 3;
constexpr uint32_t kCommandTextReply = 4;

// Failures of a query.
constexpr int kErrorNoReply = -12003;
constexpr int kErrorResolve = -12004;
constexpr int kErrorSocket = -12005;
constexpr int kErrorSend = -12012;
constexpr int kErrorReceive = -12016;

// openPacket results.
constexpr int kOpenTooLong = -1;
constexpr int kOpenLengthMismatch = -2;
constexpr int kOpenTooShort = -3;
constexpr int kOpenDigestMismatch = -4;

// The payload size of a command.
size_t payloadLength(uint32_t command);
// Writes the stamp: MD5 of the stamp text and the microseconds since the program started.
void stampResponderPacket(uint8_t* packet);
// Seals a stamped packet in place (buffer of kPacketBufferBytes): the byte count to send.
size_t sealResponderPacket(uint8_t* packet);
// Opens `length` received bytes in place: 0, or kOpenTooLong ... kOpenDigestMismatch.
int openResponderPacket(uint8_t* packet, size_t length);
// The outer pass's key for a packet of `length` bytes.
void responderLengthKey(size_t length, uint8_t out[16]);
// The two-pass cipher of the packets under a 16-byte key.
void responderEncryptBuffer(const uint8_t key[16], uint8_t* data, size_t length);
void responderDecryptBuffer(const uint8_t key[16], uint8_t* data, size_t length);
// A number for spreading sends over the ports.
uint32_t responderRandom();

uint32_t packetCommand(const uint8_t* packet);
int32_t packetStatus(const uint8_t* packet);
void setPacketCommand(uint8_t* packet, uint32_t command);
void setPacketStatus(uint8_t* packet, int32_t status);

struct ServerAddress {
  std::string host;
  uint16_t firstPort = 0;
  uint16_t lastPort = 0;
};

class Context;

class ResponderCommon {
 public:
  virtual void log(const char* text);
  // "localhost", ports 51515 to 51522.
  virtual ServerAddress getServerAddress();
  virtual ~ResponderCommon();

  // A context over this address, its worker started, on the list of live contexts.
  Context* createContext();
};

// The responder of the conductor server: the conductor host of the settings and its ports.
class ResponderClient : public ResponderCommon {
 public:
  ServerAddress getServerAddress() override;
};

// Removes the context from the live list and destroys it; null destroys every live context.
void destroyResponderContext(Context* context);
// The number of live contexts.
size_t liveResponderContexts();

// Call once per frame until non-zero: 1 with the reply text written, a negative code when the query
// failed for good (after four sends), 0 while pending. A text longer than 1206 bytes is cut. A null
// context fails at once with kErrorResolve.
int responderQuery(Context* context, const char* query, std::string* reply);

}  // namespace responder
