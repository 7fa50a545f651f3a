// The desktop program itself on a private X display: the window and the
// page in it, one copy per session, the start-up messages, and a clean
// database after every way the window can close. Screenshots are kept in
// the build folder under shell-screenshots/.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "shell/start_messages.h"
#include "shell/x_display.h"
#include "support/find_program.h"
#include "store/machine_key.h"
#include "support/db_helpers.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace norvane {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::Image;
using testing::Rect;
using testing::TempDir;
using testing::XDisplay;

constexpr char kTitle[] = "Norvane Software";
// Where the window opens without a window manager to maximise it: its
// restored size at the top-left corner.
constexpr Rect kWindow{0, 0, 1366, 820};
// The top-left part of the page, where the placeholder page writes.
constexpr Rect kPageTop{0, 0, 600, 200};

std::string screenshotPath(const std::string& name) {
  const std::string dir = std::string(NORVANE_BIN_DIR) + "/shell-screenshots";
  std::filesystem::create_directories(dir);
  return dir + "/" + name + ".png";
}

// The served page is on screen: the top of the window is not one flat colour.
bool showsThePage(const Image& shot) {
  const testing::Rgb background = shot.commonest(kWindow);
  return !shot.inkBands(kPageTop, background).empty();
}

// One user's session: its own data, runtime and profile folders.
struct Session {
  TempDir root;
  std::string programData = root.file("ProgramData");
  std::string home = root.file("home");
  std::string runtime = root.file("run");
  std::string localAppData = root.file("LocalAppData");
  std::string db = root.file("ProgramData/Norvane Software/norvane.db");

  Session() {
    for (const auto& d : {programData, home, runtime, localAppData}) std::filesystem::create_directories(d);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  }

  testing::EnvChanges env(const std::string& display) const {
    testing::EnvChanges e{{"DISPLAY", display},
                          {"WAYLAND_DISPLAY", std::nullopt},
                          {"NORVANE_HEADLESS", std::nullopt},
                          {"ProgramData", programData},
                          {"LOCALAPPDATA", localAppData},
                          {"HOME", home},
                          {"XDG_RUNTIME_DIR", runtime},
                          {"XDG_CONFIG_HOME", std::nullopt},
                          {"XDG_CACHE_HOME", std::nullopt},
                          {"XDG_DATA_HOME", std::nullopt}};
    // The engine's sandbox cannot be set up for root in most containers.
    if (geteuid() == 0) e["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1";
    return e;
  }
};

testing::ProcessResult dbtool(const std::string& db, const std::string& sql) {
  return testing::runProcess(
      {testing::builtProgram("norvane-dbtool"), "--hexkey", store::DBKey(store::MachineFingerprint()), db, sql});
}

// Closed cleanly: the log folded back, nothing left beside the file, and
// the file whole.
void expectClosedCleanly(const std::string& db, const std::string& what) {
  EXPECT_FALSE(std::filesystem::exists(db + "-wal")) << what;
  EXPECT_FALSE(std::filesystem::exists(db + "-shm")) << what;
  auto r = dbtool(db, "PRAGMA integrity_check");
  EXPECT_EQ(r.exitCode, 0) << what << ": " << r.err;
  EXPECT_EQ(r.out, "[\"ok\"]\n") << what;
}

void writeForeignDatabase(const std::string& db) {
  std::filesystem::create_directories(std::filesystem::path(db).parent_path());
  sqlite3* other = testing::openEncrypted(db, testing::kOtherKey, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_NE(other, nullptr);
  sqlite3_exec(other, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

unsigned mode(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NORVANE_WITH_WINDOW) GTEST_SKIP() << "built without the desktop window (NORVANE_WITH_WINDOW=OFF)";
    for (const char* tool : {"xdotool", "import"})
      ASSERT_FALSE(testing::findProgram(tool).empty()) << tool << " is missing (scripts/setup installs it)";
    ASSERT_TRUE(x_.ok()) << x_.error();
  }

  std::unique_ptr<testing::BackgroundProcess> start(const Session& s) {
    return std::make_unique<testing::BackgroundProcess>(std::vector<std::string>{testing::builtProgram("norvane")},
                                                        s.env(x_.name()));
  }

  // Waits for the main window and the page in it; the window's id.
  std::string waitForPage(testing::BackgroundProcess& p) {
    std::string id;
    std::optional<Image> shot;
    const bool shown = eventually(
        [&] {
          auto ids = x_.windowsTitled(kTitle);
          if (ids.size() != 1) return false;
          id = ids[0];
          // The interface animates while it loads and swaps fonts in: the page
          // counts as shown once two screenshots in a row agree.
          auto previous = std::move(shot);
          shot = x_.screenshot();
          return shot && showsThePage(*shot) && previous && shot->differing(*previous, kWindow) == 0;
        },
        90s);
    EXPECT_TRUE(shown) << "no window showing the page; program's errors:\n" << p.err();
    return shown ? id : std::string();
  }

  XDisplay x_;
};

TEST_F(Window, ShowsTheInterfaceAndClosesTheDatabaseHoweverItCloses) {
  // Each way of closing returns the program's exit status.
  using Close = std::function<int(const XDisplay&, const std::string& window, testing::BackgroundProcess&)>;
  struct Case {
    const char* name;
    Close close;
  };
  auto bySignal = [](int sig) -> Close {
    return [sig](const XDisplay&, const std::string&, testing::BackgroundProcess& p) { return p.stop(sig, 60s); };
  };
  const Case cases[] = {
      {"window destroyed",
       [](const XDisplay& x, const std::string& w, testing::BackgroundProcess& p) {
         x.run({"xdotool", "windowclose", w});
         return p.stop(0, 60s);
       }},
      {"stop request (SIGTERM)", bySignal(SIGTERM)},
      {"stop request (SIGINT)", bySignal(SIGINT)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    auto p = start(s);
    const std::string window = waitForPage(*p);
    ASSERT_FALSE(window.empty());
    auto g = x_.geometry(window);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, kWindow.width);
    EXPECT_EQ(g->height, kWindow.height);
    if (&c == &cases[0]) {
      EXPECT_TRUE(x_.saveScreenshot(screenshotPath("window")));
    }
    EXPECT_EQ(p->out(), "") << "the desktop program prints no address";

    EXPECT_EQ(c.close(x_, window, *p), 0) << p->err();
    EXPECT_TRUE(x_.windowsTitled(kTitle).empty());
    expectClosedCleanly(s.db, c.name);

    const std::string profile = s.localAppData + "/Norvane Software/WebView2";
    EXPECT_TRUE(std::filesystem::is_directory(profile));
    EXPECT_EQ(mode(profile), 0700u);
    EXPECT_FALSE(std::filesystem::is_empty(profile)) << "the web view keeps its profile there";
  }
}

TEST_F(Window, ASecondStartBringsTheFirstWindowForwardAndEnds) {
  Session s;
  auto first = start(s);
  const std::string window = waitForPage(*first);
  ASSERT_FALSE(window.empty());
  // The pointer stays off the window: raising a window under it would give
  // the element beneath a hover look the first screenshot did not have.
  x_.run({"xdotool", "mousemove", "--sync", "1590", "990"});
  ASSERT_FALSE(waitForPage(*first).empty()) << "the page did not settle";
  const auto page = x_.screenshot();
  ASSERT_TRUE(page);

  // Another window over ours, as when the user has switched away.
  ASSERT_FALSE(testing::findProgram("xlogo").empty()) << "xlogo is missing (scripts/setup installs x11-apps)";
  testing::BackgroundProcess cover({testing::findProgram("xlogo"), "-geometry", "1366x820+0+0"},
                                   {{"DISPLAY", x_.name()}});
  ASSERT_TRUE(eventually(
      [&] {
        auto shot = x_.screenshot();
        return shot && shot->differing(*page, kPageTop) > 1000;
      },
      20s))
      << "the covering window did not show";

  auto second = testing::runProcess({testing::builtProgram("norvane")}, s.env(x_.name()));
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "") << "a second start shows no message";
  EXPECT_TRUE(first->running());
  EXPECT_EQ(x_.windowsTitled(kTitle).size(), 1u);
  EXPECT_TRUE(eventually(
      [&] {
        auto shot = x_.screenshot();
        return shot && shot->differing(*page, kWindow) == 0;
      },
      20s))
      << "the first window did not come back to the front";
  EXPECT_TRUE(x_.saveScreenshot(screenshotPath("window-brought-forward")));
  cover.stop(SIGTERM, 10s);

  // A headless run skips the guard: servers and tests run beside the window.
  {
    auto env = s.env(x_.name());
    env["NORVANE_HEADLESS"] = "1";
    testing::BackgroundProcess headless({testing::builtProgram("norvane")}, env);
    EXPECT_TRUE(eventually([&] { return headless.out().find('\n') != std::string::npos; }, 30s)) << headless.err();
    EXPECT_EQ(headless.stop(SIGTERM, 30s), 0);
  }

  x_.run({"xdotool", "windowclose", window});
  EXPECT_EQ(first->stop(0, 60s), 0) << first->err();
  expectClosedCleanly(s.db, "after the second start");

  // Once the first copy has ended, a start opens a window again.
  auto again = start(s);
  EXPECT_FALSE(waitForPage(*again).empty());
  EXPECT_EQ(again->stop(SIGTERM, 60s), 0);
}

// WebKitGTK opens its developer tools only from the context menu ("Inspect
// Element"), so without the menu there is no way to them either.
TEST_F(Window, ThePageGetsNoEngineMenu) {
  Session s;
  auto p = start(s);
  const std::string window = waitForPage(*p);
  ASSERT_FALSE(window.empty());
  const auto before = x_.screenshot();
  ASSERT_TRUE(before);

  struct Case {
    const char* name;
    std::string x, y;
  };
  const Case cases[] = {
      {"on the empty page", "400", "400"},
      {"on the heading's text", "60", "35"},
  };
  for (const Case& c : cases) {
    x_.run({"xdotool", "mousemove", "--sync", c.x, c.y, "click", "3"});
    // Nothing may appear: give a menu the time to show.
    const bool changed = eventually(
        [&] {
          auto shot = x_.screenshot();
          return !shot || shot->differing(*before, {0, 0, shot->width, shot->height}) > 0;
        },
        3s);
    EXPECT_FALSE(changed) << c.name;
    if (changed) {
      x_.saveScreenshot(screenshotPath("unexpected-menu"));
      x_.run({"xdotool", "key", "Escape"});
    }
  }
  EXPECT_EQ(p->stop(SIGTERM, 60s), 0);
}

TEST_F(Window, AStartFailureIsShownInADialogAndChangesNothing) {
  Session s;
  writeForeignDatabase(s.db);
  const std::string before = testing::readFileBytes(s.db);
  auto p = start(s);

  std::string dialog;
  ASSERT_TRUE(eventually(
      [&] {
        auto ids = x_.windowsTitled(kTitle);
        if (ids.size() == 1) dialog = ids[0];
        return ids.size() == 1;
      },
      60s))
      << p->err();
  auto g = x_.geometry(dialog);
  ASSERT_TRUE(g);
  EXPECT_LT(g->width, kWindow.width) << "a message box, not the main window";
  EXPECT_LT(g->height, kWindow.height);
  std::optional<Image> shot;
  ASSERT_TRUE(eventually(
      [&] {
        shot = x_.screenshot();
        return shot && shot->reddish(*g) > 100;
      },
      20s))
      << "the dialog shows no error icon";
  // Right of the icon: the two lines of the text, then the button's label.
  const Rect text{g->x + 80, g->y, g->width - 80, g->height};
  EXPECT_EQ(shot->inkBands(text, shot->commonest(*g)).size(), 3u);
  EXPECT_TRUE(x_.saveScreenshot(screenshotPath("start-failure-dialog")));
  EXPECT_TRUE(p->running()) << "the dialog waits for the user";
  EXPECT_EQ(testing::readFileBytes(s.db), before);

  x_.run({"xdotool", "windowfocus", "--sync", dialog});
  x_.run({"xdotool", "key", "Return"});
  EXPECT_EQ(p->stop(0, 30s), 0) << p->err();
  EXPECT_EQ(p->out(), "");
  EXPECT_EQ(testing::readFileBytes(s.db), before);
  EXPECT_FALSE(std::filesystem::exists(s.db + "-wal"));
}

// A display that is named but cannot be opened: the messages go to
// standard error, and the exit status is still 0.
TEST(WindowWithoutDisplay, MessagesGoToStandardError) {
  if (!NORVANE_WITH_WINDOW) GTEST_SKIP() << "built without the desktop window (NORVANE_WITH_WINDOW=OFF)";
  struct Case {
    const char* name;
    bool foreignDatabase;
    std::string err;
  };
  const Case cases[] = {
      {"database from another machine", true, "Impossible de démarrer Norvane Software.\n\nfile is not a database\n"},
      {"web view cannot start", false, std::string(shell::kWebViewMissing) + "\n"},
  };
  for (const Case& c : cases) {
    Session s;
    if (c.foreignDatabase) writeForeignDatabase(s.db);
    const std::string before = testing::readFileBytes(s.db);
    auto r = testing::runProcess({testing::builtProgram("norvane")}, s.env(testing::unusedDisplayName()));
    EXPECT_EQ(r.exitCode, 0) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    if (c.foreignDatabase) {
      EXPECT_EQ(testing::readFileBytes(s.db), before) << c.name;
    } else {
      expectClosedCleanly(s.db, c.name);
    }
  }
}

TEST(ShellRunMode, HeadlessWhenAskedOrWithoutADisplay) {
  XDisplay x;
  ASSERT_TRUE(x.ok()) << x.error();
  struct Case {
    const char* name;
    testing::EnvChanges env;
  };
  const Case cases[] = {
      {"NORVANE_HEADLESS=1 beside a display", {{"NORVANE_HEADLESS", "1"}, {"DISPLAY", x.name()}}},
      {"neither DISPLAY nor WAYLAND_DISPLAY",
       {{"NORVANE_HEADLESS", std::nullopt}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}},
  };
  for (const Case& c : cases) {
    Session s;
    auto env = s.env(x.name());
    for (const auto& [k, v] : c.env) env[k] = v;
    testing::BackgroundProcess p({testing::builtProgram("norvane")}, env);
    ASSERT_TRUE(eventually([&] { return p.out().find('\n') != std::string::npos; }, 30s)) << c.name << p.err();
    EXPECT_TRUE(std::regex_match(p.out(), std::regex(R"(http://127\.0\.0\.1:\d+/\?t=[0-9a-f]{48}\n)"))) << p.out();
    EXPECT_TRUE(x.windowsTitled(kTitle).empty()) << c.name;
    EXPECT_EQ(p.stop(SIGTERM, 30s), 0) << c.name;
    expectClosedCleanly(s.db, c.name);
  }
}

}  // namespace
}  // namespace norvane
