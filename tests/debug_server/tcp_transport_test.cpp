// The debug server's transport over real loopback sockets, with a command handler that needs
// nothing behind it ("ping", "quit", "unknown command") and an extension that answers large
// or slow requests: framing, limits, one client at a time, stopping from another thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "debug_server/tcp_debug_server.h"
#include "debug_client.h"

namespace {

using debug_test::DebugClient;
using namespace std::chrono_literals;

constexpr char kPong[] = "{\"ok\":true,\"who\":\"velmora_native\"}";
constexpr char kUnknown[] = "{\"ok\":false,\"error\":\"unknown command\"}";

class Transport : public ::testing::Test {
 protected:
  void SetUp() override {
    velmora::tcp_debug_server_init(server_);
    // A huge reply for a client that goes away while it is being sent.
    callbacks_.extension = [](std::string_view line, std::string& reply) {
      if (line.find("\"huge\"") == std::string_view::npos) return false;
      reply.assign("{\"ok\":true,\"fill\":\"");
      reply.append(64u << 20, 'x');
      reply.append("\"}");
      return true;
    };
  }
  void TearDown() override {
    velmora::tcp_debug_server_close(server_);
    if (thread_.joinable()) thread_.join();
  }
  // Starts the server on a free port and waits until it listens.
  void start() {
    port_ = debug_test::free_port();
    thread_ = std::thread([this] { result_ = velmora::tcp_debug_server(server_, port_, callbacks_); });
    for (int i = 0; i < 500 && server_.listen_socket.load() == platform::kInvalidSocket; ++i)
      std::this_thread::sleep_for(2ms);
    ASSERT_NE(server_.listen_socket.load(), platform::kInvalidSocket);
  }
  // Stops the server and measures how long the server thread took to return.
  std::chrono::milliseconds stop_and_time() {
    const auto t0 = std::chrono::steady_clock::now();
    velmora::tcp_debug_server_close(server_);
    thread_.join();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  }

  velmora::TcpDebugServer server_;
  velmora::DebugServerCallbacks callbacks_;
  std::thread thread_;
  uint16_t port_ = 0;
  bool result_ = false;
};

TEST_F(Transport, FramesLinesAndAnswersEachInOrder) {
  start();
  DebugClient c(port_);
  ASSERT_TRUE(c.connected());
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> replies;
  };
  const Case cases[] = {
      {"bare ping", "ping\n", {kPong}},
      {"quoted ping", "{\"cmd\":\"ping\"}\n", {kPong}},
      {"carriage return", "ping\r\n", {kPong}},
      {"two lines in one packet", "ping\n{\"x\":1}\n", {kPong, kUnknown}},
      {"empty line", "\n", {kUnknown}},
      {"bare quit is no command", "quit\n", {kUnknown}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(c.send(k.bytes));
    for (const std::string& want : k.replies) EXPECT_EQ(c.read_line().value_or("<none>"), want);
  }
  // A line split across packets is answered once its line feed arrives.
  ASSERT_TRUE(c.send("{\"cmd\":\"pi"));
  EXPECT_FALSE(c.read_line(0.2).has_value());
  ASSERT_TRUE(c.send("ng\"}\n"));
  EXPECT_EQ(c.read_line().value_or("<none>"), kPong);
}

TEST_F(Transport, PendingLimitIsExactAndTheNextClientIsServed) {
  start();
  {
    DebugClient c(port_);
    ASSERT_TRUE(c.send(std::string(velmora::kTcpDebugMaxPending, 'a')));
    EXPECT_FALSE(c.read_line(0.3).has_value());
    EXPECT_FALSE(c.closed(0.1));
    ASSERT_TRUE(c.send("\n"));  // the whole 256 KiB line is still one request
    EXPECT_EQ(c.read_line().value_or("<none>"), kUnknown);
  }
  {
    DebugClient c(port_);
    ASSERT_TRUE(c.send(std::string(velmora::kTcpDebugMaxPending + 1, 'a')));
    EXPECT_EQ(c.read_line().value_or("<none>"), "{\"ok\":false,\"error\":\"line too long\"}");
    EXPECT_TRUE(c.closed());
  }
  DebugClient next(port_);
  EXPECT_EQ(next.request("ping"), kPong);
}

TEST_F(Transport, OneClientAtATimeAndQuitEndsTheServer) {
  start();
  DebugClient first(port_);
  ASSERT_EQ(first.request("ping"), kPong);
  DebugClient second(port_);  // accepted by the kernel into the backlog
  ASSERT_TRUE(second.connected());
  ASSERT_TRUE(second.send("ping\n"));
  EXPECT_FALSE(second.read_line(0.3).has_value()) << "served while the first client is connected";
  first.close();
  EXPECT_EQ(second.read_line().value_or("<none>"), kPong);

  EXPECT_EQ(second.request("{\"cmd\":\"quit\"}"), "{\"ok\":true,\"bye\":true}");
  EXPECT_TRUE(second.closed());
  thread_.join();
  EXPECT_TRUE(result_);
  DebugClient late;
  EXPECT_FALSE(late.connect(port_)) << "the port still accepts after quit";
}

TEST_F(Transport, CloseWakesABlockedAcceptPromptly) {
  start();
  std::this_thread::sleep_for(50ms);
  EXPECT_LT(stop_and_time().count(), 1000);
  EXPECT_TRUE(result_);
}

TEST_F(Transport, CloseWakesABlockedReceivePromptly) {
  start();
  DebugClient c(port_);
  ASSERT_EQ(c.request("ping"), kPong);  // the server now waits in receive
  EXPECT_LT(stop_and_time().count(), 1000);
  EXPECT_TRUE(result_);
  EXPECT_TRUE(c.closed());
}

TEST_F(Transport, CloseBeforeStartEndsWithoutServing) {
  velmora::tcp_debug_server_close(server_);
  port_ = debug_test::free_port();
  EXPECT_TRUE(velmora::tcp_debug_server(server_, port_, callbacks_));  // returns at once
  DebugClient c;
  EXPECT_FALSE(c.connect(port_));
}

TEST_F(Transport, BindFailsOnABusyPort) {
  start();
  velmora::TcpDebugServer other;
  velmora::tcp_debug_server_init(other);
  velmora::DebugServerCallbacks none;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(velmora::tcp_debug_server(other, port_, none));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("tcp_debug_server: bind 127.0.0.1:" + std::to_string(port_) + " failed"), std::string::npos)
      << err;
  DebugClient c(port_);
  EXPECT_EQ(c.request("ping"), kPong) << "the first server is undisturbed";
}

TEST_F(Transport, HttpFirstLineDropsTheConnection) {
  start();
  for (const char* first : {"GET / HTTP/1.1\r\n", "POST /x HTTP/1.1\r\n", "OPTIONS * HTTP/1.1\r\n",
                            "PUT /a HTTP/1.0\r\n", "{\"cmd\":\"ping\"} HTTP/1.1\r\n"}) {
    SCOPED_TRACE(first);
    DebugClient c(port_);
    ASSERT_TRUE(c.send(std::string(first) + "{\"cmd\":\"ping\"}\n"));
    EXPECT_FALSE(c.read_line(1.0).has_value());
    EXPECT_TRUE(c.closed());
  }
  // Only the first line counts: a later line with HTTP/1. in it is an ordinary request.
  DebugClient c(port_);
  EXPECT_EQ(c.request("ping"), kPong);
  EXPECT_EQ(c.request("GET / HTTP/1.1"), kUnknown);
}

TEST_F(Transport, ClientThatLeavesMidReplyDoesNotHurtTheServer) {
  start();
  {
    DebugClient c(port_);
    ASSERT_TRUE(c.send("{\"cmd\":\"huge\"}\n"));
    std::this_thread::sleep_for(50ms);
  }  // gone while 64 MiB are being sent
  DebugClient next;
  ASSERT_TRUE(next.connect_retry(port_, 5));
  EXPECT_EQ(next.request("ping"), kPong);
}

}  // namespace
