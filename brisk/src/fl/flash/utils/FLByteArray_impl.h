#pragma once

#include <cstdint>
#include <istream>
#include <streambuf>

#include "brisk/flcore/fl_shared_ptr.h"
#include "brisk/src/fl/FLVector_impl.h"
#include "brisk/src/fl/fl_number.h"

namespace brisk::fl::flash::utils {

class FLByteArray_impl;

class FLIDataInput2_decl {
public:
  virtual ~FLIDataInput2_decl() = default;
};

class FLIDataOutput2_decl {
public:
  virtual ~FLIDataOutput2_decl() = default;
};

// Writes at the position and moves it; multi-byte values little-endian.
class FLIDataOutput_decl {
public:
  virtual ~FLIDataOutput_decl() = default;
  virtual void writeBool(const bool& value) = 0;
  virtual void writeInt8(const int32_t& value) = 0;
  virtual void writeBytes(fl_shared_ptr<FLByteArray_impl> source, const uint32_t& offset, const uint32_t& length) = 0;
  virtual void writeBytes(fl_shared_ptr<FLByteArray_impl> source, const uint32_t& offset) = 0;
  virtual void writeBytes(fl_shared_ptr<FLByteArray_impl> source) = 0;
  virtual void writeFloat64(const FLNumber& value) = 0;
  virtual void writeFloat32(const FLNumber& value) = 0;
  virtual void writeInt32(const int32_t& value) = 0;
  virtual void writeInt16(const int32_t& value) = 0;
  virtual void writeUint32(const uint32_t& value) = 0;
  virtual void writeStringBytes(const FLString& text) = 0;
  virtual void writeString(const FLString& text) = 0;
};

// Reads at the position and moves it; multi-byte values little-endian.
class FLIDataInput_decl {
public:
  virtual ~FLIDataInput_decl() = default;
  virtual uint32_t bytesAvailable() = 0;
  virtual bool readBool() = 0;
  virtual int32_t readInt8() = 0;
  virtual void readBytes(fl_shared_ptr<FLByteArray_impl> target, const uint32_t& offset, const uint32_t& length) = 0;
  virtual void readBytes(fl_shared_ptr<FLByteArray_impl> target, const uint32_t& offset) = 0;
  virtual void readBytes(fl_shared_ptr<FLByteArray_impl> target) = 0;
  virtual FLNumber readFloat64() = 0;
  virtual FLNumber readFloat32() = 0;
  virtual int32_t readInt32() = 0;
  virtual int32_t readInt16() = 0;
  virtual uint32_t readUint8() = 0;
  virtual uint32_t readUint32() = 0;
  virtual uint32_t readUint16() = 0;
  virtual FLString readString() = 0;
  virtual FLString readStringBytes(const uint32_t& length) = 0;
};

// A growable array of bytes with one position, read and written through the data interfaces. The
// fixed-size reads and every write pass through the stream over `StreamBuff`; text reads copy
// straight out of the bytes. Errors are thrown as FLString values:
//   "FLByteArray_impl::StreamBuff::getPos error"    the read and the write position differ
//   "FLByteArray_impl::StreamBuff::overflow  error"  the length would pass 2^32 - 1
//   "FLByteArray_impl::StreamBuff::read error"      a fixed-size read finds too few bytes (it
//                                                    consumes nothing)
// One thread at a time.
class FLByteArray_impl : public FLBaseForShared_impl,
                         public FLIDataInput2_decl,
                         public FLIDataOutput2_decl,
                         public FLIDataOutput_decl,
                         public FLIDataInput_decl,
                         public std::basic_iostream<char> {
public:
  class StreamBuff : public std::basic_streambuf<char> {
  public:
    StreamBuff();
    ~StreamBuff() override;

    // The position, after checking that both sides agree.
    uint32_t position() const;
    uint32_t length() const { return static_cast<uint32_t>(buffer->size()); }
    // Resizes to n bytes (new ones 0) and keeps the position inside.
    void resize(uint32_t n);
    // Makes room for n bytes without changing the length or the position.
    void reserve(uint32_t n);
    // Moves both sides to `offset` (kept inside the bytes).
    void setPosition(uint32_t offset);
    // Moves the position by d, stopping at 0 and at the length.
    void advance(int32_t d);
    // Moves the put side to the get side, or the get side to the put side.
    void putToGet() { movePut(readPosition()); }
    void getToPut() { moveGet(writePosition()); }
    const char* data() const { return buffer->data(); }

    fl_shared_ptr<FLVector_impl<char>> buffer;

  protected:
    int_type overflow(int_type ch) override;

  private:
    uint32_t readPosition() const { return static_cast<uint32_t>(gptr() - eback()); }
    uint32_t writePosition() const { return static_cast<uint32_t>(pptr() - pbase()); }
    void span(uint32_t at);
    void moveGet(uint32_t at);
    void movePut(uint32_t at);
  };

  FLByteArray_impl();
  ~FLByteArray_impl() override;

  uint32_t length() const { return streamBuff_.length(); }
  uint32_t position() const { return streamBuff_.position(); }
  void writeRaw(const void* data, uint32_t count);
  // Room for n bytes in all, so writes up to that length do not move the bytes again.
  void reserve(uint32_t n) { streamBuff_.reserve(n); }
  void setPosition(const int32_t& offset);
  // The bytes in place, length() of them.
  const char* data() const { return streamBuff_.data(); }

  // The whole content as text (a leading byte-order mark skipped); the position does not move.
  FLString toString() const override;

  uint32_t bytesAvailable() override;
  bool readBool() override;
  int32_t readInt8() override;
  void readBytes(fl_shared_ptr<FLByteArray_impl> target, const uint32_t& offset, const uint32_t& length) override;
  void readBytes(fl_shared_ptr<FLByteArray_impl> target, const uint32_t& offset) override;
  void readBytes(fl_shared_ptr<FLByteArray_impl> target) override;
  FLNumber readFloat64() override;
  FLNumber readFloat32() override;
  int32_t readInt32() override;
  int32_t readInt16() override;
  uint32_t readUint8() override;
  uint32_t readUint32() override;
  uint32_t readUint16() override;
  FLString readString() override;
  FLString readStringBytes(const uint32_t& length) override;

  void writeBool(const bool& value) override;
  void writeInt8(const int32_t& value) override;
  void writeBytes(fl_shared_ptr<FLByteArray_impl> source, const uint32_t& offset, const uint32_t& length) override;
  void writeBytes(fl_shared_ptr<FLByteArray_impl> source, const uint32_t& offset) override;
  void writeBytes(fl_shared_ptr<FLByteArray_impl> source) override;
  void writeFloat64(const FLNumber& value) override;
  void writeFloat32(const FLNumber& value) override;
  void writeInt32(const int32_t& value) override;
  void writeInt16(const int32_t& value) override;
  void writeUint32(const uint32_t& value) override;
  void writeStringBytes(const FLString& text) override;
  void writeString(const FLString& text) override;

private:
  // Reads n bytes at the position into `out` through the stream.
  void readFixed(void* out, uint32_t n);
  template <class T>
  void writeLittleEndian(T value);

  StreamBuff streamBuff_;
};

// An empty array: length 0, position 0.
fl_shared_ptr<FLByteArray_impl> fl_make_byte_array();

}  // namespace brisk::fl::flash::utils
