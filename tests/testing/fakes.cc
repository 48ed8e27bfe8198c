/*
 * Runs the whole program inside the test process and gathers what it printed. Both forms of
 * RunTolvex end in one call of Run, with an Env that ties the caller's clock and a file system to
 * two recording consoles; the shorter form supplies the disk's files. TempDir gives tests a
 * scratch directory that lives as long as the object, and ReadFileBytes reads back what was left
 * on the disk.
 */
#include "testing/fakes.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/env.h"
#include "base/posix_file_system.h"
#include "driver/run.h"

namespace tolvex::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvex-test-XXXXXX").string();
  // mkdtemp replaces the trailing X's in the string's own buffer, so the name is kept only after
  // it succeeds.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overloads keep a filesystem error from being thrown out of the destructor,
  // which would end the test program.
  std::error_code ignored;
  // Tests may leave read-only directories behind; open them up first.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  // Each directory is opened up before the increment steps into it, since one without read
  // permission could not be listed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Links are passed by because permissions() follows them and could change a directory outside
    // the scratch tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
  const std::string full = File(name);
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + full);
  return full;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

RunResult RunTolvex(const std::vector<std::string>& args, Clock& clock,
                    const std::string& program_path) {
  PosixFileSystem files;
  return RunTolvex(args, clock, files, program_path);
}

RunResult RunTolvex(const std::vector<std::string>& args, Clock& clock, FileSystem& files,
                    const std::string& program_path, const ReadTuning& tuning) {
  StringConsole console;
  StringConsole errors;
  Env env{clock, console, errors, files, program_path, tuning};
  RunResult result;
  result.exit_code = Run(args, env);
  result.console = console.text;
  result.errors = errors.text;
  return result;
}

std::string Banner(std::string_view now_text) {
  return "Tolvex ver.1.5, quelta-tosser/2 statistic tool\r\n"
         "totaly based on Halvorn v0.3 sources\r\n"
         "started at " +
         std::string(now_text) + "\r\n\r\n";
}

}  // namespace tolvex::testing
