// The Windows side of the console, open to tests: writing a whole text to one standard stream.
//
// A stream that is a console gets the text as UTF-16 through WriteConsoleW, so the console shows
// every character whatever its code page; a pipe or a file gets the UTF-8 bytes unchanged
// through WriteFile, with line feeds only. The node never changes the console's code page or
// mode, so there is nothing to restore when it ends, however it ends.
#pragma once

#include <string>
#include <string_view>

#include "halvercott/common.hpp"

namespace halvercott::app {

// The system calls one stream is written with (Windows' own in the node, scripted in tests).
// Counts are in UTF-16 code units for the console and in bytes for files.
class WindowsStream {
 public:
  virtual ~WindowsStream() = default;
  [[nodiscard]] virtual bool is_console() = 0;
  [[nodiscard]] virtual bool write_console(const char16_t* text, unsigned long size,
                                           unsigned long* written) = 0;
  [[nodiscard]] virtual bool write_file(const char* data, unsigned long size,
                                        unsigned long* written) = 0;
  [[nodiscard]] virtual unsigned long last_error() = 0;
};

// Writes all of `text` to `stream`, going on after short writes. Fails with
// "cannot write to {stream_name}: {the system's description of the error}", or with the reason
// "nothing was written" when a call reports success but writes nothing.
[[nodiscard]] Status write_all(WindowsStream& stream, std::string_view text,
                               std::string_view stream_name);

// The system's description of error `code` as UTF-8, without a line break or final period.
[[nodiscard]] std::string describe_system_error(unsigned long code);

}  // namespace halvercott::app
