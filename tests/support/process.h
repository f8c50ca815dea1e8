#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// A program run by a test, its standard output and standard error kept in files.
struct Process {
    pid_t pid = -1;
    std::string output_path;
};

// Starts program with arguments; each environment entry NAME=VALUE sets a variable, a bare NAME
// removes it.
Process start_process(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = {});
// Runs body in a child process of the test, with its output kept as for a program; the child
// ends with body's result as its status.
Process start_child(const std::function<int()>& body);
// The exit status, or -1 when it has not ended within the time; 128 + signal when killed.
int wait_for_exit(Process& process, double seconds);
void kill_process(Process& process);
std::string process_output(const Process& process);
// What it wrote to standard error.
std::string process_errors(const Process& process);
// Runs a shell command and gives what it printed.
std::string command_output(const std::string& command);
