// Core: routing, error families, CORS, storage, and sessions over Beast's in-memory streams.
#include "core/clock.hpp"
#include "core/database.hpp"
#include "core/log.hpp"
#include "core/random.hpp"
#include "core/server.hpp"
#include "core/session.hpp"
#include "core/testing.hpp"
#include "core/throttle.hpp"

#include <boost/asio/post.hpp>
#include <sqlite3.h>

#include <boost/asio/write.hpp>
#include <boost/beast/_experimental/test/stream.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <unistd.h>

namespace devstack::core {
namespace {

namespace beast = boost::beast;
using testing::Call;

// With memory set, Stack ignores data_file, so the fixture needs no file to clean up. The single
// allowed origin is the one the CORS tests rely on.
Settings memory_settings() {
  Settings s;
  s.memory = true;
  s.allowed_origins = {"velmora://app"};
  return s;
}

// Fixture whose routes each stand for one behaviour: decoded path parameters, the rest capture,
// body limits, typed JSON, thrown errors and a deferred reply. gtest builds a new fixture for each
// test, so neither the stack nor `later` carries over from one test to the next.
class Core : public ::testing::Test {
 protected:
  Core() : stack(memory_settings()) {
    auto& r = stack.router();
    r.get("/_matrix/client/v3/rooms/{roomId}/event/{eventId}", {}, [](Request& req) -> Reply {
      return Response::json({{"room", req.param("roomId")}, {"event", req.param("eventId")}});
    });
    r.get("/files/{path...}", {.family = Family::plain}, [](Request& req) -> Reply { return Response::text(req.param("path")); });
    // The error table sends 65 spaces to land one byte over this cap of 64.
    r.post("/api/echo", {.body = Body::json, .max_body = 64, .family = Family::backend},
           [](Request& req) -> Reply { return Response::json(req.json_body); });
    // The third argument is the specific code: in the oauth family it becomes `error`, and the
    // text becomes `error_description`.
    r.get("/realms/x/fail", {.family = Family::oauth},
          [](Request&) -> Reply { throw Error(ErrorKind::bad_request, "code expired", "invalid_grant"); });
    r.get("/api/boom", {.family = Family::backend}, [](Request&) -> Reply { throw std::runtime_error("secret detail"); });
    // The cap is 52,428,800 bytes, so the upload of about 3 MiB passes and an announced 60,000,000
    // bytes is refused.
    r.post("/upload", {.body = Body::raw, .max_body = 50 * 1024 * 1024, .family = Family::plain},
           [](Request& req) -> Reply { return Response::text(std::to_string(req.body.size())); });
    r.post("/_matrix/client/v3/typed", {.body = Body::json}, [](Request& req) -> Reply {
      // value() gives 0 when n is missing but throws a type error when n holds text, which the
      // router has to turn into a 400.
      return Response::json({{"n", req.json_body.value("n", 0)}});
    });
    r.get("/api/later", {.family = Family::backend}, [this](Request&) -> Reply {
      // The fixture shares ownership of the Deferred, so a test can resolve it long after the
      // handler has returned.
      later = std::make_shared<Deferred>();
      return later;
    });
  }
  Stack stack;
  std::shared_ptr<Deferred> later;
};

TEST_F(Core, PathParametersArePercentDecodedAndRestCapturesTheTail) {
  // Segments must be split before they are decoded: %24e%2Fv has to arrive as the single parameter
  // $e/v, although it contains a slash once decoded. The plain slashes of a/b/c.txt all belong to
  // the rest capture.
  auto r = testing::get(stack, "/_matrix/client/v3/rooms/%21abc%3Avelmora.local/event/%24e%2Fv");
  EXPECT_EQ(r.body["room"], "!abc:velmora.local");
  EXPECT_EQ(r.body["event"], "$e/v");
  EXPECT_EQ(testing::get(stack, "/files/a/b/c.txt").raw, "a/b/c.txt");
}

TEST_F(Core, ErrorsTakeTheShapeOfTheRouteFamily) {
  // The whole body is compared, not just the code, so an extra field that leaks into an error
  // answer fails the row too.
  struct Case { const char* what; Call call; int status; json body; };
  const Case cases[] = {
      {"matrix: unknown path", {http::verb::get, "/_matrix/client/v3/nope"}, 404, {{"errcode", "M_UNRECOGNIZED"}, {"error", "Unrecognized request"}}},
      {"matrix: known path, wrong method", {http::verb::post, "/_matrix/client/v3/rooms/a/event/b"}, 405,
       {{"errcode", "M_UNRECOGNIZED"}, {"error", "Unsupported method for this endpoint"}}},
      {"backend: malformed JSON", {http::verb::post, "/api/echo", std::nullopt, "{oops", "", {{"Content-Type", "application/json"}}}, 400, {{"error", "Content not JSON."}}},
      {"backend: over the route's body limit", {http::verb::post, "/api/echo", std::nullopt, std::string(65, ' ')}, 413,
       {{"error", "Request body too large"}}},
      {"oauth: specific code", {http::verb::get, "/realms/x/fail"}, 400, {{"error", "invalid_grant"}, {"error_description", "code expired"}}},
      {"backend: unexpected exception hides its text", {http::verb::get, "/api/boom"}, 500, {{"error", "Internal server error"}}},
  };
  for (const auto& c : cases) {
    auto r = testing::run(stack, c.call);
    EXPECT_EQ(r.code(), c.status) << c.what;
    EXPECT_EQ(r.body, c.body) << c.what;
  }
  // A valid body on the echo route shows that the 400 and 413 above come from the input and not
  // from the route.
  EXPECT_EQ(testing::run(stack, {http::verb::post, "/api/echo", json{{"a", 1}}}).body, (json{{"a", 1}}));
}

TEST_F(Core, JsonBodiesAreCheckedBeforeAnyHandlerReadsThem) {
  // The charset parameter must not keep the type from counting as JSON.
  const Headers json_type{{"Content-Type", "application/json; charset=utf-8"}};
  // These 400,000 bytes stay under the 1 MiB a JSON route accepts, so the refusal has to come from
  // the depth check and not from the size limit.
  const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
  struct Case { const char* what; Call call; int status; const char* errcode; };
  const Case cases[] = {
      {"nested far too deep", {http::verb::post, "/_matrix/client/v3/typed", std::nullopt, deep, "", json_type}, 400, "M_BAD_JSON"},
      {"plain text is not a JSON request", {http::verb::post, "/_matrix/client/v3/typed", std::nullopt, "{\"n\":1}", "",
                                             {{"Content-Type", "text/plain"}}}, 400, "M_NOT_JSON"},
      {"form post", {http::verb::post, "/_matrix/client/v3/typed", std::nullopt, "{\"n\":1}", "",
                     {{"Content-Type", "application/x-www-form-urlencoded"}}}, 400, "M_NOT_JSON"},
      {"no content type", {http::verb::post, "/_matrix/client/v3/typed", std::nullopt, "{\"n\":1}", "", {}}, 400, "M_NOT_JSON"},
      {"a field of the wrong type", {http::verb::post, "/_matrix/client/v3/typed", json{{"n", "seven"}}}, 400, "M_BAD_JSON"},
  };
  for (const auto& c : cases) {
    auto r = testing::run(stack, c.call);
    EXPECT_EQ(r.code(), c.status) << c.what;
    EXPECT_EQ(r.body.value("errcode", ""), c.errcode) << c.what;
  }
  // Depth within the limit, the content type in any case, and an empty body without a type.
  std::string nested = "{\"n\":1,\"x\":" + std::string(max_json_depth - 1, '[') + std::string(max_json_depth - 1, ']') + "}";
  // The object itself is one level and the arrays add max_json_depth - 1, so this body sits
  // exactly on the limit and must still pass.
  EXPECT_EQ(testing::run(stack, {http::verb::post, "/_matrix/client/v3/typed", std::nullopt, nested, "",
                                 {{"Content-Type", "Application/JSON"}}}).body, (json{{"n", 1}}));
  // With nothing to parse, the missing type is no error; the handler finds no n and answers with
  // its default of 0.
  EXPECT_EQ(testing::run(stack, {http::verb::post, "/_matrix/client/v3/typed", std::nullopt, "", "", {}}).body, (json{{"n", 0}}));
}

TEST_F(Core, CorsAnswersOnlyAllowedOrigins) {
  // Returns an empty string for a missing header, so the comparisons with "" below assert that the
  // header was not sent.
  auto header = [](const Response& r, const std::string& name) {
    for (auto& [k, v] : r.headers)
      if (k == name) return v;
    return std::string();
  };
  Call allowed{http::verb::get, "/files/x"};
  allowed.headers["Origin"] = "velmora://app";
  auto ok = testing::run(stack, allowed);
  EXPECT_EQ(header(ok.response, "Access-Control-Allow-Origin"), "velmora://app");
  EXPECT_EQ(header(ok.response, "Access-Control-Allow-Credentials"), "true");

  Call other = allowed;
  other.headers["Origin"] = "https://evil.example";
  // Without this header the browser keeps the answer from the page, so its absence is what refuses
  // an origin.
  EXPECT_EQ(header(testing::run(stack, other).response, "Access-Control-Allow-Origin"), "");

  // The fixture registers no OPTIONS route; the router has to answer the preflight on its own.
  Call preflight{http::verb::options, "/api/echo"};
  preflight.headers["Origin"] = "velmora://app";
  auto pre = testing::run(stack, preflight);
  EXPECT_EQ(pre.code(), 204);
  // Browsers send Authorization across origins only if the preflight answer names it, so bearer
  // tokens depend on this entry.
  EXPECT_NE(header(pre.response, "Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
  preflight.headers["Origin"] = "https://evil.example";
  EXPECT_EQ(header(testing::run(stack, preflight).response, "Access-Control-Allow-Methods"), "");
}

// Only the value of a credential key is replaced; the rest of the target, including the spelling
// of the key, stays as sent. Whole key names count, so tokenish is left alone, while
// access%5Ftoken is blanked because it decodes to access_token.
TEST(SafeTarget, CredentialsInQueriesAreBlanked) {
  const std::pair<const char*, const char*> cases[] = {
      {"/sync?access_token=abc&since=s1", "/sync?access_token=***&since=s1"},
      {"/cb?code=xyz&state=s", "/cb?code=***&state=s"},
      {"/t?password=p&refresh_token=r&id_token_hint=h", "/t?password=***&refresh_token=***&id_token_hint=***"},
      {"/plain", "/plain"},
      {"/q?tokenish=1", "/q?tokenish=1"},
      // Keys count as the router decodes them.
      {"/sync?access%5Ftoken=abc", "/sync?access%5Ftoken=***"},
      {"/sync?%61ccess_token=abc&x=1", "/sync?%61ccess_token=***&x=1"},
      {"/cb?co%64e=xyz", "/cb?co%64e=***"},
  };
  for (auto& [in, out] : cases) EXPECT_EQ(safe_target(in), out);
}

TEST(Base64Url, RoundTripsAndRejectsGarbage) {
  // The short strings cover every remainder of the length modulo 3. The last one gives its length
  // of 3 explicitly, because a plain C string would end at its leading zero byte.
  for (const std::string& s : std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\0\xff\xfe", 3)})
    EXPECT_EQ(base64url_decode(base64url_encode(s)), s);
  // The 16 bits split into the values 62, 63 and 60, which are '-', '_' and '8'. That covers both
  // characters in which this alphabet differs from plain Base64, and shows that no padding is
  // added.
  EXPECT_EQ(base64url_encode("\xfb\xff"), "-_8");
  // One character carries 6 bits, too few for a byte, so no input can encode to this length.
  EXPECT_THROW(base64url_decode("a"), std::invalid_argument);
  EXPECT_THROW(base64url_decode("ab*c"), std::invalid_argument);
}

TEST(Formats, TimesAndIdsHaveTheirFixedShapes) {
  EXPECT_EQ(iso8601_utc(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(iso8601_utc(1'765'792'800'123), "2025-12-15T10:00:00.123Z");
  // The fixed 4 is the version digit of a random UUID, and [89ab] holds its two variant bits.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto id = uuid4();
    EXPECT_TRUE(std::regex_match(id, uuid)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(DatabaseTest, MigrationsRunOnceAndDataSurvivesReopening) {
  // The process id in the name keeps test runs that overlap from opening the same file.
  auto path = (std::filesystem::temp_directory_path() / ("core-db-" + std::to_string(::getpid()) + ".db")).string();
  Schema schema;
  schema.add("demo", 1, "CREATE TABLE t (v TEXT)");
  schema.add("demo", 2, "ALTER TABLE t ADD COLUMN n INTEGER");
  {
    Database db(path);
    db.migrate(schema);
    db.query("INSERT INTO t (v, n) VALUES (?, ?)").bind(std::string("a"), 1).exec();
    // Row b is written and then given up by the throw, while row a was stored outside the
    // transaction and must stay. The exception itself has to reach the caller after the rollback.
    EXPECT_THROW(db.transaction([&] {
      db.query("INSERT INTO t (v, n) VALUES (?, ?)").bind(std::string("b"), 2).exec();
      throw std::runtime_error("rolled back");
    }), std::runtime_error);
  }
  {
    Database db(path);
    // Creating table t a second time would fail, so a quiet migrate() shows that the applied
    // versions were stored in the file.
    db.migrate(schema);  // already applied: nothing runs twice
    auto q = db.query("SELECT group_concat(v) FROM t");
    ASSERT_TRUE(q.step());
    // group_concat joins the values of all rows, so a lone "a" proves both that the first row
    // survived and that b was rolled back.
    EXPECT_EQ(q.col(0).getString(), "a");
    Schema skipping;
    // The first version of this schema is 2. With no version 1 before it, migrate() must refuse
    // the gap instead of applying it.
    skipping.add("other", 2, "SELECT 1");
    EXPECT_THROW(db.migrate(skipping), std::logic_error);
  }
  // SQLite may leave -wal and -shm files beside the database; remove() just returns false for one
  // that does not exist.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

TEST(DatabaseTest, AFailedCommitRollsBackRestoresMemoryAndLeavesTheNextTransactionWorking) {
  Database db("");
  db.raw().exec("CREATE TABLE parent (id INTEGER PRIMARY KEY)");
  // A deferred foreign key lets the transaction body run to its end, so the error comes out of
  // COMMIT itself. SQLite keeps the transaction open after such a failure, so the wrapper has to
  // roll it back explicitly.
  db.raw().exec("CREATE TABLE child (parent INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)");
  int counter = 7;
  try {
    db.transaction([&] {
      // `before` copies the 7 at registration, ahead of the increment. The hook could not restore
      // the value if it only held a reference to counter.
      db.on_rollback([&, before = counter] { counter = before; });
      ++counter;
      db.query("INSERT INTO child (parent) VALUES (42)").exec();  // only COMMIT notices the missing parent
    });
    FAIL() << "the commit should have failed";
  } catch (const SQLite::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("FOREIGN KEY"), std::string::npos) << "the commit's own error: " << e.what();
  }
  EXPECT_EQ(counter, 7);
  // This asks SQLite itself, where non-zero means no open transaction, and the next line asks the
  // wrapper. Both views must agree, or the next transaction would start wrongly.
  EXPECT_NE(sqlite3_get_autocommit(db.raw().getHandle()), 0) << "no transaction left open";
  EXPECT_FALSE(db.in_transaction());
  // Nested work joins a fresh outer transaction and commits.
  db.transaction([&] {
    db.query("INSERT INTO parent (id) VALUES (1)").exec();
    // SQLite refuses a BEGIN inside a transaction, so the inner call has to join the outer one.
    db.transaction([&] { db.query("INSERT INTO child (parent) VALUES (1)").exec(); });
  });
  auto q = db.query("SELECT COUNT(*) FROM child");
  ASSERT_TRUE(q.step());
  EXPECT_EQ(q.col(0).getInt(), 1);
  // Outside a transaction there is nothing to undo.
  db.on_rollback([&] { counter = -1; });
  // The hook registered outside a transaction must not linger until this later rollback, which
  // would set counter to -1.
  EXPECT_THROW(db.transaction([] { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_EQ(counter, 7);
}

TEST(DatabaseTest, DataFilesSyncEveryCommit) {
  auto path = (std::filesystem::temp_directory_path() / ("core-sync-" + std::to_string(::getpid()) + ".db")).string();
  {
    Database db(path);
    auto q = db.query("PRAGMA synchronous");
    ASSERT_TRUE(q.step());
    // SQLite reports this setting as a number, where 1 is NORMAL and 2 is FULL. In WAL mode,
    // NORMAL can lose the latest commits in a power cut.
    EXPECT_EQ(q.col(0).getInt(), 2) << "FULL";
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

TEST(Guarded, AnExceptionInATimerIsLoggedAndTheLoopCarriesOn) {
  boost::asio::io_context io;
  bool later = false;
  // An exception that leaves a handler comes out of io.run() and ends the loop, so the handlers
  // queued behind it would not run.
  boost::asio::post(io, guarded("test", [] { throw SQLite::Exception("disk I/O error", SQLITE_IOERR); }));
  // An int is no std::exception, so guarded() also needs to catch what has no what() text.
  boost::asio::post(io, guarded("test", [] { throw 42; }));
  boost::asio::post(io, [&] { later = true; });
  EXPECT_NO_THROW(io.run());
  EXPECT_TRUE(later);
}

TEST(LoginThrottleTest, LimitsPerAccountAndForgetsAfterAMinute) {
  LoginThrottle throttle(3);
  for (int i = 0; i < 3; ++i) {
    // Zero, one and two failures are on record at these three calls, all below the limit of 3.
    EXPECT_EQ(throttle.wait_ms("alice", 1'000 + i), 0);
    throttle.failed("alice", 1'000 + i);
  }
  // The oldest failure, at 1,000, expires at 61,000, which is 50,000 after this call.
  EXPECT_EQ(throttle.wait_ms("alice", 11'000), 50'000);
  EXPECT_EQ(throttle.wait_ms("bob", 11'000), 0) << "per account";
  throttle.failed("bob", 11'000);
  EXPECT_EQ(throttle.tracked(), 2u);
  // The failure of 1,000 is now exactly a minute old and no longer counts. Two remain, one below
  // the limit, so alice may try again.
  EXPECT_EQ(throttle.wait_ms("alice", 61'000), 0);
  // Asking about one name prunes the records of all accounts, and the lookup does not create a
  // record for the name asked about.
  EXPECT_EQ(throttle.wait_ms("nobody", 72'000), 0);
  EXPECT_EQ(throttle.tracked(), 0u) << "expired records are dropped, not kept per name";
  throttle.failed("carol", 80'000);
  throttle.succeeded("carol");
  EXPECT_EQ(throttle.tracked(), 0u);
}

// Sessions over in-memory streams: what the client side receives for raw bytes sent.
class Sessions : public Core {
 protected:
  // Joins two in-memory streams and starts a session on the server end. No pointer to the session
  // is kept here, so its own pending operations have to keep it alive.
  beast::test::stream connect() {
    beast::test::stream server(stack.io()), client(stack.io());
    server.connect(client);
    std::make_shared<HttpSession<beast::test::stream>>(std::move(server), stack.router())->start();
    return client;
  }
  // poll() runs the handlers that are ready and returns without waiting, so a session's time-outs
  // do not hold up the test.
  void run() {
    stack.io().restart();
    stack.io().poll();
  }
  std::string exchange(beast::test::stream& client, const std::string& bytes) {
    boost::asio::write(client, boost::asio::buffer(bytes));
    run();
    // The bytes are copied out before clear() empties the stream, so the next exchange sees only
    // its own answer.
    std::string out = std::string(client.str());
    client.clear();
    return out;
  }
  // Once the server has closed, the read completes with eof; on an open, silent connection it
  // stays pending and `done` remains false. Unread answer bytes would satisfy the read instead, so
  // drain the client first, as exchange() does.
  bool closed_by_server(beast::test::stream& client) {
    char byte;
    beast::error_code result;
    bool done = false;
    client.async_read_some(boost::asio::buffer(&byte, 1), [&](beast::error_code ec, std::size_t) {
      result = ec;
      done = true;
    });
    run();
    return done && result == boost::asio::error::eof;
  }
};

TEST_F(Sessions, KeepAliveServesSeveralRequestsOnOneConnection) {
  auto client = connect();
  auto one = exchange(client, "GET /files/one HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(one.find("HTTP/1.1 200"), std::string::npos);
  EXPECT_NE(one.find("\r\n\r\none"), std::string::npos);
  // HTTP/1.1 connections persist unless a header says otherwise. The Content-Length of 7 matches
  // {"b":2} exactly; a larger number would leave the session waiting for more bytes.
  auto two = exchange(client, "POST /api/echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 7\r\n\r\n{\"b\":2}");
  EXPECT_NE(two.find("{\"b\":2}"), std::string::npos);
  EXPECT_FALSE(closed_by_server(client));
}

TEST_F(Sessions, AnOversizedBodyIsRefusedUnreadAndTheConnectionEnds) {
  auto client = connect();
  // Only the header is sent, so the 413 has to follow from Content-Length alone. The connection
  // cannot be reused afterwards, because the server could not tell late body bytes from a next
  // request.
  auto answer = exchange(client, "POST /api/echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n");
  EXPECT_NE(answer.find("HTTP/1.1 413"), std::string::npos);
  EXPECT_NE(answer.find("Request body too large"), std::string::npos);
  EXPECT_TRUE(closed_by_server(client));
  // The server still takes new connections.
  auto next = connect();
  EXPECT_NE(exchange(next, "GET /files/ok HTTP/1.1\r\nHost: x\r\n\r\n").find("200"), std::string::npos);
}

TEST_F(Sessions, BodiesOverOneMebibyteReachRoutesThatAllowThem) {
  auto client = connect();
  // These 3,145,745 bytes exceed Beast's default limit of 1 MiB for request bodies, so they arrive
  // only if the session applies the route's own limit.
  const std::string body(3 * 1024 * 1024 + 17, 'x');
  auto answer = exchange(client, "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
                                     "\r\n\r\n" + body);
  EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << answer.substr(0, 200);
  EXPECT_NE(answer.find("\r\n\r\n" + std::to_string(body.size())), std::string::npos);
  // Over the route's own limit: 413 from the header alone.
  auto over = connect();
  auto refused = exchange(over, "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 60000000\r\n\r\n");
  EXPECT_NE(refused.find("HTTP/1.1 413"), std::string::npos);
  EXPECT_TRUE(closed_by_server(over));
  // A JSON route keeps 1 MiB.
  auto json_route = connect();
  // This route sets no max_body, so the default applies. The refusal must still take the Matrix
  // error shape, although it comes before the body is read.
  auto big = exchange(json_route, "POST /_matrix/client/v3/typed HTTP/1.1\r\nHost: x\r\nContent-Length: 2000000\r\n\r\n");
  EXPECT_NE(big.find("HTTP/1.1 413"), std::string::npos);
  EXPECT_NE(big.find("M_TOO_LARGE"), std::string::npos);
}

TEST_F(Sessions, GarbageInsteadOfHttpClosesOnlyThatConnection) {
  auto client = connect();
  // The parser fails on this, so no request reaches a route; only this connection may suffer for
  // it.
  exchange(client, "\x16\x03\x01 not http at all\r\n\r\n");
  EXPECT_TRUE(closed_by_server(client));
  auto next = connect();
  EXPECT_NE(exchange(next, "GET /files/ok HTTP/1.1\r\nHost: x\r\n\r\n").find("200"), std::string::npos);
}

TEST_F(Sessions, ADeferredReplyIsWrittenWhenItResolves) {
  auto client = connect();
  std::string origin = "GET /api/later HTTP/1.1\r\nHost: x\r\nOrigin: velmora://app\r\n\r\n";
  // Nothing may be written while the reply is pending, not even a header.
  EXPECT_EQ(exchange(client, origin), "");
  // A fatal check, because the next line dereferences `later`, which is null if the handler did
  // not run.
  ASSERT_TRUE(later);
  later->resolve(Response::json({{"late", true}}));
  run();
  std::string answer(client.str());
  EXPECT_NE(answer.find("{\"late\":true}"), std::string::npos);
  // The late answer needs the CORS headers as well, based on the Origin of the request that has
  // been waiting.
  EXPECT_NE(answer.find("Access-Control-Allow-Origin: velmora://app"), std::string::npos);
}

// A real listener on loopback: idle connections end, and connections over the cap are refused.
TEST_F(Core, TheServerEndsIdleConnectionsAndCapsHowManyAreOpen) {
  namespace asio = boost::asio;
  using tcp = asio::ip::tcp;
  // The checks on the first connection take about 350 ms before it must go idle, well within the
  // 1500 ms allowed.
  Server server(stack.io(), stack.router(),
                {.session = {.idle = std::chrono::milliseconds(1500)}, .max_connections = 1});
  // Port 0 lets the system choose a free port, which listen() returns, so test runs do not compete
  // for a fixed one.
  const auto port = server.listen(0);
  const tcp::endpoint at(asio::ip::address_v4::loopback(), port);
  // Clients and server share this thread and one io_context, so asynchronous work on either side
  // advances only inside drive().
  auto drive = [&](std::chrono::milliseconds span) {
    stack.io().restart();
    stack.io().run_for(span);
  };
  // Reads until the peer closes; true when it did within the time given.
  auto closed_within = [&](tcp::socket& socket, std::chrono::milliseconds span) {
    bool closed = false;
    auto buffer = std::make_shared<std::array<char, 4096>>();
    std::function<void()> read = [&] {
      // The handler holds a share of the buffer, so the memory outlives each pending read. Any
      // error counts as closed, a reset as well as a regular end.
      socket.async_read_some(asio::buffer(*buffer), [&, buffer](beast::error_code ec, std::size_t) {
        if (ec) closed = true; else read();
      });
    };
    read();
    const auto deadline = std::chrono::steady_clock::now() + span;
    while (!closed && std::chrono::steady_clock::now() < deadline) drive(std::chrono::milliseconds(10));
    const bool result = closed;
    if (!result) {
      // The pending read refers to locals of this lambda. It is cancelled and its handler is run
      // before the return, or a later drive() would call into a frame that is gone.
      socket.cancel();
      drive(std::chrono::milliseconds(5));
    }
    return result;
  };

  tcp::socket first(stack.io()), second(stack.io());
  // The blocking connect succeeds without the loop, since the kernel completes the handshake for a
  // listening socket; the drive() after it lets the server accept.
  first.connect(at);
  drive(std::chrono::milliseconds(50));
  EXPECT_EQ(server.connections(), 1u);
  second.connect(at);
  EXPECT_TRUE(closed_within(second, std::chrono::milliseconds(200))) << "over the cap";
  EXPECT_FALSE(closed_within(first, std::chrono::milliseconds(100))) << "the first one is served";
  EXPECT_TRUE(closed_within(first, std::chrono::milliseconds(5000))) << "silent past the idle time-out";
  drive(std::chrono::milliseconds(20));
  EXPECT_EQ(server.connections(), 0u);

  // The freed place serves the next client.
  tcp::socket third(stack.io());
  third.connect(at);
  // Connection: close makes the server hang up after its answer, which ends the chain of reads
  // below with an error instead of leaving one pending.
  asio::write(third, asio::buffer(std::string("GET /files/ok HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")));
  std::string answer;
  auto buffer = std::make_shared<std::array<char, 4096>>();
  std::function<void()> read = [&] {
    third.async_read_some(asio::buffer(*buffer), [&, buffer](beast::error_code ec, std::size_t n) {
      answer.append(buffer->data(), n);
      if (!ec) read();
    });
  };
  read();
  drive(std::chrono::milliseconds(200));
  EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
  server.stop();
}

}  // namespace
}  // namespace devstack::core
