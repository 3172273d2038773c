#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "framework/AudioDevices.h"

namespace {

// Runs `body` with standard error sent to a file and returns what was written.
template <typename F> std::string CaptureStderr(F body) {
  std::fflush(stderr);
  FILE *tmp = std::tmpfile();
  const int saved = dup(2);
  dup2(fileno(tmp), 2);
  body();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  std::rewind(tmp);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, tmp)) > 0) text.append(buf, n);
  std::fclose(tmp);
  return text;
}

} // namespace

TEST(AudioDevices, ListWithoutLibraryReportsTheCode) {
  ASSERT_FALSE(AudioLibraryReady());
  int rc = 0;
  const std::string err = CaptureStderr([&] { rc = ListDevices(stdout); });
  EXPECT_EQ(rc, -10000);
  EXPECT_EQ(err, "ERROR: Pa_CountDevices returned 0xffffd8f0\n"
                 "Error: -10000 - PortAudio not initialized.");
  EXPECT_EQ(GetDeviceName(0), "");
}

// No JACK server of this name exists and the test machine may have no sound
// card: both libraries would complain at length on standard error.
TEST(AudioDevices, InitialisationIsQuietAndStartsNoServer) {
  setenv("JACK_DEFAULT_SERVER", "sonitra_no_such_server", 1);
  unsetenv("JACK_NO_START_SERVER");
  int rc = 1;
  const std::string err = CaptureStderr([&] { rc = AudioLibraryInit(); });
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(err, "");
  EXPECT_STREQ(getenv("JACK_NO_START_SERVER"), "1");
  EXPECT_TRUE(AudioLibraryReady());
  EXPECT_EQ(GetDeviceName(-1), "");
  EXPECT_EQ(GetDeviceName(100000), "");
  AudioLibraryTerminate();
  EXPECT_FALSE(AudioLibraryReady());
  AudioLibraryTerminate(); // one too many does nothing
  EXPECT_FALSE(AudioLibraryReady());
  EXPECT_STREQ(AudioErrorText(-9996), "Invalid device");
}
