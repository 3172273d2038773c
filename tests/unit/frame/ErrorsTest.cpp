// The error list and how it is printed.

#include "FrameTestSupport.h"
#include "framework/AudioDevices.h"

#include <gtest/gtest.h>

// Eight entries go in and seven lines are expected on stderr, each prefixed "***  ", in the order
// added. The entry with code 0 is skipped. Entries without a message print the text the expected
// string gives for their code.
TEST(ErrorList, PrintsEachEntryInOrder) {
  TTestApp app;
  app.AddError("Unknown parameter: -x", nullptr, 1, 0);
  // A null message is stored as an empty string. File and line keep what was passed, as the checks
  // below confirm.
  app.AddError(nullptr, "StreamCmdApp", 1002, 12);
  app.AddError(nullptr, nullptr, 300, 0);
  app.AddError(nullptr, nullptr, 0, 0);  // not printed
  app.AddError(nullptr, nullptr, 101, 0);
  app.AddError(nullptr, nullptr, 1004, 0);
  app.AddError("Cannot open input!", nullptr, -9996, 0);  // a message wins over the code
  app.AddError(nullptr, nullptr, -9996, 0);
  ASSERT_EQ(app.errors.size(), 8u);
  EXPECT_EQ(app.errors[1].file, "StreamCmdApp");
  EXPECT_EQ(app.errors[1].line, 12);
  EXPECT_EQ(app.errors[2].message, "");

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  app.PrintErrors();
  // Both captures were started before PrintErrors. Stderr is read first, then stdout is checked to
  // be empty.
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The last expected line is built from AudioErrorText(-9996), the code held by the entry without
  // a message.
  EXPECT_EQ(err, std::string("***  Unknown parameter: -x\n"
                             "***  Unsupported WAVE file - invalid number of channels!\n"
                             "***  Unexpected error!\n"
                             "***  Cannot open file!\n"
                             "***  Incorrect WAVE file length.\n"
                             "***  Cannot open input!\n"
                             "***  ") +
                     AudioErrorText(-9996) + "\n");
  // Printing leaves the list as it was.
  EXPECT_EQ(app.errors.size(), 8u);
}
