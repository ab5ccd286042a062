// The local status panel's routes: loopback names only, security headers, the built-in
// files and the live state.

#include <gtest/gtest.h>

#include "support/test_program.h"

namespace lintera::testing {
namespace {

// Mixes built-in files, the live state, receiver pages with a query and a path that leads nowhere,
// so the loopback test shows that the Host check comes before routing: with a foreign Host, even
// "/anything" must give 403 and not 404. A route left out of this list has its Host check
// untested.
const std::vector<std::string> panelPaths = {"/",
                                             "/painel.css",
                                             "/painel.js",
                                             "/icone.svg",
                                             "/fontes/archivo.woff2",
                                             "/estado.json",
                                             "/anything",
                                             "/comum.js",
                                             "/receptor",
                                             "/receptor.css",
                                             "/receptor.js",
                                             "/receptor.json?id=x",
                                             "/receptor.txt?id=x",
                                             "/receptor/salvar?id=x"};

// Compares whole header values, so adding, dropping or reordering a Content-Security-Policy
// directive fails here. Only for replies that carry the full set: the 403 and 404 replies lack the
// policy.
void expectSecurityHeaders(const HttpReply& reply) {
  EXPECT_EQ(reply.header("X-Frame-Options"), "DENY");
  EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(reply.header("Referrer-Policy"), "no-referrer");
  EXPECT_EQ(reply.header("Content-Security-Policy"),
            "default-src 'self'; style-src 'self'; script-src 'self'; img-src 'self' data:; font-src 'self'; "
            "frame-ancestors 'none'");
}

class PanelRoutes : public ::testing::Test {
 protected:
  // Must stay declared before the program, which gets its path: members are built in this order
  // and destroyed in reverse, so the program ends before its folder does.
  TemporaryFolder folder;
  TestProgram program{folder.path()};
};

TEST_F(PanelRoutes, OnlyLoopbackNamesAreServed) {
  struct Case {
    std::string host;
    bool served;
  };
  const std::vector<Case> cases = {
      {"localhost:47800", true}, {"127.0.0.1", true},     {"[::1]:47800", true},        {"LOCALHOST", true},
      {"127.0.0.2", false},      {"192.168.1.10", false}, {"receivers.example", false}, {"", false},
  };
  for (const auto& c : cases) {
    for (const auto& path : panelPaths) {
      SCOPED_TRACE(c.host + " " + path);
      auto reply = program.request("GET", path, "", {{"Host", c.host}});
      if (c.served) {
        // Only "not refused" can be asked of all the paths, since some of them, like "/anything",
        // answer 404 to an accepted Host.
        EXPECT_NE(reply.status, 403);
        continue;
      }
      EXPECT_EQ(reply.status, 403);
      EXPECT_EQ(reply.body, "Abra pelo endereço http://127.0.0.1\n");
      EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff");
      EXPECT_FALSE(reply.hasHeader("Content-Security-Policy"));
      EXPECT_FALSE(reply.hasHeader("X-Frame-Options"));
    }
  }
}

TEST_F(PanelRoutes, FilesWithTheirTypesAndHeaders) {
  struct Case {
    std::string method;
    std::string path;
    std::string contentType;
    std::string bodyStart;
  };
  // An empty bodyStart leaves the content unchecked beyond not being empty. The POST row holds "/"
  // to the same page that GET gets.
  const std::vector<Case> cases = {
      {"GET", "/", "text/html; charset=utf-8", "<!doctype html>"},
      {"POST", "/", "text/html; charset=utf-8", "<!doctype html>"},
      {"GET", "/painel.css", "text/css; charset=utf-8", ""},
      {"GET", "/painel.js", "text/javascript; charset=utf-8", ""},
      {"GET", "/icone.svg", "image/svg+xml", "<svg"},
      {"GET", "/fontes/archivo.woff2", "font/woff2", "wOF2"},
      {"GET", "/comum.js", "text/javascript; charset=utf-8", ""},
      {"GET", "/receptor", "text/html; charset=utf-8", "<!doctype html>"},
      {"GET", "/receptor.css", "text/css; charset=utf-8", ""},
      {"GET", "/receptor.js", "text/javascript; charset=utf-8", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    auto reply = program.request(c.method, c.path, "", {{"Host", "127.0.0.1:47800"}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), c.contentType);
    EXPECT_FALSE(reply.body.empty());
    // A body shorter than the expected start gives a shorter string and a failed comparison, not
    // an exception.
    std::string start = reply.body.substr(0, c.bodyStart.size());
    // Both sides are lowered, so "<!DOCTYPE html>" matches too. Taking unsigned char matters
    // because tolower is undefined for negative values, which bytes of a binary font could give.
    std::transform(start.begin(), start.end(), start.begin(), [](unsigned char ch) { return std::tolower(ch); });
    std::string expected = c.bodyStart;
    std::transform(expected.begin(), expected.end(), expected.begin(),
                   [](unsigned char ch) { return std::tolower(ch); });
    EXPECT_EQ(start, expected);
    expectSecurityHeaders(reply);
    EXPECT_FALSE(reply.hasHeader("Cache-Control"));
    EXPECT_FALSE(reply.hasHeader("Access-Control-Allow-Origin"));
  }
}

TEST_F(PanelRoutes, UnknownPathsAreNotFound) {
  // Near misses of real paths: a trailing slash, a bare folder and something below a file must not
  // fall back to the file itself.
  for (std::string path : {"/anything", "/painel.css/", "/fontes/", "/estado.json/x"}) {
    SCOPED_TRACE(path);
    auto reply = program.request("GET", path, "", {{"Host", "localhost"}});
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body, "404 page not found\n");
    EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_FALSE(reply.hasHeader("Content-Security-Policy"));
  }
}

TEST_F(PanelRoutes, StateKeysAndContact) {
  auto reply = program.request("GET", "/estado.json", "", {{"Host", "localhost"}});
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(reply.header("Cache-Control"), "no-store");
  expectSecurityHeaders(reply);
  auto state = reply.json();
  std::vector<std::string> keys;
  for (const auto& [key, value] : state.items()) keys.push_back(key);
  // Compares the full list, so a missing key fails and so does an extra one. A new key has to be
  // put in its alphabetical place here.
  EXPECT_EQ(keys, (std::vector<std::string>{"alertas", "app", "code", "contatoHa", "devices", "historico",
                                            "leiturasPorConsulta", "networks", "port", "registro", "registroFalha",
                                            "scanMsg", "scanning", "solvane", "version"}));
  EXPECT_EQ(state["app"], "Quorvex Lintera");
  EXPECT_EQ(state["version"], LINTERA_VERSION);
  EXPECT_EQ(state["code"], program.code());
  EXPECT_EQ(state["port"], 47800);
  EXPECT_EQ(state["solvane"], LINTERA_SOLVANE_URL);
  // -1 stands for no contact yet, so this has to be read before the first API request below. The
  // panel's own request for the state has not changed it.
  EXPECT_EQ(state["contatoHa"], -1);
  // With no receivers the list is an empty array, not null.
  EXPECT_EQ(state["devices"], nlohmann::ordered_json::array());

  program.api("/api/devices");
  auto contact = [&] { return program.request("GET", "/estado.json").json()["contatoHa"].get<int>(); };
  EXPECT_EQ(contact(), 0);
  // Each poll reads the state again. If those reads counted as contact, the value would keep
  // falling back to 0 instead of reaching 1.
  EXPECT_TRUE(eventually([&] { return contact() == 1; }, std::chrono::milliseconds(3000)));
}

}  // namespace
}  // namespace lintera::testing
