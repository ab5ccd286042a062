/*
 * Turns a receiver's record and its traffic into one diagnosis: a state key, a title, what was
 * seen and what to do. The tests run in a fixed order and the first that holds decides, so a
 * receiver with several troubles shows only the earliest in that order. An offline receiver is
 * judged first; if it was never heard, the choice goes on by transport and by the kind of failure.
 * Nothing is kept between calls, and the caller gives the steady time that the ages are measured
 * against.
 */
#include "registry/diagnosis.h"

#include <cstdio>
#include <ctime>

#include "core/clock.h"
#include "protocol/brands.h"
#include "protocol/probes.h"

namespace lintera {
namespace {

// The drivers' hints are parts of a line; here they stand as sentences of their own.
std::string sentence(std::string_view hint) {
  std::string text(hint);
  // Only a plain ASCII small letter is raised; a hint that starts with anything else keeps its
  // first character.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text + ".";
}

std::string clockTime(int64_t wallMs) {
  std::tm local = localTime(static_cast<std::time_t>(wallMs / 1000));
  // Three ints of at most 11 characters, two colons and the end mark need 36 bytes, so 48 cannot
  // cut the text.
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// Only exactly 1 takes the singular: "1 vez", but "0 vezes" and "3 vezes".
std::string times(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A negative age counts as no event at all. The hour's end is left out: 3,599,999 ms is recent,
// 3,600,000 ms is not.
bool recent(int64_t sinceMs) { return sinceMs >= 0 && sinceMs < recentEventMs; }

Diagnosis connecting() {
  return {"conectando", "Conectando", "O programa ainda está tentando falar com o receptor.",
          "Aguarde alguns segundos."};
}

// For a receiver that is offline and was never heard. A TCP receiver is judged by its last failure
// alone; a datagram one also by its message and by how many datagrams went out.
Diagnosis unreached(const ReceiverFields& receiver, const Traffic& traffic) {
  if (!speaksDatagrams(receiver)) {
    switch (traffic.lastFailure()) {
      case Traffic::Failure::refused:
        return {"portaRecusada", "Porta recusada", sentence(shure::refusedHint),
                "No receptor, ative o Controller Access em Advanced Settings. Se ele já estiver ativo, feche o "
                "outro programa que controla este receptor."};
      case Traffic::Failure::silent:
        return {"conexaoMuda", "Conexão aceita, nada respondido", sentence(shure::silentHint),
                "No receptor, ative o Controller Access em Advanced Settings."};
      // Leaves the switch for the general answer at the end; the other cases return from here.
      case Traffic::Failure::unreachable:
        break;
      case Traffic::Failure::none:
        return connecting();
    }
  } else if (traffic.lastFailure() != Traffic::Failure::unreachable) {
    // Silence is judged by the driver, which words it in the receiver's message.
    if (receiver.Err.empty()) return connecting();
    // Nothing could be sent (a host name that does not resolve): never reached.
    if (traffic.counters().out > 0)
      return {"datagramasSemResposta", "Datagramas sem resposta",
              "Nenhum datagrama enviado à porta UDP " + std::to_string(receiver.Port) + " teve resposta (" +
                  std::to_string(traffic.counters().out) + " até agora).",
              sentence(ssc::legacyModeHint) + " Confira também o firewall deste computador."};
  }
  // Three ways lead here: an unreachable TCP receiver, an unreachable datagram one, and a datagram
  // one that has a message although nothing was sent.
  return {"nuncaAlcancado", "Nunca alcançado", "O receptor nunca respondeu: nada chegou até ele, ou nada voltou.",
          "Confira o endereço digitado, o cabo de rede e se este computador está na mesma rede do receptor."};
}

}  // namespace

// Any brand but Shure counts as datagrams; a Shure receiver does only under the UHF-R protocol, so
// one with an empty protocol is taken as TCP.
bool speaksDatagrams(const ReceiverFields& receiver) {
  return receiver.Brand != brands::shure.name || receiver.Protocol == protocols::uhfR.name;
}

Diagnosis diagnose(const ReceiverFields& receiver, const Traffic& traffic, int64_t steadyNow) {
  const auto& counters = traffic.counters();
  // Negative when nothing was ever heard, which separates a receiver never reached from one that
  // fell silent.
  const int64_t sinceHeard = traffic.sinceHeardMs(steadyNow);
  if (!receiver.Online) {
    if (sinceHeard < 0) return unreached(receiver, traffic);
    return {"semResposta", "Sem resposta",
            "O receptor respondia, mas está sem resposta desde " + clockTime(traffic.lastHeardMs()) + ".",
            "Confira se o receptor está ligado e o cabo de rede. O programa tenta de novo sozinho."};
  }
  const int64_t sinceMeter = traffic.sinceMeterReportMs(steadyNow);
  // Both ages are needed: with the last meter report 12 s ago and the last answer 2 s ago the
  // meters have stopped, but with both 12 s ago the receiver as a whole is quiet and this does not
  // apply. A negative meter age fails the first test.
  if (sinceMeter > meterReportsStoppedAfterMs && sinceHeard >= 0 && sinceHeard < meterReportsStoppedAfterMs)
    return {"medicaoParada", "Medição parada",
            "Os níveis de RF e de áudio pararam de chegar há " + std::to_string(sinceMeter / 1000) +
                " s, e o receptor ainda responde às perguntas.",
            "Num QLX-D com firmware 2.2.11 ou mais novo, é o travamento conhecido: desligue e ligue o receptor. "
            "Em outros modelos, confira se outro programa mudou a medição."};
  if (traffic.refusesMeters())
    return {"medicaoRecusada", "Medição recusada", "O receptor responde, mas recusa enviar os níveis de RF e de áudio.",
            "Confira o firmware do receptor e se o controle por outros programas está liberado nele."};
  if (unsigned reconnects = traffic.reconnectsInLastHour(steadyNow); reconnects >= unsteadyReconnects)
    return {"reconectando", "Reconectando",
            "A conexão com o receptor caiu " + times(reconnects, "vez", "vezes") + " na última hora.",
            "Confira o cabo, o switch e se outro programa também controla este receptor."};
  // The age of the last refusal alone decides this state; the number in the text is the counter as
  // it stands.
  if (recent(traffic.sinceRefusalMs(steadyNow)))
    return {"recusaMudancas", "Recusa mudanças",
            "O receptor recusou " + times(counters.refusals, "mudança", "mudanças") + "; a última às " +
                clockTime(traffic.lastRefusalMs()) + ": " + traffic.lastRefusal() + ".",
            "Confira se a frequência está na faixa e no passo do receptor e se o nome tem até 8 caracteres."};
  // Comes after the refusals, so a receiver with both shows the refusal.
  if (recent(traffic.sinceLateAnswerMs(steadyNow)))
    return {"respostasTardias", "Responde tarde",
            times(counters.late, "resposta chegou", "respostas chegaram") + " depois do tempo de espera, a última há " +
                std::to_string(traffic.sinceLateAnswerMs(steadyNow) / 1000) + " s.",
            "Confira a rede entre este computador e o receptor (Wi-Fi, switch sobrecarregado)."};
  return {"normal", "Tudo certo", "O receptor responde normalmente.", "Nada a fazer."};
}

}  // namespace lintera
