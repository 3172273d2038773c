// Checks of the named streams before anything is opened.

#include "FrameTestSupport.h"

#include "platform/Pipe.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Validate : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(chdir(home.path.c_str()), 0);
    home.Write("in.wav", "RIFF");
    home.Write("exists.wav", "RIFF");
  }
  void TearDown() override { EXPECT_EQ(chdir("/"), 0); }

  // Parses, assigns and validates; returns the one message or "" when valid.
  std::string Check(std::initializer_list<std::string> args, uint16_t topology = tpOneToOne) {
    TTestApp app(255, 255, topology);
    EXPECT_EQ(app.ParseAndAssign(args), 0);
    int rc = app.ValidateStreams();
    if (rc == 0) {
      EXPECT_TRUE(app.errors.empty());
      return "";
    }
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(app.errors.size(), 1u);
    EXPECT_EQ(app.errors.back().code, 100);
    return app.LastError();
  }

  TTempHome home;
};

}  // namespace

TEST_F(Validate, Messages) {
  struct Case {
    std::initializer_list<std::string> args;
    const char *message;
  };
  const Case cases[] = {
      {{}, "Input file is missing!"},
      {{"-o", "out.wav"}, "Input file is missing!"},
      {{"", "out.wav"}, "Input file is missing!"},
      {{"in.wav"}, "Output file is missing!"},
      {{"in.wav", ""}, "Output file is missing!"},
      {{"in.wav", "out.wav"}, ""},
      {{"in.wav", "exists.wav"}, "Output file already exists!"},
      {{"in.wav", "exists.wav", "-overwrite"}, ""},
      {{"-overwrite", "in.wav", "in.wav"}, "Cannot convert file to itself!"},
      {{"-overwrite", "in.wav", "IN.WAV"}, ""},  // two files: case is not folded
      {{"-i:raw", "in.wav", "-o:tab", "in.wav"}, "Cannot convert file to itself!"},
      {{"-i:pipe", "p", "-o:pipe", "P"}, "Cannot convert file to itself!"},
      {{"-i:dev", "1", "-o:dev", "1"}, ""},  // one duplex stream
      {{"-stdin", "-stdout"}, ""},
      {{"in.wav", "-null"}, ""},
      {{"-i:dev", "1", "-null"}, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Check(c.args), c.message) << (c.args.size() ? *c.args.begin() : "(none)");
}

TEST_F(Validate, SeveralStreams) {
  struct Case {
    uint16_t topology;
    std::initializer_list<std::string> args;
    const char *message;
  };
  const Case cases[] = {
      {tpManyToOne, {"in.wav", "in.wav", "out.wav"}, ""},  // a file may be read twice
      {tpManyToOne, {"-i:pipe", "p", "-i:pipe", "p", "out.wav"},
       "Cannot read from identical pipes/devices!"},
      {tpManyToOne, {"-i:dev", "2", "-i:dev", "2", "out.wav"},
       "Cannot read from identical pipes/devices!"},
      {tpManyToOne, {"-stdin", "-stdin", "out.wav"}, "Cannot read from identical pipes/devices!"},
      {tpOneToMany, {"in.wav", "a.wav", "A.wav"}, ""},
      {tpOneToMany, {"in.wav", "a.wav", "a.wav"}, "Cannot write to identical files/pipes/devices!"},
      {tpOneToMany, {"in.wav", "a.wav", "./a.wav"}, "Cannot write to identical files/pipes/devices!"},
      {tpOneToMany, {"in.wav", "-o:dev", "1", "-o:dev", "1"},
       "Cannot write to identical files/pipes/devices!"},
      {tpOneToMany, {"in.wav", "-null", "-null"}, ""},
      {tpOneToMany, {"in.wav", "a.wav", "b.wav"}, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(Check(c.args, c.topology), c.message);
}

TEST_F(Validate, SameFileUnderAnotherName) {
  // Another spelling, a symbolic link or a hard link to the input must never
  // be opened for writing, even with "-overwrite".
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(symlink("in.wav", "link.wav"), 0);
  ASSERT_EQ(link("in.wav", "hard.wav"), 0);
  for (const char *out : {"./in.wav", "sub/../in.wav", "link.wav", "hard.wav"}) {
    EXPECT_EQ(Check({"-overwrite", "in.wav", out}), "Cannot convert file to itself!") << out;
    EXPECT_EQ(Check({"-overwrite", out, "in.wav"}), "Cannot convert file to itself!") << out;
  }
  EXPECT_EQ(Check({"-overwrite", home.File("in.wav"), "in.wav"}), "Cannot convert file to itself!");
  EXPECT_EQ(Check({"-overwrite", "in.wav", "sub/in.wav"}), "");
}

TEST_F(Validate, ExistingOutputCountsEvenWhenUnreadable) {
  home.Write("locked.wav", "RIFF");
  ASSERT_EQ(chmod("locked.wav", 0), 0);
  ASSERT_EQ(symlink("nowhere.wav", "dangling.wav"), 0);
  ASSERT_EQ(mkdir("dir.wav", 0755), 0);
  for (const char *out : {"locked.wav", "dangling.wav", "dir.wav"})
    EXPECT_EQ(Check({"in.wav", out}), "Output file already exists!") << out;
  // A pipe name is no path: "\\.\pipe\x" in the working directory is not it.
  home.Write("\\\\.\\pipe\\x", "");
  EXPECT_EQ(Check({"in.wav", "-o:pipe", "x"}), "");
}

TEST_F(Validate, PipeOutputServedByAnotherWriter) {
  const std::string name = "sn-frame-validate-" + std::to_string(getpid());
  TPipe writer;
  ASSERT_TRUE(writer.Create(name));
  // The refusal's line, and under it the pipe and who holds it.
  const std::string held = "pipe \\\\.\\pipe\\" + name + ": another program already writes to this pipe";
  for (const std::string &given : {name, "\\\\.\\pipe\\" + name}) {
    TTestApp app(255, 255, tpOneToOne);
    ASSERT_EQ(app.ParseAndAssign({"in.wav", "-o:pipe", given}), 0);
    EXPECT_EQ(app.ValidateStreams(), 1);
    ASSERT_EQ(app.errors.size(), 2u) << given;
    EXPECT_EQ(app.errors[0].message, "Output file already exists!");
    EXPECT_EQ(app.errors[1].message, held);
    EXPECT_EQ(app.errors[1].code, 100);
  }
  EXPECT_EQ(Check({"in.wav", "-o:pipe", name, "-overwrite"}), "");
  EXPECT_EQ(Check({"in.wav", "-o:pipe", name + "-other"}), "");
}

TEST_F(Validate, StreamWithoutKind) {
  TTestApp app;
  app.AddImpliedStream(TStreamSpec{});
  app.AssignStreams(tpOneToOne);
  EXPECT_EQ(app.ValidateStreams(), 1);
  EXPECT_EQ(app.LastError(), "File/device/stream is missing!");
  TTestApp out;
  out.AddImpliedStream(TStreamSpec{skWav, sdInput, "in.wav", 0});
  out.AddImpliedStream(TStreamSpec{});
  out.AssignStreams(tpOneToOne);
  EXPECT_EQ(out.ValidateStreams(), 1);
  EXPECT_EQ(out.LastError(), "File/device/stream is missing!");
}

namespace {

// Points this process's descriptor 0 or 1 at another open file while the
// object lives; a test's own output waits in the stream buffer meanwhile.
class TRedirect {
public:
  TRedirect(int fd, int target) : fd(fd), saved(dup(fd)) {
    std::fflush(stdout);
    EXPECT_GE(dup2(target, fd), 0);
  }
  ~TRedirect() {
    std::fflush(stdout);
    dup2(saved, fd);
    close(saved);
  }
  TRedirect(const TRedirect &) = delete;
  TRedirect &operator=(const TRedirect &) = delete;

private:
  int fd, saved;
};

}  // namespace

TEST_F(Validate, StandardStreamsUnderFileNames) {
  // A name that opens the process's own standard output (or input) is that
  // stream: no banner or stream lines go into it, and it is no existing
  // file to protect unless it holds data.
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  {
    TRedirect out(1, p[1]);
    TRedirect in(0, p[0]);
    for (const char *name : {"/dev/stdout", "/proc/self/fd/1"}) {
      TTestApp app;
      ASSERT_EQ(app.ParseAndAssign({"in.wav", "-o:raw", name}), 0);
      EXPECT_TRUE(app.HasStdioOutput()) << name;
      EXPECT_FALSE(app.HasStdioInput()) << name;
      EXPECT_EQ(app.ValidateStreams(), 0) << name << ": " << app.LastError();
    }
    TTestApp reader;
    ASSERT_EQ(reader.ParseAndAssign({"-i:raw", "/dev/stdin", "out.wav"}), 0);
    EXPECT_TRUE(reader.HasStdioInput());
    EXPECT_FALSE(reader.HasStdioOutput());
    // Another pipe or file is not the standard stream.
    TTestApp other;
    ASSERT_EQ(other.ParseAndAssign({"in.wav", "-o:raw", "exists.wav", "-overwrite"}), 0);
    EXPECT_FALSE(other.HasStdioOutput());
  }
  close(p[0]);
  close(p[1]);

  // Standard output sent to a file: empty (">"), the name is free; holding
  // data (">>"), it is protected like any existing file.
  const int fd = open("redirected.raw", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  {
    TRedirect out(1, fd);
    EXPECT_EQ(Check({"in.wav", "-o:raw", "/dev/stdout"}), "");
    EXPECT_EQ(Check({"in.wav", "-o:raw", "redirected.raw"}), "");
    ASSERT_EQ(write(fd, "data", 4), 4);
    EXPECT_EQ(Check({"in.wav", "-o:raw", "/dev/stdout"}), "Output file already exists!");
    EXPECT_EQ(Check({"in.wav", "-o:raw", "/dev/stdout", "-overwrite"}), "");
  }
  close(fd);
  // Without the redirection the file is an ordinary existing output.
  EXPECT_EQ(Check({"in.wav", "-o:raw", "exists.wav"}), "Output file already exists!");
}
