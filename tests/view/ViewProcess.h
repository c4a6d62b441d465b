// framesift view run for the tests: started on paths, asked over HTTP as a
// browser or anything else would ask, stopped with Ctrl-C (SIGINT).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli_run.h"

namespace fsxtest::view {

using fsxtest::cli::Json;

// Starts the command-line program's view in a child process, learns its port and token from the
// first line it prints, and then talks plain HTTP to it over loopback sockets. The constructor
// must have read that line before a request can work, because the port, Host header and cookie all
// come from it. Get builds a request and hands it to Raw, which parses the answer into a Reply and
// undoes chunking. GetJson and WaitRead build on Get. Stop, also run by the destructor, interrupts
// the child and reaps it.
struct Reply {
  int status = 0;
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string body;
  bool Has(const std::string& name) const { return headers.count(name) > 0; }
  // Look-ups compare exactly, so the name must be given in lower case. A missing header gives an
  // empty string, as an empty header does; Has tells the two apart.
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

inline std::string Lower(std::string s) {
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which a byte
  // above 127 becomes where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The body of a chunked reply, joined.
inline std::string Unchunk(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t eol = text.find("\r\n", at);
    if (eol == std::string::npos) break;
    // The size is hexadecimal, and stoul stops at the first other character, so a chunk extension
    // after it is ignored. For "5\r\nhello\r\n0\r\n\r\n", eol is 1 and n is 5; "hello" is taken
    // from 3, and the next size line is sought at 3 + 5 + 2 = 10, where the 0 ends the loop.
    const size_t n = std::stoul(text.substr(at, eol - at), nullptr, 16);
    if (n == 0) break;
    out += text.substr(eol + 2, n);
    at = eol + 2 + n + 2;
  }
  return out;
}

class ViewProcess {
 public:
  explicit ViewProcess(const std::vector<std::string>& paths, const std::vector<std::string>& options = {}) {
    int out[2];
    if (pipe(out) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<std::string> args = {fsxtest::cli::CliPath(), "view", "-j", "2"};
      args.insert(args.end(), options.begin(), options.end());
      args.insert(args.end(), paths.begin(), paths.end());
      std::vector<char*> argv;
      // The pointers lead into the strings of args, so args must not change between here and
      // execv.
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only when execv fails. _exit leaves the test process's copied exit handlers and
      // stdio buffers alone, and Stop then reports 127.
      _exit(127);
    }
    // With the parent's write end closed, a child that dies early ends the read below at once
    // instead of letting poll wait out its time.
    close(out[1]);
    // The first line: "framesift view: N files at http://127.0.0.1:PORT/?t=TOKEN".
    std::string line;
    char c;
    // The ten seconds apply to each wait for a byte, not to the whole line. Reading byte by byte
    // stops exactly at the newline.
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0 && read(out[0], &c, 1) == 1) line += c;
    close(out[0]);
    std::smatch m;
    // Without a match m_port stays 0, which is how Running tells that no address came.
    if (std::regex_search(line, m, std::regex(R"(http://([^:/]+):(\d+)/\?t=([0-9a-f]+))"))) {
      m_host = m[1];
      m_port = std::stoi(m[2]);
      m_token = m[3];
    }
    m_line = line;
  }
  ~ViewProcess() { Stop(); }

  bool Running() const { return m_port > 0; }
  int Port() const { return m_port; }
  const std::string& Token() const { return m_token; }
  const std::string& Line() const { return m_line; }
  std::string HostHeader() const { return "127.0.0.1:" + std::to_string(m_port); }
  // The port is part of the name because browsers share cookies between the ports of one host; two
  // views would otherwise overwrite each other's.
  std::string Cookie() const { return "framesift-" + std::to_string(m_port) + "=" + m_token; }

  // Stops it as Ctrl-C does: its exit status (-1 when it died of a signal).
  int Stop() {
    // Makes a second call harmless, such as the destructor's after an explicit Stop: it returns
    // the stored status. It also keeps kill from getting -1, which would signal every process the
    // user may signal.
    if (m_pid <= 0) return m_status;
    kill(m_pid, SIGINT);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_status;
  }

  // Sends the request text as it is; the reply, read to its end.
  Reply Raw(const std::string& request) const {
    Reply r;
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(m_port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connection shows as a Reply with status 0, not as an exception.
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(s);
      return r;
    }
    (void)!write(s, request.data(), request.size());
    std::string text;
    char buffer[65536];
    pollfd p{s, POLLIN, 0};
    // Reads until the server closes or stays silent for 20 seconds, without looking at
    // Content-Length. A request that leaves the connection open therefore costs that whole wait,
    // which is why Get sends "Connection: close".
    while (poll(&p, 1, 20000) > 0) {
      const ssize_t n = read(s, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    close(s);
    const size_t end = text.find("\r\n\r\n");
    if (end == std::string::npos) return r;
    std::istringstream head(text.substr(0, end));
    std::string line;
    std::getline(head, line);
    // The status code starts at index 9, after "HTTP/1.1 ". The line still ends in its carriage
    // return here.
    if (line.size() > 12) r.status = std::atoi(line.c_str() + 9);
    while (std::getline(head, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      r.headers.emplace(Lower(line.substr(0, colon)), value);
    }
    r.body = text.substr(end + 4);
    if (Lower(r.Header("transfer-encoding")) == "chunked") r.body = Unchunk(r.body);
    return r;
  }

  // A request of the page itself (its Host and cookie), with other headers.
  Reply Get(const std::string& target, const std::vector<std::string>& headers = {},
            const std::string& method = "GET") const {
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: " + HostHeader() + "\r\nCookie: " + Cookie() +
                          "\r\nConnection: close\r\n";
    // Extra headers come without a line end and are added after the standard ones, so they don't
    // replace Host or Cookie.
    for (const std::string& h : headers) request += h + "\r\n";
    if (method == "POST") request += "Content-Length: 0\r\n";
    return Raw(request + "\r\n");
  }
  Json GetJson(const std::string& target) const { return Json::parse(Get(target).body); }

  // Waits until every file was read once.
  Json WaitRead() const {
    // 600 rounds with 50 ms pauses give about 30 seconds plus the time of the requests. After that
    // the caller gets a default-made Json, not the last answer.
    for (int i = 0; i < 600; ++i) {
      Json a = GetJson("/api/archive");
      if (a["done"] == a["total"] && a["reading"] == 0) return a;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Json();
  }

 private:
  pid_t m_pid = -1;
  int m_status = -1;
  int m_port = 0;
  std::string m_host, m_token, m_line;
};

}  // namespace fsxtest::view
