/*
 * Runs a real nginx on loopback with the deploy site's own configuration, and makes the throwaway
 * certificates it serves. The constructor calls startOnce, which rewrites the site file for the
 * test's ports, names and folders, wraps it in a small nginx.conf and waits for the pid file. A
 * failure is kept in error_ rather than thrown, so callers check ok() first. Once nginx is up, a
 * watchdog process stands by to end it should the test process die. The destructor ends that
 * watchdog before nginx.
 */
#include "cloud/nginx_front.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <utility>

#include "cloud/program_harness.h"
#include "support/watchdog.h"

extern char** environ;

namespace norvane::cloudtest {
namespace {

using namespace std::chrono_literals;

const char kNginx[] = "/usr/sbin/nginx";
const char kOpenssl[] = "/usr/bin/openssl";
// The names the deploy site uses for what a test replaces.
const char kSiteName[] = "cloud.norvane-software.dz";
// These texts must match the site file letter for letter: startOnce fails when one of them is not
// found.
const char kSiteCertificate[] = "/etc/letsencrypt/live/cloud.norvane-software.dz/fullchain.pem";
const char kSiteKey[] = "/etc/letsencrypt/live/cloud.norvane-software.dz/privkey.pem";
// By position: the first entry takes site.instances[0], the second site.instances[1].
const char* const kSiteInstances[] = {"server 127.0.0.1:8081;", "server 127.0.0.1:8082;"};

// Every occurrence of from replaced; false when there was none.
bool replaceAll(std::string& text, const std::string& from, const std::string& to) {
  bool found = false;
  // The search goes on after the inserted text, so a replacement that contains from is not
  // replaced again: "a" to "aa" turns "a" into "aa" and ends. from must not be empty, since an
  // empty text is found at every position and the loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
    found = true;
  }
  return found;
}

// The lines holding what, removed; false when there was none.
bool dropLines(std::string& text, const std::string& what) {
  std::string out;
  bool found = false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // end lies past the newline, so a dropped line takes its line break with it. "a\nb" is read as
    // "a\n", then "b", the last line needing no newline.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(at, end - at);
    if (line.find(what) != std::string::npos) found = true;
    else out += line;
    at = end;
  }
  text = std::move(out);
  return found;
}

// What nginx reads of text: each line up to its '#'.
std::string withoutComments(const std::string& text) {
  std::string out;
  bool comment = false;
  for (char c : text) {
    if (c == '#') comment = true;
    // Cleared before the append below, so the newline that ends a comment is kept and lines stay
    // apart. A '#' inside quotes also counts as a comment's start.
    if (c == '\n') comment = false;
    if (!comment) out += c;
  }
  return out;
}

std::string describe(const testing::ProcessResult& r) {
  return "exit " + std::to_string(r.exitCode) + ": " + r.out + r.err;
}

}  // namespace

// dir must already exist and receives all the files, the authority's key included. On failure
// error is set and the returned paths are empty; on success error is left as it was.
TlsFiles makeCertificate(const std::string& dir, const std::string& host, std::string& error) {
  TlsFiles f{dir + "/authority.pem", dir + "/server.pem", dir + "/server.key"};
  const std::string authorityKey = dir + "/authority.key", request = dir + "/server.csr",
                    extensions = dir + "/server.ext";
  // Written first because the last openssl step reads it. The host goes into subjectAltName
  // because TLS clients match the name there.
  testing::writeFileBytes(extensions, "subjectAltName=DNS:" + host +
                                          "\nbasicConstraints=critical,CA:FALSE\n"
                                          "keyUsage=critical,digitalSignature\n"
                                          "extendedKeyUsage=serverAuth\n");
  // The order matters: the third step signs the second's request with the first's authority.
  // -nodes leaves the keys unencrypted, so openssl asks for no passphrase.
  const std::vector<std::vector<std::string>> steps = {
      {kOpenssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
       "-keyout", authorityKey, "-out", f.authority, "-days", "2", "-subj", "/CN=Norvane test authority",
       "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
      {kOpenssl, "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
       "-keyout", f.key, "-out", request, "-subj", "/CN=" + host},
      {kOpenssl, "x509", "-req", "-in", request, "-CA", f.authority, "-CAkey", authorityKey, "-set_serial",
       "1", "-days", "2", "-extfile", extensions, "-out", f.certificate},
  };
  for (const auto& step : steps) {
    const testing::ProcessResult r = testing::runProcess(step);
    if (r.exitCode != 0) {
      error = "openssl " + step[1] + " failed, " + describe(r);
      return {};
    }
  }
  return f;
}

NginxFront::NginxFront(const Site& site) {
  // Under root the workers are "nobody": they must reach the temporary
  // folders below, and nothing else here is theirs.
  std::error_code ec;
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all |
                                                std::filesystem::perms::group_exec |
                                                std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::replace, ec);
  // nginx does not create the folder of a log file, so logs must be there before it starts.
  std::filesystem::create_directories(dir_.path() / "logs", ec);
  std::filesystem::create_directories(dir_.path() / "acme", ec);
  // A port taken by another process between the choice and nginx's bind:
  // another pair of ports. Nothing else is tried again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (startOnce(site)) break;
    if (error_.find("Address already in use") == std::string::npos) break;
  }
  if (!ok()) return;

  // The watchdog: reads until this process's end closes the pipe, then
  // ends nginx and removes the folder. Nothing else holds the pipe's
  // writing end (close-on-exec).
  const std::string master = testing::readFileBytes(dir_.file("nginx.pid"));
  const std::string pid = master.substr(0, master.find('\n'));
  // The command sends TERM, then checks with kill -0, which signals nothing, up to 100 times 0.1 s
  // apart, about ten seconds. The folder goes last, so that nginx does not lose its files while it
  // is stopping.
  auto watchdog = testing::startWatchdog("kill -TERM " + pid + " 2>/dev/null; i=0; while kill -0 " + pid +
                                         " 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done; rm -rf " +
                                         testing::shellQuoted(dir_.path().string()));
  if (!watchdog) return;
  watchdogPid_ = watchdog->pid;
  watchdogPipe_ = watchdog->pipe;
}

// One attempt with a fresh pair of ports. On false, error_ says why, and the constructor reads
// that text to decide on another attempt.
bool NginxFront::startOnce(const Site& site) {
  tlsPort_ = 0;
  const int tls = freePort();
  int plain = freePort();
  // Two calls may give the same number, so the second port is asked for up to ten more times; a
  // pair still equal is refused below.
  for (int again = 0; again < 10 && plain == tls; ++again) plain = freePort();
  if (tls <= 0 || plain <= 0 || tls == plain) {
    error_ = "no free loopback port";
    return false;
  }
  if (site.instances.size() != std::size(kSiteInstances)) {
    error_ = "the site has two instances";
    return false;
  }
  std::string text = testing::readFileBytes(site.path);
  const std::string folder = dir_.path().string();
  const std::string loopback = "127.0.0.1:";
  // Longest first: the name is part of the certificate's paths.
  const std::vector<std::pair<std::string, std::string>> replaced = {
      {kSiteCertificate, site.tls.certificate},
      {kSiteKey, site.tls.key},
      {kSiteName, site.publicName},
      {"listen 443 ", "listen " + loopback + std::to_string(tls) + " "},
      {"listen 80 ", "listen " + loopback + std::to_string(plain) + " "},
      {"listen 80;", "listen " + loopback + std::to_string(plain) + ";"},
      {kSiteInstances[0], "server " + loopback + std::to_string(site.instances[0]) + ";"},
      {kSiteInstances[1], "server " + loopback + std::to_string(site.instances[1]) + ";"},
      {"/var/log/nginx/", folder + "/logs/"},
      {"/var/www/html", folder + "/acme"},
  };
  for (const auto& [from, to] : replaced) {
    if (!replaceAll(text, from, to)) {
      error_ = site.path + " no longer holds '" + from + "'";
      return false;
    }
  }
  // Loopback only here: no IPv6 twin of each listener.
  if (!dropLines(text, "listen [::]:")) {
    error_ = site.path + " no longer listens on IPv6";
    return false;
  }
  // Refused before nginx runs, so the test's nginx is not pointed at the machine's own files. The
  // search takes these names anywhere in a path, so the temporary folder and the certificates
  // cannot lie under such a folder either.
  for (const char* system : {"/etc/", "/var/", "/run/", "/usr/"}) {
    if (withoutComments(text).find(system) != std::string::npos) {
      error_ = site.path + " names a system path (" + system + ") the test does not replace";
      return false;
    }
  }
  testing::writeFileBytes(dir_.file("site.conf"), text);

  std::string user;
  if (geteuid() == 0) {
    const passwd* pw = getpwnam("nobody");
    // The group is named outright because nginx, given a user alone, looks for a group of the same
    // name, and nobody's group is called differently on some systems.
    const group* gr = pw ? getgrgid(pw->pw_gid) : nullptr;
    if (!pw || !gr) {
      error_ = "running as root, nginx's workers need the 'nobody' user and its group";
      return false;
    }
    user = "user nobody " + std::string(gr->gr_name) + ";\n";
  }
  const std::string tmp = folder + "/tmp/";
  // The site file is included inside http, as it would be on a server. Start errors go to stderr,
  // where err() picks up the "Address already in use" that the constructor looks for.
  testing::writeFileBytes(dir_.file("nginx.conf"),
                          user + "worker_processes 1;\n"
                                 "pid " + folder + "/nginx.pid;\n"
                                 "lock_file " + folder + "/nginx.lock;\n"
                                 "error_log stderr warn;\n"
                                 "events { worker_connections 512; }\n"
                                 "http {\n"
                                 "  client_body_temp_path " + tmp + "body;\n"
                                 "  proxy_temp_path " + tmp + "proxy;\n"
                                 "  fastcgi_temp_path " + tmp + "fastcgi;\n"
                                 "  uwsgi_temp_path " + tmp + "uwsgi;\n"
                                 "  scgi_temp_path " + tmp + "scgi;\n"
                                 "  access_log off;\n"
                                 "  include " + folder + "/site.conf;\n"
                                 "}\n");
  std::error_code ec;
  std::filesystem::create_directories(tmp, ec);
  // A pid file left by an earlier attempt would make started() true before this nginx is ready.
  std::filesystem::remove(dir_.file("nginx.pid"), ec);

  // "daemon off" keeps nginx in the foreground, so the process held here is the master itself and
  // running() and stop() act on it.
  nginx_ = std::make_unique<testing::BackgroundProcess>(
      std::vector<std::string>{kNginx, "-p", folder, "-c", folder + "/nginx.conf", "-g", "daemon off;"},
      testing::EnvChanges{});
  // The pid file is written once every listener is bound and listening.
  auto started = [&] {
    const std::string pid = testing::readFileBytes(dir_.file("nginx.pid"));
    // The closing newline shows that the number is complete; a half-written one is not taken.
    return !pid.empty() && pid.back() == '\n';
  };
  // Also ends when nginx exits, so a refused configuration is reported at once and not after 30
  // seconds.
  testing::eventually([&] { return started() || !nginx_->running(); }, 30s);
  if (!nginx_->running() || !started()) {
    error_ = "nginx did not start: " + nginx_->err();
    // After a timeout nginx may still be alive; it must be gone before another attempt takes its
    // place.
    nginx_->stop(SIGKILL, 5s);
    return false;
  }
  tlsPort_ = tls;
  plainPort_ = plain;
  return true;
}

NginxFront::~NginxFront() {
  // The watchdog first, so that it can never signal a process that took
  // over nginx's number.
  if (watchdogPid_ > 0) {
    // Killed before its pipe is closed, because the closing is what makes it run its command.
    // waitpid then collects it, leaving no zombie.
    kill(watchdogPid_, SIGKILL);
    int status = 0;
    waitpid(watchdogPid_, &status, 0);
  }
  if (watchdogPipe_ >= 0) close(watchdogPipe_);
  if (nginx_ && nginx_->running()) nginx_->stop(SIGTERM, 20s);
}

// The site as nginx was given it, after the replacements.
std::string NginxFront::siteText() const { return testing::readFileBytes(dir_.file("site.conf")); }
std::string NginxFront::accessLog() const { return testing::readFileBytes(dir_.file("logs/norvane-cloud.access.log")); }
// What nginx logs for the site itself; messages from its start are in output().
std::string NginxFront::errorLog() const { return testing::readFileBytes(dir_.file("logs/norvane-cloud.error.log")); }
std::string NginxFront::output() const { return nginx_ ? nginx_->out() + nginx_->err() : std::string(); }

// Gives -1 when no nginx was ever launched. Afterwards the destructor finds it no longer running
// and does not stop it again; the watchdog stays until then.
int NginxFront::stop() { return nginx_ ? nginx_->stop(SIGTERM, 20s) : -1; }

}  // namespace norvane::cloudtest
