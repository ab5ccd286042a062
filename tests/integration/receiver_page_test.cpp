// A receiver's own page: the diagnosis that each fault of the emulator leads to, the conversation
// in order with meter reports summed up, and the report for support, copied or saved, without the
// pairing code.

#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "support/fake_shure.h"
#include "support/fake_ssc.h"
#include "support/test_program.h"

namespace lintera::testing {
namespace {

using nlohmann::ordered_json;
using namespace std::chrono_literals;

// Fixed and known beforehand, so that the reports can be searched for it.
const std::string pairingCode = "482913";

// Starts from the scripted SLXD4D and replaces both channels, so every test knows their names and
// frequencies. Frequencies are in kHz: 606125 is 606.125 MHz.
sim::ShureReceiver dualReceiver() {
  sim::ShureReceiver receiver = scriptedShure("SLXD4D", "Palco A", "G58", "2.4.10.0");
  receiver.channels[1] = {"Vocal 1", 550000, "1,01", "SLXD2", 4, 325, 1, -37, -18};
  receiver.channels[2] = {"Baixo", 606125, "2,05", "SLXD2", 3, 200, 2, -50, -30};
  return receiver;
}

// The fast timings, with a receiver that never speaks found out within a second.
DriverTimings timings() {
  DriverTimings fast = fastDriverTimings();
  fast.shure.firstFrameDeadline = 1s;
  return fast;
}

// The program with its own pairing code and these receivers remembered, as after an earlier run.
std::unique_ptr<TestProgram> programRemembering(const std::filesystem::path& folder,
                                                const std::vector<std::string>& hosts) {
  // The file has to be there before the program is constructed, for that is when the code and the
  // hosts are taken up. With an empty host list it still fixes the pairing code.
  writeFile(folder / "QuorvexLintera" / "config.json", ordered_json{{"code", pairingCode}, {"hosts", hosts}}.dump());
  return std::make_unique<TestProgram>(folder, timings());
}

// Any status but 200 gives a null value in place of an object, which stateOf() uses to tell a
// missing page from a real one.
ordered_json pageOf(TestProgram& program, const std::string& id) {
  auto reply = program.request("GET", "/receptor.json?id=" + id, "", {{"Host", "127.0.0.1"}});
  return reply.status == 200 ? reply.json() : ordered_json();
}

// An empty string stands for "no page yet", so a caller that polls goes on waiting and does not
// stop on an exception.
std::string stateOf(TestProgram& program, const std::string& id) {
  auto page = pageOf(program, id);
  return page.is_object() ? page["diagnostico"]["estado"].get<std::string>() : "";
}

// Waits for the state; its last value is in the failure message.
void expectDiagnosis(TestProgram& program, const std::string& id, const std::string& state,
                     std::chrono::milliseconds limit = 10s) {
  std::string last;
  // The lambda writes each state it reads into last, and the message is put together only after
  // the polling has failed, so it shows the state of the final attempt.
  EXPECT_TRUE(eventually(
      [&] {
        last = stateOf(program, id);
        return last == state;
      },
      limit))
      << "last state: " << last;
}

// Wraps a single change in the list that /api/apply expects. The tests here ignore the reply and
// look for the effect on the receiver's page.
ordered_json applied(TestProgram& program, const ordered_json& change) {
  return program.api("/api/apply", ordered_json{{"changes", {change}}}.dump()).json();
}

TEST(ReceiverPage, ReceiversThatCannotBeReachedSayWhy) {
  // Port 0 lets the system pick a free port, so several receivers can share the loopback address.
  FakeShure refusing(dualReceiver(), scriptedDelivery, {boost::asio::ip::address_v4::loopback(), 0},
                     sim::Faults{.refuse = true});
  FakeShure silent(dualReceiver());
  // Both silent receivers are silenced before the program exists. Otherwise it could get a first
  // answer and the count of received messages would not stay at 0.
  silent.keepSilent(true);
  FakeSsc ewdx;
  ewdx.setSilent(true);
  TemporaryFolder folder;
  // A remembered host is written as the address, a bar and the brand, while the page is asked for
  // by the address alone.
  auto program = programRemembering(
      folder.path(), {refusing.address() + "|Shure", silent.address() + "|Shure", ewdx.address() + "|Sennheiser"});

  struct Case {
    std::string what, id, state;
  };
  const std::vector<Case> cases = {
      {"Controller Access off on an SLX-D: the port refuses", refusing.address(), "portaRecusada"},
      {"Controller Access off on an SLX-D+: accepted, nothing said", silent.address(), "conexaoMuda"},
      {"EW-DX without third-party access: datagrams unanswered", ewdx.address(), "datagramasSemResposta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The receiver that accepts and says nothing is found out through the first frame deadline of
    // one second, well within the default limit of ten.
    expectDiagnosis(*program, c.id, c.state);
    auto page = pageOf(*program, c.id);
    EXPECT_EQ(page["identidade"]["encontrado"], "lembrado da configuração");
    // Nothing came from any of the three, so the states differ only by how the silence looked:
    // refused, accepted but mute, or datagrams without an answer.
    EXPECT_EQ(page["contadores"]["recebidos"], 0);
    EXPECT_FALSE(page["diagnostico"]["fazer"].get<std::string>().empty());
  }
  // What was sent unanswered is in the conversation all the same.
  auto silentPage = pageOf(*program, silent.address());
  ASSERT_FALSE(silentPage["conversa"].empty());
  EXPECT_EQ(silentPage["conversa"][0]["sentido"], "enviado");
  auto ewdxPage = pageOf(*program, ewdx.address());
  ASSERT_FALSE(ewdxPage["conversa"].empty());
  // Sennheiser messages are JSON, so the first text has to parse. A cut or decorated text would
  // fail here.
  EXPECT_TRUE(ordered_json::accept(ewdxPage["conversa"][0]["texto"].get<std::string>()));
}

TEST(ReceiverPage, ReceiversThatAnswerButMisbehaveSayHow) {
  // The meter faults are fixed at construction and show by themselves. The refused change and the
  // late answer need a change to be made, so those two receivers behave well at first.
  FakeShure noMeters(dualReceiver(), scriptedDelivery, {boost::asio::ip::address_v4::loopback(), 0},
                     sim::Faults{.refuseMeters = true});
  FakeShure lockedUp(dualReceiver(), scriptedDelivery, {boost::asio::ip::address_v4::loopback(), 0},
                     sim::Faults{.metersStopAfter = 300ms});
  FakeShure refusing(dualReceiver());
  refusing.answerFrequencyWith(sim::FrequencyAnswer::refuse);
  FakeSsc late;
  TemporaryFolder folder;
  auto program = programRemembering(folder.path(), {});
  for (const auto& typed : {noMeters.address(), lockedUp.address(), refusing.address(), late.address()}) {
    SCOPED_TRACE(typed);
    ASSERT_EQ(add(*program, typed).status, 200);
  }
  // Both have to be settled as "normal" before a change is sent. Only then does the later state
  // come from the change and not from the first conversation.
  for (const auto& id : {refusing.address(), late.address()}) {
    SCOPED_TRACE(id);
    expectDiagnosis(*program, id, "normal");
    EXPECT_EQ(pageOf(*program, id)["identidade"]["encontrado"], "endereço digitado");
  }

  applied(*program, changeOf(refusing.address(), 1, 524125, ""));
  // Has to be set before the change goes out. The 800 ms outlast the wait of the fast timings, so
  // the change counts first as unconfirmed and its answer then as late, one of each.
  late.setSlowSets(1, 800ms);
  applied(*program, changeOf(late.address(), 1, 548125, ""));

  struct Case {
    std::string what, id, state;
  };
  const std::vector<Case> cases = {
      {"meter reports refused", noMeters.address(), "medicaoRecusada"},
      {"meter reports stopped while the receiver answers", lockedUp.address(), "medicaoParada"},
      {"a change refused", refusing.address(), "recusaMudancas"},
      {"an answer after the wait", late.address(), "respostasTardias"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Twice the default limit, because a fault such as meters that stop can be told only after
    // reports have been missing for a while.
    expectDiagnosis(*program, c.id, c.state, 20s);
  }
  auto refusal = pageOf(*program, refusing.address());
  EXPECT_EQ(refusal["contadores"]["recusas"], 1);
  // The change was sent as 524125 kHz and is shown as 524.125 MHz, together with its channel.
  EXPECT_NE(refusal["diagnostico"]["visto"].get<std::string>().find("524.125 MHz no canal 1"), std::string::npos)
      << refusal["diagnostico"]["visto"];
  auto lateAnswer = pageOf(*program, late.address());
  EXPECT_EQ(lateAnswer["contadores"]["semConfirmacao"], 1);
  EXPECT_EQ(lateAnswer["contadores"]["tardias"], 1);
  auto stopped = pageOf(*program, lockedUp.address());
  // Reports came during the first 300 ms. A count above zero tells "stopped" from "refused", where
  // none is to be expected.
  EXPECT_GT(stopped["medicao"]["quantos"].get<int>(), 0);
}

TEST(ReceiverPage, TheConversationHoldsTheLastLinesInOrderWithMeterReportsSummedUp) {
  FakeShure receiver(dualReceiver());
  TemporaryFolder folder;
  auto program = programRemembering(folder.path(), {});
  ASSERT_EQ(add(*program, receiver.address()).status, 200);
  // More than twenty reports have passed before the conversation is read, so if they were listed
  // line by line they would certainly show up below.
  ASSERT_TRUE(eventually([&] { return pageOf(*program, receiver.address())["medicao"]["quantos"].get<int>() > 20; }));
  applied(*program, changeOf(receiver.address(), 2, 0, "Coro"));

  // The page is read once, without polling, so both the command and the receiver's report have to
  // be in the conversation by the time applied() returns.
  auto page = pageOf(*program, receiver.address());
  const auto& lines = page["conversa"];
  ASSERT_GT(lines.size(), 5u);
  std::string previous;
  // One past the last index means "not found", which the two assertions after the loop check
  // before the values are used as indexes.
  size_t asked = lines.size(), told = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i].dump());
    std::string time = lines[i]["hora"];
    // The fixed width with leading zeros is what lets the next check compare times as text. The
    // first line is compared with an empty string, which sorts before everything.
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d)")));
    EXPECT_GE(time, previous);  // the same day: the clock's text sorts as the time
    previous = time;
    std::string text = lines[i]["texto"];
    EXPECT_EQ(text.find("SAMPLE"), std::string::npos);
    EXPECT_TRUE(text.starts_with("< ") && text.ends_with(" >"));
    if (text == "< SET 2 CHAN_NAME {Coro} >") asked = i;
    // The command is compared whole but the report only up to the name, since a receiver may pad
    // the name with spaces before the closing brace.
    if (text.starts_with("< REP 2 CHAN_NAME {Coro")) told = i;
  }
  ASSERT_LT(asked, lines.size());
  ASSERT_LT(told, lines.size());
  EXPECT_LT(asked, told);
  EXPECT_EQ(lines[asked]["sentido"], "enviado");
  EXPECT_EQ(lines[told]["sentido"], "recebido");
  EXPECT_TRUE(page["medicao"]["ultimo"].get<std::string>().starts_with("< SAMPLE "));
  const auto& counters = page["contadores"];
  // Meter reports count as received too, though they are left out of the conversation. With 25 of
  // them, at least 27 messages must have been received, so two or more were something else.
  EXPECT_GE(counters["recebidos"].get<int>(), counters["relatoriosMedicao"].get<int>() + 2);
}

TEST(ReceiverPage, TheReportForSupportCopiedOrSavedNeverHoldsThePairingCode) {
  FakeShure receiver(dualReceiver());
  TemporaryFolder folder;
  auto program = programRemembering(folder.path(), {});
  ASSERT_EQ(add(*program, receiver.address()).status, 200);
  // The text is fetched only after the diagnosis is "normal" and a meter report has come, because
  // the parts looked for below include "Tudo certo" and the line on meter reports.
  expectDiagnosis(*program, receiver.address(), "normal");
  ASSERT_TRUE(eventually([&] { return pageOf(*program, receiver.address())["medicao"]["quantos"].get<int>() > 0; }));
  // Without this the searches for the code would prove nothing: a program running with another
  // code would pass them too.
  ASSERT_EQ(program->code(), pairingCode);

  auto copied = program->request("GET", "/receptor.txt?id=" + receiver.address(), "", {{"Host", "127.0.0.1"}});
  ASSERT_EQ(copied.status, 200);
  EXPECT_EQ(copied.header("Content-Type"), "text/plain; charset=utf-8");
  for (std::string part :
       {std::string("Quorvex Lintera " LINTERA_VERSION), std::string("Sistema: "),
        std::string("Redes deste computador: "), std::string("Modelo: SLXD4D"), std::string("Nome: Palco A"),
        std::string("Tomado por: Shure SLX-D"), std::string("Encontrado por: endereço digitado"),
        std::string("Diagnóstico: Tudo certo"), std::string("Reconexões: 0"), std::string("> < GET "),
        std::string("Relatórios de medição: ")}) {
    SCOPED_TRACE(part);
    EXPECT_NE(copied.body.find(part), std::string::npos) << copied.body;
  }
  EXPECT_EQ(copied.body.find(pairingCode), std::string::npos);

  // Saving writes to the disk, so the request has to carry the program's own origin. The port is
  // part of it and is known only once the program runs.
  std::string origin = "http://127.0.0.1:" + std::to_string(program->port());
  std::string host = "127.0.0.1:" + std::to_string(program->port());
  // Differs from the accepted request below only in its Origin, so the 403 can come from nothing
  // else.
  auto refused = program->request("POST", "/receptor/salvar?id=" + receiver.address(), "",
                                  {{"Host", host}, {"Origin", "http://elsewhere.example"}});
  EXPECT_EQ(refused.status, 403);
  auto saved = program->request("POST", "/receptor/salvar?id=" + receiver.address(), "",
                                {{"Host", host}, {"Origin", origin}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  std::filesystem::path file = saved.json()["arquivo"].get<std::string>();
  EXPECT_EQ(file.parent_path(), folder.path() / "QuorvexLintera" / "registro");
  // The colon between address and port becomes an underscore, since a Windows file name cannot
  // hold a colon. A date and six more digits follow.
  EXPECT_TRUE(std::regex_match(
      file.filename().string(),
      std::regex("receptor-127\\.0\\.0\\.1_" + std::to_string(receiver.port()) + R"(-\d{4}-\d\d-\d\d-\d{6}\.txt)")));
  // Read in binary mode, so the bytes are compared as they were written, without line end
  // conversion.
  std::ifstream stream(file, std::ios::binary);
  std::stringstream text;
  text << stream.rdbuf();
  EXPECT_NE(text.str().find("Relatório do receptor " + receiver.address()), std::string::npos);
  EXPECT_NE(text.str().find("Diagnóstico: "), std::string::npos);
  EXPECT_EQ(text.str().find(pairingCode), std::string::npos);
}

TEST(ReceiverPage, AReceiverNotListedIsNotFound) {
  TemporaryFolder folder;
  auto program = programRemembering(folder.path(), {});
  // An address not in the list, no id at all and an empty id all get the same answer. It is plain
  // text even where JSON was asked for.
  for (std::string path : {"/receptor.json?id=127.0.0.1:9", "/receptor.txt", "/receptor.json?id="}) {
    SCOPED_TRACE(path);
    auto reply = program->request("GET", path, "", {{"Host", "localhost"}});
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body, "Este receptor não está mais na lista.\n");
  }
}

}  // namespace
}  // namespace lintera::testing
