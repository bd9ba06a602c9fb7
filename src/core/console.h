#pragma once
// A command-line program's text on every system: its arguments as UTF-8 and
// its output as the very bytes it writes. On Linux both are so already; on
// Windows the arguments come wide from the system, and the console is told
// the text is UTF-8 and the streams left without CRLF translation.
#include <string>
#include <vector>

namespace corvelan {

// The arguments after the program's name, as UTF-8 (argv's own bytes
// outside Windows). Main thread, at start.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Standard output and error in binary mode (LF ends lines on both systems),
// and a Windows console showing UTF-8. Main thread, before any output.
void UseBinaryConsole() noexcept;

}  // namespace corvelan
