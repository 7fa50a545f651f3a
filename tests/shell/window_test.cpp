// The desktop program itself on a private X display: the window and the
// page in it, one copy per session, the start-up messages, and a clean
// database after every way the window can close. Screenshots are kept in
// the build folder under shell-screenshots/.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <fstream>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "backup/backup.h"
#include "domain/replace_contents.h"
#include "shell/start_messages.h"
#include "support/x_display.h"
#include "support/find_program.h"
#include "store/machine_key.h"
#include "support/db_helpers.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "domain/open_shop.h"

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
// The top-left part of the page, where the interface and the test page write.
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
    // A focused field's caret would blink: screenshots of a still page must
    // agree.
    std::filesystem::create_directories(home + "/.config/gtk-3.0");
    std::ofstream(home + "/.config/gtk-3.0/settings.ini") << "[Settings]\ngtk-cursor-blink=false\n";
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

// Stands in for the system's default handler of every scheme given: a
// desktop entry registered for them in a private XDG data and config
// folder, whose program appends each address it is handed to a file, one a
// line.
struct HandlerRecorder {
  TempDir root;
  std::string log = root.file("handed-over.txt");

  explicit HandlerRecorder(const std::set<std::string>& schemes) {
    const std::string program = root.file("record");
    testing::writeFileBytes(program, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(root.file("data/applications"));
    std::filesystem::create_directories(root.file("config"));
    std::string types, defaults = "[Default Applications]\n";
    for (const std::string& scheme : schemes) {
      types += "x-scheme-handler/" + scheme + ";";
      defaults += "x-scheme-handler/" + scheme + "=norvane-recorder.desktop\n";
    }
    testing::writeFileBytes(root.file("data/applications/norvane-recorder.desktop"),
                            "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\nExec=" + program +
                                " %u\nMimeType=" + types + "\n");
    testing::writeFileBytes(root.file("config/mimeapps.list"), defaults);
  }

  // The user's own choices come first, so the system's folders (which the
  // toolkit needs for its settings schemas) may stay as they are. A desktop
  // portal would take the addresses past the recorder.
  testing::EnvChanges env() const {
    return {{"XDG_DATA_HOME", root.file("data")},
            {"XDG_CONFIG_HOME", root.file("config")},
            {"GTK_USE_PORTAL", std::nullopt}};
  }

  // What was handed over, sorted: each hand-over is a process of its own,
  // so they may finish in any order.
  std::vector<std::string> addresses() const {
    std::vector<std::string> lines;
    std::istringstream in(testing::readFileBytes(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  }
};

// Serves one page at /page on loopback and keeps what the page posts to
// /report.
class PageServer {
 public:
  explicit PageServer(std::string html) {
    server_.Get("/page", [html = std::move(html)](const httplib::Request&, httplib::Response& res) {
      res.set_content(html, "text/html; charset=utf-8");
    });
    server_.Post("/report", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu_);
      report_ = req.body;
      res.status = 204;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing to a server that is not running yet.
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  std::string pageUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/page"; }
  std::optional<std::string> report() const {
    std::lock_guard lock(mu_);
    return report_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::optional<std::string> report_;
};

std::string joinLines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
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

  // Clicks an empty spot of the page, which takes the focus from the field
  // the page focuses first, and waits until the page is still again.
  bool blurPage() {
    x_.run({"xdotool", "mousemove", "--sync", "400", "400", "click", "1"});
    std::optional<Image> shot;
    return eventually(
        [&] {
          auto previous = std::move(shot);
          shot = x_.screenshot();
          return shot && previous && shot->differing(*previous, kWindow) == 0;
        },
        30s);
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
  // A focused field looks otherwise once its window is raised again.
  ASSERT_TRUE(blurPage());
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
  // What follows must differ only by a menu.
  ASSERT_TRUE(blurPage());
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
  // Right of the icon: the lines of the text's paragraphs (the failure,
  // what happened, that nothing changed, the file, what to do), then the
  // button's label.
  const Rect text{g->x + 80, g->y, g->width - 80, g->height};
  EXPECT_GE(shot->inkBands(text, shot->commonest(*g)).size(), 6u);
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

// Whatever the page asks, the window opens no second one: a new window or
// an address the engine cannot show goes to the system's default handler
// when it is an https, tel, sms or mailto address, and nowhere otherwise.
// The program runs as the shop runs it, with a page of the test's own in
// its window.
TEST_F(Window, ThePageOpensNoSecondWindowAndHandsOnlyAllowedAddressesToTheSystem) {
  ASSERT_TRUE(std::filesystem::exists(NORVANE_FIRST_PAGE_PRELOAD))
      << "the preload library is missing: " << NORVANE_FIRST_PAGE_PRELOAD;
  struct Case {
    const char* how;  // "open": window.open; "new window": a link with target=_blank;
                      // "link": a link in the page; "location": the page sets location.href
    const char* uri;
    bool handedOver;
  };
  // Refused ones first: anything they launched would come before the last
  // of the allowed ones. "location" ends the page's turn.
  const Case cases[] = {
      {"open", "about:blank", false},
      {"open", "", false},
      {"open", "file:///etc/hostname", false},
      {"open", "javascript:void(0)", false},
      {"open", "http://example.invalid/open", false},
      {"new window", "about:blank", false},
      {"new window", "http://example.invalid/link", false},
      {"new window", "whatsapp://send?text=new", false},
      {"link", "whatsapp://send?text=page", false},
      {"open", "https://example.invalid/open", true},
      {"open", "tel:+213551234567", true},
      {"new window", "https://example.invalid/link", true},
      {"new window", "sms:+213551234567", true},
      // The customer messages as the interface links them: the text encoded in full.
      {"new window", "https://wa.me/213551234567?text=Bonjour%20Amine%2C%0A%D8%AC%D8%A7%D9%87%D8%B2%20%28TR-0001%29", true},
      {"new window", "sms:+213551234567?body=Pr%C3%AAt%C2%A0%21%0A7%C2%A0500%20DA", true},
      {"new window", "mailto:desk@example.invalid", true},
      {"link", "tel:+213550000000", true},
      {"location", "mailto:shop@example.invalid", true},
  };
  std::set<std::string> schemes;
  std::vector<std::string> allowed;
  std::string script = "const cases = [\n";
  for (const Case& c : cases) {
    const std::string uri = c.uri;
    if (uri.find(':') != std::string::npos) schemes.insert(uri.substr(0, uri.find(':')));
    if (c.handedOver) allowed.push_back(uri);
    script += std::string("  ['") + c.how + "', '" + uri + "'],\n";
  }
  std::sort(allowed.begin(), allowed.end());
  // One click runs every case; the page then reports which window.open
  // calls gave it a window, and only after that asks to leave.
  script += R"(];
document.addEventListener('click', () => {
  const gotWindow = [];
  for (const [how, uri] of cases) {
    if (how === 'open') {
      if (window.open(uri, '_blank') !== null) gotWindow.push(uri);
    } else if (how !== 'location') {
      const a = document.createElement('a');
      a.href = uri;
      if (how === 'new window') a.target = '_blank';
      document.body.append(a);
      a.click();
      a.remove();
    }
  }
  fetch('/report', { method: 'POST', body: gotWindow.join('\n') }).then(() => {
    for (const [how, uri] of cases) if (how === 'location') location.href = uri;
  });
}, { once: true });
)";
  PageServer server("<!doctype html><html><head><meta charset=\"utf-8\"><title>Page</title></head>"
                    "<body style=\"margin:0;height:100vh;overflow:hidden;font:40px sans-serif\">"
                    "<h1 style=\"margin:0\">Window test page</h1><script>" +
                    script + "</script></body></html>");
  const HandlerRecorder recorder(schemes);

  Session s;
  auto env = s.env(x_.name());
  for (const auto& [k, v] : recorder.env()) env[k] = v;
  env["LD_PRELOAD"] = NORVANE_FIRST_PAGE_PRELOAD;
  env["NORVANE_TEST_FIRST_PAGE"] = server.pageUrl();
  testing::BackgroundProcess p({testing::builtProgram("norvane")}, env);
  ASSERT_FALSE(waitForPage(p).empty());
  const auto page = x_.screenshot();
  ASSERT_TRUE(page);
  const auto before = x_.visibleWindows();
  std::set<std::string> appeared;
  auto noNewWindow = [&] {
    for (const std::string& w : x_.visibleWindows())
      if (std::find(before.begin(), before.end(), w) == before.end()) appeared.insert(w);
    return appeared.empty();
  };

  x_.run({"xdotool", "mousemove", "--sync", "400", "400", "click", "1"});
  std::optional<std::string> report;
  EXPECT_TRUE(eventually(
      [&] {
        noNewWindow();
        report = server.report();
        return report.has_value();
      },
      30s))
      << "awaited the page's report after the click; program's errors:\n"
      << p.err();
  EXPECT_EQ(report.value_or("(none)"), "") << "window.open gave the page a window for these";
  std::vector<std::string> got;
  EXPECT_TRUE(eventually(
      [&] {
        noNewWindow();
        got = recorder.addresses();
        return got == allowed;
      },
      30s))
      << "awaited exactly the allowed addresses at the default handler; it was handed:\n"
      << joinLines(got) << "instead of:\n"
      << joinLines(allowed);
  EXPECT_TRUE(eventually(
      [&] {
        noNewWindow();
        auto shot = x_.screenshot();
        return shot && shot->differing(*page, kWindow) == 0;
      },
      20s))
      << "awaited the test page, unchanged, in the window";
  EXPECT_TRUE(x_.saveScreenshot(screenshotPath("window-test-page")));
  noNewWindow();
  EXPECT_TRUE(appeared.empty()) << "another window appeared: " << (appeared.empty() ? "" : *appeared.begin());
  if (!appeared.empty()) x_.saveScreenshot(screenshotPath("unexpected-window"));

  EXPECT_EQ(p.stop(SIGTERM, 60s), 0) << p.err();
  EXPECT_EQ(recorder.addresses(), allowed) << "after the program ended";
}

// The offer of the newest backup when this PC's key cannot read the
// database: Non (the default, so Enter) changes nothing; Oui moves the
// files aside whole, restores the archive and opens the interface.
TEST_F(Window, TheRestoreOfferChangesNothingOnNoAndRestoresOnYes) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Oui" : "Non");
    Session s;
    writeForeignDatabase(s.db);
    const std::string before = testing::readFileBytes(s.db);
    {
      const std::filesystem::path folder =
          std::filesystem::path(s.home) / "Documents" / "Norvane Software" / "Sauvegardes";
      std::filesystem::create_directories(folder);
      auto other = domain::OpenShop(s.root.file("other.db"), testing::kTestKey);
      ASSERT_TRUE(other) << other.error().text;
      std::vector<domain::Repair> repairs(2);
      for (int i = 0; i < 2; ++i) {
        repairs[i].ID = "r" + std::to_string(i);
        repairs[i].Reference = "REP-000" + std::to_string(i + 1);
        repairs[i].DeviceModel = "Galaxy A52";
        repairs[i].Status = "DEPOSITED";
        repairs[i].CreatedAt = repairs[i].UpdatedAt = "2026-12-01T10:00:00Z";
      }
      ASSERT_TRUE(domain::ReplaceContents(**other, domain::Settings{}, repairs));
      ASSERT_TRUE(backup::writeBackup(**other, (folder / "norvane-2026-12-20.nrvbak").string()));
    }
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
    EXPECT_TRUE(x_.saveScreenshot(screenshotPath(yes ? "restore-offer-yes" : "restore-offer-no")));
    x_.run({"xdotool", "windowfocus", "--sync", dialog});
    if (yes) x_.run({"xdotool", "key", "Tab"});
    x_.run({"xdotool", "key", "Return"});
    const std::string dataFolder = std::filesystem::path(s.db).parent_path().string();
    auto aside = [&] {
      std::vector<std::string> out;
      for (const auto& e : std::filesystem::directory_iterator(dataFolder))
        if (e.path().filename().string().starts_with("norvane-illisible-")) out.push_back(e.path().string());
      return out;
    };
    if (!yes) {
      EXPECT_EQ(p->stop(0, 30s), 0) << p->err();
      EXPECT_EQ(testing::readFileBytes(s.db), before);
      EXPECT_TRUE(aside().empty());
      continue;
    }
    ASSERT_FALSE(waitForPage(*p).empty());
    const auto folders = aside();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(testing::readFileBytes(folders[0] + "/norvane.db"), before);
    EXPECT_EQ(p->stop(SIGTERM, 60s), 0) << p->err();
    EXPECT_EQ(dbtool(s.db, "SELECT count(*) FROM repairs").out, "[2]\n");
  }
}

// A display that is named but cannot be opened: the messages go to
// standard error, and the exit status is still 0.
TEST(WindowWithoutDisplay, MessagesGoToStandardError) {
  if (!NORVANE_WITH_WINDOW) GTEST_SKIP() << "built without the desktop window (NORVANE_WITH_WINDOW=OFF)";
  struct Case {
    const char* name;
    bool foreignDatabase;
    bool archive;  // a backup the program can offer
    std::string err;
  };
  const std::string archive = "norvane-2026-12-20.nrvbak";
  const Case cases[] = {
      {"database from another machine", true, false,
       shell::startFailureMessage(shell::unreadableDatabaseMessage("DB")) + "\n"},
      // No one can say yes without a display: nothing is moved.
      {"database from another machine, with a backup", true, true,
       shell::restoreOfferMessage("DB", archive, 0) + "\n"},
      {"web view cannot start", false, false, std::string(shell::kWebViewMissing) + "\n"},
  };
  for (const Case& c : cases) {
    Session s;
    if (c.foreignDatabase) writeForeignDatabase(s.db);
    if (c.archive) {
      const std::filesystem::path folder = std::filesystem::path(s.home) / "Documents" / "Norvane Software" / "Sauvegardes";
      std::filesystem::create_directories(folder);
      auto empty = domain::OpenShop(s.root.file("other.db"), testing::kTestKey);
      ASSERT_TRUE(empty) << empty.error().text;
      ASSERT_TRUE(backup::writeBackup(**empty, (folder / archive).string()));
    }
    const std::string before = testing::readFileBytes(s.db);
    auto r = testing::runProcess({testing::builtProgram("norvane")}, s.env(testing::unusedDisplayName()));
    EXPECT_EQ(r.exitCode, 0) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    std::string want = c.err;
    if (const auto at = want.find("DB"); at != std::string::npos && c.foreignDatabase) want.replace(at, 2, s.db);
    EXPECT_EQ(r.err, want) << c.name;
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
