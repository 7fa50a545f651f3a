// Debian's nginx in front of norvane-cloud instances, as deploy/ sets it up
// on a server, but run by a test: not as a service, in a folder of its own,
// on loopback ports it picks, with a throw-away certificate.
//
// The site is the deploy site itself with only its ports, paths, public
// name and certificate replaced; each text replaced must be there, so the
// test and the site cannot drift apart, and nothing of the result may name
// a system path. The main configuration around it has one worker (so that
// requests go round the instances in turn), the temporary folders in the
// test's folder, errors to standard error, and, under root, unprivileged
// workers ("nobody"). A watchdog ends nginx and removes the folder when the
// test process dies in any way.
//
// Linux only; needs /usr/sbin/nginx (Debian's nginx) and openssl.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace norvane::cloudtest {

// A throw-away authority and a server certificate it signed.
struct TlsFiles {
  std::string authority;  // the authority's certificate (PEM), to trust
  std::string certificate, key;
};

// Made with the openssl command in dir, for the DNS name host: the files,
// or the reason in error.
TlsFiles makeCertificate(const std::string& dir, const std::string& host, std::string& error);

class NginxFront {
 public:
  struct Site {
    std::string path;        // the deploy site
    std::string publicName;  // in place of the site's own
    std::vector<int> instances;  // the two instances' ports, in the site's order
    TlsFiles tls;
  };
  // Writes the configuration and starts nginx; ok() says whether it serves.
  explicit NginxFront(const Site& site);
  // Ends nginx (SIGTERM) if it still runs, then removes the folder.
  ~NginxFront();
  NginxFront(const NginxFront&) = delete;
  NginxFront& operator=(const NginxFront&) = delete;

  bool ok() const { return tlsPort_ > 0; }
  // Why it does not serve, with nginx's own words.
  const std::string& error() const { return error_; }
  int tlsPort() const { return tlsPort_; }    // the site's 443
  int plainPort() const { return plainPort_; }  // the site's 80
  // The site as nginx read it.
  std::string siteText() const;

  // The logs the site writes, as they are now.
  std::string accessLog() const;
  std::string errorLog() const;
  // What nginx itself printed (errors before and outside the site's log).
  std::string output() const;

  // SIGTERM, then its exit code (-1 when it did not end within 20 s).
  int stop();

 private:
  bool startOnce(const Site& site);

  testing::TempDir dir_;
  std::unique_ptr<testing::BackgroundProcess> nginx_;
  int tlsPort_ = 0, plainPort_ = 0;
  int watchdogPid_ = -1, watchdogPipe_ = -1;
  std::string error_;
};

}  // namespace norvane::cloudtest
