/*
 * Writes the standard streams through Windows calls hidden behind WindowsStream. For each text
 * write_all asks whether the stream is a console, converts to UTF-16 if it is, and passes the
 * matching call to write_in_parts, which loops over short writes. Failures are worded from the
 * stream's last error, so that error has to be read before another system call replaces it.
 */
#include "platform/console_windows.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <string>

#include "halvercott/utf8.hpp"
#include "platform/console.hpp"

namespace halvercott::app {

namespace {

// Counted in UTF-16 units: a console text of 100,000 units goes out as 65,536 and then 34,464.
constexpr DWORD kMaxPart = 0x10000;  // console writes are kept small; files take any size

// A standard stream of the process.
class StandardStream final : public WindowsStream {
 public:
  // The handle is borrowed from the process, so this class never closes it.
  explicit StandardStream(DWORD which) : handle_(GetStdHandle(which)) {}

  bool is_console() override {
    DWORD mode = 0;
    // GetConsoleMode succeeds only on console handles, so its failure is the answer for a pipe or
    // file and not an error to report.
    return usable() && GetConsoleMode(handle_, &mode) != 0;
  }
  bool write_console(const char16_t* text, unsigned long size, unsigned long* written) override {
    return usable() && WriteConsoleW(handle_, text, size, written, nullptr) != 0;
  }
  bool write_file(const char* data, unsigned long size, unsigned long* written) override {
    return usable() && WriteFile(handle_, data, size, written, nullptr) != 0;
  }
  // With an unusable handle no write call was made, so GetLastError would give a code left by
  // something else; a fixed code stands in for it.
  unsigned long last_error() override { return usable() ? GetLastError() : ERROR_INVALID_HANDLE; }

 private:
  bool usable() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE handle_;
};

Status failure(WindowsStream& stream, std::string_view stream_name) {
  return fail(ErrorKind::kIoError, "cannot write to " + std::string(stream_name) + ": " +
                                       describe_system_error(stream.last_error()));
}

Status nothing_written(std::string_view stream_name) {
  return fail(ErrorKind::kIoError,
              "cannot write to " + std::string(stream_name) + ": nothing was written");
}

}  // namespace

std::string describe_system_error(unsigned long code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in the pointer,
  // hence the cast of &text and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1
  // alone, since no arguments are passed for them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0) {
    // The first call only measures and the second fills the string. The length is passed
    // explicitly, so no terminating NUL is counted.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                          nullptr, nullptr);
    message.resize(static_cast<std::size_t>(std::max(bytes, 0)));
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), message.data(), bytes, nullptr,
                        nullptr);
  }
  LocalFree(text);
  // System messages usually end in a period and a line break: "Access is denied.\r\n" becomes
  // "Access is denied", which fits at the end of a longer message.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  // A code without a system text still gives something to report, such as "error 12345".
  return message.empty() ? "error " + std::to_string(code) : message;
}

namespace {

// Hands `rest` to `write` in parts of at most `max_part` units until all of it is taken.
template <typename Char, typename Write>
Status write_in_parts(std::basic_string_view<Char> rest, std::size_t max_part, Write write,
                      WindowsStream& stream, std::string_view stream_name) {
  while (!rest.empty()) {
    const auto part = static_cast<unsigned long>(std::min(rest.size(), max_part));
    unsigned long written = 0;
    if (!write(rest.data(), part, &written)) return failure(stream, stream_name);
    // Without this check a call that succeeds but takes nothing would repeat forever.
    if (written == 0) return nothing_written(stream_name);
    // Limits the step to what is left, because removing more than the view holds is undefined.
    rest.remove_prefix(std::min<std::size_t>(written, rest.size()));
  }
  return {};
}

}  // namespace

Status write_all(WindowsStream& stream, std::string_view text, std::string_view stream_name) {
  if (stream.is_console()) {
    const std::u16string wide = utf8_to_utf16(text);
    return write_in_parts(
        std::u16string_view(wide), kMaxPart,
        [&](const char16_t* data, unsigned long size, unsigned long* written) {
          return stream.write_console(data, size, written);
        },
        stream, stream_name);
  }
  // The limit keeps each part within the 32-bit count WriteFile takes; longer texts need further
  // passes.
  return write_in_parts(
      text, 0x7FFFFFFF,
      [&](const char* data, unsigned long size, unsigned long* written) {
        return stream.write_file(data, size, written);
      },
      stream, stream_name);
}

Status StandardOutput::write(std::string_view text) {
  StandardStream stream(STD_OUTPUT_HANDLE);
  return write_all(stream, text, "standard output");
}

Status StandardError::write(std::string_view text) {
  StandardStream stream(STD_ERROR_HANDLE);
  return write_all(stream, text, "standard error");
}

void prepare_standard_streams() {
  // Nothing to set: console text goes out as UTF-16 and files get bytes unchanged, so neither
  // the console's code page nor its mode is touched.
}

}  // namespace halvercott::app
