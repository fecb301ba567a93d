/*
 * Gives tests a real HTTPS endpoint on 127.0.0.1. The constructor makes a CA, signs a server
 * certificate with it, starts the Python server and reads its port, and each step needs the one
 * before. SSL_CERT_FILE belongs to the whole process, so two instances alive together would
 * overwrite each other's CA.
 */
#pragma once

#include <signal.h>

#include <string>

#include "process.h"
#include "temp_dir.h"

namespace vorlin::testing {

// tests/net/https_server.py on a free port, with a certificate from a throw-away CA that this
// process trusts ($SSL_CERT_FILE) while the server runs.
class LocalHttps {
 public:
  LocalHttps() {
    auto d = dir_.path().string();
    auto sh = [&](const std::string& cmd) { run({"/bin/sh", "-c", "cd " + d + " && " + cmd}, {}); };
    sh("openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=TestCA -keyout ca.key -out "
       "ca.pem 2>/dev/null");
    sh("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout srv.key -out srv.csr "
       "2>/dev/null");
    sh("printf 'subjectAltName=IP:127.0.0.1,DNS:localhost' > ext && openssl x509 -req -in "
       "srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1 -extfile ext -out srv.pem "
       "2>/dev/null");
    server_ = std::make_unique<Process>(
        std::vector<std::string>{"/usr/bin/python3", SOURCE_DIR "/tests/net/https_server.py",
                                 d + "/srv.pem", d + "/srv.key"},
        std::map<std::string, std::string>{});
    // The server's first output line is its port, which url() needs.
    port_ = server_->readLine();
    setenv("SSL_CERT_FILE", (d + "/ca.pem").c_str(), 1);
  }
  ~LocalHttps() {
    unsetenv("SSL_CERT_FILE");
    ::kill(server_->pid(), SIGKILL);
    server_->finish();
  }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + port_ + path; }
  const std::string& port() const { return port_; }
  std::string caFile() const { return (dir_.path() / "ca.pem").string(); }

 private:
  // Declared before server_, so it is destroyed after it.
  TempDir dir_;
  std::unique_ptr<Process> server_;
  std::string port_;
};

}  // namespace vorlin::testing
