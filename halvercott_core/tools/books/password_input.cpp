/*
 * Reads a password as one line of standard input, in a way that depends on whether that input is a
 * terminal. Piped input is read once, with neither prompt nor confirmation. On a terminal, a
 * NoEcho object lives across the prompts and reads, and its destructor restores the old mode on
 * every return.
 */
#include "books/password_input.hpp"

#include <iostream>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace halvercott::tools {

namespace {

bool from_terminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stdin)) != 0;
#else
  return ::isatty(STDIN_FILENO) == 1;
#endif
}

// Echo off on the terminal while it lives, back as it was after.
class NoEcho {
 public:
  NoEcho() {
#if defined(_WIN32)
    input_ = ::GetStdHandle(STD_INPUT_HANDLE);
    if (::GetConsoleMode(input_, &mode_)) {
      on_ = ::SetConsoleMode(input_, mode_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
    }
#else
    if (::tcgetattr(STDIN_FILENO, &mode_) == 0) {
      termios quiet = mode_;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      on_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
#endif
  }
  NoEcho(const NoEcho&) = delete;
  NoEcho& operator=(const NoEcho&) = delete;
  ~NoEcho() {
    if (!on_) return;
#if defined(_WIN32)
    ::SetConsoleMode(input_, mode_);
#else
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode_);
#endif
  }

 private:
  // True only once echo was really switched off, so the destructor never writes back a mode that
  // was not read.
  bool on_ = false;
#if defined(_WIN32)
  HANDLE input_ = nullptr;
  DWORD mode_ = 0;
#else
  termios mode_{};
#endif
};

std::optional<std::string> line() {
  std::string text;
  if (!std::getline(std::cin, text)) return std::nullopt;
  // getline drops only the line feed, so input ending in CR LF would otherwise leave a carriage
  // return in the password.
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

}  // namespace

std::optional<std::string> read_password(std::string_view prompt, bool confirm) {
  if (!from_terminal()) return line();
  const NoEcho quiet;
  std::cerr << prompt << std::flush;
  std::optional<std::string> first = line();
  // The person's Enter is not echoed, so the line is ended here.
  std::cerr << "\n";
  if (!first || !confirm) return first;
  std::cerr << "again: " << std::flush;
  const std::optional<std::string> second = line();
  std::cerr << "\n";
  if (second != first) {
    std::cerr << "halvercott-books: the two passwords differ\n";
    return std::nullopt;
  }
  return first;
}

}  // namespace halvercott::tools
