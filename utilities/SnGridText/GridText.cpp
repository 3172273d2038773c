/*
 * Turns a text matrix (two sizes, then the real parts, then the imaginary parts) into a ".mtx"
 * file, or writes one of three fixed SQ matrices. ReadTextMatrix parses the whole input into a
 * TMixerMatrix and reports a tm code. TextMatrixError turns that code into a message, and
 * WriteMtxFile writes the matrix. RunGridText chooses the mode from the arguments and reads all
 * input before it creates the output. It removes a regular output file when writing fails.
 */
#include "utilities/SnGridText/GridText.h"

#include "framework/core/Numbers.h"
#include "utilities/common/MixerMatrix.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <strings.h>
#include <sys/stat.h>

namespace {
// Reads the stream to its end in 64 KiB blocks; a read error also just ends the loop, so the
// caller tests ferror afterwards.
std::string ReadAll(FILE *input) {
  std::string text;
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, input)) > 0) text.append(block, n);
  return text;
}

// Copies the listed values to consecutive elements starting at `a`; the caller must have room for
// all of them.
void Fill(double *a, std::initializer_list<double> values) {
  for (double v : values) *a++ = v;
}
}

// The two sizes are read first and checked by MtxSizeAllowed before Resize. Then the real parts
// fill all n elements, followed by the imaginary parts. The first text that does not parse as a
// number stops all reading, and the remaining elements keep what Resize gave them: "2 1 0.5" sets
// only re[0] to 0.5.
int ReadTextMatrix(FILE *input, TMixerMatrix &matrix, int64_t *badLine) {
  std::string text = ReadAll(input);
  if (std::ferror(input)) return tmReadError;
  const char *p = text.c_str();
  const char *end;
  int32_t inputs = SnStrToL(p, &end);
  if (end == p) return tmNoSize;
  p = end;
  int32_t outputs = SnStrToL(p, &end);
  if (end == p) return tmNoSize;
  p = end;
  if (!MtxSizeAllowed(inputs, outputs)) return tmTooLarge;
  matrix.Resize(inputs, outputs);
  int64_t n = matrix.Elements();
  bool more = true;
  // `more` is shared by both passes, so once the real parts run out no imaginary part is read
  // either.
  for (double *a : {matrix.re.get(), matrix.im.get()}) {
    for (int64_t k = 0; more && k < n; ++k) {
      double v = SnStrToD(p, &end);
      if (end == p) {
        more = false;
      } else if (!std::isfinite(v)) {
        // "1e400" reads as infinity: no coefficient, and no file for it.
        if (badLine) *badLine = 1 + std::count(text.c_str(), end, '\n');
        matrix.Clear();
        return tmNotFinite;
      } else {
        a[k] = v;
      }
      p = end;
    }
  }
  return tmOk;
}

// Only tmNotFinite names the input and the line; a code without a message, tmOk included, gives an
// empty string.
std::string TextMatrixError(int code, const char *inputName, int64_t line) {
  switch (code) {
  case tmNoSize: return "***  Cannot read matrix size (two numbers: inputs outputs)!\n";
  case tmTooLarge: return "***  Matrix too large!\n";
  case tmReadError: return "***  File read error!\n";
  case tmNotFinite:
    return SnFormat("***  %s, line %lld: a value that is not a finite number!\n",
                    inputName ? inputName : "(stdin)", static_cast<long long>(line));
  default: return "";
  }
}

// Reads everything before writing anything, so a failed read writes nothing; the message always
// names standard input, since no name is passed.
int ConvertTextMatrix(FILE *input, FILE *output) {
  TMixerMatrix matrix;
  int64_t line = 0;
  int code = ReadTextMatrix(input, matrix, &line);
  if (code != tmOk) {
    std::fputs(TextMatrixError(code, nullptr, line).c_str(), stderr);
    return 1;
  }
  WriteMtxFile(nullptr, matrix, output);
  return 0;
}

// Builds a 4-input, 2-output matrix from fixed real and imaginary parts, then scales all eight
// elements by 1/(√2+1), about 0.414.
int MakeSqEncodeMatrix(FILE *output) {
  const double s = std::sqrt(2.0) * 0.5;
  TMixerMatrix m;
  m.Resize(4, 2);
  Fill(m.re.get(), {1, 0, 0, s, 0, 1, -s, 0});
  Fill(m.im.get(), {0, 0, -s, 0, 0, 0, 0, s});
  const double scale = 1.0 / (std::sqrt(2.0) + 1.0);
  for (int k = 0; k < 8; ++k) {
    m.re[k] *= scale;
    m.im[k] *= scale;
  }
  WriteMtxFile("SQ-encoding matrix", m, output);
  return 0;
}

// The 2-input, 4-output decoder keeps its fixed values unscaled.
int MakeSqDecodeMatrix(FILE *output) {
  const double s = std::sqrt(2.0) * 0.5;
  TMixerMatrix m;
  m.Resize(2, 4);
  Fill(m.re.get(), {1, 0, 0, 1, 0, -s, s, 0});
  Fill(m.im.get(), {0, 0, 0, 0, s, 0, 0, -s});
  WriteMtxFile("SQ-decoding matrix (basic)", m, output);
  return 0;
}

// Same shape as MakeSqDecodeMatrix, with its own fixed values.
int MakeSqDecodeMatrix1040(FILE *output) {
  const double p = std::sqrt(2.0) * 0.286068 * 0.5;
  const double q = std::sqrt(2.0) * 0.713632 * 0.5;
  TMixerMatrix m;
  m.Resize(2, 4);
  Fill(m.re.get(), {0.76814, 0.0750384, 0.0750384, 0.76814, p, -q, q, -p});
  Fill(m.im.get(), {0, 0, 0, 0, q, -p, p, -q});
  WriteMtxFile("SQ-decoding matrix (10-40)", m, output);
  return 0;
}

namespace {
void PrintUsage() {
  std::printf("SnGridText version 1.0 (build: Mar 29 2016) - text to .mtx convertor\n\n");
  std::printf(
      "Usage:  SnGridText  input.txt  [output.mtx]\n"
      "    or  SnGridText  -gen type  [output.mtx]\n"
      "    or  SnGridText  <stdin     >stdout\n"
      "\n"
      "where\n"
      "input is simple text file matrix, e.g.:\n"
      "2  4\n"
      "\n"
      "0.5    0.5\n"
      "0.5   -0.5\n"
      "1.0    0\n"
      "0      1.0\n"
      "\n"
      "1.0    0\n"
      "0     -1.0\n"
      "0      0\n"
      "0      0\n"
      "(trailing zero-coefficients can be omitted)\n"
      "\n"
      "type can be\n"
      "  sqenc           SQ encode matrix\n"
      "  sqdec           SQ decode matrix (basic)\n"
      "  sqdec1040       SQ decode matrix (10-40)\n"
      "\n");
}

// Same device and inode means the same file, whatever the two paths look like; if either stat
// fails, for example for an output not yet created, the files count as different.
bool SameFile(const char *a, const char *b) {
  struct stat sa, sb;
  return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
}

// "-h" or "-help" anywhere prints the usage and exits with 0, even after other arguments.
int RunGridText(int argc, char **argv) {
  if (argc < 2) {
    PrintUsage();
    return 0;
  }
  // Non-null once "-gen" names a known type; an unknown type leaves it null, and the run then
  // treats names[0] as the input.
  int (*generator)(FILE *) = nullptr;
  const char *names[2] = {nullptr, nullptr};
  int named = 0;
  for (int k = 1; k < argc; ++k) {
    const char *arg = argv[k];
    if (strcasecmp(arg, "-h") == 0 || strcasecmp(arg, "-help") == 0) {
      PrintUsage();
      return 0;
    }
    if (strcasecmp(arg, "-gen") == 0) {
      // A "-gen" as the last argument ends argument parsing.
      if (++k >= argc) break;
      const char *type = argv[k];
      if (strcasecmp(type, "sqenc") == 0) generator = MakeSqEncodeMatrix;
      else if (strcasecmp(type, "sqdec") == 0) generator = MakeSqDecodeMatrix;
      else if (strcasecmp(type, "sqdec1040") == 0) generator = MakeSqDecodeMatrix1040;
      continue;
    }
    // Any other option is ignored; only the first two plain names are kept, and later ones are
    // dropped.
    if (arg[0] == '-') continue;
    if (named < 2) names[named++] = arg;
  }

  // With a generator the first name is the output; otherwise the first is the input and the second
  // the output, which is standard output when absent.
  const char *inputName = generator ? nullptr : names[0];
  const char *outputName = generator ? names[0] : names[1];
  FILE *input = nullptr;
  if (!generator) {
    if (!inputName) {
      std::fputs("***  Missing input!\n", stderr);
      return 1;
    }
    input = std::fopen(inputName, "r");
    if (!input) {
      std::fputs("***  Cannot open input!\n", stderr);
      return 1;
    }
    // Creating the output would empty the input before it is read.
    if (outputName && SameFile(inputName, outputName)) {
      std::fclose(input);
      std::fputs("***  Cannot convert file to itself!\n", stderr);
      return 1;
    }
  }
  // The whole input is read before the output is created, so an input that
  // is no matrix leaves no empty ".mtx" behind.
  TMixerMatrix matrix;
  // ReadTextMatrix reads the whole input, and the input is closed before the output is opened.
  if (!generator) {
    int64_t line = 0;
    int code = ReadTextMatrix(input, matrix, &line);
    std::fclose(input);
    input = nullptr;
    if (code != tmOk) {
      std::fputs(TextMatrixError(code, inputName, line).c_str(), stderr);
      return 1;
    }
  }
  FILE *output = stdout;
  if (outputName) {
    output = std::fopen(outputName, "w");
    if (!output) {
      // errno is saved at once, before later calls can change it, for the message.
      const int error = errno;
      if (input) std::fclose(input);
      std::fprintf(stderr, "***  Cannot open output!\n***  %s: %s\n", outputName,
                   std::strerror(error));
      return 1;
    }
  }
  int result = 0;
  if (generator) result = generator(output);
  else WriteMtxFile(nullptr, matrix, output);
  // Buffered data is flushed before the checks, so a write that fails only on flush is still
  // caught.
  bool written = std::fflush(output) == 0 && !std::ferror(output);
  struct stat st;
  // Only a regular file of ours is taken away; a device named as output
  // (/dev/full) stays what it is.
  bool regular = outputName && ::fstat(fileno(output), &st) == 0 && S_ISREG(st.st_mode);
  // fclose can fail on its own, so its result joins the flush check; standard output is left open.
  if (output != stdout) written = (std::fclose(output) == 0) && written;
  if (!written) {
    // A half-written matrix must not pass for a good one.
    if (regular) std::remove(outputName);
    std::fputs("***  File write error!\n", stderr);
    return 1;
  }
  // On success the generator's return value becomes the exit code; the conversion path gives 0.
  return result;
}
