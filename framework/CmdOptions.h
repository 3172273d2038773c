#pragma once
// Command-line options declared as a table. A tool lists its options in
// ParseToolOption, one line each, and hands the table to ParseOptions; the
// frame's general and stream options go through the same table, so every
// option of the suite follows the same rules:
// - names are compared without regard to case; "-nul|-null" gives two names,
//   a name ending in '*' takes every argument that begins with the rest (the
//   remainder of the argument is then the option's value);
// - a value is always the next argument, whatever it looks like; an option
//   whose value is missing (it is the last argument) is taken and changes
//   nothing;
// - a single number must be wholly a number ("48k" and "abc" are refused, not
//   read as 48 or 0), and a value the option's check rejects is refused too:
//   parsing ends with "<refusal>: <value>";
// - keywords ("dB", unit words, named values) and lists keep their forms.
// Each option carries its lines of the usage text (Help), so the tool's
// option block is written from the same table that parses it.
//
//   return {
//       TOption::Integer("-sro", outputSampleRate, NonNegativeInteger, "Invalid sample rate")
//           .Help("-sro output_rate  converted output sample rate"),
//       TOption::List("-compress", levels).Also(compress, true)
//           .Help("-compress list    use compressor"),
//   };

#include "framework/core/SampleVector.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>

// The arguments as an option parser sees them: the option at `index`, its
// values after it. Taking a value moves `index` onto it.
class TOptionCursor {
public:
  TOptionCursor(int argc, char **argv, int &index) : argc(argc), argv(argv), index(index) {}
  TOptionCursor(const TOptionCursor &) = delete;
  TOptionCursor &operator=(const TOptionCursor &) = delete;

  // The option itself.
  const char *Option() const { return argv[index]; }
  // Takes the next argument as a value; null (nothing taken) at the end.
  const char *Next() { return index + 1 < argc ? argv[++index] : nullptr; }
  // The next argument without taking it; null at the end.
  const char *Peek() const { return index + 1 < argc ? argv[index + 1] : nullptr; }
  // Takes the next argument unless it is the next option (begins with '-');
  // null otherwise. For options that take every value up to the next one
  // ("-filter a.dft b.dft").
  const char *NextValue() {
    const char *value = Peek();
    return value && value[0] != '-' ? Next() : nullptr;
  }
  // Ends parsing with this message (code 1) once the option is taken.
  void Refuse(const std::string &message) { refusal = message; }
  const std::string &Refusal() const { return refusal; }

private:
  int argc;
  char **argv;
  int &index;
  std::string refusal;
};

// A word that stands for a number ("F32" for a bit depth of -32).
struct TNumberWord {
  const char *word;
  int32_t value;
};

using TIntegerCheck = bool (*)(int64_t);
using TRealCheck = bool (*)(double);

// Checks for the common ranges.
bool PositiveInteger(int64_t value);
bool NonNegativeInteger(int64_t value);
bool AnyInteger(int64_t value);
bool PositiveReal(double value);
bool NonNegativeReal(double value);
bool AnyReal(double value);

class TOption {
public:
  // No value: target = value.
  template <class T, class V = T>
  static TOption Flag(const char *names, T &target, V value = V(1)) {
    TOption o(names, Kind::Flag);
    o.BindInteger(target);
    o.flagValue = int64_t(value);
    return o;
  }
  // One whole integer (or one of `words`) that `check` accepts; saturated to
  // 32 bits as the Windows runtime's long is.
  template <class T>
  static TOption Integer(const char *names, T &target, TIntegerCheck check, const char *refusal,
                         std::span<const TNumberWord> words = {}) {
    TOption o(names, Kind::Integer);
    o.BindInteger(target);
    o.integerCheck = check;
    o.refusal = refusal;
    o.words = words;
    return o;
  }
  // One whole decimal number that `check` accepts.
  static TOption Real(const char *names, double &target, TRealCheck check, const char *refusal);
  // A linear level, or the word "dB" (any case) followed by a level in dB,
  // stored as 10^(x/20); `check` sees the linear value.
  static TOption Level(const char *names, double &target, TRealCheck check, const char *refusal);
  // A list of numbers ("0.5:2"), parsed by TSampleVector::ParseList and
  // replacing the previous list; with `decibels` the word "dB" may come
  // first, and then the next argument is the list, every element x stored
  // as 10^(x/20). A list with a value that is not finite (such as "1e400")
  // is refused with `refusal` and leaves the previous list.
  static TOption List(const char *names, TSampleVector &target, char separator = ':',
                      bool decibels = false, const char *refusal = "Invalid number list");
  // A time in seconds ("[[[d:]h:]m:]s", ParseTimeSeconds), no unit word;
  // a time too long for a double (hundreds of digits) is refused.
  static TOption Time(const char *names, double &seconds);
  // A time ("[[[d:]h:]m:]s", ParseTimeSeconds) into `value` with `inSamples`
  // false, or a sample-unit word ("smp", "samples", ...) followed by a whole
  // number of frames with `inSamples` true; a count that is not one is
  // refused.
  static TOption Duration(const char *names, double &value, bool &inSamples,
                          const char *refusal);
  // Any text (a file name, a title): kept as it stands.
  static TOption Text(const char *names, std::string &target);
  static TOption Text(const char *names, const char *&target);
  // Anything else: the handler reads its values from the cursor (Next,
  // Peek) and may Refuse; the option counts as taken.
  template <class C>
  static TOption Custom(const char *names, C &context, void (*handler)(C &, TOptionCursor &)) {
    TOption o(names, Kind::Custom);
    o.target = &context;
    // Stored as a plain function pointer and cast back to its own type by
    // the caller below, the one form of the cast the language defines.
    o.customHandler = reinterpret_cast<void (*)()>(handler);
    o.customCall = [](void (*h)(), void *c, TOptionCursor &cursor) {
      reinterpret_cast<void (*)(C &, TOptionCursor &)>(h)(*static_cast<C *>(c), cursor);
    };
    return o;
  }

  // Also sets `other` = value whenever the option took its value(s)
  // ("-compress list" selects the compressor and sets the list).
  template <class T, class V = T>
  TOption &Also(T &other, V value = V(1)) {
    alsoTarget = &other;
    alsoStore = [](void *p, int64_t v) { *static_cast<T *>(p) = static_cast<T>(v); };
    alsoValue = int64_t(value);
    return *this;
  }

  // The option's lines of the usage text, without the blank that indents
  // every option line; lines that continue its explanation follow a '\n'
  // and bring their own blanks. An alias repeats the lines of the option it
  // stands beside, and the text shows them once (OptionLines).
  TOption &Help(std::string lines) {
    help = std::move(lines);
    return *this;
  }
  const std::string &HelpLines() const { return help; }
  // The '|'-separated names as declared.
  const char *Names() const { return names; }

  // True when `arg` is one of the names.
  bool Matches(const char *arg) const;
  // Takes the option at the cursor (its names matched).
  void Take(TOptionCursor &cursor) const;

private:
  enum class Kind { Flag, Integer, Real, Level, List, Time, Duration, Text, CText, Custom };
  TOption(const char *names, Kind kind) : names(names), kind(kind) {}

  template <class T>
  void BindInteger(T &t) {
    target = &t;
    storeInteger = [](void *p, int64_t v) { *static_cast<T *>(p) = static_cast<T>(v); };
  }
  bool TakeValue(TOptionCursor &cursor, const char *value) const;

  const char *names;
  Kind kind;
  void *target = nullptr;
  void (*storeInteger)(void *, int64_t) = nullptr;
  int64_t flagValue = 0;
  TIntegerCheck integerCheck = nullptr;
  TRealCheck realCheck = nullptr;
  const char *refusal = "";
  std::span<const TNumberWord> words;
  char separator = ':';
  bool decibels = false;
  bool *inSamples = nullptr;
  void (*customHandler)() = nullptr;
  void (*customCall)(void (*)(), void *, TOptionCursor &) = nullptr;
  void *alsoTarget = nullptr;
  void (*alsoStore)(void *, int64_t) = nullptr;
  int64_t alsoValue = 0;
  std::string help;
};

// True when every value is finite. A value that is not ("1e400" reads as
// infinity) is no gain, level, time or frequency: the option is refused with
// "<refusal>: <shown>", as an invalid number is.
bool CheckFinite(TOptionCursor &cursor, std::span<const double> values, const char *refusal,
                 const char *shown);
inline bool CheckFinite(TOptionCursor &cursor, const TSampleVector &values, const char *refusal,
                        const char *shown) {
  return CheckFinite(cursor, std::span<const double>(values.data, values.count), refusal, shown);
}
inline bool CheckFinite(TOptionCursor &cursor, double value, const char *refusal, const char *shown) {
  return CheckFinite(cursor, std::span<const double>(&value, 1), refusal, shown);
}

// 1 when the option at the cursor is in the table (taken, values and all),
// else 0. A refusal is left on the cursor.
int ParseOptionTable(std::span<const TOption> table, TOptionCursor &cursor);
