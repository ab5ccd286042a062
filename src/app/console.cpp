/*
 * Composes the console's texts and shows the port error screen. The Console methods only return
 * strings: cor adds the colour codes or leaves the text plain, and the banner, its fields and its
 * rules are built on it. Only erroPorta prints, to the stream it is given, and then it blocks on
 * input.
 */
#include "app/console.h"

#include <cstdio>
#include <cstdlib>

#include "core/identity.h"

namespace lintera {
namespace {

constexpr size_t labelWidth = 24;

// Counts the bytes that start a UTF-8 character, skipping continuation bytes (10xxxxxx), so "ó"
// counts once although it takes two bytes.
size_t codePoints(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace

std::string Console::cor(std::string_view code, std::string_view text) const {
  if (!colour_) return std::string(text);
  std::string out = "\x1b[";
  out += code;
  out += 'm';
  out += text;
  out += "\x1b[0m";
  return out;
}

std::string Console::campo(std::string_view label, std::string_view value) const {
  std::string padded(label);
  size_t length = codePoints(label);
  // Padded before colouring, so escape codes don't count towards the width. "Código de pareamento"
  // has 20 characters and gets 4 spaces; a label of 24 or more still gets one.
  padded.append(length < labelWidth ? labelWidth - length : 1, ' ');
  return "  " + cor(cores::cinza, padded) + std::string(value);
}

std::string Console::linhaConsole() const {
  std::string rule = "  ";
  for (int i = 0; i < 62; ++i) rule += "\u2500";
  return cor(cores::cinza, rule);
}

std::string Console::textoBanner(std::string_view address, std::string_view code,
                                 const std::vector<std::string>& networks) const {
  std::string networkText;
  for (const auto& network : networks) networkText += (networkText.empty() ? "" : ", ") + network;
  if (networkText.empty()) networkText = "nenhuma rede ativa (ligue o cabo de rede)";

  const std::string lines[] = {
      "",
      "  " + cor(cores::verde, "\u25a0") + " " + cor(cores::branco, appName) +
          cor(cores::cinza, "   versão " + std::string(appVersion)),
      linhaConsole(),
      campo("Código de pareamento", cor(cores::verdeForte, code)),
      "",
      campo("Painel do Lintera", "http://" + std::string(address)),
      campo("Solvane", solvaneUrl),
      campo("Redes deste computador", networkText),
      linhaConsole(),
      "  Deixe esta janela aberta durante o evento.",
      "  No Solvane: Modo avançado \u203a aba Rede \u203a digite o código \u203a Conectar.",
      "",
      "  " + cor(cores::cinza, "Registro"),
  };
  std::string text;
  // Comparing addresses finds the first element, so newlines go only between lines; the empty
  // first entry makes the banner start with a line break.
  for (const auto& line : lines) text += (&line == lines ? "" : "\n") + line;
  return text;
}

std::string Console::textoErroPorta(int64_t port, std::string_view error) const {
  return "\n  " + cor(cores::vermelho, "Não foi possível abrir a porta " + std::to_string(port) + ".") + "\n  " +
         cor(cores::cinza, error) +
         "\n  O Lintera já está aberto em outra janela? Feche-a e abra de novo.\n\n  Pressione Enter para sair.\n";
}

bool iniciarConsole() {
  // An empty NO_COLOR counts as unset.
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour != nullptr && *noColour != '\0') return false;
  return ligarCores();
}

void erroPorta(const Console& console, int64_t port, std::string_view error, std::FILE* out, std::FILE* in) {
  std::string screen = console.textoErroPorta(port, error);
  std::fwrite(screen.data(), 1, screen.size(), out);
  std::fflush(out);
  // Reads up to the newline, so other keys typed before Enter don't end the wait; end of input
  // does.
  for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in)) {
  }
}

}  // namespace lintera
