// The live preview's web server: serves the player page, its assets and a
// stream of updates (Server-Sent Events) on the loopback interface, and
// nothing else. Built on civetweb, with its worker pool started once and no
// document root, so that no request ever reaches a file.
//
// Every request, whatever its method and path, passes the same gate before
// civetweb would answer anything itself: a Host header that is not this
// server's own loopback address and port gets 403 (a page on another site
// that rebinds its name to 127.0.0.1 still sends its own name), a path with
// %00 in it 400, an unknown path 404, and a method other than GET or HEAD
// 405; a CORS preflight (OPTIONS) is one of those. No answer carries an
// Access-Control header. /new-seed, the one request that changes anything,
// is taken only as a POST with the page's own Origin and the token that the
// server put in the page; the update stream, /events, only with that token
// in its query (403 without).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct mg_context;
struct mg_connection;
struct mg_request_info;

class LiveServer {
 public:
  // What the server sends: the page as it is when a browser asks for it,
  // holding `token` for its requests for a new seed.
  using PageMaker = std::function<std::string(std::string_view token)>;
  // Called from a worker thread when the page asks for a new seed.
  using SeedRequest = std::function<void()>;

  LiveServer(PageMaker page, SeedRequest new_seed);
  ~LiveServer();  // stops the server
  LiveServer(const LiveServer&) = delete;
  LiveServer& operator=(const LiveServer&) = delete;

  // Listens on 127.0.0.1:port (0 for a free port). False, with the reason in
  // `error`, when it cannot.
  bool start(uint16_t port, std::string& error);
  uint16_t port() const { return port_; }
  // Stops taking requests, ends every stream and joins the workers.
  void stop();

  // Gives every open stream `event` (one JSON text) as its next update. Never
  // waits for a browser: a stream that has not sent its last update yet gets
  // only the newest one.
  void publish(std::string event);

 private:
  struct Stream;
  static int handle(mg_connection* conn);
  int respond(mg_connection* conn);
  int serve_events(mg_connection* conn);
  bool host_is_ours(const char* host) const;
  bool from_our_page(mg_connection* conn) const;
  bool has_our_token(const mg_request_info* request) const;

  PageMaker page_;
  SeedRequest new_seed_;
  mg_context* context_ = nullptr;
  uint16_t port_ = 0;
  std::string token_;  // drawn at start, known only to the page

  std::mutex mutex_;  // guards the fields below
  std::vector<std::shared_ptr<Stream>> streams_;
  std::string latest_;  // the last published event, for streams that open later
  uint64_t version_ = 0;
  bool stopping_ = false;
};
