#include "live_server.h"

#include <arpa/inet.h>
#include <civetweb.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>

#include "ending_signals.h"
#include "file_handle.h"
#include "page_composer.h"

namespace {

// Streams beyond this many push out the oldest: a browser that reloads gets
// its new stream at once, and the one it left ends. Only the player page,
// with its token, opens a stream, so no other page can push it out.
constexpr std::size_t kMaxStreams = 8;
// Workers: one per stream, and enough besides that dozens of connections
// which send nothing (each held until kRequestTimeout) leave workers free for
// a page load. civetweb starts them all at once, so the thread count never
// grows.
constexpr int kWorkers = static_cast<int>(kMaxStreams) + 56;
// A connection that has not sent its whole request this long after it was
// taken is closed. A browser on this computer sends its request at once.
constexpr auto kRequestTimeout = std::chrono::milliseconds(500);
// A stream with nothing new sends a comment this often, which finds a browser
// that has gone away (the write fails) within a few seconds.
constexpr auto kStreamHeartbeat = std::chrono::seconds(1);

// The refusals, in the words the README quotes.
constexpr std::string_view kRefusedHost = "This server answers only to its own address.\n";
constexpr std::string_view kRefusedNul = "A path with %00 (a NUL byte) in it is refused.\n";
constexpr std::string_view kRefusedPath = "Not found.\n";
constexpr std::string_view kRefusedMethod = "Only GET and HEAD are served.\n";
constexpr std::string_view kRefusedSeedMethod = "A new seed is asked for by POST only.\n";
constexpr std::string_view kRefusedSeed = "A new seed is drawn from the player page only.\n";
constexpr std::string_view kRefusedStream = "The updates are sent to the player page only.\n";

constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

bool is_head(mg_connection* conn) {
  return std::strcmp(mg_get_request_info(conn)->request_method, "HEAD") == 0;
}

// A whole response with a body (left out for HEAD); every answer is one of
// these, so every one carries the same safety headers, and none carries an
// Access-Control header: no page of another origin may read an answer.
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
  if (!body.empty() && !is_head(conn)) mg_write(conn, body.data(), body.size());
  return status;
}

int send_text(mg_connection* conn, int status, std::string_view text) {
  return send(conn, status, "text/plain; charset=utf-8", text);
}

// The path as the request gives it, before any decoding and without the
// query. civetweb has already cut the query off at its '?'.
std::string_view raw_path(const mg_request_info* request) {
  const std::string_view uri = request->request_uri ? request->request_uri : "";
  return uri.substr(0, uri.find('?'));
}

// 128 bits from the kernel's random source, in hex.
bool draw_token(std::string& token) {
  std::array<unsigned char, 16> bytes{};
  if (::getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    return false;
  constexpr std::string_view kDigits = "0123456789abcdef";
  token.clear();
  for (const unsigned char byte : bytes) {
    token += kDigits[byte >> 4];
    token += kDigits[byte & 15];
  }
  return true;
}

// Opens a connection to this computer's `port` and closes it at once.
void knock(uint16_t port) {
  const UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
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
  if (!draw_token(token_)) {
    error = std::string("cannot draw the page's token: ") + std::strerror(errno);
    return false;
  }
  mg_init_library(0);
  const std::string listen = "127.0.0.1:" + std::to_string(port);
  const std::string workers = std::to_string(kWorkers);
  const std::string timeout = std::to_string(kRequestTimeout.count());
  const std::pair<const char*, const char*> settings[] = {
      {"listening_ports", listen.c_str()},
      {"num_threads", workers.c_str()},
      // No document root: nothing is served from the disk.
      {"enable_directory_listing", "no"},
      // Requests are small (headers only), and a connection that has not
      // sent its whole request in time is closed, so that idle and slow
      // clients cannot hold the workers that a page load needs.
      {"max_request_size", "8192"},
      {"request_timeout_ms", timeout.c_str()},
      {"listen_backlog", "64"},
      {"connection_queue", "32"},
      {"enable_keep_alive", "no"},
      // Paths are compared as they are sent: "%00" stays three characters,
      // and never ends one.
      {"decode_url", "no"},
      // civetweb answers no CORS preflight itself, and adds no
      // Access-Control header to its own answers.
      {"access_control_allow_origin", ""},
      {"access_control_allow_methods", ""},
      {"access_control_allow_headers", ""},
  };
  std::vector<const char*> options;
  for (const auto& [name, value] : settings) {
    options.push_back(name);
    options.push_back(value);
  }
  options.push_back(nullptr);
  mg_callbacks callbacks{};
  // Every request comes to respond() first, before civetweb looks at its
  // method or path (and before it would answer a preflight itself).
  callbacks.begin_request = &LiveServer::handle;
  // civetweb's own messages (a stalled client, a refused connection) are
  // no news for the user: the page shows what matters.
  callbacks.log_message = [](const mg_connection*, const char*) { return 1; };
  mg_init_data init{};
  init.callbacks = &callbacks;
  init.user_data = this;
  init.configuration_options = options.data();
  std::array<char, 256> reason{};
  mg_error_data errors{};
  errors.text = reason.data();
  errors.text_buffer_size = reason.size();
  {
    // civetweb copies each option and reads the copies without checking
    // that the copy was made.
    const UncheckedAllocationFaults out_of_memory_is_no_crash;
    context_ = mg_start2(&init, &errors);
  }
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
  return true;
}

void LiveServer::stop() {
  if (!context_) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (const auto& stream : streams_) stream->wake.notify_all();
  }
  // civetweb's listening thread looks at its stop flag only between waits
  // of a second; a connection of our own, closed at once, ends the wait.
  std::atomic<bool> stopped{false};
  std::thread knocker;
  try {
    knocker = std::thread([this, &stopped] {
      while (!stopped) {
        knock(port_);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  } catch (const std::system_error&) {
    // No thread: the stop takes its two seconds.
  }
  mg_stop(context_);
  stopped = true;
  if (knocker.joinable()) knocker.join();
  context_ = nullptr;
}

void LiveServer::publish(std::string event) {
  std::lock_guard lock(mutex_);
  latest_ = std::move(event);
  ++version_;
  for (const auto& stream : streams_) stream->wake.notify_all();
}

int LiveServer::handle(mg_connection* conn) {
  return static_cast<LiveServer*>(mg_get_request_info(conn)->user_data)->respond(conn);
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

// The request for a new seed changes what is on the disk, so it must come
// from the page itself: a POST (which a link or an image cannot send) from
// this server's own origin, with the token that only the page got.
bool LiveServer::from_our_page(mg_connection* conn) const {
  const char* origin = mg_get_header(conn, "Origin");
  constexpr std::string_view kScheme = "http://";
  if (!origin || !std::string_view(origin).starts_with(kScheme) ||
      !host_is_ours(origin + kScheme.size()))
    return false;
  const char* token = mg_get_header(conn, "X-Vortapix-Token");
  return token && token_ == token;
}

// The update stream is the page's too: an EventSource sends no header of
// its own, so the page names its token in the query, "?token=<token>".
bool LiveServer::has_our_token(const mg_request_info* request) const {
  constexpr std::string_view kField = "token=";
  std::string_view query = request->query_string ? request->query_string : "";
  while (!query.empty()) {
    const std::string_view field = query.substr(0, query.find('&'));
    if (field.starts_with(kField) && field.substr(kField.size()) == token_) return true;
    query.remove_prefix(std::min(query.size(), field.size() + 1));
  }
  return false;
}

int LiveServer::respond(mg_connection* conn) {
  const mg_request_info* request = mg_get_request_info(conn);
  if (!host_is_ours(mg_get_header(conn, "Host"))) return send_text(conn, 403, kRefusedHost);
  const std::string_view path = raw_path(request);
  if (path.find("%00") != std::string_view::npos) return send_text(conn, 400, kRefusedNul);
  const std::string_view method = request->request_method;
  if (path == "/new-seed") {
    if (method != "POST")
      return send(conn, 405, "text/plain; charset=utf-8", kRefusedSeedMethod, "Allow", "POST");
    if (!from_our_page(conn)) return send_text(conn, 403, kRefusedSeed);
    new_seed_();
    return send_text(conn, 200, "A new seed is drawn.\n");
  }
  const PageAsset* asset = linked_asset(path);
  if (path != "/" && path != "/events" && !asset) return send_text(conn, 404, kRefusedPath);
  if (method != "GET" && method != "HEAD")
    return send(conn, 405, "text/plain; charset=utf-8", kRefusedMethod, "Allow", "GET, HEAD");
  if (asset) return send(conn, 200, asset_type(asset->file), asset->text);
  if (path == "/events") {
    if (!has_our_token(request)) return send_text(conn, 403, kRefusedStream);
    return serve_events(conn);
  }
  return send(conn, 200, "text/html; charset=utf-8", page_(token_), "Content-Security-Policy",
              kPagePolicy);
}

// One browser's update stream: the newest event, then each one published
// after it, and a comment as a heartbeat in between. Ends when the browser
// goes, a newer stream pushes it out, or the server stops.
int LiveServer::serve_events(mg_connection* conn) {
  if (is_head(conn)) return send(conn, 200, "text/event-stream", "");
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
