// The standard-stream line protocol as a reader meets it: the opening line,
// data lines and the closing line, then the frames written out again and
// read back.
//
// Invariants: an accepted opening line describes a format a stream can
// carry; no more frames than data lines; what the writer makes of the
// frames reads back bit for bit, with the same format.

#include <cstring>
#include <vector>

#include "framework/StdStream.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
constexpr size_t kMaxValues = 1 << 12;

size_t DataLines(const uint8_t *data, size_t size) {
  size_t n = 0;
  for (size_t i = 0; i + kStdTagLength <= size; ++i)
    if ((i == 0 || data[i - 1] == '\n') && std::memcmp(data + i, kStdDataTag, kStdTagLength) == 0) ++n;
  return n;
}

bool ReadAll(FILE *in, TStreamFormat &format, std::vector<double> &values) {
  TSTDStream::inputFile = in;
  TSTDStream stream;
  const bool open = stream.OpenRead();
  TSTDStream::inputFile = nullptr;
  if (!open) return false;
  format = stream.Format();
  TSampleVector frame;
  frame.Resize(stream.Channels());
  values.reserve(kMaxValues + stream.Channels());
  // An opening line may announce thousands of channels, and every line
  // then makes a frame that wide: enough of them show the path.
  while (values.size() < kMaxValues && stream.ReadFrame(frame))
    values.insert(values.end(), frame.data, frame.data + frame.count);
  SN_FUZZ_CHECK(stream.framesRead.load() * stream.Channels() == values.size());
  stream.Close();
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *in = FuzzOpenStream(data, size);
  TStreamFormat format;
  std::vector<double> values;
  const bool open = ReadAll(in, format, values);
  std::fclose(in);
  if (!open) return 0;
  SN_FUZZ_CHECK(ValidStreamFormat(format, 8));
  SN_FUZZ_CHECK(values.size() / format.channels <= DataLines(data, size));

  char *text = nullptr;
  size_t length = 0;
  FILE *out = open_memstream(&text, &length);
  TSTDStream::outputFile = out;
  {
    TSTDStream writer;
    SN_FUZZ_CHECK(writer.OpenWrite(format));
    TSampleVector frame;
    frame.Resize(format.channels);
    for (size_t i = 0; i < values.size(); i += format.channels) {
      std::memcpy(frame.data, values.data() + i, format.channels * sizeof(double));
      writer.WriteFrame(frame);
    }
    writer.Close();
    SN_FUZZ_CHECK(!writer.WriteFailed());
  }
  TSTDStream::outputFile = nullptr;
  std::fclose(out);

  FILE *again = FuzzOpenStream(reinterpret_cast<const uint8_t *>(text), length);
  TStreamFormat format2;
  std::vector<double> values2;
  SN_FUZZ_CHECK(ReadAll(again, format2, values2));
  std::fclose(again);
  std::free(text);
  SN_FUZZ_CHECK(format2 == format && values2.size() == values.size());
  SN_FUZZ_CHECK(values.empty() ||
                std::memcmp(values.data(), values2.data(), values.size() * sizeof(double)) == 0);
  return 0;
}
