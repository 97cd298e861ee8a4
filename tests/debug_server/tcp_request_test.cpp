// Reading parameters out of request lines and building reply fragments: the raw-byte matching
// rules every debug command relies on.
#include <gtest/gtest.h>

#include "debug_server/debug_client_path.h"
#include "debug_server/tcp_debug_request.h"
#include "test_support.h"

namespace {

using namespace velmora;

TEST(TcpRequest, IntegerParameters) {
  struct Case {
    const char* line;
    bool found;
    // Read only when found is true. Rows that miss are checked against the preset 777, so their 0
    // is just a filler.
    uint64_t value;
  };
  // The overflow row is 2^64 + 1, and 2^64 wraps to 0, which leaves 1.
  const Case cases[] = {
      {"{\"addr\":0x1F}", true, 31},
      {"{\"addr\":0X1f}", true, 31},
      {"{\"addr\": 42}", true, 42},
      {"{\"addr\":\"7\"}", true, 7},
      {"{\"addr\":-1}", false, 0},
      {"{\"addr\":0x}", false, 0},
      {"{\"addr\":}", false, 0},
      {"{\"len\":5}", false, 0},
      {"{\"addr\"}", false, 0},
      {"{\"addr\":12abc}", true, 12},
      {"{\"addr\":18446744073709551617}", true, 1},  // wraps in 64 bits
      {"{\"x\":\"addr\",\"addr\":9}", true, 9},       // found as a value first; the next colon decides
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // No row expects 777, so a reader that wrote to out on a miss would be caught.
    uint64_t out = 777;
    EXPECT_EQ(tcp_debug_request_int(c.line, "\"addr\"", out), c.found);
    EXPECT_EQ(out, c.found ? c.value : 777u) << "a miss leaves the preset";
  }
  // Keys are found anywhere, also where a value is the same quoted word.
  uint64_t n = 0;
  // The first "n" in the line is the value of cmd. The next colon after it belongs to the real
  // key, so 3 is read.
  EXPECT_TRUE(tcp_debug_request_int("{\"cmd\":\"n\",\"n\":3}", "\"n\"", n));
  EXPECT_EQ(n, 3u);
}

TEST(TcpRequest, StringParameters) {
  struct Case {
    const char* line;
    bool found;
    // Compared on failure too: what was decoded before the fault stays in the output, as in "open"
    // or the "a" before a bad escape.
    const char* value;
  };
  // The surrogate pair works out as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in UTF-8.
  const Case cases[] = {
      {"{\"path\":\"a.state\"}", true, "a.state"},
      {"{\"path\": \"x y\"}", true, "x y"},
      {"{\"path\":\"a\\\"b\"}", true, "a\"b"},    // an escaped quote stays in the value
      {"{\"path\":\"a\\nb\"}", true, "a\nb"},     // escapes decode as JSON's do
      {"{\"path\":\"\\/\\\\\\b\\f\\r\\t\"}", true, "/\\\b\f\r\t"},
      {"{\"path\":\"\\u0061.state\"}", true, "a.state"},
      {"{\"path\":\"caf\\u00E9\"}", true, "caf\xC3\xA9"},
      {"{\"path\":\"\\u20ac\"}", true, "\xE2\x82\xAC"},
      {"{\"path\":\"\\ud83d\\ude00.state\"}", true, "\xF0\x9F\x98\x80.state"},  // a surrogate pair
      {"{\"path\":\"\"}", true, ""},
      {"{\"path\":12}", false, ""},
      {"{\"path\":\"open", false, "open"},
      {"{\"path\":\"tail\\", false, "tail"},        // a final backslash ends nothing
      {"{\"path\":\"a\\x\"}", false, "a"},          // no such escape
      {"{\"path\":\"\\u00g1\"}", false, ""},
      {"{\"path\":\"\\u00\"}", false, ""},
      {"{\"file\":\"a\"}", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string out;
    EXPECT_EQ(tcp_debug_request_string(c.line, "\"path\"", out), c.found);
    EXPECT_EQ(out, c.value);
  }
}

TEST(TcpRequest, ReplyFragments) {
  std::string reply = "x";
  // The leading zero byte shows that the count sets the length, and that each byte gives two
  // digits.
  const uint8_t bytes[] = {0x00, 0xAB};
  tcp_debug_append_hex(reply, bytes, 2);
  EXPECT_EQ(reply, "x\"00ab\"");
  reply.clear();
  tcp_debug_append_hex(reply, bytes, 0);
  EXPECT_EQ(reply, "\"\"");
  // The reply still holds the two quotes from the step before; the error text replaces them
  // instead of following them.
  tcp_debug_error_reply(reply, "bad");
  EXPECT_EQ(reply, "{\"ok\":false,\"error\":\"bad\"}");
  // The field writer puts its comma first even right after the brace, so callers need an earlier
  // field for valid JSON.
  reply.assign(1, '{');
  tcp_debug_append_u64_field(reply, "k", 18446744073709551615ull);
  EXPECT_EQ(reply, "{,\"k\":18446744073709551615");
  EXPECT_EQ(tcp_debug_escape("a\"b\\c"), "a\\\"b\\\\c");
  EXPECT_TRUE(tcp_debug_line_contains("abc", ""));
  // A needle longer than the line is a plain miss.
  EXPECT_FALSE(tcp_debug_line_contains("ab", "abc"));
}

TEST(TcpRequest, ClientPathsStayInTheWorkingFolder) {
  test_support::ScratchDir dir("client_path");
  std::filesystem::create_directory(dir.path / "sub");
  // A path through this link has no ".." in it and still leads outside the folder.
  std::filesystem::create_directory_symlink("/tmp", dir.path / "out");
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  struct Case {
    const char* path;
    bool ok;
  };
  // "sub/../a.state" is refused although it would end up inside the folder, while a leading "./"
  // is accepted. None of the files exist, so acceptance doesn't depend on that.
  const Case cases[] = {
      {"a.state", true},        {"sub/a.state", true},   {"sub/../a.state", false}, {"../a.state", false},
      {"/tmp/a.state", false},  {"", false},             {"out/a.state", false},    {".", false},
      {"C:\\a.state", false},   {"a\\b.state", false},   {"a\nb", false},            {"./b.state", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_EQ(debug_client_path_ok(c.path, &error), c.ok);
    EXPECT_EQ(error, c.ok ? "" : kDebugPathRefused);
  }
  // The working folder belongs to the whole process. The checks above don't return on failure, so
  // this restore still runs for later tests.
  std::filesystem::current_path(old);
}

}  // namespace
