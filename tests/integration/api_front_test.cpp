// The control app's view of the program's front door: CORS, preflight, pairing, greeting.

#include <gtest/gtest.h>

#include "support/test_program.h"

namespace lintera::testing {
namespace {

const std::vector<std::string> corsHeaderOrder = {"Access-Control-Allow-Origin",
                                                  "Vary",
                                                  "Access-Control-Allow-Headers",
                                                  "Access-Control-Allow-Methods",
                                                  "Access-Control-Allow-Private-Network",
                                                  "Access-Control-Max-Age",
                                                  "Cache-Control"};

// Picks the listed headers out of the reply in the order they arrived and compares the whole
// sequence, so a missing, repeated or misplaced one fails. Other headers are ignored. The origin
// is the value expected back: the caller's own, or "*" when the request named none.
void expectCorsHeaders(const HttpReply& reply, const std::string& origin) {
  std::vector<std::string> names;
  for (const auto& [name, value] : reply.headers)
    if (std::find(corsHeaderOrder.begin(), corsHeaderOrder.end(), name) != corsHeaderOrder.end()) names.push_back(name);
  EXPECT_EQ(names, corsHeaderOrder);
  EXPECT_EQ(reply.header("Access-Control-Allow-Origin"), origin);
  EXPECT_EQ(reply.header("Vary"), "Origin");
  EXPECT_EQ(reply.header("Access-Control-Allow-Headers"), "Content-Type, X-Lintera-Code");
  EXPECT_EQ(reply.header("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
  EXPECT_EQ(reply.header("Access-Control-Allow-Private-Network"), "true");
  EXPECT_EQ(reply.header("Access-Control-Max-Age"), "600");
  EXPECT_EQ(reply.header("Cache-Control"), "no-store");
}

// GoogleTest builds this fixture anew for each test, so no pairing, contact or device carries over
// from one to the next. The folder is declared before the program because the program is given its
// path and must be destroyed first.
class ApiFront : public ::testing::Test {
 protected:
  TemporaryFolder folder;
  TestProgram program{folder.path()};
};

// A browser sends its preflight without the custom headers it is asking about, so demanding the
// code here would block the paired calls that follow.
TEST_F(ApiFront, PreflightIsAnsweredWithoutCode) {
  auto reply = program.request("OPTIONS", "/api/apply", "", {{"Origin", "https://app.example"}});
  EXPECT_EQ(reply.status, 204);
  EXPECT_EQ(reply.body, "");
  // A 204 has no body, so it must not announce one either.
  EXPECT_FALSE(reply.hasHeader("Content-Length"));
  expectCorsHeaders(reply, "https://app.example");
}

TEST_F(ApiFront, HeadAnswersHaveTheHeadersOfGetAndNoBody) {
  struct Case {
    std::string path;
    Headers headers;
  };
  // /api/devices appears with and without the code, so that a refusal is compared as well as a
  // success.
  const std::vector<Case> cases = {
      {"/api/hello", {}},   {"/api/devices", {{"X-Lintera-Code", program.code()}}},
      {"/api/devices", {}}, {"/", {}},
      {"/painel.css", {}},  {"/nowhere", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto get = program.request("GET", c.path, "", c.headers);
    auto head = program.request("HEAD", c.path, "", c.headers);
    EXPECT_EQ(head.status, get.status);
    EXPECT_EQ(head.body, "");
    EXPECT_FALSE(get.body.empty());
    // HEAD announces the length of the body that GET would have sent, although its own is empty.
    // The check above that GET's body is not empty keeps this from passing on a length of 0.
    EXPECT_EQ(head.header("Content-Length"), std::to_string(get.body.size()));
    EXPECT_EQ(head.header("Content-Type"), get.header("Content-Type"));
  }
}

// The codes one digit longer and one digit shorter catch a comparison that looks only at a common
// prefix. The last case passes because HTTP header names do not depend on case.
TEST_F(ApiFront, PairingCheckOnProtectedRoutes) {
  std::string code = program.code();
  struct Case {
    std::string description;
    Headers headers;
    int status;
  };
  const std::vector<Case> cases = {
      {"no header", {}, 401},
      {"wrong code", {{"X-Lintera-Code", "000000"}}, 401},
      {"one digit more", {{"X-Lintera-Code", code + "0"}}, 401},
      {"one digit less", {{"X-Lintera-Code", code.substr(0, 5)}}, 401},
      {"right code, name in other case", {{"x-lintera-code", code}}, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    auto reply = program.request("GET", "/api/devices", "", c.headers);
    EXPECT_EQ(reply.status, c.status);
    // A refusal carries the CORS headers too; without them a browser would hide the status and the
    // error text from the calling page.
    expectCorsHeaders(reply, "*");
    if (c.status == 401) {
      EXPECT_EQ(reply.body, "{\"error\":\"Código de pareamento incorreto.\"}\n");
    }
  }
}

// The greeting answers 200 with or without a code; only the paired field tells them apart, so a
// caller can test a code here without provoking a 401.
TEST_F(ApiFront, GreetingTellsWhetherTheCodeIsRight) {
  std::string code = program.code();
  for (const auto& [headers, paired] : std::vector<std::pair<Headers, bool>>{{{}, false},
                                                                             {{{"X-Lintera-Code", "123"}}, false},
                                                                             {{{"X-Lintera-Code", code}}, true}}) {
    auto reply = program.request("GET", "/api/hello", "", headers);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(reply.body, std::string("{\"app\":\"Quorvex Lintera\",\"paired\":") + (paired ? "true" : "false") +
                              ",\"version\":\"" LINTERA_VERSION "\"}\n");
  }
}

// The greeting with the right code and the device list without one both leave contatoHa at -1.
// Only a protected route called with the code, as program.api does, sets it to 0. Reading
// /estado.json does not count as contact either.
TEST_F(ApiFront, ContactIsCountedOnlyForPairedCalls) {
  auto contact = [&] { return program.request("GET", "/estado.json").json()["contatoHa"].get<int>(); };
  program.request("GET", "/api/hello", "", {{"X-Lintera-Code", program.code()}});
  program.request("GET", "/api/devices");
  EXPECT_EQ(contact(), -1);
  program.api("/api/devices");
  EXPECT_EQ(contact(), 0);
}

TEST_F(ApiFront, EmptyDeviceList) {
  auto reply = program.api("/api/devices");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body,
            "{\"devices\":[],\"networks\":[],\"scanMsg\":\"\",\"scanning\":false,\"version\":\"" LINTERA_VERSION
            "\"}\n");
}

// The right code is sent, so the 404 comes from the path and not from pairing. A trailing slash is
// enough to miss the route.
TEST_F(ApiFront, PathsOutsideTheTableAreNotFoundWithoutCors) {
  for (std::string path : {"/api/devices/", "/api/other", "/api"}) {
    SCOPED_TRACE(path);
    auto reply = program.request("GET", path, "", {{"X-Lintera-Code", program.code()}});
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body, "404 page not found\n");
    EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_FALSE(reply.hasHeader("Access-Control-Allow-Origin"));
  }
}

TEST_F(ApiFront, BodyDecodingRules) {
  struct Case {
    std::string description;
    std::string body;
    int status;
  };
  // Valid JSON with an empty change list, so only its size can cause the refusal: 1048576 bytes of
  // padding plus 23 around it.
  const std::string tooLarge = "{\"changes\":[],\"pad\":\"" + std::string(1 << 20, 'x') + "\"}";
  const std::vector<Case> cases = {
      {"empty body", "", 400},
      {"not JSON", "changes", 400},
      {"wrong type", "{\"changes\":\"x\"}", 400},
      {"fraction for an integer", "{\"changes\":[{\"id\":\"a\",\"ch\":1.5}]}", 400},
      {"integer too large", "{\"changes\":[{\"id\":\"a\",\"ch\":99999999999999999999}]}", 400},
      {"over 1 MiB", tooLarge, 400},
      {"empty object", "{}", 200},
      {"null changes", "{\"changes\":null}", 200},
      {"first value only", "{\"changes\":[]} trailing words", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    auto reply = program.api("/api/apply", c.body);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.status == 400 ? "{\"error\":\"Pedido inválido.\"}\n" : "{\"results\":[]}\n");
  }
}

// The answer uses its own spelling of the keys, whatever the request used. The id, the channel 2
// and the name "x" coming back show that the differently cased keys were read rather than skipped,
// and the unknown receiver is reported within its own result.
TEST_F(ApiFront, KeysMatchWithoutRegardToCase) {
  auto reply = program.api("/api/apply", R"({"CHANGES":[{"ID":"nowhere:1","Ch":2,"freqkhz":0,"NAME":"x"}]})");
  EXPECT_EQ(reply.body,
            "{\"results\":[{\"id\":\"nowhere:1\",\"ch\":2,\"freqKHz\":0,\"name\":\"x\",\"ok\":false,"
            "\"error\":\"receptor não encontrado\"}]}\n");
}

}  // namespace
}  // namespace lintera::testing
