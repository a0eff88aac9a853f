/*
 * Runs the page tool once: a bad command line prints the error and usage to standard error, a help
 * request prints the help text, and otherwise run_page does the work and gives the exit status.
 */
#include <csignal>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "page/cli.h"
#include "page/site.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  // Past a file size limit a write fails and is reported, and its temporary
  // removed, rather than ending the run there.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const page::ParsedOptions parsed = page::parse_options(args);
  if (!parsed.error.empty()) {
    const std::string message = "leafpress-page: " + parsed.error + "\n" + std::string(page::usage_text);
    (void)!write(2, message.data(), message.size());
    return page::status_usage;
  }
  if (parsed.options.help) {
    char self[4096];
    // readlink writes no terminating zero, so the path is built from the returned length; on
    // failure help_text gets an empty string.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string manual =
        length > 0 ? page::installed_manual(std::string(self, static_cast<std::size_t>(length))) : std::string();
    const std::string help = page::help_text(manual);
    return write(1, help.data(), help.size()) == static_cast<ssize_t>(help.size()) ? 0 : page::status_failed;
  }
  return page::run_page(parsed.options);
}
