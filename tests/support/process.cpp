/*
 * Runs programs or functions in forked children whose standard output and error go to files under
 * /tmp, then waits for, kills and reads back those children. Both starters fork through
 * fork_with_output_in_files, and the parent gets a Process with the pid and the output path.
 * wait_for_exit and kill_process set pid to -1 once the child is reaped, so a later kill_process
 * on that Process does nothing.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// Forks; the child's standard output and error go to the process's files, its input is empty.
static Process fork_with_output_in_files() {
    static int started = 0;
    Process process;
    // The pid and the counter keep paths distinct within one test run and between runs. Errors go
    // to the same path with .err added.
    process.output_path = "/tmp/tavrin-test-output-" + std::to_string(getpid()) + "-" + std::to_string(++started);
    std::fflush(nullptr);  // or the child would write the parent's buffered output again
    process.pid = fork();
    if (process.pid == 0) {
        int out = open(process.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        int err = open((process.output_path + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        // Input comes from /dev/null, so a child that reads it sees end of file at once.
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
    }
    return process;
}

Process start_child(const std::function<int()>& body) {
    Process process = fork_with_output_in_files();
    if (process.pid == 0) {
        int status = body();
        // _exit skips stdio's buffers, so they are flushed here or body's output would be lost.
        std::fflush(nullptr);
        // Only 8 bits survive as a status: a body returning 256 exits with 0.
        _exit(status & 0xFF);
    }
    return process;
}

Process start_process(const std::string& program, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment) {
    Process process = fork_with_output_in_files();
    if (process.pid == 0) {
        // For example "LANG=C" sets LANG and a bare "DISPLAY" removes it, in the child only.
        for (const std::string& setting : environment) {
            size_t equals = setting.find('=');
            if (equals == std::string::npos)
                unsetenv(setting.c_str());
            else
                setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails; 127 is what the shell gives for a command it could not
        // run.
        _exit(127);
    }
    return process;
}

int wait_for_exit(Process& process, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Polls every 20 ms; a time of zero gives -1 without looking.
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(process.pid, &status, WNOHANG) == process.pid) {
            process.pid = -1;
            // For example a child ended by SIGKILL (9) gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

void kill_process(Process& process) {
    if (process.pid <= 0) return;
    kill(process.pid, SIGKILL);
    waitpid(process.pid, nullptr, 0);
    process.pid = -1;
}

static std::string whole_file(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string process_output(const Process& process) { return whole_file(process.output_path); }

std::string process_errors(const Process& process) { return whole_file(process.output_path + ".err"); }

std::string command_output(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
    return text;
}
