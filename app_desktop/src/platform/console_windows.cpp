#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "platform/console.hpp"

namespace halvercott::app {

namespace {

std::string describe(DWORD error) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(error);
  LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

// Writes the bytes as they are: no line-end translation, no code-page conversion.
Status write_all(DWORD which, std::string_view text, std::string_view stream_name) {
  const HANDLE handle = GetStdHandle(which);
  while (!text.empty()) {
    const DWORD part = text.size() > 0x7FFFFFFFu ? 0x7FFFFFFFu : static_cast<DWORD>(text.size());
    DWORD written = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        !WriteFile(handle, text.data(), part, &written, nullptr)) {
      const DWORD error = handle == nullptr ? ERROR_INVALID_HANDLE : GetLastError();
      return Error("cannot write to " + std::string(stream_name) + ": " + describe(error));
    }
    text.remove_prefix(written);
  }
  return {};
}

}  // namespace

Status StandardOutput::write(std::string_view text) {
  return write_all(STD_OUTPUT_HANDLE, text, "standard output");
}

Status StandardError::write(std::string_view text) {
  return write_all(STD_ERROR_HANDLE, text, "standard error");
}

void prepare_standard_streams() {
  // A console shows the report's UTF-8 bytes (the crown, the bullets) as UTF-8; files and pipes
  // receive the bytes unchanged either way.
  SetConsoleOutputCP(CP_UTF8);
}

}  // namespace halvercott::app
