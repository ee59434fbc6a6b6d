// The words of kettro-cli's own front program (the one that answers --help, --version and show
// without a toolkit): plain C++ and the standard library only, so that it loads nothing else.
#pragma once

#include <string>
#include <vector>

namespace CliWords
{
// `unknown command "bogus" (commands: ports, detect, ...)`.
std::string UnknownCommand(const std::string& given, const std::vector<std::string>& commands);
// `no command given (commands: ports, detect, ...)`.
std::string NoCommand(const std::vector<std::string>& commands);

// A name as bytes for a terminal: control characters (newline, escape, DEL, C1 codes) and bytes
// that are not UTF-8 become \n, \t, \e or \xNN; a backslash becomes \\. Printable UTF-8 stays
// as it is.
std::string Escaped(const std::string& name);
} // namespace CliWords
