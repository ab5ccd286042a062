/*
 * Compares the start banner, the padded label lines and the port error screen with exact text, the
 * banner and the error screen both with and without colour. The banner and label calls return
 * strings, while erroPorta writes to and reads from the streams it is given, so temporary files
 * serve as its output and input.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "app/console.h"

namespace lintera {
namespace {

// getline drops the line ends and adds no empty entry for a final newline, so the result counts
// visible lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Console, BannerWithoutColour) {
  Console console(false);
  std::string banner = console.textoBanner("127.0.0.1:47800", "123456", {"192.168.1.10/24", "10.0.0.5/8"});
  EXPECT_EQ(banner.find('\x1b'), std::string::npos);
  std::string rule = "  " + [] {
    std::string r;
    // In UTF-8 this character takes three bytes, so the string constructor that repeats one char
    // cannot build the rule.
    for (int i = 0; i < 62; ++i) r += "─";
    return r;
  }();
  const std::vector<std::string> expected = {
      "",
      "  ■ Quorvex Lintera   versão " LINTERA_VERSION,
      rule,
      "  Código de pareamento    123456",
      "",
      "  Painel do Lintera       http://127.0.0.1:47800",
      "  Solvane                 " LINTERA_SOLVANE_URL,
      "  Redes deste computador  192.168.1.10/24, 10.0.0.5/8",
      rule,
      "  Deixe esta janela aberta durante o evento.",
      "  No Solvane: Modo avançado › aba Rede › digite o código › Conectar.",
      "",
      "  Registro",
  };
  EXPECT_EQ(linesOf(banner), expected);
}

TEST(Console, BannerWithColour) {
  Console console(true);
  std::string banner = console.textoBanner("127.0.0.1:5000", "654321", {});
  auto lines = linesOf(banner);
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[1],
            "  \x1b[38;5;149m■\x1b[0m \x1b[1;38;5;255mQuorvex Lintera\x1b[0m\x1b[38;5;245m   versão " LINTERA_VERSION
            "\x1b[0m");
  // The colour sequence is 11 bytes long and two spaces of indent follow it, hence 13. On this
  // line the colour starts before the indent, on the others after it.
  EXPECT_EQ(lines[2].substr(0, 13), "\x1b[38;5;245m  ");
  EXPECT_EQ(lines[3], "  \x1b[38;5;245mCódigo de pareamento    \x1b[0m\x1b[1;38;5;149m654321\x1b[0m");
  EXPECT_EQ(lines[7], "  \x1b[38;5;245mRedes deste computador  \x1b[0mnenhuma rede ativa (ligue o cabo de rede)");
  EXPECT_EQ(lines[12], "  \x1b[38;5;245mRegistro\x1b[0m");
}

TEST(Console, FieldPaddingCountsCharacters) {
  Console console(false);
  // The letter ó is two bytes but one character. The label has 20 characters and gets 4 spaces to
  // reach 24; counting bytes would give 3. A label of 24 characters or more still gets one space.
  EXPECT_EQ(console.campo("Código de pareamento", "x"), "  Código de pareamento    x");
  EXPECT_EQ(console.campo("A label of exactly 24 ch", "x"), "  A label of exactly 24 ch x");
  EXPECT_EQ(console.campo("A label longer than twenty-four", "x"), "  A label longer than twenty-four x");
}

TEST(Console, PortErrorScreenEndsAtEndOfInput) {
  for (bool colour : {false, true}) {
    Console console(colour);
    std::FILE* out = std::tmpfile();
    std::FILE* in = std::tmpfile();  // empty: the end of input stands for Enter
    ASSERT_TRUE(out != nullptr && in != nullptr);
    erroPorta(console, 47800, "address already in use", out, in);
    std::string written;
    // A stream that was written to must be repositioned before it is read.
    std::rewind(out);
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) written += static_cast<char>(c);
    std::fclose(out);
    std::fclose(in);
    std::string red = colour ? "\x1b[1;38;5;203m" : "";
    std::string grey = colour ? "\x1b[38;5;245m" : "";
    std::string reset = colour ? "\x1b[0m" : "";
    EXPECT_EQ(written, "\n  " + red + "Não foi possível abrir a porta 47800." + reset + "\n  " + grey +
                           "address already in use" + reset +
                           "\n  O Lintera já está aberto em outra janela? Feche-a e abra de novo.\n\n"
                           "  Pressione Enter para sair.\n");
  }
}

}  // namespace
}  // namespace lintera
