#include "testing/process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace tolvex::testing {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

int MillisecondsLeft(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// What the child sets up before exec, besides its pipes.
struct ChildSetup {
  const char* out_file;     // Opened as standard output instead of out_fd, when not null.
  const char* in_file;      // Opened as standard input, when not null...
  off_t in_offset;          // ...standing there.
  rlim_t open_files_limit;  // 0: left as it is.
  const std::vector<int>* ignored_signals;  // Ignored from the start, as nohup leaves them.
};

// Runs in the child between fork and exec: only async-signal-safe calls.
// `in_fd` is the read end of the input pipe, or -1 for /dev/null.
// An ignored signal stays ignored across exec.
[[noreturn]] void ExecChild(int in_fd, int out_fd, int err_fd, const std::vector<char*>& argv,
                            const std::vector<char*>& envp, const ChildSetup& setup) {
  for (const int signal_number : *setup.ignored_signals) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(signal_number, &ignore, nullptr);
  }
  int stdin_fd = in_fd >= 0 ? in_fd : ::open("/dev/null", O_RDONLY);
  if (setup.in_file != nullptr) {
    stdin_fd = ::open(setup.in_file, O_RDONLY);
    if (stdin_fd < 0 || ::lseek(stdin_fd, setup.in_offset, SEEK_SET) < 0) ::_exit(126);
  }
  if (stdin_fd >= 0) ::dup2(stdin_fd, STDIN_FILENO);
  if (setup.open_files_limit > 0) {
    const rlimit limit{setup.open_files_limit, setup.open_files_limit};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
  }
  const char* out_file = setup.out_file;
  if (out_file != nullptr) out_fd = ::open(out_file, O_WRONLY);
  ::dup2(out_fd, STDOUT_FILENO);
  ::dup2(err_fd, STDERR_FILENO);
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

// Writes `bytes` to `fd` and closes it; stops early when the reader has
// gone. SIGPIPE is blocked in this thread alone, so a child that does not
// read its input leaves a failed write here, not a killed test.
void WriteInput(int fd, std::string bytes) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
  // Built before the fork: the child must not allocate.
  std::vector<std::string> strings;
  strings.push_back(program);
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment = options.environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& s : environment) envp.push_back(s.data());
  envp.push_back(nullptr);

  int in[2] = {-1, -1};
  int out[2];
  int err[2];
  if ((options.input && ::pipe2(in, O_CLOEXEC) != 0) || ::pipe2(out, O_CLOEXEC) != 0 ||
      ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // The flag belongs to the pipe's open file, so the child's output shares it.
  if (options.nonblocking_output && ::fcntl(out[1], F_SETFL, O_NONBLOCK) != 0) {
    throw std::runtime_error("fcntl failed");
  }
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const ChildSetup setup{options.output_file.empty() ? nullptr : options.output_file.c_str(),
                           options.input_file.empty() ? nullptr : options.input_file.c_str(),
                           static_cast<off_t>(options.input_offset),
                           static_cast<rlim_t>(options.open_files_limit), &options.ignored_signals};
    ExecChild(in[0], out[1], err[1], argv, envp, setup);
  }
  ::close(out[1]);
  ::close(err[1]);
  std::jthread input_writer;  // Joined on the way out, whichever way that is.
  if (options.input) {
    ::close(in[0]);
    input_writer = std::jthread(WriteInput, in[1], *options.input);
  }

  const Deadline deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  if (options.reader_delay_millis > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(options.reader_delay_millis));
  }
  ProcessResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.errors};
  int open_count = 2;
  if (options.close_output || !options.output_file.empty()) {
    // Nobody reads standard output (or it went to the file).
    ::close(out[0]);
    fds[0].fd = -1;
    --open_count;
  }
  char buffer[4096];
  while (open_count > 0) {
    const int ready = ::poll(fds, 2, MillisecondsLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      result.timed_out = true;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;  // poll passes a negative descriptor by.
        --open_count;
        continue;
      }
      sinks[i]->append(buffer, static_cast<std::size_t>(n));
    }
  }
  for (const pollfd& p : fds) {
    if (p.fd >= 0) ::close(p.fd);
  }

  // The output is closed; the child may still be on its way out.
  if (result.timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("waitpid failed");
    }
    if (!result.timed_out && MillisecondsLeft(deadline) == 0) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!result.timed_out && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (!result.timed_out && WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  // The child is gone: a write still waiting on its input has failed.
  if (input_writer.joinable()) input_writer.join();
  return result;
}

}  // namespace tolvex::testing
