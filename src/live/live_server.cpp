#include "live_server.h"

#include <civetweb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string_view>

#include "player_assets.h"

namespace {

// Streams beyond this many push out the oldest: a browser that reloads gets
// its new stream at once, and the one it left ends.
constexpr std::size_t kMaxStreams = 8;
// Workers: one per stream, and a few for the page and its assets. civetweb
// starts them all at once, so the thread count never grows.
constexpr int kWorkers = static_cast<int>(kMaxStreams) + 4;
// A stream with nothing new sends a comment this often, which finds a browser
// that has gone away (the write fails) within a few seconds.
constexpr auto kStreamHeartbeat = std::chrono::seconds(1);

constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// The page's assets by path: all that a request can ask for besides the page
// and the stream.
struct Asset {
  std::string_view path;
  const char* type;
  std::string_view text;
};
constexpr std::array<Asset, 4> kAssets{{
    {"/player.css", "text/css; charset=utf-8", kPlayerStyle},
    {"/player_live.css", "text/css; charset=utf-8", kLiveStyle},
    {"/player.js", "text/javascript; charset=utf-8", kPlayerScript},
    {"/player_live.js", "text/javascript; charset=utf-8", kLivePlayerScript},
}};

const Asset* asset_at(std::string_view path) {
  for (const Asset& asset : kAssets)
    if (asset.path == path) return &asset;
  return nullptr;
}

// A whole response with a body; every answer is one of these, so every one
// carries the same safety headers.
int send(mg_connection* conn, int status, const char* type, std::string_view body,
         const char* extra_name = nullptr, const char* extra_value = nullptr) {
  mg_response_header_start(conn, status);
  mg_response_header_add(conn, "Content-Type", type, -1);
  mg_response_header_add(conn, "Content-Length", std::to_string(body.size()).c_str(), -1);
  mg_response_header_add(conn, "Cache-Control", "no-store", -1);
  mg_response_header_add(conn, "X-Content-Type-Options", "nosniff", -1);
  mg_response_header_add(conn, "Referrer-Policy", "no-referrer", -1);
  if (extra_name) mg_response_header_add(conn, extra_name, extra_value, -1);
  mg_response_header_send(conn);
  if (!body.empty()) mg_write(conn, body.data(), body.size());
  return status;
}

int send_text(mg_connection* conn, int status, std::string_view text) {
  return send(conn, status, "text/plain; charset=utf-8", text);
}

}  // namespace

struct LiveServer::Stream {
  std::condition_variable wake;
  uint64_t sent = 0;  // the version of the last event it sent
  bool ended = false;
};

LiveServer::LiveServer(PageMaker page, SeedRequest new_seed)
    : page_(std::move(page)), new_seed_(std::move(new_seed)) {}

LiveServer::~LiveServer() { stop(); }

bool LiveServer::start(uint16_t port, std::string& error) {
  mg_init_library(0);
  const std::string listen = "127.0.0.1:" + std::to_string(port);
  const std::string workers = std::to_string(kWorkers);
  // No document root: nothing is served from the disk. Requests are small
  // (headers only), and a client that stalls is dropped after 10 seconds.
  const char* options[] = {"listening_ports",
                           listen.c_str(),
                           "num_threads",
                           workers.c_str(),
                           "max_request_size",
                           "8192",
                           "request_timeout_ms",
                           "10000",
                           "listen_backlog",
                           "32",
                           "connection_queue",
                           "16",
                           "enable_keep_alive",
                           "no",
                           "enable_directory_listing",
                           "no",
                           nullptr};
  mg_callbacks callbacks{};
  // civetweb's own messages (a stalled client, a refused connection) are
  // no news for the user: the page shows what matters.
  callbacks.log_message = [](const mg_connection*, const char*) { return 1; };
  mg_init_data init{};
  init.callbacks = &callbacks;
  init.user_data = this;
  init.configuration_options = options;
  std::array<char, 256> reason{};
  mg_error_data errors{};
  errors.text = reason.data();
  errors.text_buffer_size = reason.size();
  context_ = mg_start2(&init, &errors);
  if (!context_) {
    error = "cannot serve on " + listen + ": " + (reason[0] ? reason.data() : "civetweb failed");
    return false;
  }
  mg_server_port ports[1]{};
  if (mg_get_server_ports(context_, 1, ports) < 1) {
    stop();
    error = "cannot tell the port the server listens on";
    return false;
  }
  port_ = static_cast<uint16_t>(ports[0].port);
  mg_set_request_handler(context_, "/", &LiveServer::handle, this);
  return true;
}

void LiveServer::stop() {
  if (!context_) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (const auto& stream : streams_) stream->wake.notify_all();
  }
  mg_stop(context_);
  context_ = nullptr;
}

void LiveServer::publish(std::string event) {
  std::lock_guard lock(mutex_);
  latest_ = std::move(event);
  ++version_;
  for (const auto& stream : streams_) stream->wake.notify_all();
}

int LiveServer::handle(mg_connection* conn, void* self) {
  return static_cast<LiveServer*>(self)->respond(conn);
}

bool LiveServer::host_is_ours(const char* host) const {
  if (!host) return false;
  const std::string_view name(host);
  const std::string port = std::to_string(port_);
  for (const char* address : {"127.0.0.1", "localhost"}) {
    if (name == std::string(address) + ":" + port) return true;
    if (port_ == 80 && name == address) return true;
  }
  return false;
}

int LiveServer::respond(mg_connection* conn) {
  const mg_request_info* request = mg_get_request_info(conn);
  if (!host_is_ours(mg_get_header(conn, "Host")))
    return send_text(conn, 403, "This server answers only to its own address.\n");
  if (std::strcmp(request->request_method, "GET") != 0)
    return send(conn, 405, "text/plain; charset=utf-8", "Only GET is served.\n", "Allow", "GET");
  const std::string_view path = request->local_uri_raw ? request->local_uri_raw : "";
  if (path == "/")
    return send(conn, 200, "text/html; charset=utf-8", page_(), "Content-Security-Policy",
                kPagePolicy);
  if (const Asset* asset = asset_at(path)) return send(conn, 200, asset->type, asset->text);
  if (path == "/events") return serve_events(conn);
  if (path == "/new-seed") {
    // A header that a page of another site cannot add without asking first,
    // and that question (OPTIONS) is refused above.
    const char* asked = mg_get_header(conn, "X-Vortapix-Request");
    if (!asked || std::strcmp(asked, "new-seed") != 0)
      return send_text(conn, 403, "A new seed is drawn from the player page only.\n");
    new_seed_();
    return send_text(conn, 200, "A new seed is drawn.\n");
  }
  return send_text(conn, 404, "Not found.\n");
}

// One browser's update stream: the newest event, then each one published
// after it, and a comment as a heartbeat in between. Ends when the browser
// goes, a newer stream pushes it out, or the server stops.
int LiveServer::serve_events(mg_connection* conn) {
  auto stream = std::make_shared<Stream>();
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return send_text(conn, 503, "The server is stopping.\n");
    if (streams_.size() >= kMaxStreams) {
      streams_.front()->ended = true;
      streams_.front()->wake.notify_all();
      streams_.erase(streams_.begin());
    }
    streams_.push_back(stream);
  }
  mg_response_header_start(conn, 200);
  mg_response_header_add(conn, "Content-Type", "text/event-stream", -1);
  mg_response_header_add(conn, "Cache-Control", "no-store", -1);
  mg_response_header_add(conn, "X-Content-Type-Options", "nosniff", -1);
  mg_response_header_send(conn);

  std::unique_lock lock(mutex_);
  for (;;) {
    stream->wake.wait_for(lock, kStreamHeartbeat, [&] {
      return stream->ended || stopping_ || (version_ != stream->sent && !latest_.empty());
    });
    if (stream->ended || stopping_) break;
    std::string message = ":\n\n";
    if (version_ != stream->sent && !latest_.empty()) {
      message = "event: update\ndata: " + latest_ + "\n\n";
      stream->sent = version_;
    }
    lock.unlock();
    const bool written = mg_write(conn, message.data(), message.size()) > 0;
    lock.lock();
    if (!written) break;
  }
  streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
  return 200;
}
