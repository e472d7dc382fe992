// What the command-line tools share: reading an input named on the command line, and keys.
#pragma once

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

#include <cerrno>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "halvercott/common.hpp"
#include "halvercott/notes/signed_note.hpp"

namespace halvercott::tools {

// The tools write and read bytes with line feeds on every platform: on Windows no carriage
// return is added on output, none taken away (and no end of input at a Ctrl-Z) on input.
inline void use_binary_standard_streams() {
#if defined(_WIN32)
  (void)_setmode(_fileno(stdin), _O_BINARY);
  (void)_setmode(_fileno(stdout), _O_BINARY);
  (void)_setmode(_fileno(stderr), _O_BINARY);
#endif
}

// The input named by `path` (standard input for none or "-"), or why it cannot be opened.
class Input {
 public:
  explicit Input(const std::optional<std::string>& path) {
    if (path && *path != "-") {
      file_.open(*path, std::ios::binary);
      if (!file_) {
        problem_ = "cannot open " + *path + ": " + std::generic_category().message(errno);
      }
      in_ = &file_;
    }
  }
  [[nodiscard]] const std::string& problem() const { return problem_; }
  std::istream& stream() { return *in_; }

 private:
  std::ifstream file_;
  std::istream* in_ = &std::cin;
  std::string problem_;
};

// All of the input named by `path` (as Input names it), of at most `max_bytes`. Fails with
// kIoError when it cannot be opened or read, and kMalformed, "{what} is at most N bytes", when it
// is larger.
inline Result<std::string> read_whole(const std::optional<std::string>& path, std::string_view what,
                                      std::size_t max_bytes) {
  Input input(path);
  if (!input.problem().empty()) return fail(ErrorKind::kIoError, input.problem());
  std::string text;
  std::vector<char> block(std::size_t{64} << 10);
  while (input.stream()) {
    input.stream().read(block.data(), static_cast<std::streamsize>(block.size()));
    text.append(block.data(), static_cast<std::size_t>(input.stream().gcount()));
    if (text.size() > max_bytes) {
      return fail(ErrorKind::kMalformed,
                  std::string(what) + " is at most " + std::to_string(max_bytes) + " bytes");
    }
  }
  if (input.stream().bad()) return fail(ErrorKind::kIoError, "cannot read " + std::string(what));
  return text;
}

// A verifier key given on the command line: the key's text, or the path of a file holding it
// (one line). Fails with kMalformed naming the argument, or kIoError.
inline Result<NoteVerifier> verifier_key(const std::string& argument) {
  std::string text = argument;
  if (std::ifstream file(argument, std::ios::binary); file) {
    Result<std::string> read = read_whole(argument, "a verifier key file", 4096);
    if (!read) return std::unexpected(std::move(read.error()));
    text = std::move(*read);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  }
  Result<NoteVerifier> key = NoteVerifier::parse(text);
  if (!key) {
    return fail(ErrorKind::kMalformed,
                "not a verifier key: " + argument + ": " + std::string(key.error().message()));
  }
  return key;
}

}  // namespace halvercott::tools
