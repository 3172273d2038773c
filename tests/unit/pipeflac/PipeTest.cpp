#include "platform/Pipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A pipe name no other test (or test run) uses at the same time.
std::string UniqueName(const char *tag) {
  static std::atomic<int> counter{0};
  return std::string("\\\\.\\pipe\\SnTest-") + tag + "-" + std::to_string(getpid()) + "-" +
         std::to_string(counter++);
}

// The socket address of `address` (as SnPipeAddress makes it), for tests that
// play a peer of another user.
socklen_t RawAddress(const std::string &address, sockaddr_un &addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, address.data(), address.size());
  return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + address.size());
}

constexpr uid_t otherUser = 65534; // nobody

} // namespace

TEST(PipeAddress, NamesFoldToOneAddressPerUserAndRemoteNamesAreRefused) {
  std::string a, b, c, d;
  ASSERT_TRUE(SnPipeAddress("\\\\.\\pipe\\Mix.Left", a));
  ASSERT_TRUE(SnPipeAddress("mix.left", b));
  ASSERT_TRUE(SnPipeAddress("\\\\.\\PIPE\\MIX.LEFT", c));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_NE(a.find("/" + std::to_string(getuid()) + "/"), std::string::npos);
  ASSERT_TRUE(SnPipeAddress("mix.right", d));
  EXPECT_NE(a, d);

  struct {
    const char *name;
    bool accepted;
  } cases[] = {
      {"\\\\server\\pipe\\x", false}, // another machine
      {"\\\\.\\COM1", false},         // another kind of device
      {"\\\\.\\pipe\\", false},       // nothing after the prefix
      {"", false},
      {"a\\b", true}, // a backslash inside a name is part of the name
      {"\\\\.\\pipe\\sub\\name", true},
  };
  for (const auto &k : cases) {
    std::string address;
    EXPECT_EQ(SnPipeAddress(k.name, address), k.accepted) << k.name;
  }
  std::string address;
  EXPECT_TRUE(SnPipeAddress(std::string(60, 'x'), address));
  EXPECT_FALSE(SnPipeAddress(std::string(200, 'x'), address)) << "longer than a socket address";
}

// A stop request as the run's handler makes it: the flag is set, then the
// signal breaks the waiting thread's system call (no SA_RESTART).
volatile std::sig_atomic_t stopFlag = 0;
void NoteSignal(int) {}

// Runs `wait` on this thread while another thread sets the stop flag and
// signals this one until the wait has ended. Returns what `wait` returned.
template <class F> bool StoppedWait(F wait) {
  struct sigaction action {}, old {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, &old);
  stopFlag = 0;
  std::atomic<bool> done{false};
  const pthread_t waiter = pthread_self();
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stopFlag = 1;
    while (!done.load()) {
      pthread_kill(waiter, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const bool result = wait();
  done = true;
  stopper.join();
  sigaction(SIGUSR1, &old, nullptr);
  return result;
}

// A writer whose reader never comes waits in Accept until a stop request.
TEST(Pipe, AStopRequestEndsTheWritersWaitForItsReader) {
  const std::string name = UniqueName("noreader");
  TPipe writer;
  ASSERT_TRUE(writer.Create(name));
  EXPECT_FALSE(StoppedWait([&] { return writer.Accept(&stopFlag); }));
  EXPECT_EQ(errno, EINTR);
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_FALSE(SnPipeServed(name)) << "the name is given up";
}

// A reader behind a full queue of readers that the writer has not taken
// yet waits in Connect until a stop request.
TEST(Pipe, AStopRequestEndsTheReadersWaitOnAFullPipe) {
  const std::string name = UniqueName("busy");
  TPipe writer;
  ASSERT_TRUE(writer.Create(name));
  std::string address;
  ASSERT_TRUE(SnPipeAddress(name, address));
  sockaddr_un addr;
  const socklen_t len = RawAddress(address, addr);
  // Fill the queue with connections that do not wait.
  std::vector<int> queued;
  for (int i = 0; i < 64; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), len) != 0) {
      close(fd);
      break;
    }
    queued.push_back(fd);
  }
  ASSERT_LT(queued.size(), 64u) << "the queue never filled";
  TPipe reader;
  EXPECT_FALSE(StoppedWait([&] { return reader.Connect(name, &stopFlag); }));
  EXPECT_FALSE(reader.IsOpen());
  for (int fd : queued) close(fd);
}

TEST(Pipe, ReaderWithoutWriterFailsAtOnce) {
  TPipe reader;
  EXPECT_FALSE(reader.Connect(UniqueName("nowriter")));
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_FALSE(reader.Connect("\\\\server\\pipe\\x"));
}

TEST(Pipe, DataCrossesAndTheReaderSeesTheEndWhenTheWriterCloses) {
  std::string name = UniqueName("data");
  TPipe writer;
  ASSERT_TRUE(writer.Create(name));
  std::vector<unsigned char> sent(3 * 1024 * 1024 + 17); // larger than any socket buffer
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = (unsigned char)(i * 7 + i / 251);

  std::vector<unsigned char> got(sent.size() + 100);
  size_t received = 0;
  std::thread reader([&] {
    TPipe r;
    // The name differs only in case: the same pipe.
    std::string upper = name;
    for (char &c : upper) c = char(std::toupper((unsigned char)c));
    ASSERT_TRUE(r.Connect(upper));
    received = r.Read(got.data(), got.size());
  });
  ASSERT_TRUE(writer.Accept());
  EXPECT_TRUE(writer.Write(sent.data(), sent.size()));
  writer.Close();
  reader.join();
  ASSERT_EQ(received, sent.size());
  EXPECT_TRUE(std::equal(sent.begin(), sent.end(), got.begin()));
}

TEST(Pipe, ServedCheckDoesNotTakeTheWritersReader) {
  std::string name = UniqueName("served");
  EXPECT_FALSE(SnPipeServed(name));
  TPipe writer;
  ASSERT_TRUE(writer.Create(name));
  EXPECT_TRUE(SnPipeServed(name));
  EXPECT_TRUE(SnPipeServed(name)); // asking twice leaves the writer waiting

  TPipe second;
  EXPECT_FALSE(second.Create(name)) << "one writer per name";

  std::thread reader([&] {
    TPipe r;
    ASSERT_TRUE(r.Connect(name));
    char byte = 0;
    EXPECT_EQ(r.Read(&byte, 1), 1u);
    EXPECT_EQ(byte, 'x');
  });
  ASSERT_TRUE(writer.Accept());
  EXPECT_TRUE(writer.Write("x", 1));
  reader.join();

  // Once its reader came, the writer gives up the name: a second reader
  // fails at once, and a new writer may take the name.
  EXPECT_FALSE(SnPipeServed(name));
  TPipe late;
  EXPECT_FALSE(late.Connect(name));
}

// Tools ask whether a name is taken while others start writing on it; the
// question must never make a starting writer fail.
TEST(Pipe, ServedCheckNeverKeepsAWriterFromStarting) {
  std::string name = UniqueName("race");
  std::atomic<bool> stop{false};
  std::thread asker([&] {
    while (!stop) SnPipeServed(name);
  });
  int created = 0;
  for (int i = 0; i < 300; ++i) {
    TPipe writer;
    created += writer.Create(name);
  }
  stop = true;
  asker.join();
  EXPECT_EQ(created, 300);
}

TEST(Pipe, WriterSeesAWriteErrorWhenTheReaderIsGone) {
  std::string name = UniqueName("gone");
  TPipe writer;
  ASSERT_TRUE(writer.Create(name));
  std::thread reader([&] {
    TPipe r;
    ASSERT_TRUE(r.Connect(name));
  }); // closes at once
  ASSERT_TRUE(writer.Accept());
  reader.join();
  std::vector<char> block(1 << 20, 0);
  bool ok = true;
  for (int i = 0; i < 8 && ok; ++i) ok = writer.Write(block.data(), block.size());
  EXPECT_FALSE(ok);
  EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET) << std::strerror(errno);
}

// A process of another user can reach the abstract socket (the namespace
// has no permissions); both ends must turn it away.
TEST(Pipe, PeersOfAnotherUserAreRefusedOnBothEnds) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to play another user";
  std::string name = UniqueName("user");
  std::string address;
  ASSERT_TRUE(SnPipeAddress(name, address));

  // Writer side: a stranger connects first; the writer must keep waiting and
  // take the real reader that comes after.
  TPipe writer;
  ASSERT_TRUE(writer.Create(name));
  bool accepted = false;
  std::thread serve([&] {
    accepted = writer.Accept();
    if (accepted) {
      EXPECT_TRUE(writer.Write("y", 1));
    }
    writer.Close();
  });
  pid_t stranger = fork();
  if (stranger == 0) {
    if (setuid(otherUser) != 0) _exit(2);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr;
    socklen_t len = RawAddress(address, addr);
    if (connect(s, reinterpret_cast<sockaddr *>(&addr), len) != 0) _exit(3);
    char byte;
    // The writer must close this connection without sending anything.
    _exit(recv(s, &byte, 1, 0) == 0 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(stranger, &status, 0), stranger);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the stranger was not turned away";

  TPipe r;
  ASSERT_TRUE(r.Connect(name));
  char byte = 0;
  EXPECT_EQ(r.Read(&byte, 1), 1u);
  EXPECT_EQ(byte, 'y');
  serve.join();
  EXPECT_TRUE(accepted);
  r.Close();

  // Reader side: a stranger holds our name; the reader must refuse it.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t squatter = fork();
  if (squatter == 0) {
    close(ready[0]);
    if (setuid(otherUser) != 0) _exit(2);
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr;
    socklen_t len = RawAddress(address, addr);
    if (bind(s, reinterpret_cast<sockaddr *>(&addr), len) != 0 || listen(s, 1) != 0) _exit(3);
    if (write(ready[1], "r", 1) != 1) _exit(4);
    int c = accept(s, nullptr, nullptr);
    if (c >= 0) {
      char byte;
      (void)!recv(c, &byte, 1, 0); // wait until the reader hangs up
    }
    _exit(0);
  }
  close(ready[1]);
  char go;
  ASSERT_EQ(read(ready[0], &go, 1), 1);
  close(ready[0]);
  TPipe victim;
  EXPECT_FALSE(victim.Connect(name));
  EXPECT_EQ(errno, EACCES);
  ASSERT_EQ(waitpid(squatter, &status, 0), squatter);
}
