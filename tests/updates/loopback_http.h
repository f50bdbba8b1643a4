// A tiny HTTP/1.0 server on 127.0.0.1 for tests: serves fixed bodies by path,
// answers 404 otherwise, and counts the requests it saw. One connection at a
// time on its own thread; stopped by the destructor.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace quill::testing {

// The constructor is listening before it starts the thread, so url() works as soon as the object
// exists. The test's thread fills `bodies_` through put() while serve() reads it, both under the
// mutex.
class LoopbackHttp {
 public:
  LoopbackHttp() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one at bind; getsockname then reads back
    // which, for url().
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 8);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackHttp() {
    // The shutdown below makes a waiting accept4 fail, which ends serve() and lets the join
    // return.
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void put(const std::string& path, std::string body) {
    std::lock_guard<std::mutex> hold(mutex_);
    bodies_[path] = std::move(body);
  }
  int requests() const { return requests_.load(); }

 private:
  void serve() {
    while (!stopping_) {
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) return;
      std::string request;
      char buf[4096];
      // A request can arrive in pieces, so it is read up to the blank line that ends the headers.
      // A request body is not waited for.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      // Counted before the answer is written, and for a 404 too, so a client holding its answer is
      // already in the count.
      ++requests_;
      std::string path;
      // The path lies between the first two spaces: in "GET /latest.json HTTP/1.0" they are at 3
      // and 16, which gives the 12 characters from 4.
      if (size_t sp = request.find(' '); sp != std::string::npos)
        path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
      std::string body, status = "404 Not Found";
      {
        std::lock_guard<std::mutex> hold(mutex_);
        if (auto it = bodies_.find(path); it != bodies_.end()) {
          body = it->second;
          status = "200 OK";
        }
      }
      std::string head =
          "HTTP/1.0 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
      std::string out = head + body;
      size_t done = 0;
      // A write may take only part of the bytes, so it goes on from where the last one stopped.
      while (done < out.size()) {
        ssize_t n = ::write(c, out.data() + done, out.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      ::close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::map<std::string, std::string> bodies_;
  std::thread thread_;
};

}  // namespace quill::testing
