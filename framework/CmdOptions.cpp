/*
 * Parses one command-line option against a table of TOption entries. Each entry is built by a
 * static factory that records its kind, a type-erased target pointer and its checks.
 * ParseOptionTable picks the first entry whose names match the argument at the cursor and calls
 * Take. Take either stores a flag value, runs a custom handler, or fetches a value (attached to a
 * '*' name, else the next argument) and hands it to TakeValue. TakeValue parses the value by kind
 * and writes the main target only once every check has passed; otherwise it leaves "<refusal>:
 * <value>" on the cursor.
 */
#include "framework/CmdOptions.h"

#include "framework/core/Numbers.h"

#include <cmath>
#include <cstring>
#include <strings.h>

bool PositiveInteger(int64_t value) { return value > 0; }
bool NonNegativeInteger(int64_t value) { return value >= 0; }
bool AnyInteger(int64_t) { return true; }
bool PositiveReal(double value) { return value > 0.0; }
bool NonNegativeReal(double value) { return value >= 0.0; }
bool AnyReal(double) { return true; }

namespace {

// Converts an amplitude in dB to a linear factor: 20 dB gives 10^(20/20) = 10, and -6 dB gives
// about 0.501.
double FromDecibels(double x) { return std::pow(10.0, x / 20.0); }

constexpr char kInvalidTime[] = "Invalid time";

// True when one of the '|'-separated names matches `arg`; for a name that
// ends in '*', `attached` is set to the rest of the argument (else null).
bool MatchName(const char *names, const char *arg, const char **attached) {
  *attached = nullptr;
  const char *p = names;
  for (;;) {
    const char *bar = std::strchr(p, '|');
    // n is the length of the current name, up to the next '|' or the end of the list; empty names
    // (as in "a||b") match nothing.
    const size_t n = bar ? size_t(bar - p) : std::strlen(p);
    // For the name "-o*", n = 3 and only "-o" is compared. The argument "-OUT.wav" matches, and
    // attached points at "UT.wav".
    if (n > 0 && p[n - 1] == '*') {
      if (strncasecmp(arg, p, n - 1) == 0) {
        *attached = arg + (n - 1);
        return true;
      }
    } else if (n > 0 && std::strlen(arg) == n && strncasecmp(arg, p, n) == 0) {
      return true;
    }
    if (!bar) return false;
    p = bar + 1;
  }
}

}  // namespace

TOption TOption::Real(const char *names, double &target, TRealCheck check, const char *refusal) {
  TOption o(names, Kind::Real);
  o.target = &target;
  o.realCheck = check;
  o.refusal = refusal;
  return o;
}

TOption TOption::Level(const char *names, double &target, TRealCheck check, const char *refusal) {
  TOption o(names, Kind::Level);
  o.target = &target;
  o.realCheck = check;
  o.refusal = refusal;
  return o;
}

TOption TOption::List(const char *names, TSampleVector &target, char separator, bool decibels,
                      const char *refusal) {
  TOption o(names, Kind::List);
  o.refusal = refusal;
  o.target = &target;
  o.separator = separator;
  o.decibels = decibels;
  return o;
}

TOption TOption::Time(const char *names, double &seconds) {
  TOption o(names, Kind::Time);
  o.target = &seconds;
  return o;
}

TOption TOption::Duration(const char *names, double &value, bool &inSamples,
                          const char *refusal) {
  TOption o(names, Kind::Duration);
  o.refusal = refusal;
  o.target = &value;
  o.inSamples = &inSamples;
  return o;
}

TOption TOption::Text(const char *names, std::string &target) {
  TOption o(names, Kind::Text);
  o.target = &target;
  return o;
}

TOption TOption::Text(const char *names, const char *&target) {
  TOption o(names, Kind::CText);
  o.target = &target;
  return o;
}

// The attached remainder is dropped here; Take computes it again.
bool TOption::Matches(const char *arg) const {
  const char *attached;
  return MatchName(names, arg, &attached);
}

void TOption::Take(TOptionCursor &cursor) const {
  const char *attached;
  if (!MatchName(names, cursor.Option(), &attached)) return;
  bool taken;
  if (kind == Kind::Flag) {
    storeInteger(target, flagValue);
    taken = true;
  } else if (kind == Kind::Custom) {
    customCall(customHandler, target, cursor);
    // A handler that leaves a refusal on the cursor counts as not taken, so its Also target stays
    // untouched.
    taken = cursor.Refusal().empty();
  } else {
    // A name that ends in '*' carries its value in the same argument.
    const char *value = attached ? attached : cursor.Next();
    // When the value is missing, Next returns null, so taken stays false and no target changes.
    taken = value && TakeValue(cursor, value);
  }
  if (taken && alsoTarget) alsoStore(alsoTarget, alsoValue);
}

bool TOption::TakeValue(TOptionCursor &cursor, const char *value) const {
  // refuse always returns false, so each case can return it directly.
  auto refuse = [&](const char *shown) {
    cursor.Refuse(std::string(refusal) + ": " + shown);
    return false;
  };
  // A time stops at nothing: "1m30s" is no time, not 1 second; nor is one
  // of hundreds of digits, which no double holds.
  auto wholeTime = [&](const char *text, double &seconds) {
    if (!IsWholeTime(text)) {
      cursor.Refuse(std::string(kInvalidTime) + ": " + text);
      return false;
    }
    seconds = ParseTimeSeconds(text);
    return CheckFinite(cursor, seconds, kInvalidTime, text);
  };
  switch (kind) {
    case Kind::Integer: {
      // Named words are tried first, without regard to case, and still pass through integerCheck.
      for (const TNumberWord &w : words) {
        if (strcasecmp(value, w.word) == 0) {
          if (!integerCheck(w.value)) return refuse(value);
          storeInteger(target, w.value);
          return true;
        }
      }
      int32_t v = 0;
      // On a parse failure or a rejected value the target keeps its old value.
      if (!SnParseWholeLong(value, v) || !integerCheck(v)) return refuse(value);
      storeInteger(target, v);
      return true;
    }
    case Kind::Real:
    case Kind::Level: {
      // Only Level accepts "dB", and the level is then the following argument: "dB -6" stores
      // about 0.501. A trailing "dB" returns false with no refusal.
      bool inDecibels = kind == Kind::Level && strcasecmp(value, "dB") == 0;
      if (inDecibels && !(value = cursor.Next())) return false;
      double v = 0.0;
      if (!SnParseWholeDouble(value, v)) return refuse(value);
      if (inDecibels) v = FromDecibels(v);
      // The finite check runs before realCheck, so "1e400" is refused with the same message as an
      // invalid number.
      if (!CheckFinite(cursor, v, refusal, value)) return false;
      if (!realCheck(v)) return refuse(value);
      *static_cast<double *>(target) = v;
      return true;
    }
    case Kind::List: {
      TSampleVector &list = *static_cast<TSampleVector *>(target);
      const bool inDecibels = decibels && strcasecmp(value, "dB") == 0;
      if (inDecibels && !(value = cursor.Next())) return false;
      // Parsing into a local list means a refused list leaves the previous one intact. For
      // example, "dB 0:6" becomes 1 and about 1.995.
      TSampleVector parsed;
      TSampleVector::ParseList(value, separator, parsed);
      if (inDecibels)
        for (uint32_t k = 0; k < parsed.count; ++k) parsed[k] = FromDecibels(parsed[k]);
      if (!CheckFinite(cursor, parsed, refusal, value)) return false;
      list = parsed;
      return true;
    }
    case Kind::Time: {
      double seconds = 0.0;
      if (!wholeTime(value, seconds)) return false;
      *static_cast<double *>(target) = seconds;
      return true;
    }
    case Kind::Duration: {
      double &duration = *static_cast<double *>(target);
      if (IsSampleUnit(value)) {
        *inSamples = true;
        const char *count = cursor.Next();
        if (!count) return true;
        int32_t frames = 0;
        if (!SnParseWholeLong(count, frames) || frames < 0) return refuse(count);
        duration = frames;
        return true;
      }
      double seconds = 0.0;
      if (!wholeTime(value, seconds)) return false;
      *inSamples = false;
      duration = seconds;
      return true;
    }
    // Take handles Flag and Custom itself, so they reach no store here and return false.
    case Kind::Text:
      *static_cast<std::string *>(target) = value;
      return true;
    case Kind::CText:
      *static_cast<const char **>(target) = value;
      return true;
    case Kind::Flag:
    case Kind::Custom:
      break;
  }
  return false;
}

bool CheckFinite(TOptionCursor &cursor, std::span<const double> values, const char *refusal,
                 const char *shown) {
  // A single non-finite element refuses the whole span.
  for (double v : values) {
    if (!std::isfinite(v)) {
      cursor.Refuse(std::string(refusal) + ": " + shown);
      return false;
    }
  }
  return true;
}

int ParseOptionTable(std::span<const TOption> table, TOptionCursor &cursor) {
  // The first match wins, so table order decides between overlapping names. A return of 1 also
  // covers a refused option; callers must check Refusal.
  for (const TOption &option : table) {
    if (!option.Matches(cursor.Option())) continue;
    option.Take(cursor);
    return 1;
  }
  return 0;
}
