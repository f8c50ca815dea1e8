/*
 * Splits a command line into options, each with its value, and exactly two names, IN and OUT; it
 * also parses decimal counts that must fall in a range.
 */
#include "front_ends/common/command_line.h"

#include <algorithm>

// More digits than this cannot be a count an int holds; fewer keep std::stoi in range.
constexpr size_t most_count_digits = 9;

// A lone "-" is one character, so it is a name, not an option.
static bool is_option(const std::string& argument) { return argument.size() >= 2 && argument[0] == '-'; }

bool command_line_split(int argc, char** argv, std::span<const std::string_view> option_names, CommandLine& line,
                        std::string& problem) {
    std::vector<std::string> names;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // After "--", arguments starting with '-' are names too.
        if (options_ended || !is_option(argument)) {
            names.push_back(argument);
        } else if (argument == "--") {
            options_ended = true;
        } else if (std::find(option_names.begin(), option_names.end(), argument) == option_names.end()) {
            problem = "unknown option " + argument;
            return false;
        } else if (i + 1 == argc) {
            problem = argument + " needs a value";
            return false;
        } else {
            // The next argument becomes the value whatever it looks like, even one starting with
            // '-', and the loop skips it.
            line.options.push_back({argument, argv[++i]});
        }
    }
    if (names.size() != 2) {
        problem = names.size() < 2 ? "IN and OUT are both needed" : "one IN and one OUT only";
        return false;
    }
    line.input = names[0];
    line.output = names[1];
    return true;
}

bool command_line_parse_count(const std::string& text, int low, int high, int& value) {
    // Nine digits at most keep std::stoi in range; signs, spaces and empty text are refused, so
    // "-1" and "+5" fail and value is left unchanged.
    if (text.empty() || text.size() > most_count_digits || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int number = std::stoi(text);
    if (number < low || number > high) return false;
    value = number;
    return true;
}
