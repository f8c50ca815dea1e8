#pragma once
// The command lines of the exporter and the thumbnailer: options, each with a value in the next
// argument, then the two names IN and OUT. "--" ends the options; "-" alone is a name.
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct CommandLineOption {
    std::string name, value;
};

struct CommandLine {
    std::vector<CommandLineOption> options;  // in the order given
    std::string input, output;
};

// False, with the problem in words, for an option not among option_names, an option without its
// value, or other than two names.
bool command_line_split(int argc, char** argv, std::span<const std::string_view> option_names, CommandLine& line,
                        std::string& problem);

// A count in decimal digits only, from low to high.
bool command_line_parse_count(const std::string& text, int low, int high, int& value);
