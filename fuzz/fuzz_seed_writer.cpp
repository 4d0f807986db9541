// Seeds for the fuzz targets that keep no folder under fuzz/corpus: written at build time by the
// writers of the code each target reads (packets sealed, record lists and save containers written
// by the framework), or taken from what the build's fixture tools made (sound and movie files, the
// scene baker's textures) and put in the form the target reads. One folder per target under OUT.
//
//   fuzz_seed_writer OUT SOUND_FIXTURES BAKED_SCENES
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "brisk/fw/client/packetcipher.h"
#include "brisk/fw/db/databaseobject.h"
#include "brisk/fw/db/savecontainer.h"
#include "brisk/fw/util/bigendian.h"
#include "brisk/fw/util/keysettings.h"
#include "brisk/responder/responder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

bool failed = false;

Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fuzz_seed_writer: cannot read %s\n", path.c_str());
    failed = true;
    return {};
  }
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeSeed(const fs::path& out, const std::string& target, const std::string& name, const Bytes& bytes) {
  fs::create_directories(out / target);
  std::ofstream file(out / target / name, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!file) {
    std::fprintf(stderr, "fuzz_seed_writer: cannot write %s/%s\n", target.c_str(), name.c_str());
    failed = true;
  }
}

// A content-client packet of the command, sealed under the built-in payload key.
Bytes contentPacket(uint32_t command, uint32_t status) {
  using namespace brisk::fw::client;
  uint8_t packet[kPacketMaxBytes] = {};
  brisk::fw::util::putBig32(packet + kPacketCommand, command);
  brisk::fw::util::putBig32(packet + kPacketStatus, status);
  packet[kPacketFlags] = kFlagDefaultPayloadKey;
  for (size_t i = 0; i < packetPayloadLength(command); ++i) packet[kPacketHeaderBytes + i] = uint8_t(i * 13 + 5);
  const int length = sealPacket(packet, nullptr);
  if (length < 0) {
    std::fprintf(stderr, "fuzz_seed_writer: packet %u not sealed\n", command);
    failed = true;
    return {};
  }
  return Bytes(packet, packet + length);
}

void contentSeeds(const fs::path& out) {
  // openPacket reads a packet as it came.
  for (uint32_t command : {0u, 6u, 7u, 77u}) {
    writeSeed(out, "brisk_packet", "command" + std::to_string(command), contentPacket(command, 0));
  }
  // The client reads its first byte as the way (odd: a stream of frames with 4-byte big-endian
  // lengths; even: datagrams with 2-byte big-endian lengths) and the rest as what the server sent.
  Bytes stream = {1}, datagrams = {0};
  for (uint32_t command : {6u, 7u, 0u}) {
    const Bytes packet = contentPacket(command, command == 0 ? 3 : 0);
    const uint32_t n = uint32_t(packet.size());
    stream.insert(stream.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    stream.insert(stream.end(), packet.begin(), packet.end());
    datagrams.insert(datagrams.end(), {uint8_t(n >> 8), uint8_t(n)});
    datagrams.insert(datagrams.end(), packet.begin(), packet.end());
  }
  writeSeed(out, "brisk_contentclient", "stream", stream);
  writeSeed(out, "brisk_contentclient", "datagrams", datagrams);
}

void responderSeeds(const fs::path& out) {
  using namespace responder;
  struct Packet {
    const char* name;
    uint32_t command;
    const char* text;
  };
  for (const Packet& p : {Packet{"query", kCommandTextQuery, "conductor?"}, Packet{"reply", kCommandTextReply, "ok"},
                          Packet{"pair", 1, nullptr}, Packet{"empty", 0, nullptr}}) {
    uint8_t packet[kPacketBufferBytes] = {};
    setPacketCommand(packet, p.command);
    setPacketStatus(packet, 0);
    for (size_t i = 0; i < 16; ++i) packet[kStampOffset + i] = uint8_t(0x30 + i);  // a fixed stamp
    if (p.text) {
      std::memcpy(packet + kHeaderBytes, p.text, std::strlen(p.text));
    } else {
      for (size_t i = 0; i < payloadLength(p.command); ++i) packet[kHeaderBytes + i] = uint8_t(i * 7 + 1);
    }
    const size_t length = sealResponderPacket(packet);
    writeSeed(out, "brisk_responder", p.name, Bytes(packet, packet + length));
  }
}

// A save slot's records: a number, a text and a thumbnail's texts.
Bytes recordList(int64_t value, const std::string& text) {
  using namespace brisk::fw::db;
  AreaMap area;
  auto number = std::make_unique<DatabaseObjectInteger>();
  number->value = value;
  area["playtime"] = std::move(number);
  auto words = std::make_unique<DatabaseObjectString>();
  words->text = text;
  area["chapter"] = std::move(words);
  area["thumb"] = createObject(DatabaseObject::kThumbnail);
  return writeRecordList(area);
}

void saveSeeds(const fs::path& out) {
  using brisk::fw::db::SaveContainer;
  writeSeed(out, "brisk_recordlist", "slot", recordList(3600, "第一章"));
  writeSeed(out, "brisk_recordlist", "system", recordList(-1, ""));

  const fs::path work = fs::temp_directory_path() / ("fuzz_seed_writer." + std::to_string(getpid()));
  fs::create_directories(work);
  const std::string path = (work / "save.bin").string();
  {
    SaveContainer container(path, brisk::fw::util::keySettings().saveDirectoryKeyText());
    const Bytes system = recordList(1, "system"), slot = recordList(7200, "第二章");
    if (container.writeEntry("savesys.dat", system.data(), system.size()) != SaveContainer::kWritten ||
        container.writeEntry(SaveContainer::entryName(0), slot.data(), slot.size()) != SaveContainer::kWritten) {
      std::fprintf(stderr, "fuzz_seed_writer: save container not written\n");
      failed = true;
    }
  }
  writeSeed(out, "brisk_savecontainer", "two_entries", readFile(path));
  {
    SaveContainer empty((work / "empty.bin").string(), brisk::fw::util::keySettings().saveDirectoryKeyText());
  }
  writeSeed(out, "brisk_savecontainer", "empty", readFile(work / "empty.bin"));
  fs::remove_all(work);
}

// Scene commands in the timeline target's input: a 4-byte random seed, then per command its kind
// and its values in the order the target draws them. Numbers are spelled as n x 10 and no byte is
// 3 modulo 6 (the target's choice of "nan" and "-inf"), so every value stays finite whichever order
// the compiler draws a command's values in.
class SceneScript {
 public:
  SceneScript() { bytes_ = {7, 0, 0, 0}; }
  SceneScript& kind(uint8_t k) { return put(k); }
  SceneScript& pick(uint8_t i) { return put(i); }
  SceneScript& number(uint8_t tens) { return put(4).put(tens); }
  SceneScript& vector(std::initializer_list<uint8_t> tens) {
    for (uint8_t t : tens) number(t);
    return *this;
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  SceneScript& put(uint8_t b) {
    bytes_.push_back(b);
    return *this;
  }
  Bytes bytes_;
};

enum : uint8_t { kBg = 0, kCamera = 1, kChara = 2, kAnimation = 4, kResolve = 5 };

// bg id, inherit
void bg(SceneScript& s, uint8_t id) { s.kind(kBg).pick(id).pick(0); }
// camera pos, rot, zoom, exposure, interp, move_way, duration, prewait, smooth
void camera(SceneScript& s, uint8_t interp, uint8_t duration) {
  s.kind(kCamera).vector({10, 5, 0}).vector({0, 2, 0}).number(1).number(0).pick(interp).pick(1).number(duration)
      .number(0).number(2);
}
// chara id, pos, rot, scale, opacity, zsort, fog, transition, mn_duration, mn_prewait, mn_smooth, rotation_only
void chara(SceneScript& s, uint8_t id, uint8_t transition) {
  s.kind(kChara).pick(id).vector({20, 0, 10}).vector({0, 0, 0}).number(1).number(1).number(0)
      .vector({0, 0, 0, 0}).pick(transition).number(30).number(0).number(1).pick(1);
}
// animation id, animdata, repeat, duration, offsettime
void animation(SceneScript& s, uint8_t id, uint8_t data) {
  s.kind(kAnimation).pick(id).pick(data).number(1).number(50).number(0);
}
// resolve way (byte - 20), time, predelay, postdelay, loop, name, eff_start, eff_end, pos_start_x
void resolve(SceneScript& s, uint8_t way, bool loop) {
  s.kind(kResolve).pick(uint8_t(way + 20)).number(50).number(0).number(0).pick(loop ? 1 : 0).pick(1).number(0)
      .number(1).number(0);
}

void timelineSeeds(const fs::path& out) {
  SceneScript moves;
  bg(moves, 0);
  camera(moves, 1, 60);
  chara(moves, 0, 1);
  resolve(moves, 0, false);
  chara(moves, 0, 0);
  resolve(moves, 2, false);
  writeSeed(out, "game_timeline", "camera_and_chara", moves.bytes());

  SceneScript animated;
  bg(animated, 1);
  chara(animated, 1, 2);
  animation(animated, 0, 0);
  animation(animated, 2, 1);
  resolve(animated, 0, true);
  camera(animated, 2, 0);
  resolve(animated, 2, false);
  writeSeed(out, "game_timeline", "animations", animated.bytes());
}

// The media targets read what the fixture tools wrote: kwd files as they are, WAV files behind the
// RIFF/WAVE header the target puts in front itself, movies behind a byte that picks the clip's mode.
void mediaSeeds(const fs::path& out, const fs::path& sounds) {
  for (const char* kwd : {"loop_v1.kwd", "sine_cipher_v2.kwd"}) writeSeed(out, "mkmedia_kwd", kwd, readFile(sounds / kwd));
  for (const char* wav : {"dc_mono.wav", "bits24.wav", "adpcm_stereo.wav"}) {
    const Bytes file = readFile(sounds / wav);
    if (file.size() > 12) writeSeed(out, "mkmedia_wav", wav, Bytes(file.begin() + 12, file.end()));
  }
  for (const char* movie : {"movie_160.ogv", "movie_160_tone.ogv"}) {
    Bytes seed = {1};
    const Bytes file = readFile(sounds / movie);
    seed.insert(seed.end(), file.begin(), file.end());
    writeSeed(out, "mkmedia_movie", movie, seed);
  }
}

// Every ".txb" texture the scene baker wrote for the half-precision scenes.
void textureSeeds(const fs::path& out, const fs::path& scenes) {
  int found = 0;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(scenes / "half", error)) {
    if (entry.path().extension() != ".txb") continue;
    writeSeed(out, "texture_txb", entry.path().filename().string(), readFile(entry.path()));
    ++found;
  }
  if (found == 0) {
    std::fprintf(stderr, "fuzz_seed_writer: no .txb texture in %s/half\n", scenes.c_str());
    failed = true;
  }
}

// The baked models, in both mesh forms and half precision.
void modelSeeds(const fs::path& out, const fs::path& scenes) {
  int found = 0;
  for (const char* form : {"", "dict", "half"}) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(scenes / form, error)) {
      if (entry.path().extension() != ".scn") continue;
      writeSeed(out, "scene_model", std::string(*form ? form : "blob") + "_" + entry.path().filename().string(),
                readFile(entry.path()));
      ++found;
    }
  }
  if (found == 0) {
    std::fprintf(stderr, "fuzz_seed_writer: no .scn model in %s\n", scenes.c_str());
    failed = true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fuzz_seed_writer OUT SOUND_FIXTURES BAKED_SCENES\n");
    return 2;
  }
  const fs::path out = argv[1];
  contentSeeds(out);
  responderSeeds(out);
  saveSeeds(out);
  timelineSeeds(out);
  mediaSeeds(out, argv[2]);
  textureSeeds(out, argv[3]);
  modelSeeds(out, argv[3]);
  return failed ? 1 : 0;
}
