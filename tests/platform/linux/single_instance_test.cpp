// The Linux single-instance pieces, side by side in one process: flock
// locks belong to an open file, so two claims conflict here as they do
// between two processes.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/linux/instance_claim.h"
#include "platform/single_instance.h"
#include "support/temp_dir.h"

namespace norvane::platform::linux_impl {
namespace {

using namespace std::chrono_literals;

// Counts present requests as the listener delivers them.
class Presents {
 public:
  std::function<void()> callback() {
    return [this] {
      std::lock_guard lock(m_);
      ++count_;
      cv_.notify_all();
    };
  }
  // True once at least n requests have arrived (bounded wait).
  bool reach(int n) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, 10s, [&] { return count_ >= n; });
  }
  int count() {
    std::lock_guard lock(m_);
    return count_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int count_ = 0;
};

TEST(SingleInstance, FilesLiveInTheRuntimeFolderElseInTheTemporaryOneWithTheUser) {
  struct Case {
    const char* name;
    std::string runtime, temp;
    InstancePaths want;
  };
  const Case cases[] = {
      {"runtime folder", "/run/user/1000", "/tmp",
       {"/run/user/1000/NorvaneSoftware.SingleInstance.lock", "/run/user/1000/NorvaneSoftware.SingleInstance.sock"}},
      {"temporary folder, shared by users", "", "/var/tmp",
       {"/var/tmp/NorvaneSoftware.SingleInstance-1000.lock", "/var/tmp/NorvaneSoftware.SingleInstance-1000.sock"}},
  };
  for (const Case& c : cases) {
    InstancePaths got = instancePaths(c.runtime, c.temp, 1000);
    EXPECT_EQ(got.lock, c.want.lock) << c.name;
    EXPECT_EQ(got.socket, c.want.socket) << c.name;
  }
}

TEST(SingleInstance, TheFirstClaimHoldsUntilItsDescriptorCloses) {
  testing::TempDir dir;
  const std::string lock = dir.file("x.lock");
  int first = -1, second = -1, third = -1;
  ASSERT_EQ(claimInstance(lock, &first), Claim::First);
  EXPECT_EQ(claimInstance(lock, &second), Claim::Taken);
  EXPECT_EQ(second, -1) << "a refused claim keeps no descriptor";
  close(first);  // as the end of the first process does
  EXPECT_EQ(claimInstance(lock, &third), Claim::First);
  close(third);

  struct stat st {};
  ASSERT_EQ(stat(lock.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SingleInstance, AClaimThatCannotBeCheckedLetsTheProgramStart) {
  testing::TempDir dir;
  int fd = -1;
  EXPECT_EQ(claimInstance(dir.file("missing/x.lock"), &fd), Claim::Unchecked);
  EXPECT_EQ(fd, -1);
}

TEST(SingleInstance, APresentRequestReachesTheListener) {
  testing::TempDir dir;
  const std::string sock = dir.file("x.sock");
  Presents presents;
  auto listener = listenForPresentRequests(sock, presents.callback());
  ASSERT_NE(listener, nullptr);
  EXPECT_TRUE(sendPresentRequest(sock));
  EXPECT_TRUE(presents.reach(1));
  EXPECT_TRUE(sendPresentRequest(sock));
  EXPECT_TRUE(presents.reach(2)) << "every later start brings the window forward again";
}

TEST(SingleInstance, ASocketLeftByACopyThatDiedIsReplaced) {
  testing::TempDir dir;
  const std::string sock = dir.file("x.sock");
  {
    // A bound socket file whose owner is gone: nobody accepts on it.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  }
  EXPECT_FALSE(sendPresentRequest(sock));
  Presents presents;
  auto listener = listenForPresentRequests(sock, presents.callback());
  ASSERT_NE(listener, nullptr);
  EXPECT_TRUE(sendPresentRequest(sock));
  EXPECT_TRUE(presents.reach(1));
}

TEST(SingleInstance, NoListenerMeansNothingHappens) {
  testing::TempDir dir;
  EXPECT_FALSE(sendPresentRequest(dir.file("nobody.sock")));
  EXPECT_FALSE(sendPresentRequest(std::string(200, 'x'))) << "too long for a socket address";
  EXPECT_EQ(listenForPresentRequests(dir.file(std::string(150, 'y')), [] {}), nullptr);
}

TEST(SingleInstance, OtherTrafficOnTheSocketIsNotAPresentRequest) {
  testing::TempDir dir;
  const std::string sock = dir.file("x.sock");
  Presents presents;
  auto listener = listenForPresentRequests(sock, presents.callback());
  ASSERT_NE(listener, nullptr);
  const std::string sends[] = {"", "hello\n", "presen", "PRESENT\n"};
  for (const std::string& bytes : sends) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    if (!bytes.empty()) {
      ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    close(fd);
  }
  // A real request after them is still served, and is the only one counted.
  EXPECT_TRUE(sendPresentRequest(sock));
  EXPECT_TRUE(presents.reach(1));
  EXPECT_EQ(presents.count(), 1);
}

TEST(SingleInstance, StoppingTheListenerRemovesItsSocket) {
  testing::TempDir dir;
  const std::string sock = dir.file("x.sock");
  auto listener = listenForPresentRequests(sock, [] {});
  ASSERT_NE(listener, nullptr);
  listener.reset();
  EXPECT_FALSE(sendPresentRequest(sock));
  struct stat st {};
  EXPECT_NE(stat(sock.c_str(), &st), 0);
}

TEST(SingleInstance, TheWindowsMutexNameIsTheSessionLocalOne) {
  EXPECT_STREQ(kSingleInstanceMutexName, "Local\\NorvaneSoftware.SingleInstance");
  EXPECT_STREQ(kMainWindowTitle, "Norvane Software");
}

}  // namespace
}  // namespace norvane::platform::linux_impl
