#pragma once
// Everything printed to the console besides the log: the banner and the port error screen.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace lintera {

namespace cores {
inline constexpr std::string_view verde = "38;5;149";
inline constexpr std::string_view verdeForte = "1;38;5;149";
inline constexpr std::string_view branco = "1;38;5;255";
inline constexpr std::string_view cinza = "38;5;245";
inline constexpr std::string_view vermelho = "1;38;5;203";
}  // namespace cores

class Console {
 public:
  explicit Console(bool colour) : colour_(colour) {}

  std::string cor(std::string_view code, std::string_view text) const;
  std::string campo(std::string_view label, std::string_view value) const;
  std::string linhaConsole() const;
  std::string textoBanner(std::string_view address, std::string_view code,
                          const std::vector<std::string>& networks) const;
  std::string textoErroPorta(int64_t port, std::string_view error) const;

 private:
  bool colour_;
};

// Whether console text carries colour: NO_COLOR first, then the console's own answer.
bool iniciarConsole();
// Asks the console to interpret escape sequences; true when it agreed.
bool ligarCores();
// UTF-8 output and the window title, before anything is printed.
void prepararConsole();

// Prints the port error screen and waits for Enter (or the end of input).
void erroPorta(const Console& console, int64_t port, std::string_view error, std::FILE* out, std::FILE* in);

}  // namespace lintera
