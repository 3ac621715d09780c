// A small HTTP server on 127.0.0.1 for tests of the download: it answers one
// connection at a time from a table of routes, each writing its own raw
// response, and keeps every request it saw.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// A request as Read_Request parsed it. The path keeps its query string, and a repeated header
// keeps its last value.
struct Seen_Request {
  std::string method, path, body;
  std::map<std::string, std::string> headers; // names in lower case
};

// An HTTP server on 127.0.0.1 that answers one connection at a time from a
// table of routes; each route writes its own raw response.
struct Test_Server {
  using Route = std::function<void(int fd, const Seen_Request&)>;
  int listen_fd = -1;
  int port = 0;
  // Atomic because the destructor sets it while the server thread reads it.
  std::atomic<bool> stopping{false};
  // The server thread reads this without the lock, so it must not change after construction.
  std::map<std::string, Route> routes;
  // Guards `seen`, which the server thread fills while a test reads it.
  std::mutex lock;
  std::vector<Seen_Request> seen;
  std::thread thread;

  explicit Test_Server(std::map<std::string, Route> table) : routes(std::move(table)) {
    listen_fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listen_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname below tells which.
    address.sin_port = 0;
    bind(listen_fd, (sockaddr*)&address, sizeof address);
    listen(listen_fd, 8);
    socklen_t size = sizeof address;
    getsockname(listen_fd, (sockaddr*)&address, &size);
    port = ntohs(address.sin_port);
    // Started last, once the socket listens and the port is known.
    thread = std::thread([this] { Loop(); });
  }

  // Joins before closing, so Loop never polls a closed descriptor. A request being served is
  // finished first.
  ~Test_Server() {
    stopping = true;
    thread.join();
    close(listen_fd);
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

  // Returns a copy, which the caller can read while more requests come in.
  std::vector<Seen_Request> Seen() {
    std::lock_guard<std::mutex> hold(lock);
    return seen;
  }

  // MSG_NOSIGNAL makes a client that has hung up a false result instead of a SIGPIPE that ends the
  // process. A partial send is false too.
  static bool Send(int fd, const std::string& bytes) {
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
  }

  void Loop() {
    while (!stopping) {
      pollfd p{listen_fd, POLLIN, 0};
      // The 20 ms timeout lets the loop see `stopping` when nobody connects.
      if (poll(&p, 1, 20) <= 0) continue;
      int fd = accept(listen_fd, nullptr, nullptr);
      if (fd < 0) continue;
      Seen_Request request;
      if (Read_Request(fd, &request)) {
        {
          // Recorded before the answer goes out, so a client that has its answer finds its request
          // in Seen(). The lock is released before the route runs, so a slow route does not hold
          // up Seen().
          std::lock_guard<std::mutex> hold(lock);
          seen.push_back(request);
        }
        // The query is left out of the lookup: "/a?x=1" finds the route "/a".
        auto route = routes.find(request.path.substr(0, request.path.find('?')));
        if (route != routes.end())
          route->second(fd, request);
        else
          Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
      }
      // The loop closes the connection, so a route must not.
      shutdown(fd, SHUT_RDWR);
      close(fd);
    }
  }

  static bool Read_Request(int fd, Seen_Request* out) {
    std::string data;
    char buffer[4096];
    size_t end;
    // The head may arrive in several pieces; what follows it in the buffer is the start of the
    // body.
    while ((end = data.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      data.append(buffer, size_t(n));
    }
    std::istringstream head(data.substr(0, end));
    std::string line;
    std::getline(head, line);
    std::istringstream first(line);
    first >> out->method >> out->path;
    while (std::getline(head, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      // Lower case lets the content-length lookup below work however the client spelt it.
      for (char& c : name) c = char(tolower((unsigned char)c));
      out->headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    }
    out->body = data.substr(end + 4);
    size_t length = out->headers.count("content-length") ? std::stoul(out->headers["content-length"]) : 0;
    while (out->body.size() < length) {
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      out->body.append(buffer, size_t(n));
    }
    return true;
  }
};

// The route holds copies of both strings, so it can outlive the arguments.
inline Test_Server::Route Reply(const std::string& body, const std::string& type = "text/plain") {
  return [body, type](int fd, const Seen_Request&) {
    Test_Server::Send(fd, "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  };
}
